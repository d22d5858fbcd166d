#include "client/visit/visit_hub.h"

#include "platform/ui/messages.h"

namespace velmor::client::visit {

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
    editable_ = false;
    SalidaPermitida = false;
    focus_ = Focus::Ninguno;
    if (IdVisita == 0) {
        cancelar_enabled_ = true;
        IdVisita = new_id(statements_);
        tables::visitas::insert(statements_, IdVisita, IdCliente);
    }
    editable_ = true;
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

bool VisitHub::GuardaVisita(bool cerrando, bool check_reasons) {
    focus_ = Focus::Ninguno;
    const VisitRow v = visita();
    const bool aut = values_.settings.collections_allowed();
    if (check_reasons) {
        if (v.inefectiva && aut && v.motivo_c.empty()) {
            ui::information(kIndiqueMotivo);
            focus_ = Focus::Motivo;
            return false;
        }
        if (v.inefectiva2 && v.motivo_p.empty()) {
            ui::information(kIndiqueMotivo);
            focus_ = Focus::Motivo2;
            return false;
        }
    }
    if (cerrando) {
        if (aut && v.cobros_total.is_zero() && !v.inefectiva) {
            ui::information(kSinCobro);
            return false;
        }
        if (v.pedidos_total.is_zero() && !v.inefectiva2) {
            ui::information(kSinPedido);
            return false;
        }
    }
    tables::visitas::close(statements_, IdVisita);
    if (transaction_.is_active())
        transaction_.commit();
    SalidaPermitida = true;
    return true;
}

bool VisitHub::GuardarVisita() {
    return GuardaVisita(true);
}

void VisitHub::print_ticket() {
    if (!values_.settings.prints_tickets() || !windows.imprime_ticket)
        return;
    try {
        windows.imprime_ticket(PlantillaTicket, IdTicket);
    } catch (const std::exception& e) {
        // The document is committed already; the visit goes on.
        ui::error_box(e.what());
    }
}

void VisitHub::link_order(std::int64_t pedido_id) {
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

void VisitHub::NuevoPedido() {
    const VisitRow v = visita();
    if (!may_sell(v, values_.settings)) {
        if (v.estatus == "V")
            ui::information(kSuspensionVentas);
        else if (v.estatus == "C")
            ui::information(kSuspensionCredito);
        return;
    }
    const CreditFigures f = credito();
    const sales::CreditVerdict verdict = credit_verdict(f, values_.settings.applies_credit_limit());
    if (verdict != sales::CreditVerdict::Ok) {
        ui::information(credit_message(verdict, f));
        return;
    }
    if (!windows.pedido)
        return;
    const std::int64_t id = windows.pedido(context());
    ActualizaTotalPedidos();
    if (id <= 0)
        return;
    IdTicket = id;
    link_order(id);
    // The order is committed with the visit whatever the reasons say; the final save checks
    // them.
    GuardaVisita(false, false);
    PlantillaTicket = "TicketPedido";
    print_ticket();
    IniciaVisita();
    cancelar_enabled_ = false;
}

void VisitHub::NuevoCobro() {
    if (!values_.settings.collections_allowed()) {
        ui::information(kNoAutorizadoCobros);
        return;
    }
    if (!windows.cobro)
        return;
    const std::int64_t id = windows.cobro(context());
    ActualizaTotalCobros();
    if (id <= 0)
        return;
    GuardaVisita(false, false);
    IniciaVisita();
    cancelar_enabled_ = false;
}

void VisitHub::Cotizacion() {
    if (!may_sell(visita(), values_.settings) || !windows.cotizacion)
        return;
    const std::int64_t id = windows.cotizacion(context());
    if (id <= 0)
        return;
    IdTicket = id;
    if (transaction_.is_active())
        transaction_.commit();
    SalidaPermitida = true;
    PlantillaTicket = "TicketCotizacion";
    print_ticket();
    IniciaVisita();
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
    editable_ = false;
    if (transaction_.is_active())
        transaction_.rollback();
}

}  // namespace velmor::client::visit
