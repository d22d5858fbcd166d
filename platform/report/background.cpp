/*
 * Runs long work on a second thread while the GUI thread waits in a local event loop, so windows
 * keep repainting and the caller still sees an ordinary blocking call. The worker leaves its
 * progress in atomics, and a timer on the GUI thread copies them to a dialog once the work has
 * lasted long enough. In the other direction, on_gui makes a worker wait while the GUI thread runs
 * a function for it. Both carry an exception back to the thread that called them. Away from the
 * GUI thread, run simply does the work in place.
 */
#include "platform/report/background.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace velmor::background {
namespace {

int g_runs = 0;  // runs under way on the GUI thread (nested ones included)

// False without an application object too, so run() then needs no event loop.
bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// Drops what the user does to the program's windows while a run lasts; a modal box opened
// since (one the work asked for through on_gui) takes its input as Qt's modality allows.
class InputBlock : public QObject {
  public:
    // Built before the dialog exists, so it keeps a reference to run()'s pointer and sees the
    // dialog once the timer creates it.
    explicit InputBlock(const QPointer<QProgressDialog>& window)
        : window_(window), opener_(QApplication::activeModalWidget()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlock() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Returning true swallows the event. Just events from the window system are considered, so
    // those the program sends itself still arrive.
    bool eventFilter(QObject*, QEvent* event) override {
        if (!event->spontaneous() || !user_input(event->type()))
            return false;
        const QWidget* modal = QApplication::activeModalWidget();
        // With no modal window, or with the opener or the progress dialog on top, input is
        // dropped. A message box opened during the run is none of these, so the user can answer
        // it.
        return modal == nullptr || modal == opener_.data() || modal == window_.data();
    }

  private:
    const QPointer<QProgressDialog>& window_;
    const QPointer<QWidget> opener_;  // the modal window that was active when the run began
};

// The work's progress, kept for the GUI thread's timer.
class SharedProgress : public Progress {
  public:
    void range(int maximum) override { maximum_ = maximum; }
    void position(int value) override { value_ = value; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }

  private:
    // Written by the worker and read by the timer, hence atomic. A maximum of 0 shows as a busy
    // bar until the work sets a range.
    std::atomic<int> maximum_{0};
    std::atomic<int> value_{0};
};

class InPlaceProgress : public Progress {
  public:
    void range(int) override {}
    void position(int) override {}
};

// The dialog is not deleted on close; run() deletes it. The parent may be null when no window is
// active.
QProgressDialog* progress_window(const Options& options) {
    QWidget* parent = options.parent ? options.parent : QApplication::activeWindow();
    auto* window =
        new QProgressDialog(QString::fromStdString(options.text), QString(), 0, 0, parent);
    window->setWindowModality(Qt::WindowModal);
    window->setCancelButton(nullptr);
    // The delay is measured by run()'s own clock, so the dialog must not add another.
    window->setMinimumDuration(0);
    // Otherwise reaching the maximum would reset and hide the dialog while the work may still go
    // on.
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setWindowTitle(parent ? parent->windowTitle() : QString());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

}  // namespace

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
        on_gui_thread()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        set_ = true;
    }
}

WaitCursor::~WaitCursor() {
    // Restores just what the constructor pushed, so nested cursors on Qt's stack stay balanced.
    if (set_)
        QGuiApplication::restoreOverrideCursor();
}

bool running() {
    return g_runs > 0;
}

void run(const Options& options, const std::function<void(Progress&)>& work) {
    if (!on_gui_thread()) {
        InPlaceProgress progress;
        work(progress);
        return;
    }
    const WaitCursor cursor;
    // Without a QApplication the loop still runs, but with neither dialog nor input filter.
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    QPointer<QProgressDialog> window;
    std::unique_ptr<InputBlock> block;
    if (widgets && options.input == Input::Drop)
        block = std::make_unique<InputBlock>(window);

    SharedProgress progress;
    // Written by the worker and read after join(), which orders the two accesses without a lock.
    std::exception_ptr failure;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!widgets || clock.elapsed() < options.progress_after.count())
            return;
        if (window.isNull()) {
            window = progress_window(options);
            window->show();
        }
        // setValue lets a modal window process events: only on a change.
        if (window->maximum() != progress.maximum())
            window->setMaximum(progress.maximum());
        if (window->value() != progress.value())
            window->setValue(progress.value());
    });
    tick.start();

    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued so that it takes effect inside exec(): work that ends before the loop starts
        // would otherwise quit a loop not yet running, and exec() would then wait on.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    ++g_runs;
    // Excluded input stays queued and is delivered after the run. Otherwise the loop takes all
    // events, and for Input::Drop the filter discards the user's.
    loop.exec(options.input == Input::Defer ? QEventLoop::ExcludeUserInputEvents
                                            : QEventLoop::AllEvents);
    // The worker uses this function's locals by reference, so it must end before they go.
    worker.join();
    --g_runs;
    tick.stop();
    delete window.data();
    if (failure)
        std::rethrow_exception(failure);
}

void on_gui(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would deadlock, so the function is called
    // directly here.
    if (app == nullptr || on_gui_thread()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            // An exception must not escape into Qt's event dispatch, so it is kept and thrown
            // again in the waiting thread.
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace velmor::background
