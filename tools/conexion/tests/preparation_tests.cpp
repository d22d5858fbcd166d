/*
 * Runs the preparation actions against a temporary company database and checks the notices
 * together with what the system tables then hold. The Preparing fixture starts with a company
 * without KXRUTA_ objects and a tool folder holding the packaged files; tests change a case by
 * rewriting the start script, the metadata database or single fields of the Preparation. Helper
 * queries open their own transactions, so they see what the actions committed. Within a test the
 * steps build on each other, and their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "conexion_fixture.h"
#include "testing/company_database.h"
#include "tools/conexion/metadata_build.h"
#include "tools/conexion/preparation.h"

namespace velmor::conexion {
namespace {

namespace fs = std::filesystem;

// For queries that return one number. A null gives -1, which no real count can equal.
std::int64_t count(db::Attachment& a, const std::string& sql) {
    db::Transaction t(a);
    db::Statement s(t, sql);
    s.execute();
    return s.get_int64(0u).value_or(-1);
}

// Sorted by version, so a comparison with the full list also reveals a version recorded twice or
// left out.
std::vector<int> versions(db::Attachment& a) {
    db::Transaction t(a);
    db::Statement s(t, "SELECT \"VERSION\" FROM KXRUTA_VERSIONES ORDER BY 1");
    s.open();
    std::vector<int> out;
    while (s.fetch())
        out.push_back(*s.get_int32(0u));
    return out;
}

// The name is placed in the SQL literal unescaped, which suits the constant names the tests pass.
bool has_relation(db::Attachment& a, std::string_view name) {
    return count(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                        std::string(name) + "'") == 1;
}

// Objects of the prefix that the role may use, and those it may not.
struct Grants {
    // Together they add up to the KXRUTA_ relations and procedures: missing == 0 means full
    // coverage, granted == 0 none at all.
    std::int64_t granted = 0, missing = 0;
};
// Each object is listed as name N with the privilege letter K to look for: 'S' for relations and
// 'X' for procedures. For a table just the select right is checked, as a sample of what GRANT ALL
// gives.
Grants grants_of(db::Attachment& a) {
    const std::string granted =
        "EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$USER = 'USUARIO_DANTREXA' "
        "AND P.RDB$USER_TYPE = 13 AND P.RDB$RELATION_NAME = O.N AND P.RDB$PRIVILEGE = ";
    const std::string objects =
        "(SELECT RDB$RELATION_NAME N, 'S' K FROM RDB$RELATIONS "
        "WHERE RDB$RELATION_NAME STARTING WITH 'KXRUTA_' UNION ALL "
        "SELECT RDB$PROCEDURE_NAME, 'X' FROM RDB$PROCEDURES "
        "WHERE RDB$PROCEDURE_NAME STARTING WITH 'KXRUTA_') O";
    // Completes the EXISTS begun in granted: O.K is the privilege compared, and the two brackets
    // close the subquery and the group, so that NOT applies to the whole.
    const std::string is_granted = "(" + granted + "O.K))";
    return {count(a, "SELECT COUNT(*) FROM " + objects + " WHERE " + is_granted),
            count(a, "SELECT COUNT(*) FROM " + objects + " WHERE NOT " + is_granted)};
}

// Adds up relations, procedures and triggers in one row; RDB$DATABASE has a single row and serves
// as the FROM. Zero means that nothing of the system is left.
std::int64_t system_objects(db::Attachment& a) {
    return count(a,
                 "SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING "
                 "WITH 'KXRUTA_') + (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE "
                 "RDB$PROCEDURE_NAME STARTING WITH 'KXRUTA_') + (SELECT COUNT(*) FROM "
                 "RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'KXRUTA_') FROM RDB$DATABASE");
}

Notice info(std::string text) {
    return {NoticeKind::Information, std::move(text)};
}

// Each test gets a new instance, and so its own company database and folder, which lets tests drop
// objects and delete files freely.
class Preparing : public testing::ToolFolder {
  protected:
    // The base class must run first, as it points the key store into the test folder. content is
    // built from the same scripts as the packaged files, so tests can derive variants from it.
    void SetUp() override {
        ToolFolder::SetUp();
        write_tool_files();
        content = metadata_content(erp::kxruta_scripts(), descriptor.version_table);
    }
    Preparation preparation() const {
        // The slash after the folder is needed because server_text joins Datos and Empresa
        // directly. Fields not named here keep their defaults, so Servidor is "localhost".
        return Preparation{
            descriptor,
            {.LR = "L", .Datos = company.dir().path().string() + "/", .Empresa = "EMPRESA.FDB"},
            folder.path(),
            "masterkey"};
    }
    // The metadata database with other scripts.
    void use_versions(std::vector<VersionRow> rows) {
        // Works on a copy, so content keeps the full list for a later call. The starting script
        // and the drop list stay the same.
        MetadataContent other = content;
        other.versions = std::move(rows);
        build_metadata_database(folder / "qvMetadatos.fdb", descriptor, other);
    }
    std::string upgraded(int version) const {
        return std::string(kUpgraded) + std::to_string(version);
    }

    // Created without the KXRUTA_ objects, so that the conversion has everything to do.
    testkit::TempDatabase company =
        testkit::temp_company_database({.tag = "conexion-erp", .kxruta = false});
    MetadataContent content;
};

TEST(MetadataContent, StartScriptVersionsAndDropOrderFromTheKxrutaScripts) {
    const MetadataContent c = metadata_content(erp::kxruta_scripts(), "KXRUTA_VERSIONES");
    EXPECT_NE(c.start_script.find("CREATE TABLE KXRUTA_PEDIDOS_PROCESAR"), std::string::npos);
    std::vector<int> numbers;
    for (const VersionRow& row : c.versions)
        numbers.push_back(row.version);
    EXPECT_EQ(numbers, (std::vector<int>{200, 210, 400, 410, 420, 440, 450, 460}));
    EXPECT_NE(c.versions[1].script.find("CREATE TRIGGER KXRUTA_CM_CIUDADES"), std::string::npos);
    // Stops here on an empty list, on which front() and back() below would be undefined.
    ASSERT_FALSE(c.objects.empty());
    // Drops run opposite to creation: a trigger goes first, the first table created is next to
    // last, and the version table is last, so a removal that is cut short still knows its version.
    EXPECT_EQ(c.objects.front().type, 'G');
    EXPECT_EQ(c.objects.back().name, "KXRUTA_VERSIONES");
    EXPECT_EQ(c.objects.rbegin()[1].name, "KXRUTA_AGENTES");  // the first table created
    // Gives the position of a name in the drop list; a name that is not there gives the list's
    // size.
    const auto at = [&](std::string_view name) {
        return std::ranges::find(c.objects, name, &ObjectRow::name) - c.objects.begin();
    };
    EXPECT_LT(at("KXRUTA_CM_CONFIG"), at("KXRUTA_CAT_MODIF"));
    EXPECT_LT(at("KXRUTA_CAT_MODIF"), at("KXRUTA_CAMBIOS"));
    // The order numbers run from 1 without gaps, in step with the vector.
    for (std::size_t i = 0; i < c.objects.size(); ++i)
        EXPECT_EQ(c.objects[i].order, static_cast<int>(i) + 1);

    // A COMMIT inside a script would end the transaction that ties it to its version row, so
    // building the content rejects it.
    const erp::Script with_commit[] = {
        {"300_x.sql", "CREATE TABLE KXRUTA_X (A INTEGER);\nCOMMIT;"}};
    EXPECT_THROW(metadata_content(with_commit, "V"), std::invalid_argument);
    // The version number is taken from the digits that begin the file name; without them the
    // script has no place in the sequence.
    const erp::Script unnumbered[] = {{"x.sql", "SELECT 1 FROM RDB$DATABASE;"}};
    EXPECT_THROW(metadata_content(unnumbered, "V"), std::invalid_argument);
}

TEST_F(Preparing, FromZeroTheStartScriptEveryVersionAndTheGrantsThenNothingMore) {
    db::Attachment& db = company.attachment();
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(460))}));
    EXPECT_EQ(versions(db), (std::vector<int>{200, 210, 400, 410, 420, 440, 450, 460}));
    EXPECT_TRUE(has_relation(db, "KXRUTA_PEDIDOS_PROCESAR"));
    EXPECT_EQ(count(db,
                    "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = "
                    "'KXRUTA_GET_DSCTO_POL_VOL_ART'"),
              1);
    const Grants grants = grants_of(db);
    // A lower bound, so that new objects do not break the test; the exact requirement is that none
    // is missing.
    EXPECT_GE(grants.granted, 20);
    EXPECT_EQ(grants.missing, 0);

    // Up to date: the start script is not run again, whatever it holds now.
    testkit::write_file(folder / "Metadatos.txt", "DROP TABLE KXRUTA_AGENTES;\n");
    // No script is above 460, so the notice reports the version found instead of an upgrade.
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(std::string(kUpToDate) + "460")}));
    EXPECT_TRUE(has_relation(db, "KXRUTA_AGENTES"));
    EXPECT_EQ(versions(db).size(), 8u);
}

TEST_F(Preparing, FromTheMiddleOnlyTheLaterVersions) {
    // Stops the first conversion at 210, as if an older package had been installed.
    use_versions({content.versions[0], content.versions[1]});
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(210))}));
    EXPECT_FALSE(has_relation(company.attachment(), "KXRUTA_GET_ARTICULOS"));
    use_versions(content.versions);
    // From 210 the six versions 400 to 460 are pending; repeating 200 or 210 would show as
    // duplicates in the list below.
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(460))}));
    EXPECT_EQ(versions(company.attachment()),
              (std::vector<int>{200, 210, 400, 410, 420, 440, 450, 460}));
}

TEST_F(Preparing, AFailingScriptKeepsTheEarlierVersionsAndGrantsNothing) {
    std::vector<VersionRow> rows = content.versions;
    // Version 500 creates one new table and then fails on KXRUTA_CONFIG, which an earlier script
    // has already created. Version 600 is valid in itself and shows that the loop stops.
    rows.push_back(
        {"CREATE TABLE KXRUTA_NUEVA (A INTEGER);\nCREATE TABLE KXRUTA_CONFIG (B INTEGER);", 500});
    rows.push_back({"CREATE TABLE KXRUTA_DESPUES (A INTEGER);", 600});
    use_versions(rows);
    const Notices notices = ConvertirVersiones(preparation());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, NoticeKind::Error);
    // rfind with position 0 tests for a prefix: the message must begin with the failing version,
    // and the driver's text follows.
    EXPECT_EQ(notices[0].text.rfind(std::string(kUpgradeFailed) + "500\r", 0), 0u)
        << notices[0].text;
    EXPECT_NE(notices[0].text.find("KXRUTA_CONFIG"), std::string::npos) << notices[0].text;
    db::Attachment& db = company.attachment();
    EXPECT_EQ(versions(db), (std::vector<int>{200, 210, 400, 410, 420, 440, 450, 460}));
    EXPECT_FALSE(has_relation(db, "KXRUTA_NUEVA"));  // the whole version rolled back
    EXPECT_FALSE(has_relation(db, "KXRUTA_DESPUES"));
    // The error returns ahead of the grants step, so the eight versions that were applied have no
    // grants yet either.
    EXPECT_EQ(grants_of(db).granted, 0);
}

TEST_F(Preparing, TheStartScriptFailingOrMissingIsShownAndLeavesNoVersionTable) {
    // The first statement succeeds and the second names an unknown table, so KXRUTA_A exists
    // unless the whole script is rolled back.
    testkit::write_file(folder / "Metadatos.txt",
                        "CREATE TABLE KXRUTA_A (A INTEGER);\nINSERT INTO NO_EXISTE VALUES (1);\n");
    Notices notices = ConvertirVersiones(preparation());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, NoticeKind::Error);
    EXPECT_EQ(notices[0].text.rfind(std::string(kStartScriptFailed) + "\r", 0), 0u);
    db::Attachment& db = company.attachment();
    EXPECT_FALSE(has_relation(db, "KXRUTA_A"));
    EXPECT_FALSE(has_relation(db, "KXRUTA_VERSIONES"));

    // The failure above left no version table, so the script is still required and its absence
    // stops the conversion.
    fs::remove(folder / "Metadatos.txt");
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(std::string(kStartScriptMissing))}));
    EXPECT_EQ(system_objects(db), 0);
}

TEST_F(Preparing, DropsInOrderAndListsTheObjectsThatStay) {
    db::Attachment& db = company.attachment();
    ASSERT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(460))}));
    EXPECT_EQ(EliminarMetadatos(preparation()), (Notices{info(std::string(kDropped))}));
    EXPECT_EQ(system_objects(db), 0);
    // Dropped with its versions: the next conversion starts from zero.
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(460))}));

    // A view of the ERP on KXRUTA_CONFIG keeps that table; a listed name that is not an
    // identifier is not run.
    company.execute({"CREATE VIEW V_CONFIG AS SELECT NOMBRE FROM KXRUTA_CONFIG"});
    MetadataContent other = content;
    // The embedded quote makes this name fail the identifier check, and 999 puts it at the end of
    // the list. It is therefore reported last, after KXRUTA_CONFIG, which Firebird keeps because
    // of the view.
    other.objects.push_back({'T', "KXRUTA_X\"; DROP", 999});
    build_metadata_database(folder / "qvMetadatos.fdb", descriptor, other);
    const Notices notices = EliminarMetadatos(preparation());
    EXPECT_EQ(notices, (Notices{{NoticeKind::Error, std::string(kDropsFailed) +
                                                        "\rKXRUTA_CONFIG\rKXRUTA_X\"; DROP"}}));
    EXPECT_TRUE(has_relation(db, "KXRUTA_CONFIG"));
    // A table without dependents is gone, although another drop failed in the same run.
    EXPECT_FALSE(has_relation(db, "KXRUTA_AGENTES"));
}

TEST_F(Preparing, GrantsAllOrNone) {
    ASSERT_EQ(ConvertirVersiones(preparation()), (Notices{info(upgraded(460))}));
    db::Attachment& db = company.attachment();
    // Takes away the grants that the conversion gave, so those found afterwards come from
    // AplicarPermisos alone.
    company.execute({"REVOKE ALL ON ALL FROM ROLE USUARIO_DANTREXA"});
    EXPECT_EQ(grants_of(db).granted, 0);
    EXPECT_EQ(AplicarPermisos(preparation()), (Notices{info(std::string(kGranted))}));
    EXPECT_EQ(grants_of(db).missing, 0);

    // With the role gone, granting to it fails, and the count below shows that no privilege was
    // left for it.
    company.execute({"REVOKE ALL ON ALL FROM ROLE USUARIO_DANTREXA", "DROP ROLE USUARIO_DANTREXA"});
    const Notices failed = AplicarPermisos(preparation());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].kind, NoticeKind::Error);
    EXPECT_EQ(count(db,
                    "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = "
                    "'USUARIO_DANTREXA'"),
              0);
}

TEST_F(Preparing, RefusedFromANetworkFolderOrWithoutTheMetadataOrTheCompany) {
    Preparation p = preparation();
    p.network_folder = [](const fs::path&) { return true; };
    // All three actions go through the same ConectaMetadatos, so each must give the same refusal.
    for (auto action : {&ConvertirVersiones, &EliminarMetadatos, &AplicarPermisos})
        EXPECT_EQ(action(p), (Notices{info(std::string(kNetworkFolder))}));
    EXPECT_FALSE(is_network_folder(folder.path()));

    // The company can still be attached, so the check for the metadata file is the one that
    // answers.
    fs::remove(folder / "qvMetadatos.fdb");
    EXPECT_EQ(ConvertirVersiones(preparation()), (Notices{info(std::string(kMetadataMissing))}));
    EXPECT_EQ(system_objects(company.attachment()), 0);

    // The metadata file is still missing at this point, yet the notice is about the company: its
    // attach comes first. The text has "localhost:" even though the connection is local.
    Preparation absent = preparation();
    absent.values.Empresa = "OTRA.FDB";
    EXPECT_EQ(AplicarPermisos(absent),
              (Notices{{NoticeKind::Error,
                        "No se puede accesar la base de datos \"OTRA.FDB\" de "
                        "la carpeta \"localhost:" +
                            absent.values.Datos + "\"."}}));
}

}  // namespace
}  // namespace velmor::conexion
