/*
 * Builds a window of a toolbar, a bold date label and a grid over a query model, and fills it for
 * one operation date. The constructor wires the widgets and binds the model before the query has
 * run; on_show then sets the label, runs the query and selects the first row. The two arrow
 * buttons go through move_by, which changes the grid's selected row and leaves the model alone.
 */
#include "client/shell/ui/visits_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/shell/tables.h"
#include "platform/ui/messages.h"

namespace velmor::client {
std::vector<ui::GridColumn> visitas_columns() {
    return ui::parse_grid_columns({
        "FECHA\t11\tFecha",
        "NOMBRE\t25\tCliente",
        "HORA_INICIO\t10\tHora Ini",
        "HORA_FIN\t10\tHora Fin",
        "INEFECTIVA\t1\tInef.C",
        "INEFECTIVA2\t1\tInef.P",
        "COBROS_TOTAL\t11\tCobros $",
        "PEDIDOS_TOTAL\t11\tPedidos $",
        "MOTIVO_COBRO\t16\tMotivoC",
        "MOTIVO_PEDIDO\t16\tMotivoP",
    });
}

VisitsWindow::VisitsWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Visitas"), parent),
      visits(visitas_columns()),
      grid(new QTableView(this)),
      lblFechaOperacion(new QLabel(this)) {
    setObjectName(QStringLiteral("TfmVisitas"));
    auto* tools = new QToolBar(this);
    Anterior = tool_button(tools, "Anterior", QStringLiteral("Anterior"), QStyle::SP_ArrowUp);
    Siguiente = tool_button(tools, "Siguiente", QStringLiteral("Siguiente"), QStyle::SP_ArrowDown);
    Inicio = tool_button(tools, "Inicio", QStringLiteral("Inicio"), QStyle::SP_DialogCloseButton);
    lblFechaOperacion->setObjectName(QStringLiteral("lblFechaOperacion"));
    QFont bold = lblFechaOperacion->font();
    bold.setBold(true);
    lblFechaOperacion->setFont(bold);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    ui::bind_grid(*grid, visits);
    body()->insertWidget(0, tools);
    body()->addWidget(lblFechaOperacion);
    body()->addWidget(grid, 1);
    track(visits);
    connect(Anterior, &QToolButton::clicked, this, [this] { move_by(-1); });
    connect(Siguiente, &QToolButton::clicked, this, [this] { move_by(1); });
    connect(Inicio, &QToolButton::clicked, this, &QDialog::accept);
}

void VisitsWindow::on_show() {
    const text::Date& date = values().FechaOperacion.date;
    lblFechaOperacion->setText(QStringLiteral("Fecha de operación: ") +
                               QString::fromStdString(text::format_ddmmyyyy(date)));
    // A failed query ends in a message box and the window stays open; the row count below then
    // decides whether a row is selected.
    try {
        tables::visitas::open_of_date(transaction(), date, visits);
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    if (visits.rowCount() > 0)
        grid->selectRow(0);
}

void VisitsWindow::move_by(int rows) {
    // Without a current row the move counts from row 0, so a first step down lands on row 1.
    const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    // The ends hold: with 5 rows, a step of 1 from row 4 stays on 4, and a step of -1 from row 0
    // stays on 0.
    const int target = std::clamp(current + rows, 0, visits.rowCount() - 1);
    if (target >= 0)
        grid->selectRow(target);
}

}  // namespace velmor::client
