/*
 * Shows the synchronisation window and runs a SyncDriver on a worker thread so that the window
 * stays responsive. A click goes through start, which locks the controls and launches the thread;
 * the driver speaks to the user through UiBridge, which moves each call to the UI thread; finish,
 * queued back at the end, joins the thread and unlocks the window. running_ spans that whole path
 * and admits one run at a time. Widgets are touched on the UI thread only.
 */
#include "client/sync/ui/sync_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/sync/catalogue_roads.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/ui/messages.h"

namespace velmor::sync {
namespace {

constexpr std::string_view kRegistryKey = "\\SOFTWARE\\Travenlux\\KXRUTA\\";
constexpr std::string_view kRegistryValue = "FechaYHoraUltSincronizacion";

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs fn on the window's thread and waits for it.
template <class Fn>
void on_ui(QObject* window, Fn&& fn) {
    // The blocking connection deadlocks if the caller is already on the window's thread, so this
    // is for the worker only. Because the caller waits, fn may capture its locals by reference.
    QMetaObject::invokeMethod(window, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

// The run's prompts, progress and program hooks, each carried to the UI thread.
class UiBridge : public Prompt, public Progress, public ProgramHooks {
  public:
    UiBridge(SyncWindow& window, ProgramHooks& hooks) : window_(window), hooks_(hooks) {}
    void message(const std::string& text) override {
        on_ui(&window_, [&] { ui::information(text); });
    }
    bool confirm(const std::string& text) override {
        bool ok = false;
        // The worker stands still until the user answers, so ok is set by the time it is returned.
        on_ui(&window_, [&] { ok = ui::question(text); });
        return ok;
    }
    void range(int maximum) override {
        // Progress is queued without waiting, so the lambda takes copies and the window pointer,
        // not the bridge: the bridge lives on the worker's stack and may be gone when the event is
        // handled. Queued calls keep their order, so the updates are applied before finish resets
        // the bar.
        QMetaObject::invokeMethod(
            &window_, [w = &window_, maximum] { w->barraProgreso->setRange(0, maximum); },
            Qt::QueuedConnection);
    }
    void position(int value) override {
        QMetaObject::invokeMethod(
            &window_, [w = &window_, value] { w->barraProgreso->setValue(value); },
            Qt::QueuedConnection);
    }
    void status(const std::string& text) override {
        QMetaObject::invokeMethod(
            &window_, [w = &window_, t = qt(text)] { w->lblEstatus->setText(t); },
            Qt::QueuedConnection);
    }
    void ActualizaMenuAgente(const std::string& clave, bool deposits) override {
        // The hooks change values that the UI thread also uses, so they run there, and the driver
        // continues only after the change is made.
        on_ui(&window_, [&] { hooks_.ActualizaMenuAgente(clave, deposits); });
    }
    void SetAutCobros(const std::string& value) override {
        on_ui(&window_, [&] { hooks_.SetAutCobros(value); });
    }
    void SetActivarDepositos(const std::string& value) override {
        on_ui(&window_, [&] { hooks_.SetActivarDepositos(value); });
    }

  private:
    SyncWindow& window_;
    ProgramHooks& hooks_;
};

}  // namespace

SyncWindow::SyncWindow(const ui::WindowLook& look, const client::ProgramValues& values,
                       ProgramHooks& hooks, AttachmentFactory attach, TransportFactory transport,
                       QWidget* parent)
    : ui::BaseWindow(look, nullptr, QStringLiteral("Sincronización"),
                     QStringLiteral("Velmor en Ruta"), parent),
      values_(values),
      hooks_(hooks),
      attach_(std::move(attach)),
      transport_(transport ? std::move(transport)
                           : [] { return std::unique_ptr<Transport>(new CurlTransport); }) {
    setObjectName(QStringLiteral("TfmSincroCat"));
    btnInicio = new QToolButton(this);
    btnInicio->setObjectName(QStringLiteral("ToolButton3"));
    btnInicio->setText(QStringLiteral("Inicio"));
    btnInicio->setToolTip(QStringLiteral("Inicio"));
    auto* title = new QLabel(QStringLiteral("Sincronización"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    auto* top = new QHBoxLayout;
    top->addWidget(btnInicio);
    top->addWidget(title, 1);
    body()->addLayout(top);

    auto* group = new QGroupBox(QStringLiteral("Cambios en catálogos realizados desde:"), this);
    rbCargaInicial = new QRadioButton(QStringLiteral("Inicio de operación"), group);
    rbUnDia = new QRadioButton(QStringLiteral("Un día anterior"), group);
    rbUnaSemana = new QRadioButton(QStringLiteral("Una semana"), group);
    rbUnMes = new QRadioButton(QStringLiteral("Un mes"), group);
    rbUnDia->setChecked(true);
    cbFiltroSincronizacion = new QComboBox(group);
    // The box is editable so that something other than the three entries can be typed; filter()
    // passes such text on as it stands.
    cbFiltroSincronizacion->setEditable(true);
    cbFiltroSincronizacion->addItem(QStringLiteral("Sincronizar todo"), QStringLiteral("T"));
    cbFiltroSincronizacion->addItem(QStringLiteral("Clientes"), QStringLiteral("C"));
    cbFiltroSincronizacion->addItem(QStringLiteral("Artículos"), QStringLiteral("A"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(rbCargaInicial, 0, 0);
    grid->addWidget(cbFiltroSincronizacion, 0, 1);
    grid->addWidget(rbUnDia, 1, 0);
    grid->addWidget(rbUnaSemana, 2, 0);
    grid->addWidget(rbUnMes, 3, 0);
    body()->addWidget(group);

    btnSincronizarTodo = new QPushButton(QStringLiteral("Sincronizar todo"), this);
    btnSincronizarTodo->setObjectName(QStringLiteral("Image4"));
    btnSincronizarTodo->setToolTip(QStringLiteral("Sincronizar catálogos y documentos"));
    btnSincronizarDocumentos = new QPushButton(
        QStringLiteral("Sincronizar sólo documentos (Pedidos, Pagos, Visitas y Depósitos)"), this);
    // Enter on the period or the filter starts nothing: neither run is the default button.
    for (QPushButton* b : {btnSincronizarTodo, btnSincronizarDocumentos}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(48);
        body()->addWidget(b);
    }

    barraProgreso = new QProgressBar(this);
    barraProgreso->setObjectName(QStringLiteral("ProgressBar1"));
    // A starting range only; the driver's calls to range() replace the maximum during a run.
    barraProgreso->setRange(0, 7);
    barraProgreso->setValue(0);
    body()->addWidget(barraProgreso);

    auto* last = new QHBoxLayout;
    last->addWidget(new QLabel(QStringLiteral("Última sincronización:"), this));
    lblUltSincronizacion = new QLabel(this);
    last->addWidget(lblUltSincronizacion, 1);
    body()->addLayout(last);
    auto* estatus = new QGroupBox(QStringLiteral("Estatus:"), this);
    lblEstatus = new QLabel(estatus);
    lblEstatus->setObjectName(QStringLiteral("Label5"));
    lblEstatus->setWordWrap(true);
    (new QVBoxLayout(estatus))->addWidget(lblEstatus);
    body()->addWidget(estatus);
    lblFechaOperacion = new QLabel(this);
    body()->addWidget(lblFechaOperacion);
    body()->addStretch(1);

    connect(btnInicio, &QToolButton::clicked, this, &QDialog::reject);
    connect(btnSincronizarTodo, &QPushButton::clicked, this, &SyncWindow::btnSincronizarTodoClick);
    connect(btnSincronizarDocumentos, &QPushButton::clicked, this,
            &SyncWindow::btnSincronizarDocumentosClick);
}

SyncWindow::~SyncWindow() {
    // The run may be waiting for this thread: serve it until it ends.
    while (running_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

Period SyncWindow::period() const {
    if (rbCargaInicial->isChecked())
        return Period::CargaInicial;
    if (rbUnaSemana->isChecked())
        return Period::UnaSemana;
    if (rbUnMes->isChecked())
        return Period::UnMes;
    // One day is both the initial choice and the fallback when no other button is checked.
    return Period::UnDia;
}

std::string SyncWindow::filter() const {
    // An entry's text is translated to its code, whether picked or typed in full: "Clientes" gives
    // "C". Text that matches no entry is returned as typed.
    const int index = cbFiltroSincronizacion->findText(cbFiltroSincronizacion->currentText());
    const QString value = index >= 0 ? cbFiltroSincronizacion->itemData(index).toString()
                                     : cbFiltroSincronizacion->currentText();
    return value.toStdString();
}

void SyncWindow::on_show() {
    try {
        registry::RegistryData stamp;
        registry::GetRegistryData(registry::RootKey::LocalMachine, kRegistryKey, stamp,
                                  kRegistryValue);
        // A value of another type is ignored, and a failed read is swallowed, so a missing stamp
        // doesn't keep the window from opening.
        if (const auto* text = std::get_if<std::string>(&stamp))
            lblUltSincronizacion->setText(qt(*text));
    } catch (const std::exception&) {
        // The label keeps its text.
    }
    ReiniciarSincronizacion();
}

void SyncWindow::ReiniciarSincronizacion() {
    // The filter is left as the user set it; only the period and the bar go back to their start.
    rbUnDia->setChecked(true);
    barraProgreso->setValue(0);
    lblFechaOperacion->setText(QStringLiteral("Fecha de operación: ") +
                               qt(text::format_ddmmyyyy(values_.FechaOperacion.date)));
}

void SyncWindow::set_controls_enabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{rbCargaInicial, rbUnDia, rbUnaSemana, rbUnMes,
                                                      cbFiltroSincronizacion, btnSincronizarTodo,
                                                      btnSincronizarDocumentos, btnInicio})
        w->setEnabled(enabled);
}

void SyncWindow::btnSincronizarTodoClick() {
    // The widgets are read here, on the UI thread, and the lambda carries copies, so the worker
    // doesn't touch them.
    const Period p = period();
    const std::string f = filter();
    start([p, f](SyncDriver& driver) { return driver.SincronizarTodo(p, f); });
}

void SyncWindow::btnSincronizarDocumentosClick() {
    start([](SyncDriver& driver) { return driver.SincronizarDocumentos(); });
}

void SyncWindow::start(std::function<RunResult(SyncDriver&)> run) {
    // exchange tests and sets in one step: a second click during a run finds true and leaves
    // without effect.
    if (running_.exchange(true))
        return;
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // thread has to be joined first.
    if (worker_.joinable())
        worker_.join();
    set_controls_enabled(false);
    set_close_guard(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // values is a copy taken now, so the run works with one fixed set even when the hooks change
    // the program's values meanwhile. The factories are called inside the thread, so a failure to
    // open the database or the wire is caught there too.
    worker_ = std::thread([this, run = std::move(run), values = values_] {
        UiBridge bridge(*this, hooks_);
        // This result stands if anything throws, so finish treats an exception like a stopped run.
        RunResult result{Outcome::Stopped, {}};
        try {
            db::Attachment database = attach_();
            const std::unique_ptr<Transport> wire = transport_();
            // The driver is declared last and so destroyed first, while the wire and the database
            // it was given still exist.
            SyncDriver driver(*wire, database, values, files::beside_program("Conexion.ini"),
                              files::beside_program("Sincronizaciones.ini"), bridge, bridge,
                              bridge);
            // The roads are added before run, so both kinds of run start with them in place.
            add_catalogue_roads(driver);
            result = run(driver);
        } catch (const std::exception& e) {
            // The message blocks until the user closes it, so finish is queued only afterwards and
            // the controls stay locked meanwhile.
            bridge.message(std::string("Ocurrió un error al sincronizar.\r") + e.what());
        }
        // Queued, not blocking: finish joins this very thread, and waiting for it here would
        // deadlock. The result is copied because the thread's locals end with it.
        QMetaObject::invokeMethod(
            this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
}

void SyncWindow::finish(const RunResult& result) {
    // Posting this call was the worker's last step, so the join waits only for the thread to
    // unwind.
    if (worker_.joinable())
        worker_.join();
    QGuiApplication::restoreOverrideCursor();
    // An empty stamp means the run has no new time to show, and the label keeps the previous one.
    if (!result.last_sync.empty())
        lblUltSincronizacion->setText(qt(result.last_sync));
    // Any other outcome keeps the chosen period and the bar where they were.
    if (result.outcome == Outcome::Completed || result.outcome == Outcome::Stopped)
        ReiniciarSincronizacion();
    set_controls_enabled(true);
    set_close_guard(false);
    // Cleared after the join and the unlocking, so a new start or the destructor doesn't meet a
    // half-finished run. The signal comes last, and its receivers can start another run at once.
    running_ = false;
    emit run_finished();
}

}  // namespace velmor::sync
