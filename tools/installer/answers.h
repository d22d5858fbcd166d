#pragma once
// What the installer's rules hand their windows: the boxes to show, in order, and the way they
// ask a question in the middle of a step.
#include <functional>
#include <vector>

#include "platform/ui/notice.h"

namespace velmor::installer {

// The boxes a step describes, in the order the window shows them.
using Notices = std::vector<ui::Notice>;

// The user's answer to a question box: true for Yes.
using Answer = std::function<bool(const ui::Notice& question)>;

}  // namespace velmor::installer
