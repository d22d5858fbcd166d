/*
 * Builds three dialogs of the document editors: a document's totals, the breakdown of one line's
 * price, and the components of a kit, which can be changed. The first two only display what fill
 * gives them. The kit window works on the KitComponents handed over by set_line, and reload has to
 * follow before the grid shows its rows. An edit goes straight to that object, its refusal is
 * shown in a box, and the grid is then rebuilt from it. rows_ matches the grid row by row, except
 * for one extra row at the end while a new component is typed, and loading_ keeps the window's own
 * filling from being taken for typing.
 */
#include "client/sales/ui/small_windows.h"

#include <algorithm>

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/sales/ui/grid_keys.h"
#include "client/sales/ui/input_limits.h"
#include "platform/ui/grid_model.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::client::sales {
namespace {

using ui::q;

// Shows the refusal of a kit change; true when the change was made.
bool told(const KitOutcome& outcome) {
    // The box and the result are independent: callers go by done, so an outcome may carry a notice
    // and still count as made.
    if (outcome.notice)
        ui::show(*outcome.notice);
    return outcome.done;
}

// Amounts are aligned right so that their decimals line up, and read 0.00 until fill is called.
// The parent owns the label.
QLabel* value_label(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("0.00"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(100);
    return label;
}

}  // namespace

TotalsWindow::TotalsWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmTotales"));
    setWindowTitle(QStringLiteral("Ver totales"));
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so there is no close button. The dialog is left with Aceptar or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* group = new QGroupBox(QStringLiteral("Totales"), this);
    auto* form = new QFormLayout(group);
    lblSubtotal = value_label(group, "lblSubtotal");
    lblDscto = value_label(group, "lblDscto");
    lblImpteNeto = value_label(group, "lblImpteNeto");
    lblImptos = value_label(group, "lblImptos");
    lblTotal = value_label(group, "lblTotal");
    form->addRow(QStringLiteral("Subtotal"), lblSubtotal);
    form->addRow(QStringLiteral("- Descuento"), lblDscto);
    form->addRow(QStringLiteral("Importe neto"), lblImpteNeto);
    form->addRow(QStringLiteral("+ Impuestos"), lblImptos);
    form->addRow(QStringLiteral("Total"), lblTotal);
    btnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(btnAceptar, 0, Qt::AlignRight);
    connect(btnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for the caption in a title bar, whatever the window manager puts beside it.
    setMinimumWidth(std::max(320, fontMetrics().horizontalAdvance(windowTitle()) * 4));
}

// Nothing is added up here: the five figures are shown as they come and must already agree with
// each other.
void TotalsWindow::fill(const TotalesBox& box) {
    lblSubtotal->setText(q(box.subtotal));
    lblDscto->setText(q(box.descuento));
    lblImpteNeto->setText(q(box.importe_neto));
    lblImptos->setText(q(box.impuestos));
    lblTotal->setText(q(box.total));
}

PriceBreakdownWindow::PriceBreakdownWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmDesglosePrecioUnit"));
    setWindowTitle(QStringLiteral("Desglose precio artículo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* group = new QGroupBox(QStringLiteral("Desglose precio unitario"), this);
    auto* form = new QFormLayout(group);
    lbPrecioUnit = value_label(group, "lbPrecioUnit");
    lbDescuento = value_label(group, "lbDescuento");
    lbPrecioNeto = value_label(group, "lbPrecioNeto");
    lbImpuesto = value_label(group, "lbImpuesto");
    lbPrecioImpto = value_label(group, "lbPrecioImpto");
    form->addRow(QStringLiteral("Precio unitario:"), lbPrecioUnit);
    form->addRow(QStringLiteral("- Descuento"), lbDescuento);
    form->addRow(QStringLiteral("Precio neto:"), lbPrecioNeto);
    form->addRow(QStringLiteral("+ Impuesto:"), lbImpuesto);
    form->addRow(QStringLiteral("Precio c/ impuesto:"), lbPrecioImpto);
    Cerrar = new QToolButton(this);
    Cerrar->setObjectName(QStringLiteral("Image5"));
    Cerrar->setText(QStringLiteral("Cerrar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(Cerrar, 0, Qt::AlignRight);
    // Nothing can be edited here, so accept serves only to close the dialog.
    connect(Cerrar, &QToolButton::clicked, this, &QDialog::accept);
}

// The article's name replaces the caption set in the constructor, so the title tells which line is
// shown. The amounts are worked out by line_breakdown. Call it again for each line, since the
// labels keep the last one.
void PriceBreakdownWindow::fill(const DocumentLine& line) {
    setWindowTitle(q(line.articulo));
    const BreakdownTexts t = line_breakdown(line);
    lbPrecioUnit->setText(q(t.unit));
    lbDescuento->setText(q(t.descuento));
    lbPrecioNeto->setText(q(t.neto));
    lbImpuesto->setText(q(t.impuesto));
    lbPrecioImpto->setText(q(t.con_impuesto));
}

// Puts the window together without a kit. The handlers check components_ before they use it, so
// keys and buttons do nothing to a kit until set_line has given one.
KitComponentsWindow::KitComponentsWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Componentes del juego"),
                     QStringLiteral("Velmor en Ruta"), parent),
      eNombreJuego(new QLineEdit(this)),
      eUnidades(new QLineEdit(this)),
      lblUnidadeMedida(new QLabel(QStringLiteral("***"), this)),
      dbDetalle(new QTableWidget(this)),
      bttnAceptar(new QPushButton(QStringLiteral("&Aceptar"), this)) {
    setObjectName(QStringLiteral("TfmComponentes"));
    eNombreJuego->setObjectName(QStringLiteral("eNombreJuego"));
    eUnidades->setObjectName(QStringLiteral("eUnidades"));
    lblUnidadeMedida->setObjectName(QStringLiteral("lblUnidadeMedida"));
    // The kit's name and units belong to the document's line and are only shown here; what can be
    // changed is the list of components.
    eNombreJuego->setReadOnly(true);
    eUnidades->setReadOnly(true);
    auto* tools = new QToolBar(this);
    Reemplazar = new QToolButton(tools);
    Reemplazar->setObjectName(QStringLiteral("ToolButton3"));
    Reemplazar->setText(QStringLiteral("Reemplazar componente"));
    Reemplazar->setToolTip(QStringLiteral("Reemplazar componente"));
    tools->addWidget(Reemplazar);
    btnAgregar = new QToolButton(tools);
    btnAgregar->setObjectName(QStringLiteral("btnAgregar"));
    btnAgregar->setText(QStringLiteral("Agregar componente"));
    btnAgregar->setToolTip(QStringLiteral("Agregar componente"));
    tools->addWidget(btnAgregar);
    btnEliminar = new QToolButton(tools);
    btnEliminar->setObjectName(QStringLiteral("btnEliminar"));
    btnEliminar->setText(QStringLiteral("Eliminar"));
    tools->addWidget(btnEliminar);
    auto* head = new QFormLayout;
    head->addRow(QStringLiteral("Juego:"), eNombreJuego);
    auto* units = new QHBoxLayout;
    units->addWidget(eUnidades);
    units->addWidget(lblUnidadeMedida);
    head->addRow(QStringLiteral("Unidades:"), units);
    dbDetalle->setObjectName(QStringLiteral("dbDetalle"));
    // Column 0 is the article's key and column 3 the units, the two that can be typed in. The
    // numbers follow the column order below and have to change with it.
    dbDetalle->setItemDelegate(
        new LimitedCells({{0, lengths::kClaveArticulo}, {3, lengths::kUnidades}}, dbDetalle));
    // Lets eventFilter see the grid's keys before the grid handles them, which Enter and Insert
    // need.
    dbDetalle->installEventFilter(this);
    // Each entry holds field, width in characters and title, separated by tabs. The rest of the
    // window addresses the columns by position, 0 for the key up to 3 for the units, so their
    // order is fixed.
    const std::vector<ui::GridColumn> columns =
        ui::parse_grid_columns({"CLAVE_ARTICULO\t20\tArtículo (Clave)", "NOMBRE\t40\tNombre",
                                "UNIDAD_VENTA\t20\tU.Medida", "UNIDADES\t10\tUnidades"});
    dbDetalle->setColumnCount(static_cast<int>(columns.size()));
    const int em = dbDetalle->fontMetrics().averageCharWidth();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        dbDetalle->setHorizontalHeaderItem(c,
                                           new QTableWidgetItem(ui::grid_title(columns[c].title)));
        // Characters turned into pixels, plus 8 to spare: with an average character of 7 pixels,
        // the 20 of the key give 20 x 7 + 8 = 148.
        dbDetalle->setColumnWidth(c, columns[c].width * em + 8);
    }
    dbDetalle->setSelectionBehavior(QAbstractItemView::SelectRows);
    body()->addWidget(tools);
    body()->addLayout(head);
    body()->addWidget(dbDetalle, 1);
    body()->addWidget(bttnAceptar, 0, Qt::AlignRight);
    // Only closes the window. Each edit has already gone to components_ when it was made, so no
    // change waits for this button.
    connect(bttnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    // This signal also fires when the code itself sets items, which is why reload and add_row
    // raise loading_ around their work.
    connect(dbDetalle, &QTableWidget::cellChanged, this, &KitComponentsWindow::cell_changed);
    connect(btnAgregar, &QToolButton::clicked, this, &KitComponentsWindow::add_row);
    connect(btnEliminar, &QToolButton::clicked, this, [this] {
        // The order matters: no kit, or an id of 0 for no component, stops here before anything is
        // removed. The grid is read again only when the removal was made.
        if (components_ && current_id() && told(components_->remove(current_id())))
            reload();
    });
    connect(Reemplazar, &QToolButton::clicked, this, [this] {
        // The rule is asked before the picker opens, so the agent never chooses a replacement for
        // a component that may not be replaced.
        if (!components_ || !current_id() || !told(components_->may_replace(current_id())))
            return;
        // Without a picker, or when it returns 0 or less, nothing was chosen and the component
        // stays as it is.
        const std::int64_t chosen = elegir_reemplazo ? elegir_reemplazo() : 0;
        if (chosen > 0 && told(components_->replace(current_id(), chosen)))
            reload();
    });
}

// Keeps the pointer without owning it, so the kit's components must outlive their use here. The
// grid still has the previous rows until reload is called.
void KitComponentsWindow::set_line(KitComponents* components, const LineEditor::KitHeader& header) {
    components_ = components;
    eNombreJuego->setText(q(header.nombre));
    eUnidades->setText(q(header.unidades));
    lblUnidadeMedida->setText(q(header.unidad));
}

void KitComponentsWindow::reload() {
    // Without this flag the first units cell set below would reach cell_changed as an edit, which
    // calls set_units and then reload again, without end.
    loading_ = true;
    rows_ = components_ ? components_->rows() : std::vector<KitComponent>{};
    // Also removes the extra row of a component being typed: with 3 components and that row open,
    // the count goes from 4 back to 3.
    dbDetalle->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const KitComponent& k = rows_[r];
        const QString texts[] = {q(k.clave), q(k.nombre), q(k.unidad_venta),
                                 q(shortest(k.unidades))};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // For a component already in the kit only the units can be typed. Its article is
            // changed through "Reemplazar componente".
            if (c != 3)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // reloads do not pile up items.
            dbDetalle->setItem(r, c, item);
        }
    }
    loading_ = false;
}

// The id is 0 when no row is current and also on the row being typed, which is not a component
// yet. With 3 components, rows 0 to 2 have ids and row 3 gives 0.
std::int64_t KitComponentsWindow::current_id() const {
    const int row = dbDetalle->currentRow();
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].id : 0;
}

void KitComponentsWindow::add_row() {
    if (!components_)
        return;
    const int row = static_cast<int>(rows_.size());
    // The grid has more rows than components only while a new one is being typed. The agent is
    // taken back to that row, so there is never more than one.
    if (dbDetalle->rowCount() > row) {  // already there
        dbDetalle->setCurrentCell(row, 0);
        return;
    }
    // The new items must not count as typing: setting the first one would lead to add_typed, which
    // reads the units item before it exists.
    loading_ = true;
    dbDetalle->setRowCount(row + 1);
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem;
        // The name and the unit of measure are not typed; they appear with the reload once the
        // component has been added.
        if (c == 1 || c == 2)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        dbDetalle->setItem(row, c, item);
    }
    loading_ = false;
    dbDetalle->setFocus();
    dbDetalle->setCurrentCell(row, 0);
    dbDetalle->editItem(dbDetalle->item(row, 0));
}

// Runs after each change in the new row, and waits until both key and units are there, in
// whichever order they are typed. Spaces around them do not count. If the component is refused the
// row stays with its texts, so the agent can correct them.
void KitComponentsWindow::add_typed(int row) {
    const std::string clave = dbDetalle->item(row, 0)->text().trimmed().toStdString();
    const std::string units = dbDetalle->item(row, 3)->text().trimmed().toStdString();
    if (clave.empty() || units.empty())
        return;
    if (told(components_->add_by_key(clave, units)))
        reload();
}

// Enter has two meanings here, depending on where the focus is: in a cell's editor it goes on to
// the next cell, on the grid itself it leaves for Aceptar. Insert opens a new row only when no
// cell is being edited. All other keys go on to the base class.
bool KitComponentsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != dbDetalle || event->type() != QEvent::KeyPress)
        return ui::BaseWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != dbDetalle && dbDetalle->isAncestorOf(focus)) {
        // Enter the cell's editor passed on: the grid commits it first, then the next cell.
        if (enter) {
            // The zero timer runs once control is back in the event loop, so the move comes after
            // the grid has taken the typed value. Being tied to this window, it is dropped if the
            // window is destroyed first.
            QTimer::singleShot(0, this, [this] { move_to_next_cell(*dbDetalle); });
            return true;
        }
        return ui::BaseWindow::eventFilter(watched, event);
    }
    if (enter) {
        // Returning true below keeps this Enter from the grid and the dialog, so it only moves the
        // focus and a second Enter is needed to accept.
        bttnAceptar->setFocus();
        return true;
    }
    if (key->key() == Qt::Key_Insert) {
        add_row();
        return true;
    }
    return ui::BaseWindow::eventFilter(watched, event);
}

// Sorts the agent's edits by row: the row just past the known components is the one being added,
// and the rows before it are existing components, where only the units count. With 3 components,
// row 3 goes to add_typed and rows 0 to 2 to set_units.
void KitComponentsWindow::cell_changed(int row, int column) {
    if (loading_ || !components_)
        return;
    if (row == static_cast<int>(rows_.size())) {
        add_typed(row);
        return;
    }
    if (column != 3 || row >= static_cast<int>(rows_.size()))
        return;
    // The result is not looked at, because the grid is read again either way: after a refusal the
    // reload puts the old units back in the cell.
    told(components_->set_units(rows_[row].id, dbDetalle->item(row, column)->text().toStdString()));
    reload();
}

}  // namespace velmor::client::sales
