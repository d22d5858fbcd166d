#pragma once
// The keyboard rules every window shares: Enter presses the focused button as Space does, and
// the focus that comes back after a message box never lands on a button that starts work.
#include <QPointer>
#include <QWidget>

namespace velmor::ui {

// A button that does something when pressed: push and tool buttons, not check boxes or radio
// buttons.
bool is_action_button(const QWidget* widget);

// Enter (or the keypad's Enter) on a focused action button of the window presses it; with the
// focus on the window itself it presses nothing.
void press_buttons_on_enter(QWidget& window);

// Keeps the focused widget while it lives (a message box is shown) and hands the focus back
// when it ends: to that widget, or to its window when it is an action button, so that the
// Enter that closed the box is not followed by one that starts the work again.
class FocusReturn {
  public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

  private:
    QPointer<QWidget> widget_;
    QPointer<QWidget> window_;
};

}  // namespace velmor::ui
