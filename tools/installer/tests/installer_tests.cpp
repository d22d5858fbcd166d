/*
 * Checks the installer's port rules, start-up checks, wizard rules and service installation
 * without opening a window. The fixture gives each test a scratch tree, and a fake systemctl
 * records its calls and can be made to fail through environment variables. The wizard tests drive
 * the pages in order, Siguiente1, Siguiente2, Siguiente3 and Finalizar, and compare the notices
 * handed back with the page, Paso and the files left on disk. The last test puts the real server
 * executable in place of the fake one, so the unit text it checks is the server's own.
 */
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "installer_fixture.h"
#include "platform/registry/registry.h"
#include "tools/installer/connections.h"
#include "tools/installer/install_wizard.h"
#include "tools/installer/tests/scripted_answers.h"

namespace velmor::installer::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Holds one wizard ready on its first page. Member order matters: inst is built before reglas,
// which takes it in its constructor, and both use folders that the base fixture must already have.
class Wizard : public InstallerFixture {
  protected:
    // The returned callback keeps a reference to asked, so the questions stay readable after the
    // call, and several scripts in one test add to the same list.
    Answer answers(std::vector<bool> yes) { return scripted_answers(std::move(yes), asked); }
    std::vector<std::string> asked;

  protected:
    // Mostrar runs before the assignments so that the folder and account set here stand whatever
    // it fills in. The port is left as Mostrar gives it, and tests that don't set ePuerto rely on
    // that value passing the page check.
    void SetUp() override {
        InstallerFixture::SetUp();
        reglas.Mostrar();
        reglas.eCarpetaDestino = destino.string();
        reglas.eCuentaServicio = "nobody";
    }
    ServiceInstaller inst = instalacion();
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
    const fs::path destino = tmp / "Servidor Quorv";
};

TEST(Ports, TableOfTypedPorts) {
    // The cases sit on the borders of each result. Blanks around the digits are dropped, so " 8080
    // " is valid, but a line end is not a blank and makes "8080\r\n" non-numeric. A sign is
    // refused as a character, so "-1" is not a number rather than out of range. "99999999999"
    // doesn't fit in 32 bits and must still come out as out of range.
    const struct {
        const char* typed;
        Puerto expected;
    } cases[] = {{"", Puerto::Vacio},
                 {"   ", Puerto::Vacio},
                 {"8080", Puerto::Valido},
                 {" 8080 ", Puerto::Valido},
                 {"1", Puerto::Valido},
                 {"65535", Puerto::Valido},
                 {"0", Puerto::FueraDeRango},
                 {"000", Puerto::FueraDeRango},
                 {"65536", Puerto::FueraDeRango},
                 {"99999999999", Puerto::FueraDeRango},
                 {"80a", Puerto::NoNumerico},
                 {"-1", Puerto::NoNumerico},
                 {"+80", Puerto::NoNumerico},
                 {"80 80", Puerto::NoNumerico},
                 {"8080\r\n", Puerto::NoNumerico}};
    for (const auto& c : cases) {
        EXPECT_EQ(revisar_puerto(c.typed), c.expected) << '"' << c.typed << '"';
    }
    // The check accepts the blanks but does not remove them; puerto_limpio yields the text that
    // can be stored.
    EXPECT_EQ(puerto_limpio(" 8080 "), "8080");
}

TEST_F(InstallerFixture, StartUpMessagesAndTheConnectionCheckOnlyWithTheDatabaseStep) {
    // Without "Servicio.ini": both messages, one after the other, and the end.
    fs::remove(instalador / "Servicio.ini");
    Notices shown;
    // A single failed call hands back both notices, and their order is part of the check.
    EXPECT_FALSE(Arrancar(instalador, shown));
    EXPECT_EQ(texts(shown),
              (std::vector<std::string>{
                  "Verifique que exista el archivo Servicio.ini en la siguiente ruta: " +
                      (instalador / "Servicio.ini").string(),
                  "La aplicación indicada en el archivo Servicio.ini no es correcta, verifique su "
                  "información."}));
    shown.clear();

    // The route-sales server: no ERP connection needed, no "ConfigKX.ini" written.
    write_file(instalador / "Servicio.ini",
               "[SERVICIO]\r\nAPLICACION=API_VelmorRuta\r\nSERV=API_Velmor_Ruta\r\n");
    // The program has no entry in the known table used here, so the service name comes from SERV
    // and the database step stays off.
    const auto config = Arrancar(instalador, shown);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->gNomAPI, "API_VelmorRuta");
    EXPECT_EQ(config->Service, "API_Velmor_Ruta");
    EXPECT_FALSE(config->paso_base_datos);
    EXPECT_TRUE(texts(shown).empty());
    EXPECT_FALSE(fs::exists(instalador / "ConfigKX.ini"));

    // A known program with the database step: its service name, and no connection ends it.
    const std::vector<ProgramaConocido> tabla = {{"api_velmorruta", "OtroServicio", true}};
    // The table's key is in lower case while the file says "API_VelmorRuta", so the match ignores
    // case. The entry switches the database step on, which makes a stored connection a condition
    // for starting.
    EXPECT_FALSE(Arrancar(instalador, shown, tabla));
    EXPECT_EQ(texts(shown), std::vector<std::string>{std::string(kSinConexionesArranque)});
    // Even the refused start leaves a ConfigKX.ini behind, with a connection count of 0. The first
    // half of the test showed that no such file appears without the database step.
    EXPECT_EQ(read_file(instalador / "ConfigKX.ini"),
              "[CONEXION]\r\nUSUARIO=SYSDBA\r\nCONEXION=0\r\n");
    shown.clear();
    // One stored connection is all that changes between the refused start and the accepted one.
    GrabarConexion({"Local", 1, 0, "/datos/", ""});
    const auto with_step = Arrancar(instalador, shown, tabla);
    ASSERT_TRUE(with_step);
    // The table's service name wins over SERV, which still says "API_Velmor_Ruta" in the file.
    EXPECT_EQ(with_step->Service, "OtroServicio");
    EXPECT_TRUE(with_step->paso_base_datos);
    EXPECT_TRUE(texts(shown).empty());
    EXPECT_TRUE(messages.texts().empty());  // the checks show no box themselves
}

TEST_F(InstallerFixture, ShippedServicioIniNamesTheServerAndItsService) {
    // Without overwrite_existing, copy_file would throw on a Servicio.ini already in the folder.
    // The macro must hold the path of the file that ships, so a change to that file is tested
    // here.
    fs::copy_file(VELMOR_SHIPPED_SERVICIO, instalador / "Servicio.ini",
                  fs::copy_options::overwrite_existing);
    Notices shown;
    const auto config = Arrancar(instalador, shown);
    ASSERT_TRUE(config);
    EXPECT_TRUE(shown.empty());
    // The server registers itself under this name (server/daemon.h).
    EXPECT_EQ(config->Service, "API_Velmor_Ruta");
    EXPECT_EQ(config->gNomAPI, "API_VelmorRuta");
    EXPECT_FALSE(config->paso_base_datos);
}

TEST_F(Wizard, NeverInstalledCopiesInstallsWithArgumentsAndStarts) {
    // The blanks are typed on purpose: the port file checked below must hold "8080" without them.
    reglas.ePuerto = " 8080 ";
    EXPECT_TRUE(reglas.Siguiente1().empty());
    EXPECT_EQ(reglas.pagina, Pagina::Aplicacion);
    EXPECT_FALSE(reglas.existe_servicio());
    // Paso and progreso are separate counters. With no service to stop Paso stays 0, while the
    // progress bar already moves to 1.
    EXPECT_EQ(reglas.Paso, 0);
    EXPECT_EQ(reglas.progreso, 1);
    EXPECT_EQ(calls(), "");  // nothing to stop

    EXPECT_TRUE(reglas.Siguiente2().empty());
    EXPECT_EQ(reglas.pagina, Pagina::Dns);
    EXPECT_EQ(reglas.Paso, 2);
    EXPECT_EQ(read_file(destino / kPrograma), std::string(kFakeServer));
    // The server's port file ends in CR LF, and the comparison is on the exact bytes.
    EXPECT_EQ(read_file(destino / "puerto.txt"), "8080\r\n");
    EXPECT_FALSE(fs::exists(destino / "instalar.bat"));
    EXPECT_EQ(calls(), "");  // no uninstall

    EXPECT_TRUE(reglas.Siguiente3().empty());
    EXPECT_EQ(reglas.pagina, Pagina::Final);
    // Each argument is written on its own line, so a folder split at its blank would show up as
    // two lines after --dir.
    EXPECT_EQ(reglas.Paso, 3);
    // One argument each, the folder with its blank included.
    EXPECT_EQ(read_file(destino / "install-args"),
              "--install\n--user\nnobody\n--dir\n" + destino.string() + "\n");

    EXPECT_TRUE(reglas.Finalizar().empty());
    EXPECT_TRUE(reglas.cerrar);
    EXPECT_EQ(reglas.Paso, 4);
    EXPECT_EQ(reglas.progreso, 4);
    // Looked up as a substring because other systemctl calls may surround it. Each call is logged
    // as "--" followed by one argument per line.
    EXPECT_NE(calls().find("--\nstart\nAPI_Velmor_Ruta.service\n"), std::string::npos);
    EXPECT_TRUE(messages.texts().empty()) << messages.last();
    // The script would answer No, so a true result with nothing in asked proves that a finished
    // wizard closes without putting the question.
    EXPECT_TRUE(reglas.PuedeCerrar(answers({false})));
    EXPECT_TRUE(asked.empty());
}

TEST_F(Wizard, RunningServiceIsStoppedThenUninstalledBeforeTheCopy) {
    instalado("active");
    EXPECT_TRUE(reglas.Siguiente1().empty());
    EXPECT_TRUE(reglas.existe_servicio());
    // Paso 1 marks a service that was found and stopped; it stays 0 when there is none or when the
    // stop fails.
    EXPECT_EQ(reglas.Paso, 1);
    // The state is read before Siguiente2 runs, which is what proves that the stop comes ahead of
    // the uninstall.
    EXPECT_EQ(read_file(state), "inactive\n");
    EXPECT_TRUE(reglas.Siguiente2().empty());
    EXPECT_EQ(reglas.pagina, Pagina::Dns);
    EXPECT_FALSE(fs::exists(units / "API_Velmor_Ruta.service"));
    const std::string c = calls();
    EXPECT_NE(c.find("--\nstop\nAPI_Velmor_Ruta.service\n"), std::string::npos);
    // Searched as one piece, so daemon-reload has to follow disable directly, with no other call
    // between them.
    EXPECT_NE(c.find("--\ndisable\nAPI_Velmor_Ruta.service\n--\ndaemon-reload\n"),
              std::string::npos);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(Wizard, StopThatNeverEndsIsBoundedAndAFailedUninstallKeepsThePage) {
    instalado("active");
    ::setenv("FAKE_SYSTEMCTL_STOP_STATE", "active", 1);
    // The fake accepts the stop but keeps reporting "active", so the wait can end only by its own
    // limit. Three seconds is the test's ceiling for it.
    const auto begun = Clock::now();
    // Running out of time brings no notice, unlike a stop that systemctl refuses; the trace it
    // leaves is Paso at 0.
    EXPECT_TRUE(reglas.Siguiente1().empty());
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(3));
    EXPECT_EQ(reglas.pagina, Pagina::Aplicacion);
    EXPECT_TRUE(reglas.existe_servicio());
    EXPECT_EQ(reglas.Paso, 0);

    ::setenv("FAKE_SYSTEMCTL_FAIL_ON", "disable", 1);
    // The uninstall comes before the copy, so when disable fails the page stays, its button is
    // enabled for another try, and the destination holds no program.
    const Notices shown = reglas.Siguiente2();
    EXPECT_EQ(reglas.pagina, Pagina::Aplicacion);
    EXPECT_TRUE(reglas.boton_habilitado);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with("Desinstalar: ")) << shown[0].text;
    EXPECT_FALSE(fs::exists(destino / kPrograma));  // nothing copied
}

// A stop the manager refuses: the box, and the next page all the same.
TEST_F(Wizard, RefusedStopIsReportedAndTheWizardGoesOn) {
    instalado("active");
    ::setenv("FAKE_SYSTEMCTL_FAIL_ON", "stop", 1);
    const Notices shown = reglas.Siguiente1();
    // One notice, yet the page still advances. Paso stays 0 because the service was not stopped.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, ui::MessageKind::Information);
    EXPECT_TRUE(shown[0].text.starts_with("Detener servicio: ")) << shown[0].text;
    EXPECT_EQ(reglas.pagina, Pagina::Aplicacion);
    EXPECT_EQ(reglas.Paso, 0);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(Wizard, FailedInstallAndFailedStartAreReported) {
    EXPECT_TRUE(reglas.Siguiente1().empty());
    EXPECT_TRUE(reglas.Siguiente2().empty());
    ::setenv("FAKE_SERVER_EXIT", "1", 1);
    // The copy from Siguiente2 is already done, so a failed install leaves Paso at 2 and the page
    // on Dns, from where the same button can be tried again.
    const Notices not_installed = reglas.Siguiente3();
    EXPECT_EQ(reglas.pagina, Pagina::Dns);
    EXPECT_EQ(reglas.Paso, 2);
    ASSERT_EQ(not_installed.size(), 1u);
    // The server's own output is appended after a bare carriage return, its final line feed
    // included.
    EXPECT_EQ(not_installed[0].text, std::string(kNoInstalado) + "\rService failed to install\n");

    ::unsetenv("FAKE_SERVER_EXIT");
    // The same wizard goes on once the cause is gone; no earlier page has to be repeated.
    EXPECT_TRUE(reglas.Siguiente3().empty());
    ASSERT_EQ(reglas.pagina, Pagina::Final);
    ::setenv("FAKE_SYSTEMCTL_START_STATE", "failed", 1);
    const Notices failed = reglas.Finalizar();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(failed[0].text, kNoIniciado);
    // A failed start doesn't set cerrar, so the window stays to show the way out. Paso is 4 all
    // the same, which lets it close without a question.
    EXPECT_TRUE(reglas.mostrar_salir);
    EXPECT_FALSE(reglas.cerrar);
    EXPECT_EQ(reglas.Paso, 4);
    // A start that never reaches "running" is bounded too.
    ::setenv("FAKE_SYSTEMCTL_START_STATE", "activating", 1);
    const auto begun = Clock::now();
    // Finalizar can run again after a failure. A state stuck at "activating" ends in the same
    // message as "failed", once the wait gives up.
    const Notices bounded = reglas.Finalizar();
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(3));
    ASSERT_EQ(bounded.size(), 1u);
    EXPECT_EQ(bounded[0].text, kNoIniciado);
}

TEST_F(Wizard, PageChecksLeaveThePageAsItIs) {
    EXPECT_TRUE(reglas.Siguiente1().empty());
    // Each row spoils one field and leaves the others good, so the single notice can be traced to
    // that field. "root" exists on the machine but is refused with the same text as an unknown
    // account.
    const struct {
        const char* destino;
        const char* puerto;
        const char* cuenta;
        const char* message;
    } cases[] = {
        {"", "8080", "nobody", "La ruta destino es incorrecta. Ingrese un valor para continuar."},
        {"/x", "", "nobody", "El numero de puerto es incorrecto. Ingrese un valor para continuar."},
        {"/x", "80a", "nobody", "El valor del puerto es incorrecto, ingrese un valor numérico."},
        {"/x", "70000", "nobody", "El numero de puerto debe estar entre 1 y 65535."},
        {"/x", "8080", "",
         "La cuenta del servicio es incorrecta. Ingrese un valor para continuar."},
        {"/x", "8080", "root",
         "La cuenta del servicio no existe en este equipo o no es válida: root"},
        {"/x", "8080", "velmor-nadie",
         "La cuenta del servicio no existe en este equipo o no es válida: velmor-nadie"},
    };
    for (const auto& c : cases) {
        reglas.eCarpetaDestino = c.destino;
        reglas.ePuerto = c.puerto;
        reglas.eCuentaServicio = c.cuenta;
        const Notices shown = reglas.Siguiente2();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, ui::MessageKind::Information);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(reglas.pagina, Pagina::Aplicacion);
    }
    // The field checks run before anything is created, so seven refusals leave no trace of the
    // folder.
    EXPECT_FALSE(fs::exists("/x"));
    reglas.eCarpetaDestino = destino.string();
    reglas.ePuerto = "8080";
    reglas.eCuentaServicio = "nobody";
    // The same wizard accepts good values after all the refusals, so a failed check leaves nothing
    // behind that blocks the next one.
    EXPECT_TRUE(reglas.Siguiente2().empty());
    // Blanks count as no name at all.
    reglas.eNomServidor = "  ";
    const Notices sin_servidor = reglas.Siguiente3();
    ASSERT_EQ(sin_servidor.size(), 1u);
    EXPECT_EQ(sin_servidor[0].text, "Ingrese el nombre del servidor para continuar.");
    EXPECT_EQ(reglas.pagina, Pagina::Dns);
}

TEST_F(Wizard, TheInstallerFolderIsRefusedByIdentityWithNothingDeleted) {
    const fs::path link = tmp / "enlace";
    fs::create_directory_symlink(instalador, link);
    const std::string original = read_file(instalador / kPrograma);
    // Three spellings of one folder: a symbolic link, a trailing dot and a detour through "..".
    // Comparing the paths as text would let them through, and the copy would then have the same
    // file as source and target.
    for (const fs::path& same :
         {fs::path(link), instalador / ".", tmp / "instalador" / ".." / "instalador"}) {
        reglas.eCarpetaDestino = same.string();
        EXPECT_TRUE(reglas.Siguiente1().empty());
        const Notices refused = reglas.Siguiente2();
        EXPECT_EQ(reglas.pagina, Pagina::Aplicacion) << same;
        // fs::absolute keeps "." and ".." and does not follow the link, so the message shows the
        // path as typed, in capitals.
        std::string shown = fs::absolute(same).string();
        for (char& ch : shown) {
            // The cast to unsigned char is needed because std::toupper is undefined for the
            // negative values a plain char may hold.
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].text,
                  "Selecciones una ubicación de destino diferente a: \"" + shown + "\"");
        EXPECT_EQ(read_file(instalador / kPrograma), original);
        EXPECT_FALSE(fs::exists(instalador / "puerto.txt"));
    }
    // The two entries the folder began with are still the whole of it; the link was made beside
    // it, in tmp.
    EXPECT_EQ(std::distance(fs::directory_iterator(instalador), fs::directory_iterator()), 2);
}

TEST_F(Wizard, TheProgramIsReplacedThroughARename) {
    fs::create_directory(destino);
    write_file(destino / kPrograma, "viejo");
    // A second name of the old file: a rename leaves it whole, a write in place would not.
    fs::create_hard_link(destino / kPrograma, tmp / "viejo");
    EXPECT_TRUE(reglas.Siguiente1().empty());
    EXPECT_TRUE(reglas.Siguiente2().empty());
    ASSERT_EQ(reglas.pagina, Pagina::Dns);
    EXPECT_EQ(read_file(tmp / "viejo"), "viejo");
    EXPECT_EQ(read_file(destino / kPrograma), std::string(kFakeServer));
    // The server is run from the destination, so the copy must be executable by its owner.
    EXPECT_NE(fs::status(destino / kPrograma).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // The program and puerto.txt, and no temporary file from the rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(destino), fs::directory_iterator()), 2);

    // A missing source fails, says so, and leaves the old program.
    fs::remove(instalador / kPrograma);
    std::vector<std::string> shown;
    for (const ui::Notice& n : reglas.Siguiente2()) {
        shown.push_back(n.text);
    }
    // A failed repeat doesn't move the wizard back, so this page can't show that the copy failed.
    // The fresh wizard below starts from the first page and shows it.
    EXPECT_EQ(reglas.pagina, Pagina::Dns);  // the earlier success stands
    InstallWizard otra{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
    otra.eCarpetaDestino = destino.string();
    otra.eCuentaServicio = "nobody";
    EXPECT_TRUE(otra.Siguiente1().empty());
    for (const ui::Notice& n : otra.Siguiente2()) {
        shown.push_back(n.text);
    }
    EXPECT_EQ(otra.pagina, Pagina::Aplicacion);
    // Both wizards must give the same text, hence the expected string twice, ending in the
    // system's message for ENOENT.
    EXPECT_EQ(shown,
              std::vector<std::string>(
                  2, "Error al cargar archivo: No se pudo copiar el programa \"" +
                         (instalador / kPrograma).string() + "\" a la carpeta destino \"" +
                         destino.string() + "\".\r" + std::generic_category().message(ENOENT)));
    EXPECT_EQ(read_file(destino / kPrograma), std::string(kFakeServer));
}

TEST_F(Wizard, ClosingAsksUntilTheEnd) {
    EXPECT_TRUE(reglas.Siguiente1().empty());
    // Each call gets a fresh script: No keeps the wizard open, Yes lets it close, and both put the
    // question.
    EXPECT_FALSE(reglas.PuedeCerrar(answers({false})));
    EXPECT_TRUE(reglas.PuedeCerrar(answers({true})));
    EXPECT_EQ(asked, (std::vector<std::string>{"¿Esta seguro que desea salir de la aplicación?",
                                               "¿Esta seguro que desea salir de la aplicación?"}));
    // Paso is set by hand, with nothing installed, which shows that the value 4 alone is enough to
    // drop the question.
    reglas.Paso = 4;
    asked.clear();
    EXPECT_TRUE(reglas.PuedeCerrar(answers({false})));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.texts().empty());
}

// The real server's own --install into a folder with a blank, with the fake systemctl.
TEST_F(InstallerFixture, RealServerInstallWritesTheUnitForAFolderWithBlanks) {
    fs::copy_file(VELMOR_SERVER_EXE, instalador / kPrograma, fs::copy_options::overwrite_existing);
    ServiceInstaller inst = instalacion();
    const fs::path destino = tmp / "Servidor Quorv";
    // Instalar runs the program from the destination folder, so the copy has to come first.
    ASSERT_EQ(inst.ExportaDatos(destino, "8081"), Copia::Hecha);
    ASSERT_TRUE(inst.Instalar(destino, "nobody")) << inst.salida_instalacion();
    const std::string unit = read_file(units / "API_Velmor_Ruta.service");
    EXPECT_NE(unit.find("User=nobody\n"), std::string::npos) << unit;
    // The folder stands unquoted here but quoted in ExecStart: systemd splits ExecStart at blanks,
    // while WorkingDirectory takes the rest of the line as one path.
    EXPECT_NE(unit.find("WorkingDirectory=" + destino.string() + "\n"), std::string::npos);
    EXPECT_NE(unit.find("ExecStart=\"" + (destino / kPrograma).string() + "\" --dir \"" +
                        destino.string() + "\"\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(calls().find("--\nenable\nAPI_Velmor_Ruta.service\n"), std::string::npos);

    // The service installed, the next run stops and uninstalls it first.
    write_file(state, "active\n");
    // The state was set to "active" by hand, so the stop has a running service to end.
    EXPECT_TRUE(inst.ServiceStop());
    EXPECT_TRUE(inst.existe());
    inst.Desinstalar();
    EXPECT_FALSE(fs::exists(units / "API_Velmor_Ruta.service"));

    // A refused enable is a failed install, with the server's own words.
    ::setenv("FAKE_SYSTEMCTL_FAIL_ON", "enable", 1);
    // This refusal comes out as an exception, not as the false result that the first Instalar call
    // was checked for.
    EXPECT_THROW(inst.Instalar(destino, "nobody"), InstallError);
}

}  // namespace
}  // namespace velmor::installer::testing
