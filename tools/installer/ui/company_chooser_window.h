#pragma once
// The company chooser of the database step.
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace velmor::installer {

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
