/*
 * Shows a settlement of collections by seller, customer zone and period, with a summary per form
 * of payment. The window gathers the choices and hands them to settlement_, then reads the
 * listing, the summary and the totals back from it, all within the window's transaction. A search
 * that finds something locks the parameters until Cancelar reloads them, so the rows on screen
 * keep matching the choices above them. Printing works from the settlement's process id, while the
 * export takes the rows of the grid model as they are sorted.
 */
#include "client/collections/ui/settlement_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

#include "client/database_server.h"
#include "client/reports/tickets.h"
#include "platform/files/files.h"
#include "platform/report/value.h"
#include "platform/ui/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

namespace {

// A drop-down of texts where NULL is a value of its own (shown empty).
void fill(QComboBox* combo, const std::vector<std::optional<std::string>>& values,
          const QVariant& keep) {
    // Clearing drops the current choice, so the caller must have copied it into keep beforehand.
    combo->clear();
    for (const std::optional<std::string>& v : values)
        combo->addItem(v ? QString::fromStdString(*v) : QString(),
                       v ? QVariant(QString::fromStdString(*v)) : QVariant());
    // Without a match for keep the first entry is chosen, or none when the list is empty.
    int index = combo->count() > 0 ? 0 : -1;
    // The validity test keeps the NULL entry apart from an empty text. On the first load keep is
    // invalid, because the combo was empty, and so the NULL entry is chosen if the list has one.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == keep && keep.isValid() == combo->itemData(i).isValid())
            index = i;
    combo->setCurrentIndex(index);
}

// Gives nullopt both for the NULL entry and for a combo with nothing selected; the search can't
// tell one from the other.
std::optional<std::string> chosen(const QComboBox* combo) {
    const QVariant v = combo->currentData();
    if (combo->currentIndex() < 0 || !v.isValid())
        return std::nullopt;
    return v.toString().toStdString();
}

// Passes on whichever alternative the cell holds with its type kept, so an amount reaches the
// sheet as an amount and not as text. Every alternative of ui::Cell has to convert to
// report::Value, or this doesn't compile.
report::Value value_of(const ui::Cell& cell) {
    return std::visit([](const auto& x) -> report::Value { return x; }, cell);
}

}  // namespace

// Titles and cells are both taken by walking grid_columns(), which keeps each value under its own
// title. "Fecha~Pago", for one, becomes "Fecha Pago". A model without rows still gives its titles,
// so an empty listing can be exported.
report::DataSet listado_mostrado(const ui::QueryModel& model) {
    report::DataSet shown;
    for (const ui::GridColumn& c : model.grid_columns()) {
        std::string title = c.title;
        std::replace(title.begin(), title.end(), '~', ' ');
        shown.columns.push_back(title);
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        std::vector<report::Value> row;
        for (const ui::GridColumn& c : model.grid_columns())
            row.push_back(value_of(model.value(r, c.field)));
        shown.rows.push_back(std::move(row));
    }
    return shown;
}

// The order here is also the order of the exported sheet and the numbering sort_by receives:
// IMPORTE_PAGO is column 6, counting from 0.
std::vector<ui::GridColumn> liquidacion_columns() {
    return ui::parse_grid_columns({
        "NOMBRE_CLIENTE\t20\tNombre del Cliente",
        "FOLIO_FACTURA\t10\tFactura",
        "FECHA_COBRO\t15\tFecha~Pago",
        "FORMA_COBRO\t10\tForma de~Pago",
        "CHEQUE_BANCO\t15\tNo. Cheque~/Banco",
        "REFERENCIA\t15\tReferencia",
        "IMPORTE_PAGO\t15\tImporte~Pagado($)",
        "FOLIO_COBRO\t10\tRecibo de Pago",
        "SINCRONIZADO\t5\tSincronizado",
    });
}

std::vector<ui::GridColumn> resumen_columns() {
    return ui::parse_grid_columns({"FORMA_COBRO\t15\tMedio~de Pago", "NUMERO\t10\tNúmero~de Pagos",
                                   "IMPORTE_PAGO\t12\tMonto"});
}

SettlementWindow::SettlementWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context,
                   QStringLiteral("Relación de facturas por aplicar y avisos de cobro en ruta"),
                   parent),
      dsLiquidacionCobranza(liquidacion_columns()),
      dsFormasCobro(resumen_columns()),
      settlement_(transaction()) {
    setObjectName(QStringLiteral("TfmLiquidacionCobranza"));
    auto* tools = new QToolBar(this);
    Imprimir = tool_button(tools, "Imprimir", QStringLiteral("Imprimir"), QStyle::SP_FileIcon);
    Exportar = tool_button(tools, "Exportar", QStringLiteral("Exportar a Excel"),
                           QStyle::SP_DialogSaveButton);
    Salir = tool_button(tools, "Salir", QStringLiteral("Salir"), QStyle::SP_DialogCloseButton);
    body()->insertWidget(0, tools);

    auto* params = new QGroupBox(QStringLiteral("Parámetros iniciales:"), this);
    // Two rows: the choices, then the period and its buttons, so that neither is cut on a
    // narrow screen.
    auto* rows = new QVBoxLayout(params);
    auto* row = new QHBoxLayout;
    auto* period = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(period);
    cbVendedor = new QComboBox(params);
    cbVendedor->setObjectName(QStringLiteral("cbVendedor"));
    cbZona = new QComboBox(params);
    cbZona->setObjectName(QStringLiteral("cbZona"));
    dtInicial = ui::date_edit(params, "dtInicial");
    dtFinal = ui::date_edit(params, "dtFinal");
    btnMostrar = new QPushButton(QStringLiteral("Mostrar"), params);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), params);
    row->addWidget(new QLabel(QStringLiteral("Vendedor:"), params));
    row->addWidget(cbVendedor, 1);
    row->addWidget(new QLabel(QStringLiteral("Zona de cliente:"), params));
    row->addWidget(cbZona, 1);
    period->addWidget(new QLabel(QStringLiteral("Periodo:"), params));
    period->addWidget(dtInicial);
    period->addWidget(new QLabel(QStringLiteral("al"), params));
    period->addWidget(dtFinal);
    period->addStretch(1);
    period->addWidget(btnMostrar);
    period->addWidget(btnCancelar);
    body()->addWidget(params);
    auto* clock = new QHBoxLayout;
    lblFecha = new QLabel(this);
    lblFecha->setObjectName(QStringLiteral("lblFecha"));
    lblHora = new QLabel(this);
    lblHora->setObjectName(QStringLiteral("lblHora"));
    clock->addWidget(lblFecha);
    clock->addWidget(lblHora);
    clock->addStretch(1);
    body()->addLayout(clock);

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("dbgLiquidacion"));
    ui::bind_grid(*grid, dsLiquidacionCobranza);
    // Qt's own sorting stays off because sort_by decides the direction; the headers are made
    // clickable separately so that they still report the click.
    grid->setSortingEnabled(false);
    grid->horizontalHeader()->setSectionsClickable(true);
    body()->addWidget(grid, 1);
    lblPieImporte = new QLabel(this);
    lblPieImporte->setObjectName(QStringLiteral("lblPieImporte"));
    lblPieImporte->setToolTip(QStringLiteral("Importe pagado total"));
    body()->addWidget(lblPieImporte, 0, Qt::AlignRight);

    auto* summary = new QGroupBox(QStringLiteral("Resumen"), this);
    auto* summary_layout = new QVBoxLayout(summary);
    gridResumen = new QTableView(summary);
    gridResumen->setObjectName(QStringLiteral("dbgResumen"));
    ui::bind_grid(*gridResumen, dsFormasCobro);
    summary_layout->addWidget(gridResumen);
    auto* feet = new QHBoxLayout;
    lblPieNumero = new QLabel(summary);
    lblPieMonto = new QLabel(summary);
    lblPieNumero->setToolTip(QStringLiteral("Número de pagos"));
    lblPieMonto->setToolTip(QStringLiteral("Monto total"));
    feet->addStretch(1);
    feet->addWidget(lblPieNumero);
    feet->addWidget(lblPieMonto);
    summary_layout->addLayout(feet);
    body()->addWidget(summary);
    track(dsLiquidacionCobranza);
    track(dsFormasCobro);

    // The three hooks get their defaults here and can be replaced from outside before they are
    // used. this->context() is spelled out because the constructor's parameter hides the
    // accessor's name.
    imprime = [this](db::Transaction& t, std::int64_t id) {
        show_outcome(imprime_liquidacion(t, id, this->context().database));
    };
    // A cancelled dialog gives an empty name, which becomes the empty path that exportar takes as
    // nothing chosen. The filter is passed with its length, so it needs no terminating null.
    elige_archivo = [this]() -> std::filesystem::path {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Exportar a Excel"),
            QString::fromStdString(files::program_dir().string()),
            QString::fromUtf8(kExcelFilter.data(), static_cast<int>(kExcelFilter.size())));
        return file.toStdString();
    };
    abre_archivo = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    connect(btnMostrar, &QPushButton::clicked, this, [this] { mostrar(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { cancelar(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sort_by(column); });
    // Without an active transaction there is no settlement to read, so the click does nothing. The
    // hook is tested too, as calling an empty std::function throws.
    connect(Imprimir, &QToolButton::clicked, this, [this] {
        if (imprime && transaction().is_active())
            imprime(transaction(), settlement_.IdProceso());
    });
    connect(Exportar, &QToolButton::clicked, this, [this] { exportar(); });
    connect(Salir, &QToolButton::clicked, this, &QDialog::accept);
}

// The settlement is started before anything is read from it; the lists and the listing follow once
// the period has its default, the server's day at both ends.
void SettlementWindow::on_show() {
    try {
        settlement_.Inicia();
        const text::Date d = server_date(transaction());
        dtInicial->setDate(ui::to_qdate(d));
        dtFinal->setDate(ui::to_qdate(d));
        CargaParametros();
        CargaLiquidacion();
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    // Outside the try, so the parameters are usable after a failed load, and also when the window
    // is shown again after a search had locked them.
    set_parameters_enabled(true);
}

// The sort direction is kept in settlement_ and outlives the closing, so it is reset for the next
// time this same window is shown.
void SettlementWindow::on_close() {
    settlement_.reinicia_orden();
}

void SettlementWindow::CargaParametros() {
    // Both choices are copied before the reload, since fill empties the combos and would lose
    // them.
    const QVariant vendedor = cbVendedor->currentData();
    const QVariant zona = cbZona->currentData();
    settlement_.CargaParametros();
    fill(cbVendedor, settlement_.vendedores(), vendedor);
    fill(cbZona, settlement_.zonas(), zona);
    // Date and time come from a single reading of the server's clock, so they can't fall on either
    // side of midnight.
    const text::DateTime t = server_timestamp(transaction());
    lblFecha->setText(QStringLiteral("Fecha:  ") +
                      QString::fromStdString(text::format_ddmmyyyy(t.date)));
    lblHora->setText(QStringLiteral("Hora:   ") +
                     QString::fromStdString(text::format_hhmmss(t.time)));
}

// Refreshes both grids and the three footers together, and has to run after every change in
// settlement_. The totals are asked of settlement_ and not added up from the grids: payments of
// 100.00 and 40.50 show 140.50, 2 and 140.50.
void SettlementWindow::CargaLiquidacion() {
    db::Statement rows = settlement_.listado();
    dsLiquidacionCobranza.open(rows);
    db::Statement per_form = settlement_.resumen();
    dsFormasCobro.open(per_form);
    const Settlement::Totales t = settlement_.totales();
    lblPieImporte->setText(QString::fromStdString(report::format_value(t.importe, "#,##0.00")));
    lblPieNumero->setText(QString::fromStdString(report::format_value(t.numero, "#,##0")));
    lblPieMonto->setText(
        QString::fromStdString(report::format_value(t.importe_formas, "#,##0.00")));
}

// btnCancelar is left out on purpose: with the rest locked, it is the way to open them again.
void SettlementWindow::set_parameters_enabled(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbVendedor, cbZona, btnMostrar, dtInicial, dtFinal})
        w->setEnabled(on);
}

void SettlementWindow::mostrar() {
    try {
        const bool found =
            settlement_.Mostrar(chosen(cbZona), chosen(cbVendedor),
                                ui::from_qdate(dtInicial->date()), ui::from_qdate(dtFinal->date()));
        // The listing is reloaded even when nothing was found, so the rows of an earlier search
        // don't stay under the new parameters.
        if (!found)
            ui::information(kNoInvoicesText);
        CargaLiquidacion();
        // Locked only once the listing has loaded; if that throws, the choices stay open for
        // another try.
        if (found)
            set_parameters_enabled(false);
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

// The parameters are reloaded first, keeping the choices that still exist, and the listing after
// them, which leaves the grid empty.
void SettlementWindow::cancelar() {
    try {
        CargaParametros();
        CargaLiquidacion();
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    set_parameters_enabled(true);
}

// settlement_ is asked exactly once per click because the asking itself moves the direction on:
// the first click sorts descending, the second ascending. It isn't told the column, so the
// alternation carries over from one column to another.
void SettlementWindow::sort_by(int column) {
    const Qt::SortOrder order =
        settlement_.siguiente_orden_ascendente() ? Qt::AscendingOrder : Qt::DescendingOrder;
    dsLiquidacionCobranza.sort(column, order);
    // With Qt's sorting off the header doesn't draw the arrow by itself.
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSortIndicator(column, order);
}

void SettlementWindow::exportar() {
    if (!elige_archivo)
        return;
    const std::filesystem::path file = elige_archivo();
    if (file.empty())
        return;
    try {
        const ReportOutcome exported =
            exporta_liquidacion(listado_mostrado(dsLiquidacionCobranza), file);
        // show_outcome goes first so that the notice is seen before the viewer opens; the file is
        // opened only if it returns true.
        if (show_outcome(exported) && abre_archivo)
            abre_archivo(exported.file);
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

}  // namespace velmor::client::collections
