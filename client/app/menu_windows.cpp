#include "client/app/menu_windows.h"

#include <vector>

#include "client/sync/ui/sync_menu.h"
#include "client/ui/customers_window.h"
#include "client/ui/operation_date_window.h"
#include "client/ui/visits_window.h"

namespace velmor::client {

// One row per window of the menu that the program has; a button without a row stays hidden.
std::span<const MenuWindowRow> menu_windows() {
    static const std::vector<MenuWindowRow> rows{
        modal_row<TfmFechaOperacion>("Image7"),
        modal_row<TfmClientes>("Image2"),
        modal_row<TfmVisitas>("Image6"),
        sync::sync_menu_row(),
    };
    return rows;
}

}  // namespace velmor::client
