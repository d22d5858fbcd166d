#pragma once
// Every statement of the client's shell, grouped by the table it touches. The rules and the
// windows call these; nothing here decides or shows a message. Flags are bools here and 'S'/'N'
// in the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/cities.h"
#include "client/shell/customers.h"
#include "client/shell/new_address.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/ui/grid_model.h"

namespace velmor::client::tables {

// KXRUTA_FOLIO: whether the series of a type ("P" orders, "C" collections) is there and not
// blank.
namespace folio {
bool has_series(db::Transaction& transaction, std::string_view tipo);
}  // namespace folio

// KXRUTA_CIUDADES: city, state and country, by city.
namespace ciudades {
std::vector<City> all(db::Transaction& transaction);
}  // namespace ciudades

// KXRUTA_SINCRONIZACIONES_MES: the full synchronisation of a date's month; nullopt when none.
namespace sincronizaciones_mes {
std::optional<std::int64_t> of_month(db::Transaction& transaction, const text::Date& date);
}  // namespace sincronizaciones_mes

// KXRUTA_VISITAS: the visits of a date, in the order they were started, into the model.
namespace visitas {
void open_of_date(db::Transaction& transaction, const text::Date& date, ui::QueryModel& model);
}  // namespace visitas

// KXRUTA_CLIENTES
namespace clientes {
// The list with the filter, with the balance and the credit available today, by name. The name
// is matched as Windows-1252 text under a collation blind to case and accents ("cremeria"
// finds "Cremería").
void open_list(db::Transaction& transaction, const CustomerFilter& filter, ui::QueryModel& model);
// The customer of a key (compared exactly); nullopt when none has it or its name is empty.
std::optional<FoundCustomer> by_key(db::Transaction& transaction, std::string_view clave);

// A new row with no data, marked for upload.
void insert_new(db::Transaction& transaction, std::int64_t cliente_id);
void update_new(db::Transaction& transaction, std::int64_t cliente_id,
                const NewCustomerFields& fields, const CityIds& ids);
// Whether another customer has the name, or the key (compared exactly).
bool other_with_name(db::Transaction& transaction, std::int64_t cliente_id,
                     const std::string& nombre);
bool other_with_key(db::Transaction& transaction, std::int64_t cliente_id,
                    const std::string& clave);
}  // namespace clientes

// KXRUTA_DIRS_CLIENTES
namespace dirs_clientes {
// A new row of the customer marked for upload, used neither for invoices nor for deliveries.
void insert_new(db::Transaction& transaction, std::int64_t dir_cli_id, std::int64_t cliente_id);
void update_new(db::Transaction& transaction, std::int64_t dir_cli_id,
                const NewConsigneeFields& fields, const CityIds& ids);
// Whether a consignee of another customer has the name.
bool other_customer_with_name(db::Transaction& transaction, std::int64_t cliente_id,
                              const std::string& nombre_consig);
}  // namespace dirs_clientes

}  // namespace velmor::client::tables
