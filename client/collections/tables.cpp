/*
 * Builds and runs the SQL behind collections, deposits and settlement listings. The functions work
 * in the caller's transaction and neither commit nor roll back, so a change lasts only if the
 * caller commits it. Listings are returned as bound statements that the caller still has to open,
 * while single values are fetched here, with a default for NULL or a missing row. A deposit is a
 * header plus detail rows that start unticked; its amount and the deposited marks are taken from
 * whatever detail rows exist at that moment, so the unticked ones have to be deleted first.
 */
#include "client/collections/tables.h"

#include <QString>

#include "client/database_server.h"
#include "client/reports/settlement_statements.h"
#include "client/visit/visit_context.h"
#include "platform/text/ascii.h"

namespace velmor::client::collections {

namespace {

using text::trimmed;

// SUM over no rows yields NULL, which becomes 0.00 here; other values are brought to two decimals
// so that all totals have the same scale.
text::Decimal money(const std::optional<text::Decimal>& value) {
    return value.value_or(text::Decimal::from_units(0, 2)).rescaled(2);
}

// Only a truly empty text becomes NULL; one made of blanks is stored as it is.
void set_text_or_null(db::Statement& s, std::string_view name, std::string_view value) {
    if (value.empty())
        s.set_null(name);
    else
        s.set(name, value);
}

// The first column of every row, trimmed.
std::vector<std::string> names_of(db::Transaction& tx, std::string_view sql) {
    // A NULL name is kept as an empty entry, so the result has one entry for each row.
    db::Statement s(tx, sql);
    s.open();
    std::vector<std::string> rows;
    while (s.fetch())
        rows.push_back(trimmed(s.get_text(0).value_or("")));
    return rows;
}

// Unlike names_of, this keeps NULL as nullopt and does not trim, so a chosen value can be handed
// back to a query exactly as the column holds it.
std::vector<std::optional<std::string>> distinct(db::Transaction& tx, std::string_view sql) {
    db::Statement s(tx, sql);
    s.open();
    std::vector<std::optional<std::string>> rows;
    while (s.fetch())
        rows.push_back(s.get_text(0));
    return rows;
}

// Runs a statement whose one parameter is an id.
void execute_for(db::Transaction& tx, std::string_view sql, std::string_view param,
                 std::int64_t id) {
    // The name in param must be the placeholder used in sql, without its colon.
    db::Statement s(tx, sql);
    s.set(param, id);
    s.execute();
}

// The first column of the first row; 0 when there is none.
std::int64_t first_int(db::Statement& s) {
    s.open();
    // A NULL column also gives 0, so callers cannot tell it from a missing row or a stored 0.
    return s.fetch() ? s.get_int64(0).value_or(0) : 0;
}

// The list's filter: customer and visit (0 all), name pattern and date.
constexpr std::string_view kFiltroCobros =
    "WHERE (A.CLIENTE_ID = :CLIENTE_ID OR :CLIENTE_ID = 0) AND UPPER(B.NOMBRE) LIKE :NOMBRE "
    "AND A.FECHA = :FECHA AND (A.VISITA_ID = :VISITA_ID OR :VISITA_ID = 0) ";

// Serves every query that appends kFiltroCobros, which expects KXRUTA_COBROS as A and
// KXRUTA_CLIENTES as B. An id of 0 makes its half of the OR true for all rows, while 7 lets
// through only the rows with id 7. An empty name filter becomes "%%", which matches every name
// except NULL.
void bind(db::Statement& s, const FiltroCobros& f) {
    s.set("CLIENTE_ID", f.IdCliente).set("VISITA_ID", f.IdVisita).set("FECHA", f.fecha);
    s.set("NOMBRE", patron_nombre(f.filtro));
}

}  // namespace

// Goes through QString so that letters outside ASCII are upper-cased too: "peña" becomes "%PEÑA%".
// The length is passed because a string_view need not end in a null character. A typed % or _
// keeps its LIKE meaning.
std::string patron_nombre(std::string_view typed) {
    return "%" +
           QString::fromUtf8(typed.data(), static_cast<int>(typed.size())).toUpper().toStdString() +
           "%";
}

namespace tables {

// Trimming lets a blank-padded "S " count as yes; a lower-case "s" does not.
bool is_yes(std::string_view flag) {
    return trimmed(flag) == "S";
}

// KXRUTA_FORMAS_COBRO

std::vector<FormaCobro> formas_cobro::all(db::Transaction& transaction) {
    db::Statement s(transaction,
                    "SELECT FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA "
                    "FROM KXRUTA_FORMAS_COBRO ORDER BY NOMBRE");
    s.open();
    std::vector<FormaCobro> rows;
    // Columns are read by position, so the SELECT list and these indexes must change together: id,
    // name, uses a reference, reference required.
    while (s.fetch())
        rows.push_back({s.get_int64(0).value_or(0), trimmed(s.get_text(1).value_or("")),
                        is_yes(s.get_text(2).value_or("")), is_yes(s.get_text(3).value_or(""))});
    return rows;
}

std::vector<std::string> formas_cobro::names(db::Transaction& transaction) {
    return names_of(transaction, "SELECT NOMBRE FROM KXRUTA_FORMAS_COBRO ORDER BY NOMBRE");
}

// The returned nombre is the caller's text, not the stored one. If two forms share the name, the
// first row the database delivers is used, as the query sets no order.
std::optional<FormaCobro> formas_cobro::by_name(db::Transaction& transaction,
                                                std::string_view nombre) {
    db::Statement s(transaction,
                    "SELECT FORMA_COBRO_ID, MANEJO_REFER, REFER_OBLIGATORIA FROM "
                    "KXRUTA_FORMAS_COBRO WHERE NOMBRE = :NOMBRE");
    s.set("NOMBRE", nombre);
    s.open();
    if (!s.fetch())
        return std::nullopt;
    return FormaCobro{s.get_int64(0).value_or(0), std::string(nombre),
                      is_yes(s.get_text(1).value_or("")), is_yes(s.get_text(2).value_or(""))};
}

// KXRUTA_CUENTAS_BANCARIAS

std::vector<std::string> cuentas_bancarias::names(db::Transaction& transaction) {
    return names_of(transaction, "SELECT NOMBRE FROM KXRUTA_CUENTAS_BANCARIAS ORDER BY NOMBRE");
}

// The match is on the name as given, with no upper-casing. Callers must check for 0 before storing
// the result as an account.
std::int64_t cuentas_bancarias::id_by_name(db::Transaction& transaction, std::string_view nombre) {
    db::Statement s(transaction,
                    "SELECT CUENTA_BAN_ID FROM KXRUTA_CUENTAS_BANCARIAS WHERE NOMBRE = :NOMBRE");
    s.set("NOMBRE", nombre);
    return first_int(s);
}

// KXRUTA_CLIENTES

std::vector<std::optional<std::string>> clientes::vendedores(db::Transaction& transaction) {
    // DISTINCT folds all NULLs into one, so at most one nullopt appears, at the front.
    return distinct(transaction,
                    "SELECT DISTINCT VENDEDOR FROM KXRUTA_CLIENTES ORDER BY 1 NULLS FIRST");
}

std::vector<std::optional<std::string>> clientes::zonas(db::Transaction& transaction) {
    return distinct(transaction,
                    "SELECT DISTINCT ZONA_CLIENTE FROM KXRUTA_CLIENTES ORDER BY 1 NULLS FIRST");
}

// KXRUTA_COBROS

void cobros::insert(db::Transaction& transaction, std::int64_t id, std::string_view folio,
                    std::int64_t cliente_id, std::int64_t visita_id) {
    // The dates come from the database server's clock, not from this machine. The payment form is
    // not set here; it arrives with the first update.
    db::Statement s(transaction,
                    "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
                    "IMPORTE, DESCRIPCION, ANTICIPO, ESTATUS, VISITA_ID) VALUES (:ID, "
                    "CURRENT_DATE, CURRENT_DATE, :FOLIO, :CLIENTE, 0, NULL, 0, 'N', :VISITA)");
    s.set("ID", id).set("FOLIO", folio).set("CLIENTE", cliente_id).set("VISITA", visita_id);
    s.execute();
}

// Writes every column of Valores in one go, so the caller has to pass unchanged values as well: a
// text left empty clears what was stored. An id without a row changes nothing and raises no error
// here.
void cobros::update(db::Transaction& transaction, std::int64_t id, const Valores& v) {
    db::Statement s(transaction,
                    "UPDATE KXRUTA_COBROS SET IMPORTE = :IMPORTE, FORMA_COBRO_ID = :FORMA, "
                    "DESCRIPCION = :DESCRIPCION, ANTICIPO = :ANTICIPO, FOLIO_FACTURA = :FACTURA, "
                    "REFERENCIA = :REFERENCIA, BANCO = :BANCO, NO_CHEQUE = :CHEQUE "
                    "WHERE COBRO_ID = :ID");
    s.set("IMPORTE", v.importe.rescaled(2)).set("ANTICIPO", v.anticipo.rescaled(2));
    // A NULL form matches no row in the list's LEFT JOIN, so the collection is still listed with
    // an empty FORMA_COBRO, and not_deposited does not pick it up for a deposit.
    if (v.forma_cobro_id == 0)
        s.set_null("FORMA");
    else
        s.set("FORMA", v.forma_cobro_id);
    set_text_or_null(s, "DESCRIPCION", v.descripcion);
    set_text_or_null(s, "FACTURA", v.folio_factura);
    set_text_or_null(s, "REFERENCIA", v.referencia);
    set_text_or_null(s, "BANCO", v.banco);
    set_text_or_null(s, "CHEQUE", v.no_cheque);
    s.set("ID", id);
    s.execute();
}

// Each half of the balance gets its own COALESCE because NULL plus a number is NULL: a missing
// amount and 50 must give 50. The customer is inner-joined, so a collection whose customer is gone
// counts as not found.
cobros::Encabezado cobros::header(db::Transaction& transaction, std::int64_t id) {
    db::Statement s(transaction,
                    "SELECT C.NOMBRE, COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, "
                    "0), C.ESTATUS, C.CAUSA_SUSP, A.FECHA, A.FOLIO FROM KXRUTA_COBROS A "
                    "JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
                    "WHERE A.COBRO_ID = :ID");
    s.set("ID", id);
    s.open();
    // Stays at its defaults when no row is found; an empty cliente may therefore mean a missing
    // collection or a NULL name.
    Encabezado e;
    if (s.fetch()) {
        e.cliente = s.get_text(0).value_or("");
        e.saldo = s.get_decimal(1).value_or(text::Decimal::from_units(0, 2));
        e.estatus = trimmed(s.get_text(2).value_or(""));
        e.causa_susp = s.get_text(3).value_or("");
        e.fecha = s.get_date(4).value_or(text::Date{});
        e.folio = trimmed(s.get_text(5).value_or(""));
    }
    return e;
}

// A missing collection and one without an invoice folio both give an empty string.
std::string cobros::folio_factura(db::Transaction& transaction, std::int64_t id) {
    db::Statement s(transaction, "SELECT FOLIO_FACTURA FROM KXRUTA_COBROS WHERE COBRO_ID = :ID");
    s.set("ID", id);
    s.open();
    return s.fetch() ? s.get_text(0).value_or("") : std::string();
}

// Counts over all dates and customers. A stored collection whose folio is unique gives 1, so a
// duplicate shows as 2 or more.
std::int64_t cobros::count_folio(db::Transaction& transaction, std::string_view folio) {
    db::Statement s(transaction, "SELECT COUNT(*) TREG FROM KXRUTA_COBROS A WHERE A.FOLIO=:FOLIO ");
    s.set("FOLIO", folio);
    return first_int(s);
}

// With 300 not yet due, 200 overdue and another collection of 120 plus an advance of 30 on the
// same date, the result is 500 - 150 = 350. The date is the collection's own, not today's. IS
// DISTINCT FROM also counts rows whose EN_SALDO is NULL, which a plain <> would drop, and the
// COALESCE around SUM keeps the result from turning NULL when there are no other collections. The
// result can be negative.
text::Decimal cobros::saldo_por_cobrar(db::Transaction& transaction, std::int64_t id) {
    db::Statement s(transaction,
                    "SELECT COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, 0) - "
                    "(SELECT COALESCE(SUM(COALESCE(O.IMPORTE, 0) + COALESCE(O.ANTICIPO, 0)), 0) "
                    "FROM KXRUTA_COBROS O WHERE O.CLIENTE_ID = A.CLIENTE_ID AND O.FECHA = "
                    "A.FECHA AND O.COBRO_ID <> A.COBRO_ID AND O.EN_SALDO IS DISTINCT FROM 'S') "
                    "FROM KXRUTA_COBROS A JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
                    "WHERE A.COBRO_ID = :ID");
    s.set("ID", id);
    s.open();
    const text::Decimal zero = text::Decimal::from_units(0, 2);
    return s.fetch() ? s.get_decimal(0).value_or(zero) : zero;
}

// The form is left-joined so that collections without one still appear; the customer has to be
// joined because the filter tests B.NOMBRE. Comes back bound but not opened.
db::Statement cobros::list(db::Transaction& transaction, const FiltroCobros& filtro) {
    db::Statement s(transaction,
                    "SELECT A.*, F.NOMBRE AS FORMA_COBRO, B.NOMBRE AS CLIENTE "
                    "FROM KXRUTA_COBROS A "
                    "LEFT JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_ID "
                    "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID " +
                        std::string(kFiltroCobros) + "ORDER BY A.FOLIO");
    bind(s, filtro);
    return s;
}

TotalesCobros cobros::totals(db::Transaction& transaction, const FiltroCobros& filtro) {
    TotalesCobros t;
    // Uses the same filter and customer join as list, so the sums cover the rows shown. The form
    // join is not needed, as a LEFT JOIN removes no rows.
    db::Statement foot(transaction,
                       "SELECT SUM(A.IMPORTE) IMPORTE, SUM(A.ANTICIPO) ANTICIPO "
                       "FROM KXRUTA_COBROS A "
                       "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID " +
                           std::string(kFiltroCobros));
    bind(foot, filtro);
    foot.open();
    if (foot.fetch()) {
        t.importe = money(foot.get_decimal(0));
        t.anticipo = money(foot.get_decimal(1));
    }
    foot.close();
    // The footer: the window's customer and visit, whatever the name filter.
    db::Statement day(transaction,
                      "SELECT COUNT(COBRO_ID) COBROS, SUM(IMPORTE + ANTICIPO) IMPORTE "
                      "FROM KXRUTA_COBROS A WHERE A.FECHA = :FECHA "
                      "AND (A.CLIENTE_ID = :CLIENTE_ID OR :CLIENTE_ID = 0) "
                      "AND (A.VISITA_ID = :VISITA_ID OR :VISITA_ID = 0)");
    // Bound by hand instead of through bind, because this query has no :NOMBRE. With a filter of
    // "ana" the two sums above shrink, while these day figures stay the same.
    day.set("FECHA", filtro.fecha).set("CLIENTE_ID", filtro.IdCliente);
    day.set("VISITA_ID", filtro.IdVisita);
    day.open();
    if (day.fetch()) {
        t.cobros_dia = day.get_int64(0).value_or(0);
        // IMPORTE + ANTICIPO is NULL if either part is, and SUM skips such a row; insert and
        // update store a value in both.
        t.importe_dia = money(day.get_decimal(1));
    }
    return t;
}

// A NULL DEPOSITADO is turned into 'N' first, since NULL <> 'S' is not true and would hide
// collections never marked. Only this flag counts: a collection already in another deposit's
// detail is still returned until mark_deposited has run for that deposit.
std::vector<std::int64_t> cobros::not_deposited(db::Transaction& transaction,
                                                std::int64_t forma_id) {
    db::Statement s(transaction,
                    "SELECT A.COBRO_ID FROM KXRUTA_COBROS A "
                    "WHERE IIF(A.DEPOSITADO IS NULL, 'N', A.DEPOSITADO)<>'S' "
                    "AND A.FORMA_COBRO_ID = :FORMA ORDER BY A.FECHA, A.FOLIO");
    s.set("FORMA", forma_id);
    s.open();
    std::vector<std::int64_t> ids;
    while (s.fetch())
        ids.push_back(s.get_int64(0).value_or(0));
    return ids;
}

// Takes every detail row, ticked or not, so delete_unselected has to run first or collections the
// user left out would be marked too.
void cobros::mark_deposited(db::Transaction& transaction, std::int64_t deposito_id) {
    execute_for(transaction,
                "UPDATE KXRUTA_COBROS SET DEPOSITADO = 'S' WHERE COBRO_ID IN "
                "(SELECT COBRO_ID FROM KXRUTA_DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = :ID)",
                "ID", deposito_id);
}

// KXRUTA_DEPOSITOS_CC

void depositos_cc::insert(db::Transaction& transaction, std::int64_t id) {
    // Form and account start at 0 and get their real ids from update. Until then the inner joins
    // in list find no match for them, unless a row with id 0 exists.
    execute_for(transaction,
                "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
                "CUENTA_BAN_ID, ESTATUS, USUARIO_CREADOR, FECHA_HORA_CREACION) VALUES (:ID, "
                "CURRENT_DATE, 0, 0, 'N', CURRENT_USER, CURRENT_TIMESTAMP)",
                "ID", id);
}

// Leaves IMPORTE alone; update_importe sets that. Unlike cobros::update, a forma_id of 0 is stored
// as 0 and not as NULL.
void depositos_cc::update(db::Transaction& transaction, std::int64_t id,
                          const std::optional<text::Date>& fecha, std::int64_t forma_id,
                          std::int64_t cuenta_id, std::string_view referencia,
                          std::string_view descripcion) {
    db::Statement s(transaction,
                    "UPDATE KXRUTA_DEPOSITOS_CC SET FECHA = COALESCE(:FECHA, FECHA), "
                    "FORMA_COBRO_CC_ID = :FORMA, CUENTA_BAN_ID = :CUENTA, "
                    "REFER_MOVTO_BANCARIO = :REFERENCIA, DESCRIPCION = :DESCRIPCION "
                    "WHERE DEPOSITO_CC_ID = :ID");
    // An empty fecha is bound as NULL, which makes the COALESCE in the statement fall back to the
    // stored date.
    s.set("FECHA", fecha).set("FORMA", forma_id).set("CUENTA", cuenta_id);
    set_text_or_null(s, "REFERENCIA", referencia);
    set_text_or_null(s, "DESCRIPCION", descripcion);
    s.set("ID", id);
    s.execute();
}

// Looks at the form saved in the deposit, so a newly chosen form counts only after update. A
// deposit whose form matches no row gives false.
bool depositos_cc::referencia_obligatoria(db::Transaction& transaction, std::int64_t id) {
    db::Statement s(transaction,
                    "SELECT F.REFER_OBLIGATORIA FROM KXRUTA_DEPOSITOS_CC A "
                    "JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_CC_ID "
                    "WHERE A.DEPOSITO_CC_ID = :ID");
    s.set("ID", id);
    s.open();
    return s.fetch() && is_yes(s.get_text(0).value_or(""));
}

// SELECCIONAR is not tested. With ticked rows of 100 and 50 and an unticked one of 30, this stores
// 180 before delete_unselected and 150 after it. ANTICIPO is not included, and a deposit without
// detail rows gets 0.
void depositos_cc::update_importe(db::Transaction& transaction, std::int64_t id) {
    execute_for(transaction,
                "UPDATE KXRUTA_DEPOSITOS_CC A SET IMPORTE = (SELECT "
                "COALESCE(SUM(C.IMPORTE), 0) FROM KXRUTA_DEPOSITOS_CC_DET D "
                "JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID WHERE "
                "D.DEPOSITO_CC_ID = A.DEPOSITO_CC_ID) WHERE A.DEPOSITO_CC_ID = :ID",
                "ID", id);
}

// Both end dates are included, and ini later than fin gives an empty list. No order is set, so
// callers must not rely on one. ESTATUS is a display value here: code reading this list has to
// test for "C", not "S".
db::Statement depositos_cc::list(db::Transaction& transaction, const text::Date& ini,
                                 const text::Date& fin) {
    db::Statement s(transaction,
                    "SELECT A.DEPOSITO_CC_ID, A.FECHA, B.NOMBRE FORMA_COBRO, C.NOMBRE CUENTA_BAN, "
                    "A.REFER_MOVTO_BANCARIO, A.IMPORTE, IIF(A.ESTATUS='S', 'C', A.ESTATUS)ESTATUS "
                    "FROM KXRUTA_DEPOSITOS_CC A "
                    "INNER JOIN KXRUTA_FORMAS_COBRO B ON B.FORMA_COBRO_ID = A.FORMA_COBRO_CC_ID "
                    "INNER JOIN KXRUTA_CUENTAS_BANCARIAS C ON C.CUENTA_BAN_ID = A.CUENTA_BAN_ID "
                    "WHERE A.FECHA BETWEEN :FECHA_INI AND :FECHA_FIN");
    s.set("FECHA_INI", ini).set("FECHA_FIN", fin);
    return s;
}

// KXRUTA_DEPOSITOS_CC_DET

void depositos_cc_det::delete_all(db::Transaction& transaction, std::int64_t deposito_id) {
    // Removes ticked rows as well, so the user's selection is lost.
    execute_for(transaction,
                "DELETE FROM KXRUTA_DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = :DEPOSITO_CC_ID",
                "DEPOSITO_CC_ID", deposito_id);
}

// One statement is reused with fresh values for each collection. An empty list inserts nothing,
// and existing rows are not checked, so calling this twice with the same collections doubles them
// unless delete_all ran in between or the table refuses it.
void depositos_cc_det::insert(db::Transaction& transaction, std::int64_t deposito_id,
                              const std::vector<std::int64_t>& cobros) {
    db::Statement s(transaction,
                    "INSERT INTO KXRUTA_DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, "
                    "COBRO_ID, SELECCIONAR) VALUES (:DET, :DEP, :COBRO, 'N')");
    for (const std::int64_t cobro : cobros) {
        // Every detail row takes its own id from new_docto_id, the same source the settlement uses
        // for its process id.
        s.set("DET", new_docto_id(transaction)).set("DEP", deposito_id).set("COBRO", cobro);
        s.execute();
    }
}

// The test on C.FORMA_COBRO_ID drops detail rows whose collection is missing, despite the LEFT
// JOIN; a missing customer only leaves CLIENTE empty. Rows of another form are hidden, not
// deleted, and still count in selected and update_importe.
db::Statement depositos_cc_det::candidates(db::Transaction& transaction, std::int64_t deposito_id,
                                           std::int64_t forma_id) {
    db::Statement s(transaction,
                    "SELECT D.*, C.FECHA, C.IMPORTE, C.CLIENTE_ID, C.REFERENCIA, C.BANCO, "
                    "C.NO_CHEQUE, C.FOLIO_FACTURA, C.FOLIO, K.NOMBRE AS CLIENTE "
                    "FROM KXRUTA_DEPOSITOS_CC_DET D "
                    "LEFT JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID "
                    "LEFT JOIN KXRUTA_CLIENTES K ON K.CLIENTE_ID = C.CLIENTE_ID "
                    "WHERE D.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND C.FORMA_COBRO_ID = "
                    ":FORMA_COBRO_ID ORDER BY C.FECHA, C.FOLIO");
    s.set("DEPOSITO_CC_ID", deposito_id).set("FORMA_COBRO_ID", forma_id);
    return s;
}

// The deposit id in the WHERE clause keeps a detail id that belongs to another deposit from being
// changed.
void depositos_cc_det::set_selected(db::Transaction& transaction, std::int64_t det_id,
                                    std::int64_t deposito_id, bool seleccionar) {
    db::Statement s(transaction,
                    "UPDATE KXRUTA_DEPOSITOS_CC_DET SET SELECCIONAR = :S "
                    "WHERE DEPOSITO_CC_DET_ID = :ID AND DEPOSITO_CC_ID = :DEP");
    s.set("S", seleccionar ? "S" : "N").set("ID", det_id).set("DEP", deposito_id);
    s.execute();
}

// Reads the stored ticks, so set_selected has to run before the totals can reflect a click. Sum
// and count come from the same joined rows and therefore agree on which collections they cover.
depositos_cc_det::Seleccion depositos_cc_det::selected(db::Transaction& transaction,
                                                       std::int64_t deposito_id) {
    db::Statement s(transaction,
                    "SELECT SUM(C.IMPORTE) IMPORTE, COUNT(*) NREG FROM KXRUTA_DEPOSITOS_CC_DET D "
                    "JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID "
                    "WHERE D.DEPOSITO_CC_ID = :DEP AND D.SELECCIONAR = 'S'");
    s.set("DEP", deposito_id);
    s.open();
    // With nothing ticked the query still returns a row, with a NULL sum and a count of 0, which
    // ends as 0.00 and 0.
    Seleccion t{text::Decimal::from_units(0, 2), 0};
    if (s.fetch()) {
        t.importe = money(s.get_decimal(0));
        t.nreg = s.get_int64(1).value_or(0);
    }
    return t;
}

// insert and set_selected write only 'S' or 'N', so the rows they wrote that remain after this are
// the ticked ones.
void depositos_cc_det::delete_unselected(db::Transaction& transaction, std::int64_t deposito_id) {
    execute_for(transaction,
                "DELETE FROM KXRUTA_DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = :ID "
                "AND SELECCIONAR = 'N'",
                "ID", deposito_id);
}

// KXRUTA_LIQUIDACION_COBRANZA

void liquidacion_cobranza::delete_all(db::Transaction& transaction, std::int64_t proceso_id) {
    // Limited to one process id, so rows that belong to other listings are left alone.
    execute_for(transaction,
                "DELETE FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID",
                "PROCESO_ID", proceso_id);
}

// The procedure writes its rows under proceso_id, where rows, per_form, count and totals then look
// for them. zona and vendedor have the same type, so swapping them compiles without complaint. A
// nullopt is passed on as NULL instead of being replaced by an empty text.
void liquidacion_cobranza::insert(db::Transaction& transaction, std::int64_t proceso_id,
                                  const std::optional<std::string>& zona,
                                  const std::optional<std::string>& vendedor,
                                  const text::Date& inicial, const text::Date& final_) {
    db::Statement s(transaction,
                    "EXECUTE PROCEDURE KXRUTA_INSERTA_LIQUIDACION(:PROCESO_ID,:ZONA,:VENDEDOR, "
                    ":FECHA_INICIAL, :FECHA_FINAL )");
    s.set("PROCESO_ID", proceso_id).set("ZONA", zona).set("VENDEDOR", vendedor);
    s.set("FECHA_INICIAL", inicial).set("FECHA_FINAL", final_);
    s.execute();
}

db::Statement liquidacion_cobranza::rows(db::Transaction& transaction, std::int64_t proceso_id) {
    // The shared SQL text must keep a :PROCESO_ID placeholder, since that is the only value bound
    // here.
    db::Statement s(transaction, kSettlementRowsSql);
    s.set("PROCESO_ID", proceso_id);
    return s;
}

// Reads the same scratch rows as rows does, so it is empty until insert has run for this process.
db::Statement liquidacion_cobranza::per_form(db::Transaction& transaction,
                                             std::int64_t proceso_id) {
    db::Statement s(transaction, kSettlementPerFormSql);
    s.set("PROCESO_ID", proceso_id);
    return s;
}

// The procedure call in insert returns no row count, so this query is how Settlement::Mostrar
// learns whether anything was found.
std::int64_t liquidacion_cobranza::count(db::Transaction& transaction, std::int64_t proceso_id) {
    db::Statement s(transaction,
                    "SELECT COUNT(*) FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = "
                    ":PROCESO_ID");
    s.set("PROCESO_ID", proceso_id);
    return first_int(s);
}

// Needs two queries because the figures cover different rows: importe sums the whole process,
// while numero and importe_formas count only rows with a collection. The two amounts can therefore
// differ.
liquidacion_cobranza::Totales liquidacion_cobranza::totals(db::Transaction& transaction,
                                                           std::int64_t proceso_id) {
    const text::Decimal zero = text::Decimal::from_units(0, 2);
    // The order follows the struct: importe, numero, importe_formas. These zeros stand if a query
    // returns no row.
    Totales t{zero, 0, zero};
    db::Statement all(transaction,
                      "SELECT SUM(IMPORTE_PAGO) FROM KXRUTA_LIQUIDACION_COBRANZA WHERE "
                      "PROCESO_ID = :PROCESO_ID");
    all.set("PROCESO_ID", proceso_id);
    all.open();
    if (all.fetch())
        t.importe = money(all.get_decimal(0));
    all.close();
    db::Statement forms(transaction, kSettlementTotalSql);
    forms.set("PROCESO_ID", proceso_id);
    forms.open();
    // kSettlementTotalSql has to deliver the count as its first column and the amount as its
    // second, as they are read by position.
    if (forms.fetch()) {
        t.numero = forms.get_int64(0).value_or(0);
        t.importe_formas = money(forms.get_decimal(1));
    }
    return t;
}

}  // namespace tables
}  // namespace velmor::client::collections
