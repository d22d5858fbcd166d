/*
 * Helpers for tests that drive real Qt windows: they take pictures, act on modal windows, check
 * toolbars and wait for conditions. They rely on a running QApplication and on its event loop
 * being turned, either by processEvents here or by the nested loop of a modal window. Failures to
 * save a picture or to meet a modal window are reported through gtest without ending the test.
 */
#include "platform/ui/testing/window_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

namespace velmor::ui::testing {

std::filesystem::path grabs_dir() {
    const std::filesystem::path dir = VELMOR_GRABS_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path grab_to_png(QWidget& window, std::string_view name) {
    if (!window.isVisible())
        window.show();
    // Lets pending layout and paint events run, so the picture shows the window laid out.
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    const std::filesystem::path file = grabs_dir() / (std::string(name) + ".png");
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

// Call it before the code that opens the modal window, since that code blocks; the timer then
// fires inside the modal window's own event loop.
void on_next_modal(std::function<void(QWidget&)> action, int timeout_ms) {
    // A modal window already open is not taken for the new one.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeout_ms);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, deadline, action]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before.data() && modal->isVisible()) {
            // Stopped before the action, which may run events itself and would otherwise be called
            // again by the next tick. deleteLater is needed because this lambda belongs to the
            // timer.
            timer->stop();
            timer->deleteLater();
            action(*modal);
            return;
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    timer->start(5);
}

std::vector<std::string> hidden_toolbar_actions(const QWidget& window) {
    std::vector<std::string> hidden;
    for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QAction* action : bar->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const QWidget* widget = bar->widgetForAction(action);
            // The whole widget must lie inside the bar; one cut off at the edge counts as hidden.
            if (widget && widget->isVisible() && bar->rect().contains(widget->geometry()))
                continue;
            const QString name =
                widget && !widget->objectName().isEmpty() ? widget->objectName() : action->text();
            hidden.push_back(name.toStdString());
        }
    }
    return hidden;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        // Checks once more, as the last events may have fulfilled the condition just as time ran
        // out.
        if (deadline.hasExpired())
            return condition();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace velmor::ui::testing
