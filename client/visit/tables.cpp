/*
 * Turns the hub's requests into SQL on the visit, order, collection, reason and link tables. A
 * call takes its statement from the Statements object by its text, sets the parameters by name,
 * then either executes it or reads it through rows_of, which opens, fetches and closes. Nothing
 * here commits: the writes belong to whatever transaction the Statements object works in, and the
 * hub chooses when to save. The functions share no other state, so a total or a link row is up to
 * date only once its own function has been called after the change.
 */
#include "client/visit/tables.h"

namespace velmor::client::visit::tables {
namespace {

using sales::at_scale;
using sales::kMoneyScale;

// The rows of the statement, its parameters set, each as read makes it.
template <class Read>
auto rows_of(db::Statement& s, Read read) {
    // The element type follows from what read returns, so the same loop serves plain ids, Motivo
    // and VisitRow.
    std::vector<decltype(read(s))> out;
    s.open();
    while (s.fetch())
        out.push_back(read(s));
    // Closed before returning, so callers work on copied values and not on an open cursor.
    s.close();
    return out;
}

// Gives 0 for no row as well as for a NULL first column. It fetches every row before taking the
// first, so it suits statements of one row such as the COUNT queries below.
std::int64_t first_int(db::Statement& s) {
    const std::vector<std::int64_t> n =
        rows_of(s, [](db::Statement& r) { return r.get_int64(0).value_or(0); });
    return n.empty() ? 0 : n.front();
}

// The first value of a statement whose one parameter is the visit.
std::int64_t first_int_on_visit(Statements& sql, std::string_view text, std::int64_t visita_id) {
    db::Statement& s = sql(text);
    s.set("VISITA_ID", visita_id);
    return first_int(s);
}

// Runs a statement whose one parameter is the visit.
void execute_on_visit(Statements& sql, std::string_view text, std::int64_t visita_id) {
    db::Statement& s = sql(text);
    s.set("VISITA_ID", visita_id);
    s.execute();
}

// Both parameters have fixed names: a text passed here must use :V for the value and :VISITA_ID
// for the visit.
void set_value(Statements& sql, std::string_view text, std::int64_t visita_id,
               const std::optional<std::int64_t>& v) {
    db::Statement& s = sql(text);
    s.set("V", v).set("VISITA_ID", visita_id);
    s.execute();
}

}  // namespace

namespace visitas {

// INEFECTIVA2 is left out of the column list, so a new visit has 'N' in one mark and NULL in the
// other; read turns both into false. Date and time come from the database engine's clock, not from
// the operation date of the client. The caller supplies the id.
void insert(Statements& sql, std::int64_t visita_id, std::int64_t cliente_id) {
    db::Statement& s =
        sql("INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, INEFECTIVA, COBROS_TOTAL, "
            "PEDIDOS_TOTAL, HORA_INICIO) VALUES (:VISITA_ID, :CLIENTE_ID, "
            "CAST(CAST('NOW' AS TIMESTAMP) AS DATE), 'N', 0, 0, "
            "CAST(CAST('NOW' AS TIMESTAMP) AS TIME))");
    s.set("VISITA_ID", visita_id).set("CLIENTE_ID", cliente_id);
    s.execute();
}

VisitRow read(Statements& sql, std::int64_t visita_id) {
    // The lambda below reads the columns by position, so a column added or moved here shifts the
    // indexes there. The customer is an INNER JOIN: a visit whose customer row is missing reads as
    // no visit at all. The reasons are LEFT JOINs, because most steps of a visit have none chosen
    // yet.
    db::Statement& s =
        sql("SELECT A.VISITA_ID, A.CLIENTE_ID, A.FECHA, A.HORA_INICIO, A.HORA_FIN, A.INEFECTIVA, "
            "A.INEFECTIVA2, A.MOTIVO_INEFECTIVA_ID, A.MOTIVO_INEFECTIVA2_ID, M1.MOTIVO MOTIVO_C, "
            "M2.MOTIVO MOTIVO_P, A.OBSERVACIONES, A.COBROS_TOTAL, A.PEDIDOS_TOTAL, C.NOMBRE, "
            "C.ESTATUS, C.CONTACTO1, C.TELEFONO1, C.EMAIL, C.DIRECCION, C.CIUD_EST_PAIS, "
            "C.SALDO_POR_VENCER, C.CREDITO_DISPONIBLE, C.SALDO_VENCIDO, "
            "C.SALDO_POR_VENCER + C.SALDO_VENCIDO SALDO FROM KXRUTA_VISITAS A "
            "INNER JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
            "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS M1 ON M1.MOTIVO_INEFECTIVA_ID = "
            "A.MOTIVO_INEFECTIVA_ID "
            "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS M2 ON M2.MOTIVO_INEFECTIVA_ID = "
            "A.MOTIVO_INEFECTIVA2_ID WHERE A.VISITA_ID = :VISITA_ID");
    s.set("VISITA_ID", visita_id);
    const std::vector<VisitRow> rows = rows_of(s, [](db::Statement& r) {
        VisitRow v;
        v.visita_id = r.get_int64(0).value_or(0);
        v.cliente_id = r.get_int64(1).value_or(0);
        v.fecha = r.get_date(2).value_or(text::Date{});
        v.hora_inicio = r.get_time(3);
        v.hora_fin = r.get_time(4);
        // Only an exact "S" counts as marked; 'N' and NULL both give false, which covers the NULL
        // INEFECTIVA2 of a new visit.
        v.inefectiva = r.get_text(5).value_or("") == "S";
        v.inefectiva2 = r.get_text(6).value_or("") == "S";
        v.motivo_id = r.get_int64(7);
        v.motivo2_id = r.get_int64(8);
        v.motivo_c = r.get_text(9).value_or("");
        v.motivo_p = r.get_text(10).value_or("");
        v.observaciones = r.get_text(11).value_or("");
        v.cobros_total = at_scale(r.get_decimal(12), kMoneyScale);
        v.pedidos_total = at_scale(r.get_decimal(13), kMoneyScale);
        v.nombre = r.get_text(14).value_or("");
        // Both forms are kept because "" in estatus cannot tell a NULL status from an empty one;
        // code that treats a customer without status differently has to look at estatus_raw.
        v.estatus_raw = r.get_text(15);
        v.estatus = v.estatus_raw.value_or("");
        v.contacto1 = r.get_text(16).value_or("");
        v.telefono1 = r.get_text(17).value_or("");
        v.email = r.get_text(18).value_or("");
        v.direccion = r.get_text(19).value_or("");
        v.ciud_est_pais = r.get_text(20).value_or("");
        v.saldo_por_vencer = at_scale(r.get_decimal(21), kMoneyScale);
        v.credito_disponible = at_scale(r.get_decimal(22), kMoneyScale);
        v.saldo_vencido = at_scale(r.get_decimal(23), kMoneyScale);
        v.saldo = at_scale(r.get_decimal(24), kMoneyScale);
        return v;
    });
    // The empty row has visita_id 0, which is how a caller can tell that nothing was found.
    return rows.empty() ? VisitRow{} : rows.front();
}

void set_observaciones(Statements& sql, std::int64_t visita_id, std::string_view text) {
    db::Statement& s =
        sql("UPDATE KXRUTA_VISITAS SET OBSERVACIONES = :V WHERE VISITA_ID = :VISITA_ID");
    // An empty text is stored as NULL, so clearing the remarks leaves the column as it was before
    // any were written; read gives "" again for it.
    if (text.empty())
        s.set_null("V");
    else
        s.set("V", text);
    s.set("VISITA_ID", visita_id);
    s.execute();
}

// Unmarking clears the reason in the same UPDATE, so the two cannot part. Marking leaves the
// reason alone: it is chosen later through set_motivo.
void set_inefectiva(Statements& sql, std::int64_t visita_id, bool on) {
    execute_on_visit(sql,
                     on ? "UPDATE KXRUTA_VISITAS SET INEFECTIVA = 'S' WHERE VISITA_ID = :VISITA_ID"
                        : "UPDATE KXRUTA_VISITAS SET INEFECTIVA = 'N', MOTIVO_INEFECTIVA_ID = NULL "
                          "WHERE VISITA_ID = :VISITA_ID",
                     visita_id);
}

// Works on the second pair of columns in the same way. Once this has run with false the mark is
// 'N' and no longer the NULL that insert leaves.
void set_inefectiva2(Statements& sql, std::int64_t visita_id, bool on) {
    execute_on_visit(sql,
                     on ? "UPDATE KXRUTA_VISITAS SET INEFECTIVA2 = 'S' WHERE VISITA_ID = :VISITA_ID"
                        : "UPDATE KXRUTA_VISITAS SET INEFECTIVA2 = 'N', MOTIVO_INEFECTIVA2_ID = "
                          "NULL WHERE VISITA_ID = :VISITA_ID",
                     visita_id);
}

// Does not look at the mark. A reason set while INEFECTIVA is not 'S' stays in the row until close
// or an unmarking drops it.
void set_motivo(Statements& sql, std::int64_t visita_id, std::optional<std::int64_t> id) {
    set_value(sql,
              "UPDATE KXRUTA_VISITAS SET MOTIVO_INEFECTIVA_ID = :V WHERE VISITA_ID = :VISITA_ID",
              visita_id, id);
}

void set_motivo2(Statements& sql, std::int64_t visita_id, std::optional<std::int64_t> id) {
    set_value(sql,
              "UPDATE KXRUTA_VISITAS SET MOTIVO_INEFECTIVA2_ID = :V WHERE VISITA_ID = :VISITA_ID",
              visita_id, id);
}

// The IIFs drop a reason left without its mark: with INEFECTIVA 'N' and reason 5, the reason
// becomes NULL. A NULL INEFECTIVA2 does not equal 'S' either, so it takes the same branch.
void close(Statements& sql, std::int64_t visita_id) {
    execute_on_visit(sql,
                     "UPDATE KXRUTA_VISITAS SET HORA_FIN = CAST(CAST('NOW' AS TIMESTAMP) AS TIME), "
                     "MOTIVO_INEFECTIVA_ID = IIF(INEFECTIVA = 'S', MOTIVO_INEFECTIVA_ID, NULL), "
                     "MOTIVO_INEFECTIVA2_ID = IIF(INEFECTIVA2 = 'S', MOTIVO_INEFECTIVA2_ID, NULL) "
                     "WHERE VISITA_ID = :VISITA_ID",
                     visita_id);
}

// SUM over no orders is NULL, and NULL > 0 is not true, so the IIF stores 0 instead of NULL. One
// order of 80 net and 12.80 taxes gives 92.80. The total is recomputed from the rows, so calling
// this again does no harm.
void update_pedidos_total(Statements& sql, std::int64_t visita_id) {
    execute_on_visit(
        sql,
        "UPDATE KXRUTA_VISITAS SET PEDIDOS_TOTAL = (SELECT IIF(SUM(P.IMPORTE_NETO + "
        "P.TOTAL_IMPUESTOS) > 0, SUM(P.IMPORTE_NETO + P.TOTAL_IMPUESTOS), 0) FROM KXRUTA_PEDIDOS "
        "P WHERE P.VISITA_ID = :VISITA_ID) WHERE VISITA_ID = :VISITA_ID",
        visita_id);
}

// Same guard as for the orders: no collections give 0, and a sum below zero is stored as 0 too.
void update_cobros_total(Statements& sql, std::int64_t visita_id) {
    execute_on_visit(sql,
                     "UPDATE KXRUTA_VISITAS SET COBROS_TOTAL = (SELECT IIF(SUM(C.IMPORTE) > 0, "
                     "SUM(C.IMPORTE), 0) FROM KXRUTA_COBROS C WHERE C.VISITA_ID = :VISITA_ID) "
                     "WHERE VISITA_ID = :VISITA_ID",
                     visita_id);
}

}  // namespace visitas

namespace motivos_inefectivas {

// The order by text is the order in which the reasons are returned. Any kind other than Cobro asks
// for "P", so a new MotivoTipo value needs its own case here.
std::vector<Motivo> of_kind(Statements& sql, MotivoTipo tipo) {
    db::Statement& s = sql(
        "SELECT MOTIVO_INEFECTIVA_ID, MOTIVO FROM KXRUTA_MOTIVOS_INEFECTIVAS WHERE TIPO = :TIPO "
        "ORDER BY MOTIVO");
    s.set("TIPO", tipo == MotivoTipo::Cobro ? "C" : "P");
    return rows_of(s, [](db::Statement& r) {
        return Motivo{r.get_int64(0).value_or(0), r.get_text(1).value_or("")};
    });
}

}  // namespace motivos_inefectivas

namespace visitas_pedidos_ligas {

// Asks for the pair, so an order linked to another visit counts as not linked to this one.
bool linked(Statements& sql, std::int64_t pedido_id, std::int64_t visita_id) {
    db::Statement& s =
        sql("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS WHERE PEDIDO_ID = :PEDIDO_ID AND "
            "VISITA_ID = :VISITA_ID");
    s.set("PEDIDO_ID", pedido_id).set("VISITA_ID", visita_id);
    return first_int(s) > 0;
}

// Does not check for an existing pair; linked or unlinked_of_visit tells beforehand whether the
// row is needed.
void insert(Statements& sql, std::int64_t liga_id, std::int64_t pedido_id, std::int64_t visita_id) {
    db::Statement& s =
        sql("INSERT INTO KXRUTA_VISITAS_PEDIDOS_LIGAS (LIGA_ID, PEDIDO_ID, VISITA_ID) "
            "VALUES (:LIGA_ID, :PEDIDO_ID, :VISITA_ID)");
    s.set("LIGA_ID", liga_id).set("PEDIDO_ID", pedido_id).set("VISITA_ID", visita_id);
    s.execute();
}

}  // namespace visitas_pedidos_ligas

namespace pedidos {

std::int64_t count_of_visit(Statements& sql, std::int64_t visita_id) {
    return first_int_on_visit(
        sql, "SELECT COUNT(PEDIDO_ID) FROM KXRUTA_PEDIDOS WHERE VISITA_ID = :VISITA_ID", visita_id);
}

// The subquery matches the order and the visit together, so a link to a different visit does not
// hide an order from this list. Once a link row is inserted for an order, the next call leaves it
// out.
std::vector<std::int64_t> unlinked_of_visit(Statements& sql, std::int64_t visita_id) {
    db::Statement& s =
        sql("SELECT P.PEDIDO_ID FROM KXRUTA_PEDIDOS P WHERE P.VISITA_ID = :VISITA_ID AND NOT "
            "EXISTS (SELECT 1 FROM KXRUTA_VISITAS_PEDIDOS_LIGAS L WHERE L.PEDIDO_ID = "
            "P.PEDIDO_ID AND L.VISITA_ID = P.VISITA_ID)");
    s.set("VISITA_ID", visita_id);
    return rows_of(s, [](db::Statement& r) { return r.get_int64(0).value_or(0); });
}

}  // namespace pedidos

namespace cobros {

std::int64_t count_of_visit(Statements& sql, std::int64_t visita_id) {
    return first_int_on_visit(
        sql, "SELECT COUNT(COBRO_ID) FROM KXRUTA_COBROS WHERE VISITA_ID = :VISITA_ID", visita_id);
}

}  // namespace cobros

}  // namespace velmor::client::visit::tables
