/*
 * Puts the print queue on screen and lets queue_ drive it. Timer ticks and menu actions call into
 * queue_, which answers through the callbacks built by view(): log lines, status text, timer
 * switches and notices. The connection is first tried when the window is shown, and is closed with
 * the window.
 */
#include "tools/printqueue/ui/queue_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/report/background.h"
#include "platform/report/report_windows.h"
#include "platform/ui/messages.h"
#include "tools/printqueue/ui/printer_window.h"

namespace velmor::printqueue {

// queue_ is declared after the widgets and timers, so they exist before it receives callbacks that
// use them.
QueueWindow::QueueWindow(std::filesystem::path program_dir, QueueOptions options, QWidget* parent)
    : QMainWindow(parent),
      program_dir_(std::move(program_dir)),
      log_view_(new QPlainTextEdit),
      status_(new QLabel),
      reconnect_timer_(new QTimer(this)),
      queue_timer_(new QTimer(this)),
      queue_(view(), std::move(options)) {
    setObjectName(QStringLiteral("fmPrincipal"));
    setWindowTitle(QString::fromUtf8(kCaption.data(), static_cast<int>(kCaption.size())));

    exit_ = menuBar()->addAction(QStringLiteral("Salir"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("Herramientas"));
    start_ = tools->addAction(QStringLiteral("Iniciar timer"));
    stop_ = tools->addAction(QStringLiteral("Detener timer"));
    printer_ = tools->addAction(QStringLiteral("Configurar impresora"));
    reports_ = tools->addAction(QStringLiteral("Centro de reportes"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* heading =
        new QLabel(QString::fromUtf8(kHeading.data(), static_cast<int>(kHeading.size())));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Log:")));
    log_view_->setObjectName(QStringLiteral("Memo1"));
    log_view_->setReadOnly(true);
    layout->addWidget(log_view_, 1);
    setCentralWidget(central);
    status_->setObjectName(QStringLiteral("StatusBar1Panel0"));
    statusBar()->addWidget(status_, 1);
    resize(640, 420);

    reconnect_timer_->setObjectName(QStringLiteral("Timer1"));
    reconnect_timer_->setInterval(2000);
    queue_timer_->setObjectName(QStringLiteral("Timer2"));
    queue_timer_->setInterval(3000);
    connect(reconnect_timer_, &QTimer::timeout, this, [this] { queue_.RevisaConexion(); });
    connect(queue_timer_, &QTimer::timeout, this, [this] { queue_.queue_tick(); });
    // Only the queue timer starts here; the reconnection timer waits until queue_ switches it on
    // through its callback.
    queue_timer_->start();

    connect(exit_, &QAction::triggered, this, &QueueWindow::salir);
    connect(start_, &QAction::triggered, this, [this] { queue_.start_queue_timer(); });
    connect(stop_, &QAction::triggered, this, [this] { queue_.stop_queue_timer(); });
    connect(printer_, &QAction::triggered, this, &QueueWindow::configurar_impresora);
    connect(reports_, &QAction::triggered, this, &QueueWindow::centro_de_reportes);
}

QueueWindow::~QueueWindow() {
    // The timers stop first because a status update during close() may process events, and a tick
    // would then enter queue_ while it closes.
    reconnect_timer_->stop();
    queue_timer_->stop();
    queue_.close();
}

QueueView QueueWindow::view() {
    QueueView v;
    v.log = [this](const std::string& line) {
        log_view_->appendPlainText(QString::fromStdString(line));
    };
    // User input stays pending during processEvents, but timers still fire, so a tick can arrive
    // inside a status update.
    v.status = [this](const std::string& text) {
        status_->setText(QString::fromStdString(text));
        // The state shows at once, also in the middle of a long step on this thread.
        if (!background::running())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    v.reconnect_timer = [this](bool on) {
        on ? reconnect_timer_->start() : reconnect_timer_->stop();
    };
    // Starting a running timer restarts its interval: switched on again after 2 s, it fires 3 s
    // later, not 1 s.
    v.queue_timer = [this](bool on) { on ? queue_timer_->start() : queue_timer_->stop(); };
    v.notice = [](const ui::Notice& box) { ui::show(box); };
    return v;
}

void QueueWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        // Set before connecting, since the status callback may process events; later shows, as
        // after hiding, don't connect again.
        shown_ = true;
        queue_.RevisaConexion();
    }
}

void QueueWindow::closeEvent(QCloseEvent* event) {
    // The destructor calls close() again, so it must tolerate a second call.
    queue_.close();
    QMainWindow::closeEvent(event);
}

void QueueWindow::salir() {
    // close() leads to closeEvent; closing from the title bar gets there without this question.
    if (ui::question(kExitQuestion))
        close();
}

void QueueWindow::configurar_impresora() {
    PrinterWindow dialog(this);
    // exec() runs its own event loop, so both timers can keep ticking behind the dialog.
    dialog.exec();
}

void QueueWindow::centro_de_reportes() {
    report::ReportCentreWindow centre(program_dir_, queue_.database(), this);
    centre.exec();
}

}  // namespace velmor::printqueue
