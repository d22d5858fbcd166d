#pragma once
// Helpers of the window tests (offscreen platform): grabs to PNG in the build folder and
// actions on the modal windows a window opens.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace velmor::ui::testing {

// The build folder's "grabs", whatever the current folder; created.
std::filesystem::path grabs_dir();

// Shows the window when hidden, lets it lay out and writes its picture to grabs_dir()/name.png.
// Returns the file; fails the test when it cannot be written.
std::filesystem::path grab_to_png(QWidget& window, std::string_view name);

// Runs the action on the next modal window that becomes active (from the event loop, while
// the opener's exec() runs). Fails the test when none appears within the time.
void on_next_modal(std::function<void(QWidget&)> action, int timeout_ms = 10000);

// The shown actions of the window's toolbars that the toolbar does not show whole: its widget
// hidden (moved behind the toolbar's overflow button) or reaching past the toolbar's edge. Each
// is named by its widget's object name, else its text.
std::vector<std::string> hidden_toolbar_actions(const QWidget& window);

// Processes events until the condition holds or the time is over; the condition's last value.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000);

}  // namespace velmor::ui::testing
