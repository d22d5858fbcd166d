/*
 * Runs the two article lookups of the sales windows and passes the chosen article on to the
 * editors. The article search turns the typed key and name into LIKE patterns, finds the ids in
 * its in-memory index and gives them to a paged model; a picked row is then held until it is
 * handed to a document or line editor. The price lookup runs its own statement for each search and
 * hands the document editor a name to capture. Both build patterns the same way and report a
 * search as a focus and notices.
 */
#include "client/sales/article_search.h"

#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace velmor::client::sales {

namespace {

// The field a search leaves the focus in: the key when one was typed, else the name.
SearchFocus focus_after_search(const std::string& clave, const std::string& nombre) {
    // The key wins when both texts are filled.
    if (!clave.empty()) {
        return SearchFocus::Clave;
    }
    return nombre.empty() ? SearchFocus::Ninguno : SearchFocus::Nombre;
}

// The step of a search: its focus, and its box when a text typed found nothing.
SearchStep searched(bool empty, const std::string& clave, const std::string& nombre) {
    SearchStep step{focus_after_search(clave, nombre), {}};
    // An empty result is reported only if something was typed; a search with both fields empty
    // stays silent.
    if (empty && !(clave.empty() && nombre.empty()))
        step.notices.push_back(information_box(kSinArticulos));
    return step;
}

// An empty string counts as blank too; tabs do not.
bool blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// The rows of the prices lookup, shown as the article grids show them.
class PriceRows : public ui::QueryModel {
  public:
    using ui::QueryModel::QueryModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // An index without a column to look up is left to the base, because grid_columns() is
        // indexed just below.
        if (!index.isValid() || index.column() >= static_cast<int>(grid_columns().size()))
            return ui::QueryModel::data(index, role);
        const ui::GridColumn& column = grid_columns()[static_cast<std::size_t>(index.column())];
        return article_cell_data(column, value(index.row(), column.field), role);
    }
};

// Names match as Windows-1252 text under a collation blind to case and accents ("cafe" finds
// "Café"); the cast holds the whole column.
constexpr std::string_view kNombreArticulo =
    "CAST(A.NOMBRE AS VARCHAR(200) CHARACTER SET WIN1252) COLLATE WIN_PTBR";

// Begins inside a parenthesis that search_sql opens before the name expression, so the pieces fit
// together only in that order.
constexpr std::string_view kLikeConditions =
    " LIKE :NOMBRE) OR "
    "(UPPER(A.CLAVE_ARTICULO_PRINCIPAL) LIKE :CLAVE_ARTICULO_PRINCIPAL) OR "
    "(UPPER(A.CLAVE_ARTICULO_ALTERNA) LIKE :CLAVE_ARTICULO_ALTERNA)";

}  // namespace

// The displayed rows come from the index; this text is run when a title is clicked. Its conditions
// and the index's matching must therefore change together, or sorting would alter which rows are
// listed.
std::string search_sql(std::string_view select_list, bool por_nombre) {
    return "SELECT " + std::string(select_list) + " FROM KXRUTA_ARTICULOS A WHERE (" +
           std::string(kNombreArticulo) + std::string(kLikeConditions) +
           (por_nombre ? " ORDER BY A.NOMBRE" : " ORDER BY A.CLAVE_ARTICULO_PRINCIPAL");
}

// Makes "cafe" into "%CAFE%". An empty text gives nullopt, bound as NULL and matching nothing, so
// that the other field decides alone; with "always" it gives "%%", which matches every text that
// is not NULL. The limit applies to the typed text, before the signs are added. Only ASCII letters
// are raised here, and accents in names are left to the collation or the index's fold.
std::optional<std::string> like_pattern(std::string_view text, std::size_t max_chars, bool always) {
    if (text.empty() && !always)
        return std::nullopt;
    return "%" + text::ascii_upper(text::utf8_prefix(text, max_chars)) + "%";
}

// With the setting on, "tubo 20" becomes "tubo%20" and also finds names with other words between
// the two.
std::string blanks_to_wildcards(std::string_view text, bool sustituir) {
    std::string out(text);
    if (sustituir)
        for (char& c : out)
            if (c == ' ')
                c = '%';
    return out;
}

std::vector<ui::GridColumn> search_columns(bool most_existencia, bool with_quantity) {
    std::vector<ui::GridColumn> columns;
    if (!most_existencia)
        columns = ui::parse_grid_columns({"CLAVE_ARTICULO_PRINCIPAL\t23\tClave principal",
                                          "CLAVE_ARTICULO_ALTERNA\t23\tClave alterna",
                                          "NOMBRE\t50\tNombre"});
    else
        columns = ui::parse_grid_columns({"CLAVE_ARTICULO_PRINCIPAL\t13\tClave principal",
                                          "CLAVE_ARTICULO_ALTERNA\t13\tClave alterna",
                                          "NOMBRE\t40\tNombre",
                                          "EXISTENCIA_ALM_1\t10\tExistencia~Disponible 1",
                                          "EXISTENCIA_ALM_2\t10\tExistencia~Disponible 2",
                                          "EXISTENCIA_ALM_3\t10\tExistencia~Disponible 3"});
    // The price follows the stock columns in the wide layout and the name in the narrow one.
    columns.push_back(ui::parse_grid_column("PRECIO_NETO\t10\tPrecio"));
    if (with_quantity)
        columns.push_back(ui::parse_grid_column("UNIDADES\t10\tCantidad"));
    return columns;
}

// Both columns get the same alias, so the grid and its formatting need not know whether tax is
// included.
std::string price_column(const ClientSettings& settings) {
    return settings.prices_include_tax() ? "A.PRECIO_1_IMP PRECIO_NETO" : "A.PRECIO_1 PRECIO_NETO";
}

// The price column and the grid layout are settled here from the settings, while the blanks
// setting is asked again in each run.
ArticleSearch::ArticleSearch(db::Transaction& transaction, ProgramValues& values,
                             std::string select_list, bool with_quantity)
    : transaction_(transaction),
      values_(values),
      select_list_(std::move(select_list) + ", " + price_column(values.settings)),
      model_(std::make_unique<ArticleRows>(
          search_columns(values.settings.shows_warehouse_stock(), with_quantity))) {}

SearchStep ArticleSearch::Show() {
    // Drops the previous pick, so hand_to does nothing until a row is chosen again.
    picked_.reset();
    return BuscarArticulos();
}

SearchStep ArticleSearch::BuscarArticulos() {
    values_.UltimaBusqueda = nombre;
    // A typed name also decides the order; without one the rows come by principal key.
    por_nombre_ = !nombre.empty();
    statement_ = search_sql(select_list_, por_nombre_);
    // With both fields empty the two patterns are nullopt and the grid is left empty.
    run(false);
    return searched(model_->is_empty(), clave, nombre);
}

// Each field's entry clears the other, so that a search started here filters by one text alone.
SearchStep ArticleSearch::enter_clave(std::string_view text) {
    clave = std::string(text);
    nombre.clear();
    return BuscarArticulos();
}

SearchStep ArticleSearch::enter_nombre(std::string_view text) {
    nombre = std::string(text);
    clave.clear();
    return BuscarArticulos();
}

Notices ArticleSearch::AplicarFiltro() {
    Notices out;
    // No statement yet means no search has set the order, so one is run first. That search
    // overwrites UltimaBusqueda, which is why the value is saved and put back. Otherwise the order
    // of the last search is kept, even if the name has changed since.
    if (statement_.empty()) {
        const std::string kept = values_.UltimaBusqueda;
        out = BuscarArticulos().notices;
        values_.UltimaBusqueda = kept;
    }
    run(true);
    if (model_->is_empty())
        out.push_back(information_box(kSinArticulos));
    return out;
}

void ArticleSearch::run(bool always) {
    const bool sustituir = values_.settings.search_blanks_to_wildcards();
    // Blanks are replaced before the length limit is applied; a blank and a "%" are one character
    // each, so the limit cuts at the same place.
    const std::string k = blanks_to_wildcards(clave, sustituir);
    const std::string n = blanks_to_wildcards(nombre, sustituir);
    const std::optional<std::string> name = like_pattern(n, kNombreBusqueda, always);
    const std::optional<std::string> key = like_pattern(k, kClaveBusqueda, always);
    // The first run reads the catalogue into the index; later ones reuse it and scan memory.
    if (!index_)
        index_.emplace(transaction_);
    // Sorting by a title reads every row through the statement itself.
    const auto all_rows = [this, name, key, statement = statement_](ui::QueryModel& rows) {
        // Runs later, on a title click. The patterns and the statement were captured by value, so
        // it loads the rows of this search even if the fields have been edited meanwhile.
        db::Statement s(transaction_, statement);
        s.set("NOMBRE", name)
            .set("CLAVE_ARTICULO_PRINCIPAL", key)
            .set("CLAVE_ARTICULO_ALTERNA", key);
        rows.open(s);
    };
    model_->show(transaction_, select_list_, index_->find(name, key, por_nombre_), all_rows);
}

std::optional<ArticleSearch::Picked> ArticleSearch::pick(int row) const {
    // A row whose id cannot be read counts as id 0 and gives no pick. That covers an article gone
    // from the catalogue, whose cells read as empty.
    const std::int64_t id = model_->int_value(row, "ARTICULO_ID").value_or(0);
    if (id <= 0)
        return std::nullopt;
    Picked p;
    p.id = id;
    p.clave = model_->text_value(row, "CLAVE_ARTICULO_PRINCIPAL");
    p.nombre = model_->text_value(row, "NOMBRE");
    p.unidades = unidades_iniciales;
    // The sales factor replaces the initial quantity only when the flag is "S" and the factor is a
    // decimal or an integer; otherwise unidades_iniciales stands.
    if (model_->text_value(row, "APLICAR_FACTOR_VENTA") == "S") {
        const ui::Cell& factor = model_->value(row, "FACTOR_VENTA");
        if (const auto* d = std::get_if<text::Decimal>(&factor))
            p.unidades = d->rescaled(kQuantityScale);
        else if (const auto* i = std::get_if<std::int64_t>(&factor))
            p.unidades = Decimal::from_int(*i).rescaled(kQuantityScale);
    }
    return p;
}

bool ArticleSearch::DevuelveArticulo(int row) {
    // A failed pick also forgets the one before, so hand_to cannot pass on an old article.
    picked_ = pick(row);
    if (!picked_)
        return false;
    inserta_ = true;
    return true;
}

bool ArticleSearch::AbrePartida(int row) {
    picked_ = pick(row);
    if (!picked_)
        return false;
    // Differs from DevuelveArticulo in this flag alone.
    inserta_ = false;
    return true;
}

// Puts the quantity and the mode back to their defaults for the next opening. The pick is kept, so
// it can still be handed over after closing.
void ArticleSearch::Cerrar() {
    unidades_iniciales = Decimal::from_int(1);
    modo = Mode::Partida;
}

// Passes on the id and key; the picked quantity goes to the line editor alone.
void ArticleSearch::hand_to(DocumentEditor& editor) const {
    if (!picked_)
        return;
    editor.IdArticulo = picked_->id;
    editor.ClaveCaptura = picked_->clave;
}

void ArticleSearch::hand_to(LineEditor& line, std::int64_t cliente_id) const {
    if (!picked_)
        return;
    line.unidades_iniciales = picked_->unidades;
    line.articulo_id = picked_->id;
    line.clave = picked_->clave;
    // Reset so that the id of a line edited earlier is not carried over to this article.
    line.line_id = 0;
    line.cliente_id = cliente_id;
}

std::string precios_sql(bool impuesto, bool solo_con_existencia, bool por_nombre) {
    std::string s =
        "SELECT A.ARTICULO_ID,A.NOMBRE,A.CLAVE_ARTICULO_PRINCIPAL,A.CLAVE_ARTICULO_ALTERNA, "
        "A.EXISTENCIA_ALM_1,A.EXISTENCIA_ALM_2,A.EXISTENCIA_ALM_3,A.UNIDAD_VENTA, "
        "(SELECT A.DESCUENTO FROM KXRUTA_GET_DSCTO( :CLIENTE_ID, A.ARTICULO_ID, 1 ) A ) "
        "DESCUENTO, ";
    s += impuesto ? "A.PRECIO_1_IMP PRECIO_NETO," : "A.PRECIO_1 PRECIO_NETO,";
    s += "A.NOMBRE_ALMACEN_1,A.NOMBRE_ALMACEN_2,A.NOMBRE_ALMACEN_3 "
         "FROM KXRUTA_ARTICULOS A WHERE( (";
    s += kNombreArticulo;
    s += " LIKE :NOMBRE ) OR "
         "(UPPER(A.CLAVE_ARTICULO_PRINCIPAL) LIKE :CLAVE ) OR "
         "(UPPER(A.CLAVE_ARTICULO_ALTERNA) LIKE :CLAVE )) ";
    // The three LIKE conditions stand in an outer parenthesis. Without it AND would bind tighter
    // than OR, and the stock test would apply to the alternate key alone.
    if (solo_con_existencia)
        s += "AND ((EXISTENCIA_ALM_1 > 0) OR (A.EXISTENCIA_ALM_2 > 0) OR "
             "(A.EXISTENCIA_ALM_3 > 0)) ";
    s += por_nombre ? "ORDER BY A.NOMBRE" : "ORDER BY A.CLAVE_ARTICULO_PRINCIPAL";
    return s;
}

PriceLookup::PriceLookup(db::Transaction& transaction, std::int64_t cliente_id)
    : transaction_(transaction),
      cliente_id_(cliente_id),
      model_(std::make_unique<PriceRows>(ui::parse_grid_columns(
          {"CLAVE_ARTICULO_PRINCIPAL\t20\tClave", "NOMBRE\t30\tNombre",
           "EXISTENCIA_ALM_1\t5\tAlmacén 1", "EXISTENCIA_ALM_2\t5\tAlmacén 2",
           "EXISTENCIA_ALM_3\t5\tAlmacén 3", "UNIDAD_VENTA\t20\tU.med.", "DESCUENTO\t10\tDscto.",
           "PRECIO_NETO\t10\tPrecio"}))) {}

// Both patterns end up NULL, so the statement returns no rows and the grid is emptied. The focus
// is set by hand because a search without texts would leave it at Ninguno.
SearchStep PriceLookup::LimpiaYBusca() {
    clave.clear();
    nombre.clear();
    SearchStep step = BuscarPrecios();
    step.focus = SearchFocus::Clave;
    return step;
}

// Reads the database on each search, so the flags for tax and stock take effect the next time it
// runs. Blanks stay blanks here, whatever the setting of the article search.
SearchStep PriceLookup::BuscarPrecios() {
    db::Statement s(transaction_, precios_sql(impuesto, solo_con_existencia, !nombre.empty()));
    s.set("NOMBRE", like_pattern(nombre, kNombreBusqueda))
        .set("CLAVE", like_pattern(clave, kClaveBusqueda))
        .set("CLIENTE_ID", cliente_id_);
    model_->open(s);
    return searched(model_->is_empty(), clave, nombre);
}

SearchStep PriceLookup::enter_clave(std::string_view text) {
    // Blank input starts no search: the texts and rows of the last one stay, and the step has no
    // notices.
    if (blank(text))
        return {};
    clave = std::string(text);
    nombre.clear();
    return BuscarPrecios();
}

SearchStep PriceLookup::enter_nombre(std::string_view text) {
    if (blank(text))
        return {};
    nombre = std::string(text);
    clave.clear();
    return BuscarPrecios();
}

// A row outside the model, such as -1 for no selection, and a row with an empty name both give the
// notice in place of a name.
PriceLookup::Named PriceLookup::nombre_de(int row) {
    std::string name =
        row >= 0 && row < model_->rowCount() ? model_->text_value(row, "NOMBRE") : std::string();
    if (name.empty())
        return {std::nullopt, {information_box(kSeleccioneArticulo)}};
    return {std::move(name), {}};
}

DocumentEditor::CaptureResult PriceLookup::Agregar(int row, DocumentEditor& editor) {
    Named named = nombre_de(row);
    if (!named.nombre) {
        DocumentEditor::CaptureResult none;
        none.notices = std::move(named.notices);
        return none;
    }
    // The text handed over is a name, so capture by key is turned off before the editor looks it
    // up.
    editor.set_capture_by_key(false);
    return editor.CapturaArticulo(*named.nombre, false);
}

}  // namespace velmor::client::sales
