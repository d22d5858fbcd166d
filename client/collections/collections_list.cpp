/*
 * Builds the query behind the list of collections and computes its totals. The list and the first
 * sum share one filter text and one binder, so they cover the same rows apart from what the joins
 * decide. The day's count and sum use a separate query that leaves the name out.
 */
#include "client/collections/collections_list.h"

#include <QString>

namespace velmor::client::collections {

namespace {

// An id of 0 makes its condition true for every row, which switches that filter off. Queries using
// this text must name the collections A and the customers B.
constexpr std::string_view kFiltro =
    "WHERE (A.CLIENTE_ID = :CLIENTE_ID OR :CLIENTE_ID = 0) AND UPPER(B.NOMBRE) LIKE :NOMBRE "
    "AND A.FECHA = :FECHA AND (A.VISITA_ID = :VISITA_ID OR :VISITA_ID = 0) ";

void bind(db::Statement& s, const FiltroCobros& f) {
    s.set("CLIENTE_ID", f.IdCliente).set("VISITA_ID", f.IdVisita).set("FECHA", f.fecha);
    s.set("NOMBRE", patron_nombre(f.filtro));
}

// SUM over no rows yields NULL, which is shown as 0.00.
text::Decimal money(const std::optional<text::Decimal>& value) {
    return value.value_or(text::Decimal::from_units(0, 2)).rescaled(2);
}

}  // namespace

// Qt's upper-casing also covers accented letters, so "peña" becomes "%PEÑA%". An empty filter
// gives "%%", which matches any name that is not NULL.
std::string patron_nombre(std::string_view typed) {
    return "%" +
           QString::fromUtf8(typed.data(), static_cast<int>(typed.size())).toUpper().toStdString() +
           "%";
}

// The statement comes back bound but not opened. The LEFT JOIN keeps collections that have no
// payment form yet.
db::Statement lista_cobros(db::Transaction& transaction, const FiltroCobros& filtro) {
    db::Statement s(transaction,
                    "SELECT A.*, F.NOMBRE AS FORMA_COBRO, B.NOMBRE AS CLIENTE "
                    "FROM KXRUTA_COBROS A "
                    "LEFT JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_ID "
                    "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID " +
                        std::string(kFiltro) + "ORDER BY A.FOLIO");
    bind(s, filtro);
    return s;
}

TotalesCobros totales_cobros(db::Transaction& transaction, const FiltroCobros& filtro) {
    TotalesCobros t;
    db::Statement foot(transaction,
                       "SELECT SUM(A.IMPORTE) IMPORTE, SUM(A.ANTICIPO) ANTICIPO "
                       "FROM KXRUTA_COBROS A "
                       "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID " +
                           std::string(kFiltro));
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
    day.set("FECHA", filtro.fecha).set("CLIENTE_ID", filtro.IdCliente);
    day.set("VISITA_ID", filtro.IdVisita);
    day.open();
    if (day.fetch()) {
        t.cobros_dia = day.get_int64(0).value_or(0);
        t.importe_dia = money(day.get_decimal(1));
    }
    return t;
}

}  // namespace velmor::client::collections
