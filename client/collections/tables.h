#pragma once
// Every statement of the collections, grouped by the table it touches. The rules call these and
// decide; nothing here shows a message. Flags are bools here and 'S'/'N' in the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/collections/payment_forms.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::collections {

// The collections of a date, for all customers or one, all visits or one (0: all).
struct FiltroCobros {
    text::Date fecha;
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    std::string filtro;  // as typed; the pattern is "%" + upper case + "%"
};

struct TotalesCobros {
    text::Decimal importe;   // of the list
    text::Decimal anticipo;  // of the list
    // Of the date for the window's customer and visit (all of them when 0), whatever the
    // name filter: the count and IMPORTE + ANTICIPO.
    std::int64_t cobros_dia = 0;
    text::Decimal importe_dia;
};

// The pattern of a typed name filter.
std::string patron_nombre(std::string_view typed);

namespace tables {

// A stored 'S'/'N' flag: 'S' (blanks aside) is yes, anything else or NULL no.
bool is_yes(std::string_view flag);

// KXRUTA_FORMAS_COBRO
namespace formas_cobro {
std::vector<FormaCobro> all(db::Transaction& transaction);  // by name
std::vector<std::string> names(db::Transaction& transaction);
// nullopt when no form has that name.
std::optional<FormaCobro> by_name(db::Transaction& transaction, std::string_view nombre);
}  // namespace formas_cobro

// KXRUTA_CUENTAS_BANCARIAS
namespace cuentas_bancarias {
std::vector<std::string> names(db::Transaction& transaction);
std::int64_t id_by_name(db::Transaction& transaction, std::string_view nombre);  // 0: none
}  // namespace cuentas_bancarias

// KXRUTA_CLIENTES: the distinct sellers and zones, NULL first.
namespace clientes {
std::vector<std::optional<std::string>> vendedores(db::Transaction& transaction);
std::vector<std::optional<std::string>> zonas(db::Transaction& transaction);
}  // namespace clientes

// KXRUTA_COBROS
namespace cobros {
// A new collection of the visit's customer dated today, amounts 0, ESTATUS 'N'.
void insert(db::Transaction& transaction, std::int64_t id, std::string_view folio,
            std::int64_t cliente_id, std::int64_t visita_id);

// The typed values; empty texts and form 0 are stored as NULL.
struct Valores {
    text::Decimal importe;
    text::Decimal anticipo;
    std::int64_t forma_cobro_id = 0;
    std::string descripcion;
    std::string folio_factura;
    std::string referencia;
    std::string banco;
    std::string no_cheque;
};
void update(db::Transaction& transaction, std::int64_t id, const Valores& valores);

// The collection with its customer (ESTATUS as stored).
struct Encabezado {
    std::string cliente;
    text::Decimal saldo;
    std::string estatus;
    std::string causa_susp;
    text::Date fecha;
    std::string folio;
};
Encabezado header(db::Transaction& transaction, std::int64_t id);
std::string folio_factura(db::Transaction& transaction, std::int64_t id);
// The collections with that folio, the collection itself included.
std::int64_t count_folio(db::Transaction& transaction, std::string_view folio);
// The customer's balance less his other collections of the day it does not hold yet.
text::Decimal saldo_por_cobrar(db::Transaction& transaction, std::int64_t id);

// The list of the filter (dsCobros), ordered by folio, and its totals.
db::Statement list(db::Transaction& transaction, const FiltroCobros& filtro);
TotalesCobros totals(db::Transaction& transaction, const FiltroCobros& filtro);

// The collections of a payment form not yet deposited, by date and folio.
std::vector<std::int64_t> not_deposited(db::Transaction& transaction, std::int64_t forma_id);
// DEPOSITADO 'S' for the collections of the deposit's detail.
void mark_deposited(db::Transaction& transaction, std::int64_t deposito_id);
}  // namespace cobros

// KXRUTA_DEPOSITOS_CC
namespace depositos_cc {
// A new deposit dated today by the connection's user, forms 0, ESTATUS 'N'.
void insert(db::Transaction& transaction, std::int64_t id);
// A date left empty keeps the stored one; empty texts are stored as NULL.
void update(db::Transaction& transaction, std::int64_t id, const std::optional<text::Date>& fecha,
            std::int64_t forma_id, std::int64_t cuenta_id, std::string_view referencia,
            std::string_view descripcion);
// REFER_OBLIGATORIA of the deposit's stored payment form.
bool referencia_obligatoria(db::Transaction& transaction, std::int64_t id);
// IMPORTE: the sum of the collections its detail holds.
void update_importe(db::Transaction& transaction, std::int64_t id);
// The deposits dated from ini to fin (dsDepositos), ESTATUS 'S' shown as "C"; deposits without
// their payment form or bank account are not listed.
db::Statement list(db::Transaction& transaction, const text::Date& ini, const text::Date& fin);
}  // namespace depositos_cc

// KXRUTA_DEPOSITOS_CC_DET
namespace depositos_cc_det {
void delete_all(db::Transaction& transaction, std::int64_t deposito_id);
// Unticked candidate rows (SELECCIONAR 'N') for the collections.
void insert(db::Transaction& transaction, std::int64_t deposito_id,
            const std::vector<std::int64_t>& cobros);
// The candidates of the form with their collections and customers (dsCobros).
db::Statement candidates(db::Transaction& transaction, std::int64_t deposito_id,
                         std::int64_t forma_id);
void set_selected(db::Transaction& transaction, std::int64_t det_id, std::int64_t deposito_id,
                  bool seleccionar);
struct Seleccion {
    text::Decimal importe;
    std::int64_t nreg = 0;
};
// The ticked rows (dsTotales).
Seleccion selected(db::Transaction& transaction, std::int64_t deposito_id);
void delete_unselected(db::Transaction& transaction, std::int64_t deposito_id);
}  // namespace depositos_cc_det

// KXRUTA_LIQUIDACION_COBRANZA: scratch rows of one process.
namespace liquidacion_cobranza {
void delete_all(db::Transaction& transaction, std::int64_t proceso_id);
// KXRUTA_INSERTA_LIQUIDACION: the rows of a zone, a seller and a period (NULL a value of its own).
void insert(db::Transaction& transaction, std::int64_t proceso_id,
            const std::optional<std::string>& zona, const std::optional<std::string>& vendedor,
            const text::Date& inicial, const text::Date& final_);
db::Statement rows(db::Transaction& transaction, std::int64_t proceso_id);
db::Statement per_form(db::Transaction& transaction, std::int64_t proceso_id);
std::int64_t count(db::Transaction& transaction, std::int64_t proceso_id);
struct Totales {
    text::Decimal importe;  // of every row
    std::int64_t numero = 0;
    text::Decimal importe_formas;  // rows with a collection
};
Totales totals(db::Transaction& transaction, std::int64_t proceso_id);
}  // namespace liquidacion_cobranza

}  // namespace tables
}  // namespace velmor::client::collections
