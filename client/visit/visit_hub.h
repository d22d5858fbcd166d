#pragma once
// The visit hub ("Visita"): one visit of the agent to one customer, from arrival to leaving.
// It owns the visit's transaction: the visit row and every order, quote and collection captured
// in the visit are written there and committed together at the hub's commit points; leaving
// with "Cancelar y salir" before any of them rolls everything back. The windows it opens are
// hooks the program fills, and its steps answer the boxes to show, so the rules here run
// without a display.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sales/articles.h"
#include "client/settings.h"
#include "client/visit/tables.h"
#include "client/visit/visit_context.h"
#include "platform/ui/notice.h"

namespace velmor::client::visit {

using sales::CreditFigures;
using sales::Decimal;

// The status drop-down's text of a customer status letter; empty for others.
std::string estatus_text(std::string_view estatus);

class VisitHub {
  public:
    VisitHub(db::Transaction& trTrans, ProgramValues& values);

    // Set by the opener: the customer, and 0 to create the visit.
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    std::int64_t IdTicket = 0;
    bool SalidaPermitida = false;
    std::string PlantillaTicket;

    // The windows the hub opens, each modal, in the visit's transaction. The editors and the
    // collection window return the id of the document saved, 0 when the agent cancelled.
    struct Windows {
        std::function<std::int64_t(const VisitContext&)> pedido;      // order editor, new order
        std::function<std::int64_t(const VisitContext&)> cobro;       // collection window
        std::function<std::int64_t(const VisitContext&)> cotizacion;  // quote editor, new quote
        std::function<void(const VisitContext&)> pedidos_visita;      // the visit's orders
        std::function<void(const VisitContext&)> cobros_visita;       // the visit's collections
        std::function<void(VisitHub&)> cotizaciones;  // the customer's quotes, with conversion
        // Prints the ticket PlantillaTicket of IdTicket; throws on a failure.
        std::function<void(std::string_view plantilla, std::int64_t id)> imprime_ticket;
    } windows;

    VisitContext context() { return {transaction_, IdCliente, IdVisita}; }
    db::Transaction& transaction() const { return transaction_; }

    // Restart: what the transaction held is rolled back; a new visit row when IdVisita is 0.
    void IniciaVisita();
    VisitRow visita();
    CreditFigures credito();
    std::vector<Motivo> motivos(MotivoTipo tipo);  // by MOTIVO
    bool cancelar_enabled() const { return cancelar_enabled_; }
    void disable_cancelar() { cancelar_enabled_ = false; }

    // Edits of the visit, written to its row at once (pending until the next commit).
    void set_observaciones(std::string_view text);
    // The marks: a visit with collections (orders) cannot be ineffective in collection (orders);
    // the result is the mark as it stays.
    bool set_inefectiva(bool checked);
    bool set_inefectiva2(bool checked);
    void set_motivo(std::optional<std::int64_t> id);
    void set_motivo2(std::optional<std::int64_t> id);

    // Where a refused save puts the focus.
    enum class Focus { Ninguno, Motivo, Motivo2 };

    // What a step answers: whether it went through, the boxes the window shows, in order, and
    // where a refused save puts the focus.
    struct Step {
        bool done = false;
        std::vector<ui::Notice> notices;
        Focus focus = Focus::Ninguno;
    };

    // Validates, stamps HORA_FIN and commits; done when committed. check_reasons false leaves
    // the reason checks to the final save (the save after a document).
    Step GuardaVisita(bool cerrando, bool check_reasons = true);
    // "Guardar Visita": done when the window may close.
    Step GuardarVisita();
    // "Cancelar y salir".
    void CancelarYSalir() { SalidaPermitida = true; }

    // Each done when its window saved a document.
    Step NuevoPedido();
    Step NuevoCobro();
    Step Cotizacion();
    void PedidosVisita();
    void CobrosVisita();
    void Cotizaciones();

    void ActualizaTotalPedidos();
    void ActualizaTotalCobros();
    // Closing: rollback of what is pending.
    void CierraTransaccion();

  private:
    // After a saved document: its ticket, then the visit's next transaction; false when the
    // restart failed. Both failures go into the step's boxes, in that order.
    bool print_and_restart(Step& step);
    void link_order(std::int64_t pedido_id);

    db::Transaction& transaction_;
    ProgramValues& values_;
    sales::Statements statements_;
    bool editable_ = false;
    bool cancelar_enabled_ = true;
};

inline constexpr std::string_view kIndiqueMotivo = "Indique el motivo de la inefectiva visita. ";
inline constexpr std::string_view kSinCobro =
    "La visita debe de tener por lo menos 1 cobro para no considerarse inefectiva en cobro. ";
inline constexpr std::string_view kSinPedido =
    "La visita debe de tener por lo menos 1 pedido para no considerarse inefectiva en pedido. ";
inline constexpr std::string_view kSuspensionVentas =
    "No es posible continuar, el cliente tiene estatus de suspensión de ventas.";
inline constexpr std::string_view kSuspensionCredito =
    "No es posible continuar, el cliente tiene estatus de suspensión de crédito.";
inline constexpr std::string_view kNoAutorizadoCobros =
    "El agente no está autorizado para registrar cobros.";

}  // namespace velmor::client::visit
