/*
 * Keeps one visit's row and its documents in a transaction that is committed and restarted as the
 * visit goes on. IniciaVisita has to run first: it starts the transaction and makes the row when
 * there is none. NuevoPedido, NuevoCobro and Cotizacion open a window through a hook, take an id
 * above 0 as a saved document, commit and start again, so a later rollback can't lose it. The
 * reason, remark and total updates write only while editable_ is true, and SalidaPermitida tells
 * the window whether it may close.
 */
#include "client/visit/visit_hub.h"

namespace velmor::client::visit {
namespace {

VisitHub::Step went_through() {
    VisitHub::Step step;
    step.done = true;
    return step;
}

// The answer of a rule that says no: not done, one information box, and optionally the field that
// should get the focus.
VisitHub::Step refused(std::string_view message, VisitHub::Focus focus = VisitHub::Focus::Ninguno) {
    return {false, {ui::Notice{ui::MessageKind::Information, std::string(message)}}, focus};
}

}  // namespace

// An unknown or missing code gives an empty text, which the window shows as no selection.
std::string estatus_text(std::string_view estatus) {
    if (estatus == "C")
        return "Suspensión de crédito";
    if (estatus == "A")
        return "Activo";
    if (estatus == "V")
        return "Suspensión de ventas";
    return {};
}

VisitHub::VisitHub(db::Transaction& trTrans, ProgramValues& values)
    : transaction_(trTrans), values_(values), statements_(trTrans) {}

void VisitHub::IniciaVisita() {
    if (transaction_.is_active())
        transaction_.rollback();
    transaction_.start();
    // Stays false until the row exists, so if new_id or the insert fails the setters write
    // nothing.
    editable_ = false;
    // Cleared after start() has succeeded. If the start throws following a commit, the permission
    // given by that commit stands and the user can still leave.
    SalidaPermitida = false;
    // True for a new visit only. A restart after a commit keeps its id, so no second row is
    // inserted and cancelar_enabled_ isn't reset.
    if (IdVisita == 0) {
        cancelar_enabled_ = true;
        IdVisita = new_id(statements_);
        tables::visitas::insert(statements_, IdVisita, IdCliente);
    }
    editable_ = true;
    // Without collections the visit counts as ineffective for them from the start; GuardaVisita
    // then asks for neither a collection nor a reason.
    if (!values_.settings.collections_allowed())
        tables::visitas::set_inefectiva(statements_, IdVisita, true);
}

VisitRow VisitHub::visita() {
    return tables::visitas::read(statements_, IdVisita);
}

CreditFigures VisitHub::credito() {
    return credit_of(statements_, values_.FechaOperacion.date, IdCliente);
}

std::vector<Motivo> VisitHub::motivos(MotivoTipo tipo) {
    return tables::motivos_inefectivas::of_kind(statements_, tipo);
}

void VisitHub::set_observaciones(std::string_view text) {
    if (editable_)
        tables::visitas::set_observaciones(statements_, IdVisita, text);
}

bool VisitHub::set_inefectiva(bool checked) {
    if (!editable_)
        return visita().inefectiva;
    // A visit with collections can't be marked as ineffective for them: with two collections a
    // tick is stored as false, and false is returned.
    if (checked && tables::cobros::count_of_visit(statements_, IdVisita) > 0)
        checked = false;
    tables::visitas::set_inefectiva(statements_, IdVisita, checked);
    return checked;
}

bool VisitHub::set_inefectiva2(bool checked) {
    if (!editable_)
        return visita().inefectiva2;
    if (checked && tables::pedidos::count_of_visit(statements_, IdVisita) > 0)
        checked = false;
    tables::visitas::set_inefectiva2(statements_, IdVisita, checked);
    return checked;
}

void VisitHub::set_motivo(std::optional<std::int64_t> id) {
    if (editable_)
        tables::visitas::set_motivo(statements_, IdVisita, id);
}

void VisitHub::set_motivo2(std::optional<std::int64_t> id) {
    if (editable_)
        tables::visitas::set_motivo2(statements_, IdVisita, id);
}

// Both checks look at the row as stored, not at the form. With check_reasons, a ticked flag needs
// its reason; with cerrando, a zero total needs its flag ticked. For example, no orders and
// dbInefectiva2 unticked is refused with kSinPedido; ticked without a reason it is refused with
// kIndiqueMotivo. With both arguments false it closes and commits unconditionally, as the document
// steps need.
VisitHub::Step VisitHub::GuardaVisita(bool cerrando, bool check_reasons) {
    const VisitRow v = visita();
    const bool aut = values_.settings.collections_allowed();
    if (check_reasons) {
        if (v.inefectiva && aut && v.motivo_c.empty())
            return refused(kIndiqueMotivo, Focus::Motivo);
        if (v.inefectiva2 && v.motivo_p.empty())
            return refused(kIndiqueMotivo, Focus::Motivo2);
    }
    if (cerrando) {
        if (aut && v.cobros_total.is_zero() && !v.inefectiva)
            return refused(kSinCobro);
        if (v.pedidos_total.is_zero() && !v.inefectiva2)
            return refused(kSinPedido);
    }
    tables::visitas::close(statements_, IdVisita);
    if (transaction_.is_active())
        transaction_.commit();
    // Set after the commit, so a commit that throws leaves the window guarded.
    SalidaPermitida = true;
    return went_through();
}

VisitHub::Step VisitHub::GuardarVisita() {
    return GuardaVisita(true);
}

// Expects IdTicket and PlantillaTicket to be set and the document committed. Failures become
// notices instead of exceptions, so the caller can still report the document as done; false means
// the visit didn't restart.
bool VisitHub::print_and_restart(Step& step) {
    if (values_.settings.prints_tickets() && windows.imprime_ticket) {
        try {
            windows.imprime_ticket(PlantillaTicket, IdTicket);
        } catch (const std::exception& e) {
            // The document is committed already; the visit goes on.
            step.notices.push_back({ui::MessageKind::Error, e.what()});
        }
    }
    // A failed restart is told after the print failure, as the window tells any failure.
    try {
        IniciaVisita();
    } catch (const std::exception& e) {
        step.notices.push_back({ui::MessageKind::Error, e.what()});
        return false;
    }
    return true;
}

void VisitHub::link_order(std::int64_t pedido_id) {
    // Checking first makes the call repeatable: an order already linked to this visit gets no
    // second link and uses up no id.
    if (!tables::visitas_pedidos_ligas::linked(statements_, pedido_id, IdVisita))
        tables::visitas_pedidos_ligas::insert(statements_, new_id(statements_), pedido_id,
                                              IdVisita);
}

namespace {

// The customer may buy: status "A", or none when new customers are allowed.
bool may_sell(const VisitRow& v, const ClientSettings& settings) {
    return v.estatus == "A" || (!v.estatus_raw && settings.allows_new_customer());
}

}  // namespace

VisitHub::Step VisitHub::NuevoPedido() {
    const VisitRow v = visita();
    if (!may_sell(v, values_.settings)) {
        if (v.estatus == "V")
            return refused(kSuspensionVentas);
        if (v.estatus == "C")
            return refused(kSuspensionCredito);
        // Any other status that may not buy ends here without a message.
        return {};
    }
    const CreditFigures f = credito();
    const sales::CreditVerdict verdict = credit_verdict(f, values_.settings.applies_credit_limit());
    if (verdict != sales::CreditVerdict::Ok)
        return refused(credit_message(verdict, f));
    if (!windows.pedido)
        return {};
    const std::int64_t id = windows.pedido(context());
    // Comes before the id test, so the total is refreshed even when the editor closed without
    // saving.
    ActualizaTotalPedidos();
    if (id <= 0)
        return {};
    IdTicket = id;
    // Linked before GuardaVisita so that the order and its link go into the same commit.
    link_order(id);
    // The order is committed with the visit whatever the reasons say; the final save checks
    // them.
    GuardaVisita(false, false);
    PlantillaTicket = "TicketPedido";
    Step step = went_through();
    if (print_and_restart(step))
        cancelar_enabled_ = false;
    return step;
}

VisitHub::Step VisitHub::NuevoCobro() {
    if (!values_.settings.collections_allowed())
        return refused(kNoAutorizadoCobros);
    if (!windows.cobro)
        return {};
    const std::int64_t id = windows.cobro(context());
    ActualizaTotalCobros();
    if (id <= 0)
        return {};
    GuardaVisita(false, false);
    // Not caught here, unlike in print_and_restart: a failed restart reaches the caller as an
    // exception, before cancelar_enabled_ changes.
    IniciaVisita();
    cancelar_enabled_ = false;
    return went_through();
}

VisitHub::Step VisitHub::Cotizacion() {
    if (!may_sell(visita(), values_.settings) || !windows.cotizacion)
        return {};
    const std::int64_t id = windows.cotizacion(context());
    if (id <= 0)
        return {};
    IdTicket = id;
    // Commits directly and not through GuardaVisita, so a quote doesn't close the visit's row.
    if (transaction_.is_active())
        transaction_.commit();
    SalidaPermitida = true;
    PlantillaTicket = "TicketCotizacion";
    Step step = went_through();
    print_and_restart(step);
    return step;
}

void VisitHub::PedidosVisita() {
    if (windows.pedidos_visita)
        windows.pedidos_visita(context());
    ActualizaTotalPedidos();
}

void VisitHub::CobrosVisita() {
    if (windows.cobros_visita)
        windows.cobros_visita(context());
    ActualizaTotalCobros();
}

void VisitHub::Cotizaciones() {
    if (windows.cotizaciones)
        windows.cotizaciones(*this);
    // A quote converted there is an order of the visit, linked to it as a new order is.
    const std::vector<std::int64_t> converted =
        tables::pedidos::unlinked_of_visit(statements_, IdVisita);
    for (const std::int64_t pedido_id : converted)
        link_order(pedido_id);
    ActualizaTotalPedidos();
}

void VisitHub::ActualizaTotalPedidos() {
    if (editable_)
        tables::visitas::update_pedidos_total(statements_, IdVisita);
}

void VisitHub::ActualizaTotalCobros() {
    if (editable_)
        tables::visitas::update_cobros_total(statements_, IdVisita);
}

void VisitHub::CierraTransaccion() {
    // Cleared first, so a late edit from the window writes nothing once the transaction has ended.
    editable_ = false;
    if (transaction_.is_active())
        transaction_.rollback();
}

}  // namespace velmor::client::visit
