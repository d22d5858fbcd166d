/*
 * Runs the life of an order or quote being edited: it opens or creates the header, captures and
 * edits lines, keeps the totals, and saves or undoes the work. A DocumentKind supplies the SQL and
 * tells orders from quotes, so both share the same methods. InicializaDocumento must come first,
 * since it starts the session and sets the id the other statements use. Typed text passes through
 * capture and article location to line insertion, while cell edits meet in recalculate; both work
 * under a savepoint and then refresh the header totals. Guardar, Cancelar or Cerrar ends the
 * session.
 */
#include "client/sales/document_editor.h"

#include "client/sales/folio.h"
#include "client/sales/tables.h"
#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace velmor::client::sales {

const DocumentKind kPedido{true, tables::kPedidos, "pedido"};
const DocumentKind kCotizacion{false, tables::kCotizaciones, "cotización"};

namespace {

// Savepoint names: the first covers a line being inserted, the second a cell being recalculated.
// Rolling back to one undoes that step and leaves the rest of the document's work in the
// transaction.
constexpr std::string_view kNueva = "NUEVA";
constexpr std::string_view kCalcular = "CALCULAR";

using text::trimmed;

// A typed number: "." is the decimal separator, whatever the locale; no grouping.
std::optional<Decimal> typed_number(std::string_view text) {
    if (text.find(',') != std::string_view::npos)
        return std::nullopt;
    return Decimal::parse(text);
}

std::string error_text(const std::exception& e) {
    return e.what();
}

void tell(Notices& out, std::string_view text) {
    out.push_back(information_box(text));
}

EditorOutcome done(Notices notices = {}) {
    return {true, std::move(notices)};
}

}  // namespace

// Splits at the first asterisk that is not the last character. "3*ABC" gives 3 and "ABC", "*ABC"
// gives 1 and "ABC", and "2*3*X" gives 2 and "3*X". "ABC*" has no usable asterisk and stays whole
// with quantity 1. A prefix that is not a positive number, as in "0*ABC" or "1,5*ABC", yields
// nullopt.
std::optional<Captura> SeparaCantidad(std::string_view text) {
    Captura c{quantity("1"), std::string(text)};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '*' || i + 1 == text.size())
            continue;
        if (i > 0) {
            const std::optional<Decimal> q = typed_number(text.substr(0, i));
            if (!q || !(*q > Decimal()))
                return std::nullopt;
            c.cantidad = q->rescaled(kQuantityScale);
        }
        c.texto = std::string(text.substr(i + 1));
        break;
    }
    return c;
}

DocumentEditor::DocumentEditor(const DocumentKind& kind, db::Transaction& transaction,
                               ProgramValues& values)
    : kind_(kind),
      values_(values),
      statements_(transaction),
      session_(transaction, visit::TransactionMode::Visita) {}

// Built anew from the settings on each call. Price lists are numbered from 1 in the settings but
// from 0 in the array, so counts[2] describes list 3.
PricingSettings DocumentEditor::pricing_settings() const {
    const ClientSettings& s = settings();
    PricingSettings p;
    p.precio_c_iva = s.prices_include_tax();
    p.most_precios = s.shows_price_lists();
    for (int n = 0; n < 5; ++n)
        p.counts[n] = s.price_list_counts_for_minimum(n + 1);
    p.usar_limite_credito = s.applies_credit_limit();
    return p;
}

// Opens the document with the id already held, or creates one when that id is 0. The session is
// replaced here because the constructor could not yet know the mode finally chosen in modo.
void DocumentEditor::InicializaDocumento() {
    finished_ = false;
    session_ = visit::EditorSession(statements_.transaction(), modo);
    session_.begin();
    try {
        nuevo_ = id_ == 0;
        if (nuevo_)
            create_header();
        const DocumentHeader h = header();
        // header() reports a missing row through id 0, not through an exception, so it is turned
        // into one here and the session is undone below.
        if (h.id == 0)
            throw db::Error("No existe el documento " + std::to_string(id_) + ".");
        // Kept in memory because line pricing and recalculation consult it; set_sustituir updates
        // both the column and this copy.
        sustituir_ = h.cambiar_impuesto;
        if (IdCliente == 0)
            IdCliente = h.cliente_id;
        // An order without a warehouse, new or not, starts with the one it would take.
        preselect_almacen(h);
    } catch (...) {
        // Undoing the session also takes back a header just inserted. The id of a new document
        // must then return to 0, or a second attempt would look for a row that no longer exists.
        session_.finish_undone();
        if (nuevo_)
            id_ = 0;
        throw;
    }
}

void DocumentEditor::create_header() {
    const std::int64_t id = new_id(statements_);
    const std::string folio =
        kind_.pedido ? next_series_folio(statements_.transaction(), kTipoPedido)
                     : next_numeric_folio(statements_.transaction(), NumericFolios::Cotizaciones);
    db::Statement& s = statements_(kind_.sql.header.insert);
    s.set("ID", id).set("FOLIO", folio).set("CLIENTE_ID", IdCliente);
    if (IdVisita > 0)
        s.set("VISITA_ID", IdVisita);
    s.execute();
    // Assigned only after the insert has run, so a failure while numbering or inserting leaves the
    // document without an id.
    id_ = id;
}

// Applies only to orders, when warehouses are synchronised and the header has none yet. A
// warehouse already stored is left as it is, and when no default is found the order stays without
// one.
void DocumentEditor::preselect_almacen(const DocumentHeader& h) {
    if (!kind_.pedido || !settings().synchronises_warehouses() || h.almacen_id)
        return;
    if (const std::optional<std::int64_t> almacen =
            almacen_predeterminado(statements_, h.cliente_id)) {
        db::Statement& a = statements_(tables::pedidos::kSetAlmacen);
        a.set("V", *almacen).set("ID", id_);
        a.execute();
    }
}

// Reads the header afresh on each call, so callers see changes made since the last one. An order
// needs a second query for warehouse and consignee; both stay optional, which is how warehouse_ok
// tells "not chosen" from an id.
DocumentHeader DocumentEditor::header() {
    db::Statement& s = statements_(kind_.sql.header.read);
    s.set("ID", id_);
    s.open();
    DocumentHeader h;
    if (!s.fetch())
        return h;
    h.id = s.get_int64(0).value_or(0);
    h.folio = trimmed(s.get_text(1).value_or(""));
    h.fecha = s.get_date(2).value_or(text::Date{});
    h.cliente_id = s.get_int64(3).value_or(0);
    h.cliente = s.get_text(4).value_or("");
    h.orden_compra = s.get_text(5).value_or("");
    h.descripcion = s.get_text(6).value_or("");
    h.cambiar_impuesto = s.get_text(7).value_or("") == "S";
    h.saldo_por_vencer = at_scale(s.get_decimal(8), kMoneyScale);
    h.saldo_vencido = at_scale(s.get_decimal(9), kMoneyScale);
    h.saldo = at_scale(s.get_decimal(10), kMoneyScale);
    h.credito_disponible = at_scale(s.get_decimal(11), kMoneyScale);
    h.importe_neto = at_scale(s.get_decimal(12), kMoneyScale);
    h.total_impuestos = at_scale(s.get_decimal(13), kMoneyScale);
    h.total = at_scale(s.get_decimal(14), kMoneyScale);
    s.close();
    if (kind_.pedido) {
        db::Statement& w = statements_(tables::pedidos::kAlmacenConsignatario);
        w.set("ID", id_);
        w.open();
        if (w.fetch()) {
            h.almacen_id = w.get_int64(0);
            h.dir_consig_id = w.get_int64(1);
        }
        w.close();
    }
    return h;
}

std::vector<DocumentLine> DocumentEditor::lines() {
    db::Statement& s = statements_(kind_.sql.lines.read);
    s.set("ID", id_);
    return read_lines(s);
}

std::vector<DocumentLine> DocumentEditor::lines_after(std::int64_t line_id) {
    db::Statement& s = statements_(kind_.sql.lines.read_after);
    s.set("ID", id_).set("AFTER", line_id);
    return read_lines(s);
}

// Shared by both line queries, which must therefore return the same columns in the same order. The
// caller sets the parameters; opening and closing happen here.
std::vector<DocumentLine> DocumentEditor::read_lines(db::Statement& s) {
    s.open();
    std::vector<DocumentLine> out;
    while (s.fetch()) {
        DocumentLine l;
        l.id = s.get_int64(0).value_or(0);
        l.articulo_id = s.get_int64(1).value_or(0);
        l.clave = s.get_text(2).value_or("");
        l.articulo = s.get_text(3).value_or("");
        l.unidad_venta = s.get_text(4).value_or("");
        l.unidades = at_scale(s.get_decimal(5), kQuantityScale);
        l.precio_unitario = at_scale(s.get_decimal(6), kPriceScale);
        l.precio_unitario_imp = at_scale(s.get_decimal(7), kPriceScale);
        l.pctje_promo = at_scale(s.get_decimal(8), kPercentScale);
        l.pctje_vol = at_scale(s.get_decimal(9), kPercentScale);
        l.pctje_cli = at_scale(s.get_decimal(10), kPercentScale);
        l.pctje_dscto = at_scale(s.get_decimal(11), kPercentScale);
        l.total_neto = at_scale(s.get_decimal(12), kMoneyScale);
        l.total_imp = at_scale(s.get_decimal(13), kMoneyScale);
        l.notas = s.get_text(14).value_or("");
        l.aplica_factor_venta = s.get_text(15).value_or("") == "S";
        l.factor_venta = at_scale(s.get_decimal(16), kQuantityScale);
        if (kind_.pedido) {
            // The same rule as Article::is_kit: a kit counts as one only when it is not stocked
            // itself. These two columns are read for orders only, so a quote's lines do not get
            // this flag from here.
            l.es_juego = s.get_text(17).value_or("") == "S" && s.get_text(18).value_or("") == "N";
        }
        out.push_back(std::move(l));
    }
    s.close();
    return out;
}

// Reads the whole document to find one line, so the result carries the stored values and nothing
// is cached between edits. The line is moved out of the temporary list.
std::optional<DocumentLine> DocumentEditor::line(std::int64_t line_id) {
    for (DocumentLine& l : lines())
        if (l.id == line_id)
            return std::move(l);
    return std::nullopt;
}

int DocumentEditor::line_count() {
    db::Statement& s = statements_(kind_.sql.lines.count);
    s.set("ID", id_);
    s.open();
    const int n = s.fetch() ? static_cast<int>(s.get_int64(0).value_or(0)) : 0;
    s.close();
    return n;
}

// Lines are priced with the substitution flag in force when they are inserted, so the choice is
// offered only while there are none.
bool DocumentEditor::sustituir_enabled() {
    return line_count() == 0;
}

// A required but missing warehouse refuses the change before anything is written. Text beyond the
// 10 allowed by utf8_prefix is cut, not rejected.
EditorOutcome DocumentEditor::set_orden_compra(std::string_view text) {
    EditorOutcome o;
    if (!warehouse_ok(o.notices))
        return o;
    db::Statement& s = statements_(kind_.sql.header.set_orden_compra);
    s.set("V", text::utf8_prefix(text, 10)).set("ID", id_);
    s.execute();
    return done();
}

void DocumentEditor::set_descripcion(std::string_view text) {
    db::Statement& s = statements_(kind_.sql.header.set_descripcion);
    s.set("V", text::utf8_prefix(text, 200)).set("ID", id_);
    s.execute();
}

EditorOutcome DocumentEditor::set_sustituir(bool on) {
    EditorOutcome o;
    if (!warehouse_ok(o.notices))
        return o;
    db::Statement& s = statements_(kind_.sql.header.set_cambiar_impuesto);
    s.set("V", on ? "S" : "N").set("ID", id_);
    s.execute();
    sustituir_ = on;
    return done();
}

std::vector<std::pair<std::int64_t, std::string>> DocumentEditor::almacenes() {
    db::Statement& s = statements_(tables::almacenes::kNombres);
    s.open();
    std::vector<std::pair<std::int64_t, std::string>> names;
    while (s.fetch())
        names.emplace_back(s.get_int64(0).value_or(0), s.get_text(1).value_or(""));
    s.close();
    return names;
}

// Does not call warehouse_ok as the other order setters do, because this is the call that supplies
// the missing warehouse. An empty name is refused where a warehouse is required; elsewhere it
// stores null and so clears the choice.
EditorOutcome DocumentEditor::set_almacen(std::string_view nombre) {
    std::optional<std::int64_t> id;
    if (nombre.empty() && kind_.pedido && settings().synchronises_warehouses())
        return refused(kAlmacenIncorrecto);
    if (!nombre.empty()) {
        db::Statement& r = statements_(tables::almacenes::kIdPorNombre);
        r.set("NOMBRE", nombre);
        r.open();
        if (r.fetch())
            id = r.get_int64(0);
        r.close();
    }
    db::Statement& s = statements_(tables::pedidos::kSetAlmacen);
    s.set("V", id).set("ID", id_);
    s.execute();
    return done();
}

EditorOutcome DocumentEditor::set_consignatario(std::int64_t dir_consig_id) {
    EditorOutcome o;
    if (!warehouse_ok(o.notices))
        return o;
    db::Statement& s = statements_(tables::pedidos::kSetConsignatario);
    // Ids below 1 mean no consignee and are stored as null, not as 0.
    s.set("V", dir_consig_id >= 1 ? std::optional<std::int64_t>(dir_consig_id) : std::nullopt)
        .set("ID", id_);
    s.execute();
    return done();
}

// Parses the typed text into the capture fields that location and insertion work on. With a bad
// quantity it returns before touching them, so the previous capture survives the refusal.
bool DocumentEditor::take_capture(std::string_view text, bool por_clave, Notices& out) {
    const std::optional<Captura> captura = SeparaCantidad(text);
    if (!captura) {
        tell(out, kUnidadesNoValidas);
        return false;
    }
    ClaveCaptura.clear();
    NombreCaptura.clear();
    CantidadCaptura = captura->cantidad;
    // Without this reset, a search that finds nothing would leave the article of the previous
    // capture ready for insertion.
    IdArticulo = 0;
    if (por_clave)
        ClaveCaptura = text::utf8_prefix(captura->texto, 20);
    else
        NombreCaptura = text::utf8_prefix(captura->texto, 100);
    return true;
}

DocumentEditor::CaptureResult DocumentEditor::CapturaArticulo(std::string_view text,
                                                              bool por_clave) {
    if (text.empty())
        return {};
    // Remembers which box was used last. LocalizaArticulo chooses its query by this flag, and
    // AgregarPartida uses it to decide which of its two texts to read.
    capture_by_key_ = por_clave;
    CaptureResult r;
    r.por_clave = por_clave;
    if (!take_capture(text, por_clave, r.notices))
        return r;
    // Only a single match is inserted straight away. None or several go back as a search request,
    // with the text already stripped of its quantity: "3*TOR" searches for "TOR" while
    // CantidadCaptura keeps 3.
    if (LocalizaArticulo() == 1) {
        r.kind = insert_line(r.notices);
        return r;
    }
    r.kind = CaptureKind::Buscar;
    r.texto = por_clave ? ClaveCaptura : NombreCaptura;
    return r;
}

DocumentEditor::CaptureResult DocumentEditor::AgregarPartida(std::string_view clave_box,
                                                             std::string_view nombre_box) {
    const bool por_clave = capture_by_key_;
    CaptureResult r;
    if (!take_capture(por_clave ? clave_box : nombre_box, por_clave, r.notices))
        return r;
    r.por_clave = por_clave;
    // The same location as in CapturaArticulo, but a single match opens the line editor instead of
    // inserting at once.
    if (LocalizaArticulo() == 1) {
        r.kind = CaptureKind::AbrirEditor;
        return r;
    }
    r.kind = CaptureKind::Buscar;
    r.texto = por_clave ? ClaveCaptura : NombreCaptura;
    // With nothing typed in either box the search gets the wildcard as its text instead of an
    // empty one.
    if (clave_box.empty() && nombre_box.empty())
        r.texto = "%";
    return r;
}

// Returns how many articles match. IdArticulo takes the first row even when there are several, so
// it identifies the article only when the result is 1, and callers must test for that.
int DocumentEditor::LocalizaArticulo() {
    if (capture_by_key_) {
        if (ClaveCaptura.empty())
            return 0;
        // The key is compared in upper case, but the line should carry the catalogue's spelling.
        // With "ab1" typed and a single article whose main key is "Ab1", ClaveCaptura becomes
        // "Ab1".
        const std::string key = text::ascii_upper(ClaveCaptura);
        db::Statement& s = statements_(tables::articulos::kPorClave);
        s.set("K", key);
        s.open();
        int count = 0;
        std::string principal, alterna;
        while (s.fetch()) {
            if (++count == 1) {
                IdArticulo = s.get_int64(0).value_or(0);
                principal = s.get_text(1).value_or("");
                alterna = s.get_text(2).value_or("");
            }
        }
        s.close();
        if (count == 1) {
            // The alternate key is tested second, so it wins when both keys equal the typed one.
            // With several matches the key stays as typed.
            if (text::ascii_upper(principal) == key)
                ClaveCaptura = principal;
            if (text::ascii_upper(alterna) == key)
                ClaveCaptura = alterna;
        }
        return count;
    }
    if (NombreCaptura.empty())
        return 0;
    {
        // A first pass tries to complete a partial name: when exactly one name is returned it
        // replaces the typed text, and the second query then runs with the full name. Otherwise
        // the second query runs with the text as typed.
        db::Statement& c = statements_(tables::articulos::kNombreContiene);
        c.set("N", NombreCaptura);
        c.open();
        int count = 0;
        std::string nombre;
        while (c.fetch())
            if (++count == 1)
                nombre = c.get_text(0).value_or("");
        c.close();
        if (count == 1)
            NombreCaptura = nombre;
    }
    db::Statement& s = statements_(tables::articulos::kPorNombre);
    s.set("N", NombreCaptura);
    s.open();
    int count = 0;
    while (s.fetch()) {
        if (++count == 1) {
            IdArticulo = s.get_int64(0).value_or(0);
            ClaveCaptura = s.get_text(1).value_or("");
        }
    }
    s.close();
    return count;
}

bool DocumentEditor::ArticuloRegistrado(std::int64_t articulo_id, std::int64_t except_line) {
    db::Statement& s = statements_(kind_.sql.lines.count_article);
    s.set("ID", id_).set("A", articulo_id).set("L", except_line);
    s.open();
    const bool found = s.fetch() && s.get_int64(0).value_or(0) >= 1;
    s.close();
    return found;
}

// An article that does not exist has an empty status here and so passes. Insertion catches that
// case itself, when its own read finds no article.
std::optional<ui::Notice> DocumentEditor::ValidaEstatusArticulo(std::int64_t articulo_id) {
    const std::optional<Article> a = read_article(statements_, articulo_id);
    const std::string message = status_message(a ? a->estatus : "");
    if (message.empty())
        return std::nullopt;
    return information_box(message);
}

// Inserts whatever the capture fields hold, without locating the article again. The caller must
// have set IdArticulo, the key and the quantity beforehand.
DocumentEditor::CaptureResult DocumentEditor::InsertaPartida() {
    CaptureResult r;
    r.por_clave = capture_by_key_;
    r.kind = insert_line(r.notices);
    return r;
}

// Inserts the captured article as a priced line. Duplicates and blocked articles are turned away
// before the savepoint; after it, each refusal rolls back to the savepoint, so no half-built line
// or kit component remains. The returned kind tells the caller whether a line was added, nothing
// happened, or the line editor should open.
DocumentEditor::CaptureKind DocumentEditor::insert_line(Notices& out) {
    if (ArticuloRegistrado(IdArticulo)) {
        tell(out, kArticuloRegistrado);
        return CaptureKind::Nada;
    }
    if (std::optional<ui::Notice> status = ValidaEstatusArticulo(IdArticulo)) {
        out.push_back(std::move(*status));
        return CaptureKind::Nada;
    }
    statements_.transaction().savepoint(kNueva);
    Shares added;
    try {
        const std::optional<Article> a = read_article(statements_, IdArticulo);
        if (!a)
            throw db::Error("No existe el artículo " + std::to_string(IdArticulo) + ".");
        const PricingSettings p = pricing_settings();
        const int list = price_list_for(customer_price_list(statements_, IdCliente), a->lists);
        // The units are adjusted before the discount and the amounts are worked out, as both
        // depend on the final quantity. Capture adjusts silently here, whereas edit_units refuses
        // a quantity below the adjusted one.
        if (a->applies_factor())
            CantidadCaptura = AjustaFactorVenta(CantidadCaptura, a->factor_venta);
        // List numbers start at 1 and the array at 0. Without a positive price nothing is stored,
        // and the line editor opens so that another price can be chosen.
        if (!(a->lists[list - 1].precio > Decimal())) {
            statements_.transaction().rollback_to(kNueva);
            tell(out,
                 "El artículo no tiene precio: " + a->lists[0].name + ", seleccione otro precio.");
            return CaptureKind::AbrirEditor;
        }
        const std::optional<LinePrices> prices =
            new_line_prices(a->lists, list, p.precio_c_iva, sustituir_);
        if (!prices) {
            statements_.transaction().rollback_to(kNueva);
            tell(out, kSinPrecioImpuesto);
            return CaptureKind::Nada;
        }
        const StoredDiscounts d =
            stored_discounts(discount_of(statements_, IdCliente, IdArticulo, CantidadCaptura));
        // Uses the net discount in its stored form, so the amounts agree with the percentage
        // written to the same row.
        const LineAmounts amounts = line_amounts(CantidadCaptura, *prices, d.neto);
        const std::int64_t line_id = new_id(statements_);
        db::Statement& s = statements_(kind_.sql.lines.insert_priced);
        s.set("ID", line_id)
            .set("DOC", id_)
            .set("A", IdArticulo)
            .set("CLAVE", ClaveCaptura)
            .set("PROMO", d.promo)
            .set("VOL", d.vol)
            .set("CLI", d.cli)
            .set("DSCTO", d.neto)
            .set("NETO", amounts.neto)
            .set("IMP", amounts.imp)
            .set("U", CantidadCaptura)
            .set("P", prices->unit)
            .set("PI", prices->imp);
        s.execute();
        // Must follow the insert, since the component rows refer to the line's id.
        if (kind_.pedido && a->is_kit())
            GeneraComponentes(statements_, line_id, IdArticulo, CantidadCaptura);
        const bool credit_allows = credit_ok(out);
        // A failed credit check removes a quote's line. An order keeps the line with the notice,
        // and Guardar checks the credit again before it lets the order be saved.
        if (!kind_.pedido && !credit_allows) {
            statements_.transaction().rollback_to(kNueva);
            return CaptureKind::Nada;
        }
        // The list price was positive, but this tests the unit price derived from it. A zero there
        // takes the line back out together with any components.
        if (prices->unit.is_zero()) {
            statements_.transaction().rollback_to(kNueva);
            tell(out, kPrecioCorrecto);
            return CaptureKind::Nada;
        }
        const Decimal neto = amounts.neto.rescaled(kMoneyScale);
        // Only prepared here, not yet added to shares_, because an exception up to the end of this
        // block still rolls the line back.
        added = {true, 1, neto, amounts.imp.rescaled(kMoneyScale), net_without_tax(neto, a->lists)};
    } catch (const std::exception& e) {
        statements_.transaction().rollback_to(kNueva);
        tell(out, std::string(kErrorInsertar) + "\r" + error_text(e));
        return CaptureKind::Nada;
    }
    // Adds the new line to the cached sums so that totals need not reread the document. When the
    // cache is not valid there is nothing to extend, and totals rebuilds it if needed.
    if (shares_.kept) {
        shares_.count += added.count;
        shares_.neto += added.neto;
        shares_.imp += added.imp;
        shares_.without += added.without;
    }
    totals(out);
    return CaptureKind::Insertada;
}

// Gives line_amounts its pair of prices. For a unit price of 50 and a tax price of 58,
// tax-inclusive prices without substitution give 50 and 50; the other combinations give 50 and 58.
LinePrices DocumentEditor::recalc_prices(const DocumentLine& l) const {
    // The tax amount follows the line's own tax price, which holds the substitute tax when the
    // document substitutes it; with tax-inclusive prices and no substitution the unit price.
    const bool c_iva = settings().prices_include_tax();
    return {l.precio_unitario, c_iva && !sustituir_ ? l.precio_unitario : l.precio_unitario_imp};
}

// The common path of the three cell edits. It loads the line, replaces one figure, recomputes both
// amounts and stores them with the new value in one update. Nothing is returned: a failure ends in
// a rollback and a notice, and edit_cell finds out by reading the line again.
void DocumentEditor::recalculate(std::int64_t line_id, std::string_view column,
                                 const Decimal& value, Notices& out) {
    // The cached shares include this line's old amounts. Dropping them early is harmless if the
    // edit is undone, since it only costs a reread.
    shares_.kept = false;
    statements_.transaction().savepoint(kCalcular);
    try {
        std::optional<DocumentLine> l = line(line_id);
        if (!l)
            throw db::Error("No existe la partida " + std::to_string(line_id) + ".");
        std::string_view update;
        if (column == "UNIDADES") {
            // Changing the units keeps the discount stored on the line; the customer's discount is
            // not looked up again.
            l->unidades = value;
            update = kind_.sql.lines.set_unidades_importes;
        } else if (column == "PRECIO_UNITARIO") {
            l->precio_unitario = value;
            // A price typed without tax takes its tax price at the article's rate, as the ERP
            // taxes the price it receives.
            if (!settings().prices_include_tax()) {
                const std::optional<Article> a = read_article(statements_, l->articulo_id);
                // If the article can no longer be read there is no tax rate to apply, and the
                // typed price serves as the tax price too.
                l->precio_unitario_imp =
                    a ? taxed_price(value, tax_factor(a->lists, sustituir_)) : value;
            }
            update = kind_.sql.lines.set_precio_importes;
        } else {
            // Any other column name ends up here, so a new editable column needs its own branch
            // above.
            l->pctje_dscto = value;
            update = kind_.sql.lines.set_dscto_importes;
        }
        const LineAmounts amounts = line_amounts(l->unidades, recalc_prices(*l), l->pctje_dscto);
        db::Statement& s = statements_(update);
        s.set("V", value).set("N", amounts.neto).set("I", amounts.imp).set("ID", line_id);
        // Only the price update has the tax price as a parameter. With tax-inclusive prices the
        // value written is the one the line already had.
        if (column == "PRECIO_UNITARIO")
            s.set("PI", l->precio_unitario_imp);
        s.execute();
        // The component quantities derive from the line's units, so a kit on an order has them
        // regenerated. This runs inside the savepoint and is undone together with the edit.
        if (kind_.pedido && column == "UNIDADES" && l->es_juego)
            GeneraComponentes(statements_, line_id, l->articulo_id, value);
        // For an order totals reports failure by returning false; throwing here sends it through
        // the same rollback as the other errors.
        if (!totals(out))
            throw db::Error("No fue posible calcular el total.");
        const bool credit_allows = credit_ok(out);
        if (!kind_.pedido && !credit_allows) {
            statements_.transaction().rollback_to(kCalcular);
            // The earlier totals call may have cached shares that include the undone edit. After
            // the rollback the stored sums differ from them, so this call rereads the shares and
            // writes totals that fit the restored lines.
            totals(out);
        }
    } catch (const std::exception& e) {
        statements_.transaction().rollback_to(kCalcular);
        // For a quote totals can throw again. That second error is swallowed so that the notice
        // below still reports the one that stopped the edit.
        try {
            totals(out);
        } catch (const std::exception&) {
        }
        tell(out, std::string(kErrorRenglon) + "\r" + error_text(e));
    }
}

// Success is judged by what the line holds afterwards: if units go from 2 to 5 and the edit is
// rolled back, the line still reads 2 and done is false. Callers must rescale the value first,
// because extra decimals would make it differ from the stored one.
EditorOutcome DocumentEditor::edit_cell(std::int64_t line_id, std::string_view column,
                                        const Decimal& value, Decimal DocumentLine::*field) {
    EditorOutcome o;
    recalculate(line_id, column, value, o.notices);
    const std::optional<DocumentLine> after = line(line_id);
    o.done = after && (*after).*field == value;
    return o;
}

EditorOutcome DocumentEditor::edit_units(std::int64_t line_id, std::string_view text) {
    const std::optional<DocumentLine> l = line(line_id);
    if (!l)
        return {};
    // A blank cell means one unit. Text that is not a number, zero and negative values are
    // refused.
    std::optional<Decimal> units = trimmed(text).empty() ? quantity("1") : typed_number(text);
    if (!units || !(*units > Decimal()))
        return refused(kUnidadesIncorrectas);
    *units = units->rescaled(kQuantityScale);
    if (l->aplica_factor_venta) {
        factor_refused_ = false;
        // A quantity that the sale factor would raise is refused, and the message names the
        // factor. The flag records the outcome of the latest such test and is not touched for
        // lines without a factor.
        if (l->factor_venta > Decimal() && *units < AjustaFactorVenta(*units, l->factor_venta)) {
            factor_refused_ = true;
            return refused(std::string(kFactorVentaPrefix) + shortest(l->factor_venta));
        }
    }
    return edit_cell(line_id, "UNIDADES", *units, &DocumentLine::unidades);
}

EditorOutcome DocumentEditor::edit_price(std::int64_t line_id, std::string_view text) {
    const std::optional<DocumentLine> l = line(line_id);
    if (!l)
        return {};
    // A blank cell counts as 0 and so fails the positive-price test just below, which makes
    // clearing a price a refusal.
    std::optional<Decimal> value = trimmed(text).empty() ? price("0") : typed_number(text);
    if (!value || !(*value > Decimal()))
        return refused(kPrecioCorrecto);
    *value = value->rescaled(kPriceScale);
    // Compared after rescaling, so the limit is applied to the price that would actually be
    // stored.
    if (*value < PrecioMinimo(l->articulo_id))
        return refused(kPrecioMinimo);
    return edit_cell(line_id, "PRECIO_UNITARIO", *value, &DocumentLine::precio_unitario);
}

EditorOutcome DocumentEditor::edit_discount(std::int64_t line_id, std::string_view text) {
    const std::optional<DocumentLine> l = line(line_id);
    if (!l)
        return {};
    const std::optional<Decimal> typed =
        trimmed(text).empty() ? std::optional<Decimal>(percent("0")) : typed_number(text);
    if (!typed)
        return refused(kDescuentoFueraDeRango);
    // The typed value is clamped and rounded to the stored scale before the range of the settings
    // is tested, so the figure tested is the one written. A blank cell means 0 percent.
    const Decimal value = clamp_discount(typed).rescaled(kStoredDiscountScale);
    if (!discount_in_range(value, setting_percent(settings().MinDscto),
                           setting_percent(settings().MaxDscto)))
        return refused(kDescuentoFueraDeRango);
    return edit_cell(line_id, "PCTJE_DSCTO", value, &DocumentLine::pctje_dscto);
}

Notices DocumentEditor::delete_line(std::int64_t line_id) {
    Notices out;
    if (line_id <= 0)
        return out;
    // The removed line's amounts are part of the cached shares, so these must not be reused for
    // the new totals.
    shares_.kept = false;
    db::Statement& s = statements_(kind_.sql.lines.remove);
    s.set("ID", line_id);
    s.execute();
    totals(out);
    return out;
}

Decimal DocumentEditor::PrecioMinimo(std::int64_t articulo_id) {
    const std::optional<Article> a = read_article(statements_, articulo_id);
    // An article that cannot be read has a minimum of zero, so edit_price then accepts any
    // positive price.
    return a ? minimum_price(a->lists, pricing_settings()) : Decimal();
}

EditorOutcome DocumentEditor::CalculaTotales() {
    EditorOutcome o;
    o.done = totals(o.notices);
    return o;
}

// Recomputes the header totals from the stored lines and writes them. A missing warehouse gives
// false with notices for an order. Database errors are treated by kind: an order gets a notice and
// false, while a quote passes the exception on to the caller.
bool DocumentEditor::totals(Notices& out) {
    // The totals are a post of the header: an order needs its warehouse for it.
    if (!warehouse_ok(out)) {
        tell(out, kErrorTotal);
        return false;
    }
    try {
        // One rule for orders and quotes, and so for the order a quote becomes: the sums of the
        // stored line amounts, the net without tax when prices hold it.
        const bool c_iva = settings().prices_include_tax();
        db::Statement& r = statements_(kind_.sql.lines.sums);
        r.set("ID", id_);
        r.open();
        const bool read = r.fetch();
        const std::int64_t count = read ? r.get_int64(0).value_or(0) : 0;
        const Decimal net_sum = at_scale(read ? r.get_decimal(1) : std::nullopt, kMoneyScale);
        const Decimal imp_sum = at_scale(read ? r.get_decimal(2) : std::nullopt, kMoneyScale);
        r.close();
        Decimal net_without = money("0");
        if (c_iva) {
            // The cache is trusted only if its count and both sums equal what the database just
            // returned. If it held 2 lines with a net of 300.00 and an insertion added 100.00, the
            // query must now give 3 and 400.00, and the tax sum must agree as well; any difference
            // forces a reread.
            if (!shares_.kept || shares_.count != count || shares_.neto != net_sum ||
                shares_.imp != imp_sum)
                read_shares();
            net_without = shares_.without;
        }
        // With tax-inclusive prices the stored net amounts contain tax, so the header takes the
        // sum of the untaxed shares instead.
        const HeaderTotals t = header_totals(c_iva ? net_without : net_sum, imp_sum);
        db::Statement& s = statements_(kind_.sql.header.set_totales);
        s.set("N", t.importe_neto).set("I", t.total_impuestos).set("ID", id_);
        s.execute();
        return true;
    } catch (const std::exception& e) {
        if (!kind_.pedido)
            throw;
        tell(out, std::string(kErrorTotal) + "\r" + error_text(e));
        return false;
    }
}

void DocumentEditor::read_shares() {
    // Marked invalid first and replaced only after the last row, so an exception halfway cannot
    // leave partial sums that look usable.
    shares_.kept = false;
    Shares read{true, 0, money("0"), money("0"), money("0")};
    db::Statement& r = statements_(kind_.sql.lines.shares);
    r.set("ID", id_);
    r.open();
    PriceLists lists;
    while (r.fetch()) {
        const Decimal neto = at_scale(r.get_decimal(0), kMoneyScale);
        // Count and sums include lines whose article is gone, because totals compares them with
        // sums over the document's lines; only the untaxed share leaves such lines out.
        ++read.count;
        read.neto += neto;
        read.imp += at_scale(r.get_decimal(1), kMoneyScale);
        // A line whose article is gone has no share.
        if (!r.get_int64(2))
            continue;
        for (unsigned n = 0; n < 5; ++n) {
            // Price and tax price alternate from column 3, so n = 2 reads columns 9 and 10. The
            // array is reused between rows, with both fields overwritten for all five lists.
            lists[n].precio = at_scale(r.get_decimal(3 + 2 * n), kPriceScale);
            lists[n].imp = at_scale(r.get_decimal(4 + 2 * n), kPriceScale);
        }
        read.without += net_without_tax(neto, lists);
    }
    r.close();
    shares_ = read;
}

CreditFigures DocumentEditor::credit() {
    db::Statement& s = statements_(kind_.sql.header.fecha_cliente);
    s.set("ID", id_);
    s.open();
    text::Date fecha{};
    // The customer handed in is only the fallback; the one stored in the header decides when it is
    // present.
    std::int64_t cliente = IdCliente;
    if (s.fetch()) {
        fecha = s.get_date(0).value_or(text::Date{});
        cliente = s.get_int64(1).value_or(IdCliente);
    }
    s.close();
    return credit_of(statements_, fecha, cliente);
}

EditorOutcome DocumentEditor::VerificaCredito() {
    EditorOutcome o;
    o.done = credit_ok(o.notices);
    return o;
}

// Evaluates the credit with the current figures and settings, and adds the message on a refusal.
// It changes nothing itself: each caller decides whether a refusal undoes its work.
bool DocumentEditor::credit_ok(Notices& out) {
    const CreditFigures f = credit();
    const CreditVerdict verdict = credit_verdict(f, pricing_settings().usar_limite_credito);
    if (verdict == CreditVerdict::Ok)
        return true;
    tell(out, credit_message(verdict, f));
    return false;
}

// The amounts are formatted with two decimals for display. Without a row the texts stay as
// initialised.
TotalesBox DocumentEditor::totales_box() {
    db::Statement& s = statements_(kind_.sql.totales);
    s.set("ID", id_).set("CIVA", text::utf8_prefix(settings().PrecioUnitarioCIva, 1));
    s.open();
    TotalesBox box;
    if (s.fetch()) {
        box.subtotal = at_scale(s.get_decimal(0), kMoneyScale).format(2);
        box.descuento = at_scale(s.get_decimal(1), kMoneyScale).format(2);
        box.importe_neto = at_scale(s.get_decimal(2), kMoneyScale).format(2);
        box.impuestos = at_scale(s.get_decimal(3), kMoneyScale).format(2);
        box.total = at_scale(s.get_decimal(4), kMoneyScale).format(2);
    }
    s.close();
    return box;
}

// Quotes pass without a query, as do orders where warehouses are not synchronised. Otherwise the
// header is read again, so a warehouse set a moment ago counts at once.
bool DocumentEditor::warehouse_ok(Notices& out) {
    if (!kind_.pedido || !settings().synchronises_warehouses())
        return true;
    if (header().almacen_id)
        return true;
    tell(out, kAlmacenIncorrecto);
    return false;
}

// Runs the final checks in order and closes the session as saved only when they all pass. A
// refusal returns with the session still open, so the user can correct the document and save
// again.
EditorOutcome DocumentEditor::Guardar() {
    const std::string folio = header().folio;
    db::Statement& c = statements_(kind_.sql.header.count_folio);
    c.set("FOLIO", folio);
    c.open();
    const std::int64_t same = c.fetch() ? c.get_int64(0).value_or(0) : 0;
    c.close();
    // The document's own header is already in the table and accounts for one match, so a duplicate
    // starts at two.
    if (same >= 2) {
        if (kind_.pedido)
            return refused("El folio " + folio +
                           " del pedido ya se encuentra registrado.\rNo es posible registrar "
                           "pedido.\rVerifique el consecutivo de pedidos y vuelva a intentar.");
        return refused("El folio " + folio +
                       " de la cotización ya se encuentra registrado.\rNo es posible "
                       "registrar cotización.\rVerifique el consecutivo de cotizaciones y "
                       "vuelva a intentar.");
    }
    EditorOutcome o;
    // Only orders are checked here, as a quote's lines already had to pass the credit check when
    // they were inserted or edited.
    if (kind_.pedido && !credit_ok(o.notices)) {
        tell(o.notices, kNoGuardarPedido);
        return o;
    }
    if (!warehouse_ok(o.notices))
        return o;
    if (line_count() == 0) {
        tell(o.notices, kIndiquePartidas);
        return o;
    }
    // Recomputed last, so the header is saved with totals that match the lines at this moment.
    if (!totals(o.notices))
        return o;
    finished_ = true;
    session_.finish_saved();
    o.done = true;
    return o;
}

// Applies only to a document created in this session; for an existing one it returns false without
// asking. Once confirmed, the undo removes the header too, which is why the id goes back to 0.
bool DocumentEditor::Cancelar(const Answer& ask) {
    if (!nuevo_)
        return false;
    if (!ask({ui::MessageKind::Question,
              kind_.pedido ? "¿Desea cancelar el pedido?" : "¿Desea cancelar la cotización?"}))
        return false;
    session_.finish_undone();
    id_ = 0;
    finished_ = true;
    return true;
}

// Returns whether the window may close. A finished document or a closed session lets it go at
// once, and in Propia mode pending work is undone without a question. The order of the tests
// matters, since each one assumes the earlier ones did not apply.
bool DocumentEditor::Cerrar(const Answer& ask) {
    if (finished_ || !session_.open())
        return true;
    if (modo == visit::TransactionMode::Propia) {
        session_.finish_undone();
        return true;
    }
    // A new document cannot simply be closed: it has to go through Guardar or Cancelar first.
    if (nuevo_)
        return false;
    if (!ask({ui::MessageKind::Question,
              kind_.pedido ? "¿Desea salir sin guardar los cambios del pedido?"
                           : "¿Desea salir sin guardar los cambios de la cotización?"}))
        return false;
    session_.finish_undone();
    finished_ = true;
    return true;
}

std::optional<std::int64_t> almacen_predeterminado(Statements& sql, std::int64_t cliente_id) {
    db::Statement& last = sql(tables::pedidos::kUltimoAlmacen);
    for (const int todos : {0, 1}) {
        last.set("CLIENTE_ID", cliente_id).set("TODOS", todos);
        last.open();
        const std::optional<std::int64_t> id =
            last.fetch() ? last.get_int64(0) : std::optional<std::int64_t>();
        last.close();
        if (id)
            return id;
    }
    // The last resort, which does not depend on the customer. Its result may be empty as well, and
    // callers must allow for that.
    db::Statement& marked = sql(tables::almacenes::kPredeterminado);
    marked.open();
    const std::optional<std::int64_t> id =
        marked.fetch() ? marked.get_int64(0) : std::optional<std::int64_t>();
    marked.close();
    return id;
}

// Writes the component rows of a kit line for the given number of kits. It can be run again on the
// same line, because a component already present is updated instead of added twice. It opens no
// savepoint of its own and relies on the caller's to undo a partial result.
void GeneraComponentes(Statements& sql, std::int64_t line_id, std::int64_t kit_id,
                       const Decimal& units) {
    struct Row {
        std::int64_t componente;
        Decimal unidades;
        std::string reemplazable, modificable, clave;
    };
    std::vector<Row> rows;
    {
        db::Statement& s = sql(tables::juegos::kComponentes);
        s.set("KIT", kit_id);
        s.open();
        // The definition is read completely and its cursor closed before any row is written. Null
        // replaceable or modifiable flags count as "N".
        while (s.fetch())
            rows.push_back({s.get_int64(0).value_or(0), at_scale(s.get_decimal(1), kQuantityScale),
                            s.get_text(2).value_or("N"), s.get_text(3).value_or("N"),
                            s.get_text(4).value_or("")});
        s.close();
    }
    for (const Row& r : rows) {
        db::Statement& find = sql(tables::juegos::kFilaComponente);
        find.set("L", line_id).set("C", r.componente);
        find.open();
        const std::int64_t found = find.fetch() ? find.get_int64(0).value_or(0) : 0;
        find.close();
        // Computed from the kit's definition and the total units, not from the quantity already in
        // the row, so repeated runs do not accumulate.
        const Decimal u = component_units(r.unidades, units);
        if (found != 0) {
            db::Statement& s = sql(tables::juegos::kSetFilaComponente);
            s.set("L", line_id)
                .set("C", r.componente)
                .set("CLAVE", r.clave)
                .set("U", u)
                .set("R", r.reemplazable)
                .set("M", r.modificable)
                .set("ID", found);
            s.execute();
        } else {
            const std::int64_t id = new_id(sql);
            db::Statement& s = sql(tables::juegos::kInsertFilaComponente);
            s.set("ID", id)
                .set("L", line_id)
                .set("C", r.componente)
                .set("CLAVE", r.clave)
                .set("U", u)
                .set("R", r.reemplazable)
                .set("M", r.modificable);
            s.execute();
        }
    }
}

}  // namespace velmor::client::sales
