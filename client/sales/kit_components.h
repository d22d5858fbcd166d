#pragma once
// The components of a kit line of an order ("Componentes del juego"): review, units, deletion
// and replacement within what the kit definition allows per component. Units keep their
// fractions; units of 0 or less are refused. Everything goes to the caller's transaction; a
// refusal answers its box and the window shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sales/articles.h"
#include "platform/ui/notice.h"

namespace velmor::client::sales {

struct KitComponent {
    std::int64_t id = 0;  // PEDIDO_SUB_DET_ID
    std::int64_t articulo_id = 0;
    std::string clave;
    std::string nombre;
    std::string unidad_venta;
    Decimal unidades;
    std::string es_reemplazable;
    std::string permitir_modif_unid;
};

// What a change answers: done, or the box of its refusal (none when it changed nothing).
struct KitOutcome {
    bool done = false;
    std::optional<ui::Notice> notice;
};

class KitComponents {
  public:
    KitComponents(Statements& sql, std::int64_t line_id) : sql_(sql), line_id_(line_id) {}

    std::int64_t line_id() const { return line_id_; }
    std::vector<KitComponent> rows();

    // Units typed for a row: done when stored.
    KitOutcome set_units(std::int64_t row_id, std::string_view text);
    // Deletes a replaceable row.
    KitOutcome remove(std::int64_t row_id);
    // "Reemplazar componente": the row takes the chosen article.
    KitOutcome may_replace(std::int64_t row_id);
    KitOutcome replace(std::int64_t row_id, std::int64_t articulo_id);
    // A row added by hand: a new id, replaceable and modifiable. The article must exist, be
    // active and not be a kit.
    KitOutcome add(std::int64_t articulo_id, std::string_view clave, std::string_view units);
    // A row added by hand by a key typed: the article whose principal or alternate key it is
    // (case aside), stored under its principal key; a key of no article is refused as above.
    KitOutcome add_by_key(std::string_view clave, std::string_view units);

  private:
    std::optional<KitComponent> row(std::int64_t row_id);
    // The refusal of an article as a component; nullopt when it may be one.
    std::optional<ui::Notice> component_refusal(std::int64_t articulo_id);
    std::int64_t article_by_key(std::string_view clave);

    Statements& sql_;
    std::int64_t line_id_;
};

inline constexpr std::string_view kUnidadesComponente =
    "Las unidades del artículo son incorrectas.";
inline constexpr std::string_view kNoEliminable =
    "No se puede eliminar un componente que no es reemplazable.";
inline constexpr std::string_view kNoModificable = "Artículo no modificable.";
inline constexpr std::string_view kNoReemplazable = "Componente no reemplazable.";
inline constexpr std::string_view kJuegoComponente = "No es posible que un juego sea componente.";
inline constexpr std::string_view kArticuloBaja = "El artículo está dado de baja.";

}  // namespace velmor::client::sales
