#pragma once
// The windows of the program's menu.
#include <span>

#include "client/ui/menu_windows.h"

namespace velmor::client {

std::span<const MenuWindowRow> menu_windows();

}  // namespace velmor::client
