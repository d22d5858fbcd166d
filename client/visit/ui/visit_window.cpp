/*
 * Builds the visit form and turns each click into a step of the hub, which holds the rules and
 * writes to the database. open_visit resets the ids and runs the dialog; on_show then starts the
 * visit, fills the reason lists and loads the row. Most buttons go through step or told, which
 * show errors and messages first, then set the close guard and reload from the running
 * transaction. The widgets therefore mirror the stored row: a value the hub corrects comes back
 * corrected on the form. Closing rolls back what is still uncommitted.
 */
#include "client/visit/ui/visit_window.h"

#include "client/sales/ui/input_limits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "client/shell/ui/client_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::client::visit {
namespace {

using ui::q;

// The parent owns the label; the object name repeats the member's name so that the widget can be
// looked up by it.
QLabel* value(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

// Pads each part to two digits: 9, 5 and 7 give "09:05:07". A time not yet set gives an empty
// label.
QString time_text(const std::optional<text::Time>& t) {
    return t ? QString::asprintf("%02d:%02d:%02d", t->hour, t->minute, t->second) : QString();
}

}  // namespace

VisitWindow::VisitWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Visita"),
                     QString::fromUtf8(kDesignTitle), parent),
      context_(context) {
    setObjectName(QStringLiteral("TfmNuevaVisita"));
    // The guard stays on until a step leaves SalidaPermitida true, or until the save and cancel
    // handlers call allow_close.
    set_close_guard(true);
    visit_transaction_.emplace(context.database);
    visit_transaction_->rollback();  // started when the window is shown
    // Must follow the emplace above, since the hub works on that transaction and dereferencing an
    // empty optional is undefined.
    hub_ = std::make_unique<VisitHub>(*visit_transaction_, context.values);

    auto* bar = new QToolBar(this);
    GuardarVisita = tool_button(bar, "ToolButton5", QStringLiteral("Guardar Visita"),
                                QStyle::SP_DialogSaveButton);
    CancelarYSalir = tool_button(bar, "ToolButton1", QStringLiteral("Cancelar y salir"),
                                 QStyle::SP_DialogCancelButton);
    body()->addWidget(bar);

    auto* cliente = new QGroupBox(QStringLiteral("Cliente"), this);
    auto* form = new QGridLayout(cliente);
    dbNombre = value(cliente, "dbNombre");
    dbEstatus = new QComboBox(cliente);
    dbEstatus->setObjectName(QStringLiteral("dbEstatus"));
    // These texts must stay equal to the ones estatus_text returns, because load() selects the
    // status by text and not by code. Changing one side alone leaves the box on the wrong entry.
    dbEstatus->addItems({QStringLiteral("Suspensión de crédito"), QStringLiteral("Activo"),
                         QStringLiteral("Suspensión de ventas")});
    dbEstatus->setEnabled(false);
    dbContacto = value(cliente, "dbContacto");
    dbTelefono = value(cliente, "dbTelefono");
    dbEmail = value(cliente, "dbEmail");
    dbDireccion = value(cliente, "dbDireccion");
    dbCiudad = value(cliente, "dbCiudad");
    dbSaldoPorVencer = value(cliente, "dbSaldoPorVencer");
    dbLimiteCredito = value(cliente, "dbLimiteCredito");
    dbLimiteDisponible = value(cliente, "dbLimiteDisponible");
    dbSaldoVencido = value(cliente, "dbSaldoVencido");
    dbSaldo = value(cliente, "dbSaldo");
    const std::pair<const char*, QWidget*> left[] = {
        {"Nombre:", dbNombre},     {"Estatus:", dbEstatus}, {"Contacto:", dbContacto},
        {"Teléfono:", dbTelefono}, {"E-mail:", dbEmail},    {"Dirección:", dbDireccion},
        {"Ciudad:", dbCiudad}};
    const std::pair<const char*, QWidget*> right[] = {{"Saldo por vencer:", dbSaldoPorVencer},
                                                      {"Límite de crédito:", dbLimiteCredito},
                                                      {"Límite disponible:", dbLimiteDisponible},
                                                      {"Saldo vencido:", dbSaldoVencido},
                                                      {"Saldo total:", dbSaldo}};
    int r = 0;
    // Caption and value share a row because r advances only in the second call: "Nombre:" and its
    // label take row 0, columns 0 and 1, then r becomes 1. The right-hand block restarts at row 0
    // in columns 2 and 3.
    for (const auto& [caption, w] : left) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), cliente), r, 0);
        form->addWidget(w, r++, 1);
    }
    r = 0;
    for (const auto& [caption, w] : right) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), cliente), r, 2);
        form->addWidget(w, r++, 3);
    }
    body()->addWidget(cliente);

    auto* visita = new QGroupBox(QStringLiteral("Visita"), this);
    auto* grid = new QGridLayout(visita);
    dbInefectiva = new QCheckBox(QStringLiteral("Inef. Cobro:"), visita);
    dbInefectiva->setObjectName(QStringLiteral("dbInefectiva"));
    dbInefectiva2 = new QCheckBox(QStringLiteral("Inef. Ped:"), visita);
    dbInefectiva2->setObjectName(QStringLiteral("dbInefectiva2"));
    dbMotivo = new QComboBox(visita);
    dbMotivo->setObjectName(QStringLiteral("dbMotivo"));
    dbMotivo2 = new QComboBox(visita);
    dbMotivo2->setObjectName(QStringLiteral("dbMotivo2"));
    dbCobrosTotal = value(visita, "dbCobrosTotal");
    dbPedidosTotal = value(visita, "dbPedidosTotal");
    dbHoraInicio = value(visita, "dbHoraInicio");
    dbHoraFin = value(visita, "dbHoraFin");
    dbObservaciones = new QPlainTextEdit(visita);
    dbObservaciones->setObjectName(QStringLiteral("dbObservaciones"));
    sales::limit_text(*dbObservaciones, sales::lengths::kObservaciones);
    grid->addWidget(dbInefectiva, 0, 0);
    grid->addWidget(dbMotivo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tot. Cobros:"), visita), 0, 2);
    grid->addWidget(dbCobrosTotal, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Hora inicio:"), visita), 0, 4);
    grid->addWidget(dbHoraInicio, 0, 5);
    grid->addWidget(dbInefectiva2, 1, 0);
    grid->addWidget(dbMotivo2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tot. Pedidos:"), visita), 1, 2);
    grid->addWidget(dbPedidosTotal, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Hora fin:"), visita), 1, 4);
    grid->addWidget(dbHoraFin, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Observaciones:"), visita), 2, 0);
    // Spans one row and five columns, from 1 to 5, to fill the width set by the two rows above.
    grid->addWidget(dbObservaciones, 2, 1, 1, 5);
    body()->addWidget(visita);

    auto* actions = new QToolBar(this);
    NuevoPedido = tool_button(actions, "Image3", QStringLiteral("Nuevo Pedido"),
                              QStyle::SP_FileDialogNewFolder);
    NuevoCobro =
        tool_button(actions, "Image2", QStringLiteral("Nuevo Cobro"), QStyle::SP_DriveHDIcon);
    btnCotizacion =
        tool_button(actions, "btnCotizacion", QStringLiteral("Cotización"), QStyle::SP_FileIcon);
    PedidosVisita = tool_button(actions, "fcImageBtn1", QStringLiteral("Pedidos de la visita"),
                                QStyle::SP_FileDialogDetailedView);
    CobrosVisita = tool_button(actions, "fcImageBtn2", QStringLiteral("Cobro de la visita"),
                               QStyle::SP_FileDialogListView);
    Cotizaciones = tool_button(actions, "btnCotVisita", QStringLiteral("Cotizaciones"),
                               QStyle::SP_FileDialogInfoView);
    body()->addWidget(actions);
    body()->addStretch(1);

    // The document buttons use told because their steps answer with messages to show; the list
    // buttons below return nothing and need only step.
    connect(NuevoPedido, &QToolButton::clicked, this,
            [this] { told([this] { return hub_->NuevoPedido(); }); });
    connect(NuevoCobro, &QToolButton::clicked, this,
            [this] { told([this] { return hub_->NuevoCobro(); }); });
    connect(btnCotizacion, &QToolButton::clicked, this,
            [this] { told([this] { return hub_->Cotizacion(); }); });
    connect(PedidosVisita, &QToolButton::clicked, this,
            [this] { step([this] { hub_->PedidosVisita(); }); });
    connect(CobrosVisita, &QToolButton::clicked, this,
            [this] { step([this] { hub_->CobrosVisita(); }); });
    connect(Cotizaciones, &QToolButton::clicked, this,
            [this] { step([this] { hub_->Cotizaciones(); }); });
    connect(GuardarVisita, &QToolButton::clicked, this, [this] {
        const VisitHub::Step saved = told([this] {
            // Written before the save because GuardarVisita commits; text stored later would fall
            // outside that commit.
            hub_->set_observaciones(dbObservaciones->toPlainText().toStdString());
            return hub_->GuardarVisita();
        });
        // By now told has shown the refusal and reloaded the form, so the focus lands on the
        // missing reason after the box is dismissed.
        if (saved.focus == VisitHub::Focus::Motivo)
            dbMotivo->setFocus();
        else if (saved.focus == VisitHub::Focus::Motivo2)
            dbMotivo2->setFocus();
        // A refused save leaves the dialog open with the transaction still running, so the user
        // can correct the visit and save again.
        if (saved.done) {
            allow_close();
            accept();
        }
    });
    connect(CancelarYSalir, &QToolButton::clicked, this, [this] {
        // Called directly and not through step, so no reload follows; the window is about to
        // close.
        hub_->CancelarYSalir();
        allow_close();
        reject();
    });
    // Listens to clicked and not toggled: setChecked in load() emits toggled but not clicked, so a
    // reload doesn't write the flag back. The hub may refuse the tick, and the reload after the
    // step then clears the box.
    connect(dbInefectiva, &QCheckBox::clicked, this,
            [this](bool on) { step([this, on] { hub_->set_inefectiva(on); }); });
    connect(dbInefectiva2, &QCheckBox::clicked, this,
            [this](bool on) { step([this, on] { hub_->set_inefectiva2(on); }); });
    // activated fires on a user's choice only, so the selections made by load() and fill_reasons
    // don't reach the hub.
    connect(dbMotivo, &QComboBox::activated, this, [this] { pick_reason(dbMotivo, true); });
    connect(dbMotivo2, &QComboBox::activated, this, [this] { pick_reason(dbMotivo2, false); });
    connect(dbObservaciones, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in load() also emits textChanged; without this test the text just read
        // would be written straight back.
        if (!loading_)
            hub_->set_observaciones(dbObservaciones->toPlainText().toStdString());
    });
}

VisitWindow::~VisitWindow() = default;

// The same window and hub serve one visit after another. Setting IdVisita to 0 is what makes
// IniciaVisita insert a new row; a leftover id would reopen the previous visit. exec() returns
// when the dialog closes.
void VisitWindow::open_visit(std::int64_t cliente_id) {
    hub_->IdCliente = cliente_id;
    hub_->IdVisita = 0;
    exec();
}

// The order matters: the reason lists are read through the transaction that IniciaVisita starts,
// and filling them drops any selection, so load() has to run again afterwards to select the stored
// reasons.
void VisitWindow::on_show() {
    step([this] { hub_->IniciaVisita(); });
    fill_reasons(dbMotivo, MotivoTipo::Cobro);
    fill_reasons(dbMotivo2, MotivoTipo::Pedido);
    load();
    dbObservaciones->setFocus();
}

// After a final save the transaction is already committed and nothing is undone. Otherwise the
// work since the last start is rolled back, while orders, quotes and collections committed earlier
// in the visit remain.
void VisitWindow::on_close() {
    hub_->CierraTransaccion();
}

void VisitWindow::step(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ui::error_box(e.what());
    }
    // Runs after a failure too, so the form goes back to what the transaction holds and not to
    // what the user tried to set.
    after_step();
}

VisitHub::Step VisitWindow::told(const std::function<VisitHub::Step()>& action) {
    // Stays as constructed if the action throws: the error is shown by step and the caller gets a
    // result without messages.
    VisitHub::Step result;
    step([&] {
        result = action();
        for (const ui::Notice& notice : result.notices)
            ui::show(notice);
    });
    return result;
}

// Brings the guard in line with the hub after each step. An order commits, which allows leaving,
// and then restarts the visit, which forbids it again, so the guard ends up on. If the restart
// fails at the start of the transaction, the permission remains and the window can be closed.
void VisitWindow::after_step() {
    if (hub_->SalidaPermitida)
        allow_close();
    else
        set_close_guard(true);
    // The reads in load() need a running transaction; after the final save there is none, and the
    // form keeps its last values.
    if (visit_transaction_->is_active())
        load();
}

void VisitWindow::fill_reasons(QComboBox* box, MotivoTipo tipo) {
    // Keeps clear() and addItem() from announcing index changes while the list is rebuilt.
    const QSignalBlocker block(box);
    box->clear();
    // The blank first row carries an invalid QVariant, which pick_reason turns into "no reason".
    box->addItem(QString(), QVariant());
    for (const Motivo& m : hub_->motivos(tipo))
        box->addItem(q(m.motivo), QVariant::fromValue<qlonglong>(m.id));
}

// Passes on the id stored with the chosen row: a row holding 7 stores 7, while the blank row gives
// nullopt and clears the reason. cobro selects which of the visit's two reasons is written.
void VisitWindow::pick_reason(QComboBox* box, bool cobro) {
    const QVariant id = box->currentData();
    const std::optional<std::int64_t> v =
        id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt;
    step([this, v, cobro] {
        if (cobro)
            hub_->set_motivo(v);
        else
            hub_->set_motivo2(v);
    });
}

void VisitWindow::load() {
    loading_ = true;
    try {
        // Both reads come before the first widget is touched, so if either fails the form keeps
        // its previous values as a whole.
        const VisitRow v = hub_->visita();
        const sales::CreditFigures c = hub_->credito();
        dbNombre->setText(q(v.nombre));
        dbEstatus->setCurrentText(q(estatus_text(v.estatus)));
        // setCurrentText leaves the selection alone when no entry matches, so a customer without a
        // known status would otherwise show the one left by the previous customer.
        if (estatus_text(v.estatus).empty())
            dbEstatus->setCurrentIndex(-1);
        dbContacto->setText(q(v.contacto1));
        dbTelefono->setText(q(v.telefono1));
        dbEmail->setText(q(v.email));
        dbDireccion->setText(q(v.direccion));
        dbCiudad->setText(q(v.ciud_est_pais));
        dbSaldoPorVencer->setText(q(sales::format_grouped(v.saldo_por_vencer)));
        // The limit comes from the visit row's credito_disponible, while the available amount
        // below comes from the separately computed credit figures.
        dbLimiteCredito->setText(q(sales::format_grouped(v.credito_disponible)));
        dbLimiteDisponible->setText(q(sales::format_grouped(c.limite_disponible)));
        dbSaldoVencido->setText(q(sales::format_grouped(v.saldo_vencido)));
        dbSaldo->setText(q(sales::format_grouped(v.saldo)));
        dbInefectiva->setChecked(v.inefectiva);
        dbInefectiva2->setChecked(v.inefectiva2);
        dbMotivo->setCurrentText(q(v.motivo_c));
        dbMotivo2->setCurrentText(q(v.motivo_p));
        dbCobrosTotal->setText(q(sales::format_grouped(v.cobros_total)));
        dbPedidosTotal->setText(q(sales::format_grouped(v.pedidos_total)));
        dbHoraInicio->setText(time_text(v.hora_inicio));
        dbHoraFin->setText(time_text(v.hora_fin));
        // Replacing the text moves the cursor to the start and drops the undo history, so it is
        // done only when the stored text differs.
        if (dbObservaciones->toPlainText() != q(v.observaciones))
            dbObservaciones->setPlainText(q(v.observaciones));
    } catch (const std::exception& e) {
        ui::error_box(e.what());
    }
    // Outside the try block, so the button follows the hub even when the reads failed.
    CancelarYSalir->setEnabled(hub_->cancelar_enabled());
    loading_ = false;
}

}  // namespace velmor::client::visit
