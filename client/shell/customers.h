#pragma once
// The rules of the customers window: the list and its filters, the monthly guard of a new
// visit, the barcode lookup, and what the window keeps for the whole run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/settings.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/ui/grid_model.h"

namespace velmor::client {

inline constexpr std::string_view kBarcodeCompulsory =
    "La búsqueda del cliente por lector de código de barras es obligatoria.\rNo es posible "
    "registrar visita.";
inline constexpr std::string_view kWrongCustomer =
    "El cliente es incorrecto.\rNo es posible registrar visita.";
inline constexpr std::string_view kDeviceObsolete =
    "Los datos de este dispositivo están obsoletos.\rSe requiere sincronizar todo desde inicio "
    "de operación.\rNo es posible registrar visita.";
inline constexpr std::string_view kCodeNotRead = "No fue posible descifrar código.";

// The parameters of the list.
struct CustomerFilter {
    std::string NOMBRE = "%%";
    std::int64_t DIA_VISITA = -1;  // every visit day
    bool operator==(const CustomerFilter&) const = default;
};

// "%" + the name text in upper case + "%" (its ASCII letters; the list's match ignores case
// and accents all the same).
std::string name_pattern(std::string_view name_text);
// Enter in the name or day field: an empty day is "0", and "0" is every day.
CustomerFilter search_filter(std::string_view name_text, std::string_view day_text);

// The name of a customer's status.
std::string status_text(std::string_view status);

// 1 when the monthly guard applies on the date, else 0.
int VerificaDiaCorte(std::string_view dia_corte_mensual, const text::Date& fecha);
// The month's full synchronisation of the date's month; 0 when none or on any error.
std::int64_t ObtieneSincronizacionMes(db::Attachment& database, const text::Date& fecha);

// The barcode's key: the code without its "*".
std::string clean_code(std::string_view code);
// The message of a key that has no customer.
std::string key_not_found_message(std::string_view key);

struct FoundCustomer {
    std::int64_t id = 0;
    std::string name;
};

// What the customers window keeps and decides; the window shows it. Lives as long as the
// window, that is the whole run.
class CustomerSearch {
  public:
    explicit CustomerSearch(const ProgramValues& values);

    ui::QueryModel customers;
    CustomerFilter filter;
    // The customer the consignee window handed back; 0 when none. Kept for the run.
    std::int64_t IdClienteUbicar = 0;
    // The code the barcode window handed back.
    std::string CodigoLeido;

    // What the window shows after a change of the list.
    struct Shown {
        int current_row = 0;    // the row to make current (-1: the list is empty)
        std::string name_text;  // the text of the name field
    };

    // RefrescaClientes, once the window's transaction has been started again: every customer
    // of every day; IdClienteUbicar's customer current when there is one.
    Shown refresh(db::Transaction& transaction);
    // Enter in the name or day field.
    void search(db::Transaction& transaction, std::string_view name_text,
                std::string_view day_text);
    // "Aplicar Filtro": the name filter, the day kept.
    void apply_name_filter(db::Transaction& transaction, std::string_view name_text);
    // The list read again with its filter (after a window that wrote in its own transaction,
    // such as a visit): the row of the customer that was current, -1 when it is gone.
    int reopen(db::Transaction& transaction, std::int64_t current);

    // The barcode lookup once the reader has handed back CodigoLeido: a message to show, or
    // the found customer current (by id) in the list filtered by its name, the visit day kept
    // unless it would hide that customer.
    struct Lookup {
        std::optional<std::string> message;
        Shown shown;
        bool every_day = false;  // the day filter was dropped
    };
    Lookup barcode_lookup(db::Transaction& transaction);

    // "Leer código" enabled; the name field and the list enabled.
    bool barcode_enabled() const;
    bool list_enabled() const;
    // "Nuevo Cliente" and "Nuevo Consignatario" offered.
    bool new_customer_enabled() const;
    bool new_consignee_enabled() const;

    // The id of a row of the list; 0 when there is none.
    std::int64_t customer_id(int row) const;
    // The panel's text of a column of a row: the cell's text, "ESTATUS" by its name.
    std::string panel_text(int row, const std::string& field) const;

    // The guard of a new visit for the customer of the row: the message that refuses it, or
    // nullopt when the visit opens. From the list (Enter, double click) there is no barcode
    // step and a row without a customer refuses without a message ("" as the message).
    std::optional<std::string> new_visit_refusal(db::Attachment& database, int row,
                                                 bool name_field_empty, bool from_list) const;

  private:
    int row_of(std::int64_t id) const;

    const ProgramValues& values_;
};

}  // namespace velmor::client
