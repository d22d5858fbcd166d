#pragma once
// Supervisor authorisation ("Autorización"): the database administrator's password, proved by
// the database server (client/authorization).
#include <QDialog>

#include "client/shell/context.h"

class QLineEdit;
class QPushButton;

namespace velmor::client {

// The supervisor's authorisation (object name TfmAutorizacion).
class AuthorizationWindow : public QDialog {
    Q_OBJECT
  public:
    AuthorizationWindow(ClientContext& context, QWidget* parent = nullptr);

    // Asks the password (modal); true when the server proved it. The program's Autorizado
    // follows: "N" while asking, "S" once granted.
    bool ask();

    QLineEdit* EditUsuario;
    QLineEdit* EditContrasenia;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Aceptar();
    ClientContext& context_;
};

}  // namespace velmor::client
