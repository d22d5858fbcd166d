#pragma once
// The visit's windows in the program: the hub behind the customers window's "Nueva Visita", the
// order and quote editors it opens in the visit's transaction, and the article search, quick
// capture, prices and stock and consignee windows those editors open. Made once at start-up.
#include <cstdint>
#include <functional>
#include <memory>

#include "client/sales/ui/document_window.h"
#include "client/sales/visit_context.h"
#include "client/ui/context.h"

namespace velmor::client::visit {

class TfmNuevaVisita;
class TfmBuscaArticulo;
class TfmPreciosExis;
class TForm5;

class VisitWindows {
  public:
    explicit VisitWindows(ClientContext& context);
    ~VisitWindows();

    // The hub becomes the customers window's "Nueva Visita".
    void install();

    // The hooks of an order or quote window: article search (or quick capture), prices and
    // stock, consignee choice, component replacement.
    void wire(sales::DocumentWindow& window);

    TfmNuevaVisita& hub() const { return *hub_; }
    sales::TfmPedido& pedido() const { return *pedido_; }
    sales::TfmCotizacion& cotizacion() const { return *cotizacion_; }
    TfmBuscaArticulo& busca_articulo() const { return *busca_; }
    TfmBuscaArticulo& busca_articulo_cot() const { return *busca_cot_; }
    TfmBuscaArticulo& captura_rapida() const { return *rapida_; }
    TfmPreciosExis& precios() const { return *precios_; }
    TForm5& consignatarios() const { return *consig_; }

    // Windows of other areas the hub opens in the visit (the collection window and the lists);
    // without one its button does nothing.
    using VisitOpener = std::function<std::int64_t(QWidget& parent, const sales::VisitContext&)>;
    VisitOpener cobro;
    VisitOpener cobros_visita;
    VisitOpener pedidos_visita;

  private:
    void search_for(sales::DocumentWindow& window, const sales::DocumentEditor::CaptureResult& r);
    void wire_hub();

    ClientContext& context_;
    std::unique_ptr<TfmNuevaVisita> hub_;
    std::unique_ptr<sales::TfmPedido> pedido_;
    std::unique_ptr<sales::TfmCotizacion> cotizacion_;
    std::unique_ptr<TfmBuscaArticulo> busca_;
    std::unique_ptr<TfmBuscaArticulo> busca_cot_;
    std::unique_ptr<TfmBuscaArticulo> rapida_;
    std::unique_ptr<TfmPreciosExis> precios_;
    std::unique_ptr<TForm5> consig_;
};

}  // namespace velmor::client::visit
