/*
 * Runs the modal entry of one collection of a visit. run() creates the Collection, on_show()
 * starts it and fills the widgets, and the handlers send the whole input, gathered by datos(), to
 * its Post and Guardar, which answer with a status, a message and the field to go back to. The
 * window holds no rules of its own about amounts or required fields; it shows those answers. A
 * successful save, a confirmed cancel and a failed start each call allow_close() before done(),
 * because the close guard is on. Errors are shown as messages, and except at the start they leave
 * the window open.
 */
#include "client/collections/ui/collection_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "client/reports/tickets.h"
#include "platform/text/dates.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::client::collections {

namespace {

QLineEdit* read_only(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    return edit;
}

// Entering an amount selects it whole, so what is typed replaces the "0.00" shown.
class SelectsOnEntry : public QObject {
  public:
    using QObject::QObject;
    // Returns false in every case, so the field still handles its own focus event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The selection waits for the next turn of the event loop, because the field processes the
        // focus event after this filter and could undo a selection made here. With the field as
        // its context, the timer does nothing if the field is gone by then.
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        return false;
    }
};

// An amount of the collection: digits, the point and the decimals its column holds.
QLineEdit* amount_field(QWidget* parent, const char* name) {
    // The extra character in the length is the decimal point.
    QLineEdit* edit = line_field(parent, name, kEnterosImporte + 1 + kDecimalesImporte);
    // The filter is a child of the field, so it lives as long as the field does.
    edit->installEventFilter(new SelectsOnEntry(edit));
    // Both parts may be empty, so "", "." and "12." are accepted as well as "12.50". The text is
    // therefore not yet a complete number when datos() reads it.
    const QString pattern =
        QStringLiteral("[0-9]{0,%1}(\\.[0-9]{0,%2})?").arg(kEnterosImporte).arg(kDecimalesImporte);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

using ui::q;

}  // namespace

CollectionWindow::CollectionWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Cobro"), parent) {
    setObjectName(QStringLiteral("TfmCobro"));
    // With the guard on, each path that ends the window has to call allow_close() before done().
    set_close_guard(true);
    auto* tools = new QToolBar(this);
    Guardar = tool_button(tools, "Guardar", QStringLiteral("Guardar"), QStyle::SP_DialogSaveButton);
    Cancelar =
        tool_button(tools, "Cancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    body()->insertWidget(0, tools);

    auto* form = new QFormLayout;
    dbCliente = read_only(this, "dbCliente");
    dbSaldo = read_only(this, "dbSaldo");
    dbEstatus = read_only(this, "dbEstatus");
    dbSuspension = read_only(this, "dbSuspension");
    dbFecha = read_only(this, "dbFecha");
    dbFolio = read_only(this, "dbFolio");
    dbObservaciones = line_field(this, "dbObservaciones", kLargoDescripcion);
    cbFormaCobro = new QComboBox(this);
    cbFormaCobro->setObjectName(QStringLiteral("cbFormaCobro"));
    dbImporte = amount_field(this, "dbImporte");
    dbAnticipo = amount_field(this, "dbAnticipo");
    dbFactura = line_field(this, "dbFactura", kLargoFolioFactura);
    dbNoCheque = line_field(this, "dbNoCheque", kLargoNoCheque);
    dbBanco = line_field(this, "dbBanco", kLargoBanco);
    dbReferencia = line_field(this, "dbReferencia", kLargoReferencia);
    // These three captions are kept as members because show_fields() hides them together with
    // their fields.
    lblNoCheque = new QLabel(QStringLiteral("No. de cheque:"), this);
    lblBanco = new QLabel(QStringLiteral("Banco:"), this);
    lblReferencia = new QLabel(QStringLiteral("Referencia:"), this);
    form->addRow(QStringLiteral("Cliente:"), dbCliente);
    form->addRow(QStringLiteral("Saldo:"), dbSaldo);
    form->addRow(QStringLiteral("Estatus:"), dbEstatus);
    form->addRow(QStringLiteral("Suspensión:"), dbSuspension);
    form->addRow(QStringLiteral("Fecha:"), dbFecha);
    form->addRow(QStringLiteral("Folio:"), dbFolio);
    form->addRow(QStringLiteral("Observaciones:"), dbObservaciones);
    form->addRow(QStringLiteral("Forma cobro:"), cbFormaCobro);
    form->addRow(QStringLiteral("Importe:"), dbImporte);
    form->addRow(QStringLiteral("Anticipo:"), dbAnticipo);
    form->addRow(QStringLiteral("Factura:"), dbFactura);
    form->addRow(lblNoCheque, dbNoCheque);
    form->addRow(lblBanco, dbBanco);
    form->addRow(lblReferencia, dbReferencia);
    body()->addLayout(form);
    for (const char* text :
         {"Registre un cobro por factura",
          "Las opciones de Banco aparecen cuando en el nombre de forma de cobro contiene las "
          "palabras CHEQUE, DEPOSITO y TRANSFERENCIA ",
          "El campo REFERENCIA se muestra y se valida que sea obligatorio, según la configuración "
          "de Dantrexa."}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setWordWrap(true);
        body()->addWidget(label);
    }
    body()->addStretch(1);

    // A default that a caller can replace before run(), or empty to print nothing. Inside the
    // lambda the plain name context would mean the constructor's parameter, which is not captured,
    // hence this->context().
    imprime_ticket = [this](db::Transaction& transaction, std::int64_t id) {
        show_outcome(ImprimeTicket(ticket_cobro(transaction, id), this->context().database));
    };
    // The activated signal comes from the user's choice alone, so filling the list in on_show()
    // does not run forma_elegida().
    connect(cbFormaCobro, &QComboBox::activated, this, [this](int) { forma_elegida(); });
    // These four are posted as soon as the user leaves them or presses Return. The amounts and the
    // remarks have no such handler, but they travel along in datos() with each post.
    for (QLineEdit* edit : {dbFactura, dbReferencia, dbBanco, dbNoCheque})
        connect(edit, &QLineEdit::editingFinished, this, [this] { post_field(); });
    connect(Guardar, &QToolButton::clicked, this, [this] { guardar(); });
    connect(Cancelar, &QToolButton::clicked, this, [this] { cancelar(); });
}

CollectionWindow::~CollectionWindow() = default;

// The visit must outlive the call, since both the window and the Collection work on it. The
// Collection is kept after exec() returns, so that its id can be read here and by the caller; the
// next run() replaces it.
std::int64_t CollectionWindow::run(visit::VisitContext& visit) {
    visit_ = &visit;
    collection_ = std::make_unique<Collection>(visit);
    exec();
    return IdCobro();
}

void CollectionWindow::on_show() {
    // A window shown without run() has no collection to start or display.
    if (!collection_)
        return;
    try {
        collection_->IniciaCobro();
        formas_ = collection_->formas();
        const EncabezadoCobro e = collection_->encabezado();
        dbCliente->setText(q(e.cliente));
        dbSaldo->setText(q(e.saldo.format(2, true)));
        dbEstatus->setText(q(e.estatus));
        dbSuspension->setText(q(e.causa_susp));
        dbFecha->setText(q(text::format_ddmmyyyy(e.fecha)));
        dbFolio->setText(q(e.folio));
    } catch (const std::exception& e) {
        // Nothing of the collection remains; the window closes.
        ui::information(e.what());
        // The collection is released before the window goes, because on_close() will still call
        // Cerrar() on it.
        collection_->PermiteSalida();
        allow_close();
        // The window is still being shown at this point, so done() is queued and runs once the
        // event loop of exec() gets to it.
        QMetaObject::invokeMethod(
            this, [this] { done(Rejected); }, Qt::QueuedConnection);
        return;
    }
    cbFormaCobro->clear();
    // Items go in the order of formas_, so an index of the list is also an index into the vector;
    // forma_elegida() depends on that. The id in the item data is what datos() sends.
    for (const FormaCobro& f : formas_)
        cbFormaCobro->addItem(q(f.nombre), QVariant::fromValue<qlonglong>(f.id));
    // Qt selects the first item added to an empty list, so the selection is removed and the user
    // has to choose a form.
    cbFormaCobro->setCurrentIndex(-1);
    for (QLineEdit* edit :
         {dbObservaciones, dbImporte, dbAnticipo, dbFactura, dbNoCheque, dbBanco, dbReferencia})
        edit->clear();
    dbImporte->setText(QStringLiteral("0.00"));
    dbAnticipo->setText(QStringLiteral("0.00"));
    Cancelar->setEnabled(true);
    // No form is chosen yet, so the fields that depend on it are set from an empty CamposForma.
    show_fields({});
    dbObservaciones->setFocus();
}

// Closes the rules but keeps the object, because run() reads its id after the window has closed.
void CollectionWindow::on_close() {
    if (collection_)
        collection_->Cerrar();
}

// Takes the inputs as they stand: amounts stay text, and fields hidden by show_fields() are read
// too. A form id of 0 means that none is chosen.
DatosCobro CollectionWindow::datos() const {
    DatosCobro d;
    d.descripcion = text_of(dbObservaciones);
    d.forma_cobro_id =
        cbFormaCobro->currentIndex() >= 0 ? cbFormaCobro->currentData().toLongLong() : 0;
    d.importe = text_of(dbImporte);
    d.anticipo = text_of(dbAnticipo);
    d.folio_factura = text_of(dbFactura);
    d.referencia = text_of(dbReferencia);
    d.banco = text_of(dbBanco);
    d.no_cheque = text_of(dbNoCheque);
    return d;
}

// Hiding a field does not clear it: a bank typed before the form was changed is still there when
// the field shows again.
void CollectionWindow::show_fields(const CamposForma& c) {
    dbNoCheque->setVisible(c.cheque);
    lblNoCheque->setVisible(c.cheque);
    dbBanco->setVisible(c.banco);
    lblBanco->setVisible(c.banco);
    dbReferencia->setVisible(c.referencia);
    lblReferencia->setVisible(c.referencia);
}

// Looks the chosen form up by its position and lets campos_forma() decide which fields it needs.
// With no selection the index is -1 and a null pointer is passed instead of an element.
void CollectionWindow::forma_elegida() {
    const int i = cbFormaCobro->currentIndex();
    show_fields(
        campos_forma(i >= 0 && i < static_cast<int>(formas_.size()) ? &formas_[i] : nullptr));
}

// Lets the collection check the input while the user is still typing the rest. Once the collection
// is no longer open it does nothing, since leaving a field can also happen while the window is
// closing.
void CollectionWindow::post_field() {
    if (!collection_ || !collection_->open())
        return;
    try {
        const CobroOutcome posted = collection_->Post(datos());
        if (posted.status == CobroOutcome::Status::Done) {
            // Shows the invoice folio as the collection now holds it, which may differ from what
            // was typed. Setting the text by code does not raise editingFinished, so this does not
            // post again.
            dbFactura->setText(q(collection_->folio_factura()));
        } else {
            // Any status other than Done ends here with its message; the question of an Ask is put
            // to the user in guardar() alone.
            ui::information(posted.message);
            focus(posted.focus);
        }
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

// Finds the input of the given field and selects its text for retyping. A hidden or disabled
// input, or a field outside the table, leaves the focus where it was.
void CollectionWindow::focus(Campo campo) {
    const std::pair<Campo, QWidget*> inputs[] = {
        {Campo::Observaciones, dbObservaciones},
        {Campo::FormaCobro, cbFormaCobro},
        {Campo::Importe, dbImporte},
        {Campo::Anticipo, dbAnticipo},
        {Campo::Factura, dbFactura},
        {Campo::Cheque, dbNoCheque},
        {Campo::Banco, dbBanco},
        {Campo::Referencia, dbReferencia},
    };
    for (const auto& [field, target] : inputs) {
        if (field != campo || !target->isVisible() || !target->isEnabled())
            continue;
        target->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            edit->selectAll();
    }
}

// Saves, asks for confirmation where the rules want it, prints the ticket and closes. Every return
// before the printing leaves the window open with the input intact, so the user can correct it and
// save again.
void CollectionWindow::guardar() {
    if (!collection_ || !collection_->open())
        return;
    try {
        const CobroOutcome checked = collection_->Guardar(datos());
        // Done whatever the outcome, so that even after a refusal the user sees the folio in its
        // normal form. A text that cannot be normalised stays as typed.
        if (const auto normalised = NormalizaFolioFactura(text_of(dbFactura)))
            dbFactura->setText(q(*normalised));
        switch (checked.status) {
            case CobroOutcome::Status::Refused:
                ui::information(checked.message);
                focus(checked.focus);
                return;
            case CobroOutcome::Status::Ask:
                // A "no" goes back to the field in question. A "yes" records the confirmation and
                // continues just as Done does, without calling Guardar() a second time.
                if (!ui::question(checked.message)) {
                    focus(checked.focus);
                    return;
                }
                collection_->ConfirmaSobreSaldo();
                break;
            case CobroOutcome::Status::Done:
                break;
        }
    } catch (const std::exception& e) {
        ui::information(e.what());
        return;
    }
    // The ticket goes out before the visit commits the collection; a failed print keeps it.
    if (values().settings.prints_tickets() && imprime_ticket) {
        try {
            imprime_ticket(visit_->transaction, collection_->IdCobro());
        } catch (const std::exception& e) {
            ui::information(e.what());
        }
    }
    allow_close();
    done(Accepted);
}

// Asks first, and leaves the window open both on a "no" and when cancelling the collection fails.
void CollectionWindow::cancelar() {
    if (!collection_)
        return;
    if (!ui::question(kPreguntaCancelarCobro))
        return;
    try {
        collection_->Cancelar();
    } catch (const std::exception& e) {
        ui::information(e.what());
        return;
    }
    allow_close();
    done(Rejected);
}

}  // namespace velmor::client::collections
