#pragma once
// The tool's window: the connection fields, "Guardar y Conectar", the three maintenance actions
// and "Cerrar". The rules live in ConexionTool and the preparation functions.
#include <QWidget>

#include "tools/conexion/tool.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor::conexion {

class TfmPrincipal : public QWidget {
    Q_OBJECT
  public:
    // The tool has been started (CargaConfiguracion); the window shows its values.
    explicit TfmPrincipal(ConexionTool& tool, QWidget* parent = nullptr);

    // The fields as typed.
    ConexionValues typed() const;
    // Shows values in the fields.
    void show_values(const ConexionValues& values);

    QLabel* lblTitulo;
    QComboBox* ComboBox1;
    QLineEdit* eServidor;
    QLineEdit* Edit5;
    QLineEdit* eCarpetaDatos;
    QLineEdit* eEmpresa;
    QLineEdit* eUsuario;
    QLineEdit* eContrasena;
    QLineEdit* eIPservidor;  // null in the server form
    QPushButton* btnGuardaryConectar;
    QPushButton* btnConvertirVersiones;
    QPushButton* btnEliminarM;
    QPushButton* Button1;
    QPushButton* btnCerrar;
    QLabel* Label1;

  private:
    void CambiaTipoConexion();
    void GuardarYConectar();
    void ConvertirVersiones();
    void EliminarMetadatos();
    void AplicarPermisos();
    // Asks the password and runs the action off the GUI thread, with the wait cursor and a
    // progress window labelled text when it takes long; nothing when cancelled.
    void run_action(Notices (*action)(const Preparation&), const char* text);

    ConexionTool& tool_;
};

// Shows notices through the message service.
void show_notices(const Notices& notices);

}  // namespace velmor::conexion
