#pragma once
// "Relación de facturas por aplicar y avisos de cobro en ruta" (objectName
// TfmLiquidacionCobranza): the settlement of collections of a seller, a zone and a period, with its
// print-out and spreadsheet export.
#include <filesystem>
#include <functional>

#include "client/collections/settlement.h"
#include "client/shell/ui/client_window.h"
#include "platform/report/value.h"
#include "platform/ui/grid_model.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace velmor::client::collections {

std::vector<ui::GridColumn> liquidacion_columns();
// The listing as the grid shows it, for the export: its columns under their titles ("~" a
// blank), its rows in the order shown.
report::DataSet listado_mostrado(const ui::QueryModel& model);
std::vector<ui::GridColumn> resumen_columns();

class SettlementWindow : public ClientWindow {
    Q_OBJECT
  public:
    explicit SettlementWindow(ClientContext& context, QWidget* parent = nullptr);

    Settlement& settlement() { return settlement_; }

    // The save dialog of the export (empty: nothing chosen) and the viewer of the file written.
    std::function<std::filesystem::path()> elige_archivo;
    std::function<void(const std::filesystem::path&)> abre_archivo;
    // The print-out; the default prints on the client's printer.
    std::function<void(db::Transaction&, std::int64_t proceso_id)> imprime;

    ui::QueryModel dsLiquidacionCobranza;
    ui::QueryModel dsFormasCobro;
    QComboBox* cbVendedor;
    QComboBox* cbZona;
    QDateEdit* dtInicial;
    QDateEdit* dtFinal;
    QPushButton* btnMostrar;
    QPushButton* btnCancelar;
    QLabel* lblFecha;
    QLabel* lblHora;
    QTableView* grid;
    QTableView* gridResumen;
    QLabel* lblPieImporte;
    QLabel* lblPieNumero;
    QLabel* lblPieMonto;
    QToolButton* Imprimir;
    QToolButton* Exportar;
    QToolButton* Salir;

  protected:
    void on_show() override;
    void on_close() override;

  private:
    void CargaParametros();
    void CargaLiquidacion();
    void mostrar();
    void cancelar();
    void exportar();
    void set_parameters_enabled(bool on);
    void sort_by(int column);

    Settlement settlement_;
};

}  // namespace velmor::client::collections
