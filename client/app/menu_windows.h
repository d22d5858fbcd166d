#pragma once
// The windows of the program's menu.
#include <span>

#include "client/ui/menu_windows.h"

namespace velmor::client {

std::span<const MenuWindowRow> menu_windows();

// The customers window's "Pedidos" and "Cobros": the lists of its current customer.
void install_customer_openers(ClientContext& context);

}  // namespace velmor::client
