#pragma once
// "Visitas": the visits recorded on the operation date, in the order they were started.
#include "client/shell/ui/client_window.h"
#include "platform/ui/grid_model.h"

class QLabel;
class QTableView;
class QToolButton;

namespace velmor::client {

// The grid columns of the list.
std::vector<ui::GridColumn> visitas_columns();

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
