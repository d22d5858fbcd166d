#pragma once
// The windows the main menu opens. The program hands the main window one table of them; a
// button whose window is not in the table stays hidden.
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include <QDialog>

#include "client/shell/context.h"

class QWidget;

namespace velmor::client {

// A window of the menu: made once at start-up, opened each time its button is pressed.
class MenuWindow {
  public:
    virtual ~MenuWindow() = default;
    virtual QWidget& window() = 0;
    // Opens the window modally with its inputs and returns when it has closed.
    virtual void open() = 0;
};

struct MenuWindowRow {
    std::string_view button;  // a button of kMenuEntries
    std::function<std::unique_ptr<MenuWindow>(ClientContext&, QWidget* parent)> make;
};

// A window that needs no inputs: made with (context, parent), opened with exec().
template <class Window>
class ModalWindow : public MenuWindow {
  public:
    ModalWindow(ClientContext& context, QWidget* parent) : window_(context, parent) {}
    QWidget& window() override { return window_; }
    void open() override { window_.exec(); }
    Window& get() { return window_; }

  private:
    Window window_;
};

template <class Window>
MenuWindowRow modal_row(std::string_view button) {
    return {button, [](ClientContext& context, QWidget* parent) -> std::unique_ptr<MenuWindow> {
                return std::make_unique<ModalWindow<Window>>(context, parent);
            }};
}

}  // namespace velmor::client
