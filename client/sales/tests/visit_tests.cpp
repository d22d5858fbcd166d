// The visit's windows as plain classes on a local database: the consignee choice, the prices and
// stock lookup, the article search with its hand-over, the quick capture and the visit hub.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/sales/article_search.h"
#include "client/sales/consignee_choice.h"
#include "client/sales/document_lists.h"
#include "client/sales/quick_capture.h"
#include "client/sales/visit_hub.h"
#include "platform/ui/messages.h"
#include "sales_fixture.h"
#include "testing/local_suite.h"

namespace velmor::client::sales {
namespace {

Decimal d(std::string_view s) {
    return Decimal::parse_or_throw(s);
}

std::int64_t scalar(db::Transaction& t, const std::string& sql) {
    db::Statement s(t, sql);
    s.open();
    return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
}

// The fixture and, beside it, stock, consignees, reasons and a second customer.
const std::vector<std::string> kVisitFixture = {
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_1 = 0, EXISTENCIA_ALM_2 = 0, EXISTENCIA_ALM_3 = "
    "0, NOMBRE_ALMACEN_1 = 'CENTRAL', NOMBRE_ALMACEN_2 = 'NORTE', NOMBRE_ALMACEN_3 = 'SUR'",
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_2 = 4 WHERE ARTICULO_ID = 20",
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_1 = 7 WHERE ARTICULO_ID = 10",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, APLICAR_FACTOR_VENTA, FACTOR_VENTA) VALUES (60, "
    "'CLAVO ACERO GALV', 'CLAVELARGA-123456789', 'A', 'General', 3, 3.48, 'S', 12)",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP) VALUES (70, 'CINTA GRIS', 'CG70', 'A', 'General', "
    "5, -1)",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (100, 1, 'MATRIZ', 'AV. UNO 1', 'RFC1', 'S')",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (101, 1, 'BODEGA', 'CALLE DOS 2', 'RFC2', 'N')",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (102, 1, 'SUCURSAL', 'CALLE TRES 3', 'RFC3', 'N')",
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ESTATUS, CREDITO_DISPONIBLE, "
    "SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (2, 'CLIENTE DOS', 'A', 1000, 0, 0)",
    "UPDATE KXRUTA_CLIENTES SET ESTATUS = 'A' WHERE CLIENTE_ID = 1",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (5, "
    "'Sin dinero', 'C')",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (6, "
    "'Tiene surtido', 'P')",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (7, "
    "'Cerrado', 'P')",
};

class Visit : public testkit::LocalDatabaseSuite<Visit, testing::kFixture> {
  protected:
    static void SetUpTestSuite() {
        LocalDatabaseSuite::SetUpTestSuite();
        db::Transaction t(local_->attachment());
        for (const std::string& sql : kVisitFixture)
            t.execute(sql);
        t.commit();
    }

    DocumentEditor& order(std::int64_t visita = 0) {
        editor = std::make_unique<DocumentEditor>(kPedido, transaction, values);
        editor->IdCliente = 1;
        editor->IdVisita = visita;
        editor->InicializaDocumento();
        return *editor;
    }
    std::int64_t count(const std::string& sql) { return scalar(transaction, sql); }
    // What another transaction sees: what was committed.
    std::int64_t committed(const std::string& sql) {
        db::Transaction other(local_->attachment());
        return scalar(other, sql);
    }
    static QStringList texts(const ui::QueryModel& m, std::string_view field) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << QString::fromStdString(m.text_value(r, field));
        return out;
    }
    template <class Model>
    static std::vector<std::int64_t> ids(const Model& m) {
        std::vector<std::int64_t> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out.push_back(m.int_value(r, "ARTICULO_ID").value_or(0));
        return out;
    }

    db::Transaction transaction{local_->attachment()};
    ProgramValues values;
    ui::MessageRecorder messages;
    std::unique_ptr<DocumentEditor> editor;
};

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
    EXPECT_EQ(p.LimpiaYBusca(), SearchFocus::Clave);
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
        EXPECT_EQ(p.BuscarPrecios(), c.focus) << c.clave << c.nombre;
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
    EXPECT_EQ(p.enter_nombre("  "), SearchFocus::Ninguno);
    EXPECT_EQ(p.enter_nombre("clav"), SearchFocus::Nombre);
    EXPECT_EQ(p.clave, "");
    EXPECT_EQ(ids(p.model()), (std::vector<std::int64_t>{60, 20}));
}

TEST_F(Visit, PriceLookupHandsTheArticleToTheEditorThatOpenedIt) {
    PriceLookup p(transaction, 1);
    p.LimpiaYBusca();
    // No current row: the window stays open.
    DocumentEditor& e = order();
    EXPECT_FALSE(p.Agregar(-1, e).has_value());
    EXPECT_EQ(messages.last(), std::string(kSeleccioneArticulo));
    p.enter_nombre("MARTILLO");
    auto r = p.Agregar(0, e);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, DocumentEditor::CaptureKind::Insertada);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET WHERE PEDIDO_ID = " +
                    std::to_string(e.IdDocumento)),
              1);
    // From the quote editor the article goes to the quote.
    DocumentEditor quote(kCotizacion, transaction, values);
    quote.IdCliente = 1;
    quote.InicializaDocumento();
    r = p.Agregar(0, quote);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, DocumentEditor::CaptureKind::Insertada);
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
        if (c.filtro)
            s.AplicarFiltro();
        else
            s.Show();
        EXPECT_EQ(ids(s.model()), c.ids) << c.clave << "|" << c.nombre << "|" << c.sustituir;
        // A search for a text that finds nothing says so; the first, empty search does not.
        const bool typed = c.filtro || *c.clave || *c.nombre;
        EXPECT_EQ(messages.last(), typed && c.ids.empty() ? std::string(kSinArticulos) : "")
            << c.nombre;
        messages.clear();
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
    messages.clear();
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
        std::function<bool()> run;
        std::vector<std::string> messages;
    } cases[] = {
        {"totales", [&] { return e.CalculaTotales(); }, {almacen, std::string(kErrorTotal)}},
        {"orden de compra", [&] { return e.set_orden_compra("OC-1"); }, {almacen}},
        {"sustituir", [&] { return e.set_sustituir(true); }, {almacen}},
        {"consignatario", [&] { return e.set_consignatario(101); }, {almacen}},
        {"sin almacen", [&] { return e.set_almacen(""); }, {almacen}},
    };
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_FALSE(c.run()) << c.post;
        EXPECT_EQ(messages.texts(), c.messages) << c.post;
    }
    const DocumentHeader refused = e.header();
    EXPECT_EQ(refused.orden_compra, "");
    EXPECT_FALSE(refused.cambiar_impuesto);
    EXPECT_FALSE(refused.dir_consig_id);
    // Without the setting every post goes through.
    values.settings.SincronizarAlmacenes = "N";
    messages.clear();
    for (const Case& c : cases)
        EXPECT_TRUE(c.run()) << c.post;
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
    EXPECT_FALSE(q.AgregaArticulosCapturados());
    EXPECT_EQ(messages.last(),
              "El artículo DESARMADOR y la lista de precio General no tiene precio.");
    ASSERT_EQ(e.lines().size(), 1u);
    EXPECT_EQ(e.lines().at(0).unidades, d("2"));
    EXPECT_EQ(q.cantidad(20), d("8"));
    // Without it, the retry adds each quantity once; pressing again adds nothing more.
    ASSERT_TRUE(q.set_cantidad(50, ""));
    messages.clear();
    EXPECT_TRUE(q.AgregaArticulosCapturados());
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(q.cantidades().empty());
    EXPECT_TRUE(q.AgregaArticulosCapturados());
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
    EXPECT_TRUE(q.AgregaArticulosCapturados());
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
    EXPECT_EQ(q.InsertaPartidaRapida(70, "CG70", d("1")), "Indique un precio correcto.");
    EXPECT_EQ(messages.last(), std::string(kPrecioCorrecto));
    EXPECT_EQ(e.line_count(), 0);
    EXPECT_FALSE(q.AgregaArticulosCapturados());
    EXPECT_EQ(e.line_count(), 0);
    // A refused credit stops the capture and keeps nothing.
    transaction.execute("UPDATE KXRUTA_CLIENTES SET SALDO_VENCIDO = 50 WHERE CLIENTE_ID = 1");
    q.set_cantidad(70, "");
    q.set_cantidad(10, "1");
    messages.clear();
    EXPECT_FALSE(q.AgregaArticulosCapturados());
    EXPECT_EQ(messages.texts().at(0).substr(0, 39), "No es posible continuar, saldo vencido.");
    EXPECT_EQ(e.line_count(), 0);
}

// The hub with fake windows that write what the real ones would into the visit's transaction.
class Hub : public Visit {
  protected:
    void SetUp() override {
        values.settings.AutCobros = "S";
        values.settings.UsarImpresora = "S";
        values.FechaOperacion = {{2026, 12, 19}, {}};
        hub.IdCliente = 1;
        hub.windows.pedido = [this](const VisitContext& v) -> std::int64_t {
            ++opened;
            if (!save_order)
                return 0;
            DocumentEditor e(kPedido, v.transaction, values);
            e.IdCliente = v.IdCliente;
            e.IdVisita = v.IdVisita;
            e.InicializaDocumento();
            e.CapturaArticulo("AB12", true);
            EXPECT_TRUE(e.Guardar());
            return e.IdDocumento;
        };
        hub.windows.cobro = [this](const VisitContext& v) -> std::int64_t {
            const std::int64_t id = GenDoctoId(v.transaction);
            v.transaction.execute(
                "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ESTATUS, "
                "VISITA_ID) VALUES (" +
                std::to_string(id) + ", '2026-12-19', 1, 250.50, 'N', " +
                std::to_string(v.IdVisita) + ")");
            return id;
        };
        hub.windows.imprime_ticket = [this](std::string_view plantilla, std::int64_t id) {
            printed.push_back(std::string(plantilla) + " " + std::to_string(id));
            if (print_fails)
                throw std::runtime_error("La impresora no responde.");
        };
    }
    void TearDown() override {
        hub.CierraTransaccion();
        db::Transaction t(local_->attachment());
        t.execute("DELETE FROM KXRUTA_VISITAS");
        t.execute("DELETE FROM KXRUTA_VISITAS_PEDIDOS_LIGAS");
        t.execute("DELETE FROM KXRUTA_PEDIDOS_DET");
        t.execute("DELETE FROM KXRUTA_PEDIDOS");
        t.execute("DELETE FROM KXRUTA_COBROS");
        t.execute("UPDATE KXRUTA_CLIENTES SET ESTATUS = 'A', SALDO_VENCIDO = 0");
        t.commit();
    }
    std::string visit_where() const { return " WHERE VISITA_ID = " + std::to_string(hub.IdVisita); }

    VisitHub hub{transaction, values};
    bool save_order = true;
    bool print_fails = false;
    int opened = 0;
    std::vector<std::string> printed;
};

TEST_F(Hub, CancelledVisitLeavesNoTrace) {
    hub.IniciaVisita();
    ASSERT_GT(hub.IdVisita, 0);
    EXPECT_TRUE(hub.cancelar_enabled());
    EXPECT_FALSE(hub.SalidaPermitida);
    const VisitRow v = hub.visita();
    EXPECT_EQ(v.nombre, "CLIENTE UNO");
    EXPECT_FALSE(v.inefectiva);
    EXPECT_FALSE(v.inefectiva2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE INEFECTIVA = 'N' AND INEFECTIVA2 "
                    "IS NULL"),
              1);
    EXPECT_TRUE(v.hora_inicio.has_value());
    hub.set_observaciones("Volver el lunes");
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 1);
    // An order the agent cancelled does not commit the visit either.
    save_order = false;
    hub.NuevoPedido();
    EXPECT_EQ(opened, 1);
    hub.CancelarYSalir();
    EXPECT_TRUE(hub.SalidaPermitida);
    hub.CierraTransaccion();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 0);
}

TEST_F(Hub, VisitWithAnOrderAndACollection) {
    hub.IniciaVisita();
    hub.NuevoPedido();
    EXPECT_FALSE(hub.cancelar_enabled());
    // Committed with the visit, its total and its link row; its ticket printed.
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND PEDIDOS_TOTAL = (SELECT IMPORTE_NETO + TOTAL_IMPUESTOS FROM "
                        "KXRUTA_PEDIDOS" +
                        where + ")"),
              1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].substr(0, 13), "TicketPedido ");
    // Checking "Inef. Ped:" on a visit with an order unchecks it.
    EXPECT_FALSE(hub.set_inefectiva2(true));
    EXPECT_FALSE(hub.visita().inefectiva2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where + " AND INEFECTIVA2 = 'N'"), 1);

    // "Guardar Visita" wants a collection, or the mark and its reason.
    messages.clear();
    EXPECT_FALSE(hub.GuardarVisita());
    EXPECT_EQ(messages.last(), std::string(kSinCobro));
    hub.NuevoCobro();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COBROS" + where), 1);
    EXPECT_EQ(hub.visita().cobros_total, d("250.50"));
    EXPECT_TRUE(hub.GuardarVisita());
    EXPECT_TRUE(hub.SalidaPermitida);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND COBROS_TOTAL = 250.50 AND HORA_FIN IS NOT NULL"),
              1);
}

TEST_F(Hub, VisitWithOnlyAReason) {
    hub.IniciaVisita();
    EXPECT_EQ(hub.motivos(MotivoTipo::Pedido).size(), 2u);
    EXPECT_EQ(hub.motivos(MotivoTipo::Pedido).front().motivo, "Cerrado");
    EXPECT_EQ(hub.motivos(MotivoTipo::Cobro).size(), 1u);
    EXPECT_TRUE(hub.set_inefectiva(true));
    EXPECT_TRUE(hub.set_inefectiva2(true));
    messages.clear();
    EXPECT_FALSE(hub.GuardarVisita());
    EXPECT_EQ(hub.focus(), VisitHub::Focus::Motivo);
    hub.set_motivo(5);
    EXPECT_FALSE(hub.GuardarVisita());
    EXPECT_EQ(hub.focus(), VisitHub::Focus::Motivo2);
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kIndiqueMotivo), std::string(kIndiqueMotivo)}));
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 0);
    hub.set_motivo2(6);
    EXPECT_TRUE(hub.GuardarVisita());
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND MOTIVO_INEFECTIVA_ID = 5 AND MOTIVO_INEFECTIVA2_ID = 6"),
              1);
}

TEST_F(Hub, WithoutCollectionRightsTheVisitIsIneffectiveInCollection) {
    values.settings.AutCobros = "N";
    hub.IniciaVisita();
    EXPECT_TRUE(hub.visita().inefectiva);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM KXRUTA_VISITAS" + visit_where() + " AND INEFECTIVA = 'S'"), 1);
    hub.NuevoCobro();
    EXPECT_EQ(messages.last(), std::string(kNoAutorizadoCobros));
    messages.clear();
    EXPECT_FALSE(hub.GuardarVisita());  // no reason for collection wanted, an order is
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kSinPedido)});
}

TEST_F(Hub, OrderRefusals) {
    struct Case {
        const char* estatus;  // nullptr: NULL
        const char* nuevo_cliente;
        const char* saldo_vencido;
        std::string message;  // empty: none
        int opened;
    } cases[] = {
        {"V", "S", "0", std::string(kSuspensionVentas), 0},
        {"C", "S", "0", std::string(kSuspensionCredito), 0},
        {"B", "S", "0", "", 0},
        {nullptr, "N", "0", "", 0},
        {nullptr, "S", "0", "", 1},
        {"A", "N", "75.5",
         "No es posible continuar, saldo vencido.\rSaldo Vencido: 75.50\rTotal Cobro  : 0.00", 0},
    };
    for (const Case& c : cases) {
        values.settings.NuevoCliente = c.nuevo_cliente;
        save_order = false;
        opened = 0;
        messages.clear();
        transaction.execute(std::string("UPDATE KXRUTA_CLIENTES SET ESTATUS = ") +
                            (c.estatus ? std::string("'") + c.estatus + "'" : "NULL") +
                            ", SALDO_VENCIDO = " + c.saldo_vencido + " WHERE CLIENTE_ID = 1");
        hub.IdVisita = 0;
        hub.IniciaVisita();
        // IniciaVisita rolled the update back: write it again in the visit.
        transaction.execute(std::string("UPDATE KXRUTA_CLIENTES SET ESTATUS = ") +
                            (c.estatus ? std::string("'") + c.estatus + "'" : "NULL") +
                            ", SALDO_VENCIDO = " + c.saldo_vencido + " WHERE CLIENTE_ID = 1");
        hub.NuevoPedido();
        EXPECT_EQ(opened, c.opened) << (c.estatus ? c.estatus : "NULL");
        EXPECT_EQ(messages.last(), c.message) << (c.estatus ? c.estatus : "NULL");
    }
}

TEST_F(Hub, SavedDocumentsStayCommitted) {
    hub.IniciaVisita();
    // A mark without its reason does not keep the order from being committed.
    EXPECT_TRUE(hub.set_inefectiva(true));
    hub.NuevoPedido();
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 1);
    // A print failure after the save: shown, the order stays, the visit goes on.
    print_fails = true;
    messages.clear();
    hub.NuevoPedido();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"La impresora no responde."});
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 2);
    EXPECT_TRUE(transaction.is_active());
    EXPECT_FALSE(hub.cancelar_enabled());
    EXPECT_FALSE(hub.SalidaPermitida);
    hub.CierraTransaccion();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 2);
    // No ticket without UsarImpresora.
    values.settings.UsarImpresora = "N";
    printed.clear();
    hub.IniciaVisita();
    hub.NuevoPedido();
    EXPECT_TRUE(printed.empty());
}

TEST_F(Hub, SavedQuoteCommitsTheVisitAndKeepsCancel) {
    hub.windows.cotizacion = [this](const VisitContext& v) -> std::int64_t {
        DocumentEditor e(kCotizacion, v.transaction, values);
        e.IdCliente = v.IdCliente;
        e.IdVisita = v.IdVisita;
        e.InicializaDocumento();
        e.CapturaArticulo("AB12", true);
        EXPECT_TRUE(e.Guardar());
        return e.IdDocumento;
    };
    hub.IniciaVisita();
    hub.Cotizacion();
    EXPECT_TRUE(hub.cancelar_enabled());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES"), 1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].substr(0, 17), "TicketCotizacion ");
    hub.CierraTransaccion();
    db::Transaction t(local_->attachment());
    t.execute("DELETE FROM KXRUTA_COTIZACIONES_DET");
    t.execute("DELETE FROM KXRUTA_COTIZACIONES");
    t.commit();
}

TEST_F(Hub, QuoteConvertedInTheVisitCountsForItWithTheDefaultWarehouse) {
    {
        db::Transaction t(local_->attachment());
        t.execute(
            "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, ES_PREDET) "
            "VALUES (7, 'CENTRAL', 'CEN', 'S', 'S')");
        t.execute(
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO, CLIENTE_ID, MONEDA_ID, "
            "IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (900, '1', 1, 1, 80, 12.8, 'N')");
        t.execute(
            "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
            "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, UNIDADES) VALUES (901, 900, 10, 'AB12', 80, "
            "92.8, 0, 80, 92.8, 1)");
        t.commit();
    }
    hub.windows.cotizaciones = [this](VisitHub& h) {
        ASSERT_TRUE(ConviertePedido(h.transaction(), 900, h.IdVisita, values.FechaOperacion.date));
    };
    values.settings.AutCobros = "N";
    hub.IniciaVisita();
    hub.Cotizaciones();
    EXPECT_EQ(hub.visita().pedidos_total, money("92.80"));
    const std::string where = visit_where();
    EXPECT_EQ(count("SELECT ALMACEN_ID FROM KXRUTA_PEDIDOS" + where), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 1);
    EXPECT_TRUE(hub.GuardarVisita()) << messages.last();
    EXPECT_EQ(
        committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where + " AND PEDIDOS_TOTAL = 92.80"), 1);
    db::Transaction t(local_->attachment());
    t.execute("DELETE FROM KXRUTA_COTIZACIONES_DET");
    t.execute("DELETE FROM KXRUTA_COTIZACIONES");
    t.execute("DELETE FROM KXRUTA_ALMACENES");
    t.commit();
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
    editor->IdDocumento = 802;
    editor->InicializaDocumento();
    EXPECT_EQ(editor->header().almacen_id, 2);  // the last new order of the customer
    values.settings.SincronizarAlmacenes = "N";
    EXPECT_EQ(order().header().almacen_id, std::nullopt);
    transaction.rollback();
}

}  // namespace
}  // namespace velmor::client::sales
