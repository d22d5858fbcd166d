/*
 * Builds and runs the modal window in which an order or a quote is captured: customer header,
 * article entry fields, line grid and totals. The caller hands it a transaction and ids through
 * prepare() and then calls run(); showing the window initializes the document, and run() returns
 * its id. The document's rules and data sit in a DocumentEditor, while this code forwards the
 * agent's actions to it and redraws from it with refresh(). Two pieces of state tie the handlers
 * together: loading_, which marks widget changes made by the code, and pending_, a grid edit
 * waiting to be applied. Closing is guarded until the editor agrees to save, cancel or close.
 */
#include "client/sales/ui/document_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/sales/folio.h"
#include "client/sales/ui/grid_keys.h"
#include "client/sales/ui/input_limits.h"
#include "client/sales/ui/line_window.h"
#include "client/sales/ui/notices.h"
#include "client/sales/ui/small_windows.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::client::sales {
namespace {

using ui::q;

// The hint serves as both caption and tooltip, so a button created with an empty hint needs its
// tooltip set afterwards. The button belongs to the bar, which deletes it.
QToolButton* tool(QToolBar* bar, const char* name, const char* hint, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::fromUtf8(hint));
    button->setIcon(bar->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}

void set_current(QTableView& grid, int row, int column) {
    grid.setCurrentIndex(grid.model()->index(row, column));
}

// The 0.00 is only a starting text; refresh() writes the real figures, right-aligned so that their
// decimals line up.
QLabel* amount(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("0.00"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(90);
    return label;
}

}  // namespace

DocumentWindow::DocumentWindow(ClientContext& context, const DocumentKind& kind, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr,
                     kind.pedido ? QStringLiteral("Pedido") : QStringLiteral("Cotización"),
                     QStringLiteral("Velmor en Ruta"), parent),
      context_(context),
      kind_(kind) {
    setObjectName(kind.pedido ? QStringLiteral("TfmPedido") : QStringLiteral("TfmCotizacion"));
    // From here on the window refuses to close until allow_close() is called, which happens once
    // the editor has agreed or when the document could not be opened.
    set_close_guard(true);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarSubOpciones"));
    Guardar = tool(bar, "ToolButton1", "Guardar", QStyle::SP_DialogSaveButton);
    Cancelar = tool(bar, "ToolButton2", "Cancelar", QStyle::SP_DialogCancelButton);

    auto* clientes = new QGroupBox(QStringLiteral("Clientes:"), this);
    auto* left = new QVBoxLayout(clientes);
    PanelAlmacen = new QWidget(clientes);
    PanelAlmacen->setObjectName(QStringLiteral("Panel4"));
    auto* almacen = new QFormLayout(PanelAlmacen);
    dbAlmacenes = new QComboBox(PanelAlmacen);
    dbAlmacenes->setObjectName(QStringLiteral("dbAlmacenes"));
    almacen->addRow(QStringLiteral("Almacén:"), dbAlmacenes);
    left->addWidget(PanelAlmacen);
    auto* form = new QFormLayout;
    // Kept as a member because on_show() hides whole rows of this form, label included, when the
    // document is a quote.
    header_form_ = form;
    dbFecha = new QLineEdit(clientes);
    dbFecha->setObjectName(QStringLiteral("dbFecha"));
    dbFecha->setEnabled(false);
    dbFolio = new QLineEdit(clientes);
    dbFolio->setObjectName(QStringLiteral("dbFolio"));
    dbFolio->setEnabled(false);
    dbCliente = new QLineEdit(clientes);
    dbCliente->setObjectName(QStringLiteral("dbCliente"));
    dbCliente->setEnabled(false);
    Consignatarios = new QPushButton(QStringLiteral("Consignatarios"), clientes);
    Consignatarios->setObjectName(QStringLiteral("Button1"));
    dbOrdenCompra = new QLineEdit(clientes);
    dbOrdenCompra->setObjectName(QStringLiteral("dbOrdenCompra"));
    dbOrdenCompra->setMaxLength(lengths::kOrdenCompra);
    cbSustituirImp = new QCheckBox(QStringLiteral("Sustituir impuesto"), clientes);
    cbSustituirImp->setObjectName(QStringLiteral("cbSustituirImp"));
    dbObservaciones = new QPlainTextEdit(clientes);
    dbObservaciones->setObjectName(QStringLiteral("dbObservaciones"));
    dbObservaciones->setMaximumHeight(70);
    limit_text(*dbObservaciones, lengths::kDescripcion);
    form->addRow(QStringLiteral("Fecha:"), dbFecha);
    form->addRow(QStringLiteral("Folio:"), dbFolio);
    form->addRow(QStringLiteral("Cliente:"), dbCliente);
    form->addRow(QString(), Consignatarios);
    form->addRow(QStringLiteral("Orden Compra:"), dbOrdenCompra);
    form->addRow(QString(), cbSustituirImp);
    form->addRow(QStringLiteral("Observaciones:"), dbObservaciones);
    lblSaldoVencer = amount(clientes, "lblSaldoVencer");
    lblSaldoVencido = amount(clientes, "lblSaldoVencido");
    lblSaldo = amount(clientes, "lblSaldo");
    lblLimite = amount(clientes, "lblLimite");
    lblDisponible = amount(clientes, "lblDisponible");
    form->addRow(QStringLiteral("Saldo vencer:"), lblSaldoVencer);
    form->addRow(QStringLiteral("Saldo vencido:"), lblSaldoVencido);
    form->addRow(QStringLiteral("Saldo total:"), lblSaldo);
    form->addRow(QStringLiteral("Límite crédito:"), lblLimite);
    form->addRow(QStringLiteral("Disponible:"), lblDisponible);
    left->addLayout(form);
    btnTotales = new QPushButton(QStringLiteral("Ver totales"), clientes);
    btnTotales->setObjectName(QStringLiteral("btnTotales"));
    left->addWidget(btnTotales);
    left->addStretch();

    auto* capture = new QHBoxLayout;
    eClaveArt = new QLineEdit(this);
    eClaveArt->setObjectName(QStringLiteral("eClaveArt"));
    // The limit is the sum of two lengths, so the field takes more than a bare article key.
    eClaveArt->setMaxLength(lengths::kCaptura + lengths::kClaveArticulo);
    eNombreArt = new QLineEdit(this);
    eNombreArt->setObjectName(QStringLiteral("eNombreArt"));
    eNombreArt->setMaxLength(lengths::kCaptura + lengths::kNombreBuscado);
    eNombreArt->setFocusPolicy(Qt::ClickFocus);  // skipped by Tab
    capture->addWidget(new QLabel(QStringLiteral("Clave de artículo:"), this));
    capture->addWidget(eClaveArt);
    capture->addWidget(new QLabel(QStringLiteral("Nombre:"), this));
    capture->addWidget(eNombreArt, 1);

    // The line buttons show their text under the icon, so the whole bar fits beside the
    // customer's column on a 1024-pixel screen.
    auto* lines_bar = new QToolBar(this);
    AgregarPartida =
        tool(lines_bar, "ToolButton3", "Agregar partida", QStyle::SP_FileDialogNewFolder);
    ModificarPartida =
        tool(lines_bar, "ToolButton4", "Modificar partida", QStyle::SP_FileDialogDetailedView);
    EliminarPartida = tool(lines_bar, "ToolButton5", "Eliminar partida", QStyle::SP_TrashIcon);
    Anterior = tool(lines_bar, "ToolButton9", "Anterior", QStyle::SP_ArrowUp);
    Siguiente = tool(lines_bar, "ToolButton10", "Siguiente", QStyle::SP_ArrowDown);
    // Two icons without a caption; their tips name the windows they open.
    PreciosExistencias = tool(lines_bar, "ToolButton6", "", QStyle::SP_FileDialogContentsView);
    PreciosExistencias->setToolTip(QStringLiteral("Precios y existencias"));
    btnPegarBusqueda =
        tool(lines_bar, "btnPegarBusqueda", "Pegar última búsqueda", QStyle::SP_DialogApplyButton);
    DesglosePrecio = tool(lines_bar, "ToolButton7", "", QStyle::SP_FileDialogInfoView);
    DesglosePrecio->setToolTip(QStringLiteral("Desglose precio artículo"));
    // Replaces the beside-icon style that tool() gave these buttons; the Guardar and Cancelar bar
    // keeps it.
    for (QToolButton* b : lines_bar->findChildren<QToolButton*>()) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(20, 20));
    }

    dbgArticulos = new QTableView(this);
    dbgArticulos->setObjectName(QStringLiteral("dbgArticulos"));
    dbgArticulos->setModel(&lines_);
    const std::vector<ui::GridColumn> columns = partidas_columns();
    // Column widths are given in characters and turned into pixels with some padding: a width of
    // 10 with 7-pixel average characters gives 10 * 7 + 8 = 78 pixels.
    const int em = dbgArticulos->fontMetrics().averageCharWidth();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        dbgArticulos->setColumnWidth(c, columns[c].width * em + 8);
    // The article's name takes the width left by the other columns.
    dbgArticulos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    dbgArticulos->setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the grid is also passed to it as parent
    // and frees it. The map sets the longest text that may be typed in each of the three columns
    // that apply_pending_edit() handles.
    dbgArticulos->setItemDelegate(new LimitedCells({{kColUnidades, lengths::kUnidades},
                                                    {kColPrecio, lengths::kPrecioUnitario},
                                                    {kColDscto, lengths::kPctjeDscto}},
                                                   dbgArticulos));
    // Typing over a cell starts editing it, so the agent can enter units right after
    // focus_grid_units() without a double click.
    dbgArticulos->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);

    auto* totals = new QFormLayout;
    lblImporteNeto = amount(this, "lblImporteNeto");
    lblImpuestos = amount(this, "lblImpuestos");
    lblTotal = amount(this, "lblTotal");
    totals->addRow(QStringLiteral("Importe neto:"), lblImporteNeto);
    totals->addRow(QStringLiteral("Impuestos:"), lblImpuestos);
    totals->addRow(QStringLiteral("Total:"), lblTotal);
    lblPreciosCIVA = new QLabel(QStringLiteral("Precios Unitarios C/IVA"), this);
    lblPreciosCIVA->setObjectName(QStringLiteral("lblPreciosCIVA"));
    lblDocumento =
        new QLabel(kind.pedido ? QStringLiteral("Pedido") : QStringLiteral("Cotización"), this);
    lblDocumento->setObjectName(QStringLiteral("lblDocumento"));
    QFont big = lblDocumento->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblDocumento->setFont(big);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblDocumento);
    bottom->addWidget(lblPreciosCIVA);
    bottom->addStretch();
    bottom->addLayout(totals);

    auto* right = new QVBoxLayout;
    right->addLayout(capture);
    right->addWidget(new QLabel(QStringLiteral("Detalle del pedido:"), this));
    right->addWidget(lines_bar);
    right->addWidget(dbgArticulos, 1);
    right->addLayout(bottom);
    // Caps the customer's column at about 44 characters, leaving the remaining width to the grid,
    // whose side of the layout has the stretch.
    clientes->setMaximumWidth(clientes->fontMetrics().averageCharWidth() * 44);
    auto* columns_layout = new QHBoxLayout;
    columns_layout->addWidget(clientes);
    columns_layout->addLayout(right, 1);
    body()->addWidget(bar);
    body()->addLayout(columns_layout, 1);

    // The three secondary windows are created once, filled again before each use and deleted with
    // this window as their parent.
    partida = new LineWindow(context, this);
    desglose = new PriceBreakdownWindow(this);
    totales = new TotalsWindow(this);

    // Both entry fields and the grid send their key presses through eventFilter(), which decides
    // where Enter, Tab and the arrows lead.
    eClaveArt->installEventFilter(this);
    eNombreArt->installEventFilter(this);
    dbgArticulos->installEventFilter(this);
    connect(Guardar, &QToolButton::clicked, this, &DocumentWindow::guardar);
    connect(Cancelar, &QToolButton::clicked, this, &DocumentWindow::cancelar);
    connect(AgregarPartida, &QToolButton::clicked, this, &DocumentWindow::agregar_partida);
    connect(ModificarPartida, &QToolButton::clicked, this, &DocumentWindow::modificar_partida);
    connect(EliminarPartida, &QToolButton::clicked, this, &DocumentWindow::eliminar_partida);
    connect(DesglosePrecio, &QToolButton::clicked, this, &DocumentWindow::ver_desglose);
    connect(btnTotales, &QPushButton::clicked, this, &DocumentWindow::ver_totales);
    connect(Consignatarios, &QPushButton::clicked, this, &DocumentWindow::consignatarios);
    // Stops at the first row, also when nothing is current: row -1 gives max(0, -2) = 0.
    connect(Anterior, &QToolButton::clicked, this, [this] {
        set_current(*dbgArticulos, std::max(0, dbgArticulos->currentIndex().row() - 1), 0);
    });
    // Stops at the last row: with 3 lines and row 2 current, min(2, 3) stays at 2.
    connect(Siguiente, &QToolButton::clicked, this, [this] {
        set_current(*dbgArticulos,
                    std::min(lines_.rowCount() - 1, dbgArticulos->currentIndex().row() + 1), 0);
    });
    connect(PreciosExistencias, &QToolButton::clicked, this, [this] {
        if (precios_existencias && editor_)
            precios_existencias(*this, editor_->IdCliente);
    });
    // Only puts the text back and focuses the field; the search runs when the agent presses Enter
    // there.
    connect(btnPegarBusqueda, &QToolButton::clicked, this, [this] {
        eNombreArt->setText(q(context_.values.UltimaBusqueda));
        eNombreArt->setFocus();
    });
    connect(&lines_, &LinesModel::edited, this, &DocumentWindow::cell_edited);
    // Fires on Enter or when the field loses focus. If the editor refuses the value, refresh()
    // puts the stored one back, and the same pattern serves the tax checkbox and the warehouse
    // list.
    connect(dbOrdenCompra, &QLineEdit::editingFinished, this, [this] {
        if (editor_ && !loading_)
            if (!told(editor_->set_orden_compra(dbOrdenCompra->text().toStdString())))
                refresh();
    });
    // Stores the text on every change, not on leaving the field. Without the loading_ test, the
    // setPlainText() in refresh() would be written back to the document as if the agent had typed
    // it.
    connect(dbObservaciones, &QPlainTextEdit::textChanged, this, [this] {
        if (editor_ && !loading_)
            editor_->set_descripcion(dbObservaciones->toPlainText().toStdString());
    });
    connect(cbSustituirImp, &QCheckBox::toggled, this, [this](bool on) {
        if (editor_ && !loading_)
            if (!told(editor_->set_sustituir(on)))
                refresh();
    });
    // The editor receives the warehouse by its visible name, not by the id kept as item data.
    // Filling or clearing the list also fires this signal, which is why on_show() raises loading_
    // around it.
    connect(dbAlmacenes, &QComboBox::currentIndexChanged, this, [this](int) {
        if (editor_ && !loading_)
            if (!told(editor_->set_almacen(dbAlmacenes->currentText().toStdString())))
                refresh();
    });
}

DocumentWindow::~DocumentWindow() = default;

// Must run before run(), since on_show() does nothing without an editor. The transaction is kept
// by pointer and stays the caller's, so it has to outlive the work done in this window.
void DocumentWindow::prepare(db::Transaction& transaction, std::int64_t id, std::int64_t cliente_id,
                             std::int64_t visita_id, visit::TransactionMode mode) {
    transaction_ = &transaction;
    // The model is detached first because the next assignment destroys the previous editor, and
    // the model would otherwise hold a dangling pointer for a moment.
    lines_.set_editor(nullptr);
    editor_ = std::make_unique<DocumentEditor>(kind_, transaction, context_.values);
    lines_.set_editor(editor_.get());
    editor_->set_document_id(id);
    editor_->IdCliente = cliente_id;
    editor_->IdVisita = visita_id;
    editor_->modo = mode;
}

// Blocks until the dialog closes. The id comes back however it was closed, so the return value
// alone does not tell a save from a cancel; it is 0 if no editor was prepared.
std::int64_t DocumentWindow::run() {
    exec();
    return editor_ ? editor_->document_id() : 0;
}

void DocumentWindow::show_error(const std::exception& e) {
    // A folio that cannot be made is told in its own words; other failures name the step.
    if (dynamic_cast<const FolioError*>(&e))
        ui::information(e.what());
    else
        ui::information(std::string("Ocurrio un error al abrir el documento: \r") + e.what());
}

// Initializes the document first, because the visibility choices that follow ask the editor about
// it. Widgets are then shown or hidden by document kind and editor settings, and the key field
// gets the focus.
void DocumentWindow::on_show() {
    if (!editor_)
        return;
    try {
        editor_->InicializaDocumento();
    } catch (const std::exception& e) {
        show_error(e);
        allow_close();
        // The rejection waits for the event loop, as the dialog is still being shown at this
        // point. It calls QDialog::reject() directly, so the override does not ask the agent about
        // a document that never opened.
        QTimer::singleShot(0, this, [this] { QDialog::reject(); });
        return;
    }
    lblPreciosCIVA->setVisible(editor_->tax_notice_shown());
    PanelAlmacen->setVisible(editor_->warehouse_shown());
    Consignatarios->setVisible(kind_.pedido);
    // A quote keeps its purchase order column but shows neither the field nor its label.
    header_form_->setRowVisible(dbOrdenCompra, kind_.pedido);
    header_form_->setRowVisible(Consignatarios, kind_.pedido);
    btnPegarBusqueda->setVisible(editor_->paste_search_shown());
    PreciosExistencias->setVisible(editor_->prices_and_stock_shown());
    Cancelar->setEnabled(editor_->cancel_enabled());
    loading_ = true;
    dbAlmacenes->clear();
    // For a quote the list stays empty, so refresh() finds no matching warehouse and leaves
    // nothing selected.
    if (kind_.pedido)
        for (const auto& [id, name] : editor_->almacenes())
            dbAlmacenes->addItem(q(name), QVariant::fromValue<qlonglong>(id));
    loading_ = false;
    eClaveArt->clear();
    eNombreArt->clear();
    refresh();
    eClaveArt->setFocus();
}

// The tax checkbox needs two permissions at once: an editable header and the editor's own consent
// to the substitution.
void DocumentWindow::apply_permissions() {
    const bool editable = editor_->header_editable();
    dbOrdenCompra->setReadOnly(!editable);
    dbOrdenCompra->setEnabled(editable);
    dbObservaciones->setReadOnly(!editable);
    dbObservaciones->setEnabled(editable);
    cbSustituirImp->setEnabled(editable && editor_->sustituir_enabled());
}

// Redraws the whole window from the editor. With appended set, the grid takes in just the captured
// line; otherwise it reloads all its lines. Handlers also call this after a refusal to replace
// what the agent typed with the stored value.
void DocumentWindow::refresh(bool appended) {
    if (!editor_)
        return;
    // Setting the texts, the check and the list index below fires the same signals as the agent's
    // own changes; the flag makes their handlers ignore them until the redraw ends.
    loading_ = true;
    const DocumentHeader h = editor_->header();
    dbFecha->setText(q(text::format_ddmmyyyy(h.fecha)));
    dbFolio->setText(q(h.folio));
    dbCliente->setText(q(h.cliente));
    dbOrdenCompra->setText(q(h.orden_compra));
    // The text is replaced only when it differs, because setPlainText() sends the cursor back to
    // the start and drops the undo history.
    if (dbObservaciones->toPlainText() != q(h.descripcion))
        dbObservaciones->setPlainText(q(h.descripcion));
    cbSustituirImp->setChecked(h.cambiar_impuesto);
    // The lookup uses the same qlonglong type that on_show() stored as item data. A document
    // without a warehouse, or with one not in the list, gives -1, which clears the selection.
    const int almacen =
        h.almacen_id ? dbAlmacenes->findData(QVariant::fromValue<qlonglong>(*h.almacen_id)) : -1;
    dbAlmacenes->setCurrentIndex(almacen);
    lblSaldoVencer->setText(q(h.saldo_por_vencer.format(2, true)));
    lblSaldoVencido->setText(q(h.saldo_vencido.format(2, true)));
    lblSaldo->setText(q(h.saldo.format(2, true)));
    lblLimite->setText(q(h.credito_disponible.format(2, true)));
    lblDisponible->setText(q(editor_->credit().limite_disponible.format(2, true)));
    lblImporteNeto->setText(q(h.importe_neto.format(2, true)));
    lblImpuestos->setText(q(h.total_impuestos.format(2, true)));
    lblTotal->setText(q(h.total.format(2, true)));

    if (appended)
        lines_.append_captured();
    else
        lines_.reload();
    apply_permissions();
    loading_ = false;
}

// Returns 0 when no row is current or the row lies beyond the model; callers take 0 as no line
// selected.
std::int64_t DocumentWindow::current_line_id() const {
    const int row = dbgArticulos->currentIndex().row();
    return row >= 0 && row < lines_.rowCount() ? lines_.lines()[row].id : 0;
}

void DocumentWindow::focus_grid_units() {
    dbgArticulos->setFocus();
    // With nothing current the row is -1 and becomes 0, so the first line is chosen. An empty grid
    // receives the focus only.
    if (lines_.rowCount() > 0)
        set_current(*dbgArticulos, std::max(0, dbgArticulos->currentIndex().row()), kColUnidades);
}

// Captures from the key field or the name field. Enter on an empty key field means the agent is
// done with articles and moves to the grid, while an empty name does nothing.
void DocumentWindow::capture(bool por_clave) {
    if (!editor_)
        return;
    apply_pending_edit();
    QLineEdit* box = por_clave ? eClaveArt : eNombreArt;
    if (box->text().isEmpty()) {
        if (por_clave)
            focus_grid_units();
        return;
    }
    after_capture(editor_->CapturaArticulo(box->text().toStdString(), por_clave));
}

// Common end of every capture. Notices come first, then the outcome is handled: a line window for
// a new line, an article search, or a line already inserted. Both entry fields are emptied in each
// case, ready for the next article.
void DocumentWindow::after_capture(const DocumentEditor::CaptureResult& result) {
    using Kind = DocumentEditor::CaptureKind;
    show_all(result.notices);
    // Line id 0 stands for a line that does not exist yet; modificar_partida() passes a real id.
    if (result.kind == Kind::AbrirEditor)
        open_line_editor(0, editor_->IdArticulo, editor_->ClaveCaptura, editor_->CantidadCaptura);
    else if (result.kind == Kind::Buscar && buscar_articulo)
        buscar_articulo(*this, result);
    eClaveArt->clear();
    eNombreArt->clear();
    refresh(result.kind == Kind::Insertada);
    if (result.kind == Kind::Insertada && lines_.rowCount() > 0) {
        dbgArticulos->setFocus();
        // The new line is the last one, so with 3 lines row 2 becomes current, on its units, for
        // the agent to correct the quantity at once.
        set_current(*dbgArticulos, lines_.rowCount() - 1, kColUnidades);
    }
}

// Lets other code start a name capture as if the agent had typed the name and pressed Enter, after
// telling the editor that the capture is not by key.
void DocumentWindow::captura_por_nombre(const QString& nombre) {
    eNombreArt->setText(nombre);
    editor_->set_capture_by_key(false);
    capture(false);
}

// The key and units may refer to a line held by the model, as they do from modificar_partida(), so
// they are used before refresh() reloads those lines.
void DocumentWindow::open_line_editor(std::int64_t line_id, std::int64_t articulo_id,
                                      const std::string& clave, const Decimal& units) {
    partida->prepare(*editor_, line_id, articulo_id, editor_->IdCliente, clave, units);
    partida->run();
    eClaveArt->clear();
    refresh();
}

void DocumentWindow::agregar_partida() {
    if (!editor_)
        return;
    apply_pending_edit();
    // Both texts go to the editor, which decides what to do with them; the result takes the same
    // path as a capture made with Enter.
    after_capture(
        editor_->AgregarPartida(eClaveArt->text().toStdString(), eNombreArt->text().toStdString()));
}

void DocumentWindow::modificar_partida() {
    // Applied before the line is looked up, because it ends in a refresh() that reloads the model
    // and could invalidate a reference taken earlier.
    apply_pending_edit();
    const std::int64_t id = current_line_id();
    if (id == 0) {
        ui::information("No hay partida que modificar.");
        return;
    }
    const DocumentLine& l = lines_.lines()[dbgArticulos->currentIndex().row()];
    open_line_editor(id, l.articulo_id, l.clave, l.unidades);
}

void DocumentWindow::eliminar_partida() {
    apply_pending_edit();
    const std::int64_t id = current_line_id();
    if (id > 0) {
        show_all(editor_->delete_line(id));
        refresh();
    }
}

void DocumentWindow::ver_totales() {
    // Without this, a cell edited just before the click would be missing from the totals shown.
    apply_pending_edit();
    totales->fill(editor_->totales_box());
    totales->exec();
}

void DocumentWindow::ver_desglose() {
    apply_pending_edit();
    const std::int64_t id = current_line_id();
    if (id == 0) {
        ui::information("No hay partida para calcular.");
        return;
    }
    desglose->fill(lines_.lines()[dbgArticulos->currentIndex().row()]);
    desglose->exec();
}

// The window closes only if the editor accepts the save; on a refusal it stays open with the guard
// still up.
void DocumentWindow::guardar() {
    apply_pending_edit();
    if (!editor_ || !told(editor_->Guardar()))
        return;
    allow_close();
    accept();
}

void DocumentWindow::cancelar() {
    apply_pending_edit();
    if (!editor_ || !editor_->Cancelar(ask_agent))
        return;
    allow_close();
    // Calls the base version because the override would go on to Cerrar() if the guard were still
    // up; here Cancelar() has already given the answer.
    QDialog::reject();
}

void DocumentWindow::consignatarios() {
    if (!editor_ || !elegir_consignatario)
        return;
    apply_pending_edit();
    const DocumentHeader h = editor_->header();
    // A missing address or an id below 1 is passed to the chooser as 0, meaning none chosen yet.
    const std::int64_t current = h.dir_consig_id && *h.dir_consig_id >= 1 ? *h.dir_consig_id : 0;
    told(editor_->set_consignatario(elegir_consignatario(current, h.cliente_id)));
    refresh();
}

void DocumentWindow::cell_edited(std::int64_t line_id, int column, const QString& text) {
    if (!editor_)
        return;
    // The cell's editor is still committing here: the rule runs once the grid has closed it, so
    // a message box of the rule takes no focus from an editor being committed. Every action of
    // the window applies a pending edit first.
    pending_ = PendingEdit{line_id, column, text.toStdString()};
    QTimer::singleShot(0, this, [this] { apply_pending_edit(); });
}

// Runs the editor's rule for the edited column. It is called both by the timer set in
// cell_edited() and by the window's actions; whichever comes first does the work, and the other
// finds pending_ empty and returns.
void DocumentWindow::apply_pending_edit() {
    if (!pending_ || !editor_)
        return;
    const PendingEdit edit = *pending_;
    // Cleared before the rule runs, since a message box spins its own event loop, in which the
    // timer could call this method again and apply the same edit twice.
    pending_.reset();
    if (edit.column == kColUnidades)
        told(editor_->edit_units(edit.line_id, edit.text));
    else if (edit.column == kColPrecio)
        told(editor_->edit_price(edit.line_id, edit.text));
    else if (edit.column == kColDscto)
        told(editor_->edit_discount(edit.line_id, edit.text));
    // The grid shows what is stored: a refused value goes back to the stored one.
    refresh();
}

// Keyboard path of the capture: key field, name field, grid and back to the key field. Returning
// true consumes the key, so Qt's own handling does not move the focus a second time.
bool DocumentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !editor_)
        return ui::BaseWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == eClaveArt) {
        if (key->key() == Qt::Key_Tab) {
            focus_grid_units();
            return true;
        }
        if (enter) {
            capture(true);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            eNombreArt->setFocus();
            return true;
        }
    } else if (watched == eNombreArt) {
        // The filter sees a key before the field does, so the stored text lags by one character
        // while typing: for "ab", pressing b stores "a", and the Enter that follows stores "ab".
        context_.values.UltimaBusqueda = eNombreArt->text().toStdString();
        if (enter) {
            capture(false);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            focus_grid_units();
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            eClaveArt->setFocus();
            return true;
        }
    } else if (watched == dbgArticulos) {
        if (key->key() == Qt::Key_F8) {
            if (precios_existencias)
                precios_existencias(*this, editor_->IdCliente);
            return true;
        }
        // The last column the agent fills in: discount where it may be edited, units otherwise.
        // Enter or Tab there returns to the key field for the next article, while Enter in another
        // column moves to the next cell.
        const int back_column = editor_->discount_editable() ? kColDscto : kColUnidades;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != dbgArticulos && dbgArticulos->isAncestorOf(focus)) {
            // A key the cell's editor passed on: the grid commits that editor after this
            // event, so the focus may move only afterwards; moving it now would close the
            // editor under the commit.
            if ((enter || key->key() == Qt::Key_Tab) &&
                dbgArticulos->currentIndex().column() == back_column) {
                QTimer::singleShot(0, this, [this] { eClaveArt->setFocus(); });
                return true;
            }
            if (enter) {
                QTimer::singleShot(0, this, [this] { move_to_next_cell(*dbgArticulos); });
                return true;
            }
            return ui::BaseWindow::eventFilter(watched, event);
        }
        // A line refused for its sale factor keeps the agent on its units.
        if (editor_->factor_refused() && lines_.rowCount() > 0) {
            focus_grid_units();
            // The key is not consumed, so the grid still receives it with the units cell current,
            // and a typed digit can start the edit there.
            return false;
        }
        if ((enter || key->key() == Qt::Key_Tab) &&
            dbgArticulos->currentIndex().column() == back_column) {
            eClaveArt->setFocus();
            return true;
        }
        if (enter) {
            move_to_next_cell(*dbgArticulos);
            return true;
        }
    }
    return ui::BaseWindow::eventFilter(watched, event);
}

// Applies the waiting edit before asking, so the editor decides on the final data. Once the guard
// is down the question is skipped, which keeps a close already agreed from asking the agent again.
void DocumentWindow::closeEvent(QCloseEvent* event) {
    apply_pending_edit();
    if (close_guarded() && (!editor_ || editor_->Cerrar(ask_agent)))
        allow_close();
    ui::BaseWindow::closeEvent(event);
}

// Reached through Escape, among other ways. Unlike closeEvent(), it has to test the guard itself,
// and if the editor does not agree the dialog simply stays open.
void DocumentWindow::reject() {
    apply_pending_edit();
    if (close_guarded() && (!editor_ || editor_->Cerrar(ask_agent)))
        allow_close();
    if (!close_guarded())
        QDialog::reject();
}

}  // namespace velmor::client::sales
