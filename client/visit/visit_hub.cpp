#include "client/visit/visit_hub.h"

#include "platform/ui/messages.h"

namespace velmor::client::visit {
namespace {

using sales::at_scale;
using sales::kMoneyScale;

// The rows of the statement, its parameters set, each as read makes it.
template <class Read>
auto rows_of(db::Statement& s, Read read) {
    std::vector<decltype(read(s))> out;
    s.open();
    while (s.fetch())
        out.push_back(read(s));
    s.close();
    return out;
}

}  // namespace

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
        db::Statement& s = statements_(
            "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, INEFECTIVA, COBROS_TOTAL, "
            "PEDIDOS_TOTAL, HORA_INICIO) VALUES (:VISITA_ID, :CLIENTE_ID, "
            "CAST(CAST('NOW' AS TIMESTAMP) AS DATE), 'N', 0, 0, "
            "CAST(CAST('NOW' AS TIMESTAMP) AS TIME))");
        s.set("VISITA_ID", IdVisita).set("CLIENTE_ID", IdCliente);
        s.execute();
    }
    editable_ = true;
    if (values_.settings.AutCobros != "S")
        update_visit("INEFECTIVA = 'S'", std::nullopt);
}

VisitRow VisitHub::visita() {
    db::Statement& s = statements_(
        "SELECT A.VISITA_ID, A.CLIENTE_ID, A.FECHA, A.HORA_INICIO, A.HORA_FIN, A.INEFECTIVA, "
        "A.INEFECTIVA2, A.MOTIVO_INEFECTIVA_ID, A.MOTIVO_INEFECTIVA2_ID, M1.MOTIVO MOTIVO_C, "
        "M2.MOTIVO MOTIVO_P, A.OBSERVACIONES, A.COBROS_TOTAL, A.PEDIDOS_TOTAL, C.NOMBRE, "
        "C.ESTATUS, C.CONTACTO1, C.TELEFONO1, C.EMAIL, C.DIRECCION, C.CIUD_EST_PAIS, "
        "C.SALDO_POR_VENCER, C.CREDITO_DISPONIBLE, C.SALDO_VENCIDO, "
        "C.SALDO_POR_VENCER + C.SALDO_VENCIDO SALDO FROM KXRUTA_VISITAS A "
        "INNER JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
        "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS M1 ON M1.MOTIVO_INEFECTIVA_ID = "
        "A.MOTIVO_INEFECTIVA_ID "
        "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS M2 ON M2.MOTIVO_INEFECTIVA_ID = "
        "A.MOTIVO_INEFECTIVA2_ID WHERE A.VISITA_ID = :VISITA_ID");
    s.set("VISITA_ID", IdVisita);
    s.open();
    VisitRow v;
    if (s.fetch()) {
        v.visita_id = s.get_int64(0).value_or(0);
        v.cliente_id = s.get_int64(1).value_or(0);
        v.fecha = s.get_date(2).value_or(text::Date{});
        v.hora_inicio = s.get_time(3);
        v.hora_fin = s.get_time(4);
        v.inefectiva = s.get_text(5).value_or("") == "S";
        v.inefectiva2 = s.get_text(6).value_or("") == "S";
        v.motivo_id = s.get_int64(7);
        v.motivo2_id = s.get_int64(8);
        v.motivo_c = s.get_text(9).value_or("");
        v.motivo_p = s.get_text(10).value_or("");
        v.observaciones = s.get_text(11).value_or("");
        v.cobros_total = at_scale(s.get_decimal(12), kMoneyScale);
        v.pedidos_total = at_scale(s.get_decimal(13), kMoneyScale);
        v.nombre = s.get_text(14).value_or("");
        v.estatus_raw = s.get_text(15);
        v.estatus = v.estatus_raw.value_or("");
        v.contacto1 = s.get_text(16).value_or("");
        v.telefono1 = s.get_text(17).value_or("");
        v.email = s.get_text(18).value_or("");
        v.direccion = s.get_text(19).value_or("");
        v.ciud_est_pais = s.get_text(20).value_or("");
        v.saldo_por_vencer = at_scale(s.get_decimal(21), kMoneyScale);
        v.credito_disponible = at_scale(s.get_decimal(22), kMoneyScale);
        v.saldo_vencido = at_scale(s.get_decimal(23), kMoneyScale);
        v.saldo = at_scale(s.get_decimal(24), kMoneyScale);
    }
    s.close();
    return v;
}

CreditFigures VisitHub::credito() {
    return credit_of(statements_, values_.FechaOperacion.date, IdCliente);
}

std::vector<Motivo> VisitHub::motivos(MotivoTipo tipo) {
    db::Statement& s = statements_(
        "SELECT MOTIVO_INEFECTIVA_ID, MOTIVO FROM KXRUTA_MOTIVOS_INEFECTIVAS WHERE TIPO = :TIPO "
        "ORDER BY MOTIVO");
    s.set("TIPO", tipo == MotivoTipo::Cobro ? "C" : "P");
    return rows_of(s, [](db::Statement& r) {
        return Motivo{r.get_int64(0).value_or(0), r.get_text(1).value_or("")};
    });
}

void VisitHub::update_visit(std::string_view column_set, const std::optional<std::int64_t>& id) {
    db::Statement& s = statements_("UPDATE KXRUTA_VISITAS SET " + std::string(column_set) +
                                   " WHERE VISITA_ID = :VISITA_ID");
    if (column_set.find(":V") != std::string_view::npos)
        s.set("V", id);
    s.set("VISITA_ID", IdVisita);
    s.execute();
}

std::int64_t VisitHub::count(std::string_view sql) {
    return count(statements_(sql));
}

std::int64_t VisitHub::count(db::Statement& s) {
    s.set("VISITA_ID", IdVisita);
    const std::vector<std::int64_t> n =
        rows_of(s, [](db::Statement& r) { return r.get_int64(0).value_or(0); });
    return n.empty() ? 0 : n.front();
}

void VisitHub::set_observaciones(std::string_view text) {
    if (!editable_)
        return;
    db::Statement& s =
        statements_("UPDATE KXRUTA_VISITAS SET OBSERVACIONES = :V WHERE VISITA_ID = :VISITA_ID");
    if (text.empty())
        s.set_null("V");
    else
        s.set("V", text);
    s.set("VISITA_ID", IdVisita);
    s.execute();
}

bool VisitHub::set_inefectiva(bool checked) {
    if (!editable_)
        return visita().inefectiva;
    if (checked &&
        count("SELECT COUNT(COBRO_ID) FROM KXRUTA_COBROS WHERE VISITA_ID = :VISITA_ID") > 0)
        checked = false;
    update_visit(checked ? "INEFECTIVA = 'S'" : "INEFECTIVA = 'N', MOTIVO_INEFECTIVA_ID = NULL",
                 std::nullopt);
    return checked;
}

bool VisitHub::set_inefectiva2(bool checked) {
    if (!editable_)
        return visita().inefectiva2;
    if (checked &&
        count("SELECT COUNT(PEDIDO_ID) FROM KXRUTA_PEDIDOS WHERE VISITA_ID = :VISITA_ID") > 0)
        checked = false;
    update_visit(checked ? "INEFECTIVA2 = 'S'" : "INEFECTIVA2 = 'N', MOTIVO_INEFECTIVA2_ID = NULL",
                 std::nullopt);
    return checked;
}

void VisitHub::set_motivo(std::optional<std::int64_t> id) {
    if (editable_)
        update_visit("MOTIVO_INEFECTIVA_ID = :V", id);
}

void VisitHub::set_motivo2(std::optional<std::int64_t> id) {
    if (editable_)
        update_visit("MOTIVO_INEFECTIVA2_ID = :V", id);
}

bool VisitHub::GuardaVisita(bool cerrando, bool check_reasons) {
    focus_ = Focus::Ninguno;
    const VisitRow v = visita();
    const bool aut = values_.settings.AutCobros == "S";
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
    update_visit(
        "HORA_FIN = CAST(CAST('NOW' AS TIMESTAMP) AS TIME), "
        "MOTIVO_INEFECTIVA_ID = IIF(INEFECTIVA = 'S', MOTIVO_INEFECTIVA_ID, NULL), "
        "MOTIVO_INEFECTIVA2_ID = IIF(INEFECTIVA2 = 'S', MOTIVO_INEFECTIVA2_ID, NULL)",
        std::nullopt);
    if (transaction_.is_active())
        transaction_.commit();
    SalidaPermitida = true;
    return true;
}

bool VisitHub::GuardarVisita() {
    return GuardaVisita(true);
}

void VisitHub::print_ticket() {
    if (values_.settings.UsarImpresora != "S" || !windows.imprime_ticket)
        return;
    try {
        windows.imprime_ticket(PlantillaTicket, IdTicket);
    } catch (const std::exception& e) {
        // The document is committed already; the visit goes on.
        ui::error_box(e.what());
    }
}

void VisitHub::link_order(std::int64_t pedido_id) {
    db::Statement& c = statements_(
        "SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS WHERE PEDIDO_ID = :PEDIDO_ID AND "
        "VISITA_ID = :VISITA_ID");
    c.set("PEDIDO_ID", pedido_id);
    if (count(c) > 0)
        return;
    const std::int64_t id = new_id(statements_);
    db::Statement& s = statements_(
        "INSERT INTO KXRUTA_VISITAS_PEDIDOS_LIGAS (LIGA_ID, PEDIDO_ID, VISITA_ID) "
        "VALUES (:LIGA_ID, :PEDIDO_ID, :VISITA_ID)");
    s.set("LIGA_ID", id).set("PEDIDO_ID", pedido_id).set("VISITA_ID", IdVisita);
    s.execute();
}

namespace {

// The customer may buy: status "A", or none when new customers are allowed.
bool may_sell(const VisitRow& v, const ClientSettings& settings) {
    return v.estatus == "A" || (!v.estatus_raw && settings.NuevoCliente == "S");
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
    const sales::CreditVerdict verdict =
        credit_verdict(f, values_.settings.UsarLimiteCredito == "S");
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
    if (values_.settings.AutCobros != "S") {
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
    db::Statement& s = statements_(
        "SELECT P.PEDIDO_ID FROM KXRUTA_PEDIDOS P WHERE P.VISITA_ID = :VISITA_ID AND NOT "
        "EXISTS (SELECT 1 FROM KXRUTA_VISITAS_PEDIDOS_LIGAS L WHERE L.PEDIDO_ID = "
        "P.PEDIDO_ID AND L.VISITA_ID = P.VISITA_ID)");
    s.set("VISITA_ID", IdVisita);
    const std::vector<std::int64_t> converted =
        rows_of(s, [](db::Statement& r) { return r.get_int64(0).value_or(0); });
    for (const std::int64_t pedido_id : converted)
        link_order(pedido_id);
    ActualizaTotalPedidos();
}

void VisitHub::ActualizaTotalPedidos() {
    if (!editable_)
        return;
    db::Statement& s = statements_(
        "UPDATE KXRUTA_VISITAS SET PEDIDOS_TOTAL = (SELECT IIF(SUM(P.IMPORTE_NETO + "
        "P.TOTAL_IMPUESTOS) > 0, SUM(P.IMPORTE_NETO + P.TOTAL_IMPUESTOS), 0) FROM KXRUTA_PEDIDOS "
        "P WHERE P.VISITA_ID = :VISITA_ID) WHERE VISITA_ID = :VISITA_ID");
    s.set("VISITA_ID", IdVisita);
    s.execute();
}

void VisitHub::ActualizaTotalCobros() {
    if (!editable_)
        return;
    db::Statement& s = statements_(
        "UPDATE KXRUTA_VISITAS SET COBROS_TOTAL = (SELECT IIF(SUM(C.IMPORTE) > 0, "
        "SUM(C.IMPORTE), 0) FROM KXRUTA_COBROS C WHERE C.VISITA_ID = :VISITA_ID) "
        "WHERE VISITA_ID = :VISITA_ID");
    s.set("VISITA_ID", IdVisita);
    s.execute();
}

void VisitHub::CierraTransaccion() {
    editable_ = false;
    if (transaction_.is_active())
        transaction_.rollback();
}

}  // namespace velmor::client::visit
