#pragma once
// The rules of the new customer window: one new row of KXRUTA_CLIENTES marked for upload
// (ES_NUEVO 'S'), written in the window's transaction and committed by "Guardar" once its
// checks pass.
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/shell/new_address.h"
#include "platform/db/db.h"

namespace velmor::client {

inline constexpr std::string_view kCustomerKeyRequired =
    "La clave del cliente es obligatoria. No es posible continuar.";
inline constexpr std::string_view kCustomerNameRequired =
    "Se requiere el nombre del cliente. Verifique sus datos antes de continuar.";
inline constexpr std::string_view kCustomerNameExists =
    "El nombre del cliente ya existe. No es posible continuar.";
inline constexpr std::string_view kCustomerKeyExists =
    "La clave del cliente ya existe. No es posible continuar.";

class NewCustomer {
  public:
    // Showing the window: the new row, with a new id and no data, stored at once.
    void begin(db::Transaction& transaction);
    // Stores the fields into the row (no city chosen: city, state and country 0).
    void store(db::Transaction& transaction, const NewCustomerFields& fields);
    // "Guardar": stores, checks and commits. A refused check leaves the row stored but not
    // committed; a store the database refuses is told by the check that fails (the name another
    // customer has), else its error is thrown.
    SaveOutcome save(db::Transaction& transaction, const NewCustomerFields& fields);

    // The row's id once begun.
    std::optional<std::int64_t> CLIENTE_ID;
};

}  // namespace velmor::client
