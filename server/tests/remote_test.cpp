// Remote mode (LR "R"): the server attaches through a Firebird server on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sql/erp_schema.h"
#include "testing/server.h"

using namespace velmor;
using namespace velmor::testkit;

namespace {

// Each test gets its own company database, created through the Firebird server that the
// environment names, and drops it at the end. The settings in ini_ and the full name in name_
// describe the same database: the server under test uses the first, the test's own attachment the
// second.
class RemoteTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        const char* host = std::getenv("VELMOR_FB_SERVER");
        const char* password = std::getenv("VELMOR_FB_PASSWORD");
        const char* dir = std::getenv("VELMOR_FB_DIR");
        // All three variables are needed. A skip here leaves out the test body, but TearDown still
        // runs, with db_ never attached.
        if (host == nullptr || password == nullptr || dir == nullptr) {
            GTEST_SKIP() << "VELMOR_FB_SERVER not set";
        }
        ini_.lr = "R";
        ini_.servidor = host;
        ini_.datos = std::string(dir) + "/";
        // The process number and the test name keep the files of parallel runs and of different
        // tests apart.
        ini_.empresa = "server-remote-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
        ini_.usuario = "SYSDBA";
        ini_.password = password;
        // Host, colon and path is Firebird's form for a remote database. The handshake test
        // expects the server to report this same text.
        name_ = ini_.servidor + ":" + ini_.datos + ini_.empresa;
        const auto options = db::AttachOptions().set_user("SYSDBA").set_password(password);
        db_ = erp::create_company_database(name_, options);
        db::Transaction tr(db_);
        tr.execute(
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS) "
            "VALUES (1, 'R1', 'SER-R', 'R')");
        // The agent has to be committed, because the server reads it through an attachment of its
        // own.
        tr.commit();
    }
    void TearDown() override {
        // The server's pooled attachments are closed first, since Firebird refuses to drop a
        // database that others still use.
        server().context().pool.clear();
        if (db_.is_attached()) {
            db_.drop();
        }
    }
    ConexionIni ini_;
    std::string name_;
    db::Attachment db_;
};

}  // namespace

TEST_F(RemoteTest, HandshakeThroughTheServer) {
    server().write_ini(ini_);
    const Reply r = server().call("GetClaveAgente", {"SER-R"});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.starts_with("<RespuestaClaAgente><ClaveAgente>R1</ClaveAgente>")) << r.body;
    EXPECT_NE(r.body.find("<BaseDatos>" + name_ + "</BaseDatos>"), std::string::npos);
}

TEST_F(RemoteTest, WrongPasswordAndUnreachableHost) {
    ConexionIni ini = ini_;
    ini.password = "no-es-la-clave";
    server().write_ini(ini);
    // The text for a refused login names the user; the one for an unreachable host further down
    // does not.
    EXPECT_EQ(server().call("GetClaveAgente", {"SER-R"}).body,
              "Error general: Conectando a la base de datos: El usuario o la contraseña no son "
              "válidos BD.  Usuario: SYSDBA");
    // The right password again: a changed setting gives a new attachment.
    server().write_ini(ini_);
    EXPECT_TRUE(server().call("GetClaveAgente", {"SER-R"}).body.starts_with("<Respuesta"));

    ini = ini_;
    // Firebird reads the part behind the slash as the port. Nothing is expected to listen on port
    // 1, so the attempt fails before any login.
    ini.servidor = "127.0.0.1/1";
    server().write_ini(ini);
    EXPECT_EQ(server().call("GetClaveAgente", {"SER-R"}).body,
              "Error general: Conectando a la base de datos: No se puede hacer contacto con el "
              "servidor BD.");
}

// GRANT takes no parameters, so the block builds each statement as text around the user name it
// receives, for example GRANT ALL ON "CLIENTES" TO USER "AGENTE_12". K tells relations (0) from
// procedures (1), and system objects are left out. The quotes keep names with accents valid, and
// the TRIM around IIF keeps padding blanks out of the quoted name.
constexpr const char* kGrantAll =
    "EXECUTE BLOCK (U VARCHAR(63) CHARACTER SET UTF8 = ?) AS "
    "DECLARE N VARCHAR(63) CHARACTER SET UTF8; DECLARE K SMALLINT; BEGIN "
    "FOR SELECT TRIM(RDB$RELATION_NAME), 0 FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
    "UNION ALL SELECT TRIM(RDB$PROCEDURE_NAME), 1 FROM RDB$PROCEDURES "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N, :K DO "
    "EXECUTE STATEMENT TRIM(IIF(K = 0, 'GRANT ALL ON \"', 'GRANT EXECUTE ON PROCEDURE \"')) "
    "|| N || '\" TO USER \"' || U || '\"'; END";

// Users made as an administrator makes them (isql, gsec): the UTF-8 text of the password.
// Conexion.ini keeps the password's Windows-1252 bytes in PASSWD; the server logs in whatever its
// locale.
TEST_F(RemoteTest, NonAsciiUserAndPassword) {
    struct Login {
        std::string user, password;
    };
    // Users belong to the Firebird server and not to the test database, so the process number
    // keeps parallel runs from colliding.
    const std::string tag = std::to_string(::getpid());
    // The euro sign exists in Windows-1252 but not in Latin-1, so mixing up the two encodings
    // would make the first login fail. The second login has accents in the user name as well.
    const std::vector<Login> logins = {{"AGENTE_" + tag, "Contraseña€"},
                                       {"NÚÑEZ_" + tag, "Peñón·Über"}};
    // Drops the users however the test ends, and only those whose creation succeeded. Errors are
    // swallowed because an exception leaving a destructor would end the program. The attachment is
    // a member, so it is still open while the destructor body runs.
    struct Users {
        db::Attachment admin;
        std::vector<std::string> made;
        ~Users() {
            for (const std::string& user : made) {
                try {
                    admin.execute_immediate("DROP USER \"" + user + "\"");
                } catch (const db::Error&) {
                }
            }
        }
    } users{
        db::Attachment::attach(
            name_,
            db::AttachOptions().set_user("SYSDBA").set_password(ini_.password).set_charset("UTF8")),
        {}};
    for (const Login& l : logins) {
        users.admin.execute_immediate("CREATE USER \"" + l.user + "\" PASSWORD '" + l.password +
                                      "'");
        users.made.push_back(l.user);
    }
    {
        // Rights to read every table and run every procedure of the company.
        db::Transaction t(users.admin);
        db::Statement grant(t, kGrantAll);
        for (const Login& l : logins)
            grant.set(0u, l.user).execute();
        // Firebird puts grants into effect at commit, which therefore comes before the server logs
        // in as these users.
        t.commit();
    }
    for (const Login& l : logins) {
        SCOPED_TRACE(l.user);
        ConexionIni ini = ini_;
        ini.usuario = l.user;
        ini.password = l.password;
        server().write_ini(ini);
        const Reply r = server().call("GetClaveAgente", {"SER-R"});
        EXPECT_TRUE(r.body.starts_with("<RespuestaClaAgente><ClaveAgente>R1</ClaveAgente>"))
            << r.body;
        // The same user with one character more must be refused, and the name has to come back in
        // the text with its accents intact.
        ini.password = l.password + "x";
        server().write_ini(ini);
        EXPECT_EQ(server().call("GetClaveAgente", {"SER-R"}).body,
                  "Error general: Conectando a la base de datos: El usuario o la contraseña no "
                  "son válidos BD.  Usuario: " +
                      l.user);
    }
    // Closes the server's attachments before the destructor of users drops the accounts they were
    // opened with.
    server().context().pool.clear();
}
