/*
 * Runs the shared reads behind the order and quote editors: articles, price lists, discounts and
 * credit figures, plus new document ids and the wording of a status refusal. Each query goes
 * through the Statements cache, which keeps one prepared statement per SQL text and resets it
 * before handing it out. The readers then follow one pattern: set parameters, open, take at most
 * one row by column position, and close. Because columns are read by number, a change to a select
 * list must be matched in the reads below it.
 */
#include "client/sales/articles.h"

namespace velmor::client::sales {

db::Statement& Statements::operator()(std::string_view sql) {
    // The map's std::less<> lets the string_view be looked up directly, so a std::string is built
    // only when a new text is added.
    auto found = cache_.find(sql);
    if (found == cache_.end())
        found = cache_.emplace(std::string(sql), std::make_unique<db::Statement>(transaction_, sql))
                    .first;
    // Equal texts share one statement object, so asking for a text again closes the cursor an
    // earlier caller still had open on it. Finish reading a result before requesting the same SQL.
    found->second->close();
    found->second->clear_params();
    return *found->second;
}

std::int64_t new_id(Statements& sql) {
    db::Statement& s = sql("EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID");
    s.execute();
    // A null result comes back as 0.
    return s.get_int64(0).value_or(0);
}

std::optional<Article> read_article(Statements& sql, std::int64_t id) {
    db::Statement& s = sql(
        "SELECT ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, CLAVE_ARTICULO_ALTERNA, ESTATUS, "
        "UNIDAD_VENTA, APLICAR_FACTOR_VENTA, FACTOR_VENTA, ES_JUEGO, ES_ALMACENABLE, "
        "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, PRECIO_1_IMP2, "
        "NOMBRE_PRECIO_2, PRECIO_2, PRECIO_2_IMP, PRECIO_2_IMP2, "
        "NOMBRE_PRECIO_3, PRECIO_3, PRECIO_3_IMP, PRECIO_3_IMP2, "
        "NOMBRE_PRECIO_4, PRECIO_4, PRECIO_4_IMP, PRECIO_4_IMP2, "
        "NOMBRE_PRECIO_5, PRECIO_5, PRECIO_5_IMP, PRECIO_5_IMP2 "
        "FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = :ID");
    s.set("ID", id);
    s.open();
    if (!s.fetch())
        return std::nullopt;
    Article a;
    a.id = s.get_int64(0).value_or(0);
    a.nombre = s.get_text(1).value_or("");
    a.clave_principal = s.get_text(2).value_or("");
    a.clave_alterna = s.get_text(3).value_or("");
    a.estatus = s.get_text(4).value_or("");
    a.unidad_venta = s.get_text(5).value_or("");
    a.aplicar_factor_venta = s.get_text(6).value_or("");
    a.factor_venta = at_scale(s.get_decimal(7), kQuantityScale);
    a.es_juego = s.get_text(8).value_or("");
    a.es_almacenable = s.get_text(9).value_or("");
    // Each price list takes four consecutive columns starting at 10. For n = 2 that is name 18,
    // price 19 and the two tax prices 20 and 21, so a new column must go after the lists or shift
    // these offsets.
    for (unsigned n = 0; n < 5; ++n) {
        PriceList& l = a.lists[n];
        l.name = s.get_text(10 + 4 * n).value_or("");
        l.precio = at_scale(s.get_decimal(11 + 4 * n), kPriceScale);
        l.imp = at_scale(s.get_decimal(12 + 4 * n), kPriceScale);
        l.imp2 = at_scale(s.get_decimal(13 + 4 * n), kPriceScale);
    }
    s.close();
    return a;
}

std::string customer_price_list(Statements& sql, std::int64_t cliente_id) {
    db::Statement& s = sql("SELECT NOMBRE_PRECIO FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :ID");
    s.set("ID", cliente_id);
    s.open();
    std::string name = s.fetch() ? s.get_text(0).value_or("") : "";
    s.close();
    return name;
}

DiscountFigures discount_of(Statements& sql, std::int64_t cliente_id, std::int64_t articulo_id,
                            const Decimal& units) {
    db::Statement& s =
        sql("SELECT DESCUENTO, FUE_TOPADO, DESCUENTO_CLI, DESCUENTO_VOL, DESCUENTO_PROMO, "
            "DSCTO_MAYOR_EXCL FROM KXRUTA_GET_DSCTO(:CLIENTE_ID, :ARTICULO_ID, :UNIDADES)");
    s.set("CLIENTE_ID", cliente_id).set("ARTICULO_ID", articulo_id).set("UNIDADES", units);
    s.open();
    DiscountFigures f;
    // When the procedure returns no row, the figures keep their initial values and the caller gets
    // no error.
    if (s.fetch()) {
        f.descuento = at_scale(s.get_decimal(0), kPercentScale);
        f.topado = s.get_text(1).value_or("") == "S";
        f.cli = at_scale(s.get_decimal(2), kPercentScale);
        f.vol = at_scale(s.get_decimal(3), kPercentScale);
        f.promo = at_scale(s.get_decimal(4), kPercentScale);
        f.mayor_excl = at_scale(s.get_decimal(5), kPercentScale);
    }
    s.close();
    return f;
}

CreditFigures credit_of(Statements& sql, const text::Date& fecha, std::int64_t cliente_id) {
    db::Statement& s =
        sql("SELECT LIMITE_DISPONIBLE, SALDO_VENCIDO, TOTAL_COBRO "
            "FROM KXRUTA_LIMITE_CREDITO(:FECHA, :CLIENTE_ID)");
    s.set("FECHA", fecha).set("CLIENTE_ID", cliente_id);
    s.open();
    CreditFigures f;
    if (s.fetch()) {
        f.limite_disponible = at_scale(s.get_decimal(0), kMoneyScale);
        f.saldo_vencido = at_scale(s.get_decimal(1), kMoneyScale);
        f.total_cobro = at_scale(s.get_decimal(2), kMoneyScale);
    }
    s.close();
    return f;
}

std::string status_message(std::string_view estatus) {
    const char* word = nullptr;
    if (estatus == "B")
        word = "Baja";
    else if (estatus == "S")
        word = "Suspensión compras/ventas";
    else if (estatus == "V")
        word = "Suspensión de ventas";
    // Any code other than B, S and V, the empty one included, lets the article through.
    if (!word)
        return {};
    return std::string("El artículo se encuentra en estatus \"") + word +
           "\", no es posible continuar.";
}

}  // namespace velmor::client::sales
