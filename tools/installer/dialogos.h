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

class TfmConexion : public QDialog {
    Q_OBJECT
  public:
    explicit TfmConexion(QWidget* parent = nullptr);

    // Modo "I" or "A" and NombreConexion are set before Abrir; true when written or deleted.
    bool Abrir(const std::string& modo, const std::string& nombre);
    EditorConexion reglas;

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

class TfmEmpresas : public QDialog {
    Q_OBJECT
  public:
    explicit TfmEmpresas(QWidget* parent = nullptr);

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
