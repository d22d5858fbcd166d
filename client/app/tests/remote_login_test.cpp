// The client's login on a Firebird server with a password that is not ASCII, in a process whose
// locale is "C" (the test's environment): the desktop start-up makes the characters UTF-8, so the
// password reaches the server as the UTF-8 its user was made with, whatever the machine's locale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include "client/cipher/cipher.h"
#include "client/client_error.h"
#include "client/connection.h"
#include "client/shell/startup.h"
#include "platform/ui/program.h"
#include "testing/conexion_ini.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"

namespace velmor::client {
namespace {

constexpr std::string_view kKey = "QUARTZEL2097";

TEST(RemoteLogin, NonAsciiPasswordReachesTheServerWhateverTheLocale) {
    const auto fb = testkit::firebird_server();
    if (!fb)
        GTEST_SKIP() << "VELMOR_FB_SERVER not set";
    // First, as the program does, before anything reaches the Firebird client.
    ui::start_desktop_program(QString::fromUtf8(kProgramName), QString::fromUtf8(kProgramTitle));

    const std::string database = testkit::unique_database_name("cliente", "contrasena");
    const std::string user = "VENDEDOR_" + std::to_string(::getpid());
    const std::string password = "Añoñé€9";
    // Made as an administrator makes users (isql, gsec): the password's UTF-8 text.
    db::Attachment admin = db::Attachment::create(
        fb->remote(database),
        db::AttachOptions().set_user(fb->user).set_password(fb->password).set_charset("UTF8"));
    admin.execute_immediate("CREATE USER " + user + " PASSWORD '" + password + "'");

    testkit::TempDir folder("cliente");
    struct Case {
        std::string plain;
        bool attaches;
    };
    for (const Case& c : {Case{password, true}, Case{"Añoñe€9", false}, Case{"masterkey", false}}) {
        std::string ciphered = cipher::EncriptaTexto(c.plain, kKey);
        ciphered.erase(ciphered.find('\r'));
        const auto file =
            testkit::write_conexion_ini(folder.path(), {.lr = "R",
                                                        .servidor = fb->host,
                                                        .datos = fb->dir.string() + "/",
                                                        .empresa = database,
                                                        .usuario = user,
                                                        .passwd = ciphered});
        std::string outcome = "connected";
        try {
            CargaConexion(file, kKey).database.detach();
        } catch (const ClientError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.attaches ? "connected" : std::string(kConnectionFailed)) << c.plain;
    }
    admin.execute_immediate("DROP USER " + user);
    admin.drop();
}

}  // namespace
}  // namespace velmor::client
