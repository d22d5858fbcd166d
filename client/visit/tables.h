#pragma once
// Every statement of the visit hub, grouped by the table it touches. The hub calls these and
// decides; nothing here shows a message. Marks are bools here and 'S'/'N' in the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sales/articles.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::visit {

// The visit row joined with its customer and the texts of its reasons.
struct VisitRow {
    std::int64_t visita_id = 0;
    std::int64_t cliente_id = 0;
    text::Date fecha;
    std::optional<text::Time> hora_inicio, hora_fin;
    bool inefectiva = false, inefectiva2 = false;  // stored "S"; anything else unchecked
    std::optional<std::int64_t> motivo_id, motivo2_id;
    std::string motivo_c, motivo_p;
    std::string observaciones;
    text::Decimal cobros_total, pedidos_total;
    // The customer.
    std::string nombre, estatus, contacto1, telefono1, email, direccion, ciud_est_pais;
    std::optional<std::string> estatus_raw;  // NULL for a customer without status
    text::Decimal saldo_por_vencer, credito_disponible, saldo_vencido, saldo;
};

struct Motivo {
    std::int64_t id = 0;
    std::string motivo;
};

// What a reason of an ineffective visit is about: collection (TIPO "C") or orders ("P").
enum class MotivoTipo { Cobro, Pedido };

namespace tables {

using sales::Statements;

// KXRUTA_VISITAS
namespace visitas {
// A new visit of the customer begun now: effective, no totals.
void insert(Statements& sql, std::int64_t visita_id, std::int64_t cliente_id);
// The visit with its customer and the texts of its reasons; an empty row when there is none.
VisitRow read(Statements& sql, std::int64_t visita_id);
void set_observaciones(Statements& sql, std::int64_t visita_id, std::string_view text);  // "": NULL
// The marks in collection (INEFECTIVA) and in orders (INEFECTIVA2); unmarking forgets the reason.
void set_inefectiva(Statements& sql, std::int64_t visita_id, bool on);
void set_inefectiva2(Statements& sql, std::int64_t visita_id, bool on);
void set_motivo(Statements& sql, std::int64_t visita_id, std::optional<std::int64_t> id);
void set_motivo2(Statements& sql, std::int64_t visita_id, std::optional<std::int64_t> id);
// HORA_FIN now; a reason stays only with its mark.
void close(Statements& sql, std::int64_t visita_id);
// PEDIDOS_TOTAL from the visit's orders (net and taxes), COBROS_TOTAL from its collections.
void update_pedidos_total(Statements& sql, std::int64_t visita_id);
void update_cobros_total(Statements& sql, std::int64_t visita_id);
}  // namespace visitas

// KXRUTA_MOTIVOS_INEFECTIVAS, by MOTIVO.
namespace motivos_inefectivas {
std::vector<Motivo> of_kind(Statements& sql, MotivoTipo tipo);
}  // namespace motivos_inefectivas

// KXRUTA_VISITAS_PEDIDOS_LIGAS
namespace visitas_pedidos_ligas {
bool linked(Statements& sql, std::int64_t pedido_id, std::int64_t visita_id);
void insert(Statements& sql, std::int64_t liga_id, std::int64_t pedido_id, std::int64_t visita_id);
}  // namespace visitas_pedidos_ligas

// KXRUTA_PEDIDOS
namespace pedidos {
std::int64_t count_of_visit(Statements& sql, std::int64_t visita_id);
// The visit's orders without a link row (quotes converted in the visit).
std::vector<std::int64_t> unlinked_of_visit(Statements& sql, std::int64_t visita_id);
}  // namespace pedidos

// KXRUTA_COBROS
namespace cobros {
std::int64_t count_of_visit(Statements& sql, std::int64_t visita_id);
}  // namespace cobros

}  // namespace tables
}  // namespace velmor::client::visit
