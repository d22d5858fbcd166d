#pragma once
// A message box as a rule describes it, without showing it: the window shows it through the
// message service (messages.h). No Qt here, so rules and their tests need no display.
#include <string>

namespace velmor::ui {

enum class MessageKind {
    Information,  // information box, OK
    Error,        // error box, OK
    Warning,      // warning box, OK
    Plain,        // plain box, OK
    Question,     // Yes and No
};

struct Notice {
    MessageKind kind = MessageKind::Information;
    std::string text;
};

}  // namespace velmor::ui
