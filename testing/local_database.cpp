#include "testing/local_database.h"

#include <stdexcept>
#include <utility>

#include "client/local_database.h"

namespace velmor::testkit {

db::Attachment create_upgraded_local_database(const std::filesystem::path& file) {
    db::Attachment attachment = client::create_local_database(file);
    const client::UpgradeResult result = client::ActualizaMetadatos(attachment);
    if (!result.ok) {
        const client::UpgradeFailure& f = result.failures.front();
        throw std::runtime_error("upgrade step " + std::to_string(f.step) + ": " + f.message +
                                 ": " + f.error);
    }
    return attachment;
}

TempDatabase temp_local_database(const LocalDatabaseOptions& options) {
    TempDir dir(options.tag);
    std::filesystem::path file = dir / options.file_name;
    db::Attachment attachment = options.upgrade ? create_upgraded_local_database(file)
                                                : client::create_local_database(file);
    return TempDatabase(std::move(dir), std::move(file), std::move(attachment));
}

TempDatabase filled_local_database(const std::vector<std::string>& rows) {
    TempDatabase local = temp_local_database();
    db::Transaction t(local.attachment());
    for (const std::string& sql : rows) {
        t.execute(sql);
    }
    t.commit();
    return local;
}

}  // namespace velmor::testkit
