// The article document over loopback: prices, substitute tax, discounts, stock, kits.
#include <gtest/gtest.h>

#include "server/tests/records_support.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// Seeds one small catalogue into a test server and checks the XML that GetCatArticulos returns for
// single articles against it. The rows go in once for the suite; most tests then fetch an article
// by id through one helper and compare the text of its children. Server and rows are shared, so
// the two tests that change KXRUTA_CONFIG put it back before they end. The expected values are
// worked out from the seed rows, so changing a row means going through the tests that use its
// article, including the kit built from it.
class ArticleDocumentTest : public ServerTest {
  protected:
    // This hides the function of the same name in ServerTest, so the base one has to be called by
    // name, and before the first use of server().
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // Parents come before the rows that refer to them: group before line, article before its
        // keys, prices, taxes and stock. Several sets are stored out of their output order, such
        // as price list 41 (position 2) before 40 (position 1) and volume level 2 before level 1,
        // so a document that followed the stored order would fail. Dates are offsets from
        // CURRENT_DATE, which keeps valid policies valid and expired ones expired on whatever day
        // the tests run.
        server().execute({
            "INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (1, 'Abarrotes')",
            "INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) "
            "VALUES (2, 'Galletas', 1)",
            "INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PCTJE_IMPUESTO) VALUES (1, 'IVA 16', 16)",
            "INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PCTJE_IMPUESTO) VALUES (2, 'IVA 8', 8)",
            "INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PCTJE_IMPUESTO) VALUES (3, 'IEPS 8', 8)",
            "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) "
            "VALUES (41, 'Mayoreo', 2)",
            "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) "
            "VALUES (40, 'Lista', 1)",
            "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) "
            "VALUES (42, 'Especial' || ASCII_CHAR(31), 3)",
            // Warehouses by secondary key: 12 (A), 14 (B), 11 (C), 13 (D).
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, ES_PREDET) VALUES (11, 'Alm C', 'N')",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, ES_PREDET) VALUES (12, 'Alm A', 'S')",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, ES_PREDET) VALUES (13, 'Alm D', 'N')",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, ES_PREDET) VALUES (14, 'Alm B', 'N')",
            "INSERT INTO CLAVES_CAT_SEC VALUES (21, 'ALMACENES', 11, 'C')",
            "INSERT INTO CLAVES_CAT_SEC VALUES (22, 'ALMACENES', 12, 'A')",
            "INSERT INTO CLAVES_CAT_SEC VALUES (23, 'ALMACENES', 13, 'D')",
            "INSERT INTO CLAVES_CAT_SEC VALUES (24, 'ALMACENES', 14, 'B')",
            "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
            "VALUES (1, 'ImpuestoSustituido', '1')",
            "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
            "VALUES (2, 'ImpuestoSustituto', '2')",
            // 1001: the rich article.
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, LINEA_ARTICULO_ID, UNIDAD_VENTA, "
            "UNIDAD_COMPRA, CONTENIDO_UNIDAD_COMPRA, NOTAS_VENTAS) "
            "VALUES (1001, 'Galleta', 2, 'PZA', 'CA' || ASCII_CHAR(31) || 'JA', 12, 'Frente')",
            "INSERT INTO CLAVES_ARTICULOS VALUES (31, 'G-1', 1001, 17)",
            "INSERT INTO CLAVES_ARTICULOS VALUES (32, '7501', 1001, 18)",
            "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
            "PRECIO) VALUES (51, 1001, 40, 100)",
            "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
            "PRECIO) VALUES (52, 1001, 41, 90)",
            "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
            "PRECIO) VALUES (53, 1001, 42, 80.5)",
            "INSERT INTO IMPUESTOS_ARTICULOS VALUES (61, 1001, 1)",
            "INSERT INTO IMPUESTOS_ARTICULOS VALUES (62, 1001, 3)",
            "INSERT INTO POLITICAS_DSCTO_VOL VALUES (71, 1001, 2, 50, 8, 'S')",
            "INSERT INTO POLITICAS_DSCTO_VOL VALUES (72, 1001, 1, 10, 5, 'N')",
            "INSERT INTO POLITICAS_DSCTO_MAX VALUES (73, 1001, 12.5, CURRENT_DATE - 10, NULL)",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1001, 11, 100)",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1001, 12, 50)",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1001, 13, 30)",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1001, 14, 10)",
            "INSERT INTO COMPROM_ARTICULOS VALUES (1001, 11, 5)",
            "INSERT INTO COMPROM_ARTICULOS VALUES (1001, 14, 4)",
            // 1002: promotions 10 and 5; 1003: an exclusive 8 among others; expired ones.
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (1002, 'Promo compuesta')",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (81, 1002, 10, 'N', CURRENT_DATE - 5, NULL)",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (82, 1002, 5, 'N', CURRENT_DATE - 5, "
            "CURRENT_DATE + 5)",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (83, 1002, 50, 'N', CURRENT_DATE - 9, "
            "CURRENT_DATE - 1)",
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (1003, 'Promo exclusiva')",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (84, 1003, 10, 'N', CURRENT_DATE, NULL)",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (85, 1003, 8, 'S', CURRENT_DATE, NULL)",
            "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (86, 1003, 20, 'N', CURRENT_DATE, NULL)",
            // 1005: a component; 1004: a kit that is not stocked; 1007: a stocked kit.
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (1005, 'Vaso')",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1005, 11, 20)",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1005, 12, 1)",
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, ES_JUEGO) "
            "VALUES (1004, 'Paquete', 'N', 'S')",
            "INSERT INTO JUEGOS_DET VALUES (91, 1004, 1001, 2, 'S', 'N')",
            "INSERT INTO JUEGOS_DET VALUES (92, 1004, 1005, 1, 'N', 'S')",
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, ES_JUEGO) "
            "VALUES (1007, 'Paquete armado', 'S', 'S')",
            "INSERT INTO JUEGOS_DET VALUES (93, 1007, 1005, 1, 'N', 'N')",
            // 1010: a kit that is not stocked and has no component.
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, ES_JUEGO) "
            "VALUES (1010, 'Paquete sin partes', 'N', 'S')",
            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, EXISTENCIA) "
            "VALUES (1007, 12, 7)",
            // 1006: prices but no tax rows; 1008 and 1009: invalid characters.
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (1006, 'Sin impuestos')",
            "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
            "PRECIO) VALUES (54, 1006, 40, 20)",
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) "
            "VALUES (1008, 'Mal' || ASCII_CHAR(31) || 'o')",
            "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (1009, 'Clave mala')",
            "INSERT INTO CLAVES_ARTICULOS VALUES (33, 'K' || ASCII_CHAR(31) || '9', 1009, 18)",
        });
    }

    // The returned node is a handle into doc and owns nothing, so the caller must declare doc
    // first and keep it alive while reading the node. A document local to this function would be
    // gone by then.
    static pugi::xml_node article(documents::XmlDocument& doc, int id) {
        doc = document_of(server(), "GetCatArticulos", {std::to_string(id)});
        return first_item(doc);
    }
    // The old row is deleted first in both cases, so repeated calls leave at most one row and the
    // insert cannot meet an earlier one with ELEMENTO_ID 9. A null valor stops there and leaves
    // the setting absent, which is a different case from a row that holds a value.
    static void set_stock_setting(const char* valor) {
        server().execute({"DELETE FROM KXRUTA_CONFIG WHERE NOMBRE = 'HabilitarSincroExis'"});
        if (valor != nullptr) {
            // The value is bound to the single question mark, at index 0, so it needs no quoting.
            // The row has to be committed before a request in another transaction can see it.
            db::Transaction tr(server().db());
            db::Statement s(tr,
                            "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
                            "VALUES (9, 'HabilitarSincroExis', ?)");
            s.set(0, valor);
            s.execute();
            tr.commit();
        }
    }
};

// Article 1001 has prices on three lists, two taxes, two volume levels, a maximum discount and
// stock in four warehouses, so one request covers nearly the whole layout. The document has fixed
// slots: five prices, three volume levels, three warehouses. A slot with no data behind it is
// still sent, and a fourth warehouse is dropped.
TEST_F(ArticleDocumentTest, RichArticleInOrderWithPricesDiscountsAndNetStock) {
    documents::XmlDocument doc;
    const pugi::xml_node a = article(doc, 1001);
    // Prices are grouped by kind and not by list: five prices, five names, five prices with tax,
    // and the imp2 prices only after the volume discounts. Warehouses are the other way round,
    // with stock and name side by side.
    const std::vector<std::string> order = {"articulo_id",
                                            "nombre",
                                            "unidad_venta",
                                            "unidad_compra",
                                            "contenido_unidad_compra",
                                            "notas_compras",
                                            "notas_ventas",
                                            "linea_articulo",
                                            "grupo_linea",
                                            "EsJuego",
                                            "EsAlmacenable",
                                            "AplicarFactorVenta",
                                            "FactorVenta",
                                            "Estatus",
                                            "clave_articulo_principal",
                                            "clave_articulo_alterna",
                                            "precio_1",
                                            "precio_2",
                                            "precio_3",
                                            "precio_4",
                                            "precio_5",
                                            "nombre_precio_1",
                                            "nombre_precio_2",
                                            "nombre_precio_3",
                                            "nombre_precio_4",
                                            "nombre_precio_5",
                                            "precio_1_imp",
                                            "precio_2_imp",
                                            "precio_3_imp",
                                            "precio_4_imp",
                                            "precio_5_imp",
                                            "descuento_promo",
                                            "descuento_vol_1",
                                            "descuento_vol_2",
                                            "descuento_vol_3",
                                            "unidades_vol_1",
                                            "unidades_vol_2",
                                            "unidades_vol_3",
                                            "precio_1_imp2",
                                            "precio_2_imp2",
                                            "precio_3_imp2",
                                            "precio_4_imp2",
                                            "precio_5_imp2",
                                            "dscto_pro_es_exclusivo",
                                            "dscto_vol_es_exclusivo",
                                            "descuento_maximo",
                                            "existencia_alm_1",
                                            "nombre_almacen_1",
                                            "existencia_alm_2",
                                            "nombre_almacen_2",
                                            "existencia_alm_3",
                                            "nombre_almacen_3",
                                            "Umv"};
    // Comparing the full list makes a missing, extra or moved element fail. It ends in Umv, so it
    // also shows that an article that is not a kit gets no Componentes element.
    EXPECT_EQ(child_names(a), order);
    // Tax rates are added before they are applied: 16 + 8 is 24 percent, so 100 becomes 124 and
    // 80.5 becomes 99.82; compounding would give 125.28 for the first. For the imp2 prices,
    // ImpuestoSustituido names tax 1 and ImpuestoSustituto tax 2, so the 16 turns into 8 while the
    // IEPS 8 stays. That is 8 + 8 = 16 percent: 100 becomes 116 and 80.5 becomes 93.38.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"articulo_id", "1001"},
        {"nombre", "Galleta"},
        {"unidad_compra", "CAJA"},  // cleaned
        {"contenido_unidad_compra", "12"},
        {"notas_compras", ""},
        {"linea_articulo", "Galletas"},
        {"grupo_linea", "Abarrotes"},
        {"EsJuego", "N"},
        {"EsAlmacenable", "S"},
        {"FactorVenta", "1"},
        {"Estatus", "A"},
        {"clave_articulo_principal", "G-1"},
        {"clave_articulo_alterna", "7501"},
        // Lists by position; two lists missing: id 0, price 0, empty name.
        {"precio_1", "100"},
        {"precio_2", "90"},
        {"precio_3", "80.5"},
        {"precio_4", "0"},
        {"nombre_precio_1", "Lista"},
        {"nombre_precio_3", "Especial"},
        {"nombre_precio_5", ""},
        {"precio_1_imp", "124"},  // IVA 16 + IEPS 8
        {"precio_3_imp", "99.82"},
        {"precio_1_imp2", "116"},  // IVA 16 replaced by IVA 8
        {"precio_2_imp2", "104.4"},
        {"precio_3_imp2", "93.38"},
        {"precio_5_imp2", "0"},
        {"descuento_promo", "0"},
        {"dscto_pro_es_exclusivo", "N"},
        // Levels in level order; the last one's flag stays.
        {"descuento_vol_1", "5"},
        {"unidades_vol_1", "10"},
        {"descuento_vol_2", "8"},
        {"unidades_vol_2", "50"},
        {"descuento_vol_3", "0"},
        {"unidades_vol_3", "0"},
        {"dscto_vol_es_exclusivo", "S"},
        {"descuento_maximo", "12.5"},
        // The first three by secondary key, net of committed units.
        {"nombre_almacen_1", "Alm A"},
        {"existencia_alm_1", "50"},
        {"nombre_almacen_2", "Alm B"},
        {"existencia_alm_2", "6"},
        {"nombre_almacen_3", "Alm C"},
        {"existencia_alm_3", "95"},
        {"Umv", "0"},
    };
    // Net stock is the amount on hand less the amount committed: Alm B has 10 - 4 = 6 and Alm C
    // 100 - 5 = 95, while Alm A has nothing committed and keeps its 50. Alm D, with 30, sorts
    // fourth and gets no slot. Values are compared as text, so the number format counts too: 90
    // must not arrive as 90.00.
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(child(a, name), value) << name;
    }
}

// Valid promotions that are not exclusive compound instead of adding up. For 1002, 10 and 5 leave
// 0.90 * 0.95 = 0.855 of the price, which is 14.5 percent off and not 15. Its third row, 50
// percent, ended yesterday and must not count; with it the result would be 57.25.
TEST_F(ArticleDocumentTest, PromotionVariants) {
    struct Case {
        int id;
        const char* descuento;
        const char* exclusivo;
    };
    // For 1003 the exclusive row wins alone: the answer is its 8, although a row of 20 is valid on
    // the same day. Its rows start on CURRENT_DATE and have a null end, so the first day already
    // counts and a null end means open. 1001 has no promotion row and gets 0 with the flag N.
    for (const Case& c : {Case{1001, "0", "N"}, Case{1002, "14.5", "N"}, Case{1003, "8", "S"}}) {
        documents::XmlDocument doc;
        const pugi::xml_node a = article(doc, c.id);
        EXPECT_EQ(child(a, "descuento_promo"), c.descuento) << c.id;
        EXPECT_EQ(child(a, "dscto_pro_es_exclusivo"), c.exclusivo) << c.id;
        // Of these three, just 1001 has volume levels, and its level 2 row carries S. The others
        // fall back to N, even 1003 with its exclusive promotion: the two flags do not influence
        // each other.
        EXPECT_EQ(child(a, "dscto_vol_es_exclusivo"), c.id == 1001 ? "S" : "N") << c.id;
    }
}

// The price of 20 comes back unchanged in the three forms. The substitute tax takes the place of a
// tax the article already has and is not added to an article without one; otherwise precio_1_imp2
// would be 21.6.
TEST_F(ArticleDocumentTest, ArticleWithoutTaxRowsKeepsItsPricesUnderTheSubstituteTax) {
    documents::XmlDocument doc;
    const pugi::xml_node a = article(doc, 1006);
    EXPECT_EQ(child(a, "precio_1"), "20");
    EXPECT_EQ(child(a, "precio_1_imp"), "20");
    EXPECT_EQ(child(a, "precio_1_imp2"), "20");
}

// For a kit with ES_ALMACENABLE 'N' the stock slots hold the number of kits each warehouse could
// assemble from the components it has. Kit 1004 takes two of 1001 and one of 1005, and the scarcer
// component sets the number.
TEST_F(ArticleDocumentTest, KitNotStockedSendsCapacitiesAndComponents) {
    documents::XmlDocument doc;
    const pugi::xml_node a = article(doc, 1004);
    // Default warehouse first; warehouses that can assemble none are left out.
    EXPECT_EQ(child(a, "nombre_almacen_1"), "Alm A");
    // Alm A has 50 of article 1001, enough for 25 kits, but a single unit of 1005, so it can
    // assemble one.
    EXPECT_EQ(child(a, "existencia_alm_1"), "1");
    EXPECT_EQ(child(a, "nombre_almacen_2"), "Alm C");
    // Alm C has enough of article 1001 for more than 40 kits and 20 units of 1005, so 20. Alm B
    // and Alm D hold no 1005 and can assemble none; they take no slot, and the third one stays
    // blank.
    EXPECT_EQ(child(a, "existencia_alm_2"), "20");
    EXPECT_EQ(child(a, "nombre_almacen_3"), "");
    EXPECT_EQ(child(a, "existencia_alm_3"), "0");
    EXPECT_EQ(child_names(a).back(), "Componentes");
    // The first component is JUEGOS_DET row 91, two of 1001, and the second is row 92, one of
    // 1005. The two flags differ between the rows, so a swapped pair would show: row 92 ends in
    // 'N', 'S' and must give PermitirModifUnid S.
    const pugi::xml_node first = a.child("Componentes").first_child();
    EXPECT_EQ(std::string(first.name()), "Componente");
    EXPECT_EQ(child_names(first),
              (std::vector<std::string>{"Articulo_id", "Componente_id", "Unidades",
                                        "EsReemplazable", "PermitirModifUnid"}));
    EXPECT_EQ(child(first, "Componente_id"), "1001");
    EXPECT_EQ(child(first, "Unidades"), "2");
    EXPECT_EQ(child(first.next_sibling(), "Componente_id"), "1005");
    EXPECT_EQ(child(first.next_sibling(), "PermitirModifUnid"), "S");

    // A stocked kit is handled like an ordinary article: Alm A sends the 7 from the kit's own
    // stock row. Its component would allow just 1 there, so the 7 shows that no capacity was
    // worked out. The component list is left out as well.
    documents::XmlDocument stocked;
    const pugi::xml_node k = article(stocked, 1007);
    EXPECT_EQ(child(k, "nombre_almacen_1"), "Alm A");
    EXPECT_EQ(child(k, "existencia_alm_1"), "7");
    EXPECT_FALSE(k.child("Componentes"));

    // Article 1010 is a kit that is not stocked and has no JUEGOS_DET row. The element is then
    // absent, not sent empty.
    documents::XmlDocument empty;
    EXPECT_FALSE(article(empty, 1010).child("Componentes"));
}

// With 'N' the stock slots are blanked, number and warehouse name alike, but the elements stay in
// the document. The test has to end with the row removed, because the other tests count on stock
// being sent.
TEST_F(ArticleDocumentTest, StockSetting) {
    set_stock_setting("N");
    documents::XmlDocument off;
    const pugi::xml_node a = article(off, 1001);
    EXPECT_EQ(child(a, "existencia_alm_1"), "0");
    EXPECT_EQ(child(a, "nombre_almacen_1"), "");
    // The setting reaches assembled capacities too: without it, kit 1004 would show 1 in this
    // slot.
    documents::XmlDocument kit;
    const pugi::xml_node k = article(kit, 1004);
    EXPECT_EQ(child(k, "existencia_alm_1"), "0");
    EXPECT_TRUE(k.child("Componentes").first_child());  // components whatever the setting

    set_stock_setting(nullptr);  // no row: stock is sent
    documents::XmlDocument on;
    EXPECT_EQ(child(article(on, 1001), "existencia_alm_1"), "50");
}

// An unknown id is not an error: the status is 200 and the root is empty. The raw reply is read
// here instead of going through article(), because a check on parsed nodes would miss whether the
// XML declaration is there.
TEST_F(ArticleDocumentTest, UnknownIdAnswersTheRootWithoutDeclaration) {
    const Reply r = server().call("GetCatArticulos", {"999999"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<Articulos></Articulos>");
}

// The article name and the alternate key are refused when they contain ASCII 31, while the
// purchase unit and the price list name merely lose it and go through, as CAJA and Especial do for
// article 1001. Which fields refuse and which clean is behaviour to keep.
TEST_F(ArticleDocumentTest, InvalidCharactersInCheckedValuesFailWithStatus500) {
    struct Case {
        int id;
        const char* message;
    };
    // The message quotes the value with the character already removed, so 'Mal', 31, 'o' reads
    // Malo. It also names the field: 1009 has a good name and must fail on its key.
    for (const Case& c :
         {Case{1008, "El Artículo tiene en Nombre caracteres inválidos Valor: Malo"},
          Case{1009, "El Artículo tiene en Clave alterna caracteres inválidos Valor: K9"}}) {
        const Reply r = server().call("GetCatArticulos", {std::to_string(c.id)});
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.body, server::error_object("error", c.message));
    }
}

// A changed setting takes effect at the next request, without a restart. A value that is not an
// integer makes the request fail and is not taken as zero, unlike DiasGracia in the customer
// documents.
TEST_F(ArticleDocumentTest, SubstituteTaxSettingNotANumberFails) {
    server().execute({"UPDATE KXRUTA_CONFIG SET VALOR = 'x1' WHERE NOMBRE = 'ImpuestoSustituto'"});
    const Reply r = server().call("GetCatArticulos", {"1001"});
    // Restored straight after the call, so later tests find a number here whatever the checks
    // below report.
    server().execute({"UPDATE KXRUTA_CONFIG SET VALOR = '2' WHERE NOMBRE = 'ImpuestoSustituto'"});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, server::error_object("error", "'x1' is not a valid integer value"));
}

}  // namespace
