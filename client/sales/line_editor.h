#pragma once
// The line editor of orders and quotes ("Agregar partida"): prepares a new line or an existing
// one under the savepoint "NUEVA_PARTIDA", prices it from the customer's list or a chosen list,
// fills its discounts from KXRUTA_GET_DSCTO, expands order kits, and keeps the line only when
// "Agregar" accepts it. Both ways out end at a savepoint: "Agregar" keeps what was posted,
// "Cancelar" rolls back to "NUEVA_PARTIDA" (a new line disappears, an existing one gets back the
// values it had when the editor opened). Each step answers its boxes for the window to show.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/sales/document_editor.h"

namespace velmor::client::sales {

class LineEditor {
  public:
    explicit LineEditor(DocumentEditor& document) : document_(document) {}

    // Inputs set by the opener.
    std::int64_t line_id = 0;  // 0 asks for a new line; the new id is stored here
    std::int64_t articulo_id = 0;
    std::int64_t cliente_id = 0;
    std::string clave;
    Decimal unidades_iniciales = Decimal::from_int(1);

    // Showing. Not done when a new line is refused at once (no substitute-tax price): nothing was
    // inserted and the window closes with line_id 0.
    EditorOutcome PreparaPartida();

    std::optional<DocumentLine> current();
    const StoredDiscounts& descuentos() const { return descuentos_; }
    bool kit_button_visible() const { return kit_; }
    bool cancel_enabled() const { return true; }
    bool may_close() const { return may_close_; }

    // The price-list panel: hidden unless MostPrecios is "S"; per list its name, price and
    // whether it is shown.
    struct ListView {
        bool visible = false;
        std::string name;
        Decimal price;
    };
    bool lists_visible() const { return document_.settings().shows_price_lists(); }
    std::array<ListView, 5> ConfiguraListasPrecios();

    // Units left: stored, kit rows brought to them, the sale-factor notice, discounts again for
    // the new units and the totals. Not done when the text is not a number (nothing stored).
    EditorOutcome set_units(std::string_view text);
    void set_notes(std::string_view text);
    // "Sel" of list n: done when the line took the list's prices.
    EditorOutcome Sel(int n);
    // "Agregar": done when the line was accepted (the window may close).
    EditorOutcome Agregar();
    // "Cancelar": the boxes are the totals'.
    Notices Cancelar();

    // The kit window's line: kit name, units (shortest) and sale unit.
    struct KitHeader {
        std::string nombre, unidades, unidad;
    };
    KitHeader kit_header();

  private:
    void CalculaDescuentos(const Decimal& units);
    void store_prices_and_totals(const DocumentLine& line);
    bool ValidaFactorVenta(const DocumentLine& line, Notices& out);

    DocumentEditor& document_;
    StoredDiscounts descuentos_;
    bool kit_ = false;
    bool may_close_ = false;
};

inline constexpr std::string_view kSavepointNuevaPartida = "NUEVA_PARTIDA";

// The breakdown of a line's unit price as the breakdown window shows it.
BreakdownTexts line_breakdown(const DocumentLine& line);

}  // namespace velmor::client::sales
