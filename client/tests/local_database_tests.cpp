/*
 * Checks the creation of the local database and its upgrade by numbered steps. ActualizaMetadatos
 * makes the version table, then applies the steps above the stored version, and a step that
 * succeeds leaves its own row there. The tests run it on new, partly filled and already upgraded
 * databases, and with steps made to fail. They then read the system tables and the version to see
 * that a failed step left nothing and that a later run completes the work.
 */
#include "client/local_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace velmor::client {
namespace {

using testkit::TempDir;

// First column of the first row of a query, as text ("" for NULL or no row).
std::string scalar(db::Attachment& database, std::string_view sql) {
    // Each call opens its own transaction, so it reads what the upgrade has committed up to then.
    db::Transaction transaction(database);
    db::Statement query(transaction, sql);
    query.open();
    std::string value;
    if (query.fetch())
        value = query.get_text(0).value_or("");
    query.close();
    return value;
}

// Commits at once, because the upgrade receives only the attachment and has to find these rows
// from its own transactions.
void execute(db::Attachment& database, std::string_view sql) {
    db::Transaction transaction(database);
    transaction.execute(sql);
    transaction.commit();
}

class LocalDatabase : public ::testing::Test {
  protected:
    TempDir dir;
    db::Attachment database = create_local_database(dir.path() / "local.fdb");

    // The embedded steps with one of them followed by a failing statement.
    static std::vector<UpgradeStep> steps_failing_at(int step, std::string& failing_script) {
        std::vector<UpgradeStep> steps(upgrade_steps().begin(), upgrade_steps().end());
        // Steps count from 1, so step 7 is at index 6. The bad statement comes last, which means
        // the step's own work has been done when the failure arrives and has to be undone. The
        // caller holds the text so that it outlives this function.
        failing_script = std::string(steps[static_cast<std::size_t>(step - 1)].script) +
                         "\nINSERT INTO TABLA_QUE_NO_EXISTE VALUES (1);\n";
        steps[static_cast<std::size_t>(step - 1)].script = failing_script;
        return steps;
    }

    int version_rows() {
        return std::stoi(scalar(database, "SELECT COUNT(*) FROM KXRUTA_VERSION"));
    }
};

TEST_F(LocalDatabase, FreshDatabaseIsUpgradedToTheLastStep) {
    EXPECT_THROW(schema_version(database), db::Error);  // no version table yet

    const UpgradeResult result = ActualizaMetadatos(database);
    ASSERT_TRUE(result.ok) << result.failures.front().message << "\n"
                           << result.failures.front().error;
    EXPECT_EQ(schema_version(database), kSchemaVersion);
    EXPECT_EQ(version_rows(), kSchemaVersion);
    // As many distinct versions as rows means that no step was recorded twice.
    EXPECT_EQ(scalar(database, "SELECT COUNT(DISTINCT VERSION) FROM KXRUTA_VERSION"),
              std::to_string(kSchemaVersion));

    // Objects of the first, middle and last steps.
    EXPECT_EQ(scalar(database,
                     "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN "
                     "('KXRUTA_GEN_DOCTO_ID', 'KXRUTA_GET_DSCTO', 'KXRUTA_CALC_TOTALES_PED', "
                     "'KXRUTA_CALC_TOTALES_COT', 'KXRUTA_LIMITE_CREDITO', "
                     "'KXRUTA_INSERTA_LIQUIDACION')"),
              "6");
    // These three columns must be absent from the finished table.
    EXPECT_EQ(scalar(database,
                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                     "'KXRUTA_ALMACENES' AND RDB$FIELD_NAME IN ('ES_SUCURSAL', "
                     "'COLONIA_CLAVE_FISCAL', 'POBLACION_CLAVE_FISCAL')"),
              "0");
    // Firebird stores the scale as a negative power of ten, so -5 means five decimals.
    EXPECT_EQ(scalar(database,
                     "SELECT F.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                     "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = "
                     "'KXRUTA_PEDIDOS_SUB_DET' AND R.RDB$FIELD_NAME = 'UNIDADES'"),
              "-5");
    // This system column counts characters, not bytes, so the result does not depend on the
    // character set.
    EXPECT_EQ(scalar(database,
                     "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                     "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = "
                     "'KXRUTA_CLIENTES' AND R.RDB$FIELD_NAME = 'NOMBRE'"),
              "200");
}

TEST_F(LocalDatabase, RerunAtTheLastVersionChangesNothing) {
    ASSERT_TRUE(ActualizaMetadatos(database).ok);
    // The total number of columns in the database would show a statement that ran again and added
    // one.
    const std::string fields = scalar(database, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS");
    const UpgradeResult again = ActualizaMetadatos(database);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.failures.empty());
    EXPECT_EQ(version_rows(), kSchemaVersion);
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS"), fields);
}

TEST_F(LocalDatabase, EmptyOrZeroVersionTableStartsAtStepOne) {
    // With an empty list of steps only the version table is made. It has no rows, so the version
    // is nullopt and not 0.
    ASSERT_TRUE(ActualizaMetadatos(database, {}).ok);  // the version table alone
    EXPECT_EQ(schema_version(database), std::nullopt);
    // A stored 0 is a different state from an empty table, yet both must start at step 1. This row
    // stays after the upgrade, so the test compares the version and not the number of rows.
    execute(database, "INSERT INTO KXRUTA_VERSION (VERSION_ID, VERSION) VALUES (-1, 0)");
    EXPECT_EQ(schema_version(database), 0);
    ASSERT_TRUE(ActualizaMetadatos(database).ok);
    EXPECT_EQ(schema_version(database), kSchemaVersion);
}

TEST_F(LocalDatabase, StepsSetTheNewColumnsOfExistingRows) {
    // Both rows are inserted before the upgrade, when their tables exist but lack the columns read
    // below. The steps must fill those columns for old rows too, not just define them.
    execute(database, "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'UNO')");
    execute(database, "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID) VALUES (5, 1)");
    ASSERT_TRUE(ActualizaMetadatos(database).ok);
    EXPECT_EQ(scalar(database, "SELECT DIAS_ATRASO FROM KXRUTA_CLIENTES"), "0");
    EXPECT_EQ(scalar(database, "SELECT SINCRONIZADO FROM KXRUTA_VISITAS"), "N");
}

// A step that fails half-way is rolled back, reported, and applied by the next run.
TEST_F(LocalDatabase, FailureInsideAStepIsRetriedAtTheNextRun) {
    // 7 and 13 hold statements before a commit point or many DDL statements; 10 changes rows.
    for (const int step : {1, 7, 10, 13, 29, 33, 36}) {
        SCOPED_TRACE("step " + std::to_string(step));
        TempDir step_dir;
        // Each step gets a new database, since the retry at the end of a round leaves its database
        // at the last version.
        db::Attachment db = create_local_database(step_dir.path() / "local.fdb");
        execute(db, "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'UNO')");

        std::string failing_script;
        const std::vector<UpgradeStep> steps = steps_failing_at(step, failing_script);
        const UpgradeResult failed = ActualizaMetadatos(db, steps);
        EXPECT_FALSE(failed.ok);
        ASSERT_EQ(failed.failures.size(), 1u);  // later steps find the version behind
        EXPECT_EQ(failed.failures[0].step, step);
        EXPECT_EQ(failed.failures[0].message,
                  "Error al actualizar al Paso " + std::to_string(step) +
                      ". Verifique que no haya usuarios conectados y vuelva a intentarlo.");
        EXPECT_NE(failed.failures[0].error.find("TABLA_QUE_NO_EXISTE"), std::string::npos);
        // When step 1 fails the version table exists but is empty. In the other rounds the last
        // good step remains, for example 6 when step 7 fails.
        if (step == 1) {
            EXPECT_EQ(schema_version(db), std::nullopt);
        } else {
            EXPECT_EQ(schema_version(db), step - 1);
        }

        // Runs the real steps on the same database. Objects left by the failed try would make
        // their creation fail here, so success also shows that the rollback was complete.
        const UpgradeResult retried = ActualizaMetadatos(db);
        ASSERT_TRUE(retried.ok) << retried.failures.front().error;
        EXPECT_EQ(schema_version(db), kSchemaVersion);
        // The failed try must not have left a version row of its own.
        EXPECT_EQ(std::stoi(scalar(db, "SELECT COUNT(*) FROM KXRUTA_VERSION")), kSchemaVersion);
        EXPECT_EQ(scalar(db, "SELECT DIAS_ATRASO FROM KXRUTA_CLIENTES"), "0");
    }
}

// Duplicate customer names make the unique index of step 5 fail after its primary key was
// added: nothing of the step stays, and once the data are mended the run goes on.
TEST_F(LocalDatabase, StepFailingOnDataLeavesNothingBehind) {
    execute(database, "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'IGUAL')");
    execute(database, "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2, 'IGUAL')");
    const UpgradeResult failed = ActualizaMetadatos(database);
    EXPECT_FALSE(failed.ok);
    ASSERT_FALSE(failed.failures.empty());
    // Steps 1 to 4 do not depend on the names being unique, so they stay applied and the version
    // is 4.
    EXPECT_EQ(failed.failures[0].step, 5);
    EXPECT_EQ(schema_version(database), 4);
    // The primary key was added before the index failed, so its absence shows that the whole step
    // was undone, not only the failing statement.
    EXPECT_EQ(scalar(database,
                     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                     "WHERE RDB$CONSTRAINT_NAME = 'PK_KXRUTA_CLIENTES'"),
              "0");

    // Making the names different is enough; the next run starts again at step 5.
    execute(database, "UPDATE KXRUTA_CLIENTES SET NOMBRE = 'OTRO' WHERE CLIENTE_ID = 2");
    EXPECT_TRUE(ActualizaMetadatos(database).ok);
    EXPECT_EQ(schema_version(database), kSchemaVersion);
}

TEST_F(LocalDatabase, VersionTableThatCannotBeCreatedFailsEveryStep) {
    // A trigger of the same name on another table makes the third statement fail.
    execute(database,
            "CREATE TRIGGER KXRUTA_VERSION_BI FOR KXRUTA_FOLIO BEFORE INSERT AS BEGIN END");
    const UpgradeResult result = ActualizaMetadatos(database);
    EXPECT_FALSE(result.ok);
    // One failure for the version table and one for each step. A step that fails by itself gives a
    // single failure, but without the table no step can be applied or recorded.
    ASSERT_EQ(result.failures.size(), 1u + kSchemaVersion);
    // Step 0 stands for the creation of the version table.
    EXPECT_EQ(result.failures[0].step, 0);
    EXPECT_EQ(result.failures[0].message,
              "Error al crear tabla de Versiones. Verifique que no haya usuarios conectados y "
              "vuelva a intentarlo.");
    EXPECT_EQ(result.failures[1].message,
              "Error al actualizar al Paso 1. Verifique que no haya usuarios conectados y vuelva "
              "a intentarlo.");
    EXPECT_THROW(schema_version(database), db::Error);  // rolled back as a whole
}

}  // namespace
}  // namespace velmor::client
