#pragma once
// The editor of an order or a quote (the rules of "Pedido" and "Cotización"): opening on the
// visit's transaction or a cycle of its own, the new header and its folio, capture of articles
// by key or name and direct insertion of lines, grid edits, header totals, the credit rule,
// saving and cancelling. Each step answers the boxes it describes, in order, and a question is
// asked through the answer the caller gives; nothing here shows a window, so the windows only
// bind and tests call it directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sales/articles.h"
#include "client/sales/pricing.h"
#include "client/sales/tables.h"
#include "client/settings.h"
#include "client/visit/visit_context.h"
#include "platform/ui/notice.h"

namespace velmor::client::sales {

// What differs between orders and quotes.
struct DocumentKind {
    bool pedido;
    const tables::DocumentStatements& sql;  // on its header and lines tables
    std::string_view nombre;                // "pedido", "cotización"
};
extern const DocumentKind kPedido;
extern const DocumentKind kCotizacion;

// The boxes a step describes, in the order the window shows them.
using Notices = std::vector<ui::Notice>;

// What a step answers: done (stored, saved, allowed) and its boxes.
struct [[nodiscard]] EditorOutcome {
    bool done = false;
    Notices notices;
};

// An information box with its OK button.
inline ui::Notice information_box(std::string_view text) {
    return {ui::MessageKind::Information, std::string(text)};
}
// Not done, with one information box.
inline EditorOutcome refused(std::string_view text) {
    return {false, {information_box(text)}};
}
// Appends a step's boxes to out; whether it was done.
inline bool forward(EditorOutcome step, Notices& out) {
    for (ui::Notice& n : step.notices)
        out.push_back(std::move(n));
    return step.done;
}

// The agent's answer to a question box: true for Yes.
using Answer = std::function<bool(const ui::Notice& question)>;

// One line as the grid and the line editor show it.
struct DocumentLine {
    std::int64_t id = 0;
    std::int64_t articulo_id = 0;
    std::string clave;
    std::string articulo;
    std::string unidad_venta;
    Decimal unidades;
    Decimal precio_unitario;
    Decimal precio_unitario_imp;
    Decimal pctje_promo, pctje_vol, pctje_cli, pctje_dscto;
    Decimal total_neto, total_imp;
    std::string notas;
    bool aplica_factor_venta = false;  // APLICAR_FACTOR_VENTA 'S'
    Decimal factor_venta;
    bool es_juego = false;  // an order's kit: ES_JUEGO 'S' and ES_ALMACENABLE 'N'
};

struct DocumentHeader {
    std::int64_t id = 0;
    std::string folio;
    text::Date fecha;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string orden_compra;
    std::string descripcion;
    bool cambiar_impuesto = false;
    std::optional<std::int64_t> almacen_id;
    std::optional<std::int64_t> dir_consig_id;
    Decimal saldo_por_vencer, saldo_vencido, saldo, credito_disponible;
    Decimal importe_neto, total_impuestos, total;
};

// The quantity and search text of a capture "quantity*text", the quantity read with "." as
// decimal separator. nullopt when the quantity is not a number or not above 0.
struct Captura {
    Decimal cantidad;
    std::string texto;
};
std::optional<Captura> SeparaCantidad(std::string_view text);

// The five amounts of the totals box, formatted "#0.00".
struct TotalesBox {
    std::string subtotal, descuento, importe_neto, impuestos, total;
};

class DocumentEditor {
  public:
    DocumentEditor(const DocumentKind& kind, db::Transaction& transaction, ProgramValues& values);

    const DocumentKind& kind() const { return kind_; }
    // Whoever is handed the transaction or the statements may change the lines: the kept
    // shares of the totals are read again then.
    db::Transaction& transaction() const {
        shares_.kept = false;
        return statements_.transaction();
    }
    Statements& statements() {
        shares_.kept = false;
        return statements_;
    }
    const ClientSettings& settings() const { return values_.settings; }
    ProgramValues& values() const { return values_; }

    // The document (IdPedido / IdCotizacion); 0 asks for a new one, and is 0 again when a new
    // one was undone.
    std::int64_t document_id() const { return id_; }
    void set_document_id(std::int64_t id) { id_ = id; }

    // Window inputs and state, as the callers set and read them.
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    visit::TransactionMode modo = visit::TransactionMode::Visita;
    std::int64_t IdArticulo = 0;
    std::string ClaveCaptura;
    std::string NombreCaptura;
    Decimal CantidadCaptura = Decimal::from_int(1);

    // The box of the last capture: the key box, else the name box ("Agregar partida" reads it).
    bool capture_by_key() const { return capture_by_key_; }
    void set_capture_by_key(bool by_key) { capture_by_key_ = by_key; }
    // The last units given to a line of a sale-factor article were refused or adjusted for the
    // factor: the grid keeps the agent on the units.
    bool factor_refused() const { return factor_refused_; }
    void set_factor_refused(bool refused) { factor_refused_ = refused; }
    // Saved, cancelled or left: the session has ended.
    bool finished() const { return finished_; }

    // Showing: the session begins, a new header is created when the document id is 0. Throws
    // db::Error or FolioError (nothing is left begun then).
    void InicializaDocumento();
    bool is_new() const { return nuevo_; }
    // "Cancelar" is offered for a new document only.
    bool cancel_enabled() const { return nuevo_; }
    // "Orden Compra", "Sustituir impuesto" and "Observaciones" can be changed.
    bool header_editable() const { return modo == visit::TransactionMode::Visita; }
    // "Sustituir impuesto" can be changed: no lines yet.
    bool sustituir_enabled();

    DocumentHeader header();
    std::vector<DocumentLine> lines();
    // The lines after line_id in the order of lines(): the ones a capture added.
    std::vector<DocumentLine> lines_after(std::int64_t line_id);
    std::optional<DocumentLine> line(std::int64_t line_id);
    int line_count();

    // Header edits, written at once (done). An order whose warehouse is required and missing
    // refuses them with the warehouse message; the notes, written as typed, are kept.
    EditorOutcome set_orden_compra(std::string_view text);
    void set_descripcion(std::string_view text);
    EditorOutcome set_sustituir(bool on);
    bool sustituir() const { return sustituir_; }
    // Warehouses by name for the combo; the header's warehouse by name (none: refused).
    std::vector<std::pair<std::int64_t, std::string>> almacenes();
    EditorOutcome set_almacen(std::string_view nombre);
    EditorOutcome set_consignatario(std::int64_t dir_consig_id);

    // Capture: Enter in the key box (por_clave) or in the name box.
    enum class CaptureKind { Nada, Insertada, AbrirEditor, Buscar };
    struct CaptureResult {
        CaptureKind kind = CaptureKind::Nada;
        std::string texto;  // for the search: the text of its key or name box
        bool por_clave = false;
        Notices notices;
    };
    CaptureResult CapturaArticulo(std::string_view text, bool por_clave);
    // "Agregar partida": the capture type of the last Enter.
    CaptureResult AgregarPartida(std::string_view clave_box, std::string_view nombre_box);
    // Articles found for ClaveCaptura / NombreCaptura; sets IdArticulo and the texts.
    int LocalizaArticulo();
    bool ArticuloRegistrado(std::int64_t articulo_id, std::int64_t except_line = 0);
    // The box refusing the article's status; nullopt when it may be sold.
    std::optional<ui::Notice> ValidaEstatusArticulo(std::int64_t articulo_id);
    // Direct insertion of IdArticulo with CantidadCaptura and ClaveCaptura. AbrirEditor when the
    // article has no price in the customer's list.
    CaptureResult InsertaPartida();

    // Grid edits; done when the value was stored. A refused value is never stored.
    EditorOutcome edit_units(std::int64_t line_id, std::string_view text);
    EditorOutcome edit_price(std::int64_t line_id, std::string_view text);
    EditorOutcome edit_discount(std::int64_t line_id, std::string_view text);
    bool price_editable() const { return settings().unit_price_editable(); }
    // What the window shows by the settings: the "Precios Unitarios C/IVA" notice, an order's
    // warehouse, the paste of the last search and the prices-and-stock button.
    bool tax_notice_shown() const { return settings().shows_tax_included_notice(); }
    bool warehouse_shown() const { return kind_.pedido && settings().synchronises_warehouses(); }
    bool paste_search_shown() const { return settings().keeps_last_search(); }
    bool prices_and_stock_shown() const { return settings().shows_prices_and_stock(); }
    bool discount_editable() const { return settings().discount_editable(); }
    // Deletes the line and totals the rest; the boxes are the totals'.
    Notices delete_line(std::int64_t line_id);

    Decimal PrecioMinimo(std::int64_t articulo_id);
    // Header totals from the lines; not done (with its box) on an error.
    EditorOutcome CalculaTotales();
    CreditFigures credit();
    // The credit rule: not done with its box when the credit refuses.
    EditorOutcome VerificaCredito();
    TotalesBox totales_box();

    // "Guardar": done when the document was saved and the window may close.
    EditorOutcome Guardar();
    // "Cancelar": asks; true when the new document was undone and the window may close.
    bool Cancelar(const Answer& ask);
    // The close box: true when the window may close (the session ended). An existing document in
    // the visit is left only after the agent agrees to undo this editor's changes.
    bool Cerrar(const Answer& ask);

  private:
    // Takes the text of a capture into the capture's quantity and key or name; false (after
    // its box) when the quantity is not valid.
    bool take_capture(std::string_view text, bool por_clave, Notices& out);
    void create_header();
    void preselect_almacen(const DocumentHeader& header);
    void recalculate(std::int64_t line_id, std::string_view column, const Decimal& value,
                     Notices& out);
    // Stores an edited cell through recalculate; done when the line then holds the value.
    EditorOutcome edit_cell(std::int64_t line_id, std::string_view column, const Decimal& value,
                            Decimal DocumentLine::*field);
    CaptureKind insert_line(Notices& out);
    bool totals(Notices& out);
    bool credit_ok(Notices& out);
    LinePrices recalc_prices(const DocumentLine& line) const;
    bool warehouse_ok(Notices& out);
    PricingSettings pricing_settings() const;
    void read_shares();
    std::vector<DocumentLine> read_lines(db::Statement& s);

    // The lines' sums as the totals last read them, with the tax-excluded share of their net
    // amounts (prices with tax): a line inserted here adds to them, so the totals of the next
    // line need not read every line again while the count and sums in the database still match.
    struct Shares {
        bool kept = false;
        std::int64_t count = 0;
        Decimal neto, imp, without;
    };

    const DocumentKind& kind_;
    ProgramValues& values_;
    Statements statements_;
    visit::EditorSession session_;
    std::int64_t id_ = 0;
    bool capture_by_key_ = false;
    bool factor_refused_ = false;
    bool finished_ = false;
    bool nuevo_ = false;
    bool sustituir_ = false;
    mutable Shares shares_;
};

// Messages of the editors.
inline constexpr std::string_view kUnidadesNoValidas = "Debe indicar unidades válidas.";
inline constexpr std::string_view kUnidadesIncorrectas = "Unidades incorrectas.";
inline constexpr std::string_view kPrecioCorrecto = "Indique un precio correcto. ";
inline constexpr std::string_view kPrecioMinimo = "El precio unitario es menor al precio mínimo.";
inline constexpr std::string_view kDescuentoFueraDeRango = "Descuento fuera de rango.";
inline constexpr std::string_view kIndiquePartidas = "Indique las partidas del documento.";
inline constexpr std::string_view kNoGuardarPedido = "No es posible guardar pedido.";
inline constexpr std::string_view kAlmacenIncorrecto =
    "El almacén del pedido es incorrecto.\rNo es posible registrar pedido.\rVerifique información "
    "y vuelva a intentar.";
inline constexpr std::string_view kErrorInsertar =
    "Ocurrio un error al intentar insertar el artículo: ";
inline constexpr std::string_view kErrorRenglon =
    "Ocurrio un error al intentar calcular el renglon: ";
inline constexpr std::string_view kErrorTotal =
    "Ocurrio un error al intentar calcular el total del pedido: ";

// The warehouse a new order of the customer starts with: the one of the customer's last order,
// else of the agent's last order, else the company's default, else its main one, else the only
// one; nullopt when there is none (no warehouses, or several without a mark).
std::optional<std::int64_t> almacen_predeterminado(Statements& sql, std::int64_t cliente_id);

// Kit components of an order line: the defined components brought to units × their units per
// kit; rows of components no longer matching are left alone.
void GeneraComponentes(Statements& sql, std::int64_t line_id, std::int64_t kit_id,
                       const Decimal& units);

}  // namespace velmor::client::sales
