/*
 * Shows stored orders or quotes in one grid with the lines and amounts of the current one below,
 * and lets the user print, edit, delete or convert them. CargaDocumentos runs the query and
 * selects a row; currentRowChanged then drives load_lines, so the lower half follows the upper.
 * DocumentList serves both kinds through pedidos_, and its two subclasses add their own actions.
 * After an edit, a deletion or a conversion, reload_keeping_place restarts the window's
 * transaction and returns to the same document. Modo chooses the editor's transaction and IdVisita
 * the visible buttons, so the two have to agree.
 */
#include "client/sales/ui/lists/list_windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "client/reports/tickets.h"
#include "client/sales/ui/input_limits.h"
#include "client/visit/ui/document_editors.h"
#include "platform/text/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client::sales {

namespace {

// Shown columns only: current_id and current_text also read fields such as CLIENTE_ID by name, so
// the query has to return them.
std::vector<ui::GridColumn> list_columns() {
    return ui::parse_grid_columns({"ESTATUS\t1\tEst.", "FOLIO\t10\tFolio", "CLIENTE\t29\tCliente"});
}

// Shared by the line grid, the three amounts and the footer total; 1234.5 comes out as 1,234.50.
constexpr std::string_view kImporte = "#,##0.00";

// Units with the two decimals the editor shows them with; prices, discounts and amounts as
// amounts.
std::vector<ui::GridColumn> line_columns() {
    std::vector<ui::GridColumn> columns =
        ui::parse_grid_columns({"CLAVE_ARTICULO\t15\tClave", "NOMBRE\t20\tArtículo",
                                "UNIDADES\t10\tUnids.", "PRECIO_UNITARIO\t10\tP.Unit.",
                                "PCTJE_DSCTO\t10\tDscto", "PRECIO_TOTAL_NETO\t10\tImporte"});
    ui::set_grid_format(
        columns, {"UNIDADES", "PRECIO_UNITARIO", "PCTJE_DSCTO", "PRECIO_TOTAL_NETO"}, kImporte);
    return columns;
}

QPushButton* button(QWidget* parent, QVBoxLayout* layout, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    layout->addWidget(b);
    return b;
}

int current_row(const QTableView* view) {
    return view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

}  // namespace

// Builds everything the two kinds share. pedidos fixes the key field, the captions and, later,
// which queries run. btnModificar is only created here: each subclass connects it to its own check
// before the editor opens.
DocumentList::DocumentList(ClientContext& context, const QString& caption, bool pedidos,
                           QWidget* parent)
    : ClientWindow(context, caption, parent),
      dsPedidos(list_columns()),
      dsPedidoDet(line_columns()),
      pedidos_(pedidos),
      id_field_(pedidos ? "PEDIDO_ID" : "COTIZACION_ID") {
    tools_ = new QToolBar(this);
    Anterior = tool_button(tools_, "Anterior", QStringLiteral("Anterior"), QStyle::SP_ArrowBack);
    Regresar = tool_button(tools_, "Regresar", QStringLiteral("Regresar"), QStyle::SP_ArrowBack);
    body()->insertWidget(0, tools_);
    lblFechaOperacion = new QLabel(this);
    lblFechaOperacion->setObjectName(QStringLiteral("lblFechaOperacion"));
    body()->addWidget(lblFechaOperacion);
    body()->addWidget(
        new QLabel(pedidos ? QStringLiteral("Los valores del campo \"Est.\" N=No sincronizado, "
                                            "C=Sincronizado, D=Diferente")
                           : QStringLiteral("Los valores del campo \"Est.\" N=Normal, C=Cerrada"),
                   this));
    lblPreciosCIVA = new QLabel(QStringLiteral("Precios Unitarios C/IVA"), this);
    lblPreciosCIVA->setObjectName(QStringLiteral("lblPreciosCIVA"));
    body()->addWidget(lblPreciosCIVA);

    auto* filter = new QHBoxLayout;
    eFiltro = line_field(this, "eFiltro", lengths::kNombreCliente);
    filter->addWidget(eFiltro, 1);
    btnAplicarFiltro = new QPushButton(QStringLiteral("Aplicar Filtro"), this);
    filter->addWidget(btnAplicarFiltro);
    body()->addLayout(filter);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    ui::bind_grid(*grid, dsPedidos);
    left->addWidget(grid, 1);
    auto* feet = new QHBoxLayout;
    lblPieTitulo = new QLabel(this);
    lblPieTitulo->setObjectName(QStringLiteral("lblPieTitulo"));
    lblPieEstatus = new QLabel(this);
    lblPieFolio = new QLabel(this);
    feet->addWidget(lblPieTitulo);
    feet->addWidget(lblPieEstatus);
    feet->addSpacing(12);
    feet->addWidget(new QLabel(QStringLiteral("Total:"), this));
    feet->addWidget(lblPieFolio);
    feet->addStretch(1);
    left->addLayout(feet);
    middle->addLayout(left, 1);
    list_buttons_ = new QVBoxLayout;
    btnAnterior = button(this, list_buttons_, "btnAnterior", "Anterior");
    btnSiguiente = button(this, list_buttons_, "btnSiguiente", "Siguiente");
    btnImprimir =
        button(this, list_buttons_, "btnImprimir",
               pedidos ? "Imprimir ticket del pedido" : "Imprimir ticket de la cotización");
    btnModificar = button(this, list_buttons_, "btnModificar", "Modificar");
    middle->addLayout(list_buttons_);
    body()->addLayout(middle, 1);

    body()->addWidget(new QLabel(pedidos ? QStringLiteral("Detalle del pedido seleccionado:")
                                         : QStringLiteral("Detalle de la cotización seleccionado:"),
                                 this));
    auto* lines = new QHBoxLayout;
    gridDetalle = new QTableView(this);
    gridDetalle->setObjectName(QStringLiteral("wwDBGrid2"));
    ui::bind_grid(*gridDetalle, dsPedidoDet);
    lines->addWidget(gridDetalle, 1);
    auto* line_buttons = new QVBoxLayout;
    btnLineaAnterior = button(this, line_buttons, "btnLineaAnterior", "Anterior");
    btnLineaSiguiente = button(this, line_buttons, "btnLineaSiguiente", "Siguiente");
    line_buttons->addStretch(1);
    lines->addLayout(line_buttons);
    body()->addLayout(lines, 1);
    auto* totals = new QGridLayout;
    dbImporteNeto = new QLabel(this);
    dbImpuestos = new QLabel(this);
    dbTotal = new QLabel(this);
    totals->addWidget(new QLabel(QStringLiteral("Importe neto:"), this), 0, 0);
    totals->addWidget(dbImporteNeto, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Impuestos:"), this), 1, 0);
    totals->addWidget(dbImpuestos, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Total:"), this), 2, 0);
    totals->addWidget(dbTotal, 2, 1);
    body()->addLayout(totals);
    track(dsPedidos);
    track(dsPedidoDet);

    // A default action held in a std::function, which its callers test for being set. It spells
    // out this->context() because the constructor's parameter hides the method of that name.
    imprime_ticket = [this](std::int64_t id) {
        show_outcome(client::ImprimeTicket(pedidos_ ? ticket_pedido(id) : ticket_cotizacion(id),
                                           this->context().database));
    };
    abre_editor = [this](const EditorRequest& r) {
        if (!editors_)
            editors_ = std::make_unique<visit::DocumentEditors>(this->context(), this);
        editors_->open(pedidos_, *r.transaction, r.id, r.IdCliente, r.IdVisita, r.mode);
    };
    connect(eFiltro, &QLineEdit::returnPressed, this, [this] { CargaDocumentos(); });
    connect(btnAplicarFiltro, &QPushButton::clicked, this, [this] { CargaDocumentos(); });
    connect(btnAnterior, &QPushButton::clicked, this, [this] { move(grid, dsPedidos, -1); });
    connect(btnSiguiente, &QPushButton::clicked, this, [this] { move(grid, dsPedidos, 1); });
    connect(btnLineaAnterior, &QPushButton::clicked, this,
            [this] { move(gridDetalle, dsPedidoDet, -1); });
    connect(btnLineaSiguiente, &QPushButton::clicked, this,
            [this] { move(gridDetalle, dsPedidoDet, 1); });
    connect(btnImprimir, &QPushButton::clicked, this, [this] {
        if (current_id() != 0 && imprime_ticket)
            imprime_ticket(current_id());
    });
    // Connected after bind_grid because a QTableView gets a new selection model when its model is
    // set, and a connection made before would listen to the old one.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { load_lines(); });
    connect(Anterior, &QToolButton::clicked, this, &QDialog::accept);
    connect(Regresar, &QToolButton::clicked, this, &QDialog::accept);
}

DocumentList::~DocumentList() = default;

// Read anew for each query, so filter text typed but not yet applied takes effect at the next
// reload, such as the one after the editor closes.
FiltroDocumentos DocumentList::filtro() const {
    return {values().FechaOperacion.date, IdCliente, IdVisita, text_of(eFiltro)};
}

// 0 stands for no current row or a missing key; eliminar, convertir and the print button take it
// as nothing chosen.
std::int64_t DocumentList::current_id() const {
    const int row = current_row(grid);
    return row >= 0 ? dsPedidos.int_value(row, id_field_).value_or(0) : 0;
}

std::string DocumentList::current_text(std::string_view field) const {
    const int row = current_row(grid);
    return row >= 0 ? dsPedidos.text_value(row, field) : std::string();
}

// selectRow makes the row current, and the currentRowChanged signal loads its lines before this
// returns. When the id is not in the list, the current row stays as it was.
bool DocumentList::select_id(std::int64_t id) {
    const int row = dsPedidos.find_row(id_field_, id);
    if (row < 0)
        return false;
    grid->selectRow(row);
    return true;
}

void DocumentList::on_show() {
    lblFechaOperacion->setText(
        QStringLiteral("Fecha de operación: ") +
        QString::fromStdString(text::format_ddmmyyyy(values().FechaOperacion.date)));
    lblPreciosCIVA->setVisible(values().settings.shows_tax_included_notice());
    // Cleared before the query, so each showing starts from a list not narrowed by text.
    eFiltro->clear();
    CargaDocumentos();
    eFiltro->setFocus();
}

// Runs the list and the footer in one try, so a failure of either is told once and the selection
// and the lines are still brought up to date.
void DocumentList::CargaDocumentos() {
    try {
        if (!transaction().is_active())
            transaction().start();
        db::Statement list =
            pedidos_ ? lista_pedidos(reading(), filtro()) : lista_cotizaciones(reading(), filtro());
        dsPedidos.open(list);
        footer();
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    if (dsPedidos.rowCount() > 0)
        grid->selectRow(0);
    // Also called directly because an empty list gives no row to select: load_lines then clears
    // the lines and the amounts.
    load_lines();
}

// The id and the line's position are taken before the reload, which moves the selection to the
// first row. A document that is gone, as after a deletion, leaves the first row selected.
void DocumentList::reload_keeping_place() {
    const std::int64_t id = current_id();
    const int line = current_row(gridDetalle);
    // The own cycle starts again (the editor may have ended it).
    if (transaction().is_active())
        transaction().rollback();
    // The rollback above drops whatever this transaction had not committed, so work to be kept has
    // to be committed before this method is called.
    transaction().start();
    CargaDocumentos();
    // The order of the tests matters: select_id loads the document's lines, and only then is
    // rowCount theirs. With index 4 remembered and 4 lines left, 4 < 4 fails and the first line
    // stays selected.
    if (select_id(id) && line >= 0 && line < dsPedidoDet.rowCount())
        gridDetalle->selectRow(line);
}

// Runs at each change of the current row. Without one, the lines and the three amounts are
// emptied.
void DocumentList::load_lines() {
    const int row = current_row(grid);
    try {
        if (row < 0) {
            dsPedidoDet.clear();
        } else {
            db::Statement lines = pedidos_ ? lineas_pedido(reading(), current_id())
                                           : lineas_cotizacion(reading(), current_id());
            dsPedidoDet.open(lines);
        }
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
    if (dsPedidoDet.rowCount() > 0)
        gridDetalle->selectRow(0);
    // Amounts come from the document's row in the list and are not summed from the lines, so they
    // are shown even if reading the lines failed.
    const auto amount = [this, row](std::string_view field) {
        return row < 0
                   ? QString()
                   : QString::fromStdString(ui::cell_text(dsPedidos.value(row, field), kImporte));
    };
    dbImporteNeto->setText(amount("IMPORTE_NETO"));
    dbImpuestos->setText(amount("TOTAL_IMPUESTOS"));
    dbTotal->setText(amount("TOTAL"));
}

void DocumentList::footer() {
    const PieLista pie =
        pedidos_ ? pie_pedidos(reading(), filtro()) : pie_cotizaciones(reading(), filtro());
    lblPieFolio->setText(QString::fromStdString(ui::cell_text(ui::Cell(pie.total), kImporte)));
    // The footer takes neither the visit nor the date of the quotes into account: it says so.
    if (pedidos_)
        lblPieTitulo->setText(IdCliente != 0 ? QStringLiteral("Pedidos del cliente en el día "
                                                              "(todas sus visitas):")
                                             : QStringLiteral("Pedidos del día:"));
    else
        lblPieTitulo->setText(IdCliente != 0 ? QStringLiteral("Cotizaciones del cliente:")
                                             : QStringLiteral("Cotizaciones:"));
    lblPieEstatus->setText(QString::fromStdString(ui::cell_text(ui::Cell(pie.numero), "#,##0")));
}

void DocumentList::move(QTableView* view, const ui::QueryModel& model, int rows) {
    if (model.rowCount() == 0)
        return;
    // With 3 rows and the last one current, a step of 1 gives 3, clamped to 2. No current row
    // counts as row 0. An empty model has returned above because std::clamp needs a lower bound
    // not above its upper one.
    const int current = std::max(current_row(view), 0);
    view->selectRow(std::clamp(current + rows, 0, model.rowCount() - 1));
}

// From the main menu the editor gets the window's own transaction with mode Propia; otherwise it
// works on reading() with mode Visita. The list is read again even when nothing was changed, as no
// outcome comes back from abre_editor.
void DocumentList::open_editor(std::int64_t cliente_id) {
    if (!abre_editor)
        return;
    EditorRequest r;
    r.transaction = Modo == Mode::MainMenu ? &transaction() : &reading();
    r.id = current_id();
    r.IdCliente = cliente_id;
    r.IdVisita = IdVisita;
    r.mode =
        Modo == Mode::MainMenu ? visit::TransactionMode::Propia : visit::TransactionMode::Visita;
    abre_editor(r);
    reload_keeping_place();
}

OrdersWindow::OrdersWindow(ClientContext& context, QWidget* parent)
    : DocumentList(context, QStringLiteral("Pedidos"), true, parent) {
    setObjectName(QStringLiteral("TfmPedidos"));
    ModificarVisita =
        tool_button(toolbar(), "ModificarVisita", QStringLiteral("Modificar"), QStyle::SP_FileIcon);
    connect(btnModificar, &QPushButton::clicked, this, [this] { modificar(false); });
    connect(ModificarVisita, &QToolButton::clicked, this, [this] { modificar(true); });
    AjustaBotones();
}

// IdVisita of 0 means the main menu, with Anterior and printing; inside a visit Regresar and the
// toolbar's Modificar take their place. on_show does not call this, so it has to run again when
// IdVisita is set after construction.
void OrdersWindow::AjustaBotones() {
    const bool menu = IdVisita == 0;
    set_shown(Anterior, menu);
    btnImprimir->setVisible(menu);
    set_shown(Regresar, !menu);
    set_shown(ModificarVisita, !menu);
}

void OrdersWindow::modificar(bool visita) {
    if (const auto refused = ModificarPedido(current_id(), current_text("ESTATUS"))) {
        ui::information(*refused);
        return;
    }
    // The leading 0 keeps std::stoll from throwing on an empty text: no value gives "0" and so 0,
    // while 57 gives "057", read in base 10 as 57.
    const std::int64_t cliente = visita ? IdCliente : std::stoll("0" + current_text("CLIENTE_ID"));
    open_editor(cliente);
}

QuotesWindow::QuotesWindow(ClientContext& context, QWidget* parent)
    : DocumentList(context, QStringLiteral("Cotizaciones"), false, parent) {
    setObjectName(QStringLiteral("TfmCotizaciones"));
    btnEliminar = button(this, list_buttons(), "btnEliminar", "Eliminar Cotización");
    btnConvertir = button(this, list_buttons(), "btnConvertir", "Convertir a pedido");
    list_buttons()->addStretch(1);
    imprime_pedido = [this](std::int64_t id) {
        show_outcome(client::ImprimeTicket(ticket_pedido(id), this->context().database));
    };
    connect(btnModificar, &QPushButton::clicked, this, [this] { modificar(); });
    connect(btnEliminar, &QPushButton::clicked, this, [this] { eliminar(); });
    connect(btnConvertir, &QPushButton::clicked, this, [this] { convertir(); });
    AjustaBotones();
}

// Modifying is offered only from the main menu and converting only in a visit, whose IdVisita
// convertir passes on.
void QuotesWindow::AjustaBotones() {
    const bool menu = IdVisita == 0;
    set_shown(Anterior, menu);
    btnModificar->setVisible(menu);
    set_shown(Regresar, !menu);
    btnConvertir->setVisible(!menu);
    btnImprimir->setVisible(true);
}

void QuotesWindow::modificar() {
    if (const auto refused = ModificarCotizacion(current_id(), current_text("ESTATUS"))) {
        ui::information(*refused);
        return;
    }
    open_editor(std::stoll("0" + current_text("CLIENTE_ID")));
}

// Deletes on transaction() and only after a yes. A refusal shows its message and leaves the list
// as it is.
void QuotesWindow::eliminar() {
    const std::int64_t id = current_id();
    if (id == 0 || !ui::question(kPreguntaEliminarCotizacion))
        return;
    const QuoteOutcome deleted = EliminaCotizacion(transaction(), id);
    if (deleted.done)
        reload_keeping_place();
    else
        ui::information(deleted.message);
}

// Converts on reading() with the visit and the operation date. Once a quote is chosen, the list is
// read again whether or not the conversion succeeded.
void QuotesWindow::convertir() {
    const std::int64_t id = current_id();
    if (id == 0) {
        ui::information(kNoHayCotizaciones);
        return;
    }
    const QuoteOutcome converted =
        ConviertePedido(reading(), id, IdVisita, values().FechaOperacion.date);
    // The question comes first in the condition below, so it appears on each success, even where
    // the settings print no tickets.
    if (converted.done) {
        // The order is stored: a print failure changes nothing of it.
        if (ui::question(kCotizacionConvertida) && values().settings.prints_tickets() &&
            imprime_pedido)
            imprime_pedido(converted.pedido_id);
        // Called after a successful conversion whether or not the ticket was printed.
        if (deshabilita_cancelar)
            deshabilita_cancelar();
    } else {
        ui::information(converted.message);
    }
    reload_keeping_place();
}

}  // namespace velmor::client::sales
