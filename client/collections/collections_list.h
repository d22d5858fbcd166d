#pragma once
// The collections of the operation date ("Cobros"), for all customers or one, all visits or one,
// with a name filter, and their totals.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::collections {

struct FiltroCobros {
    text::Date fecha;
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    std::string filtro;  // as typed; the pattern is "%" + upper case + "%"
};

// The list (dsCobros), ordered by folio.
db::Statement lista_cobros(db::Transaction& transaction, const FiltroCobros& filtro);

struct TotalesCobros {
    text::Decimal importe;   // of the list
    text::Decimal anticipo;  // of the list
    // Of the date for the window's customer and visit (all of them when 0), whatever the
    // name filter: the count and IMPORTE + ANTICIPO.
    std::int64_t cobros_dia = 0;
    text::Decimal importe_dia;
};
TotalesCobros totales_cobros(db::Transaction& transaction, const FiltroCobros& filtro);

// The pattern of a typed filter.
std::string patron_nombre(std::string_view typed);

}  // namespace velmor::client::collections
