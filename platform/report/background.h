#pragma once
// Long work off the GUI thread. The work runs on a thread of its own while the GUI thread keeps
// its event loop (timers, painting, a progress window) but takes no user input to the program's
// windows, so nothing starts another call on what the work uses (an attachment, a transaction)
// until it ends; a timer's handler that uses them checks running() first. The wait cursor shows
// meanwhile and is restored on every path.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

class QWidget;

namespace velmor::background {

// Shows the wait cursor while it lives (nothing without a GUI application).
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool set_ = false;
};

// What the work tells of its progress; called from the work's thread.
class Progress {
  public:
    virtual ~Progress() = default;
    // Steps of the work; 0 (the start) shows a busy bar.
    virtual void range(int maximum) = 0;
    virtual void position(int value) = 0;
};

// What becomes of the user's input to the program's windows while the work runs.
enum class Input {
    Drop,   // a click on "Imprimir" meanwhile prints nothing more
    Defer,  // typing meanwhile is handled once the work has ended
};

struct Options {
    std::string text;           // the progress window's label
    QWidget* parent = nullptr;  // the progress window's parent; null: the active window
    // The progress window shows once the work has taken this long.
    std::chrono::milliseconds progress_after{500};
    Input input = Input::Drop;
};

// Runs work on a thread of its own and returns when it has ended; its exception is rethrown
// here. Without a Qt application, or called off the GUI thread, the work runs in place.
void run(const Options& options, const std::function<void(Progress&)>& work);

// run for a work that answers a value.
template <class Work>
auto compute(const Options& options, Work&& work) {
    using Result = std::invoke_result_t<Work&, Progress&>;
    std::optional<Result> result;
    run(options, [&](Progress& progress) { result.emplace(work(progress)); });
    return std::move(*result);
}

// Runs fn on the GUI thread and waits for it (in place when called there, or without an
// application); fn's exception is rethrown here. For the work of run: message boxes, widgets.
void on_gui(const std::function<void()>& fn);

// Whether a run is under way on the GUI thread.
bool running();

}  // namespace velmor::background
