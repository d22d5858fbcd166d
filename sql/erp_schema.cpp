/*
 * Builds a company database by creating it and running script lists against it in order, with both
 * public creators sharing one helper that drops the half-built database if any script fails.
 */
#include "sql/erp_schema.h"

#include <string>

namespace velmor::erp {

void apply_scripts(db::Attachment& attachment, std::span<const Script> scripts) {
    for (const Script& script : scripts) {
        try {
            db::run_script(attachment, script.text);
        } catch (const db::Error& e) {
            // Status and SQL code are carried over, so callers can still tell errors apart.
            throw db::Error(std::string(script.name) + ": " + e.what(), e.status(), e.sqlcode());
        }
    }
}

namespace {

db::Attachment create_with(std::string_view name, const db::AttachOptions& options, bool kxruta) {
    db::Attachment attachment = db::Attachment::create(name, options);
    try {
        apply_scripts(attachment, erp_scripts());
        if (kxruta)
            apply_scripts(attachment, kxruta_scripts());
    } catch (...) {
        try {
            attachment.drop();
        } catch (const db::Error&) {
            // The first failure is the one to report.
        }
        // The inner handler has ended by now, so this rethrows the script's error even when the
        // drop failed too.
        throw;
    }
    return attachment;
}

}  // namespace

db::Attachment create_erp_database(std::string_view name, const db::AttachOptions& options) {
    return create_with(name, options, false);
}

db::Attachment create_company_database(std::string_view name, const db::AttachOptions& options) {
    return create_with(name, options, true);
}

}  // namespace velmor::erp
