// Article blocks: article rows, keys, prices, discounts, stock and kit components. Every facet
// covers whole articles: its block is the rows of the first n articles after the last key
// that have any, over the active articles or the article filter.
#include <array>
#include <stdexcept>

#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/erp_config.h"
#include "server/methods_blocks.h"

namespace velmor::server {

namespace {

// Active articles, narrowed by the filter lists in mode 2 (parameter MODO).
constexpr std::string_view kActiveFiltered =
    "A.ESTATUS = 'A' AND (:MODO <> 2 "
    "OR EXISTS (SELECT 1 FROM KXRUTA_LINEAS_SINCRO S WHERE S.LINEA_ID = A.LINEA_ARTICULO_ID) "
    "OR EXISTS (SELECT 1 FROM KXRUTA_ARTICULOS_SINCRO S WHERE S.ARTICULO_ID = A.ARTICULO_ID))";

// The first n articles after the key (parameters NREG, ARTICULO_ID, MODO), as W.
std::string window(std::string_view extra = {}) {
    // FIRST limits the articles inside the derived table, before other tables are joined. An
    // article with several joined rows therefore stays whole, and a block can hold more rows than
    // NREG.
    std::string sql = "(SELECT FIRST (:NREG) A.ARTICULO_ID FROM ARTICULOS A WHERE ";
    sql += kActiveFiltered;
    sql += " AND A.ARTICULO_ID > :ARTICULO_ID";
    // Goes inside the WHERE, so it must begin with " AND " and refer to the article as A. Articles
    // it rejects do not use up a place in the block.
    sql += extra;
    sql += " ORDER BY A.ARTICULO_ID) W";
    return sql;
}

// The first n articles after the key that have rows in a table of their own (alias D, keyed
// on ARTICULO_ID, narrowed by table_extra), as W: read through that table's article index, so a
// block reads about the articles it returns however few of them have such rows.
std::string sparse_window(std::string_view table, std::string_view article_extra,
                          std::string_view table_extra = {}) {
    // Grouping comes before FIRST, so places are counted in articles: table rows for articles 5,
    // 5, 8 and 9 with NREG 2 give 5 and 8, if both are active. table_extra narrows the rows under
    // alias D, and article_extra narrows the articles under alias A.
    std::string sql = "(SELECT FIRST (:NREG) K.ARTICULO_ID FROM (SELECT D.ARTICULO_ID FROM ";
    sql += table;
    sql += " D WHERE D.ARTICULO_ID > :ARTICULO_ID";
    sql += table_extra;
    // The article test is applied before FIRST takes its rows. An inactive or filtered article is
    // passed over instead of making the block shorter.
    sql +=
        " GROUP BY D.ARTICULO_ID) K WHERE EXISTS (SELECT 1 "
        "FROM ARTICULOS A WHERE A.ARTICULO_ID = K.ARTICULO_ID AND ";
    sql += kActiveFiltered;
    sql += article_extra;
    sql += ") ORDER BY K.ARTICULO_ID) W";
    return sql;
}

// An exclusive policy's discount is taken as stored, with null as 0. Otherwise a positive discount
// passes through the formula and comes out the same, apart from decimal rounding: 15 gives (1 -
// 0.85) * 100 = 15. A null or negative one falls to ELSE and gives 0.
constexpr std::string_view kDiscount =
    "CASE WHEN P.ES_EXCLUSIVO = 'S' THEN COALESCE(P.DESCUENTO, 0) "
    "WHEN P.DESCUENTO > 0 THEN (1 - (1 * (1 - P.DESCUENTO / 100))) * 100 ELSE 0 END";

constexpr std::string_view kPriceListsSql =
    "SELECT FIRST 5 NOMBRE, PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA ORDER BY POSICION";
// The procedure receives the article as an argument, so the join has nothing to compare and uses 1
// = 1. Callers put LEFT JOIN before it, which keeps an article for which no prices come back.
constexpr std::string_view kPrices =
    "PRECIOS_ART(W.ARTICULO_ID, :INC_IMP, :PRECIO1, :PRECIO2, "
    ":PRECIO3, :PRECIO4, :PRECIO5) P ON 1 = 1";

// PRECIO_EMPRESA_ID of the first five price lists; 0 for a list that does not exist.
void bind_price_lists(db::Transaction& tr, db::Statement& q) {
    std::array<std::int32_t, 5> ids{};
    db::Statement lists = db::Statement::kept(tr, kPriceListsSql);
    lists.open();
    // The index is tested before fetch, so no sixth row is asked for. With lists 42, 1 and 7 in
    // POSICION order, the ids become 42, 1, 7, 0, 0.
    for (std::size_t i = 0; i < ids.size() && lists.fetch(); ++i) {
        ids[i] = lists.get_int32(1).value_or(0);
    }
    static constexpr std::array<std::string_view, 5> kNames{"PRECIO1", "PRECIO2", "PRECIO3",
                                                            "PRECIO4", "PRECIO5"};
    // All five are bound even when fewer lists exist, because the price queries name all five
    // parameters.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        q.set(kNames[i], ids[i]);
    }
}

std::string with_tax_prices(std::string_view suffix) {
    std::string sql = "SELECT W.ARTICULO_ID";
    for (char i = '1'; i <= '5'; ++i) {
        // i is a character, so + appends the digit itself. With suffix "_IMP2" the second round
        // adds ", P.PRECIO2 AS PRECIO2_IMP2"; with an empty suffix the alias is PRECIO2.
        sql += std::string(", P.PRECIO") + i + " AS PRECIO" + i + std::string(suffix);
    }
    sql += " FROM " + window() + " LEFT JOIN " + std::string(kPrices) + " ORDER BY W.ARTICULO_ID";
    return sql;
}

std::string net_prices() {
    std::string sql = "SELECT W.ARTICULO_ID";
    for (char i = '1'; i <= '5'; ++i) {
        // Maps '1' to 'C' and '5' to 'G', one alias per price list, clear of the W and P used in
        // the same query. The loop over the joins below must use the same mapping.
        const char alias = static_cast<char>('C' + (i - '1'));
        sql += std::string(", ") + alias + ".NOMBRE AS NOMBRE" + i + ", P.PRECIO" + i;
    }
    sql += " FROM " + window() + " LEFT JOIN " + std::string(kPrices);
    // Reuses the parameters that bind_price_lists sets for the procedure, so name and price come
    // from the same list. The left join keeps the article with a null name when a list is missing.
    for (char i = '1'; i <= '5'; ++i) {
        const char alias = static_cast<char>('C' + (i - '1'));
        sql += std::string(" LEFT JOIN PRECIOS_EMPRESA ") + alias + " ON " + alias +
               ".PRECIO_EMPRESA_ID = :PRECIO" + i;
    }
    sql += " ORDER BY W.ARTICULO_ID";
    return sql;
}

// The prices without tax times 1 plus the article's tax factors with the replaced tax swapped;
// an article without taxes has no factor rows and keeps its price.
std::string substituted_prices() {
    std::string sql = "SELECT W.ARTICULO_ID";
    for (char i = '1'; i <= '5'; ++i) {
        // Factors 0.16 and 0.08 on a price of 100 give (1 + 0.24) * 100 = 124. Without factor rows
        // the SUM is null, COALESCE makes it 0 and the price stays 100.
        sql += std::string(", (1 + COALESCE(SUM(F.FACTOR_PCTJE), 0)) * P.PRECIO") + i +
               " AS PRECIO" + i + "_IMP2";
    }
    // GROUP BY folds an article's factor rows into one. The five prices are listed in it because
    // the select uses them outside the SUM.
    sql += " FROM " + window() + " LEFT JOIN " + std::string(kPrices) +
           " LEFT JOIN FACTORES_IMPTO_ART_SI(W.ARTICULO_ID, 'S', :SUSTITUIDO, :SUSTITUTO, 0, "
           "'D') F ON 1 = 1 GROUP BY W.ARTICULO_ID, P.PRECIO1, P.PRECIO2, P.PRECIO3, P.PRECIO4, "
           "P.PRECIO5 ORDER BY W.ARTICULO_ID";
    return sql;
}

// The keys of role :ROL of the window's articles. The alternate keys, which few articles have,
// page over the keys of the role in article order (their index of company version 460).
std::string key_rows(bool alternate) {
    // Both forms admit only articles that have a key of the role, so articles without one take no
    // place in the block. They differ in where the search starts: from the keys for the alternate
    // role, from the articles for the main one.
    const std::string articles =
        alternate ? sparse_window("CLAVES_ARTICULOS", "", " AND D.ROL_CLAVE_ART_ID = :ROL")
                  : window(
                        " AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K "
                        "WHERE K.ARTICULO_ID = A.ARTICULO_ID AND K.ROL_CLAVE_ART_ID = :ROL)");
    // The role is tested again in the join because the window has only chosen articles, and their
    // keys of other roles would come along. Sorting by key id gives several keys of one article a
    // fixed order.
    return "SELECT W.ARTICULO_ID, B.CLAVE_ARTICULO, B.ROL_CLAVE_ART_ID FROM " + articles +
           " JOIN CLAVES_ARTICULOS B ON B.ARTICULO_ID = W.ARTICULO_ID AND B.ROL_CLAVE_ART_ID = "
           ":ROL ORDER BY W.ARTICULO_ID, B.CLAVE_ARTICULO_ID";
}

// The texts of the window queries, built once.
struct ArticleSql {
    std::string claves = key_rows(false);
    std::string claves_alternas = key_rows(true);
    std::string precios = net_prices();
    std::string impuesto = with_tax_prices("");
    // The ordinary prices with tax under the _IMP2 names, so GetPreArticulosCImpto2 answers the
    // same column names whether or not a tax is substituted.
    std::string impuesto2_plain = with_tax_prices("_IMP2");
    std::string impuesto2 = substituted_prices();
    // The left join keeps articles without a promotion: their ES_EXCLUSIVO reads 'SIN VALOR' and
    // their discount is 0.
    std::string promocion =
        "SELECT W.ARTICULO_ID, COALESCE(CAST(P.ES_EXCLUSIVO AS VARCHAR(1)), 'SIN VALOR') AS "
        "ES_EXCLUSIVO, " +
        std::string(kDiscount) + " AS DESCUENTO FROM " + window() +
        " LEFT JOIN KXRUTA_GET_POLS_DSCTO_PROMO(W.ARTICULO_ID, 'NOW', 'NOW') P ON 1 = 1 "
        "ORDER BY W.ARTICULO_ID";
    std::string maximo =
        "SELECT W.ARTICULO_ID, COALESCE(M.DESCUENTO_MAXIMO, 0) AS DESCUENTO_MAXIMO FROM " +
        window() +
        " LEFT JOIN KXRUTA_GET_DSCTO_MAX_ART(W.ARTICULO_ID, 'NOW') M ON 1 = 1 "
        "ORDER BY W.ARTICULO_ID";
    // Only articles marked as kits and not as storable are taken. Each comes with all its
    // components, so the block size counts kits and not component rows.
    std::string juegos =
        "SELECT B.ARTICULO_ID, B.COMPONENTE_ID, B.UNIDADES, B.ES_REEMPLAZABLE, "
        "B.PERMITIR_MODIF_UNID FROM " +
        sparse_window("JUEGOS_DET", " AND A.ES_JUEGO = 'S' AND A.ES_ALMACENABLE = 'N'") +
        " JOIN JUEGOS_DET B ON B.ARTICULO_ID = W.ARTICULO_ID "
        "ORDER BY B.ARTICULO_ID, B.COMPONENTE_ID";
};

const ArticleSql& article_sql() {
    // Built on first use and kept until exit, so the views of these strings that prepare passes on
    // stay valid.
    static const ArticleSql sql;
    return sql;
}

// Uses the parameter names NREG, ARTICULO_ID and MODO of the window texts, which lets window_query
// bind it as well.
constexpr std::string_view kArticlesSql =
    "SELECT * FROM KXRUTA_GET_ARTICULOS(:NREG, :ARTICULO_ID, :MODO)";
constexpr std::string_view kVolumeSql =
    "SELECT ARTICULO_ID, COALESCE(DESCUENTO, 0) AS DESCUENTO, "
    "COALESCE(CAST(ES_EXCLUSIVO AS VARCHAR(1)), 'SIN VALOR') AS ES_EXCLUSIVO, "
    "COALESCE(E_UNIDADES, 0) AS E_UNIDADES "
    "FROM KXRUTA_GET_DSCTO_POL_VOL_ART(:V_NUM_REG, :V_ARTICULO_ID)";
// The two arguments stand in the opposite order to those in kVolumeSql. Binding is by name, so the
// order of the set calls does not matter.
constexpr std::string_view kStockSql =
    "SELECT ARTICULO_ID, ALMACEN, EXIS_DISP FROM KXRUTA_EXISTENCIAS_ART(:V_ARTICULO_ID, "
    ":V_NUM_REG)";

// A window query with its keys, mode and price lists bound.
db::Statement window_query(db::Transaction& tr, std::string_view sql, const blocks::Request& r) {
    // The mode is counted again for each query, so a change in the filter lists takes effect with
    // the next block.
    const int mode = blocks::article_filter_mode(tr);
    db::Statement q = db::Statement::kept(tr, sql);
    q.set("NREG", r.rows);
    q.set("ARTICULO_ID", r.last);
    q.set("MODO", mode);
    return q;
}

// inc_imp is "S" for prices with tax and "N" for prices without. The text must contain INC_IMP and
// the five price parameters besides those of window_query.
db::Statement priced(db::Transaction& tr, std::string_view sql, const blocks::Request& r,
                     std::string_view inc_imp) {
    db::Statement q = window_query(tr, sql, r);
    q.set("INC_IMP", inc_imp);
    bind_price_lists(tr, q);
    return q;
}

db::Statement prepare(blocks::ArticleFacet facet, db::Transaction& tr, const blocks::Request& r) {
    using F = blocks::ArticleFacet;
    const ArticleSql& sql = article_sql();
    switch (facet) {
        case F::Articulos:
            return window_query(tr, kArticlesSql, r);
        case F::ClavesPrincipales:
        case F::ClavesAlternas: {
            const bool alternate = facet == F::ClavesAlternas;
            db::Statement q = window_query(tr, alternate ? sql.claves_alternas : sql.claves, r);
            // The role has to go with the text chosen above: 17 for the main keys, 18 for the
            // alternate ones. The parameter occurs in the window and in the outer join, and both
            // need the same value.
            q.set("ROL", std::int32_t{alternate ? 18 : 17});
            return q;
        }
        case F::Precios:
            return priced(tr, sql.precios, r, "N");
        case F::PreciosImpuesto:
            return priced(tr, sql.impuesto, r, "S");
        case F::PreciosImpuestoSustituto: {
            std::int32_t sustituido = tax_setting(tr, "ImpuestoSustituido").value_or(0);
            const std::optional<std::int32_t> sustituto = tax_setting(tr, "ImpuestoSustituto");
            // A substitution needs both settings. With ImpuestoSustituido 3 and no
            // ImpuestoSustituto, the first is put back to 0 and the plain prices with tax are
            // sent.
            if (!sustituto) {
                sustituido = 0;
            }
            if (sustituido < 1) {
                return priced(tr, sql.impuesto2_plain, r, "S");
            }
            // Asks for prices without tax, because this text multiplies by the tax factors itself;
            // "S" would count the tax twice.
            db::Statement q = priced(tr, sql.impuesto2, r, "N");
            q.set("SUSTITUIDO", sustituido);
            // The optional has a value here, since an empty one has set sustituido to 0 and
            // returned above.
            q.set("SUSTITUTO", *sustituto);
            return q;
        }
        case F::DescuentoPromocion:
            return window_query(tr, sql.promocion, r);
        case F::DescuentoVolumen: {
            // This procedure takes no mode and has its own parameter names, so window_query does
            // not fit and the filter lists are not read. The stock query below is bound by hand
            // for the same reason.
            db::Statement q = db::Statement::kept(tr, kVolumeSql);
            q.set("V_NUM_REG", r.rows);
            q.set("V_ARTICULO_ID", r.last);
            return q;
        }
        case F::DescuentoMaximo:
            return window_query(tr, sql.maximo, r);
        case F::Existencias: {
            db::Statement q = db::Statement::kept(tr, kStockSql);
            q.set("V_ARTICULO_ID", r.last);
            q.set("V_NUM_REG", r.rows);
            return q;
        }
        case F::Juegos:
            return window_query(tr, sql.juegos, r);
    }
    // Each enumerator returns from the switch, so only a value outside the enum gets here. A new
    // facet needs its own case.
    throw std::logic_error("unknown article facet");
}

void article_block(Call& call, blocks::ArticleFacet facet) {
    // The agent only has to exist: its key is not passed on, so the article query does not depend
    // on who asks.
    blocks::check_agent(call);
    db::Statement q =
        blocks::open_article_facet(facet, call.transaction(), blocks::block_request(call));
    blocks::reply_packet(call, q);
}

}  // namespace

db::Statement blocks::open_article_facet(ArticleFacet facet, db::Transaction& transaction,
                                         const Request& request) {
    // prepare binds every parameter and leaves the statement closed. Opening it here, in one
    // place, keeps that order for all facets.
    db::Statement q = prepare(facet, transaction, request);
    q.open();
    return q;
}

void BuscarUltArticulo(Call& call) {
    blocks::check_agent(call);
    const int mode = blocks::article_filter_mode(call.transaction());
    // Uses the same condition as the block windows, so the key reported is that of an active
    // article that passes the filter. A facet that skips articles without rows, such as the
    // alternate keys, can end at a smaller key.
    db::Statement q =
        call.statement("SELECT MAX(A.ARTICULO_ID) AS ARTICULO_ID FROM ARTICULOS A WHERE " +
                       std::string(kActiveFiltered));
    q.set("MODO", mode);
    q.open();
    blocks::reply_packet(call, q);
}

using blocks::ArticleFacet;
void GetCArticulos(Call& call) {
    article_block(call, ArticleFacet::Articulos);
}
void GetClaPArticulos(Call& call) {
    article_block(call, ArticleFacet::ClavesPrincipales);
}
void GetClaAArticulos(Call& call) {
    article_block(call, ArticleFacet::ClavesAlternas);
}
void GetPreArticulos(Call& call) {
    article_block(call, ArticleFacet::Precios);
}
void GetPreArticulosCImpto(Call& call) {
    article_block(call, ArticleFacet::PreciosImpuesto);
}
void GetPreArticulosCImpto2(Call& call) {
    article_block(call, ArticleFacet::PreciosImpuestoSustituto);
}
void GetDsctoPromo(Call& call) {
    article_block(call, ArticleFacet::DescuentoPromocion);
}
void GetDsctoVolumen(Call& call) {
    article_block(call, ArticleFacet::DescuentoVolumen);
}
void GetDsctoMax(Call& call) {
    article_block(call, ArticleFacet::DescuentoMaximo);
}
void GetJuegosDet(Call& call) {
    article_block(call, ArticleFacet::Juegos);
}

void GetExistencias(Call& call) {
    blocks::check_agent(call);
    // Replaces the value the client sent and stands until the packet is ready, so a failure in
    // between does not leave "S" behind.
    call.set_text("Sincronizar", "N");
    // With a setting other than "S" the stock query is not run, and the reply is the plain text
    // "0" instead of a packet.
    if (stock_sync_setting(call.transaction()) != "S") {
        call.set_text("Error", "");
        call.reply("0");
        return;
    }
    db::Statement q = blocks::open_article_facet(ArticleFacet::Existencias, call.transaction(),
                                                 blocks::block_request(call));
    blocks::reply_packet(call, q);
    // Comes last because only now has the packet been built and set as the reply.
    call.set_text("Sincronizar", "S");
}

}  // namespace velmor::server
