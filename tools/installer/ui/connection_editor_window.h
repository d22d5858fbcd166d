#pragma once
// The connection editor of the database step.
#include <string>

#include <QDialog>

#include "tools/installer/connection_editor.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velmor::installer {

class ConnectionEditorWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ConnectionEditorWindow(QWidget* parent = nullptr);

    // Shows the editor modally on a new connection or the named one; true when written or
    // deleted.
    bool Abrir(ModoEditor modo, const std::string& nombre);
    ConnectionEditor reglas;

    QComboBox* cbTipoConexion;
    QLineEdit* EditNombre;
    QLineEdit* EditServidor;
    QComboBox* cbProtocolo;
    QLineEdit* EditCarpetaDatos;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;
    QPushButton* btnEliminar;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pintar();
    void leer();
};

}  // namespace velmor::installer
