/*
 * Makes a demo company in three steps (ERP schema, versioned conversion, demo data) or converts a
 * kept one after checking that it qualifies. Both ways describe the company to the connection tool
 * through the same helper and treat the tool's notices alike. The conversion is given a path and
 * not an attachment, so each function detaches its own connection before starting it.
 */
#include "sql/tools/demo_company.h"

#include <stdexcept>
#include <string_view>

#include "client/cipher/cipher.h"
#include "sql/erp_schema.h"
#include "tools/conexion/preparation.h"

namespace velmor::erp {
namespace {

namespace fs = std::filesystem;

// System table with one row for each table or view, so the count is 0 or 1.
constexpr std::string_view kCountRelation =
    "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NOMBRE";
constexpr std::string_view kCountCurrency =
    "SELECT COUNT(*) FROM MONEDAS WHERE MONEDA_ID = :MONEDA_ID";

conexion::Preparation preparation(const fs::path& path, const fs::path& tool_folder) {
    // Made absolute because the tool takes folder and file name apart. From /srv,
    // "demo/EMPRESA.FDB" gives "/srv/demo/" and "EMPRESA.FDB"; a bare file name would otherwise
    // have an empty parent and give "/".
    const fs::path company = fs::absolute(path);
    return conexion::Preparation{conexion::read_descriptor(tool_folder / conexion::kDescriptorFile,
                                                           cipher::deployment_key()),
                                 {.LR = "L",
                                  .Datos = company.parent_path().string() + "/",
                                  .Empresa = company.filename().string()},
                                 tool_folder,
                                 "masterkey"};
}

// "Convertir Versiones"; its closing notice, or std::runtime_error with its error.
std::string convert(const conexion::Preparation& preparation) {
    const conexion::Notices notices = conexion::ConvertirVersiones(preparation);
    // The first notice that is not plain information ends the run as an exception carrying its
    // text.
    for (const conexion::Notice& notice : notices) {
        if (notice.kind != conexion::NoticeKind::Information)
            throw std::runtime_error(notice.text);
    }
    return notices.empty() ? std::string() : notices.back().text;
}

// For queries that return one row with one number; a NULL counts as 0.
template <typename T>
std::int64_t count(db::Attachment& company, std::string_view sql, std::string_view name,
                   const T& value) {
    db::Transaction transaction(company, db::TransactionOptions().set_read_only());
    db::Statement statement(transaction, sql);
    statement.set(name, value);
    statement.execute();
    return statement.get_int64(0).value_or(0);
}

}  // namespace

void make_demo_company(const fs::path& path, const fs::path& tool_folder, const DemoSize& size) {
    // Checked outside the try block, so the cleanup below can't delete a company that was already
    // there.
    if (fs::exists(path))
        throw std::runtime_error(path.string() + " ya existe");
    // Done before anything is created: an unreadable descriptor leaves no file behind.
    const conexion::Preparation prepared = preparation(path, tool_folder);
    try {
        create_erp_database(path.string()).detach();
        convert(prepared);
        db::Attachment company = db::Attachment::attach(path.string());
        fill_demo_data(company, size);
        company.detach();
    } catch (...) {
        std::error_code ec;
        // The error_code overload doesn't throw, so a failed removal can't replace the error being
        // rethrown.
        fs::remove(path, ec);
        throw;
    }
}

KeptCompany upgrade_demo_company(const fs::path& path, const fs::path& tool_folder) {
    const conexion::Preparation prepared = preparation(path, tool_folder);
    {
        db::Attachment company = db::Attachment::attach(path.string());
        // Both answers are collected before detaching, and the early returns come after it.
        const bool versioned =
            count(company, kCountRelation, "NOMBRE", prepared.descriptor.version_table) > 0;
        const bool currency = count(company, kCountCurrency, "MONEDA_ID", kDefaultCurrencyId) > 0;
        company.detach();
        if (!versioned)
            return {true, "no tiene la tabla de versiones " + prepared.descriptor.version_table};
        if (!currency)
            return {true, "no tiene la moneda predeterminada de id " +
                              std::to_string(kDefaultCurrencyId)};
    }
    return {false, convert(prepared)};
}

}  // namespace velmor::erp
