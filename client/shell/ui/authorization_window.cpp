/*
 * Asks for the password of one fixed supervisor user and leaves the outcome in the program-wide
 * Autorizado value. ask() sets it to "N" and runs the dialog modally; Aceptar hands the typed
 * password to VerificaAutorizacion, and only a granted answer sets "S" and closes the dialog as
 * accepted. A refusal shows its message and keeps the dialog open for another try, while
 * cancelling leaves "N".
 */
#include "client/shell/ui/authorization_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "client/authorization.h"
#include "platform/ui/messages.h"

namespace velmor::client {

AuthorizationWindow::AuthorizationWindow(ClientContext& context, QWidget* parent)
    : QDialog(parent),
      EditUsuario(new QLineEdit(
          QString::fromUtf8(kSupervisorUser.data(), static_cast<qsizetype>(kSupervisorUser.size())),
          this)),
      EditContrasenia(new QLineEdit(this)),
      btnAceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      btnCancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      context_(context) {
    setObjectName(QStringLiteral("TfmAutorizacion"));
    setWindowTitle(QStringLiteral("Autorización"));
    EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
    // The user is shown for information only; Aceptar never reads this field.
    EditUsuario->setReadOnly(true);
    EditContrasenia->setObjectName(QStringLiteral("EditContrasenia"));
    EditContrasenia->setEchoMode(QLineEdit::Password);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Lets Enter in the password field act as Aceptar.
    btnAceptar->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Usuario:"), EditUsuario);
    form->addRow(QStringLiteral("Contraseña:"), EditContrasenia);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAceptar);
    buttons->addWidget(btnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(btnAceptar, &QPushButton::clicked, this, &AuthorizationWindow::Aceptar);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

bool AuthorizationWindow::ask() {
    // Set before the dialog opens, so that an "S" from an earlier authorisation does not survive a
    // cancelled one.
    context_.values.Autorizado = std::string("N");
    return exec() == QDialog::Accepted;
}

void AuthorizationWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and keep what was typed. A show made by the program starts with an empty password.
    if (!event->spontaneous())
        EditContrasenia->clear();
}

void AuthorizationWindow::Aceptar() {
    const AuthorizationResult result = VerificaAutorizacion(
        context_.database.name(), EditContrasenia->text().toStdString(), context_.verifier_host);
    if (result.granted) {
        context_.values.Autorizado = std::string("S");
        accept();
        return;
    }
    ui::error_box(result.message);
    EditUsuario->setFocus();
}

}  // namespace velmor::client
