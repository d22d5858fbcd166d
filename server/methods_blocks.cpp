// The frame of the block downloads (block size, agent key and scope, article filter, packet
// reply) and the blocks of the small catalogues.
#include "server/methods_blocks.h"

#include <stdexcept>

#include "messages/packets/packet_writer.h"
#include "platform/text/numbers.h"
#include "server/call.h"

namespace velmor::server {

namespace blocks {

namespace {

constexpr std::string_view kAgentSql = "SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";
// B is joined on the same AGENTE_ID, so VENDEDOR_ID1 is the seller of the agent itself and not of
// its supervisor. read_agent_scope reads these columns by position, so their order must stay.
constexpr std::string_view kScopeSql =
    "SELECT A.VENDEDOR_ID, A.AGENTE_SUPER_ID, B.VENDEDOR_ID AS VENDEDOR_ID1, "
    "A.TODOS_VENDEDORES FROM KXRUTA_AGENTES A "
    "LEFT JOIN KXRUTA_AGENTES B ON A.AGENTE_ID = B.AGENTE_ID WHERE A.CLAVE = :AGENTE";
constexpr std::string_view kLinesCountSql = "SELECT COUNT(*) AS TREG FROM KXRUTA_LINEAS_SINCRO";
constexpr std::string_view kArticlesCountSql =
    "SELECT COUNT(*) AS TREG FROM KXRUTA_ARTICULOS_SINCRO";

// Binding VENDEDOR_ID as 0 makes the second arm true for each row, which is how one text serves
// both a single seller and all of them.
constexpr std::string_view kSellerScope = " AND (C.VENDEDOR_ID = :VENDEDOR_ID OR :VENDEDOR_ID = 0)";
// Passes customers whose seller belongs to an agent with the same supervisor. The second arm does
// not depend on the supervisor, so the agent's own customers pass even when a null supervisor was
// read as 0.
constexpr std::string_view kTeamScope =
    " AND (C.VENDEDOR_ID IN (SELECT T.VENDEDOR_ID FROM KXRUTA_AGENTES T "
    "WHERE T.AGENTE_SUPER_ID = :AGENTE_SUPER_ID) OR C.VENDEDOR_ID = :VENDEDOR_SUPER_ID)";

std::string unknown_agent(std::string_view key) {
    return "No existe un agente con la clave " + std::string(key) + ".";
}

// An error while counting is taken as an empty list, so the download goes on instead of failing. A
// query without a row and a null count give 0 too.
std::int64_t count_rows(db::Transaction& transaction, std::string_view sql) {
    try {
        db::Statement q = db::Statement::kept(transaction, sql);
        q.open();
        return q.fetch() ? q.get_int64(0).value_or(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int block_size(const Call& call) {
    // A setting of 0 or -5 becomes 500, while 1 is kept. The result goes into FIRST (:NREG), where
    // 0 would return no rows.
    const int n = call.settings().block_size();
    return n < 1 ? kDefaultBlockSize : n;
}

Request block_request(const Call& call) {
    // tipo and cliente_id keep their defaults here; the article facets read only last and rows.
    Request r;
    r.last = call.integer("IdUltSin");
    r.rows = block_size(call);
    return r;
}

void check_agent(Call& call) {
    db::Statement q = call.statement(kAgentSql);
    q.set("AGENTE", call.text("Agente"));
    q.open();
    // Only the existence of a row matters, the fetched id is not read. The exception is not caught
    // in probe or block, so it reaches the frame, which answers it by the method's failure form.
    if (!q.fetch()) {
        throw std::runtime_error(unknown_agent(call.text("Agente")));
    }
}

AgentScope read_agent_scope(db::Transaction& transaction, std::string_view key) {
    db::Statement q = db::Statement::kept(transaction, kScopeSql);
    q.set("AGENTE", key);
    q.open();
    if (!q.fetch()) {
        throw std::runtime_error(unknown_agent(key));
    }
    AgentScope scope;
    // Null ids are read as 0, and for the seller 0 means no restriction in kSellerScope.
    scope.vendedor_id = q.get_int32(0).value_or(0);
    scope.agente_sup_id = q.get_int32(1).value_or(0);
    scope.vendedor_sup_id = q.get_int32(2).value_or(0);
    scope.todos_vendedores = q.get_text(3).value_or("");
    // "S" widens the scope by clearing the seller id, which kSellerScope then lets match each
    // customer. vendedor_sup_id keeps the agent's own seller, but only the team condition of "P"
    // uses it.
    if (scope.todos_vendedores == "S") {
        scope.vendedor_id = 0;
    }
    return scope;
}

std::optional<AgentScope> DatosAgente(Call& call) {
    // The exception ends here, so the frame sees a body that returned normally. The empty optional
    // is the caller's sign to stop; it must be tested before the scope is used.
    try {
        AgentScope scope = read_agent_scope(call.transaction(), call.text("Agente"));
        call.set_text("Error", "");
        return scope;
    } catch (const std::exception& e) {
        call.set_text("Error", "DatosAgente: " + std::string(e.what()) + "\r");
        return std::nullopt;
    }
}

// Use this together with bind_scope and the same scope: both choose by team(), so the parameters
// bound are the ones named in the condition.
std::string_view scope_condition(const AgentScope& scope) {
    return scope.team() ? kTeamScope : kSellerScope;
}

void bind_scope(db::Statement& statement, const AgentScope& scope) {
    if (scope.team()) {
        statement.set("AGENTE_SUPER_ID", scope.agente_sup_id);
        statement.set("VENDEDOR_SUPER_ID", scope.vendedor_sup_id);
    } else {
        statement.set("VENDEDOR_ID", scope.vendedor_id);
    }
}

int article_filter_mode(db::Transaction& transaction) {
    // One list with rows is enough for mode 2, and the second count is skipped when the first is
    // positive.
    return count_rows(transaction, kLinesCountSql) > 0 ||
                   count_rows(transaction, kArticlesCountSql) > 0
               ? 2
               : 1;
}

void reply_packet(Call& call, db::Statement& statement) {
    // The statement must already be open. "Error" is cleared only after the whole packet is built,
    // so a failure while reading rows leaves as an exception before any reply is set.
    std::string packet = packets::write_packet(statement);
    packet += "\r\n";
    call.set_text("Error", "");
    call.reply(std::move(packet), ReplyKind::Xml);
}

}  // namespace blocks

namespace {

// A catalogue of one key without scope or filter: its probe and its block query. The block
// takes the key parameter and NREG.
struct Catalogue {
    // Must select from the same rows as the block query, or it could report a largest key that no
    // block delivers.
    std::string_view probe;
    // Has to compare with a strict > and sort by the key, because the client's last key is where
    // the next block starts.
    std::string_view block;
    // Name of the key parameter in the block query, without the colon; block() binds the last key
    // to it.
    std::string_view key;
};

// The joins drop a city whose own, state or country name is empty or null. Probe and block repeat
// the same conditions and must be changed together.
constexpr Catalogue kCiudades{
    "SELECT MAX(C.CIUDAD_ID) AS CIUDAD_ID FROM CIUDADES C "
    "JOIN ESTADOS E ON E.ESTADO_ID = C.ESTADO_ID AND C.NOMBRE <> '' "
    "JOIN PAISES P ON P.PAIS_ID = E.PAIS_ID AND P.NOMBRE <> '' "
    "WHERE C.NOMBRE <> ''",
    "SELECT FIRST (:NREG) C.NOMBRE AS CIUDAD, E.NOMBRE AS ESTADO, P.NOMBRE AS PAIS, "
    "C.CIUDAD_ID, E.ESTADO_ID, P.PAIS_ID FROM CIUDADES C "
    "JOIN ESTADOS E ON E.ESTADO_ID = C.ESTADO_ID AND C.NOMBRE <> '' "
    "JOIN PAISES P ON P.PAIS_ID = E.PAIS_ID AND P.NOMBRE <> '' "
    "WHERE C.NOMBRE <> '' AND C.CIUDAD_ID > :CIUDAD_ID ORDER BY C.CIUDAD_ID",
    "CIUDAD_ID"};

constexpr Catalogue kMotivos{
    "SELECT MAX(MOTIVO_INEFECTIVA_ID) AS MOTIVO_INEFECTIVA_ID FROM KXRUTA_MOTIVOS_INEFECTIVAS",
    "SELECT FIRST (:NREG) MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO FROM KXRUTA_MOTIVOS_INEFECTIVAS "
    "WHERE MOTIVO_INEFECTIVA_ID > :MOTIVO_INEFECTIVA_ID ORDER BY MOTIVO_INEFECTIVA_ID",
    "MOTIVO_INEFECTIVA_ID"};

constexpr Catalogue kFormasCobro{
    "SELECT MAX(FORMA_COBRO_CC_ID) AS FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC",
    "SELECT FIRST (:NREG) FORMA_COBRO_CC_ID, NOMBRE, MONEDA_ID, MANEJO_REFER, "
    "REFER_OBLIGATORIA FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID > :FORMA_COBRO_CC_ID "
    "ORDER BY FORMA_COBRO_CC_ID",
    "FORMA_COBRO_CC_ID"};

// Null address texts become 'SIN VALOR' and a null city id becomes 0. The name and the ES_ columns
// are sent as stored.
constexpr Catalogue kAlmacenes{
    "SELECT MAX(ALMACEN_ID) AS ALMACEN_ID FROM ALMACENES",
    "SELECT FIRST (:NREG) ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, ES_PREDET, "
    "COALESCE(CALLE, 'SIN VALOR') AS CALLE, COALESCE(NOMBRE_CALLE, 'SIN VALOR') AS NOMBRE_CALLE, "
    "COALESCE(NUM_EXTERIOR, 'SIN VALOR') AS NUM_EXTERIOR, "
    "COALESCE(NUM_INTERIOR, 'SIN VALOR') AS NUM_INTERIOR, "
    "COALESCE(COLONIA, 'SIN VALOR') AS COLONIA, COALESCE(POBLACION, 'SIN VALOR') AS POBLACION, "
    "COALESCE(REFERENCIA, 'SIN VALOR') AS REFERENCIA, COALESCE(CIUDAD_ID, 0) AS CIUDAD_ID, "
    "COALESCE(CODIGO_POSTAL, 'SIN VALOR') AS CODIGO_POSTAL, "
    "COALESCE(TELEFONO1, 'SIN VALOR') AS TELEFONO1, COALESCE(TELEFONO2, 'SIN VALOR') AS TELEFONO2, "
    "COALESCE(CIUDAD, 'SIN VALOR') AS CIUDAD, COALESCE(ESTADO, 'SIN VALOR') AS ESTADO, "
    "COALESCE(PAIS, 'SIN VALOR') AS PAIS FROM ALMACENES WHERE ALMACEN_ID > :ALMACEN_ID "
    "ORDER BY ALMACEN_ID",
    "ALMACEN_ID"};

constexpr Catalogue kCuentasBan{"SELECT MAX(CUENTA_BAN_ID) AS CUENTA_BAN_ID FROM CUENTAS_BANCARIAS",
                                "SELECT FIRST (:NREG) CUENTA_BAN_ID, NOMBRE FROM CUENTAS_BANCARIAS "
                                "WHERE CUENTA_BAN_ID > :CUENTA_BAN_ID ORDER BY CUENTA_BAN_ID",
                                "CUENTA_BAN_ID"};

// MAX without GROUP BY returns one row even for an empty table, so the packet then holds a single
// row with a null key.
void probe(Call& call, const Catalogue& c) {
    blocks::check_agent(call);
    db::Statement q = call.statement(c.probe);
    q.open();
    blocks::reply_packet(call, q);
}

// With IdUltSin 1200 and a block size of 500, the reply holds at most 500 rows, starting at the
// first key above 1200. Both parameters have to be set before the statement is opened.
void block(Call& call, const Catalogue& c) {
    blocks::check_agent(call);
    db::Statement q = call.statement(c.block);
    q.set("NREG", blocks::block_size(call));
    q.set(c.key, call.integer("IdUltSin"));
    q.open();
    blocks::reply_packet(call, q);
}

}  // namespace

// The functions from here on only choose a catalogue. A probe and its block name the same
// constant, which keeps their queries side by side.
void BuscarUltCiudad(Call& call) {
    probe(call, kCiudades);
}
void BuscarUltMotivo(Call& call) {
    probe(call, kMotivos);
}
void BuscarUltFormaCobro(Call& call) {
    probe(call, kFormasCobro);
}
void BuscarUltAlmacen(Call& call) {
    probe(call, kAlmacenes);
}
void BuscarUltCuentaBan(Call& call) {
    probe(call, kCuentasBan);
}
void GetCCiudades(Call& call) {
    block(call, kCiudades);
}
void GetCMotivos(Call& call) {
    block(call, kMotivos);
}
void GetCFormasCobro(Call& call) {
    block(call, kFormasCobro);
}
void GetCAlmacenes(Call& call) {
    block(call, kAlmacenes);
}
void GetCCuentasBan(Call& call) {
    block(call, kCuentasBan);
}

}  // namespace velmor::server
