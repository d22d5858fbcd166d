#pragma once
// The wizard window: four pages and the login page of the database step, one at a time, above a
// progress bar and a status bar of two panels. Its rules are in InstallWizard.
#include <QDialog>

#include "tools/installer/install_wizard.h"
#include "tools/installer/ui/company_chooser_window.h"
#include "tools/installer/ui/connection_editor_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmor::installer {

class WizardWindow : public QDialog {
    Q_OBJECT
  public:
    WizardWindow(InstallWizard& reglas, QWidget* parent = nullptr);

    InstallWizard& reglas;
    QStackedWidget* paginas;
    // The pages and the progress bar keep their designed object names: Panel_1, Panel_2,
    // Panel_3, pnlConexion, Panel_4 and ProgressBar1.
    QWidget* pnlBienvenida;
    QWidget* pnlAplicacion;
    QWidget* pnlDns;
    QWidget* pnlConexion;
    QWidget* pnlFinal;
    QProgressBar* barraProgreso;
    QLabel* barraEmpresa;
    QLabel* barraUsuario;

    QPushButton* btnSiguiente1;
    QPushButton* btnSiguiente2;
    QPushButton* btnSiguiente3;
    QPushButton* btnFinalizar;
    QPushButton* btnSalir;
    QLineEdit* eCarpetaDestino;
    QLineEdit* ePuerto;
    QLineEdit* eCuentaServicio;
    QLineEdit* eNomServidor;
    QCheckBox* cbConectarBD;
    QLabel* notaBD1;
    QLabel* notaBD2;

    QLineEdit* EditUsuario;
    QComboBox* ComBoxConexion;
    QLineEdit* EditContrasenia;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;
    QAction* accAbrirConexion;
    QAction* accNuevaConexion;

    ConnectionEditorWindow* fmConexion;
    CompanyChooserWindow* fmEmpresas;

  protected:
    void showEvent(QShowEvent* event) override;

  public:
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* pagina(const QString& titulo, const QStringList& textos);
    QPushButton* botones(QWidget* page, const QString& siguiente);
    void leer();
    void pintar();
    void paso(void (InstallWizard::*step)());
    // A step that answers its boxes: shown before the page is painted again.
    void paso(Notices (InstallWizard::*step)());
    void editar_conexion(ModoEditor modo);
};

}  // namespace velmor::installer
