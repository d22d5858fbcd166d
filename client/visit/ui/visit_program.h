#pragma once
// The visit's windows in the program: the hub behind the customers window's "Nueva Visita" and the
// order and quote editors it opens in the visit's transaction, with their helper windows. Made
// once at start-up.
#include <cstdint>
#include <functional>
#include <memory>

#include "client/shell/context.h"
#include "client/visit/ui/document_editors.h"
#include "client/visit/visit_context.h"

namespace velmor::client::visit {

class VisitWindow;

class VisitWindows {
  public:
    explicit VisitWindows(ClientContext& context);
    ~VisitWindows();

    // The hub becomes the customers window's "Nueva Visita".
    void install();

    VisitWindow& hub() const { return *hub_; }
    DocumentEditors& editors() { return editors_; }
    sales::OrderWindow& pedido() const { return editors_.pedido(); }
    sales::QuoteWindow& cotizacion() const { return editors_.cotizacion(); }
    ArticleSearchWindow& busca_articulo() const { return editors_.busca_articulo(); }
    ArticleSearchWindow& busca_articulo_cot() const { return editors_.busca_articulo_cot(); }
    ArticleSearchWindow& captura_rapida() const { return editors_.captura_rapida(); }
    PriceLookupWindow& precios() const { return editors_.precios(); }
    ConsigneeChoiceWindow& consignatarios() const { return editors_.consignatarios(); }

    // Windows of other areas the hub opens in the visit (the collection window and the lists);
    // without one its button does nothing.
    using VisitOpener = std::function<std::int64_t(QWidget& parent, const VisitContext&)>;
    VisitOpener cobro;
    VisitOpener cobros_visita;
    VisitOpener pedidos_visita;

  private:
    void wire_hub();

    ClientContext& context_;
    std::unique_ptr<VisitWindow> hub_;
    DocumentEditors editors_;
};

}  // namespace velmor::client::visit
