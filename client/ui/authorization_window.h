#pragma once
// Supervisor authorisation ("Autorización"): the database administrator's password, proved by
// the database server (client/authorization).
#include <QDialog>

#include "client/ui/context.h"

class QLineEdit;
class QPushButton;

namespace velmor::client {

class TfmAutorizacion : public QDialog {
    Q_OBJECT
  public:
    TfmAutorizacion(ClientContext& context, QWidget* parent = nullptr);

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
