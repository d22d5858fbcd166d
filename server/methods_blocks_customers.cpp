// Customer blocks: the agent's customers, their facets, delivery addresses and discount
// policies. A facet of several rows per customer is cut at whole customers: its block is the
// rows of the first n customers after the last key that have any.
#include <stdexcept>

#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/erp_config.h"
#include "server/methods_blocks.h"

namespace velmor::server {

namespace {

using blocks::AgentScope;

// Every query built here joins this text in by concatenation, so each one must expose CLIENTES
// under the alias C. A row whose ESTATUS is NULL also drops out, because NULL <> 'B' is not true
// in SQL.
constexpr std::string_view kLive = "C.ESTATUS <> 'B'";

// The first n customers in scope after the key (parameters NREG, CLIENTE_ID), as W.
std::string window(const AgentScope& scope, std::string_view extra = {}) {
    // FIRST counts customers here, before any detail table is joined, so the outer query can give
    // several rows per customer without splitting one across blocks. The bound is exclusive: the
    // caller passes the last key it already has.
    std::string sql = "(SELECT FIRST (:NREG) C.CLIENTE_ID FROM CLIENTES C WHERE ";
    sql += kLive;
    sql += " AND C.CLIENTE_ID > :CLIENTE_ID";
    // The scope text follows the key test directly, so it has to bring its own leading space and
    // AND. The same holds for extra.
    sql += blocks::scope_condition(scope);
    // Conditions in extra must sit inside the subquery so that a customer failing them does not
    // use up a place. With NREG 2, key 10 and customers 11, 12 and 13, where 12 fails, the window
    // is 11 and 13.
    sql += extra;
    // Without this order FIRST could pick arbitrary customers, and paging on the last key would
    // skip some of them.
    sql += " ORDER BY C.CLIENTE_ID) W";
    return sql;
}

// Needs a policy row under the alias P. An exclusive policy gives its discount as stored, or 0 for
// NULL. Otherwise a positive discount goes through the factor form and comes back as itself: 10
// gives (1 - 0.9) * 100 = 10. Zero, negative and NULL discounts give 0, which also covers the
// all-NULL row of an unmatched LEFT JOIN.
constexpr std::string_view kDiscount =
    "CASE WHEN P.ES_EXCLUSIVO = 'S' THEN COALESCE(P.DESCUENTO, 0) "
    "WHEN P.DESCUENTO > 0 THEN (1 - (1 * (1 - P.DESCUENTO / 100))) * 100 ELSE 0 END";

// The || operator yields NULL as soon as one part is NULL, so CIUDAD is NULL when the city, state
// or country is absent. Unlike the neighbouring columns, it has no 'SIN VALOR' default.
constexpr std::string_view kCityText =
    "CI.NOMBRE || ',' || ES.NOMBRE || ',' || PA.NOMBRE AS CIUDAD";
// Supplies the aliases CI, ES and PA that kCityText reads, plus VE for the shipping route, and
// expects the address as D. LEFT JOINs keep an address that has no city or route.
constexpr std::string_view kCityJoins =
    " LEFT JOIN VIAS_EMBARQUE VE ON VE.VIA_EMBARQUE_ID = D.VIA_EMBARQUE_ID"
    " LEFT JOIN CIUDADES CI ON CI.CIUDAD_ID = D.CIUDAD_ID"
    " LEFT JOIN ESTADOS ES ON ES.ESTADO_ID = CI.ESTADO_ID"
    " LEFT JOIN PAISES PA ON PA.PAIS_ID = ES.PAIS_ID";

// Limits the rows directly instead of going through window, since the joins only look up one
// catalogue entry by its id and leave one row per customer. CONDICION_PAGO has no default and can
// be NULL.
std::string customer_rows(const AgentScope& scope) {
    std::string sql =
        "SELECT FIRST (:NREG) C.CLIENTE_ID, C.NOMBRE, "
        "COALESCE(C.CONTACTO1, 'SIN VALOR') AS CONTACTO1, C.ESTATUS, "
        "COALESCE(C.CAUSA_SUSP, 'SIN VALOR') AS CAUSA_SUSP, "
        "COALESCE(C.NOTAS, 'SIN VALOR') AS NOTAS, "
        "COALESCE(C.LIMITE_CREDITO, 0.00) AS LIMITE_CREDITO, CP.NOMBRE AS CONDICION_PAGO, "
        "COALESCE(TC.NOMBRE, 'SIN VALOR') AS TIPO_CLIENTE, "
        "COALESCE(ZC.NOMBRE, 'SIN VALOR') AS ZONA_CLIENTE, "
        "COALESCE(CB.NOMBRE, 'SIN VALOR') AS COBRADOR, "
        "COALESCE(VE.NOMBRE, 'SIN VALOR') AS VENDEDOR FROM CLIENTES C "
        "LEFT JOIN CONDICIONES_PAGO CP ON CP.COND_PAGO_ID = C.COND_PAGO_ID "
        "LEFT JOIN TIPOS_CLIENTES TC ON TC.TIPO_CLIENTE_ID = C.TIPO_CLIENTE_ID "
        "LEFT JOIN ZONAS_CLIENTES ZC ON ZC.ZONA_CLIENTE_ID = C.ZONA_CLIENTE_ID "
        "LEFT JOIN COBRADORES CB ON CB.COBRADOR_ID = C.COBRADOR_ID "
        "LEFT JOIN VENDEDORES VE ON VE.VENDEDOR_ID = C.VENDEDOR_ID WHERE ";
    sql += kLive;
    sql += " AND C.CLIENTE_ID > :CLIENTE_ID";
    sql += blocks::scope_condition(scope);
    sql += " ORDER BY C.CLIENTE_ID";
    return sql;
}

// The principal-address test appears twice on purpose. Inside the window it stops customers
// without such an address from taking places, which could otherwise shorten or even empty a block
// while later customers remained. In the join it selects the address rows themselves.
std::string principal_addresses(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, COALESCE(D.CALLE, 'SIN VALOR') AS CALLE, "
           "COALESCE(VE.NOMBRE, 'SIN VALOR') AS VIA_EMBARQUE, " +
           std::string(kCityText) +
           ", COALESCE(D.TELEFONO1, 'SIN VALOR') AS TELEFONO1, "
           "COALESCE(D.EMAIL, 'SIN VALOR') AS EMAIL FROM " +
           window(scope,
                  " AND EXISTS (SELECT 1 FROM DIRS_CLIENTES D "
                  "WHERE D.CLIENTE_ID = C.CLIENTE_ID AND D.ES_DIR_PPAL = 'S')") +
           " JOIN DIRS_CLIENTES D ON D.CLIENTE_ID = W.CLIENTE_ID AND D.ES_DIR_PPAL = 'S'" +
           std::string(kCityJoins) + " ORDER BY W.CLIENTE_ID, D.DIR_CLI_ID";
}

// Pages on the address id, not the customer id, so FIRST applies to addresses and one customer's
// addresses may fall in different blocks. The last key a caller sends for this facet must
// therefore be a DIR_CLI_ID.
std::string consignees(const AgentScope& scope) {
    std::string sql =
        "SELECT FIRST (:NREG) D.DIR_CLI_ID, D.NOMBRE_CONSIG, "
        "COALESCE(D.CALLE, 'SIN VALOR') AS CALLE, D.CODIGO_POSTAL, D.RFC_CURP, "
        "COALESCE(VE.NOMBRE, 'SIN VALOR') AS VIA_EMBARQUE, " +
        std::string(kCityText) +
        ", COALESCE(D.TELEFONO1, 'SIN VALOR') AS TELEFONO1, "
        "COALESCE(D.EMAIL, 'SIN VALOR') AS EMAIL, D.CLIENTE_ID FROM DIRS_CLIENTES D "
        "JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID" +
        std::string(kCityJoins) + " WHERE D.ES_DIR_PPAL <> 'S' AND " + std::string(kLive) +
        " AND D.DIR_CLI_ID > :DIR_CLI_ID";
    sql += blocks::scope_condition(scope);
    sql += " ORDER BY D.DIR_CLI_ID";
    return sql;
}

// The LEFT JOIN keeps customers with no LIBRES_CLIENTES row and reports day 0 for them.
// GetLCClientes checks dia_de_visita_registrado before it runs this query.
std::string visit_days(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, COALESCE(L.DIA_DE_VISITA, 0) AS DIA_DE_VISITA FROM " +
           window(scope) +
           " LEFT JOIN LIBRES_CLIENTES L ON L.CLIENTE_ID = W.CLIENTE_ID ORDER BY W.CLIENTE_ID";
}

// The procedure takes its argument from each window row, so there is no column left to match and
// ON 1 = 1 is enough. LEFT keeps a customer for whom the procedure returns nothing.
std::string customer_keys(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, COALESCE(K.CLAVE_CLIENTE, 'SIN VALOR') AS CLAVE_CLIENTE FROM " +
           window(scope) +
           " LEFT JOIN GET_CLAVE_CLI(W.CLIENTE_ID) K ON 1 = 1 ORDER BY W.CLIENTE_ID";
}

// The first overdue period is counted with the amounts not yet due. For example, SALDO_X_VENCER
// 100, PER1 20, PER2 30 and PER3 NULL give SALDO_VENCIDO 30 and SALDO_VENCER 120. Each term has
// its own COALESCE because one NULL would make the whole sum NULL. DIAS_GRACIA is left for prepare
// to bind.
std::string balances(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, "
           "COALESCE(S.SALDO_VENCIDO_PER2, 0) + COALESCE(S.SALDO_VENCIDO_PER3, 0) "
           "AS SALDO_VENCIDO, "
           "COALESCE(S.SALDO_X_VENCER, 0) + COALESCE(S.SALDO_VENCIDO_PER1, 0) "
           "AS SALDO_VENCER FROM " +
           window(scope) +
           " LEFT JOIN ORSP_CL_ANTSAL_CLI_QV(W.CLIENTE_ID, 'NOW', 'NOW', :DIAS_GRACIA, "
           "'N', 'S') S ON 1 = 1 ORDER BY W.CLIENTE_ID";
}

std::string price_lists(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, COALESCE(P.NOMBRE_PRECIO, 'SIN VALOR') AS NOMBRE_PRECIO FROM " +
           window(scope) +
           " LEFT JOIN GET_PRECIO_ID_CLI(W.CLIENTE_ID, 'NOW') P ON 1 = 1 ORDER BY W.CLIENTE_ID";
}

// A customer without policies still gets one row, with ID 0, discount 0 and 'N'. One with several
// policies gets them all, in ID2 order, since the window has already fixed the customers. The
// caller must bind TIPO.
std::string general_policies(const AgentScope& scope) {
    return "SELECT W.CLIENTE_ID, COALESCE(P.ID, 0) AS ID, " + std::string(kDiscount) +
           " AS DESCUENTO, COALESCE(P.ES_EXCLUSIVO, 'N') AS ES_EXCLUSIVO FROM " + window(scope) +
           " LEFT JOIN KXRUTA_GET_POLS_DSCTO_ARTCLI(W.CLIENTE_ID, 'NOW', :TIPO) P ON 1 = 1 "
           "ORDER BY W.CLIENTE_ID, P.ID2";
}

// The seller scope, last key and row limit are procedure arguments here, so this query uses
// neither window nor scope_condition.
constexpr std::string_view kOverdueSql =
    "SELECT CLIENTE_ID, TATRASO FROM KXRUTA_ATRASO_CLIENTES(:OPCION, :VENDEDOR_ID, "
    ":AGENTE_SUPER_ID, :VENDEDOR_SUPER_ID, :CLIENTE_ID, :NUM_REG)";

// Binds what the window-based queries and customer_rows share. The statement comes back unopened,
// so a facet with a further parameter can still set it.
db::Statement scoped(db::Transaction& tr, const std::string& sql, const AgentScope& scope,
                     const blocks::Request& r) {
    db::Statement q = db::Statement::kept(tr, sql);
    q.set("NREG", r.rows);
    q.set("CLIENTE_ID", r.last);
    blocks::bind_scope(q, scope);
    return q;
}

// Picks the SQL for a facet and binds every parameter, leaving the opening to open_customer_facet.
// A new facet needs a case here, or it ends in the throw below.
db::Statement prepare(blocks::CustomerFacet facet, db::Transaction& tr, const AgentScope& scope,
                      const blocks::Request& r) {
    using F = blocks::CustomerFacet;
    switch (facet) {
        case F::Clientes:
            return scoped(tr, customer_rows(scope), scope, r);
        case F::DiasVisita:
            return scoped(tr, visit_days(scope), scope, r);
        case F::DireccionPrincipal:
            return scoped(tr, principal_addresses(scope), scope, r);
        // The "S" test comes first, so an agent who sees all sellers gets option 1 even when
        // team() is also true.
        case F::Atraso: {
            // 1 every customer, 2 one seller's (every one's for seller 0), 3 a supervisor's team.
            const std::int32_t opcion = scope.todos_vendedores == "S" ? 1 : scope.team() ? 3 : 2;
            db::Statement q = db::Statement::kept(tr, kOverdueSql);
            q.set("OPCION", opcion);
            q.set("VENDEDOR_ID", scope.vendedor_id);
            q.set("AGENTE_SUPER_ID", scope.agente_sup_id);
            q.set("VENDEDOR_SUPER_ID", scope.vendedor_sup_id);
            q.set("CLIENTE_ID", r.last);
            q.set("NUM_REG", r.rows);
            return q;
        }
        case F::Claves:
            return scoped(tr, customer_keys(scope), scope, r);
        case F::Saldos: {
            // The procedure receives one day more than grace_days returns: 5 becomes 6.
            const std::int32_t dias = grace_days(tr) + 1;
            db::Statement q = scoped(tr, balances(scope), scope, r);
            q.set("DIAS_GRACIA", dias);
            return q;
        }
        case F::Precios:
            return scoped(tr, price_lists(scope), scope, r);
        case F::DescuentoGeneral: {
            db::Statement q = scoped(tr, general_policies(scope), scope, r);
            q.set("TIPO", "B");
            return q;
        }
        // Cannot use scoped, because r.last is an address id here and the SQL has no CLIENTE_ID
        // parameter.
        case F::Consignatarios: {
            db::Statement q = db::Statement::kept(tr, consignees(scope));
            q.set("NREG", r.rows);
            q.set("DIR_CLI_ID", r.last);
            blocks::bind_scope(q, scope);
            return q;
        }
    }
    throw std::logic_error("unknown customer facet");
}

// Shared path of the plain block methods: resolve the agent's scope, open the facet for the
// requested block, send the rows. Without a scope it stops before any facet query and sends
// nothing itself.
void customer_block(Call& call, blocks::CustomerFacet facet) {
    const std::optional<AgentScope> scope = blocks::DatosAgente(call);
    if (!scope) {
        return;
    }
    db::Statement q =
        blocks::open_customer_facet(facet, call.transaction(), *scope, blocks::block_request(call));
    blocks::reply_packet(call, q);
}

// The head must end inside a WHERE clause that uses the alias C, because the scope condition is
// appended to it. A MAX query over no rows still returns one row, holding NULL.
void customer_probe(Call& call, std::string head) {
    const std::optional<AgentScope> scope = blocks::DatosAgente(call);
    if (!scope) {
        return;
    }
    head += blocks::scope_condition(*scope);
    db::Statement q = call.statement(head);
    blocks::bind_scope(q, *scope);
    q.open();
    blocks::reply_packet(call, q);
}

}  // namespace

// Callers receive the statement already open, so all binding has to be finished in prepare.
db::Statement blocks::open_customer_facet(CustomerFacet facet, db::Transaction& transaction,
                                          const AgentScope& scope, const Request& request) {
    db::Statement q = prepare(facet, transaction, scope, request);
    q.open();
    return q;
}

// Uses the same status and scope filters as the customer blocks, so the result is the last key
// that paging over customers can reach.
void BuscarUltCliente(Call& call) {
    customer_probe(
        call, "SELECT MAX(C.CLIENTE_ID) AS CLIENTE_ID FROM CLIENTES C WHERE " + std::string(kLive));
}

// Repeats the filters of consignees, so its maximum is comparable with the keys of that facet.
void BuscarUltDirCliente(Call& call) {
    customer_probe(call,
                   "SELECT MAX(D.DIR_CLI_ID) AS DIR_CLI_ID FROM DIRS_CLIENTES D "
                   "JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
                   "WHERE D.ES_DIR_PPAL <> 'S' AND " +
                       std::string(kLive));
}

using blocks::CustomerFacet;
void GetCClientes(Call& call) {
    customer_block(call, CustomerFacet::Clientes);
}
void GetDirClientes(Call& call) {
    customer_block(call, CustomerFacet::DireccionPrincipal);
}
void GetDirsClientes(Call& call) {
    customer_block(call, CustomerFacet::Consignatarios);
}
void GetDAtrasoClientes(Call& call) {
    customer_block(call, CustomerFacet::Atraso);
}
void GetClaClientes(Call& call) {
    customer_block(call, CustomerFacet::Claves);
}
void GetSaldosClientes(Call& call) {
    customer_block(call, CustomerFacet::Saldos);
}
void GetPreciosClientes(Call& call) {
    customer_block(call, CustomerFacet::Precios);
}

void GetLCClientes(Call& call) {
    const std::optional<AgentScope> scope = blocks::DatosAgente(call);
    if (!scope) {
        return;
    }
    // Tested before the facet is opened, so that a failed check ends in a reply carrying
    // kFaltaDiaDeVisita, after a rollback, and the visit-day query is not run.
    if (!dia_de_visita_registrado(call.transaction())) {
        call.roll_back();
        call.set_text("Error", std::string(kFaltaDiaDeVisita));
        call.reply(std::string(kFaltaDiaDeVisita));
        return;
    }
    db::Statement q = blocks::open_customer_facet(CustomerFacet::DiasVisita, call.transaction(),
                                                  *scope, blocks::block_request(call));
    blocks::reply_packet(call, q);
}

// Type "B" pages over customers like the other facets. Any other type pages inside the one
// customer named by ClienteId, with IdUltSin as the last ID2 received.
void GetDesctosClientes(Call& call) {
    const std::optional<AgentScope> scope = blocks::DatosAgente(call);
    if (!scope) {
        return;
    }
    const int n = blocks::block_size(call);
    const std::string& tipo = call.text("Tipo");
    if (tipo == "B") {
        db::Statement q =
            blocks::open_customer_facet(CustomerFacet::DescuentoGeneral, call.transaction(), *scope,
                                        blocks::block_request(call));
        blocks::reply_packet(call, q);
        return;
    }
    // One customer's policies, up to the n-th row's ID2 and every row of that ID2.
    const std::string sql =
        "SELECT P.CLIENTE_ID, COALESCE(P.ID, '') AS ID, COALESCE(P.ID2, 0) AS ID2, " +
        std::string(kDiscount) +
        " AS DESCUENTO, COALESCE(P.ES_EXCLUSIVO, 'N') AS ES_EXCLUSIVO "
        "FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', :TIPO) P "
        "WHERE P.ID2 > :ID AND P.ID2 <= (SELECT MAX(K.ID2) FROM (SELECT FIRST (:NREG) Q.ID2 "
        "FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', :TIPO) Q WHERE Q.ID2 > :ID "
        "ORDER BY Q.ID2) K) ORDER BY P.ID2";
    // With ID 0, NREG 2 and ID2 values 1, 2, 2, 3, the inner query takes 1 and 2, so the limit is
    // 2 and three rows return. Cutting after two rows would lose the second 2, as the next call
    // asks for ID2 > 2. When nothing is left, MAX is NULL and no row matches.
    db::Statement q = call.statement(sql);
    q.set("NREG", n);
    q.set("CLIENTE_ID", call.integer("ClienteId"));
    q.set("TIPO", tipo);
    q.set("ID", call.integer("IdUltSin"));
    q.open();
    blocks::reply_packet(call, q);
}

// The result column is called CLIENTE_ID but holds an ID2. It is NULL when the customer has no
// policies of the type.
void BuscarUltPolDesArtCli(Call& call) {
    blocks::check_agent(call);
    // The largest ID2, the key the blocks page on, for every type.
    db::Statement q = call.statement(
        "SELECT MAX(P.ID2) AS CLIENTE_ID "
        "FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', :TIPO) P");
    q.set("CLIENTE_ID", call.integer("ClienteId"));
    q.set("TIPO", call.text("Tipo"));
    q.open();
    blocks::reply_packet(call, q);
}

// Replies with the bare number as text instead of a packet. Both a missing row and a NULL count
// become "0".
void ExistenDsctoCliArt(Call& call) {
    db::Statement q = call.statement("SELECT NREG FROM KXRUTA_GET_DSCTOS_CLI(:TIPO)");
    q.set("TIPO", call.text("Tipo"));
    q.open();
    std::int64_t count = 0;
    if (q.fetch()) {
        count = q.get_int64(0).value_or(0);
    }
    call.set_text("Error", "");
    call.reply(std::to_string(count));
}

}  // namespace velmor::server
