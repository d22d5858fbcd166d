#pragma once
// The synchronisation window as the main menu opens it (button "Image5"): the program-wide values
// the handshake refreshes go into the client's context.
#include "client/shell/ui/menu_windows.h"

namespace velmor::sync {

client::MenuWindowRow sync_menu_row();

}  // namespace velmor::sync
