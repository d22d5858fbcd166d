#pragma once
// The windows of the program's menu.
#include <span>

#include "client/shell/ui/menu_windows.h"

namespace velmor::client {

std::span<const MenuWindowRow> menu_windows();

// The customers window's "Pedidos" and "Cobros": the lists of its current customer.
void install_customer_openers(ClientContext& context);

namespace visit {
class VisitWindows;
}
// The visit hub's collection window and its lists of the visit's orders, collections and the
// customer's quotes, all on the visit's transaction.
void install_visit_openers(ClientContext& context, visit::VisitWindows& windows);

}  // namespace velmor::client
