/*
 * Checks the password window against a running Firebird server, using one window object for three
 * attempts. A wrong password leaves it open with a message, the right one closes it and sets
 * Autorizado to "S", and cancelling grants nothing.
 */
#include "client/shell/ui/authorization_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "client/shell/tests/window_fixture.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

using AuthorizationWindowTest = testing::StartedClient;

TEST_F(AuthorizationWindowTest, PasswordProvedByTheServer) {
    // Both variables must be set or the test is skipped; getenv gives null for an unset one, which
    // could not be turned into a string below.
    const char* server = std::getenv("VELMOR_FB_SERVER");
    const char* password = std::getenv("VELMOR_FB_PASSWORD");
    if (!server || !password)
        GTEST_SKIP() << "no loopback Firebird server";
    context.verifier_host = server;

    AuthorizationWindow window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Autorización"));
    EXPECT_EQ(window.EditUsuario->text(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(window.EditUsuario->isReadOnly());
    EXPECT_EQ(window.EditContrasenia->echoMode(), QLineEdit::Password);

    window.EditContrasenia->setText(QStringLiteral("no-es-la-clave"));
    ui::testing::grab_to_png(window, "client_autorizacion");
    window.btnAceptar->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"El usuario o la contraseña no son válidos."});
    EXPECT_EQ(context.values.Autorizado, "N");

    window.EditContrasenia->setText(QString::fromUtf8(password));
    window.btnAceptar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(context.values.Autorizado, "S");

    // Shown again the password field is empty; cancelling grants nothing.
    context.values.Autorizado = std::string("N");
    // The successful attempt left "S" behind, so the flag was put back to "N"; the last check
    // would otherwise fail on the earlier grant.
    window.show();
    EXPECT_TRUE(window.EditContrasenia->text().isEmpty());
    window.btnCancelar->click();
    EXPECT_EQ(context.values.Autorizado, "N");
}

}  // namespace
}  // namespace velmor::client
