#pragma once
// Looking articles up by key or name in the local catalogue: the search patterns, the article
// search of order and quote lines with its hand-over to the editor, the line editor or the kit
// window, and the prices and stock lookup ("Precios y existencias"). The rows are held in a grid
// model with the windows' column lists; nothing here shows a window: a search answers its box.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sales/article_index.h"
#include "client/sales/article_rows.h"
#include "client/sales/document_editor.h"
#include "client/sales/line_editor.h"
#include "platform/ui/grid_model.h"

namespace velmor::client::sales {

// "%" + the first max_chars characters of the text in upper case + "%"; nullopt for an empty
// text unless always (then "%%").
std::optional<std::string> like_pattern(std::string_view text, std::size_t max_chars,
                                        bool always = false);
// With SustituirEspaciosBusqueda = "S" every blank becomes "%".
std::string blanks_to_wildcards(std::string_view text, bool sustituir);

inline constexpr std::size_t kClaveBusqueda = 18;
inline constexpr std::size_t kNombreBusqueda = 100;

// Where the window puts the focus after a search.
enum class SearchFocus { Ninguno, Clave, Nombre };

// What a search answers: where the focus goes, and "No se encontró ningún artículo." when a text
// typed found nothing.
struct SearchStep {
    SearchFocus focus = SearchFocus::Ninguno;
    Notices notices;
};

// The column lists of the article searches, with the price of list 1 ("Precio"); with_quantity
// adds the quick capture's "Cantidad" last.
std::vector<ui::GridColumn> search_columns(bool most_existencia, bool with_quantity);

// The statement of the article windows: the select list over KXRUTA_ARTICULOS A where the name
// matches :NOMBRE or a key :CLAVE_ARTICULO_PRINCIPAL / :CLAVE_ARTICULO_ALTERNA, by name or by key.
std::string search_sql(std::string_view select_list, bool por_nombre);

// The search of the article windows ("Buscar artículo"): the select list given (all columns for
// the line searches) of the articles whose name or keys match the patterns. The articles are
// found in the index of the catalogue, read when the first search runs, and give the same rows
// in the same order as search_sql; the grid reads their columns as it shows them.
class ArticleSearch {
  public:
    ArticleSearch(db::Transaction& transaction, ProgramValues& values,
                  std::string select_list = "A.*", bool with_quantity = false);

    // Handed in: the texts of the key box (eClaveArt) and the name box (eNombreArt), the units of a
    // new line (CantidadCaptura).
    std::string clave;
    std::string nombre;
    Decimal unidades_iniciales = Decimal::from_int(1);
    // Component replacement of the kit window; every other opening searches for an order line.
    enum class Mode { Partida, Reemplazo } modo = Mode::Partida;

    // Showing: the paste button and the warehouse names by the settings, then the search.
    SearchStep Show();
    // The search with the texts as typed; keeps the name as the last search text.
    SearchStep BuscarArticulos();
    // Enter in the key box / in the name box: the other box is cleared, then the search.
    SearchStep enter_clave(std::string_view text);
    SearchStep enter_nombre(std::string_view text);
    // "Aplicar Filtro": the statement as it stands with the patterns of both boxes even when
    // empty (every article).
    Notices AplicarFiltro();
    // "Pegar última búsqueda".
    bool paste_visible() const { return values_.settings.keeps_last_search(); }
    void PegarBusqueda() { nombre = values_.UltimaBusqueda; }
    bool warehouses_visible() const { return values_.settings.shows_warehouse_stock(); }

    ArticleRows& model() { return *model_; }

    // The article of a row, as the openers take it.
    struct Picked {
        std::int64_t id = 0;
        std::string clave;  // CLAVE_ARTICULO_PRINCIPAL
        std::string nombre;
        Decimal unidades;  // the line editor's initial units
    };
    const std::optional<Picked>& picked() const { return picked_; }
    // The picked article is for the editor to insert (DevuelveArticulo); otherwise it opens the
    // line editor, or replaces a component.
    bool inserta() const { return inserta_; }

    // Double click or Enter on the grid: true when an article was picked (the window closes),
    // for the editor to insert.
    bool DevuelveArticulo(int row);
    // "Seleccionar artículo": true when an article was picked (the window closes).
    // In order-line mode the line editor opens next with the picked article.
    bool AbrePartida(int row);
    // Cancel: nothing for the editor to insert.
    void Cancelar() { inserta_ = false; }
    // Closing: the editor's units back to 1, the next opening searches for an order line.
    void Cerrar();

    // The hand-over of DevuelveArticulo to the editor (IdArticulo, ClaveCaptura) and of
    // AbrePartida to a new line of the line editor.
    void hand_to(DocumentEditor& editor) const;
    void hand_to(LineEditor& line, std::int64_t cliente_id) const;

  private:
    std::optional<Picked> pick(int row) const;
    void run(bool always);

    db::Transaction& transaction_;
    ProgramValues& values_;
    std::string select_list_;
    std::unique_ptr<ArticleRows> model_;
    std::optional<ArticleIndex> index_;
    std::string statement_;
    bool por_nombre_ = false;
    std::optional<Picked> picked_;
    bool inserta_ = false;
};

// "Precios y existencias": articles by key or name with their stock, the customer's discount
// and the price of list 1; one article handed to the editor that opened the window.
class PriceLookup {
  public:
    PriceLookup(db::Transaction& transaction, std::int64_t cliente_id);

    std::string clave;                 // dbeClaArt
    std::string nombre;                // dbeNombreArt
    bool impuesto = false;             // cbImptoEnPrecio
    bool solo_con_existencia = false;  // cbSoloArtConExis

    // Showing: both boxes cleared, the (empty) search, focus on the key box.
    SearchStep LimpiaYBusca();
    SearchStep BuscarPrecios();
    // Enter in a box with a non-blank text: the other box is cleared, then the search.
    SearchStep enter_clave(std::string_view text);
    SearchStep enter_nombre(std::string_view text);

    ui::QueryModel& model() { return *model_; }

    // The name "Agregar" hands over; none with "Seleccione un artículo." when the row has no
    // name, and the window stays open.
    struct Named {
        std::optional<std::string> nombre;
        Notices notices;
    };
    Named nombre_de(int row);
    // "Agregar" and a double click: the row's name goes to the editor's name box and its
    // add-article operation runs; nothing (kind Nada) with the box above when the row has none.
    DocumentEditor::CaptureResult Agregar(int row, DocumentEditor& editor);

  private:
    db::Transaction& transaction_;
    std::int64_t cliente_id_;
    std::unique_ptr<ui::QueryModel> model_;
};

std::string precios_sql(bool impuesto, bool solo_con_existencia, bool por_nombre);

inline constexpr std::string_view kSeleccioneArticulo = "Seleccione un artículo.";
inline constexpr std::string_view kSinArticulos = "No se encontró ningún artículo.";

}  // namespace velmor::client::sales
