#pragma once
// "Nuevo depósito" (objectName TfmNuevoDeposito): a bank deposit of collected payments, over the
// rules of NewDeposit.
#include "client/collections/deposit.h"
#include "client/shell/ui/client_window.h"
#include "platform/ui/grid_model.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace velmor::client::collections {

// The candidate grid's columns, the optional ones as the chosen form shows them.
std::vector<ui::GridColumn> deposito_columns(const CamposForma& columnas);

class DepositWindow : public ClientWindow {
    Q_OBJECT
  public:
    explicit DepositWindow(ClientContext& context, QWidget* parent = nullptr);

    NewDeposit& deposit() { return deposit_; }

    QDateEdit* dtFecha;
    QComboBox* cbFormaCobro;
    QComboBox* cbCuentaBancaria;
    QLineEdit* dbReferencia;
    QLineEdit* dbDescripcion;
    QLabel* lblFormaCobro;
    QTableWidget* grid;
    QLabel* lblImporte;
    QLabel* lblNCobros;
    QToolButton* Guardar;
    QToolButton* Cancelar;

    // The column of SELECCIONAR in the grid.
    int seleccionar_column() const;

  protected:
    void on_show() override;
    void on_close() override;

  private:
    void forma_elegida(const QString& nombre);
    void ConfiguraColumnas();
    void carga_candidatos();
    void ActualizaTotales();
    void guardar();
    void cell_changed(int row, int column);

    NewDeposit deposit_;
    std::vector<ui::GridColumn> columns_;
    bool loading_ = false;
};

}  // namespace velmor::client::collections
