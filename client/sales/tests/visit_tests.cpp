// The visit's windows as plain classes on a local database: the consignee choice, the prices and
// stock lookup, the article search with its hand-over and the quick capture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/sales/article_search.h"
#include "client/sales/consignee_choice.h"
#include "client/sales/document_lists.h"
#include "client/sales/quick_capture.h"
#include "rule_answers.h"
#include "visit_fixture.h"

namespace velmor::client::sales {
namespace {

using testing::d;
using testing::Visit;

TEST_F(Visit, ConsigneeChoiceListsTheOtherAddressesAndCancelKeepsTheIdHandedIn) {
    ConsigneeChoice c(transaction);
    c.IdCliente = 1;
    c.ConsignatarioId = 101;
    c.Show();
    ASSERT_EQ(c.rows().size(), 2u);  // not the main address
    EXPECT_EQ(c.combo_text(), "BODEGA");
    EXPECT_EQ(c.labels().nombre, "BODEGA");
    EXPECT_EQ(c.labels().rfc, "R.F.C.:RFC2");
    EXPECT_EQ(c.labels().calle, "CALLE DOS 2");
    // Another consignee chosen: "Aceptar" hands it back, "Cancelar" the one handed in.
    c.MuestraConsignatario("SUCURSAL");
    EXPECT_EQ(c.Aceptar(), 102);
    EXPECT_EQ(c.labels().calle, "CALLE TRES 3");
    EXPECT_EQ(c.Cancelar(), 101);
    c.MuestraConsignatario("NINGUNA");
    EXPECT_EQ(c.Aceptar(), 0);

    // A stored id not listed: the first row is shown and handed back.
    c.ConsignatarioId = 100;
    c.Show();
    EXPECT_EQ(c.combo_text(), "BODEGA");
    EXPECT_EQ(c.Aceptar(), 101);
    EXPECT_EQ(c.Cancelar(), 100);

    // No consignee handed in: nothing chosen yet.
    c.ConsignatarioId = 0;
    c.Show();
    EXPECT_EQ(c.combo_text(), "");
    EXPECT_EQ(c.Aceptar(), 0);

    // A customer without other addresses: empty list, labels empty, the id stays.
    ConsigneeChoice none(transaction);
    none.IdCliente = 2;
    none.ConsignatarioId = 55;
    none.Show();
    none.MuestraConsignatario("BODEGA");
    EXPECT_TRUE(none.rows().empty());
    EXPECT_EQ(none.labels().rfc, "");
    EXPECT_EQ(none.Aceptar(), 55);
    EXPECT_EQ(none.Cancelar(), 55);
}

TEST_F(Visit, PriceLookupFilters) {
    PriceLookup p(transaction, 1);
    EXPECT_EQ(p.LimpiaYBusca().focus, SearchFocus::Clave);
    EXPECT_EQ(p.model().rowCount(), 0);  // both filters NULL
    struct Case {
        const char* clave;
        const char* nombre;
        bool impuesto, solo_exis;
        std::vector<std::int64_t> ids;
        SearchFocus focus;
    } cases[] = {
        {"", "%", false, false, {70, 60, 20, 50, 40, 10, 30}, SearchFocus::Nombre},
        {"", "%", false, true, {20, 10}, SearchFocus::Nombre},   // stock in warehouse 2 or 1
        {"cl", "", false, false, {20, 60}, SearchFocus::Clave},  // by key
        {"alt-", "", false, false, {10}, SearchFocus::Clave},    // alternate key
        // A key longer than 18 characters is cut to 18.
        {"CLAVELARGA-12345678XYZ", "", false, false, {60}, SearchFocus::Clave},
    };
    for (const Case& c : cases) {
        p.clave = c.clave;
        p.nombre = c.nombre;
        p.impuesto = c.impuesto;
        p.solo_con_existencia = c.solo_exis;
        const SearchStep step = p.BuscarPrecios();
        EXPECT_EQ(step.focus, c.focus) << c.clave << c.nombre;
        // Only a text that finds nothing says so.
        EXPECT_EQ(testing::texts(step.notices),
                  c.ids.empty() && (*c.clave || *c.nombre)
                      ? std::vector<std::string>{std::string(kSinArticulos)}
                      : std::vector<std::string>{})
            << c.clave << c.nombre;
        EXPECT_EQ(ids(p.model()), c.ids) << c.clave << c.nombre;
    }
    // Customer discount for one unit and the price of list 1, with or without tax.
    p.clave = "AB12";
    p.nombre.clear();
    p.impuesto = false;
    p.solo_con_existencia = false;
    p.BuscarPrecios();
    ASSERT_EQ(p.model().rowCount(), 1);
    EXPECT_EQ(p.model().text_value(0, "PRECIO_NETO"), "100.000000");
    EXPECT_EQ(p.model().text_value(0, "DESCUENTO").substr(0, 5), "14.50");  // 1 - .9 × .95
    EXPECT_EQ(p.model().text_value(0, "NOMBRE_ALMACEN_2"), "NORTE");
    p.impuesto = true;
    p.BuscarPrecios();
    EXPECT_EQ(p.model().text_value(0, "PRECIO_NETO"), "116.000000");
    EXPECT_EQ(p.model().headerData(7, Qt::Horizontal).toString(), QStringLiteral("Precio"));
    // Enter with a blank text does nothing; with a text the other box is cleared.
    EXPECT_EQ(p.enter_nombre("  ").focus, SearchFocus::Ninguno);
    EXPECT_EQ(p.enter_nombre("clav").focus, SearchFocus::Nombre);
    EXPECT_EQ(p.clave, "");
    EXPECT_EQ(ids(p.model()), (std::vector<std::int64_t>{60, 20}));
}

TEST_F(Visit, PriceLookupHandsTheArticleToTheEditorThatOpenedIt) {
    PriceLookup p(transaction, 1);
    p.LimpiaYBusca();
    // No current row: the window stays open.
    DocumentEditor& e = order();
    const PriceLookup::Named none = p.nombre_de(-1);
    EXPECT_FALSE(none.nombre);
    EXPECT_EQ(testing::texts(none.notices),
              std::vector<std::string>{std::string(kSeleccioneArticulo)});
    DocumentEditor::CaptureResult r = p.Agregar(-1, e);
    EXPECT_EQ(r.kind, DocumentEditor::CaptureKind::Nada);
    EXPECT_EQ(testing::texts(r.notices),
              std::vector<std::string>{std::string(kSeleccioneArticulo)});
    EXPECT_EQ(e.line_count(), 0);
    p.enter_nombre("MARTILLO");
    r = p.Agregar(0, e);
    EXPECT_EQ(r.kind, DocumentEditor::CaptureKind::Insertada);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET WHERE PEDIDO_ID = " +
                    std::to_string(e.document_id())),
              1);
    // From the quote editor the article goes to the quote.
    DocumentEditor quote(kCotizacion, transaction, values);
    quote.IdCliente = 1;
    quote.InicializaDocumento();
    r = p.Agregar(0, quote);
    EXPECT_EQ(r.kind, DocumentEditor::CaptureKind::Insertada);
    EXPECT_EQ(quote.line_count(), 1);
    EXPECT_EQ(e.line_count(), 1);
}

TEST_F(Visit, ArticleSearchFilters) {
    struct Case {
        const char* clave;
        const char* nombre;
        const char* sustituir;
        bool filtro;  // "Aplicar Filtro" instead of Enter
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"", "", "N", false, {}},                           // both NULL: nothing
        {"", "", "N", true, {10, 70, 20, 60, 50, 40, 30}},  // "%%": everything, key order
        {"", "clav acero", "N", false, {}},                 // the blank must match a blank
        {"", "clav acero", "S", false, {60}},               // the blank becomes "%"
        {"", "cla", "N", false, {60, 20}},                  // by name, name order
        {"b", "", "N", false, {10, 30}},                    // keys, principal key order
        {"CLAVELARGA-12345678XYZ", "", "N", false, {60}},   // cut to 18
    };
    for (const Case& c : cases) {
        values.settings.SustituirEspaciosBusqueda = c.sustituir;
        ArticleSearch s(transaction, values);
        s.clave = c.clave;
        s.nombre = c.nombre;
        const Notices shown = c.filtro ? s.AplicarFiltro() : s.Show().notices;
        EXPECT_EQ(ids(s.model()), c.ids) << c.clave << "|" << c.nombre << "|" << c.sustituir;
        // A search for a text that finds nothing says so; the first, empty search does not.
        const bool typed = c.filtro || *c.clave || *c.nombre;
        EXPECT_EQ(testing::texts(shown), typed && c.ids.empty()
                                             ? std::vector<std::string>{std::string(kSinArticulos)}
                                             : std::vector<std::string>{})
            << c.nombre;
    }
    // Columns by MostExistencia; the last search kept even when the paste button is hidden.
    values.settings.MostExistencia = "N";
    values.settings.UsarUltimaBusqueda = "N";
    ArticleSearch s(transaction, values);
    EXPECT_EQ(s.model().columnCount(), 4);
    EXPECT_FALSE(s.warehouses_visible());
    s.enter_nombre("tor");
    EXPECT_EQ(values.UltimaBusqueda, "tor");
    EXPECT_FALSE(s.paste_visible());
    s.nombre = "otro";
    s.AplicarFiltro();
    EXPECT_EQ(values.UltimaBusqueda, "tor");  // the filter keeps it
    s.PegarBusqueda();
    EXPECT_EQ(s.nombre, "tor");
    values.settings.MostExistencia = "S";
    ArticleSearch w(transaction, values);
    EXPECT_EQ(w.model().columnCount(), 7);
    EXPECT_EQ(w.model().headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Existencia\nDisponible 1"));
    EXPECT_EQ(w.model().headerData(6, Qt::Horizontal).toString(), QStringLiteral("Precio"));
}

// Article names match blind to case and accents in the search, the prices lookup and the
// editor's capture; keys as before.
TEST_F(Visit, ArticleNamesMatchWithoutCaseOrAccents) {
    transaction.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
        "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP) VALUES (80, 'Café Molido Ñandú', 'CM80', 'A', "
        "'General', 10, 11.6)");
    struct Case {
        const char* clave;
        const char* nombre;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"", "cafe", {80}},          {"", "CAFÉ MOL", {80}}, {"", "ñandu", {80}},
        {"", "NANDÚ", {80}},         {"", "molido", {80}},   {"", "cafe ñ", {}},
        {"", "café molido ñ", {80}}, {"cm8", "", {80}},      {"café", "", {}},
    };
    values.settings.SustituirEspaciosBusqueda = "N";
    for (const Case& c : cases) {
        ArticleSearch s(transaction, values);
        s.clave = c.clave;
        s.nombre = c.nombre;
        s.Show();
        EXPECT_EQ(ids(s.model()), c.ids) << c.clave << "|" << c.nombre;
        PriceLookup p(transaction, 1);
        p.clave = c.clave;
        p.nombre = c.nombre;
        p.BuscarPrecios();
        EXPECT_EQ(ids(p.model()), c.ids) << c.clave << "|" << c.nombre;
    }
    DocumentEditor& e = order();
    EXPECT_EQ(e.CapturaArticulo("cafe molido nandu", false).kind,
              DocumentEditor::CaptureKind::Insertada);
    ASSERT_EQ(e.lines().size(), 1u);
    EXPECT_EQ(e.lines().at(0).articulo_id, 80);
    transaction.rollback();
}

// Every post of an order's header, the totals too, needs its warehouse when warehouses are
// synchronised.
TEST_F(Visit, OrderHeaderPostsNeedTheWarehouse) {
    DocumentEditor& e = order();
    values.settings.SincronizarAlmacenes = "S";
    const std::string almacen(kAlmacenIncorrecto);
    struct Case {
        const char* post;
        std::function<EditorOutcome()> run;
        std::vector<std::string> messages;
    } cases[] = {
        {"totales", [&] { return e.CalculaTotales(); }, {almacen, std::string(kErrorTotal)}},
        {"orden de compra", [&] { return e.set_orden_compra("OC-1"); }, {almacen}},
        {"sustituir", [&] { return e.set_sustituir(true); }, {almacen}},
        {"consignatario", [&] { return e.set_consignatario(101); }, {almacen}},
        {"sin almacen", [&] { return e.set_almacen(""); }, {almacen}},
    };
    for (const Case& c : cases) {
        const EditorOutcome refused = c.run();
        EXPECT_FALSE(refused.done) << c.post;
        EXPECT_EQ(testing::texts(refused.notices), c.messages) << c.post;
    }
    const DocumentHeader refused = e.header();
    EXPECT_EQ(refused.orden_compra, "");
    EXPECT_FALSE(refused.cambiar_impuesto);
    EXPECT_FALSE(refused.dir_consig_id);
    // Without the setting every post goes through.
    values.settings.SincronizarAlmacenes = "N";
    for (const Case& c : cases) {
        const EditorOutcome posted = c.run();
        EXPECT_TRUE(posted.done) << c.post;
        EXPECT_EQ(testing::texts(posted.notices), std::vector<std::string>{}) << c.post;
    }
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(e.header().orden_compra, "OC-1");
    transaction.rollback();
}

// Stock and the price of list 1 as amounts; no price in the list shows nothing.
TEST_F(Visit, ArticleSearchShowsStockAndPriceAsAmounts) {
    transaction.start();
    transaction.execute(
        "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_3 = 1234.5 WHERE "
        "ARTICULO_ID = 10");
    values.settings.MostExistencia = "S";
    struct Case {
        const char* civa;
        std::int64_t articulo;
        QStringList shown;  // stock 1 to 3, price
    } cases[] = {
        {"N", 10, {"7.00", "0.00", "1,234.50", "100.00"}},
        {"S", 10, {"7.00", "0.00", "1,234.50", "116.00"}},
        {"S", 70, {"", "", "", ""}},  // no stock rows either
        {"N", 70, {"", "", "", "5.00"}},
    };
    for (const Case& c : cases) {
        values.settings.PrecioUnitarioCIva = c.civa;
        ArticleSearch s(transaction, values);
        s.nombre = "%";
        s.Show();
        const int row = s.model().find_row("ARTICULO_ID", c.articulo);
        ASSERT_GE(row, 0);
        QStringList shown;
        for (int col = 3; col < 7; ++col)
            shown << s.model().index(row, col).data().toString();
        EXPECT_EQ(shown, c.shown) << c.civa << " " << c.articulo;
    }
    transaction.rollback();
}

TEST_F(Visit, ArticleSearchHandOver) {
    ArticleSearch s(transaction, values);
    DocumentEditor& e = order();
    s.unidades_iniciales = d("3");
    s.nombre = "%";
    s.Show();
    const int clavo = s.model().find_row("ARTICULO_ID", 60);
    const int martillo = s.model().find_row("ARTICULO_ID", 10);
    // Double click: for the editor to insert.
    EXPECT_FALSE(s.DevuelveArticulo(-1));
    ASSERT_TRUE(s.DevuelveArticulo(martillo));
    EXPECT_TRUE(s.inserta());
    s.hand_to(e);
    EXPECT_EQ(e.IdArticulo, 10);
    EXPECT_EQ(e.ClaveCaptura, "AB12");
    // "Seleccionar artículo": the line editor with the sale factor or the units handed in.
    LineEditor line(e);
    line.line_id = 99;
    ASSERT_TRUE(s.AbrePartida(clavo));
    EXPECT_FALSE(s.inserta());
    s.hand_to(line, 1);
    EXPECT_EQ(line.unidades_iniciales, d("12"));
    EXPECT_EQ(line.line_id, 0);
    EXPECT_EQ(line.clave, "CLAVELARGA-123456789");
    ASSERT_TRUE(s.AbrePartida(martillo));
    s.hand_to(line, 1);
    EXPECT_EQ(line.unidades_iniciales, d("3"));
    // Closing: the units back to 1; after a component replacement the next search is for a
    // line again.
    s.modo = ArticleSearch::Mode::Reemplazo;
    ASSERT_TRUE(s.AbrePartida(martillo));
    EXPECT_EQ(s.picked()->nombre, "MARTILLO");
    s.Cerrar();
    EXPECT_EQ(s.unidades_iniciales, d("1"));
    EXPECT_EQ(s.modo, ArticleSearch::Mode::Partida);
}

TEST_F(Visit, QuickCaptureAddsEverythingOrNothing) {
    DocumentEditor& e = order();
    ASSERT_EQ(e.CapturaArticulo("2*AB12", true).kind, DocumentEditor::CaptureKind::Insertada);
    const DocumentLine before = e.lines().at(0);
    QuickCapture q(e);
    q.search().nombre = "%";
    q.Show();
    EXPECT_EQ(q.search().model().columnCount(), 8);
    ASSERT_TRUE(q.set_cantidad(10, "20"));  // to the existing line: 22 units
    ASSERT_TRUE(q.set_cantidad(20, "8"));   // factor 5: 10
    ASSERT_TRUE(q.set_cantidad(50, "1"));   // no price: refused
    EXPECT_FALSE(q.set_cantidad(60, "x"));
    EXPECT_FALSE(q.set_cantidad(60, "-1"));
    // The last article fails: nothing of the others stays; the quantities stay typed.
    const EditorOutcome refused = q.AgregaArticulosCapturados();
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(testing::texts(refused.notices),
              std::vector<std::string>{
                  "El artículo DESARMADOR y la lista de precio General no tiene precio."});
    ASSERT_EQ(e.lines().size(), 1u);
    EXPECT_EQ(e.lines().at(0).unidades, d("2"));
    EXPECT_EQ(q.cantidad(20), d("8"));
    // Without it, the retry adds each quantity once; pressing again adds nothing more.
    ASSERT_TRUE(q.set_cantidad(50, ""));
    const EditorOutcome added = q.AgregaArticulosCapturados();
    EXPECT_TRUE(added.done);
    EXPECT_EQ(testing::texts(added.notices), std::vector<std::string>{});
    EXPECT_TRUE(q.cantidades().empty());
    EXPECT_TRUE(q.AgregaArticulosCapturados().done);
    const std::vector<DocumentLine> lines = e.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].unidades, d("22"));
    EXPECT_EQ(lines[0].precio_unitario, before.precio_unitario);  // prices kept
    EXPECT_EQ(lines[0].pctje_vol, d("2"));                        // discounts for 22 units
    EXPECT_EQ(lines[0].total_neto,
              line_amount(d("22"), before.precio_unitario, lines[0].pctje_dscto));
    EXPECT_EQ(lines[1].articulo_id, 20);
    EXPECT_EQ(lines[1].unidades, d("10"));
    EXPECT_EQ(lines[1].precio_unitario, d("10"));  // list "Ruta"
    EXPECT_EQ(e.header().importe_neto, lines[0].total_neto + lines[1].total_neto);

    // Added to an existing line of a sale-factor article: 10 + 8 = 18, raised to 20.
    q.set_cantidad(20, "8");
    EXPECT_TRUE(q.AgregaArticulosCapturados().done);
    EXPECT_EQ(e.lines().at(1).unidades, d("20"));
    // A search drops the typed quantities; the filter keeps them.
    q.set_cantidad(60, "1");
    q.AplicarFiltro();
    EXPECT_EQ(q.cantidad(60), d("1"));
    q.enter_nombre("clav");
    EXPECT_TRUE(q.cantidades().empty());
}

TEST_F(Visit, QuickCaptureTakesBackALinePricedAtZero) {
    // Tax-inclusive unit prices: "CINTA GRIS" has no tax price (-1), so its unit price is 0.
    values.settings.PrecioUnitarioCIva = "S";
    DocumentEditor& e = order();
    QuickCapture q(e);
    q.Show();
    q.set_cantidad(70, "1");
    Notices shown;
    EXPECT_EQ(q.InsertaPartidaRapida(70, "CG70", d("1"), shown), "Indique un precio correcto.");
    EXPECT_EQ(testing::texts(shown), std::vector<std::string>{std::string(kPrecioCorrecto)});
    EXPECT_EQ(e.line_count(), 0);
    EXPECT_FALSE(q.AgregaArticulosCapturados().done);
    EXPECT_EQ(e.line_count(), 0);
    // A refused credit stops the capture and keeps nothing.
    transaction.execute("UPDATE KXRUTA_CLIENTES SET SALDO_VENCIDO = 50 WHERE CLIENTE_ID = 1");
    q.set_cantidad(70, "");
    q.set_cantidad(10, "1");
    const EditorOutcome credit = q.AgregaArticulosCapturados();
    EXPECT_FALSE(credit.done);
    ASSERT_EQ(credit.notices.size(), 1u);
    EXPECT_EQ(credit.notices.at(0).text.substr(0, 39), "No es posible continuar, saldo vencido.");
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(e.line_count(), 0);
}

// The warehouse of a new order: the customer's last one, the agent's last one, the marked one,
// the only one.
TEST_F(Visit, NewOrderStartsWithTheWarehouseOfTheCustomerOrOfTheAgent) {
    values.settings.SincronizarAlmacenes = "S";
    transaction.start();
    struct Case {
        std::vector<std::string> setup;
        std::optional<std::int64_t> almacen;
    } cases[] = {
        {{"DELETE FROM KXRUTA_ALMACENES"}, std::nullopt},
        {{"INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV) VALUES (1, 'UNO', 'U')"},
         1},
        {{"INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL) VALUES (2, "
          "'DOS', 'D', 'S')"},
         2},
        {{"INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PREDET) VALUES "
          "(3, 'TRES', 'T', 'S')"},
         3},
        // The agent's last order, of another customer.
        {{"INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, ALMACEN_ID, "
          "ESTATUS) VALUES (801, '2026-12-01', 'X1', 2, 1, 'N')"},
         1},
        // The customer's own last order comes first.
        {{"INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, ALMACEN_ID, "
          "ESTATUS) VALUES (802, '2026-11-01', 'X2', 1, 2, 'N')"},
         2},
    };
    for (const Case& c : cases) {
        // Only the orders of the case: a new order is the agent's last one for the next.
        transaction.execute("DELETE FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID < 800 OR PEDIDO_ID > 899");
        for (const std::string& sql : c.setup)
            transaction.execute(sql);
        const DocumentHeader h = order().header();
        EXPECT_EQ(h.almacen_id, c.almacen) << (c.setup.empty() ? "" : c.setup.back());
    }
    // An order without one (converted before warehouses were synchronised) takes it when it is
    // opened.
    transaction.execute("UPDATE KXRUTA_PEDIDOS SET ALMACEN_ID = NULL WHERE PEDIDO_ID = 802");
    editor = std::make_unique<DocumentEditor>(kPedido, transaction, values);
    editor->set_document_id(802);
    editor->InicializaDocumento();
    EXPECT_EQ(editor->header().almacen_id, 2);  // the last new order of the customer
    values.settings.SincronizarAlmacenes = "N";
    EXPECT_EQ(order().header().almacen_id, std::nullopt);
    transaction.rollback();
}

}  // namespace
}  // namespace velmor::client::sales
