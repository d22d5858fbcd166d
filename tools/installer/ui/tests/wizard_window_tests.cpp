/*
 * Drives the real wizard window with clicks and keys and checks what the user would see: the
 * current page, enabled buttons, message boxes and dialogs. Each test builds the rules first and
 * the window on top of them, then walks the pages in order, because each page is reached through
 * the one before. Dialogs block their caller, so what happens inside them is given to
 * on_next_modal beforehand. Answers to questions are likewise set before the click that asks.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/ui/testing/window_test.h"
#include "tools/installer/connections.h"
#include "tools/installer/tests/installer_fixture.h"
#include "tools/installer/ui/wizard_window.h"

namespace velmor::installer::testing {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;

// The installer lives in the fixture and so outlasts the rules and windows that the tests build
// from it as locals.
class WizardWindowTest : public InstallerFixture {
  protected:
    // From the first page past the destination page: folder tmp/d, account "nobody".
    void past_destination(WizardWindow& w) {
        // The fields are filled after this click because showing the page may set its defaults.
        // The port is left at its default, and whether the page moved on is for the caller to
        // check.
        w.btnSiguiente1->click();
        w.eCarpetaDestino->setText(QString::fromStdString((tmp / "d").string()));
        w.eCuentaServicio->setText(QStringLiteral("nobody"));
        w.btnSiguiente2->click();
    }

    ServiceInstaller inst = instalacion();
};

TEST_F(WizardWindowTest, FourPagesToTheEndWithGrabs) {
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
    // Declared after the rules, so the window is destroyed first and its rules still exist while
    // it goes.
    WizardWindow w(reglas);
    w.show();
    EXPECT_EQ(w.paginas->currentWidget(), w.pnlBienvenida);
    EXPECT_EQ(w.barraProgreso->maximum(), 4);
    EXPECT_EQ(w.barraProgreso->value(), 0);
    // Asked relative to its page: isVisible would be false for any widget on a page that isn't
    // current and would prove nothing about the checkbox.
    EXPECT_FALSE(w.cbConectarBD->isVisibleTo(w.pnlDns));
    // Tests and grabs find the pages by their designed names.
    EXPECT_EQ(w.objectName(), QStringLiteral("Form1"));
    const std::pair<const char*, QWidget*> designed[] = {
        {"Panel_1", w.pnlBienvenida}, {"Panel_2", w.pnlAplicacion},
        {"Panel_3", w.pnlDns},        {"pnlConexion", w.pnlConexion},
        {"Panel_4", w.pnlFinal},      {"ProgressBar1", w.barraProgreso},
        {"fmConexion", w.fmConexion}, {"fmEmpresas", w.fmEmpresas}};
    for (const auto& [name, widget] : designed)
        EXPECT_EQ(w.findChild<QWidget*>(QString::fromLatin1(name)), widget) << name;
    grab_to_png(w, "installer_panel_1");
    w.btnSiguiente1->click();
    ASSERT_EQ(w.paginas->currentWidget(), w.pnlAplicacion);
    EXPECT_EQ(w.eCarpetaDestino->text(), QStringLiteral("/opt/ServidorQuorv"));
    EXPECT_EQ(w.ePuerto->text(), QStringLiteral("8080"));
    // Typed over the defaults just checked, which keeps the test inside its scratch tree. The
    // blank in the folder name is deliberate.
    w.eCarpetaDestino->setText(QString::fromStdString((tmp / "Servidor Quorv").string()));
    w.eCuentaServicio->setText(QStringLiteral("nobody"));
    w.ePuerto->setText(QStringLiteral("80a"));
    grab_to_png(w, "installer_panel_2");
    w.btnSiguiente2->click();
    EXPECT_EQ(messages.last(), "El valor del puerto es incorrecto, ingrese un valor numérico.");
    EXPECT_EQ(w.paginas->currentWidget(), w.pnlAplicacion);
    // The button must be usable again after a refused page, or the user could not correct the port
    // and go on.
    EXPECT_TRUE(w.btnSiguiente2->isEnabled());
    w.ePuerto->setText(QStringLiteral(" 8081 "));
    w.btnSiguiente2->click();
    ASSERT_EQ(w.paginas->currentWidget(), w.pnlDns);
    EXPECT_EQ(w.barraProgreso->value(), 2);
    // The page offers a server name by itself, so the test can go on without typing one.
    EXPECT_FALSE(w.eNomServidor->text().isEmpty());
    grab_to_png(w, "installer_panel_3");

    // Closing before the end asks; No keeps the window.
    messages.answer(false);
    w.close();
    // The refused close leaves the window open, and the steps below show that the wizard goes on
    // from the same page.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages.last(), "¿Esta seguro que desea salir de la aplicación?");

    w.btnSiguiente3->click();
    ASSERT_EQ(w.paginas->currentWidget(), w.pnlFinal);
    grab_to_png(w, "installer_panel_4");
    // Emptied after the exit question above, so the check after Finalizar sees just the boxes of
    // the last step.
    messages.clear();
    w.btnFinalizar->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.texts().empty());  // closed without asking
    // Typed as " 8081 " and stored without its blanks.
    EXPECT_EQ(read_file(tmp / "Servidor Quorv" / "puerto.txt"), "8081\r\n");
}

TEST_F(WizardWindowTest, FailedStartShowsSalir) {
    ::setenv("FAKE_SYSTEMCTL_START_STATE", "failed", 1);
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
    WizardWindow w(reglas);
    w.show();
    past_destination(w);
    w.btnSiguiente3->click();
    w.btnFinalizar->click();
    EXPECT_EQ(messages.last(), kNoIniciado);
    EXPECT_TRUE(w.isVisible());
    // After a failed start btnSalir takes the place of btnFinalizar, so the page still offers a
    // way out. Both are asked relative to the page.
    EXPECT_FALSE(w.btnFinalizar->isVisibleTo(w.pnlFinal));
    EXPECT_TRUE(w.btnSalir->isVisibleTo(w.pnlFinal));
    grab_to_png(w, "installer_salir");
    messages.clear();
    w.btnSalir->click();
    EXPECT_FALSE(w.isVisible());
    // Leaving this way puts no question, although the service did not start.
    EXPECT_TRUE(messages.texts().empty());
}

// A destination that cannot be made or written: "Siguiente >" says what failed and why, and
// the page stays with its button enabled.
TEST_F(WizardWindowTest, DestinationThatCannotBeWrittenIsShown) {
    // A plain file where a parent folder is needed makes creating the destination fail with
    // ENOTDIR.
    write_file(tmp / "archivo", "x");
    const fs::path sin_padre = tmp / "archivo" / "ServidorQuorv";
    const fs::path ocupada = tmp / "ocupada";
    // A file can't be renamed over a folder, so here the destination exists but putting the
    // program in it fails with EISDIR.
    fs::create_directories(ocupada / kPrograma);  // the program's name is taken by a folder
    struct Caso {
        fs::path destino;
        std::string texto;
    };
    const Caso casos[] = {
        {sin_padre, "Error al cargar archivo: No se pudo crear la carpeta destino \"" +
                        sin_padre.string() + "\".\r" + std::generic_category().message(ENOTDIR)},
        {ocupada, "Error al cargar archivo: No se pudo copiar el programa \"" +
                      (instalador / kPrograma).string() + "\" a la carpeta destino \"" +
                      ocupada.string() + "\".\r" + std::generic_category().message(EISDIR)},
    };
    // Each case gets its own rules and window, so the second starts from the first page again.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.destino.string());
        InstallWizard reglas{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
        WizardWindow w(reglas);
        w.show();
        w.btnSiguiente1->click();
        w.eCarpetaDestino->setText(QString::fromStdString(caso.destino.string()));
        w.eCuentaServicio->setText(QStringLiteral("nobody"));
        messages.clear();
        w.btnSiguiente2->click();
        // The whole list is compared, so a second box would fail the test too. The text names both
        // paths and ends in the system's own reason.
        EXPECT_EQ(messages.texts(), std::vector<std::string>{caso.texto});
        EXPECT_EQ(w.paginas->currentWidget(), w.pnlAplicacion);
        EXPECT_TRUE(w.btnSiguiente2->isEnabled());
        // The port file isn't written when the folder or the program fails, so no half-made
        // installation is left with just a port in it.
        EXPECT_FALSE(fs::exists(caso.destino / "puerto.txt"));
    }
}

// The server's own installation of its unit fails: the refusal speaks of systemd.
TEST_F(WizardWindowTest, UnitFileRefusedNamesTheServiceManager) {
    ::setenv("FAKE_SERVER_EXIT", "1", 1);
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, false}, inst, instalador};
    WizardWindow w(reglas);
    w.show();
    past_destination(w);
    // The copy has to succeed first, so that the box below can come from the server's installation
    // step alone.
    ASSERT_EQ(w.paginas->currentWidget(), w.pnlDns);
    w.btnSiguiente3->click();
    // Written out in full instead of through a constant, so a change to the wording shows up here.
    // The last line is what the fake server printed.
    EXPECT_EQ(messages.last(),
              "No fue posible agregar la aplicación como servicio de systemd.\rCierre el "
              "instalador  y ejecútelo como administrador.\rService failed to install\n");
    EXPECT_EQ(w.paginas->currentWidget(), w.pnlDns);
    EXPECT_TRUE(w.btnSiguiente3->isEnabled());
}

TEST_F(WizardWindowTest, LoginPageEditsConnectionsAndTheChooserSearchesByLetter) {
    // Stored before the window is built, so the login page has one connection to list and the name
    // "Local" is already taken.
    GrabarConexion({"Local", 1, 0, "/datos/", ""});
    InstallWizard reglas{ConfigServicio{kPrograma, kServicio, true}, inst, instalador};
    WizardWindow w(reglas);
    w.show();
    EXPECT_TRUE(w.cbConectarBD->isVisibleTo(w.pnlDns));
    past_destination(w);
    // Ticking the box sends btnSiguiente3 to the connection page; the other tests leave it
    // unticked and go on to the final page.
    w.cbConectarBD->setChecked(true);
    w.btnSiguiente3->click();
    ASSERT_EQ(w.paginas->currentWidget(), w.pnlConexion);
    EXPECT_EQ(w.ComBoxConexion->count(), 1);
    EXPECT_EQ(w.EditUsuario->text(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(w.EditContrasenia->echoMode(), QLineEdit::Password);

    // "Nueva conexión": a remote one; "Eliminar..." cannot be pressed.
    on_next_modal([&](QWidget&) {
        ConnectionEditorWindow& e = *w.fmConexion;
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Nueva conexión"));
        EXPECT_FALSE(e.btnEliminar->isEnabled());
        EXPECT_FALSE(e.EditServidor->isEnabled());
        e.cbTipoConexion->setCurrentIndex(1);
        // setCurrentIndex doesn't emit activated, so the signal is sent by hand, as a user's
        // choice would send it. It is what enables the server field.
        emit e.cbTipoConexion->activated(1);
        EXPECT_TRUE(e.EditServidor->isEnabled());
        // A name already stored: the box, and the editor stays open.
        messages.clear();
        // No name has been typed yet: the new editor proposes "Local" itself, and that clashes
        // with the stored one.
        e.btnAceptar->click();
        EXPECT_EQ(messages.texts(),
                  std::vector<std::string>{"Ya existe una conexión con el nombre Local.\rÁbrala "
                                           "para cambiarla o escriba otro nombre."});
        EXPECT_TRUE(e.isVisible());
        e.EditNombre->setText(QStringLiteral("Oficina"));
        e.EditServidor->setText(QStringLiteral("srv"));
        grab_to_png(e, "installer_conexion");
        e.btnAceptar->click();
    });
    // The trigger returns after the editor closes, so the handler above has to be in place first.
    // The count below shows that the list was refreshed.
    w.accNuevaConexion->trigger();
    EXPECT_EQ(w.ComBoxConexion->count(), 2);
    // Read back from storage rather than from the window, to show that the connection was written.
    EXPECT_EQ(LeerConexion("Oficina").servidor, "srv");

    // "Abrir conexión" on "Oficina", then "Eliminar..." asks first.
    w.ComBoxConexion->setCurrentIndex(1);
    // The answer is set ahead because the question appears while the click inside the handler is
    // still running.
    messages.answer(true);
    on_next_modal([&](QWidget&) {
        ConnectionEditorWindow& e = *w.fmConexion;
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Abrir conexión"));
        // The name identifies a stored connection, so it can be seen but not changed here.
        EXPECT_TRUE(e.EditNombre->isReadOnly());
        EXPECT_TRUE(e.btnEliminar->isEnabled());
        e.btnEliminar->click();
    });
    w.accAbrirConexion->trigger();
    EXPECT_EQ(messages.last(), "¿Desea eliminar la conexión Oficina?");
    EXPECT_EQ(w.ComBoxConexion->count(), 1);
    grab_to_png(w, "installer_login");

    // The chooser: a letter moves to the first company with it, Enter takes it.
    on_next_modal([&](QWidget&) {
        CompanyChooserWindow& c = *w.fmEmpresas;
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Seleccionar empresa"));
        EXPECT_EQ(c.grid->rowCount(), 3);
        QTest::keyClick(c.grid, Qt::Key_O);
        QTest::keyClick(c.grid, Qt::Key_B);
        // O goes to row 2 and B back to row 1. Were the letters joined into "OB", no company would
        // match and the row would stay on OMEGA.
        EXPECT_EQ(c.grid->currentRow(), 1);
        grab_to_png(c, "installer_empresas");
        QTest::keyClick(c.grid, Qt::Key_Return);
    });
    EXPECT_EQ(w.fmEmpresas->Elegir({"ALFA", "BETA", "OMEGA"}, ""), "BETA");
    on_next_modal([&](QWidget&) { w.fmEmpresas->btnCancelar->click(); });
    // The earlier name "BETA" isn't given back: the cancel button replaces it with "_NINGUNA_",
    // unlike closing the dialog in another way.
    EXPECT_EQ(w.fmEmpresas->Elegir({"ALFA"}, "BETA"), "_NINGUNA_");
}

TEST_F(WizardWindowTest, EnterMovesThroughTheEditorsFields) {
    ConnectionEditorWindow editor;
    on_next_modal([&](QWidget&) {
        // Focus can be checked reliably once the window is active, so the keys wait for that.
        ASSERT_TRUE(ui::testing::wait_until([&] { return editor.isActiveWindow(); }));
        editor.cbTipoConexion->setFocus();
        // New connection, local: type, name, protocol, data folder, "Aceptar".
        QTest::keyClick(editor.cbTipoConexion, Qt::Key_Return);
        EXPECT_EQ(editor.focusWidget(), editor.EditNombre);
        QTest::keyClick(editor.EditNombre, Qt::Key_Return);
        // The server field is passed over because it is disabled for a local connection.
        EXPECT_EQ(editor.focusWidget(), editor.cbProtocolo);
        QTest::keyClick(editor.cbProtocolo, Qt::Key_Return);
        EXPECT_EQ(editor.focusWidget(), editor.EditCarpetaDatos);
        QTest::keyClick(editor.EditCarpetaDatos, Qt::Key_Return);
        EXPECT_EQ(editor.focusWidget(), editor.btnAceptar);
        // Remote: the name leads to the server, the server to the protocol.
        editor.cbTipoConexion->setCurrentIndex(1);
        // Without the signal the server field would stay disabled and could not take the focus in
        // the next steps.
        emit editor.cbTipoConexion->activated(1);
        editor.EditNombre->setFocus();
        QTest::keyClick(editor.EditNombre, Qt::Key_Return);
        EXPECT_EQ(editor.focusWidget(), editor.EditServidor);
        QTest::keyClick(editor.EditServidor, Qt::Key_Return);
        EXPECT_EQ(editor.focusWidget(), editor.cbProtocolo);
        editor.btnCancelar->click();
    });
    // The key presses above run inside this call, which blocks until the handler cancels. Reaching
    // btnAceptar with Enter moves the focus there but doesn't press it, so nothing has been saved.
    EXPECT_FALSE(editor.Abrir(ModoEditor::Nueva, ""));
    EXPECT_TRUE(ObtenerConexiones().empty());  // "Cancelar" writes nothing
}

}  // namespace
}  // namespace velmor::installer::testing
