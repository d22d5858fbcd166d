/*
 * Reads company settings through statements kept with the attachment, inside the caller's
 * transaction, which is neither committed nor rolled back here. Most lookups go through
 * config_value(), and each reader then decides what a missing or malformed value means. The tax
 * ids report a bad value to the caller, while the stock and grace-day settings fall back to a
 * default even when the database fails.
 */
#include "server/erp_config.h"

#include <stdexcept>

#include "platform/text/numbers.h"

namespace velmor::server {

const std::string_view kFaltaDiaDeVisita =
    "Registre el campo particular en la carpeta de Clientes \rNombre: DIA_DE_VISITA\r"
    "Tipo: Numérico\rEnteros: 1\rDecimales: 0\rValor máximo: 7";

namespace {

constexpr std::string_view kConfigSql = "SELECT VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = :NOMBRE";
constexpr std::string_view kStockSyncSql =
    "SELECT ELEMENTO_ID, VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = 'HabilitarSincroExis'";
// Naming the field is the whole test; whether a customer 0 exists does not matter, so the fetched
// row is ignored.
constexpr std::string_view kProbeSql =
    "SELECT DIA_DE_VISITA FROM LIBRES_CLIENTES WHERE CLIENTE_ID = 0 ";
constexpr std::int64_t kGraceDaysLimit = 100000;

}  // namespace

// Keeps a missing row (nullopt) apart from a NULL value (empty text); tax_setting() and
// grace_days() treat both alike.
std::optional<std::string> config_value(db::Transaction& transaction, std::string_view nombre) {
    db::Statement q = db::Statement::kept(transaction, kConfigSql);
    q.set("NOMBRE", nombre);
    q.open();
    if (!q.fetch()) {
        return std::nullopt;
    }
    return q.get_text(0).value_or("");
}

std::optional<std::int32_t> tax_setting(db::Transaction& transaction, std::string_view nombre) {
    const std::string valor = config_value(transaction, nombre).value_or("");
    if (valor.empty()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> id = text::parse_int(valor);
    // Checked before narrowing: 2147483648 parses as 64 bits but fails here with the same message
    // as "abc".
    if (!id || *id < INT32_MIN || *id > INT32_MAX) {
        throw std::runtime_error("'" + valor + "' is not a valid integer value");
    }
    return static_cast<std::int32_t>(*id);
}

std::string stock_sync_setting(db::Transaction& transaction) {
    try {
        db::Statement q = db::Statement::kept(transaction, kStockSyncSql);
        q.open();
        // A row whose ELEMENTO_ID is NULL or 0 counts as no row and gives "S", whereas a real row
        // with a NULL VALOR gives an empty text.
        if (q.fetch() && q.get_int64(0).value_or(0) != 0) {
            return q.get_text(1).value_or("");
        }
        return "S";
    } catch (const std::exception&) {
        return "S";
    }
}

std::int32_t grace_days(db::Transaction& transaction) {
    try {
        const std::string valor = config_value(transaction, "DiasGracia").value_or("");
        if (valor.empty()) {
            return 0;
        }
        const std::optional<std::int64_t> dias = text::parse_int(valor);
        // The limit holds on both sides and keeps the cast in range: "-3" gives -3, "100000" is
        // kept, "100001" gives 0.
        return dias && *dias >= -kGraceDaysLimit && *dias <= kGraceDaysLimit
                   ? static_cast<std::int32_t>(*dias)
                   : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool dia_de_visita_registrado(db::Transaction& transaction) {
    try {
        db::Statement probe = db::Statement::kept(transaction, kProbeSql);
        probe.open();
        probe.fetch();
        return true;
    } catch (const db::Error& e) {
        // A missing table or field answers no; a failed statement undoes only itself. Any other
        // failure (a lost connection, a refused login) is the call's own.
        if (!e.is_unknown_object())
            throw;
        return false;
    }
}

}  // namespace velmor::server
