#pragma once
// Block downloads of the first load: per catalogue a probe for the largest key and blocks of
// data packets after the client's last key. Packets are built in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::server {

class Call;

// Other catalogues (methods_blocks.cpp).
void BuscarUltCiudad(Call& call);
void BuscarUltMotivo(Call& call);
void BuscarUltFormaCobro(Call& call);
void BuscarUltAlmacen(Call& call);
void BuscarUltCuentaBan(Call& call);
void GetCCiudades(Call& call);
void GetCMotivos(Call& call);
void GetCFormasCobro(Call& call);
void GetCAlmacenes(Call& call);
void GetCCuentasBan(Call& call);

// Customers (methods_blocks_customers.cpp).
void BuscarUltCliente(Call& call);
void BuscarUltDirCliente(Call& call);
void BuscarUltPolDesArtCli(Call& call);
void GetCClientes(Call& call);
void GetLCClientes(Call& call);
void GetDirClientes(Call& call);
void GetDirsClientes(Call& call);
void GetDAtrasoClientes(Call& call);
void GetClaClientes(Call& call);
void GetSaldosClientes(Call& call);
void GetPreciosClientes(Call& call);
void GetDesctosClientes(Call& call);
void ExistenDsctoCliArt(Call& call);

// Articles (methods_blocks_articles.cpp).
void BuscarUltArticulo(Call& call);
void GetCArticulos(Call& call);
void GetClaPArticulos(Call& call);
void GetClaAArticulos(Call& call);
void GetPreArticulos(Call& call);
void GetPreArticulosCImpto(Call& call);
void GetPreArticulosCImpto2(Call& call);
void GetDsctoPromo(Call& call);
void GetDsctoVolumen(Call& call);
void GetDsctoMax(Call& call);
void GetExistencias(Call& call);
void GetJuegosDet(Call& call);

namespace blocks {

inline constexpr int kDefaultBlockSize = 500;

// Rows (or whole keys) per block: REGISTROS_A_SINCRONIZAR; 500 when it is missing, not a
// whole number or below 1.
int block_size(const Call& call);

// What a block asks: the last key the client stored, the rows (whole keys) per block, and
// for the policies the type and the customer.
struct Request {
    std::int32_t last = 0;
    int rows = kDefaultBlockSize;
    std::string tipo;
    std::int32_t cliente_id = 0;
};
// IdUltSin and the block size of a block call.
Request block_request(const Call& call);

// Fails with the unknown-agent text when no agent row has the key of parameter "Agente".
void check_agent(Call& call);

// The customers an agent receives.
struct AgentScope {
    std::int32_t vendedor_id = 0;  // 0: every seller
    std::int32_t agente_sup_id = 0;
    std::int32_t vendedor_sup_id = 0;  // the agent's own seller
    std::string todos_vendedores;      // "S", "N" or "P"
    bool team() const { return todos_vendedores == "P"; }
};

// The scope of an agent key; fails with the unknown-agent text when no agent has it.
AgentScope read_agent_scope(db::Transaction& transaction, std::string_view key);

// Reads the scope of the agent of parameter "Agente". On failure sets "Error" to
// "DatosAgente: " + message + CR and returns nothing; the method then ends without a reply.
std::optional<AgentScope> DatosAgente(Call& call);

// The condition on CLIENTES C of the scope, to append to a WHERE clause.
std::string_view scope_condition(const AgentScope& scope);
void bind_scope(db::Statement& statement, const AgentScope& scope);

// 1 when both article filter lists are empty (or cannot be counted), 2 otherwise.
int article_filter_mode(db::Transaction& transaction);

// The packet of every row of the open statement as the reply; clears "Error".
void reply_packet(Call& call, db::Statement& statement);

// The queries of the article facets, keyed on ARTICULO_ID; each reads the filter lists and the
// settings it needs on the transaction and returns the open cursor.
enum class ArticleFacet {
    Articulos,
    ClavesPrincipales,
    ClavesAlternas,
    Precios,
    PreciosImpuesto,
    PreciosImpuestoSustituto,
    DescuentoPromocion,
    DescuentoVolumen,
    DescuentoMaximo,
    Existencias,
    Juegos,
};
db::Statement open_article_facet(ArticleFacet facet, db::Transaction& transaction,
                                 const Request& request);

// The queries of the customer facets within a scope, keyed on CLIENTE_ID (consignees on
// DIR_CLI_ID).
enum class CustomerFacet {
    Clientes,
    DiasVisita,
    DireccionPrincipal,
    Atraso,
    Claves,
    Saldos,
    Precios,
    DescuentoGeneral,
    Consignatarios,
};
db::Statement open_customer_facet(CustomerFacet facet, db::Transaction& transaction,
                                  const AgentScope& scope, const Request& request);

}  // namespace blocks
}  // namespace velmor::server
