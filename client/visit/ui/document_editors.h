#pragma once
// The order and quote editors with every window they open wired in: the article search (or the
// quick capture), prices and stock, the consignee choice and the component replacement. The one
// way the program opens an editor, from the visit hub or from a list.
#include <cstdint>
#include <memory>

#include "client/sales/ui/document_window.h"
#include "client/shell/context.h"

namespace velmor::client::visit {

class ArticleSearchWindow;
class PriceLookupWindow;
class ConsigneeChoiceWindow;

class DocumentEditors {
  public:
    // The editors are children of parent, when given one.
    explicit DocumentEditors(ClientContext& context, QWidget* parent = nullptr);
    ~DocumentEditors();

    sales::OrderWindow& pedido() const { return *pedido_; }
    sales::QuoteWindow& cotizacion() const { return *cotizacion_; }
    sales::DocumentWindow& editor(bool pedido) const {
        return pedido ? static_cast<sales::DocumentWindow&>(*pedido_) : *cotizacion_;
    }
    ArticleSearchWindow& busca_articulo() const { return *busca_; }
    ArticleSearchWindow& busca_articulo_cot() const { return *busca_cot_; }
    ArticleSearchWindow& captura_rapida() const { return *rapida_; }
    PriceLookupWindow& precios() const { return *precios_; }
    ConsigneeChoiceWindow& consignatarios() const { return *consig_; }

    // Prepares the order (or quote) editor on the document and shows it modally; the saved
    // document afterwards, 0 when a new one was cancelled.
    std::int64_t open(bool pedido, db::Transaction& transaction, std::int64_t id,
                      std::int64_t cliente_id, std::int64_t visita_id, TransactionMode mode);

  private:
    void wire(sales::DocumentWindow& window);
    void search_for(sales::DocumentWindow& window, const sales::DocumentEditor::CaptureResult& r);

    ClientContext& context_;
    std::unique_ptr<sales::OrderWindow> pedido_;
    std::unique_ptr<sales::QuoteWindow> cotizacion_;
    std::unique_ptr<ArticleSearchWindow> busca_;
    std::unique_ptr<ArticleSearchWindow> busca_cot_;
    std::unique_ptr<ArticleSearchWindow> rapida_;
    std::unique_ptr<PriceLookupWindow> precios_;
    std::unique_ptr<ConsigneeChoiceWindow> consig_;
};

}  // namespace velmor::client::visit
