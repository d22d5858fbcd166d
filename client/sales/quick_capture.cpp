/*
 * Collects quantities per article while the user searches, then posts them to the order as one
 * batch. The search calls go to search_ and drop the quantities; set_cantidad fills cantidades_,
 * and AgregaArticulosCapturados turns its entries into new lines or adds them to existing ones.
 * The batch runs under one savepoint and the posting of a line under a second one, so a refused
 * article takes back the whole batch. Both posting methods report through their return value: an
 * empty string is success, any other text stops the batch.
 */
#include "client/sales/quick_capture.h"

#include <vector>

#include "client/sales/tables.h"

namespace velmor::client::sales {

namespace {

// The columns are qualified with A, so the query that receives this list has to give the articles
// that alias.
constexpr std::string_view kSelect =
    "A.ARTICULO_ID, A.NOMBRE, A.UNIDAD_VENTA, A.UNIDAD_COMPRA, A.CONTENIDO_UNIDAD_COMPRA, "
    "A.NOTAS_COMPRAS, A.NOTAS_VENTAS, A.CLAVE_ARTICULO_PRINCIPAL, A.CLAVE_ARTICULO_ALTERNA, "
    "A.PRECIO_1, A.PRECIO_2, A.PRECIO_3, A.PRECIO_4, A.PRECIO_5, A.PRECIO_1_IMP, A.PRECIO_2_IMP, "
    "A.PRECIO_3_IMP, A.PRECIO_4_IMP, A.PRECIO_5_IMP, A.DESCUENTO_PROMO, A.DESCUENTO_VOL_1, "
    "A.DESCUENTO_VOL_2, A.DESCUENTO_VOL_3, A.UNIDADES_VOL_1, A.UNIDADES_VOL_2, A.UNIDADES_VOL_3, "
    "A.EXISTENCIA_ALM_1, A.NOMBRE_ALMACEN_1, A.EXISTENCIA_ALM_2, A.NOMBRE_ALMACEN_2, "
    "A.EXISTENCIA_ALM_3, A.NOMBRE_ALMACEN_3, A.APLICAR_FACTOR_VENTA, A.FACTOR_VENTA";

}  // namespace

// The search runs in the order's own transaction, the same one the captured lines are posted in.
QuickCapture::QuickCapture(DocumentEditor& order)
    : order_(order), search_(order.transaction(), order.values(), std::string(kSelect), true) {}

SearchStep QuickCapture::Show() {
    // Quantities are keyed by article and not by visible row. Without this, an article left out of
    // the new result would still be posted from a quantity the user no longer sees. The other
    // search entries clear for the same reason.
    cantidades_.clear();
    return search_.Show();
}

SearchStep QuickCapture::BuscarArticulos() {
    cantidades_.clear();
    return search_.BuscarArticulos();
}

SearchStep QuickCapture::enter_clave(std::string_view text) {
    cantidades_.clear();
    return search_.enter_clave(text);
}

SearchStep QuickCapture::enter_nombre(std::string_view text) {
    cantidades_.clear();
    return search_.enter_nombre(text);
}

// On false nothing has changed and the earlier quantity of the article stays. "2.5" is stored as
// 2.50000, "2,5" is refused whatever the comma was meant as, and blank text counts as 0, which
// removes the entry.
bool QuickCapture::set_cantidad(std::int64_t articulo_id, std::string_view text) {
    if (text.find(',') != std::string_view::npos)
        return false;
    std::optional<Decimal> q =
        text.find_first_not_of(' ') == std::string_view::npos ? Decimal() : Decimal::parse(text);
    if (!q || *q < Decimal())
        return false;
    if (q->is_zero())
        cantidades_.erase(articulo_id);
    else
        cantidades_[articulo_id] = q->rescaled(kQuantityScale);
    return true;
}

Decimal QuickCapture::cantidad(std::int64_t articulo_id) const {
    const auto found = cantidades_.find(articulo_id);
    // Goes through quantity() so that an article without an entry answers a zero at the same scale
    // as a stored quantity.
    return found == cantidades_.end() ? quantity("0") : found->second;
}

// Either the whole batch is posted or none of it. After a refusal done is not set and cantidades_
// is kept, so the user can correct one quantity and try again without typing the rest.
EditorOutcome QuickCapture::AgregaArticulosCapturados() {
    EditorOutcome o;
    db::Transaction& t = order_.transaction();
    Statements& sql = order_.statements();
    t.savepoint(kSavepointCapturaLote);
    std::string result;
    try {
        for (const auto& [articulo_id, captured] : cantidades_) {
            const std::optional<Article> a = read_article(sql, articulo_id);
            // An article that can no longer be read is passed over without a notice, and the rest
            // of the batch goes on.
            if (!a)
                continue;
            db::Statement& find = sql(tables::pedidos_det::kLineaDelArticulo);
            find.set("ARTICULO_ID", articulo_id).set("PEDIDO_ID", order_.document_id());
            find.open();
            std::int64_t line_id = 0;
            Decimal units = captured;
            if (find.fetch()) {
                line_id = find.get_int64(0).value_or(0);
                // From here units is the line's new total, not the addition: 3 on the line and 2
                // captured pass 5 to SumaPartidaRapida.
                units = at_scale(find.get_decimal(3), kQuantityScale) + captured;
            }
            // Only the first row found is used, and the cursor is closed before the posting
            // methods run their own statements.
            find.close();
            result = line_id != 0
                         ? SumaPartidaRapida(articulo_id, line_id, *a, units, o.notices)
                         : InsertaPartidaRapida(articulo_id, a->clave_principal, units, o.notices);
            if (!result.empty())
                break;
        }
    } catch (const std::exception& e) {
        result = e.what();
        o.notices.push_back(information_box(std::string(kErrorInsertar) + "\r" + result));
    }
    if (!result.empty()) {
        // Rolling back to a savepoint undoes the work after it but leaves the savepoint itself in
        // place, hence the release that follows.
        t.rollback_to(kSavepointCapturaLote);
        t.release(kSavepointCapturaLote);
        return o;
    }
    t.release(kSavepointCapturaLote);
    cantidades_.clear();
    // The totals are calculated once, after the last line is in, instead of after each article.
    forward(order_.CalculaTotales(), o.notices);
    o.done = true;
    return o;
}

// Posts one new line and returns the reason when it cannot. The first two refusals come before the
// savepoint, so they have nothing to undo. Later ones leave no line behind: most roll back here,
// and the credit refusal relies on the batch's rollback.
std::string QuickCapture::InsertaPartidaRapida(std::int64_t articulo_id, std::string_view clave,
                                               Decimal units, Notices& out) {
    if (order_.ArticuloRegistrado(articulo_id)) {
        out.push_back(information_box(kArticuloRegistrado));
        return std::string(kArticuloRegistrado);
    }
    if (std::optional<ui::Notice> status = order_.ValidaEstatusArticulo(articulo_id)) {
        out.push_back(std::move(*status));
        return std::string(kEstatusIncorrecto);
    }
    db::Transaction& t = order_.transaction();
    Statements& sql = order_.statements();
    t.savepoint(kSavepointCapturaRapida);
    try {
        const std::optional<Article> a = read_article(sql, articulo_id);
        if (!a)
            throw db::Error("No existe el artículo " + std::to_string(articulo_id) + ".");
        const ClientSettings& s = order_.settings();
        const int list = price_list_for(customer_price_list(sql, order_.IdCliente), a->lists);
        // Reset first, so that a true set by an earlier article does not stay for one without a
        // sale factor.
        order_.set_factor_refused(false);
        if (a->applies_factor()) {
            // Must come before the discounts and amounts: 7 captured at factor 5 become 10, and
            // both have to be worked out for 10.
            units = AjustaFactorVenta(units, a->factor_venta);
            order_.set_factor_refused(true);
        }
        // Tests the price without tax even when the settings take prices with tax. A list holding
        // -1 for no price fails here too.
        if (!(a->lists[list - 1].precio > Decimal())) {
            t.rollback_to(kSavepointCapturaRapida);
            const std::string m = "El artículo " + a->nombre + " y la lista de precio " +
                                  a->lists[0].name + " no tiene precio.";
            out.push_back(information_box(m));
            return m;
        }
        const std::optional<LinePrices> prices =
            new_line_prices(a->lists, list, s.prices_include_tax(), order_.sustituir());
        if (!prices) {
            t.rollback_to(kSavepointCapturaRapida);
            out.push_back(information_box(kSinPrecioImpuesto));
            return std::string(kSinPrecioImpuesto);
        }
        // The discount is asked for with the adjusted units, and the amounts below use its rounded
        // neto, the same value that is stored as DSCTO.
        const StoredDiscounts d =
            stored_discounts(discount_of(sql, order_.IdCliente, articulo_id, units));
        const LineAmounts amounts = line_amounts(units, *prices, d.neto);
        const std::int64_t line_id = new_id(sql);
        db::Statement& ins = sql(tables::pedidos_det::kInsertRapida);
        ins.set("ID", line_id)
            .set("PEDIDO_ID", order_.document_id())
            .set("CLAVE", clave)
            .set("ARTICULO_ID", articulo_id)
            .set("P", prices->unit)
            .set("PROMO", d.promo)
            .set("VOL", d.vol)
            .set("CLI", d.cli)
            .set("DSCTO", d.neto)
            .set("NETO", amounts.neto)
            .set("U", units)
            .set("PI", prices->imp)
            .set("IMP", amounts.imp);
        ins.execute();
        // Components are generated under the id of the line just inserted, with the adjusted
        // units.
        if (a->is_kit())
            GeneraComponentes(sql, line_id, articulo_id, units);
        // Runs with the line already posted. It returns without rolling back to this method's
        // savepoint; the non-empty result makes AgregaArticulosCapturados roll back the batch, and
        // this line with it.
        if (!forward(order_.VerificaCredito(), out))
            return std::string(kErrorRevisarSaldos);
        // Still possible after the earlier price test: with prices that include tax, the unit
        // price comes from imp, which may be 0 or -1 while precio is positive.
        if (prices->unit.is_zero()) {
            // Taken back, as a single captured line is.
            t.rollback_to(kSavepointCapturaRapida);
            out.push_back(information_box(kPrecioCorrecto));
            return "Indique un precio correcto.";
        }
    } catch (const std::exception& e) {
        t.rollback_to(kSavepointCapturaRapida);
        const std::string m = std::string(kErrorInsertar) + "\r" + e.what();
        out.push_back(information_box(m));
        // The text holds at least the line break, so a failure is never returned as the empty
        // string that means success.
        return m;
    }
    return {};
}

// Takes the line's new total in units and works its discounts and amounts out again, while the
// unit prices stay as the line has them. The sale factor applies to the total: 5 on the line plus
// 2 captured is 7, which rises to 10 at factor 5.
std::string QuickCapture::SumaPartidaRapida(std::int64_t articulo_id, std::int64_t line_id,
                                            const Article& article, Decimal units, Notices& out) {
    db::Transaction& t = order_.transaction();
    Statements& sql = order_.statements();
    t.savepoint(kSavepointCapturaRapida);
    try {
        order_.set_factor_refused(false);
        if (article.applies_factor()) {
            units = AjustaFactorVenta(units, article.factor_venta);
            order_.set_factor_refused(true);
        }
        if (article.is_kit())
            GeneraComponentes(sql, line_id, articulo_id, units);
        const StoredDiscounts d =
            stored_discounts(discount_of(sql, order_.IdCliente, articulo_id, units));
        // The prices come from the stored line and not from the article's lists, so a price chosen
        // earlier for this line survives the addition.
        db::Statement& read = sql(tables::pedidos_det::kPrecios);
        read.set("ID", line_id);
        read.open();
        LinePrices prices;
        if (read.fetch()) {
            prices.unit = at_scale(read.get_decimal(0), kPriceScale);
            prices.imp = at_scale(read.get_decimal(1), kPriceScale);
        }
        read.close();
        const LineAmounts amounts = line_amounts(units, prices, d.neto);
        // Units, discounts and amounts are written in one statement, so the line does not hold new
        // units beside old amounts.
        db::Statement& upd = sql(tables::pedidos_det::kSetUnidadesDescuentos);
        upd.set("PROMO", d.promo)
            .set("VOL", d.vol)
            .set("CLI", d.cli)
            .set("DSCTO", d.neto)
            .set("NETO", amounts.neto)
            .set("IMP", amounts.imp)
            .set("U", units)
            .set("ID", line_id);
        upd.execute();
    } catch (const std::exception& e) {
        t.rollback_to(kSavepointCapturaRapida);
        const std::string m = std::string(kErrorInsertar) + "\r" + e.what();
        out.push_back(information_box(m));
        return m;
    }
    return {};
}

}  // namespace velmor::client::sales
