/*
 * Builds a modal dialog that collects one password for a fixed, read-only user name and hands it
 * back as a string. The text of the password field is the real result: ask_password ignores what
 * exec returns, so reject has to empty the field for a cancel to reach the caller as an empty
 * string. showEvent resets the dialog at each showing, and keyPressEvent decides what Enter does.
 */
#include "tools/conexion/ui/password_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::conexion {

PasswordWindow::PasswordWindow(QWidget* parent)
    : QDialog(parent),
      eUsuario(new QLineEdit(QStringLiteral("SYSDBA"), this)),
      eContrasena(new QLineEdit(this)),
      btnAceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      btnCancelar(new QPushButton(QStringLiteral("Cancelar"), this)) {
    setObjectName(QStringLiteral("TfmContrasena"));
    setWindowTitle(QStringLiteral("Escribir contraseña"));
    eUsuario->setObjectName(QStringLiteral("eUsuario"));
    eUsuario->setReadOnly(true);
    eContrasena->setObjectName(QStringLiteral("eContrasena"));
    eContrasena->setEchoMode(QLineEdit::Password);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Enter is handled here, not by a default button.
    for (QPushButton* button : {btnAceptar, btnCancelar}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* form = new QFormLayout;
    auto* password_label = new QLabel(QStringLiteral("&Contraseña:"), this);
    password_label->setBuddy(eContrasena);
    form->addRow(QStringLiteral("Nombre del Usuario:"), eUsuario);
    form->addRow(password_label, eContrasena);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAceptar);
    buttons->addWidget(btnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(eContrasena, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnAceptar->setEnabled(!text.isEmpty()); });
    connect(btnAceptar, &QPushButton::clicked, this, &PasswordWindow::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &PasswordWindow::reject);
}

QString PasswordWindow::password() const {
    return eContrasena->text();
}

void PasswordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    eContrasena->clear();
    // On the first showing the field is already empty, so clear() emits no textChanged and the
    // button must be disabled explicitly.
    btnAceptar->setEnabled(false);
    eContrasena->setFocus();
}

void PasswordWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter presses a button only when that button has the focus; from the password field it just
    // moves the focus, so confirming takes a second Enter.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isEnabled())
            button->click();
    } else if (eContrasena->text().isEmpty()) {
        btnCancelar->setFocus();
    } else {
        btnAceptar->setFocus();
    }
    event->accept();
}

void PasswordWindow::accept() {
    if (!eContrasena->text().isEmpty())
        QDialog::accept();
}

void PasswordWindow::reject() {
    // QDialog also sends Escape and the closing of the window here, so both count as a cancel.
    eContrasena->clear();
    QDialog::reject();
}

std::string ask_password(QWidget* parent) {
    PasswordWindow window(parent);
    window.exec();
    return window.password().toStdString();
}

}  // namespace velmor::conexion
