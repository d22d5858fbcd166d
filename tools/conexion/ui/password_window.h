#pragma once
// "Escribir contraseña": SYSDBA's password for a maintenance action; an empty password after it
// closes means cancelled.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velmor::conexion {

class PasswordWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PasswordWindow(QWidget* parent = nullptr);

    QString password() const;

    QLineEdit* eUsuario;
    QLineEdit* eContrasena;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the window modally; the typed password, empty when cancelled.
std::string ask_password(QWidget* parent);

}  // namespace velmor::conexion
