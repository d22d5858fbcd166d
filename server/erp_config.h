#pragma once
// The company's settings the methods read: rows of KXRUTA_CONFIG and the customer user field
// DIA_DE_VISITA.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::server {

// VALOR of the KXRUTA_CONFIG row of that name (empty when NULL); nullopt without a row.
std::optional<std::string> config_value(db::Transaction& transaction, std::string_view nombre);

// A tax id setting ("ImpuestoSustituido", "ImpuestoSustituto"): nullopt when empty or missing;
// a text that is not a whole number fails with "'<text>' is not a valid integer value".
std::optional<std::int32_t> tax_setting(db::Transaction& transaction, std::string_view nombre);

// "HabilitarSincroExis": its VALOR when the row exists, "S" when it does not or cannot be read.
std::string stock_sync_setting(db::Transaction& transaction);

// "DiasGracia": 0 when missing, empty, not a whole number, out of range or unreadable.
std::int32_t grace_days(db::Transaction& transaction);

// The text a company without the customer user field DIA_DE_VISITA gets.
extern const std::string_view kFaltaDiaDeVisita;
// Runs the visit-day probe in the caller's transaction; false when the field cannot be read.
// The transaction stays as it was: the callers end it as their methods say.
bool dia_de_visita_registrado(db::Transaction& transaction);

}  // namespace velmor::server
