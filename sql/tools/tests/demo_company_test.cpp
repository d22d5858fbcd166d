/*
 * Runs the demo company functions on real database files in temporary folders. The fixture
 * prepares two tool folders, one with all the versioned scripts and one that stops at 410, so a
 * company can be made with the older and upgraded with the newer. The tests then read versions,
 * column widths and row counts through short connections of their own. Setup needs
 * VELMOR_SOURCE_DIR to point at the source tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/cipher/cipher.h"
#include "platform/files/files.h"
#include "sql/erp_schema.h"
#include "sql/tools/demo_company.h"
#include "testing/company_database.h"
#include "tools/conexion/metadata_build.h"
#include "tools/conexion/package.h"
#include "tools/conexion/preparation.h"

namespace velmor::erp {
namespace {

namespace fs = std::filesystem;

// Recorded versions in ascending order. It attaches and detaches on each call, so no connection of
// the test stays open while the tool converts the company.
std::vector<std::int32_t> versions(const fs::path& company) {
    db::Attachment a = db::Attachment::attach(company.string());
    std::vector<std::int32_t> out =
        testkit::int_column(a, "SELECT \"VERSION\" FROM KXRUTA_VERSIONES ORDER BY 1");
    a.detach();
    return out;
}

// First value of the query, or -1 when it returns no row, which keeps "nothing found" apart from a
// count of 0.
std::int32_t scalar(const fs::path& company, std::string_view sql) {
    db::Attachment a = db::Attachment::attach(company.string());
    const std::vector<std::int32_t> out = testkit::int_column(a, sql);
    a.detach();
    return out.empty() ? -1 : out.front();
}

// Declared width of one KXRUTA_VISITAS column: its length in characters, or the field length where
// that is NULL. A version above 410 widens it from 20 to 30, which shows that the script ran and
// was not merely recorded.
constexpr std::string_view kReasonLength =
    "SELECT COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) FROM RDB$RELATION_FIELDS RF "
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = "
    "'KXRUTA_VISITAS' AND RF.RDB$FIELD_NAME = 'MOTIVO_VISITA_INEFECTIVA_COB'";

// The 20 customers are the number the upgrade test expects to find.
DemoSize small() {
    DemoSize size;
    size.articles = 40;
    size.customers = 20;
    return size;
}

// The connection tool's files of today's scripts in current, and in older those of a tool
// packaged before the scripts above 410.
class DemoCompany : public ::testing::Test {
  protected:
    // The environment variable holds for the whole process, so TearDown removes it again.
    void SetUp() override {
        ::setenv("VELMOR_REGISTRY", (current / "registry.ini").c_str(), 1);
        const char* source = std::getenv("VELMOR_SOURCE_DIR");
        // Building a path from a null pointer is undefined, so setup stops here when the variable
        // is missing.
        ASSERT_NE(source, nullptr);
        const auto values = files::read_file(fs::path(source) / "tools/conexion/QvIni.txt");
        ASSERT_TRUE(values);
        descriptor = conexion::parse_descriptor_values(*values);
        conexion::write_tool_files(current.path(), descriptor, cipher::deployment_key());
        // Both folders start out equal; only the metadata database of the older one is then built
        // from a shorter list.
        conexion::write_tool_files(older.path(), descriptor, cipher::deployment_key());
        conexion::MetadataContent content =
            conexion::metadata_content(kxruta_scripts(), descriptor.version_table);
        // Drops 420, 440, 450 and 460 and keeps 200, 210, 400 and 410.
        std::erase_if(content.versions,
                      [](const conexion::VersionRow& row) { return row.version > 410; });
        conexion::build_metadata_database(older / conexion::kMetadataFile, descriptor, content);
    }
    void TearDown() override { ::unsetenv("VELMOR_REGISTRY"); }

    conexion::Descriptor descriptor;
    testkit::TempDir current{"demo-tool"};
    testkit::TempDir older{"demo-tool-410"};
    testkit::TempDir data{"demo-company"};
    // Declared after data, because members are initialized in order and this one uses that folder.
    fs::path company = data / "EMPRESA.FDB";
};

// Follows a company from version 410 to 460 and then repeats the upgrade, which must change
// nothing.
TEST_F(DemoCompany, KeptCompanyTakesTheNewerVersionsOnceWithItsData) {
    make_demo_company(company, older.path(), small());
    EXPECT_EQ(versions(company), (std::vector<std::int32_t>{200, 210, 400, 410}));
    EXPECT_EQ(scalar(company, kReasonLength), 20);
    const std::int32_t customers = scalar(company, "SELECT COUNT(*) FROM CLIENTES");
    EXPECT_EQ(customers, 20);

    const KeptCompany first = upgrade_demo_company(company, current.path());
    EXPECT_FALSE(first.predates);
    // The closing notice ends with the version reached, here 460.
    EXPECT_EQ(first.text, std::string(conexion::kUpgraded) + "460");
    const std::vector<std::int32_t> all{200, 210, 400, 410, 420, 440, 450, 460};
    EXPECT_EQ(versions(company), all);
    // RDB$TRIGGER_INACTIVE is 0 for an active trigger, so the count is 1 only if the trigger
    // exists and is switched on.
    EXPECT_EQ(scalar(company,
                     "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'KXRUTA_DDL_LOG' "
                     "AND RDB$TRIGGER_INACTIVE = 0"),
              1);
    EXPECT_EQ(scalar(company, kReasonLength), 30);
    EXPECT_EQ(scalar(company, "SELECT COUNT(*) FROM CLIENTES"), customers);

    const KeptCompany second = upgrade_demo_company(company, current.path());
    EXPECT_FALSE(second.predates);
    // With nothing left to run the tool closes with its other notice, and the version list stays
    // as it was.
    EXPECT_EQ(second.text, std::string(conexion::kUpToDate) + "460");
    EXPECT_EQ(versions(company), all);
}

TEST_F(DemoCompany, MadeCompanyIsCurrentAndFilled) {
    make_demo_company(company, current.path(), small());
    EXPECT_EQ(versions(company),
              (std::vector<std::int32_t>{200, 210, 400, 410, 420, 440, 450, 460}));
    EXPECT_EQ(scalar(company, "SELECT COUNT(*) FROM MONEDAS WHERE MONEDA_ID = 1"), 1);
    // The second attempt must be refused before any work starts. The next check makes sure that
    // the refusal did not remove the existing file.
    EXPECT_THROW(make_demo_company(company, current.path(), small()), std::runtime_error);
    EXPECT_TRUE(fs::exists(company));
    EXPECT_FALSE(upgrade_demo_company(company, current.path()).predates);
}

// Covers both reasons for leaving a company alone: no version table, and no currency with the
// default id.
TEST_F(DemoCompany, CompanyBeforeTheCurrentDemoIsLeftAlone) {
    // Made without the tool: the scripts run, no version recorded.
    testkit::create_company(company.string(), small()).detach();
    KeptCompany kept = upgrade_demo_company(company, current.path());
    EXPECT_TRUE(kept.predates);
    EXPECT_NE(kept.text.find("KXRUTA_VERSIONES"), std::string::npos);
    // The table must still be missing, as proof that the refused upgrade did not run the tool.
    EXPECT_EQ(scalar(company,
                     "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                     "'KXRUTA_VERSIONES'"),
              0);

    // Prepared by the tool, but its currency is not id 1.
    const fs::path other = data / "OTRA.FDB";
    create_erp_database(other.string()).detach();
    conexion::Preparation p{descriptor,
                            {.LR = "L", .Datos = data.path().string() + "/", .Empresa = "OTRA.FDB"},
                            older.path(),
                            "masterkey"};
    // Converting with the older folder records versions up to 410, so this company passes the
    // version check and can fail only on the currency.
    ASSERT_EQ(conexion::ConvertirVersiones(p).back().kind, conexion::NoticeKind::Information);
    {
        db::Attachment a = db::Attachment::attach(other.string());
        // Its only inserted currency has id 7; being marked as the default doesn't help, because
        // the check looks for the id.
        testkit::execute_all(a, {"INSERT INTO MONEDAS (MONEDA_ID, NOMBRE, SIMBOLO, CLAVE_FISCAL, "
                                 "ES_MONEDA_LOCAL, ES_PREDET) VALUES (7, 'Pesos', '$', 'MXN', "
                                 "'S', 'S')"});
        a.detach();
    }
    kept = upgrade_demo_company(other, current.path());
    EXPECT_TRUE(kept.predates);
    EXPECT_NE(kept.text.find("moneda"), std::string::npos);
    // The current folder offers four newer versions, so a list that still ends at 410 shows that
    // none was applied.
    EXPECT_EQ(versions(other), (std::vector<std::int32_t>{200, 210, 400, 410}));
}

}  // namespace
}  // namespace velmor::erp
