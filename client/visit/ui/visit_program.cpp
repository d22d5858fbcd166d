/*
 * Connects the visit hub to the windows it can open and makes it the target of the context's
 * new-visit hook. Each hook lends the editors the visit's own transaction, so what they save joins
 * the visit's work, and returns the document id to the hub.
 */
#include "client/visit/ui/visit_program.h"

#include "client/reports/tickets.h"
#include "client/visit/ui/search_windows.h"
#include "client/visit/ui/visit_window.h"

namespace velmor::client::visit {

VisitWindows::VisitWindows(ClientContext& context)
    : context_(context), hub_(std::make_unique<VisitWindow>(context)), editors_(context) {
    wire_hub();
}

// Defined here because the header only forward-declares VisitWindow, and destroying the unique_ptr
// needs the complete type.
VisitWindows::~VisitWindows() = default;

void VisitWindows::install() {
    context_.AbreNuevaVisita = [this](QWidget&, std::int64_t customer) {
        hub_->open_visit(customer);
    };
}

void VisitWindows::wire_hub() {
    VisitHub::Windows& w = hub_->hub().windows;
    w.pedido = [this](const VisitContext& v) -> std::int64_t {
        return editors_.open(true, v.transaction, 0, v.IdCliente, v.IdVisita,
                             TransactionMode::Visita);
    };
    w.cotizacion = [this](const VisitContext& v) -> std::int64_t {
        return editors_.open(false, v.transaction, 0, v.IdCliente, v.IdVisita,
                             TransactionMode::Visita);
    };
    // The public opener is looked up at the click, so it may be assigned after construction. The 0
    // returned without one reads as "nothing saved" in VisitHub::NuevoCobro.
    w.cobro = [this](const VisitContext& v) -> std::int64_t { return cobro ? cobro(*hub_, v) : 0; };
    w.cobros_visita = [this](const VisitContext& v) {
        if (cobros_visita)
            cobros_visita(*hub_, v);
    };
    w.pedidos_visita = [this](const VisitContext& v) {
        if (pedidos_visita)
            pedidos_visita(*hub_, v);
    };
    w.imprime_ticket = [this](std::string_view plantilla, std::int64_t id) {
        client::show_outcome(client::ImprimeTicket(plantilla == "TicketCotizacion"
                                                       ? client::ticket_cotizacion(id)
                                                       : client::ticket_pedido(id),
                                                   context_.database));
    };
}

}  // namespace velmor::client::visit
