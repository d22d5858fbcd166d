// Remote mode (LR "R"): the server attaches through a Firebird server on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "sql/erp_schema.h"
#include "testing/server.h"

using namespace velmor;
using namespace velmor::testkit;

namespace {

class RemoteTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        const char* host = std::getenv("VELMOR_FB_SERVER");
        const char* password = std::getenv("VELMOR_FB_PASSWORD");
        const char* dir = std::getenv("VELMOR_FB_DIR");
        if (host == nullptr || password == nullptr || dir == nullptr) {
            GTEST_SKIP() << "VELMOR_FB_SERVER not set";
        }
        ini_.lr = "R";
        ini_.servidor = host;
        ini_.datos = std::string(dir) + "/";
        ini_.empresa = "server-remote-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
        ini_.usuario = "SYSDBA";
        ini_.password = password;
        name_ = ini_.servidor + ":" + ini_.datos + ini_.empresa;
        const auto options = db::AttachOptions().set_user("SYSDBA").set_password(password);
        db_ = erp::create_company_database(name_, options);
        db::Transaction tr(db_);
        tr.execute(
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS) "
            "VALUES (1, 'R1', 'SER-R', 'R')");
        tr.commit();
    }
    void TearDown() override {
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
    EXPECT_EQ(server().call("GetClaveAgente", {"SER-R"}).body,
              "Error general: Conectando a la base de datos: El usuario o la contraseña no son "
              "válidos BD.  Usuario: SYSDBA");
    // The right password again: a changed setting gives a new attachment.
    server().write_ini(ini_);
    EXPECT_TRUE(server().call("GetClaveAgente", {"SER-R"}).body.starts_with("<Respuesta"));

    ini = ini_;
    ini.servidor = "127.0.0.1/1";
    server().write_ini(ini);
    EXPECT_EQ(server().call("GetClaveAgente", {"SER-R"}).body,
              "Error general: Conectando a la base de datos: No se puede hacer contacto con el "
              "servidor BD.");
}
