#pragma once
// "Visitas": the visits recorded on the operation date, in the order they were started.
#include "client/ui/client_window.h"
#include "platform/ui/grid_model.h"

class QLabel;
class QTableView;
class QToolButton;

namespace velmor::client {

inline constexpr std::string_view kVisitasQuery =
    "SELECT A.*, B.NOMBRE, C.MOTIVO MOTIVO_COBRO, D.MOTIVO MOTIVO_PEDIDO "
    "FROM KXRUTA_VISITAS A "
    "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS C ON C.MOTIVO_INEFECTIVA_ID = A.MOTIVO_INEFECTIVA_ID "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS D ON D.MOTIVO_INEFECTIVA_ID = A.MOTIVO_INEFECTIVA2_ID "
    "WHERE A.FECHA = :FECHA "
    "ORDER BY HORA_INICIO";

// The grid columns of the list.
std::vector<ui::GridColumn> visitas_columns();

// Opens the visits of a date into the model, in the transaction.
void CargaVisitas(db::Transaction& transaction, const text::Date& date, ui::QueryModel& model);

// Object name TfmVisitas.
class VisitsWindow : public ClientWindow {
    Q_OBJECT
  public:
    VisitsWindow(ClientContext& context, QWidget* parent = nullptr);

    ui::QueryModel visits;
    QTableView* grid;
    QLabel* lblFechaOperacion;
    QToolButton* Anterior;
    QToolButton* Siguiente;
    QToolButton* Inicio;

  protected:
    void on_show() override;

  private:
    void move_by(int rows);
};

}  // namespace velmor::client
