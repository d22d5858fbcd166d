/*
 * Keeps one order window and one quote window for reuse and connects them to the search, price and
 * consignee windows. open prepares the chosen editor on the caller's transaction and runs it;
 * while it runs, the callbacks set by wire open the helper windows on that same transaction and
 * bring the choice back. The helpers are prepared again at each use, because the transaction and
 * customer may differ from the last time.
 */
#include "client/visit/ui/document_editors.h"

#include <QLineEdit>

#include "client/sales/ui/line_window.h"
#include "client/sales/ui/notices.h"
#include "client/sales/ui/small_windows.h"
#include "client/visit/ui/search_windows.h"
#include "platform/ui/qtext.h"

namespace velmor::client::visit {
using ui::q;

DocumentEditors::DocumentEditors(ClientContext& context, QWidget* parent)
    : context_(context),
      pedido_(std::make_unique<sales::OrderWindow>(context, parent)),
      cotizacion_(std::make_unique<sales::QuoteWindow>(context, parent)),
      busca_(std::make_unique<ArticleSearchWindow>(context)),
      busca_cot_(std::make_unique<ArticleSearchWindow>(context)),
      rapida_(std::make_unique<ArticleSearchWindow>(context)),
      precios_(std::make_unique<PriceLookupWindow>(context)),
      consig_(std::make_unique<ConsigneeChoiceWindow>(context)) {
    // The searches are objects of one class, so the names set here tell the quote search and the
    // quick capture from the order search.
    busca_cot_->setObjectName(QStringLiteral("TfmBuscaArticuloCot"));
    rapida_->setObjectName(QStringLiteral("TfmBuscaArticulo1"));
    wire(*pedido_);
    wire(*cotizacion_);
}

DocumentEditors::~DocumentEditors() = default;

// prepare has to come before run, as it gives the reused window its transaction, document and
// customer. The result is whatever run returns.
std::int64_t DocumentEditors::open(bool pedido, db::Transaction& transaction, std::int64_t id,
                                   std::int64_t cliente_id, std::int64_t visita_id,
                                   TransactionMode mode) {
    sales::DocumentWindow& window = editor(pedido);
    window.prepare(transaction, id, cliente_id, visita_id, mode);
    return window.run();
}

void DocumentEditors::wire(sales::DocumentWindow& window) {
    window.buscar_articulo = [this](sales::DocumentWindow& w,
                                    const sales::DocumentEditor::CaptureResult& r) {
        search_for(w, r);
    };
    window.precios_existencias = [this](sales::DocumentWindow& w, std::int64_t cliente_id) {
        precios_->prepare(w.editor()->transaction(), cliente_id);
        precios_->exec();
        // Without a chosen name the document is left as it was.
        if (precios_->nombre())
            w.captura_por_nombre(q(*precios_->nombre()));
    };
    window.elegir_consignatario = [this, &window](std::int64_t dir, std::int64_t cliente_id) {
        return consig_->choose(window.editor()->transaction(), cliente_id, dir);
    };
    // Borrows the order search window, also for a component of a quote. A replacement counts only
    // if an article was picked without asking to insert it; anything else gives 0.
    window.partida->componentes->elegir_reemplazo = [this, &window]() -> std::int64_t {
        ArticleSearch& s = busca_->prepare(window.editor()->transaction());
        s.modo = ArticleSearch::Mode::Reemplazo;
        busca_->eClaveArt->clear();
        busca_->eNombreArt->setText(QStringLiteral("%"));
        busca_->exec();
        return !s.inserta() && s.picked() ? s.picked()->id : 0;
    };
}

void DocumentEditors::search_for(sales::DocumentWindow& w,
                                 const sales::DocumentEditor::CaptureResult& r) {
    sales::DocumentEditor& e = *w.editor();
    // Any value but "N" gives the quick capture.
    const bool quick = e.kind().pedido && context_.settings().quick_capture();
    // Quick capture exists for orders only: a quote gets busca_cot_ whatever the setting says.
    ArticleSearchWindow& window = quick ? *rapida_ : e.kind().pedido ? *busca_ : *busca_cot_;
    if (quick)
        window.prepare_quick(e);
    else
        window.prepare(e.transaction());
    ArticleSearch& s = *window.search();
    s.unidades_iniciales = e.CantidadCaptura;
    // Just one of the two boxes gets the typed text and the other is emptied, since the window
    // still holds its previous search.
    window.eClaveArt->setText(r.por_clave ? q(r.texto) : QString());
    window.eNombreArt->setText(r.por_clave ? QString() : q(r.texto));
    window.exec();
    // The quick window was prepared with the editor itself, so there is no pick to carry over from
    // it.
    if (quick || !s.picked())
        return;
    const ArticleSearch::Picked p = *s.picked();
    // Inserting hands the pick to the editor first, because InsertaPartida works on the editor's
    // own capture fields. If it answers AbrirEditor, the line window opens with those fields;
    // otherwise the notices are all that is shown.
    if (s.inserta()) {
        s.hand_to(e);
        const sales::DocumentEditor::CaptureResult inserted = e.InsertaPartida();
        sales::show_all(inserted.notices);
        if (inserted.kind == sales::DocumentEditor::CaptureKind::AbrirEditor)
            w.open_line_editor(0, e.IdArticulo, e.ClaveCaptura, e.CantidadCaptura);
    } else {
        w.open_line_editor(0, p.id, p.clave, p.unidades);
    }
}

}  // namespace velmor::client::visit
