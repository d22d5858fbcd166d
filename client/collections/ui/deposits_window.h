#pragma once
// "Depósitos" (objectName TfmDepositos): the deposits recorded between two dates, with their
// synchronisation state. Read-only.
#include "client/shell/ui/client_window.h"
#include "platform/ui/grid_model.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace velmor::client::collections {

std::vector<ui::GridColumn> depositos_columns();

class DepositsWindow : public ClientWindow {
    Q_OBJECT
  public:
    explicit DepositsWindow(ClientContext& context, QWidget* parent = nullptr);

    ui::QueryModel dsDepositos;
    QLabel* lblFechaOperacion;
    QDateEdit* dtDel;
    QDateEdit* dtAl;
    QPushButton* btnMostrar;
    QTableView* grid;
    QToolButton* Inicio;

  protected:
    void on_show() override;

  private:
    void Mostrar();
};

}  // namespace velmor::client::collections
