// Long work off the GUI thread: the event loop keeps running, the cursor comes back, the progress
// window shows for a long run only, and the user's input waits for the end.
#include "platform/report/background.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/ui/messages.h"

namespace {

using namespace velmor;
using namespace std::chrono_literals;

// Waits on the work's thread until done() holds, at most five seconds.
template <class Done>
bool wait_for(Done done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

QProgressDialog* shown_progress() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<QProgressDialog*>(w); p != nullptr && p->isVisible())
            return p;
    }
    return nullptr;
}

// The work waits for a timer of the GUI thread to fire: it can only end when the event loop
// runs while it works.
TEST(Background, TheGuiThreadsTimersFireWhileTheWorkRuns) {
    std::atomic<int> ticks{0};
    std::atomic<bool> wait_cursor{false};
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        const QCursor* c = QGuiApplication::overrideCursor();
        wait_cursor = c != nullptr && c->shape() == Qt::WaitCursor;
    });
    timer.start();
    const QThread* gui = QThread::currentThread();
    const int answer = background::compute({"Trabajando..."}, [&](background::Progress&) {
        EXPECT_NE(QThread::currentThread(), gui);
        EXPECT_TRUE(wait_for([&] { return ticks >= 5; }));
        return 42;
    });
    EXPECT_EQ(answer, 42);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(wait_cursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(background::running());
}

TEST(Background, AFailureComesBackWithItsTextAndTheCursorRestored) {
    try {
        background::run({"Trabajando..."}, [](background::Progress&) {
            throw std::runtime_error("No se pudo leer el reporte");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No se pudo leer el reporte");
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown_progress(), nullptr);

    // A box the work asks for is shown on the GUI thread; its failure reaches the work.
    ui::MessageRecorder messages;
    const QThread* gui = QThread::currentThread();
    background::run({"Trabajando..."}, [&](background::Progress&) {
        background::on_gui([&] {
            EXPECT_EQ(QThread::currentThread(), gui);
            ui::information("Documento procesado.");
        });
        EXPECT_THROW(background::on_gui([] { throw std::logic_error("x"); }), std::logic_error);
    });
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Documento procesado."});
}

// A run shorter than its delay shows no progress window, and the user's clicks meanwhile are
// dropped; a long one shows the window with the work's steps.
TEST(Background, ProgressShowsForALongRunAndInputIsDropped) {
    QPushButton button(QStringLiteral("Imprimir"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.resize(120, 40);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const auto click = [&] {
        QTest::mouseClick(button.windowHandle(), Qt::LeftButton, {}, QPoint(60, 20));
    };

    std::atomic<bool> clicked{false};
    QTimer::singleShot(20, [&] {
        click();
        clicked = true;
    });
    background::run({"Imprimiendo...", &button, 2s}, [&](background::Progress&) {
        EXPECT_TRUE(wait_for([&] { return clicked.load(); }));
    });
    EXPECT_EQ(shown_progress(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    click();  // after the run the same click goes through
    EXPECT_EQ(clicks, 1);

    // Also from inside a modal window (a window opened with exec, as the report centre is).
    QDialog modal;
    modal.setModal(true);
    QPushButton inner(QStringLiteral("Vista Previa"), &modal);
    inner.resize(120, 40);
    int inner_clicks = 0;
    QObject::connect(&inner, &QPushButton::clicked, [&] { ++inner_clicks; });
    modal.resize(200, 100);
    modal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    const auto click_inner = [&] {
        QTest::mouseClick(modal.windowHandle(), Qt::LeftButton, {}, QPoint(60, 20));
    };
    clicked = false;
    QTimer::singleShot(20, [&] {
        click_inner();
        clicked = true;
    });
    background::run({"Imprimiendo...", &modal, 2s}, [&](background::Progress&) {
        EXPECT_TRUE(wait_for([&] { return clicked.load(); }));
    });
    QApplication::processEvents();
    EXPECT_EQ(inner_clicks, 0);
    click_inner();
    EXPECT_EQ(inner_clicks, 1);
    modal.hide();

    std::atomic<bool> seen{false};
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QProgressDialog* p = shown_progress();
        if (p == nullptr || p->maximum() != 3 || p->value() != 2)
            return;
        EXPECT_EQ(p->labelText(), QStringLiteral("Aplicando versiones..."));
        EXPECT_EQ(p->parentWidget(), &button);
        seen = true;
    });
    probe.start();
    background::run({"Aplicando versiones...", &button, 50ms}, [&](background::Progress& progress) {
        progress.range(3);
        progress.position(2);
        EXPECT_TRUE(wait_for([&] { return seen.load(); }));
    });
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown_progress(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
