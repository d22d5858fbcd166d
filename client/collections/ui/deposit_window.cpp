/*
 * Composes a new deposit from collections that the user ticks in a grid. on_show() starts the
 * deposit and fills the lists, choosing a form of collection reloads the columns and candidate
 * rows, and each tick goes straight to deposit_, from which the totals are read again. The
 * selection is thus held by deposit_ and the grid is a view of it that can be reloaded. While
 * loading_ is set, the signals caused by filling the widgets are ignored. A deposit id of 0 means
 * that no deposit was started, and then loading, totals and saving do nothing.
 */
#include "client/collections/ui/deposit_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

#include "platform/ui/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

// The cheque, bank and reference columns appear when the form of collection uses them. SELECCIONAR
// must stay last, because seleccionar_column() finds it by position: with cheque and bank there
// are 5 + 2 + 1 = 8 columns and it has index 7.
std::vector<ui::GridColumn> deposito_columns(const CamposForma& columnas) {
    std::vector<ui::GridColumn> c = ui::parse_grid_columns(
        {"FECHA\t10\tFecha", "CLIENTE\t18\tCliente", "FOLIO\t9\tFolio-ticket",
         "FOLIO_FACTURA\t9\tFactura", "IMPORTE\t10\tImporte"});
    if (columnas.cheque)
        c.push_back(ui::parse_grid_column("NO_CHEQUE\t10\tNo. de cheque"));
    if (columnas.banco)
        c.push_back(ui::parse_grid_column("BANCO\t10\tBanco"));
    if (columnas.referencia)
        c.push_back(ui::parse_grid_column("REFERENCIA\t9\tReferencia"));
    c.push_back(ui::parse_grid_column("SELECCIONAR\t1\tSeleccionar"));
    return c;
}

// The base class is built before the members, so transaction() can already be used to create
// deposit_.
DepositWindow::DepositWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Nuevo depósito"), parent), deposit_(transaction()) {
    setObjectName(QStringLiteral("TfmNuevoDeposito"));
    auto* tools = new QToolBar(this);
    Guardar = tool_button(tools, "Guardar", QStringLiteral("Guardar"), QStyle::SP_DialogSaveButton);
    Cancelar =
        tool_button(tools, "Cancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    body()->insertWidget(0, tools);
    auto* form = new QFormLayout;
    dtFecha = ui::date_edit(this, "dtFecha");
    cbFormaCobro = new QComboBox(this);
    cbFormaCobro->setObjectName(QStringLiteral("cbFormaCobro"));
    cbCuentaBancaria = new QComboBox(this);
    cbCuentaBancaria->setObjectName(QStringLiteral("cbCuentaBancaria"));
    dbReferencia = line_field(this, "dbReferencia", kLargoReferenciaDeposito);
    dbDescripcion = line_field(this, "dbDescripcion", kLargoDescripcionDeposito);
    form->addRow(QStringLiteral("Fecha:"), dtFecha);
    form->addRow(QStringLiteral("Forma cobro:"), cbFormaCobro);
    form->addRow(QStringLiteral("Cuenta bancaria:"), cbCuentaBancaria);
    form->addRow(QStringLiteral("Referencia:"), dbReferencia);
    form->addRow(QStringLiteral("Descripción:"), dbDescripcion);
    body()->addLayout(form);
    lblFormaCobro = new QLabel(this);
    lblFormaCobro->setObjectName(QStringLiteral("lblFormaCobro"));
    body()->addWidget(lblFormaCobro);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("dbgCobros"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    body()->addWidget(grid, 1);
    auto* totals = new QHBoxLayout;
    lblImporte = new QLabel(QStringLiteral("0.00"), this);
    lblImporte->setObjectName(QStringLiteral("lblImporte"));
    lblNCobros = new QLabel(QStringLiteral("0"), this);
    lblNCobros->setObjectName(QStringLiteral("lblNCobros"));
    totals->addWidget(new QLabel(QStringLiteral("Importe:"), this));
    totals->addWidget(lblImporte);
    totals->addWidget(lblNCobros);
    totals->addWidget(new QLabel(QStringLiteral("cobros seleccionados"), this));
    totals->addStretch(1);
    body()->addLayout(totals);

    // This signal also comes when code clears or fills the list, which is why forma_elegida()
    // checks loading_ and the empty name.
    connect(cbFormaCobro, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { forma_elegida(text); });
    // Raised for every cell set by code too; cell_changed() lets through just the ticks made by
    // the user.
    connect(grid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { cell_changed(row, column); });
    connect(grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!loading_)
            ActualizaTotales();
    });
    connect(Guardar, &QToolButton::clicked, this, [this] { guardar(); });
    // Cancelling asks nothing; on_close() then ends the deposit.
    connect(Cancelar, &QToolButton::clicked, this, &QDialog::reject);
}

// Before the columns are configured this gives -1, which matches no cell.
int DepositWindow::seleccionar_column() const {
    return static_cast<int>(columns_.size()) - 1;
}

void DepositWindow::on_show() {
    // Held through the whole filling, so that clearing the lists and adding the first form does
    // not count as a choice by the user.
    loading_ = true;
    cbFormaCobro->clear();
    cbCuentaBancaria->clear();
    dbReferencia->clear();
    dbDescripcion->clear();
    lblFormaCobro->clear();
    lblImporte->setText(QStringLiteral("0.00"));
    lblNCobros->setText(QStringLiteral("0"));
    try {
        // The deposit is started before anything is read from it. If this or a later step fails,
        // the message is shown and the window stays open.
        deposit_.IniciaDeposito();
        for (const std::string& n : deposit_.formas_cobro())
            cbFormaCobro->addItem(QString::fromStdString(n));
        for (const std::string& n : deposit_.cuentas_bancarias())
            cbCuentaBancaria->addItem(QString::fromStdString(n));
        // Adding to an empty list selects its first item; -1 takes that back, so the form and the
        // account must be chosen on purpose.
        cbFormaCobro->setCurrentIndex(-1);
        cbCuentaBancaria->setCurrentIndex(-1);
        dtFecha->setDate(ui::to_qdate(deposit_.hoy()));
    } catch (const std::exception& e) {
        ui::information(std::string(kErrorInicial) + e.what());
    }
    // The date stays locked until a form that permits another date is chosen in forma_elegida().
    dtFecha->setEnabled(false);
    loading_ = false;
    // The columns come first, because carga_candidatos() reads and places the values by columns_.
    ConfiguraColumnas();
    carga_candidatos();
}

void DepositWindow::on_close() {
    deposit_.Cierra();
}

// Rebuilds the columns for the current form of collection. It has to be followed by
// carga_candidatos(), since the cells of the previous layout may no longer match their columns.
void DepositWindow::ConfiguraColumnas() {
    columns_ = deposito_columns(deposit_.columnas());
    grid->setColumnCount(static_cast<int>(columns_.size()));
    QStringList titles;
    for (const ui::GridColumn& c : columns_)
        titles << ui::grid_title(c.title);
    grid->setHorizontalHeaderLabels(titles);
    // At least the title's width: "Seleccionar" is a one-character column.
    const QFontMetrics metrics = grid->horizontalHeader()->fontMetrics();
    const int unit = metrics.horizontalAdvance(QLatin1Char('0'));
    // Takes the largest of the width in characters, 60 pixels and the title with its margin. With
    // digits 7 pixels wide, a column of 10 gets 10 * 7 + 16 = 86, while the one-character column
    // would get 23 and is widened by the other two limits.
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        grid->setColumnWidth(i, std::max({columns_[i].width * unit + 16, 60,
                                          metrics.horizontalAdvance(titles[i]) + 24}));
    grid->setFocus();
}

// Fills the grid again from the candidates of the deposit, ticks included. The model is a local
// helper that turns the rows into text; the cells keep their own copies.
void DepositWindow::carga_candidatos() {
    loading_ = true;
    // The table owns its items, so dropping the rows also deletes the old ones.
    grid->setRowCount(0);
    if (deposit_.IdDeposito() == 0) {
        loading_ = false;
        return;
    }
    try {
        db::Statement s = deposit_.candidatos();
        ui::QueryModel model(columns_);
        model.open(s);
        grid->setRowCount(model.rowCount());
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
                auto* item = new QTableWidgetItem;
                // The editable flag is left out, so the user can select cells but not type in
                // them.
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                if (c == seleccionar_column()) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    // The tick comes from the SELECCIONAR value of the row, so a reload shows the
                    // selection that deposit_ holds.
                    item->setCheckState(tables::is_yes(model.text_value(r, "SELECCIONAR"))
                                            ? Qt::Checked
                                            : Qt::Unchecked);
                    // The id of the detail row travels with its tick cell, and cell_changed() uses
                    // it to tell deposit_ which row is meant. A NULL id is stored as 0.
                    item->setData(Qt::UserRole,
                                  QVariant::fromValue<qlonglong>(
                                      model.int_value(r, "DEPOSITO_CC_DET_ID").value_or(0)));
                } else {
                    item->setText(QString::fromStdString(model.text_value(r, columns_[c].field)));
                }
                grid->setItem(r, c, item);
            }
        }
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    // Placed after the catch, so that ticks work again even when loading has failed.
    loading_ = false;
}

// Passes the chosen form to the deposit and then refreshes what depends on it. If the deposit does
// not take the form, the method ends before touching the date, the columns or the rows.
void DepositWindow::forma_elegida(const QString& nombre) {
    if (loading_ || nombre.isEmpty())
        return;
    try {
        deposit_.EligeFormaCobro(nombre.toStdString());
    } catch (const std::exception& e) {
        ui::information(e.what());
        return;
    }
    dtFecha->setEnabled(deposit_.fecha_habilitada());
    // When the form does not allow another date, one picked under an earlier form is replaced by
    // today's.
    if (!deposit_.fecha_habilitada()) {
        try {
            dtFecha->setDate(ui::to_qdate(deposit_.hoy()));
        } catch (const std::exception&) {
        }
    }
    // The order matters: the new form decides the columns, the columns shape the rows, and the
    // totals are read last.
    ConfiguraColumnas();
    carga_candidatos();
    lblFormaCobro->setText(QString::fromStdString(deposit_.forma_por_depositar()));
    ActualizaTotales();
}

// Sends a single tick to the deposit at once, so saving does not have to go through the grid.
void DepositWindow::cell_changed(int row, int column) {
    if (loading_ || column != seleccionar_column())
        return;
    QTableWidgetItem* item = grid->item(row, column);
    try {
        deposit_.Selecciona(item->data(Qt::UserRole).toLongLong(),
                            item->checkState() == Qt::Checked);
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    ActualizaTotales();
}

// Reads the sum and the count from the deposit instead of adding up the grid. Moving between cells
// calls it too, so it must bear being called with no deposit or after the transaction has ended.
void DepositWindow::ActualizaTotales() {
    if (deposit_.IdDeposito() == 0 || !transaction().is_active())
        return;
    try {
        const NewDeposit::Totales t = deposit_.ActualizaTotales();
        lblImporte->setText(QString::fromStdString(NewDeposit::texto_importe(t)));
        lblNCobros->setText(QString::fromStdString(NewDeposit::texto_cobros(t)));
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

// Sends the heading of the deposit; the ticked rows are already known to deposit_. The message is
// shown for success and refusal alike, and the window closes only when the deposit was saved.
void DepositWindow::guardar() {
    if (deposit_.IdDeposito() == 0 || !transaction().is_active())
        return;
    DatosDeposito d;
    d.fecha = ui::from_qdate(dtFecha->date());
    // The form and the account go by their visible names, and a list without a selection gives an
    // empty text.
    d.forma_cobro = cbFormaCobro->currentText().toStdString();
    d.cuenta_bancaria = cbCuentaBancaria->currentText().toStdString();
    d.referencia = text_of(dbReferencia);
    d.descripcion = text_of(dbDescripcion);
    const NewDeposit::Outcome saved = deposit_.GuardaDeposito(d);
    ui::information(saved.message);
    if (saved.saved) {
        accept();
        return;
    }
    const std::pair<CampoDeposito, QWidget*> inputs[] = {
        {CampoDeposito::Fecha, dtFecha},
        {CampoDeposito::FormaCobro, cbFormaCobro},
        {CampoDeposito::CuentaBancaria, cbCuentaBancaria},
        {CampoDeposito::Referencia, dbReferencia},
    };
    // A disabled input is passed over, which concerns the date while it is locked.
    for (const auto& [field, target] : inputs)
        if (field == saved.focus && target->isEnabled())
            target->setFocus();
    // After a refusal the rows and totals are read again, so the window shows the selection as the
    // deposit now has it.
    carga_candidatos();
    ActualizaTotales();
}

}  // namespace velmor::client::collections
