/*
 * Pairs the menu's buttons with factories for their windows, and fills the callbacks through which
 * the customers window and the visit hub open further windows. Each list gets its customer and
 * visit before its modal exec(). From the menu or the customers window the visit is 0 and the list
 * keeps its own transaction; from a visit it takes over the visit's transaction. Factories and
 * callbacks build a window only when called. The callbacks keep references to the context, which
 * must therefore outlive them.
 */
#include "client/app/menu_windows.h"

#include <vector>

#include "client/collections/ui/collection_window.h"
#include "client/collections/ui/collections_window.h"
#include "client/collections/ui/deposit_window.h"
#include "client/collections/ui/deposits_window.h"
#include "client/collections/ui/settlement_window.h"
#include "client/sales/ui/lists/list_windows.h"
#include "client/shell/menu.h"
#include "client/shell/ui/customers_window.h"
#include "client/shell/ui/operation_date_window.h"
#include "client/shell/ui/visits_window.h"
#include "client/sync/ui/sync_menu.h"
#include "client/visit/ui/visit_program.h"
#include "client/visit/ui/visit_window.h"
#include "platform/report/report_windows.h"

namespace velmor::client {

namespace {

// A list the menu opens for all customers and visits (mode 1, the window's own transaction).
template <class Window>
class MenuList : public MenuWindow {
  public:
    MenuList(ClientContext& context, QWidget* parent) : window_(context, parent) {}
    QWidget& window() override { return window_; }
    void open() override { open_for(window_, 0); }

    // A cliente of 0 stands for all customers. Everything is set before exec(), which blocks until
    // the list closes.
    static void open_for(Window& w, std::int64_t cliente) {
        w.IdCliente = cliente;
        w.IdVisita = 0;
        // Decided at compile time: a window type without a Modo member drops this block, so one
        // template serves both kinds of list.
        if constexpr (requires { w.Modo; }) {
            w.Modo = sales::DocumentList::Mode::MainMenu;
            w.AjustaBotones();
        }
        w.exec();
    }

  private:
    // Lives as long as the entry, so a second open() reuses the same window; that is why open_for
    // sets the customer and visit again each time.
    Window window_;
};

template <class Window>
MenuWindowRow list_row(std::string_view button) {
    return {button, [](ClientContext& context, QWidget* parent) -> std::unique_ptr<MenuWindow> {
                return std::make_unique<MenuList<Window>>(context, parent);
            }};
}

// The window is a local of the callback: each call starts with a new one, destroyed when its
// exec() returns and so before its parent.
template <class Window>
ClientContext::CustomerOpener customer_opener(ClientContext& context) {
    return [&context](QWidget& parent, std::int64_t cliente) {
        Window window(context, &parent);
        MenuList<Window>::open_for(window, cliente);
    };
}

// A list of the visit: its customer and visit, read in the visit's transaction.
template <class Window>
void open_in_visit(Window& w, db::Transaction& transaction, std::int64_t cliente,
                   std::int64_t visita) {
    w.IdCliente = cliente;
    w.IdVisita = visita;
    // Must come before exec(), so that the list also sees rows the visit has written but not yet
    // committed.
    w.AsignaTransaccion(transaction);
    if constexpr (requires { w.Modo; }) {
        w.Modo = sales::DocumentList::Mode::Visit;
        w.AjustaBotones();
    }
    w.exec();
}

// The report centre on the templates of the client's "Reportes" folder; previews read the client's
// database.
class ReportCentreEntry : public MenuWindow {
  public:
    // The window receives the address of the context's database, not a connection of its own, so
    // the context has to outlive this entry.
    ReportCentreEntry(ClientContext& context, QWidget* parent)
        : window_(context.folder, &context.database, parent) {}
    QWidget& window() override { return window_; }
    void open() override { window_.exec(); }

  private:
    report::ReportCentreWindow window_;
};

MenuWindowRow report_centre_row() {
    return {kReportCentreItem,
            [](ClientContext& context, QWidget* parent) -> std::unique_ptr<MenuWindow> {
                return std::make_unique<ReportCentreEntry>(context, parent);
            }};
}

}  // namespace

// One row per window of the menu that the program has; a button without a row stays hidden.
std::span<const MenuWindowRow> menu_windows() {
    // Static because the returned span only points at the rows: they are built on the first call
    // and stay valid until the program ends.
    static const std::vector<MenuWindowRow> rows{
        modal_row<OperationDateWindow>(kOperationDateButton),
        modal_row<CustomersWindow>(kCustomersButton),
        list_row<sales::QuotesWindow>(kQuotesButton),
        list_row<sales::OrdersWindow>(kOrdersButton),
        list_row<collections::CollectionsWindow>(kCollectionsButton),
        modal_row<VisitsWindow>(kVisitsButton),
        modal_row<collections::SettlementWindow>(kSettlementButton),
        sync::sync_menu_row(),
        modal_row<collections::DepositWindow>(kNewDepositButton),
        modal_row<collections::DepositsWindow>(kDepositsButton),
        report_centre_row(),
    };
    return rows;
}

// For customer 57, for example, "Pedidos" runs an OrdersWindow with IdCliente 57 and IdVisita 0,
// so the list is not limited to one visit.
void install_customer_openers(ClientContext& context) {
    context.customer_orders = customer_opener<sales::OrdersWindow>(context);
    context.customer_collections = customer_opener<collections::CollectionsWindow>(context);
}

void install_visit_openers(ClientContext& context, visit::VisitWindows& windows) {
    windows.cobro = [&context](QWidget& parent, const visit::VisitContext& v) -> std::int64_t {
        collections::CollectionWindow window(context, &parent);
        // v is const, so run() gets a copy to work on; the copy still refers to the visit's own
        // transaction.
        visit::VisitContext in_visit = v;
        return window.run(in_visit);
    };
    windows.cobros_visita = [&context](QWidget& parent, const visit::VisitContext& v) {
        collections::CollectionsWindow window(context, &parent);
        open_in_visit(window, v.transaction, v.IdCliente, v.IdVisita);
        // The lists have no result to hand back, so their callbacks return 0, while cobro returns
        // what run() gives.
        return std::int64_t{0};
    };
    windows.pedidos_visita = [&context](QWidget& parent, const visit::VisitContext& v) {
        sales::OrdersWindow window(context, &parent);
        open_in_visit(window, v.transaction, v.IdCliente, v.IdVisita);
        return std::int64_t{0};
    };
    // This opener receives the hub itself and reads customer, visit and transaction from it at the
    // time of the call. It also keeps a reference to windows, which must outlive the callback.
    windows.hub().hub().windows.cotizaciones = [&context, &windows](visit::VisitHub& hub) {
        sales::QuotesWindow window(context, &windows.hub());
        // Set before open_in_visit, whose exec() blocks, so the list can disable the hub's cancel
        // while it is still open. The captured hub reference is used only during this call, as the
        // window is local.
        window.deshabilita_cancelar = [&hub] { hub.disable_cancelar(); };
        open_in_visit(window, hub.transaction(), hub.IdCliente, hub.IdVisita);
    };
}

}  // namespace velmor::client
