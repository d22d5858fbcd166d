#include "erp_fixture.h"
#include "installer_fixture.h"
#include "tools/installer/connections.h"
#include "tools/installer/erp_login.h"
#include "tools/installer/install_wizard.h"

namespace velmor::installer::testing {
namespace {

TEST(ErpLogin, ConnectionErrorsAreReworded) {
    // The first four errors are recognised by their text and replaced; the last one matches none
    // of them and is shown after a general sentence.
    const struct {
        const char* error;
        const char* shown;
    } cases[] = {
        {"Your user name and password are not defined. Ask your database administrator",
         "El usuario o la contraseña no son válidos."},
        {"Unable to complete network request to host \"srv\".",
         "No se puede hacer contacto con el servidor."},
        {"I/O error for file \"/x/System/Config.fdb\"",
         "La carpeta de datos Dantrexa no es válida."},
        {"failed to load library fbclient",
         "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del "
         "programa e intente nuevamente."},
        {"lock time-out",
         "Ha ocurrido un error al intentarse conectar a la base de datos. "
         "\rError: lock time-out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mensaje_error_conexion(c.error), c.shown);
    }
    // The folder is joined as it stands, so it must already end with its separator: "D:\datos\"
    // simply gets "System/Config.fdb" appended, and the server goes in front with a colon.
    const Conexion remota{"R", 0, 0, "D:\\datos\\", "srv"};
    EXPECT_EQ(ruta_configuracion(remota), "srv:D:\\datos\\System/Config.fdb");
    EXPECT_EQ(ruta_empresa(remota, "EMPRESA1"), "srv:D:\\datos\\EMPRESA1.fdb");
    // The server name is filled in on purpose: a connection of type 1 is local and must ignore it.
    const Conexion local{"L", 1, 0, "/datos/", "srv"};
    EXPECT_EQ(ruta_configuracion(local), "/datos/System/Config.fdb");
    EXPECT_EQ(opciones_usuario("SYSDBA", "x").role, "");
    // Only "SYSDBA" in capitals is exempt from the role, after putting the user in capitals.
    EXPECT_EQ(opciones_usuario("sysdba", "x").role, "");
    EXPECT_EQ(opciones_usuario("ana", "x").role, "USUARIO_DANTREXA");
}

class DatabaseStep : public InstallerFixture {
  protected:
    // The base SetUp goes first because it creates the folders and points VELMOR_REGISTRY at the
    // test's store, which GrabarConexion writes to. The pages are then passed in order with valid
    // values, and cbConectarBD must be set before Siguiente3 for the wizard to stop at the
    // connection page.
    void SetUp() override {
        InstallerFixture::SetUp();
        crear_datos_erp(datos);
        GrabarConexion({"Local", 1, 0, datos.string() + "/", ""});
        reglas.Mostrar();
        reglas.eCarpetaDestino = (tmp / "destino").string();
        reglas.eCuentaServicio = "nobody";
        reglas.eNomServidor = "oficina";
        reglas.ePuerto = "8090";
        EXPECT_TRUE(reglas.Siguiente1().empty());
        EXPECT_TRUE(reglas.Siguiente2().empty());
        reglas.cbConectarBD = true;
        EXPECT_TRUE(reglas.Siguiente3().empty());
    }
    void TearDown() override {
        EXPECT_TRUE(messages.texts().empty());  // the rules show no box themselves
        InstallerFixture::TearDown();
    }
    // The chooser: records what it was offered and picks a name.
    ElegirEmpresa elige(std::string nombre) {
        // The lambda keeps this, so the chooser must not outlive the test. If it is never called,
        // ofrecidas keeps the list of the previous login.
        return [this, nombre](const std::vector<std::string>& empresas, const std::string&) {
            ofrecidas = empresas;
            return nombre;
        };
    }
    // The boxes of the login steps so far, in order.
    struct Shown {
        std::vector<ui::Notice> all;
        const std::vector<ui::Notice>& shown() const { return all; }
        std::vector<std::string> texts() const {
            std::vector<std::string> t;
            for (const ui::Notice& n : all) {
                t.push_back(n.text);
            }
            return t;
        }
        std::string last() const { return all.empty() ? std::string() : all.back().text; }
        void clear() { all.clear(); }
    };
    void entra(const ElegirEmpresa& elegir) {
        for (const ui::Notice& n : reglas.SiguienteLogin(elegir)) {
            notes.all.push_back(n);
        }
    }
    Shown notes;
    const fs::path datos = tmp / "datos";
    ServiceInstaller inst = instalacion();
    // Members are built in declaration order and before SetUp, so inst has to stand above reglas,
    // which receives it, and neither can count on the folders existing yet. The true turns the
    // database step on directly, without the table of known programs.
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, true}, inst, instalador};
    std::vector<std::string> ofrecidas;
};

TEST_F(DatabaseStep, SysdbaLogsInPicksACompanyInstallsAndRecordsTheAddress) {
    ASSERT_EQ(reglas.pagina, Pagina::Conexion);
    EXPECT_EQ(reglas.conexiones, std::vector<std::string>{"Local"});
    EXPECT_EQ(reglas.conexion, 0);
    // The file is already there on reaching the page, before any login was tried.
    EXPECT_TRUE(fs::exists(instalador / "ConfigKX.ini"));

    reglas.EditContrasenia = "";
    entra(elige("EMPRESA1"));
    EXPECT_EQ(notes.last(), "Especifíque un usuario y una contraseña.");
    reglas.EditContrasenia = "masterkey";
    entra(elige("EMPRESA1"));
    // Ordered by name, although the ids give EMPRESA2, EMPRESA1, OTRA.
    EXPECT_EQ(ofrecidas, (std::vector<std::string>{"EMPRESA1", "EMPRESA2", "OTRA"}));
    EXPECT_EQ(reglas.pagina, Pagina::Final);
    EXPECT_EQ(reglas.Paso, 3);
    EXPECT_EQ(reglas.barra_empresa, "Conectado a << EMPRESA1 >>");
    EXPECT_EQ(reglas.barra_usuario, "SYSDBA");
    EXPECT_EQ(reglas.barra_hint, datos.string() + "/EMPRESA1.fdb");
    EXPECT_TRUE(fs::exists(tmp / "destino" / "install-args"));
    EXPECT_EQ(read_file(instalador / "ConfigKX.ini"),
              "[CONEXION]\r\nUSUARIO=SYSDBA\r\nCONEXION=0\r\n");
    // Ends the wizard's own connection before valor_kx attaches to the same database.
    reglas.sesion().desconectar();
    EXPECT_EQ(valor_kx(datos / "EMPRESA1.fdb"), "oficina:8090");
    // The one notice is the missing password of the first attempt; the successful login added
    // none.
    EXPECT_EQ(notes.texts().size(), 1u);
}

TEST_F(DatabaseStep, ACompanyWithoutTheSettingStillInstalls) {
    reglas.EditContrasenia = "x";
    entra(elige("EMPRESA2"));
    EXPECT_EQ(reglas.pagina, Pagina::Final);
    // EMPRESA2 has no KX_CONFIG, so the address cannot be recorded; that gives a notice but does
    // not hold back the final page.
    EXPECT_TRUE(notes.last().starts_with("Los objetos de base de datos")) << notes.last();
}

TEST_F(DatabaseStep, UsersSeeTheirCompaniesAndUnknownUsersAreStopped) {
    reglas.EditContrasenia = "x";
    // Linked companies only; typed in lower case, shown in capitals; no address written.
    reglas.EditUsuario = "luis";
    entra(elige("EMPRESA1"));
    EXPECT_EQ(ofrecidas, (std::vector<std::string>{"EMPRESA1", "OTRA"}));
    EXPECT_EQ(reglas.barra_usuario, "LUIS");
    EXPECT_EQ(reglas.pagina, Pagina::Final);
    reglas.sesion().desconectar();
    // The role gives LUIS insert and update rights on KX_CONFIG, so the absent row is not due to
    // missing permissions.
    EXPECT_EQ(valor_kx(datos / "EMPRESA1.fdb"), "(ninguno)");
    // The user is kept as typed, in lower case, although the status bar shows capitals.
    EXPECT_EQ(read_file(instalador / "ConfigKX.ini"),
              "[CONEXION]\r\nUSUARIO=luis\r\nCONEXION=0\r\n");
}

TEST_F(DatabaseStep, NoCompanyCancelledChooserAndUnknownUser) {
    reglas.EditContrasenia = "x";
    reglas.EditUsuario = "SOLO";
    entra(elige("EMPRESA1"));
    EXPECT_EQ(notes.last(), "No existen empresas declaradas.");
    // With no company to offer, the configuration database is disconnected again, so the next user
    // starts from a fresh login.
    EXPECT_FALSE(reglas.sesion().configuracion_conectada());
    EXPECT_EQ(reglas.pagina, Pagina::Conexion);

    notes.clear();
    reglas.EditUsuario = "ANA";
    // "_NINGUNA_" is the chooser's answer for a cancelled choice: no notice, no company
    // connection, and nothing installed.
    entra(elige("_NINGUNA_"));
    EXPECT_FALSE(reglas.sesion().empresa_conectada());
    EXPECT_TRUE(notes.texts().empty());
    EXPECT_EQ(reglas.pagina, Pagina::Conexion);
    EXPECT_FALSE(fs::exists(tmp / "destino" / "install-args"));

    // A user the embedded engine lets in but the ERP does not know.
    reglas.EditUsuario = "pedro";
    entra(elige("EMPRESA1"));
    EXPECT_EQ(notes.last(), "No existen empresas declaradas.");

    // A data folder without the configuration database.
    GrabarConexion({"Local", 1, 0, (tmp / "vacio").string() + "/", ""});
    notes.clear();
    reglas.EditUsuario = "SYSDBA";
    entra(elige("EMPRESA1"));
    ASSERT_EQ(notes.shown().size(), 1u);
    EXPECT_EQ(notes.shown()[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(reglas.foco_usuario);
}

TEST_F(DatabaseStep, StoredPositionBeyondTheListSelectsTheFirstAndRegresarGoesBack) {
    // Two connections give positions 0 and 1, so the stored 3 falls outside and becomes 0, while
    // the stored 1 further down is kept. EntrarLogin reads the file again on each call.
    write_file(instalador / "ConfigKX.ini", "[CONEXION]\r\nUSUARIO=ana\r\nCONEXION=3\r\n");
    GrabarConexion({"Oficina", 1, 0, datos.string() + "/", ""});
    EXPECT_TRUE(reglas.EntrarLogin().empty());
    EXPECT_EQ(reglas.EditUsuario, "ana");
    EXPECT_EQ(reglas.conexion, 0);
    write_file(instalador / "ConfigKX.ini", "[CONEXION]\r\nUSUARIO=ana\r\nCONEXION=1\r\n");
    EXPECT_TRUE(reglas.EntrarLogin().empty());
    EXPECT_EQ(reglas.conexion, 1);
    const Notices shown = reglas.RegresarLogin();
    EXPECT_EQ(reglas.pagina, Pagina::Dns);
    EXPECT_TRUE(reglas.boton_habilitado);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(shown[0].text,
              "La dirección del servidor no quedará registrada.\rRegístrela desde el programa "
              "de configuración de la aplicación.");
}

}  // namespace
}  // namespace velmor::installer::testing
