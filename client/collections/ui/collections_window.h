#pragma once
// "Cobros" (objectName TfmCobros): the collections of the operation date, for all customers or one,
// all visits or one, with the selected collection's details and the totals. Read-only.
#include "client/collections/tables.h"
#include "client/shell/ui/client_window.h"
#include "platform/ui/grid_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace velmor::client::collections {

std::vector<ui::GridColumn> cobros_columns();

class CollectionsWindow : public ClientWindow {
    Q_OBJECT
  public:
    explicit CollectionsWindow(ClientContext& context, QWidget* parent = nullptr);

    std::int64_t IdCliente = 0;  // 0: all customers
    std::int64_t IdVisita = 0;   // 0: all visits

    // The datasets read in the given transaction (the visit's) until the window closes.
    void AsignaTransaccion(db::Transaction& transaction) { bound_ = &transaction; }

    ui::QueryModel dsCobros;
    QLabel* lblFechaOperacion;
    QLabel* lblLeyenda;
    QTableView* grid;
    QLineEdit* eFiltro;
    QPushButton* btnAplicarFiltro;
    QPushButton* btnAnterior;
    QPushButton* btnSiguiente;
    QToolButton* Inicio;
    // Footers of the ESTATUS, FOLIO and CLIENTE columns.
    QLabel* lblPieEstatus;
    QLabel* lblPieFolio;
    QLabel* lblPieCliente;
    QLabel* lblTotalAnticipo;
    QLabel* lblTotalCobro;
    // The selected row's details, by field.
    std::vector<std::pair<std::string, QLabel*>> detalle;

  protected:
    void on_show() override;
    void on_close() override { bound_ = nullptr; }

  private:
    db::Transaction& reading() { return bound_ ? *bound_ : transaction(); }
    FiltroCobros filtro() const;
    void CargaCobros();
    void aplica_filtro();
    void footer();
    void show_current();
    void move_by(int rows);

    db::Transaction* bound_ = nullptr;
};

}  // namespace velmor::client::collections
