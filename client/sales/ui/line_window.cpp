/*
 * Edits one document line through a LineEditor: prepare creates the editor, run shows the window,
 * and on_show has the editor set the line up before refresh fills the boxes from it. Units and
 * price-list choices go to the editor at once and the boxes are then filled again, while notes are
 * handed over only in agregar. The editor holds the line and the boxes are a view of it. Both
 * agregar and cancelar call allow_close before they end the dialog.
 */
#include "client/sales/ui/line_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/sales/kit_components.h"
#include "client/sales/ui/input_limits.h"
#include "client/sales/ui/notices.h"
#include "client/sales/ui/small_windows.h"
#include "platform/ui/qtext.h"

namespace velmor::client::sales {
namespace {

using ui::q;

QLineEdit* read_only(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

LineWindow::LineWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Agregar partida"),
                     QStringLiteral("Velmor en Ruta"), parent),
      componentes(new KitComponentsWindow(context, this)) {
    setObjectName(QStringLiteral("TfmAgregarPartida"));
    set_close_guard(true);
    auto* tools = new QToolBar(this);
    Agregar = new QToolButton(tools);
    Agregar->setObjectName(QStringLiteral("ToolButton1"));
    Agregar->setText(QStringLiteral("Agregar"));
    Agregar->setToolTip(QStringLiteral("Agregar"));
    Cancelar = new QToolButton(tools);
    Cancelar->setObjectName(QStringLiteral("ToolButton3"));
    Cancelar->setText(QStringLiteral("Cancelar"));
    Cancelar->setToolTip(QStringLiteral("Cancelar"));
    tools->addWidget(Agregar);
    tools->addWidget(Cancelar);

    dbNombre = read_only(this, "dbNombre");
    dbNombre->setAlignment(Qt::AlignLeft);
    dbUnidades = new QLineEdit(this);
    dbUnidades->setObjectName(QStringLiteral("dbUnidades"));
    dbUnidades->setMaxLength(lengths::kUnidades);
    dbPrecio = read_only(this, "dbPrecio");
    dbDscto = read_only(this, "dbDscto");
    dbTotal = read_only(this, "dbTotal");
    dbTotalConIva = read_only(this, "dbTotalConIva");
    dbmNotas = new QPlainTextEdit(this);
    dbmNotas->setObjectName(QStringLiteral("dbmNotas"));
    dbmNotas->setMaximumHeight(80);
    limit_text(*dbmNotas, lengths::kNotas);
    btnComJue = new QPushButton(QStringLiteral("Componentes del juego"), this);
    btnComJue->setObjectName(QStringLiteral("btnComJue"));
    dbDsctoCli = read_only(this, "dbDsctoCli");
    dbDsctoProm = read_only(this, "dbDsctoProm");
    dbDsctoVol = read_only(this, "dbDsctoVol");
    dbDsctoNeto = read_only(this, "dbDsctoNeto");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Artículo:"), dbNombre);
    form->addRow(QStringLiteral("Unidades:"), dbUnidades);
    form->addRow(QStringLiteral("Precio:"), dbPrecio);
    form->addRow(QStringLiteral("Dscto:"), dbDscto);
    form->addRow(QStringLiteral("Total:"), dbTotal);
    form->addRow(QStringLiteral("Con impuesto:"), dbTotalConIva);
    form->addRow(QStringLiteral("Notas:"), dbmNotas);
    auto* discounts = new QFormLayout;
    discounts->addRow(QStringLiteral("Por cliente:"), dbDsctoCli);
    discounts->addRow(QStringLiteral("Por promoción:"), dbDsctoProm);
    discounts->addRow(QStringLiteral("Por volumen:"), dbDsctoVol);
    discounts->addRow(QStringLiteral("Descuento Neto:"), dbDsctoNeto);

    pnlPrecios = new QWidget(this);
    pnlPrecios->setObjectName(QStringLiteral("pnlPrecios"));
    auto* grid = new QGridLayout(pnlPrecios);
    lblTituloPrecios = new QLabel(QStringLiteral("Listas de precios:"), this);
    lblTituloPrecios->setObjectName(QStringLiteral("lblTituloPrecios"));
    for (int n = 0; n < 5; ++n) {
        const QString digit = QString::number(n + 1);
        lblPrecio[n] = new QLabel(pnlPrecios);
        lblPrecio[n]->setObjectName(QStringLiteral("lblPrecio") + digit);
        dbPrecioN[n] = read_only(pnlPrecios, "dbPrecio");
        dbPrecioN[n]->setObjectName(QStringLiteral("dbPrecio") + digit);
        btnPrecio[n] = new QPushButton(QStringLiteral("Sel"), pnlPrecios);
        btnPrecio[n]->setObjectName(QStringLiteral("btnPrecio") + digit);
        grid->addWidget(lblPrecio[n], n, 0);
        grid->addWidget(dbPrecioN[n], n, 1);
        grid->addWidget(btnPrecio[n], n, 2);
        // Buttons count from 0 and lists from 1: the third button has n = 2 and calls Sel(3).
        // Typed units go in first, so they reach the editor before the list is chosen.
        connect(btnPrecio[n], &QPushButton::clicked, this, [this, n] {
            units_left();
            if (editor_ && told(editor_->Sel(n + 1)))
                refresh();
        });
    }
    auto* right = new QVBoxLayout;
    right->addLayout(discounts);
    right->addWidget(lblTituloPrecios);
    right->addWidget(pnlPrecios);
    right->addWidget(btnComJue);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addLayout(right, 1);
    body()->addWidget(tools);
    body()->addLayout(columns, 1);

    connect(Agregar, &QToolButton::clicked, this, &LineWindow::agregar);
    connect(Cancelar, &QToolButton::clicked, this, &LineWindow::cancelar);
    connect(dbUnidades, &QLineEdit::editingFinished, this, &LineWindow::units_left);
    connect(dbUnidades, &QLineEdit::returnPressed, this, [this] { dbmNotas->setFocus(); });
    connect(btnComJue, &QPushButton::clicked, this, &LineWindow::show_components);
}

LineWindow::~LineWindow() = default;

// Gives each call a fresh LineEditor, so nothing of the line edited before carries over. Only a
// pointer to the document is kept, so the document must outlive its use here. Call this before
// run, since on_show reads line_id to choose between adding and modifying.
void LineWindow::prepare(DocumentEditor& document, std::int64_t line_id, std::int64_t articulo_id,
                         std::int64_t cliente_id, const std::string& clave, const Decimal& units) {
    document_ = &document;
    editor_ = std::make_unique<LineEditor>(document);
    editor_->line_id = line_id;
    editor_->articulo_id = articulo_id;
    editor_->cliente_id = cliente_id;
    editor_->clave = clave;
    editor_->unidades_iniciales = units;
}

// The dialog's accept or reject result is not used: the caller gets the editor's line_id, or 0 if
// prepare was never called.
std::int64_t LineWindow::run() {
    exec();
    return editor_ ? editor_->line_id : 0;
}

void LineWindow::on_show() {
    refused_ = false;
    if (!editor_)
        return;
    // An existing line is modified, a new one added.
    const bool existing = editor_->line_id != 0;
    setWindowTitle(existing ? QStringLiteral("Modificar partida")
                            : QStringLiteral("Agregar partida"));
    Agregar->setText(existing ? QStringLiteral("Modificar") : QStringLiteral("Agregar"));
    Agregar->setToolTip(Agregar->text());
    // PreparaPartida must run before refresh, which shows the editor's current line. When it is
    // refused, refused_ keeps units_left from acting on the boxes while the window is on its way
    // out.
    if (!told(editor_->PreparaPartida())) {
        // No line exists: the window leaves at once.
        refused_ = true;
        allow_close();
        // The zero timer runs reject() from the event loop, after on_show has returned, instead of
        // ending the dialog from inside it.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    dbmNotas->setPlainText(QString());
    refresh();
    dbUnidades->setFocus();
    dbUnidades->selectAll();
}

// Fills the boxes from the editor's current line and leaves them as they are when there is none.
// The notes are left out, so text being typed there survives a change of units or price list.
void LineWindow::refresh() {
    const std::optional<DocumentLine> l = editor_ ? editor_->current() : std::nullopt;
    if (!l)
        return;
    dbNombre->setText(q(l->articulo));
    dbUnidades->setText(q(l->unidades.format(2)));
    dbPrecio->setText(q(l->precio_unitario.format(2)));
    dbDscto->setText(q(l->pctje_dscto.format(2)));
    dbTotal->setText(q(l->total_neto.format(2)));
    dbTotalConIva->setText(q(l->total_imp.format(2)));
    const StoredDiscounts& d = editor_->descuentos();
    dbDsctoCli->setText(q(d.cli.format(2)));
    dbDsctoProm->setText(q(d.promo.format(2)));
    dbDsctoVol->setText(q(d.vol.format(2)));
    dbDsctoNeto->setText(q(shortest(d.neto)));
    btnComJue->setVisible(editor_->kit_button_visible());
    const bool lists = editor_->lists_visible();
    lblTituloPrecios->setVisible(lists);
    pnlPrecios->setVisible(lists);
    const auto views = editor_->ConfiguraListasPrecios();
    for (int n = 0; n < 5; ++n) {
        lblPrecio[n]->setVisible(views[n].visible);
        dbPrecioN[n]->setVisible(views[n].visible);
        btnPrecio[n]->setVisible(views[n].visible);
        lblPrecio[n]->setText(q(views[n].name));
        dbPrecioN[n]->setText(q(views[n].price.format(2)));
    }
}

// Puts the typed units through the editor and then refills the boxes, so a refused value is
// replaced by the one the editor holds. Reached from editingFinished, from the Sel buttons and
// from agregar.
void LineWindow::units_left() {
    if (!editor_ || refused_ || !editor_->current())
        return;
    const std::string typed = dbUnidades->text().trimmed().toStdString();
    // Compared as text with what refresh showed: 1.23456 is shown as 1.23, and leaving 1.23
    // untouched keeps the stored decimals. Typing 2.5 over 2.50 differs as text and does go to
    // set_units.
    if (typed != editor_->current()->unidades.format(2))
        told(editor_->set_units(typed));
    refresh();
}

// Units go in before the notes and the final Agregar. When told() gives false, the window stays
// open with its boxes refilled and the close guard still on.
void LineWindow::agregar() {
    if (!editor_)
        return;
    units_left();
    editor_->set_notes(dbmNotas->toPlainText().toStdString());
    if (!told(editor_->Agregar())) {
        refresh();
        return;
    }
    allow_close();
    accept();
}

// Whatever notices the editor's Cancelar gives are shown, and the window then leaves regardless of
// them.
void LineWindow::cancelar() {
    if (!editor_)
        return;
    show_all(editor_->Cancelar());
    allow_close();
    reject();
}

// While the guard is on, a close request such as the title bar's is ignored, so the line is not
// left without the editor's Agregar or Cancelar having run.
void LineWindow::closeEvent(QCloseEvent* event) {
    if (close_guarded()) {
        event->ignore();
        return;
    }
    ui::BaseWindow::closeEvent(event);
}

// Works on the editor's line, not on the text in the boxes. The components are generated for the
// line's id, article and units before the KitComponents for that line is built.
void LineWindow::show_components() {
    if (!editor_ || !document_ || !editor_->kit_button_visible())
        return;
    const std::optional<DocumentLine> l = editor_->current();
    if (!l)
        return;
    GeneraComponentes(document_->statements(), l->id, l->articulo_id, l->unidades);
    KitComponents kit(document_->statements(), l->id);
    componentes->set_line(&kit, editor_->kit_header());
    componentes->exec();
    // kit lives on this stack frame: the window's pointer to it is cleared before the function
    // returns and kit is destroyed.
    componentes->set_line(nullptr, {});
}

}  // namespace velmor::client::sales
