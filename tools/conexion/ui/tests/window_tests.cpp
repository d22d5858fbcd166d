/*
 * Drives the password dialog and the connection window through their own widgets, with key presses
 * and button clicks, and checks focus, field states and the recorded messages. A modal password
 * window is answered by a handler registered before the click that opens it, because that click
 * does not return until the dialog has closed. The fixture owns the tool and the message recorder;
 * its tests write the tool's files, call start, and only then build the window on the started
 * tool.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/company_database.h"
#include "tools/conexion/tests/conexion_fixture.h"
#include "tools/conexion/ui/connection_window.h"
#include "tools/conexion/ui/password_window.h"

namespace velmor::conexion {
namespace {

using testing::kKey;

// Follows the keyboard path first: Enter on the empty field, Enter after typing, Enter on
// "Aceptar". The same instance is then shown again to check that the earlier password does not
// survive.
TEST(PasswordWindow, AceptarOnlyWithAPasswordAndEnterMovesTheFocus) {
    PasswordWindow window;
    window.show();
    // QApplication::focusWidget() reports the field only once the window is active, so the focus
    // checks below have to wait for that.
    ASSERT_TRUE(ui::testing::wait_until([&] { return window.isActiveWindow(); }));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Escribir contraseña"));
    EXPECT_EQ(window.eUsuario->text(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(window.eUsuario->isReadOnly());
    EXPECT_EQ(window.eContrasena->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window.btnAceptar->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), window.eContrasena);

    QTest::keyClick(window.eContrasena, Qt::Key_Return);  // no password: to "Cancelar"
    EXPECT_EQ(QApplication::focusWidget(), window.btnCancelar);
    EXPECT_TRUE(window.isVisible());

    window.eContrasena->setFocus();
    QTest::keyClicks(window.eContrasena, QStringLiteral("masterkey"));
    EXPECT_TRUE(window.btnAceptar->isEnabled());
    ui::testing::grab_to_png(window, "conexion_contrasena");
    QTest::keyClick(window.eContrasena, Qt::Key_Return);  // to "Aceptar"
    EXPECT_EQ(QApplication::focusWidget(), window.btnAceptar);
    EXPECT_TRUE(window.isVisible());
    // With autoDefault off the button leaves Enter to the dialog, whose keyPressEvent clicks the
    // focused button.
    QTest::keyClick(window.btnAceptar, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.password(), QStringLiteral("masterkey"));

    // Shown again it starts empty; "Cancelar" clears what was typed.
    window.show();
    EXPECT_TRUE(window.password().isEmpty());
    EXPECT_FALSE(window.btnAceptar->isEnabled());
    window.eContrasena->setText(QStringLiteral("x"));
    window.btnCancelar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.password().isEmpty());
}

// Types a password into the next password window and accepts it.
void answer_password(const char* password) {
    // The handler keeps the pointer, not a copy of the text, so the password must live until the
    // dialog opens; the callers pass string literals.
    ui::testing::on_next_modal([password](QWidget& modal) {
        auto& window = dynamic_cast<PasswordWindow&>(modal);
        // setText emits textChanged, which enables "Aceptar"; click() on a disabled button would
        // do nothing and the dialog would stay open.
        window.eContrasena->setText(QString::fromLatin1(password));
        window.btnAceptar->click();
    });
}

class ConnectionWindowTest : public testing::ToolFolder {
  protected:
    void start(FormaContrasena form) {
        tool.emplace(folder.path(), form, std::string(kKey));
        ASSERT_FALSE(tool->CargaConfiguracion().fatal);
    }
    // Empty until start() runs. ConnectionWindow holds a reference to the tool, so the tool must
    // outlive it; as a fixture member it does, since the windows are locals of the tests.
    std::optional<ConnectionTool> tool;
    ui::MessageRecorder messages;
};

// Checks the values shown at the start, then switches to a remote server and saves, then returns
// to local.
TEST_F(ConnectionWindowTest, ServerFormFieldsModeAndGuardarYConectar) {
    write_tool_files();
    start(FormaContrasena::Servidor);
    ConnectionWindow window(*tool);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Conexión Velmor Ruta"));
    EXPECT_EQ(window.lblTitulo->text(), QStringLiteral("Configuración de la conexión"));
    EXPECT_EQ(window.lblVersion->text(), QStringLiteral("1.10"));
    EXPECT_EQ(window.eIPservidor, nullptr);
    EXPECT_EQ(window.cbConexion->currentText(), QStringLiteral("L (LOCAL)"));
    EXPECT_EQ(window.eServidor->text(), QStringLiteral("localhost"));
    EXPECT_FALSE(window.eServidor->isEnabled());
    EXPECT_FALSE(window.eProtocolo->isEnabled());
    EXPECT_EQ(window.eCarpetaDatos->text(), QStringLiteral("/var/lib/dantrexa/datos/"));
    EXPECT_EQ(window.eEmpresa->text(), QStringLiteral("EMPRESA"));
    // Tests and grabs find the controls by their designed names.
    EXPECT_EQ(window.objectName(), QStringLiteral("TfmPrincipal"));
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("ComboBox1")), window.cbConexion);
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("Edit5")), window.eProtocolo);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("Button1")), window.btnAplicarPermisos);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Label1")), window.lblVersion);

    // Index 1 is the remote type, the one that lets the server be typed.
    window.cbConexion->setCurrentIndex(1);
    EXPECT_TRUE(window.eServidor->isEnabled());
    window.eServidor->setText(QStringLiteral("127.0.0.1/1"));  // nobody listens there
    window.eCarpetaDatos->setText(QStringLiteral("/srv/datos/"));
    window.eUsuario->setText(QStringLiteral("SYSDBA"));
    window.eContrasena->setText(QStringLiteral("masterkey"));
    ui::testing::grab_to_png(window, "conexion_principal");
    // Saving comes before connecting, so a server that cannot be reached still gives the success
    // message first and the error second.
    window.btnGuardaryConectar->click();
    EXPECT_EQ(window.eEmpresa->text(), QStringLiteral("EMPRESA.fdb"));
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"Los datos se han guardado correctamente.",
                                        "No se puede hacer contacto con el servidor.\rInformación "
                                        "de servidor127.0.0.1/1:/srv/datos/EMPRESA.fdb."}));
    EXPECT_EQ(messages.shown().back().kind, ui::MessageKind::Error);
    // Reading the file back with the same form and key must give exactly what the fields show,
    // extension included, even though the connection failed.
    EXPECT_EQ(CargaIni(folder / "Conexion.ini", FormaContrasena::Servidor, kKey), window.typed());

    // Going back to local replaces the typed server with "localhost" and locks the field again.
    window.cbConexion->setCurrentIndex(0);
    EXPECT_EQ(window.eServidor->text(), QStringLiteral("localhost"));
    EXPECT_FALSE(window.eServidor->isEnabled());
}

// The three actions run on one temporary company, each on the database as the previous one left
// it.
TEST_F(ConnectionWindowTest, ClientFormMaintenanceActionsOnAFreshCompany) {
    testkit::TempDatabase company =
        testkit::temp_company_database({.tag = "conexion-erp", .kxruta = false});
    write_tool_files();
    start(FormaContrasena::Cliente);
    ConnectionWindow window(*tool);
    window.show();
    ASSERT_NE(window.eIPservidor, nullptr);
    window.eCarpetaDatos->setText(QString::fromStdString(company.dir().path().string() + "/"));
    window.eEmpresa->setText(QStringLiteral("EMPRESA.FDB"));
    window.eIPservidor->setText(QStringLiteral("http://127.0.0.1:8080"));
    ui::testing::grab_to_png(window, "conexion_principal_cliente");

    // Cancelled password window: nothing runs.
    ui::testing::on_next_modal(
        [](QWidget& modal) { dynamic_cast<PasswordWindow&>(modal).btnCancelar->click(); });
    // "Cancelar" empties the password, which is how the window learns that it was cancelled; not
    // even a message may appear.
    window.btnConvertirVersiones->click();
    EXPECT_TRUE(messages.shown().empty());

    // The update asks no question beforehand, so its result is the only message expected.
    answer_password("masterkey");
    window.btnConvertirVersiones->click();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{
                                    "La base de datos se actualizó correctamente.\nVersión : 460"});

    // The recorder accumulates messages, so it is cleared before each action to let texts() be
    // compared with that action's boxes alone.
    messages.clear();
    messages.answer(true);
    // Two prompts are prepared here: the recorder's Yes for the confirmation box and this handler
    // for the password window.
    answer_password("masterkey");
    window.btnAplicarPermisos->click();
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kConfirmGrants), std::string(kGranted)}));

    messages.clear();
    messages.answer(false);
    window.btnEliminarM->click();  // No: no password asked, nothing dropped
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kConfirmDrop)});
    messages.clear();
    messages.answer(true);
    answer_password("masterkey");
    window.btnEliminarM->click();
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kConfirmDrop), std::string(kDropped)}));

    window.btnCerrar->click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace velmor::conexion
