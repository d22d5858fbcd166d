#pragma once
// The messages the report pieces show: an information box with OK, a question with Yes and No.
// Windows get one; tests hand a recorder.
#include <string>

namespace velmor::report {

class Notices {
  public:
    virtual ~Notices() = default;
    virtual void information(const std::string& text) = 0;
    // True for Yes.
    virtual bool question(const std::string& text) = 0;
};

// Message boxes over the active window (needs a QApplication).
Notices& message_boxes();

}  // namespace velmor::report
