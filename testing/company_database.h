#pragma once
// A fresh company database of the stand-in ERP (sql/erp, then sql/kxruta), with the demo company
// when asked.
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "sql/demo_data.h"
#include "testing/temp_database.h"

namespace velmor::testkit {

struct CompanyDatabaseOptions {
    std::string_view tag = "erp";           // of the folder
    std::string file_name = "EMPRESA.FDB";  // in the folder
    std::optional<erp::DemoSize> demo{};    // fill_demo_data with this size when set
    bool server_writable = false;           // folder mode 0777 (see TempDirOptions)
    bool kxruta = true;  // false: the ERP alone, before the connection tool prepares it (no demo)
};

// The database in a new folder, attached.
TempDatabase temp_company_database(const CompanyDatabaseOptions& options = {});

// Creates a company database at name (a file or a remote name), with the demo company when demo
// is set, and returns the attachment.
db::Attachment create_company(std::string_view name, const std::optional<erp::DemoSize>& demo = {},
                              const db::AttachOptions& options = {});

}  // namespace velmor::testkit
