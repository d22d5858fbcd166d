/*
 * Lists the deposits of a period in a grid that follows one query model. Showing the window asks
 * the server for its current day, puts it at both ends of the period and runs the list; the
 * Mostrar button runs the same list with whatever dates are then on screen. Both use the window's
 * transaction and refill the same model, so the grid is bound just once, in the constructor.
 */
#include "client/collections/ui/deposits_window.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "client/collections/deposit.h"
#include "client/collections/tables.h"
#include "client/database_server.h"
#include "platform/ui/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

std::vector<ui::GridColumn> depositos_columns() {
    return ui::parse_grid_columns({"ESTATUS\t1\tEst.", "FECHA\t10\tFecha",
                                   "FORMA_COBRO\t20\tForma de cobro",
                                   "CUENTA_BAN\t20\tCuenta bancaria",
                                   "REFER_MOVTO_BANCARIO\t9\tReferencia", "IMPORTE\t10\tImporte"});
}

DepositsWindow::DepositsWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Depósitos"), parent), dsDepositos(depositos_columns()) {
    setObjectName(QStringLiteral("TfmDepositos"));
    auto* tools = new QToolBar(this);
    Inicio = tool_button(tools, "Inicio", QStringLiteral("Inicio"), QStyle::SP_DialogCloseButton);
    body()->insertWidget(0, tools);
    lblFechaOperacion = new QLabel(this);
    lblFechaOperacion->setObjectName(QStringLiteral("lblFechaOperacion"));
    body()->addWidget(lblFechaOperacion);
    auto* dates = new QHBoxLayout;
    dtDel = ui::date_edit(this, "dtDel");
    dtAl = ui::date_edit(this, "dtAl");
    btnMostrar = new QPushButton(QStringLiteral("Mostrar"), this);
    dates->addWidget(new QLabel(QStringLiteral("Del"), this));
    dates->addWidget(dtDel);
    dates->addWidget(new QLabel(QStringLiteral("al"), this));
    dates->addWidget(dtAl);
    dates->addWidget(btnMostrar);
    dates->addStretch(1);
    body()->addLayout(dates);
    body()->addWidget(new QLabel(
        QStringLiteral("Los valores del campo \"Est.\" N=No sincronizado, C=Sincronizado"), this));
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    ui::bind_grid(*grid, dsDepositos);
    body()->addWidget(grid, 1);
    track(dsDepositos);
    connect(btnMostrar, &QPushButton::clicked, this, [this] { Mostrar(); });
    connect(Inicio, &QToolButton::clicked, this, &QDialog::accept);
}

void DepositsWindow::on_show() {
    // This label shows the client's operation date, while the period below starts from the
    // server's date; the two are read separately and may differ.
    lblFechaOperacion->setText(
        QStringLiteral("Fecha de operación: ") +
        QString::fromStdString(text::format_ddmmyyyy(values().FechaOperacion.date)));
    try {
        const text::Date d = server_date(transaction());
        dtDel->setDate(ui::to_qdate(d));
        dtAl->setDate(ui::to_qdate(d));
        db::Statement list = tables::depositos_cc::list(transaction(), d, d);
        dsDepositos.open(list);
    } catch (const std::exception& e) {
        // The error may come with the transaction already ended, hence the test before rolling
        // back. After this the window stays open with no active transaction.
        if (transaction().is_active())
            transaction().rollback();
        ui::information(std::string(kErrorInicial) + e.what());
    }
}

void DepositsWindow::Mostrar() {
    try {
        // A failed opening leaves no active transaction, so one is started here before the list is
        // prepared.
        if (!transaction().is_active())
            transaction().start();
        db::Statement list = tables::depositos_cc::list(
            transaction(), ui::from_qdate(dtDel->date()), ui::from_qdate(dtAl->date()));
        // Opening the model again replaces the earlier rows; a period whose start is after its end
        // simply gives none.
        dsDepositos.open(list);
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

}  // namespace velmor::client::collections
