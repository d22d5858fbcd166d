#pragma once
// The wizard window: four pages and the login page of the database step, one at a time, above a
// progress bar and a status bar of two panels. Its rules are in Asistente.
#include <QDialog>

#include "tools/installer/asistente.h"
#include "tools/installer/dialogos.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmor::installer {

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    TForm1(Asistente& reglas, QWidget* parent = nullptr);

    Asistente& reglas;
    QStackedWidget* paginas;
    QWidget* Panel_1;
    QWidget* Panel_2;
    QWidget* Panel_3;
    QWidget* pnlConexion;
    QWidget* Panel_4;
    QProgressBar* ProgressBar1;
    QLabel* barra1;
    QLabel* barra2;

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

    TfmConexion* fmConexion;
    TfmEmpresas* fmEmpresas;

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
    void paso(void (Asistente::*step)());
    void editar_conexion(const std::string& modo);
};

}  // namespace velmor::installer
