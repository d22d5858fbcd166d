#pragma once
// The rules of the new consignee window: one new delivery address of a customer in
// KXRUTA_DIRS_CLIENTES marked for upload (ES_NUEVO 'S'), committed by "Guardar" once its checks
// pass.
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/shell/new_address.h"
#include "platform/db/db.h"

namespace velmor::client {

inline constexpr std::string_view kConsigneeNameRequired =
    "Se requiere el nombre del consignatario. Verifique sus datos antes de continuar.";
inline constexpr std::string_view kConsigneeNameExists =
    "El nombre del consignatario ya existe. No es posible continuar.";

class NewConsignee {
  public:
    // Showing the window: the new row of the customer, with a new id, stored at once.
    void begin(db::Transaction& transaction, std::int64_t id_cliente);
    // Stores the fields into the row: of the chosen city each id above 0 is copied; no city
    // chosen: city, state and country 0.
    void store(db::Transaction& transaction, const NewConsigneeFields& fields);
    // "Guardar": stores, checks and commits. A refused check leaves the row stored but not
    // committed; database errors (the customer's second consignee of a name) are thrown.
    SaveOutcome save(db::Transaction& transaction, const NewConsigneeFields& fields);

    std::optional<std::int64_t> DIR_CLI_ID;
    std::int64_t CLIENTE_ID = 0;

  private:
    std::int64_t ciudad_id_ = 0;
    std::int64_t estado_id_ = 0;
    std::int64_t pais_id_ = 0;
};

}  // namespace velmor::client
