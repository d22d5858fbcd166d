#pragma once
// The stand-in ERP company database: its schema scripts (sql/erp), the system's own objects
// (sql/kxruta), both embedded at build time, and the creation of a company database from them.
#include <span>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::erp {

struct Script {
    std::string_view name;  // file name, e.g. "001_tablas.sql"
    std::string_view text;
};

// The scripts of sql/erp and of sql/kxruta, each list in file-name order.
std::span<const Script> erp_scripts();
std::span<const Script> kxruta_scripts();

// Runs the scripts in order; a failure throws db::Error with the script's name in front.
void apply_scripts(db::Attachment& attachment, std::span<const Script> scripts);

// Creates a company database at name with the ERP scripts alone: a company the connection tool
// has not prepared yet.
db::Attachment create_erp_database(std::string_view name, const db::AttachOptions& options = {});

// Creates a company database at name and runs the ERP scripts, then the KXRUTA scripts.
db::Attachment create_company_database(std::string_view name,
                                       const db::AttachOptions& options = {});

}  // namespace velmor::erp
