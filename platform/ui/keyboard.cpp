/*
 * Decides what Enter presses and where the focus goes around a message box. press_buttons_on_enter
 * puts an event filter on the window, which receives the key presses the focused child ignored.
 * The filter and FocusReturn share is_action_button, so the buttons that Enter clicks are the same
 * ones that never get the focus back.
 */
#include "platform/ui/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace velmor::ui {
namespace {

bool is_enter(const QKeyEvent& key) {
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out first; Ctrl+Enter still
    // fails. Refusing auto-repeat makes a held key click once.
    const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
    return enter && others == Qt::NoModifier && !key.isAutoRepeat();
}

// Sees the Enter that the focused button let go on to its window.
class EnterPressesButton : public QObject {
  public:
    explicit EnterPressesButton(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::KeyPress ||
            !is_enter(static_cast<const QKeyEvent&>(*event)))
            return false;
        QWidget* focus = QApplication::focusWidget();
        // With the focus on the window itself (as after a message box) Enter presses nothing,
        // not even the dialog's default button.
        if (!focus || focus == &window_)
            return true;
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (!button || !is_action_button(button) || button->window() != &window_ ||
            !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }

  private:
    QWidget& window_;
};

}  // namespace

bool is_action_button(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && !button->isCheckable();
}

// The window is the filter's QObject parent and deletes it.
void press_buttons_on_enter(QWidget& window) {
    window.installEventFilter(new EnterPressesButton(window));
}

FocusReturn::FocusReturn()
    : widget_(QApplication::focusWidget()), window_(widget_ ? widget_->window() : nullptr) {}

FocusReturn::~FocusReturn() {
    // Both pointers turn null when their widget is deleted meanwhile, and then the focus stays
    // where it is.
    QWidget* target = is_action_button(widget_.data()) ? window_.data() : widget_.data();
    if (!target || !target->isVisible() || !target->isEnabled())
        return;
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace velmor::ui
