/*
 * Checks how a supervisor's password is verified against a Firebird server. The first tests are
 * plain tables: one maps a database name to the name used for the check, the other maps engine
 * errors to the messages users see. A third asks for authorisation from an address that does not
 * answer. The last two need the loopback server and skip without it; each creates a database
 * through the server, tries right and wrong passwords, and drops the database at the end.
 */
#include "client/authorization.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "platform/db/db.h"
#include "testing/environment.h"

namespace velmor::client {
namespace {

TEST(SupervisorAuthorization, CheckGoesThroughAServer) {
    struct Case {
        const char* name;
        const char* checked;
    };
    // A name without a host is checked against the service manager of the given server, and a name
    // that carries a host, with or without a port, is used unchanged. The colon in "C:\\Datos"
    // follows a drive letter and must not be taken for a host.
    const Case cases[] = {
        {"/datos/ruta.fdb", "localhost:service_mgr"},
        {"C:\\Datos\\RUTA.FDB", "localhost:service_mgr"},
        {"srv:/datos/ruta.fdb", "srv:/datos/ruta.fdb"},
        {"srv/3051:/datos/ruta.fdb", "srv/3051:/datos/ruta.fdb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authorization_check_name(c.name, "localhost"), c.checked) << c.name;
    }
}

TEST(SupervisorAuthorization, ErrorMessages) {
    struct Case {
        const char* error;
        const char* message;
    };
    // The messages are chosen by wording found in the engine's text. Both I/O errors, with and
    // without the "open" detail, lead to the data folder message, and text that matches nothing is
    // appended to the general one, as "something else" shows.
    const Case cases[] = {
        {"Your user name and password are not defined. Ask your database administrator to set up "
         "a Firebird login.",
         "El usuario o la contraseña no son válidos."},
        {"Unable to complete network request to host \"srv\".\n-Failed to establish a connection.",
         "No se puede hacer contacto con el servidor."},
        {"I/O error during \"open\" operation for file \"/x.fdb\"\n-Error while trying to open "
         "file",
         "La carpeta de datos Dantrexa no es válida."},
        {"I/O error for file \"/x.fdb\"", "La carpeta de datos Dantrexa no es válida."},
        {"Cannot load library fbclient",
         "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del "
         "programa e intente nuevamente."},
        {"something else",
         "Ha ocurrido un error al intentarse conectar a la base de datos. "
         "\rError: something else"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(authorization_error_message(c.error), c.message);
}

// The server uses Firebird's host/port form: port 1 of the loopback address, where no server is
// expected to listen, so the failure is a network one and not a wrong password.
TEST(SupervisorAuthorization, NoServerMeansNoAuthorization) {
    // A local file is never authorised by the embedded engine, which checks no password.
    const AuthorizationResult result =
        VerificaAutorizacion("/tmp/velmor_no_such.fdb", "anything", "127.0.0.1/1");
    EXPECT_FALSE(result.granted);
    EXPECT_EQ(result.message, "No se puede hacer contacto con el servidor.");
}

// Against the loopback server (scripts/fbserver); skipped when it is not running.
TEST(SupervisorAuthorization, PasswordIsCheckedByTheServer) {
    const auto fb = testkit::firebird_server();
    if (!fb)
        GTEST_SKIP() << "no loopback Firebird server";
    const std::string& server = fb->host;
    const std::string& password = fb->password;

    // The process id in the name keeps test runs that overlap from creating the same database.
    const std::string file = fb->path("client_auth_" + std::to_string(::getpid()) + ".fdb");
    const std::string remote = server + ":" + file;
    db::Attachment created = db::Attachment::create(
        remote, db::AttachOptions().set_user("SYSDBA").set_password(password));
    // The database stays on disk after the detach, so the checks below open it with connections of
    // their own.
    created.detach();

    EXPECT_TRUE(VerificaAutorizacion(file, password, server).granted);
    // The remote name already holds its host, so the server argument plays no part and can be a
    // word that names no host.
    EXPECT_TRUE(VerificaAutorizacion(remote, password, "unused").granted);
    const AuthorizationResult wrong = VerificaAutorizacion(file, "no-es-la-clave", server);
    EXPECT_FALSE(wrong.granted);
    EXPECT_EQ(wrong.message, "El usuario o la contraseña no son válidos.");

    // A new attachment is needed for the drop because the first was detached. The checks above use
    // EXPECT, so a failed one still lets the test reach this cleanup.
    db::Attachment::attach(remote, db::AttachOptions().set_user("SYSDBA").set_password(password))
        .drop();
}

// The client keeps its own embedded attachment open while the supervisor's password is checked.
TEST(SupervisorAuthorization, WorksWhileTheClientHoldsTheDatabaseOpen) {
    const auto fb = testkit::firebird_server();
    if (!fb)
        GTEST_SKIP() << "no loopback Firebird server";
    const std::string& server = fb->host;
    const std::string& password = fb->password;

    const std::string file = fb->path("client_open_" + std::to_string(::getpid()) + ".fdb");
    const std::string remote = server + ":" + file;
    db::Attachment::create(remote, db::AttachOptions().set_user("SYSDBA").set_password(password))
        .detach();
    {
        // Opened by plain path, with no host and no user, as the client does, and held until the
        // block ends.
        db::Attachment client = db::Attachment::attach(file);
        const AuthorizationResult granted = VerificaAutorizacion(file, password, server);
        EXPECT_TRUE(granted.granted) << granted.message;
        EXPECT_FALSE(VerificaAutorizacion(file, "no-es-la-clave", server).granted);
        // Neither the granted nor the refused check may disturb the attachment that is already
        // open.
        EXPECT_TRUE(client.is_attached());
    }
    // The client's attachment ended with the block; Firebird does not drop a database that others
    // still have open.
    db::Attachment::attach(remote, db::AttachOptions().set_user("SYSDBA").set_password(password))
        .drop();
}

}  // namespace
}  // namespace velmor::client
