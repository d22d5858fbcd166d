#pragma once
// The tool's window: the connection fields, "Guardar y Conectar", the three maintenance actions
// and "Cerrar". The rules live in ConnectionTool and the preparation functions.
#include <QWidget>

#include "tools/conexion/tool.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor::conexion {

class ConnectionWindow : public QWidget {
    Q_OBJECT
  public:
    // The tool has been started (CargaConfiguracion); the window shows its values.
    explicit ConnectionWindow(ConnectionTool& tool, QWidget* parent = nullptr);

    // The fields as typed.
    ConexionValues typed() const;
    // Shows values in the fields.
    void show_values(const ConexionValues& values);

    // Object names as designed; the renamed ones are ComboBox1, Edit5, Button1 and Label1.
    QLabel* lblTitulo;
    QComboBox* cbConexion;  // local or remote
    QLineEdit* eServidor;
    QLineEdit* eProtocolo;
    QLineEdit* eCarpetaDatos;
    QLineEdit* eEmpresa;
    QLineEdit* eUsuario;
    QLineEdit* eContrasena;
    QLineEdit* eIPservidor;  // null in the server form
    QPushButton* btnGuardaryConectar;
    QPushButton* btnConvertirVersiones;
    QPushButton* btnEliminarM;
    QPushButton* btnAplicarPermisos;
    QPushButton* btnCerrar;
    QLabel* lblVersion;  // the tool's version

  private:
    void CambiaTipoConexion();
    void GuardarYConectar();
    void ConvertirVersiones();
    void EliminarMetadatos();
    void AplicarPermisos();
    // Asks the password and runs the action off the GUI thread, with the wait cursor and a
    // progress window labelled text when it takes long; nothing when cancelled.
    void run_action(Notices (*action)(const Preparation&), const char* text);

    ConnectionTool& tool_;
};

// Shows notices through the message service.
void show_notices(const Notices& notices);

}  // namespace velmor::conexion
