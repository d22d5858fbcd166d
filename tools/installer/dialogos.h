#pragma once
// The connection editor and the company chooser of the database step.
#include <string>
#include <vector>

#include <QDialog>

#include "tools/installer/editor_conexion.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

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

// The first row whose short name begins with the letter (in either case), -1 when none does.
int buscar_empresa(const std::vector<std::string>& empresas, char letra);

class CompanyChooserWindow : public QDialog {
    Q_OBJECT
  public:
    explicit CompanyChooserWindow(QWidget* parent = nullptr);

    // Shows the companies modally; the short name chosen, "_NINGUNA_" on "Cancelar", or antes
    // when closed otherwise.
    std::string Elegir(const std::vector<std::string>& empresas, const std::string& antes);

    QTableWidget* grid;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void aceptar();
    std::vector<std::string> empresas_;
    std::string NombreEmpresa;
};

}  // namespace velmor::installer
