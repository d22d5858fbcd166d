/*
 * Lists the collections of the operation date with a text filter, the details of the current row
 * and the totals. CargaCobros() is the centre: showing the window and applying the filter both
 * lead to it, and it loads the rows and then the totals with the same filtro(). Selecting a row
 * raises currentRowChanged, which refreshes the details from the rows already loaded. Queries go
 * through reading(), that is the transaction given by the caller or else the window's own. The
 * caller has to set the customer, the visit and that transaction before showing the window, since
 * on_show() loads at once.
 */
#include "client/collections/ui/collections_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "platform/report/value.h"
#include "platform/text/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

// Each entry holds field, width in characters and title, separated by tabs: "FOLIO\t10\tFolio" is
// a ten-character column. The other fields of a row are not in the grid but in the details beside
// it.
std::vector<ui::GridColumn> cobros_columns() {
    return ui::parse_grid_columns({"ESTATUS\t1\tEst.", "FOLIO\t10\tFolio", "CLIENTE\t35\tCliente"});
}

CollectionsWindow::CollectionsWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Cobros"), parent), dsCobros(cobros_columns()) {
    setObjectName(QStringLiteral("TfmCobros"));
    auto* tools = new QToolBar(this);
    Inicio = tool_button(tools, "Inicio", QStringLiteral("Inicio"), QStyle::SP_DialogCloseButton);
    body()->insertWidget(0, tools);
    lblFechaOperacion = new QLabel(this);
    lblFechaOperacion->setObjectName(QStringLiteral("lblFechaOperacion"));
    lblLeyenda = new QLabel(QStringLiteral("Los valores del campo \"Est.\" N=No sincronizado, "
                                           "C=Sincronizado, D=Diferente"),
                            this);
    body()->addWidget(lblFechaOperacion);
    body()->addWidget(lblLeyenda);

    auto* filter = new QHBoxLayout;
    eFiltro = line_field(this, "eFiltro", 100);
    btnAplicarFiltro = new QPushButton(QStringLiteral("Aplicar Filtro"), this);
    btnAnterior = new QPushButton(QStringLiteral("Anterior"), this);
    btnSiguiente = new QPushButton(QStringLiteral("Siguiente"), this);
    filter->addWidget(eFiltro, 1);
    filter->addWidget(btnAplicarFiltro);
    filter->addWidget(btnAnterior);
    filter->addWidget(btnSiguiente);
    body()->addLayout(filter);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    // Has to come before the connection to selectionModel() below, since a view gets its selection
    // model together with its model.
    ui::bind_grid(*grid, dsCobros);
    left->addWidget(grid, 1);
    auto* feet = new QHBoxLayout;
    lblPieEstatus = new QLabel(this);
    lblPieFolio = new QLabel(this);
    lblPieCliente = new QLabel(this);
    lblPieEstatus->setToolTip(QStringLiteral("Número de cobros"));
    lblPieFolio->setToolTip(QStringLiteral("Total cobrado: importe más anticipo"));
    lblPieCliente->setToolTip(QStringLiteral("Total de anticipos de la lista"));
    feet->addWidget(lblPieEstatus);
    feet->addWidget(lblPieFolio);
    feet->addWidget(lblPieCliente);
    left->addLayout(feet);
    middle->addLayout(left, 1);

    auto* details = new QGridLayout;
    // The first text is both the column of the query and the object name of the value label;
    // show_current() reads the column by that name. A new detail needs an entry here and a column
    // in the list.
    const std::pair<const char*, const char*> fields[] = {
        {"CLIENTE", "Cliente:"},         {"FECHA", "Fecha:"},
        {"IMPORTE", "Importe:"},         {"FORMA_COBRO", "Forma cobro:"},
        {"APLICACION", "Aplicación:"},   {"DESCRIPCION", "Descripción:"},
        {"ANTICIPO", "Anticipo:"},       {"FOLIO_FACTURA", "Factura:"},
        {"NO_CHEQUE", "No. de cheque:"}, {"BANCO", "Banco:"},
        {"REFERENCIA", "Referencia:"},
    };
    int row = 0;
    for (const auto& [field, caption] : fields) {
        auto* value = new QLabel(this);
        value->setObjectName(QString::fromUtf8(field));
        details->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        // The counter moves on with the value, after the caption has used the same row. The eleven
        // fields take rows 0 to 10 and the two totals rows 11 and 12.
        details->addWidget(value, row++, 1);
        detalle.emplace_back(field, value);
    }
    lblTotalAnticipo = new QLabel(this);
    lblTotalCobro = new QLabel(this);
    details->addWidget(new QLabel(QStringLiteral("Total anticipo:"), this), row, 0);
    details->addWidget(lblTotalAnticipo, row++, 1);
    details->addWidget(new QLabel(QStringLiteral("Total cobro:"), this), row, 0);
    details->addWidget(lblTotalCobro, row++, 1);
    // Row 13 is empty and takes the spare height, which keeps the details together at the top.
    details->setRowStretch(row, 1);
    middle->addLayout(details);
    body()->addLayout(middle, 1);
    track(dsCobros);

    connect(eFiltro, &QLineEdit::returnPressed, this, [this] { aplica_filtro(); });
    connect(btnAplicarFiltro, &QPushButton::clicked, this, [this] { aplica_filtro(); });
    connect(btnAnterior, &QPushButton::clicked, this, [this] { move_by(-1); });
    connect(btnSiguiente, &QPushButton::clicked, this, [this] { move_by(1); });
    connect(Inicio, &QToolButton::clicked, this, &QDialog::accept);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_current(); });
}

// Built afresh from the window's state for each query. An id of 0 does not restrict the customer
// or the visit.
FiltroCobros CollectionsWindow::filtro() const {
    return {values().FechaOperacion.date, IdCliente, IdVisita, text_of(eFiltro)};
}

void CollectionsWindow::on_show() {
    lblFechaOperacion->setText(
        QStringLiteral("Fecha de operación: ") +
        QString::fromStdString(text::format_ddmmyyyy(values().FechaOperacion.date)));
    // Cleared before loading, so a window shown again starts with the whole list and not with the
    // last filter.
    eFiltro->clear();
    CargaCobros();
    eFiltro->setFocus();
}

void CollectionsWindow::CargaCobros() {
    try {
        db::Statement list = tables::cobros::list(reading(), filtro());
        dsCobros.open(list);
        footer();
    } catch (const db::Error& e) {
        ui::information(e.what());
    }
    // The first row is selected so that the details and the move buttons have a starting point; an
    // empty list has none.
    if (dsCobros.rowCount() > 0)
        grid->selectRow(0);
    // Called directly as well, because currentRowChanged may not come when the list is empty or
    // the current row stays the same, and the old details would remain.
    show_current();
}

void CollectionsWindow::aplica_filtro() {
    CargaCobros();
}

// The totals come from a query of their own, not from adding up the grid. The advances appear
// twice, in whole units under the grid and with two decimals in the details. The amount under the
// grid is importe_dia, while the one in the details is importe.
void CollectionsWindow::footer() {
    const TotalesCobros t = tables::cobros::totals(reading(), filtro());
    lblPieFolio->setText(
        QString::fromStdString("$" + report::format_value(t.importe_dia, "#,##0.00")));
    lblPieCliente->setText(QString::fromStdString(report::format_value(t.anticipo, "#,##0")));
    lblPieEstatus->setText(QString::number(t.cobros_dia));
    lblTotalAnticipo->setText(QString::fromStdString(t.anticipo.format(2, true)));
    lblTotalCobro->setText(QString::fromStdString(t.importe.format(2, true)));
}

// Without a current row every detail is emptied, so nothing of an earlier list stays visible.
void CollectionsWindow::show_current() {
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
    for (auto& [field, label] : detalle)
        label->setText(row >= 0 ? QString::fromStdString(dsCobros.text_value(row, field))
                                : QString());
}

// Moves the selection and stops at both ends: in a list of five, one step on from row 4 gives 5,
// which is brought back to 4. Without a current row it counts from row 0.
void CollectionsWindow::move_by(int rows) {
    // Needed for the clamp below, whose upper bound would be -1 in an empty list, under its lower
    // bound of 0.
    if (dsCobros.rowCount() == 0)
        return;
    const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    grid->selectRow(std::clamp(current + rows, 0, dsCobros.rowCount() - 1));
}

}  // namespace velmor::client::collections
