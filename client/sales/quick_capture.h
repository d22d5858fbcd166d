#pragma once
// Quick capture of several articles into an order: the search with a quantity per article, and
// "Seleccionar artículo", which adds every article with a quantity: a new line priced from the
// customer's list, or the quantity added to the order's line of that article. The quantities
// live here, not in the catalogue. The articles go in as one unit: when one is refused, none
// is added and the quantities stay typed; once they are all in, the quantities are cleared, so
// pressing the button again adds nothing twice.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/sales/article_search.h"

namespace velmor::client::sales {

class QuickCapture {
  public:
    // The order being edited; everything runs on its transaction.
    explicit QuickCapture(DocumentEditor& order);

    ArticleSearch& search() { return search_; }
    // A search (Showing, Enter in a box) drops every typed quantity; "Aplicar Filtro" keeps them.
    SearchStep Show();
    SearchStep BuscarArticulos();
    SearchStep enter_clave(std::string_view text);
    SearchStep enter_nombre(std::string_view text);
    Notices AplicarFiltro() { return search_.AplicarFiltro(); }

    // The quantity column: a typed quantity (empty is 0); false when it is not a number of at
    // least 0.
    bool set_cantidad(std::int64_t articulo_id, std::string_view text);
    Decimal cantidad(std::int64_t articulo_id) const;
    const std::map<std::int64_t, Decimal>& cantidades() const { return cantidades_; }

    // "Seleccionar artículo": done when every captured article was added (the window closes).
    EditorOutcome AgregaArticulosCapturados();
    // One article: empty when it was added, else the reason; its boxes go to out.
    std::string InsertaPartidaRapida(std::int64_t articulo_id, std::string_view clave,
                                     Decimal units, Notices& out);
    std::string SumaPartidaRapida(std::int64_t articulo_id, std::int64_t line_id,
                                  const Article& article, Decimal units, Notices& out);

  private:
    DocumentEditor& order_;
    ArticleSearch search_;
    std::map<std::int64_t, Decimal> cantidades_;  // articles in id order
};

inline constexpr std::string_view kSavepointCapturaRapida = "CAPTURA_RAPIDA";
// Around all the articles of one "Seleccionar artículo".
inline constexpr std::string_view kSavepointCapturaLote = "CAPTURA_RAPIDA_LOTE";
inline constexpr std::string_view kEstatusIncorrecto =
    "El estatus del artículo es incorrecto, no es posible continuar.";
inline constexpr std::string_view kErrorRevisarSaldos = "Error revisar saldos";

}  // namespace velmor::client::sales
