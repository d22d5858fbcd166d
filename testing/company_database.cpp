/*
 * Builds company databases for tests in two steps, the empty schema and then an optional demo
 * fill. temp_company_database makes the folder first, creates the file inside it and hands folder,
 * path and attachment together to a TempDatabase, which owns them from then on.
 */
#include "testing/company_database.h"

#include <utility>

#include "sql/erp_schema.h"

namespace velmor::testkit {

db::Attachment create_company(std::string_view name, const std::optional<erp::DemoSize>& demo,
                              const db::AttachOptions& options) {
    db::Attachment attachment = erp::create_company_database(name, options);
    if (demo) {
        erp::fill_demo_data(attachment, *demo);
    }
    return attachment;
}

TempDatabase temp_company_database(const CompanyDatabaseOptions& options) {
    TempDir dir(TempDirOptions{.tag = options.tag, .server_writable = options.server_writable});
    std::filesystem::path file = dir / options.file_name;
    // Without kxruta a demo size is ignored even when set, since only create_company fills data.
    db::Attachment attachment = options.kxruta ? create_company(file.string(), options.demo)
                                               : erp::create_erp_database(file.string());
    return TempDatabase(std::move(dir), std::move(file), std::move(attachment));
}

}  // namespace velmor::testkit
