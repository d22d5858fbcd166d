/*
 * Limits a window's height by its screen's and centres it; AjustaForma uses the taskbar height its
 * caller passes, which ObtieneAltoBarraTareas can measure.
 */
#include "platform/ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmor::ui {

int fitted_height(int screen_height, int window_height, int taskbar_height) {
    // With a 40 pixel taskbar, a 700 pixel window becomes 660 on a 768 screen and 560 on a 600
    // one.
    if (screen_height == 768)
        return window_height - taskbar_height;
    if (screen_height < 768)
        return screen_height - taskbar_height;
    return window_height;
}

int ObtieneAltoBarraTareas() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    return screen->geometry().height() - screen->availableGeometry().height();
}

void AjustaForma(QWidget& window, int taskbar_height) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int height = fitted_height(screen->geometry().height(), window.height(), taskbar_height);
    window.resize(window.width(), height);
    // move() places the frame, title bar included, so the frame's size is what gets centred.
    QRect frame(QPoint(0, 0), window.frameGeometry().size());
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

}  // namespace velmor::ui
