/*
 * Runs the client's two start-up steps, CreaPrincipal and then MuestraPrincipal, against a folder
 * fixture holding settings and a database, and checks the StepResult each one returns. The fatal
 * flag tells whether the program must end, and the notices carry the texts for the user. Each test
 * has its own folder and contexts, so locks, attachments and loaded values stay apart.
 * MuestraPrincipal is called only on a context that CreaPrincipal has already started, since both
 * work on the attachment kept in that context.
 */
#include "client/shell/startup.h"

#include <gtest/gtest.h>

#include "client/connection.h"
#include "client/device.h"
#include "client_fixture.h"
#include "testing/child_process.h"

namespace velmor::client {
namespace {

using testing::ClientFolder;
using testing::kKey;

// Keeps the order of the notices, so comparing with an expected vector checks number, order and
// wording at once. The kind of a notice is not part of the comparison.
std::vector<std::string> texts(const StepResult& result) {
    std::vector<std::string> all;
    for (const Notice& n : result.notices)
        all.push_back(n.text);
    return all;
}

TEST(Startup, FatalPathsOfTheConnection) {
    ClientFolder folder;
    ClientContext context;

    StepResult result = CreaPrincipal(context, folder.path(), kKey);  // no settings file
    EXPECT_TRUE(result.fatal);
    // An ASSERT rather than an EXPECT: it leaves the test before notices[0] is read from an empty
    // vector.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(result.notices[0].text, kConnectionFailed);

    // The settings can be read now, but they name a database that was never created; the user gets
    // the same text as without settings. The same context goes through all three failures, so a
    // failed start must leave it fit for another call.
    folder.write_settings({}, "NO_EXISTE.FDB");
    result = CreaPrincipal(context, folder.path(), kKey);
    EXPECT_TRUE(result.fatal);
    EXPECT_EQ(texts(result), std::vector<std::string>{std::string(kConnectionFailed)});

    // A password that does not decipher: the cipher's own text.
    folder.create_database();
    folder.write_settings({}, "LOCAL.FDB", "%%%");
    result = CreaPrincipal(context, folder.path(), kKey);
    EXPECT_TRUE(result.fatal);
    std::string cipher_text;
    // The expected text is taken from the cipher itself, given the same input and key, so the test
    // does not repeat its wording. If nothing were thrown, cipher_text would stay empty and the
    // next assertion would stop the test.
    try {
        cipher::DesencriptaTexto("%%%", kKey);
    } catch (const cipher::CipherError& e) {
        cipher_text = e.what();
    }
    ASSERT_FALSE(cipher_text.empty());
    EXPECT_EQ(texts(result), std::vector<std::string>{cipher_text});
    // LOCAL.FDB exists by now, so a missing file cannot be the reason for the absent attachment.
    EXPECT_FALSE(context.database.is_attached());
}

TEST(Startup, OneRunningCopyUnlessTheSettingsAllowMore) {
    ClientFolder folder;
    folder.create_database();
    folder.write_settings();
    {
        // Another copy holding the folder's single-instance lock.
        testkit::ChildProcess other(VELMOR_UI_LOCK_HOLDER,
                                    {(folder.path() / kInstanceLock).string()});
        // The child must report the lock as held before CreaPrincipal runs; otherwise the two
        // processes would race for it.
        ASSERT_EQ(other.first_line(), "held");
        ClientContext context;
        const StepResult busy = CreaPrincipal(context, folder.path(), kKey);
        EXPECT_TRUE(busy.fatal);
        ASSERT_EQ(busy.notices.size(), 1u);
        EXPECT_EQ(busy.notices[0].kind, ui::MessageKind::Plain);
        EXPECT_EQ(busy.notices[0].text, kAlreadyRunning);

        // The other process still holds the lock here. With EjecutarNVeces at "S" the start
        // succeeds all the same, and instance stays empty because this copy takes no lock.
        folder.write_settings({{"EjecutarNVeces", "S"}});
        ClientContext several;
        EXPECT_FALSE(CreaPrincipal(several, folder.path(), kKey).fatal);
        EXPECT_FALSE(several.instance.has_value());

        // The first copy is killed: the next one runs and holds the lock itself.
        folder.write_settings();
        other.kill();
        ClientContext next;
        const StepResult runs = CreaPrincipal(next, folder.path(), kKey);
        EXPECT_FALSE(runs.fatal) << (runs.notices.empty() ? "" : runs.notices[0].text);
        EXPECT_TRUE(next.instance.has_value());
        // `next` is still in scope and keeps its lock, so this start is refused although both
        // contexts belong to one process.
        ClientContext second;
        EXPECT_EQ(texts(CreaPrincipal(second, folder.path(), kKey)),
                  std::vector<std::string>{std::string(kAlreadyRunning)});
    }
}

TEST(Startup, FailingUpgradeStepEndsTheProgramWithItsTexts) {
    ClientFolder folder;
    folder.create_database();
    folder.write_settings();
    ClientContext context;
    ASSERT_FALSE(CreaPrincipal(context, folder.path(), kKey).fatal);
    // A copy, so that the altered script stays within this test. `steps` and `failing` are named
    // locals because they must outlive the MuestraPrincipal call that reads the steps through the
    // context.
    std::vector<UpgradeStep> steps(upgrade_steps().begin(), upgrade_steps().end());
    // Index 9 is step 10. Its own script comes first and the drop of a missing table last, so the
    // step fails after real work: steps 1 to 9 stand, the version stays at 9 and the message names
    // "Paso 10".
    const std::string failing =
        std::string(steps[9].script) + "\nDROP TABLE TABLA_QUE_NO_EXISTE;\n";
    steps[9].script = failing;
    context.steps = steps;
    std::string identifier;
    const StepResult result = MuestraPrincipal(context, identifier);
    EXPECT_TRUE(result.fatal);
    EXPECT_EQ(texts(result),
              (std::vector<std::string>{
                  "Error al actualizar al Paso 10. Verifique que no haya usuarios conectados y "
                  "vuelva a intentarlo.",
                  std::string(kUpgradeFailed)}));
    EXPECT_EQ(schema_version(context.database), 9);
}

TEST(Startup, FirstShowingLoadsIdentifierDateAndSerial) {
    ClientFolder folder;
    folder.create_database();
    folder.write_settings(
        {{"ClaveAgente", "A01"}, {"MostrarImgVelmor", "N"}, {"NomEmpresa", "Dulces del Norte"}});
    ClientContext context;
    ASSERT_FALSE(CreaPrincipal(context, folder.path(), kKey).fatal);
    // The look is already filled after CreaPrincipal, before any showing. MostrarImgVelmor at "N"
    // gives show_logo true, with Logo.jpg of the client's folder as the image.
    EXPECT_TRUE(context.look.show_logo);
    EXPECT_EQ(context.look.title, "Dulces del Norte");
    EXPECT_EQ(context.look.logo_file, folder.path() / "Logo.jpg");

    std::string identifier;
    StepResult result = MuestraPrincipal(context, identifier);
    ASSERT_FALSE(result.fatal);
    EXPECT_TRUE(result.notices.empty());
    EXPECT_EQ(schema_version(context.database), kSchemaVersion);
    // A new database has no identifier yet, and that is neither fatal nor worth a notice. Once
    // "07" is stored, the second showing on the same context picks it up.
    EXPECT_EQ(identifier, "");
    GuardaIdentificador(context.database, "07");

    result = MuestraPrincipal(context, identifier);
    ASSERT_FALSE(result.fatal);
    EXPECT_EQ(identifier, "07");
    EXPECT_EQ(context.values.Autorizado, "N");
    // Only the date is compared, since the time of day moves on between the two readings.
    EXPECT_EQ(context.values.FechaOperacion.date, server_now(context.database).date);
    EXPECT_EQ(context.values.NoSerie, kept_serial(read_hardware_numbers(), "07", kKey));
    EXPECT_EQ(context.values.NoSerie.find_first_of("\r\n "), std::string::npos);
    EXPECT_LE(context.values.NoSerie.size(), 30u);
}

// Covers both sides of the cut: a short ciphered text still carries its line end, which
// kept_serial must drop, while a long one is cut before reaching it and must come back unchanged.
TEST(Startup, KeptSerialIsTheCutCipherTextWithoutItsLineEnd) {
    const struct {
        HardwareNumbers numbers;
        std::string_view identifier;
        bool line_end_in_cut;  // the ciphered text is shorter than the cut
    } cases[] = {
        {{"ABC", "", "XYZ"}, "", true},
        {{"", "", ""}, "07", true},
        {{"BFEBFBFF000906EA0001", "MXL1234ABCDE", "PBKVX0A8JCV0GR"}, "", false},
        {{"BFEBFBFF000906EA0001", "MXL1234ABCDE", "PBKVX0A8JCV0GR"}, "07", false},
    };
    for (const auto& c : cases) {
        // The identifier belongs in the trace because the last two cases share their hardware
        // numbers and differ only in it.
        SCOPED_TRACE(c.numbers.processor_id + "/" + std::string(c.identifier));
        const std::string cut = ObtieneNoSerie(c.numbers, c.identifier, kKey);
        const std::string kept = kept_serial(c.numbers, c.identifier, kKey);
        EXPECT_EQ(cut.ends_with("\r\n"), c.line_end_in_cut);
        // Two characters go, the "\r\n": a cut of 14 characters ending in it would leave 12.
        EXPECT_EQ(kept, c.line_end_in_cut ? cut.substr(0, cut.size() - 2) : cut);
        EXPECT_EQ(kept.find_first_of("\r\n "), std::string::npos);
        EXPECT_FALSE(kept.empty());
    }
}

}  // namespace
}  // namespace velmor::client
