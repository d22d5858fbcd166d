#pragma once
// The orders of the day ("Pedidos") and the quotes ("Cotizaciones"): their lists, which of them
// may be reopened in their editor, the deletion of a quote and the conversion of a quote into an
// order. Each answers its message; the list windows show it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::sales {

struct FiltroDocumentos {
    text::Date fecha;  // orders only
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;  // orders only
    std::string filtro;         // as typed; the pattern is "%" + text + "%", case as typed
};

// dsPedidos, dsPedidoDet and the footer of the orders of the day.
db::Statement lista_pedidos(db::Transaction& transaction, const FiltroDocumentos& filtro);
db::Statement lineas_pedido(db::Transaction& transaction, std::int64_t pedido_id);
// dsPedidos, dsPedidoDet and the footer of the quotes.
db::Statement lista_cotizaciones(db::Transaction& transaction, const FiltroDocumentos& filtro);
db::Statement lineas_cotizacion(db::Transaction& transaction, std::int64_t cotizacion_id);

struct PieLista {
    text::Decimal total;
    std::int64_t numero = 0;
};
// The orders' footer: customer, name and date filters, no visit filter.
PieLista pie_pedidos(db::Transaction& transaction, const FiltroDocumentos& filtro);
PieLista pie_cotizaciones(db::Transaction& transaction, const FiltroDocumentos& filtro);

// Whether the current order may be reopened: any but a synchronised one ("C"). nullopt when it
// may, else the message.
std::optional<std::string_view> ModificarPedido(std::int64_t pedido_id, std::string_view estatus);
// Whether the current quote may be reopened: an open one.
std::optional<std::string_view> ModificarCotizacion(std::int64_t cotizacion_id,
                                                    std::string_view estatus);

// What the deletion or the conversion of a quote answers: done, with the new order's id of a
// conversion, or the message (information box) of its refusal or failure.
struct QuoteOutcome {
    bool done = false;
    std::int64_t pedido_id = 0;
    std::string message;
};

// Deletes the quote, its lines first, and commits; on an error rolled back, with its message.
QuoteOutcome EliminaCotizacion(db::Transaction& transaction, std::int64_t cotizacion_id);

// Converts the quote into a new order of the visit, dated fecha (the operation date), with the
// next folio of the order series and the quote's amounts and lines (kit lines with their
// components); the quote is closed in the same transaction, and both are committed (retaining)
// when everything succeeded. On a refusal or a failure nothing of it remains.
QuoteOutcome ConviertePedido(db::Transaction& transaction, std::int64_t cotizacion_id,
                             std::int64_t visita_id, const text::Date& fecha);

inline constexpr std::string_view kNoHayPedidos = "No hay pedidos.";
inline constexpr std::string_view kPedidoSincronizado =
    "No es posible modificar un pedido sincronizado.";
inline constexpr std::string_view kNoHayCotizaciones = "No hay cotizaciones.";
inline constexpr std::string_view kCotizacionCerrada =
    "No es posible modificar una cotización cerrada.";
inline constexpr std::string_view kPreguntaEliminarCotizacion =
    "Se eliminará la cotización seleccionada\r¿Desea continuar?";
inline constexpr std::string_view kErrorEliminarCotizacion = "Error al eliminar la cotización: ";
inline constexpr std::string_view kYaCerrada = "La cotización ya se encuentra cerrada";
inline constexpr std::string_view kCotizacionSinPartidas =
    "La cotización no tiene partidas.\rNo es posible convertirla en pedido.";
inline constexpr std::string_view kErrorEncabezadoPedido =
    "Error al generar el encabezado del pedido: ";
inline constexpr std::string_view kErrorDetallePedido = "Error al generar el detalle del pedido: ";
inline constexpr std::string_view kErrorEstatusCerrado = "Error al actualizar el estatus cerrado: ";
inline constexpr std::string_view kErrorConsecutivoPedido =
    "Error al actualizar el consecutivo del folio del pedido: ";
inline constexpr std::string_view kCotizacionConvertida =
    "La cotización fue convertida correctamente.\r¿Desea imprimir el pedido?";

}  // namespace velmor::client::sales
