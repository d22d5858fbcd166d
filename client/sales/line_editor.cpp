/*
 * Edits one document line directly in the database, inside the document's transaction.
 * PreparaPartida must run first: it sets the savepoint, inserts the line if it is new and readies
 * its discounts and totals. Edits to units, notes and prices are then written at once, and those
 * that affect amounts recompute the totals. Agregar validates the stored line and allows closing,
 * while Cancelar goes back to the savepoint.
 */
#include "client/sales/line_editor.h"

#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace velmor::client::sales {

// Refreshes descuentos_ in memory only; storing it is up to the caller. The discounts depend on
// the units, so a change of units calls for a new run.
void LineEditor::CalculaDescuentos(const Decimal& units) {
    descuentos_ =
        stored_discounts(discount_of(document_.statements(), cliente_id, articulo_id, units));
}

EditorOutcome LineEditor::PreparaPartida() {
    Statements& st = document_.statements();
    // Set before any write, so Cancelar can remove a new line or restore an existing one.
    document_.transaction().savepoint(kSavepointNuevaPartida);
    may_close_ = false;
    kit_ = false;
    const std::optional<Article> a = read_article(st, articulo_id);
    if (!a)
        throw db::Error("No existe el artículo " + std::to_string(articulo_id) + ".");
    // Kit components belong to orders; on other documents a kit is treated as a plain line.
    const bool kits = document_.kind().pedido;
    // Zero marks a line not yet stored. The id given below stays in line_id, so later edits
    // address the new row.
    if (line_id == 0) {
        const bool c_iva = document_.settings().prices_include_tax();
        const int list = price_list_for(customer_price_list(st, cliente_id), a->lists);
        const std::optional<LinePrices> prices =
            new_line_prices(a->lists, list, c_iva, document_.sustituir());
        // The article has no usable price, so no row is inserted. The savepoint is undone and the
        // editor may close straight away.
        if (!prices) {
            document_.transaction().rollback_to(kSavepointNuevaPartida);
            may_close_ = true;
            return refused(kSinPrecioImpuesto);
        }
        CalculaDescuentos(unidades_iniciales);
        line_id = new_id(st);
        db::Statement& s = st(document_.kind().sql.lines.insert_unpriced);
        s.set("ID", line_id)
            .set("DOC", document_.document_id())
            .set("CLAVE", clave)
            .set("A", articulo_id)
            .set("P", prices->unit)
            .set("PROMO", descuentos_.promo)
            .set("VOL", descuentos_.vol)
            .set("CLI", descuentos_.cli)
            .set("DSCTO", descuentos_.neto)
            .set("U", unidades_iniciales.rescaled(kQuantityScale))
            .set("PI", prices->imp);
        s.execute();
    }
    // Read back so that new and existing lines go on from their stored values.
    std::optional<DocumentLine> l = current();
    if (!l)
        throw db::Error("No existe la partida " + std::to_string(line_id) + ".");
    if (kits && a->is_kit()) {
        kit_ = true;
        // A line without units gets no components yet; set_units generates them once the units are
        // positive.
        if (l->unidades > Decimal())
            GeneraComponentes(st, line_id, articulo_id, l->unidades);
    }
    CalculaDescuentos(l->unidades);
    store_prices_and_totals(*l);
    return {true, {}};
}

std::optional<DocumentLine> LineEditor::current() {
    return document_.line(line_id);
}

// Views are blank and hidden when the lists are not to be seen or the article is missing.
std::array<LineEditor::ListView, 5> LineEditor::ConfiguraListasPrecios() {
    std::array<ListView, 5> views{};
    if (!lists_visible())
        return views;
    const std::optional<Article> a = read_article(document_.statements(), articulo_id);
    if (!a)
        return views;
    const ClientSettings& s = document_.settings();
    const bool c_iva = s.prices_include_tax();
    for (int n = 0; n < 5; ++n) {
        const PriceList& l = a->lists[n];
        const Decimal p = c_iva ? l.imp : l.precio;
        // A price of -1 marks a list without one. The array counts from 0 and the settings from 1,
        // so n = 0 asks about list 1.
        views[n] = {p != Decimal::from_int(-1) && !s.price_list_hidden(n + 1), l.name, p};
    }
    return views;
}

// Writes the two totals, not the unit prices, and computes them from the line passed in. The
// caller must therefore pass values that match what is stored.
void LineEditor::store_prices_and_totals(const DocumentLine& l) {
    const LineAmounts amounts =
        line_amounts(l.unidades, {l.precio_unitario, l.precio_unitario_imp}, l.pctje_dscto);
    db::Statement& s = document_.statements()(document_.kind().sql.lines.set_importes);
    s.set("N", amounts.neto).set("I", amounts.imp).set("ID", line_id);
    s.execute();
}

// A factor of zero or less switches the test off even when the flag is set. The result matters to
// Agregar, which stops on false; set_units just shows the notice.
bool LineEditor::ValidaFactorVenta(const DocumentLine& l, Notices& out) {
    if (!l.aplica_factor_venta || !(l.factor_venta > Decimal()))
        return true;
    if (is_factor_multiple(l.unidades, l.factor_venta))
        return true;
    out.push_back(information_box(std::string(kFactorVentaPrefix) + shortest(l.factor_venta)));
    return false;
}

// Units are stored before they are judged, so zero or a negative number is accepted while editing
// and refused later by Agregar. Text with a comma or that is not a number changes nothing.
EditorOutcome LineEditor::set_units(std::string_view text) {
    const std::optional<Decimal> units =
        text.find(',') == std::string_view::npos ? Decimal::parse(text) : std::nullopt;
    if (!units)
        return refused(kUnidadesNoValidas);
    Statements& st = document_.statements();
    db::Statement& s = st(document_.kind().sql.lines.set_unidades);
    s.set("U", units->rescaled(kQuantityScale)).set("ID", line_id);
    s.execute();
    std::optional<DocumentLine> l = current();
    if (!l)
        return {};
    // The components follow the line's units, so they are generated again from the new value.
    if (kit_ && l->unidades > Decimal())
        GeneraComponentes(st, line_id, articulo_id, l->unidades);
    EditorOutcome o{true, {}};
    ValidaFactorVenta(*l, o.notices);
    CalculaDescuentos(l->unidades);
    db::Statement& d = st(document_.kind().sql.lines.set_descuentos);
    d.set("PROMO", descuentos_.promo)
        .set("CLI", descuentos_.cli)
        .set("VOL", descuentos_.vol)
        .set("DSCTO", descuentos_.neto)
        .set("ID", line_id);
    d.execute();
    // l was read before the discount update, so it is brought up to date here; otherwise the
    // totals would use the old discount.
    l->pctje_dscto = descuentos_.neto;
    store_prices_and_totals(*l);
    return o;
}

void LineEditor::set_notes(std::string_view text) {
    db::Statement& s = document_.statements()(document_.kind().sql.lines.set_notas);
    // Long notes are shortened to the limit of 200 rather than refused.
    s.set("N", text::utf8_prefix(text, 200)).set("ID", line_id);
    s.execute();
}

// Takes the prices of list n for the line. A list that yields no price leaves the line unchanged
// without a box, while a missing taxed price is explained to the user.
EditorOutcome LineEditor::Sel(int n) {
    const std::optional<Article> a = read_article(document_.statements(), articulo_id);
    if (!a)
        return {};
    const SelectedPrices chosen = selected_list_prices(
        a->lists, n, document_.settings().prices_include_tax(), document_.sustituir());
    if (chosen.kind == SelectedPrices::Kind::SinPrecioImpuesto)
        return refused(kSinPrecioImpuesto);
    if (chosen.kind != SelectedPrices::Kind::Precio)
        return {};
    db::Statement& s = document_.statements()(document_.kind().sql.lines.set_precios);
    s.set("P", chosen.prices.unit).set("PI", chosen.prices.imp).set("ID", line_id);
    s.execute();
    // Reads the line again, so the totals use the prices just stored.
    if (const std::optional<DocumentLine> l = current())
        store_prices_and_totals(*l);
    return {true, {}};
}

// The checks run on the stored line and the first that fails decides the message. Until they pass,
// may_close_ is not granted here and the line stays open for correction.
EditorOutcome LineEditor::Agregar() {
    std::optional<DocumentLine> l = current();
    if (!l)
        return {};
    // The line's own id is passed so that it does not count as a duplicate of itself.
    if (document_.ArticuloRegistrado(l->articulo_id, line_id))
        return refused(kArticuloRegistrado);
    if (std::optional<ui::Notice> status = document_.ValidaEstatusArticulo(l->articulo_id))
        return {false, {std::move(*status)}};
    if (l->precio_unitario.is_zero())
        return refused(kPrecioCorrecto);
    if (!(l->unidades > Decimal()))
        return refused("Unidades incorrectas. ");
    if (l->total_neto.is_zero())
        return refused("El total no puede ser cero. ");
    if (l->articulo_id == 0)
        return refused("Indique el artículo. ");
    EditorOutcome o;
    if (!ValidaFactorVenta(*l, o.notices))
        return o;
    // Stored before the credit check and the document totals, so whatever these read of the line
    // is current.
    store_prices_and_totals(*l);
    if (!forward(document_.VerificaCredito(), o.notices))
        return o;
    may_close_ = true;
    // The line is already accepted here, so notices from the totals are shown but do not undo it.
    forward(document_.CalculaTotales(), o.notices);
    o.done = true;
    return o;
}

Notices LineEditor::Cancelar() {
    document_.transaction().rollback_to(kSavepointNuevaPartida);
    // A line inserted since the savepoint is gone now. Its id goes back to 0, so the next
    // PreparaPartida inserts a fresh one; a line that existed before keeps its id.
    if (!document_.line(line_id))
        line_id = 0;
    may_close_ = true;
    return document_.CalculaTotales().notices;
}

// A missing article or line leaves its texts blank instead of failing.
LineEditor::KitHeader LineEditor::kit_header() {
    KitHeader h;
    if (const std::optional<Article> a = read_article(document_.statements(), articulo_id)) {
        h.nombre = a->nombre;
        h.unidad = a->unidad_venta;
    }
    if (const std::optional<DocumentLine> l = current())
        h.unidades = shortest(l->unidades);
    return h;
}

// Works from the unit prices and the discount, so the result does not depend on the line's units.
BreakdownTexts line_breakdown(const DocumentLine& l) {
    return breakdown_texts(breakdown(l.precio_unitario, l.precio_unitario_imp, l.pctje_dscto));
}

}  // namespace velmor::client::sales
