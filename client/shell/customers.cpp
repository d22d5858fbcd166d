/*
 * Turns the search fields or a scanned code into a list of customers, and decides whether a new
 * visit may open. CustomerSearch keeps the filter between calls: refresh() resets it, search()
 * replaces both parts, apply_name_filter() changes only the name, and reopen() runs it as it
 * stands. Each of them reloads the same customers model, so row numbers from before a call no
 * longer hold and a customer is located again by id.
 */
#include "client/shell/customers.h"

#include "client/shell/tables.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace velmor::client {
namespace {

// Strips spaces and tabs only; a text made of nothing else gives an empty one.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string name_pattern(std::string_view name_text) {
    return "%" + text::ascii_upper(name_text) + "%";
}

CustomerFilter search_filter(std::string_view name_text, std::string_view day_text) {
    std::string day = trimmed(day_text);
    if (day.empty())
        day = "0";
    CustomerFilter filter;
    filter.NOMBRE = name_pattern(name_text);
    // The field takes digits only, at most two.
    filter.DIA_VISITA = day == "0" ? -1 : text::parse_int(day).value_or(0);
    return filter;
}

std::string status_text(std::string_view status) {
    if (status == "A")
        return "Activo";
    if (status == "V")
        return "Suspensión de ventas";
    if (status == "C")
        return "Suspensión de crédito";
    return {};
}

// An empty or unreadable cut day makes the guard apply from the 1st. A cut of 15 gives 0 on 14
// March and 1 on the 15th; in February a cut of 30 is lowered to 28, so 28 February gives 1.
int VerificaDiaCorte(std::string_view dia_corte_mensual, const text::Date& fecha) {
    if (!text::is_valid(fecha))
        return 0;
    if (dia_corte_mensual.empty())
        return 1;
    std::int64_t cut = text::parse_int(dia_corte_mensual).value_or(1);
    if (fecha.month == 2 && cut > 28)
        cut = 28;
    return fecha.day >= cut ? 1 : 0;
}

std::int64_t ObtieneSincronizacionMes(db::Attachment& database, const text::Date& fecha) {
    try {
        db::Transaction transaction(database, db::TransactionOptions().set_read_only());
        return tables::sincronizaciones_mes::of_month(transaction, fecha).value_or(0);
    } catch (const db::Error&) {
        // A failed read counts as no synchronisation, so new_visit_refusal() refuses the visit
        // instead of letting the error through.
        return 0;
    }
}

std::string clean_code(std::string_view code) {
    std::string key;
    for (char c : code) {
        // Drops the asterisk wherever it stands: "*AB*12*" becomes "AB12".
        if (c != '*')
            key += c;
    }
    return key;
}

std::string key_not_found_message(std::string_view key) {
    return "El cliente con clave: " + std::string(key) +
           "\rNO se encuentra registrado.\rActualice los datos del clientes.";
}

// Only a reference to values is kept, so it must outlive this object; later changes to the
// settings or FechaOperacion are seen at once.
CustomerSearch::CustomerSearch(const ProgramValues& values)
    : customers(ui::parse_grid_columns({"NOMBRE\t60\tNombre"})), values_(values) {}

CustomerSearch::Shown CustomerSearch::refresh(db::Transaction& transaction) {
    filter = CustomerFilter{};
    tables::clientes::open_list(transaction, filter, customers);
    Shown shown;
    shown.current_row = customers.rowCount() > 0 ? 0 : -1;
    if (IdClienteUbicar > 0) {
        const int row = row_of(IdClienteUbicar);
        if (row >= 0) {
            shown.current_row = row;
            // The name is handed back for display only; the filter still matches every customer.
            // If the id is not in the list, the first row stays current and the name empty.
            shown.name_text = customers.text_value(row, "NOMBRE");
        }
    }
    return shown;
}

void CustomerSearch::search(db::Transaction& transaction, std::string_view name_text,
                            std::string_view day_text) {
    filter = search_filter(name_text, day_text);
    tables::clientes::open_list(transaction, filter, customers);
}

void CustomerSearch::apply_name_filter(db::Transaction& transaction, std::string_view name_text) {
    filter.NOMBRE = name_pattern(name_text);
    tables::clientes::open_list(transaction, filter, customers);
}

int CustomerSearch::reopen(db::Transaction& transaction, std::int64_t current) {
    tables::clientes::open_list(transaction, filter, customers);
    return row_of(current);
}

CustomerSearch::Lookup CustomerSearch::barcode_lookup(db::Transaction& transaction) {
    Lookup lookup;
    if (CodigoLeido.empty()) {
        lookup.message = std::string(kCodeNotRead);
        return lookup;
    }
    const std::string key = clean_code(CodigoLeido);
    const std::optional<FoundCustomer> found = tables::clientes::by_key(transaction, key);
    // This exit and the one above leave the list and its filter as they were. The shown member
    // then holds just its defaults, so message has to be checked first.
    if (!found) {
        lookup.message = key_not_found_message(key);
        return lookup;
    }
    apply_name_filter(transaction, found->name);
    if (row_of(found->id) < 0 && filter.DIA_VISITA != -1) {
        // The kept visit day would hide the customer of the key: every day instead.
        filter.DIA_VISITA = -1;
        tables::clientes::open_list(transaction, filter, customers);
        lookup.every_day = true;
    }
    // The customer of the key, not the first one whose name holds its name.
    lookup.shown.name_text = found->name;
    lookup.shown.current_row = row_of(found->id);
    return lookup;
}

bool CustomerSearch::barcode_enabled() const {
    return values_.settings.barcode_reader_enabled();
}

bool CustomerSearch::list_enabled() const {
    return !values_.settings.barcode_entry_forced();
}

bool CustomerSearch::new_customer_enabled() const {
    return values_.settings.allows_new_customer();
}

bool CustomerSearch::new_consignee_enabled() const {
    return values_.settings.allows_new_consignee();
}

std::int64_t CustomerSearch::customer_id(int row) const {
    return customers.int_value(row, "CLIENTE_ID").value_or(0);
}

std::string CustomerSearch::panel_text(int row, const std::string& field) const {
    const std::string text = ui::cell_text(customers.value(row, field));
    return field == "ESTATUS" ? status_text(text) : text;
}

std::optional<std::string> CustomerSearch::new_visit_refusal(db::Attachment& database, int row,
                                                             bool name_field_empty,
                                                             bool from_list) const {
    const ClientSettings& settings = values_.settings;
    // barcode_lookup() hands back a name for that field, so an empty field is taken to mean that
    // no barcode led to this customer.
    if (!from_list && settings.barcode_entry_forced() && name_field_empty)
        return std::string(kBarcodeCompulsory);
    // customer_id() gives 0 for a row without an id, so a missing customer stops here.
    if (customer_id(row) < 1)
        return from_list ? std::string() : std::string(kWrongCustomer);
    if (settings.monthly_guard_disabled())
        return std::nullopt;
    const text::Date& fecha = values_.FechaOperacion.date;
    // The order spares a database read before the cut day. With a cut of 10, a visit on the 9th
    // opens without looking; from the 10th it needs a synchronisation id of at least 1 for that
    // month.
    if (VerificaDiaCorte(settings.DiaCorteMensual, fecha) == 1 &&
        ObtieneSincronizacionMes(database, fecha) < 1)
        return std::string(kDeviceObsolete);
    return std::nullopt;
}

int CustomerSearch::row_of(std::int64_t id) const {
    return customers.find_row("CLIENTE_ID", id);
}

}  // namespace velmor::client
