// Order upload and verification over loopback against the demo company.
#include <thread>

#include <gtest/gtest.h>

#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"

using namespace velmor;
using namespace velmor::server::testing;
using text::Decimal;

namespace {

// A component of a kit line, written as a SubDet element.
struct Component {
    std::int32_t articulo = 0;
    std::string unidades;
};

struct Line {
    std::int32_t articulo = 0;
    // Quantities and amounts are kept as text, so a test controls the exact characters sent,
    // including ones that do not read as a number, such as "1,250.00".
    std::string unidades;
    std::string precio;
    std::string dscto = "0";
    // Left empty for a normal line, which then gets an empty SubDetalles element.
    std::vector<Component> components;
};

// The fields of an order that the tests vary; order_xml() writes constants for the rest.
// kit_order() fills the first six by position, so their order here matters.
struct Order {
    std::string folio;
    std::int32_t cliente = 0;
    std::vector<Line> lines;
    std::string importe_neto = "0";
    std::string total_impuestos = "0";
    // When left empty, the order is stored with a NULL purchase order and a NULL date for it.
    std::string orden_compra;
    // With 0 the order goes to the agent's own warehouse.
    std::int32_t almacen = 0;
    // Only the capital "S" asks for the tax substitution; "N" and a small "s" do not.
    std::string sustituir = "N";
    std::string descripcion = "Pedido de ruta";  // as it stands in the XML text
};

std::string today() {
    return text::format_ddmmyyyy(text::now_local().date);
}

// Texts are put in without escaping, so a caller can send character references and entities as
// they stand. PedidoId is 1 in each order, even when a document holds several; the folio is what
// tells the orders apart.
std::string order_xml(const Order& o, std::int32_t moneda) {
    std::string x = "<Pedido><Enc><PedidoId>1</PedidoId><Fecha>" + today() + "</Fecha><Folio>" +
                    o.folio + "</Folio><ClienteId>" + std::to_string(o.cliente) +
                    "</ClienteId><OrdenCompra>" + o.orden_compra +
                    "</OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>" +
                    std::to_string(moneda) + "</MonedaId><Descripcion>" + o.descripcion +
                    "</Descripcion><ImporteNeto>" + o.importe_neto +
                    "</ImporteNeto><TotalImpuestos>" + o.total_impuestos +
                    "</TotalImpuestos><Estatus>P</Estatus><VisitaId>0</VisitaId>"
                    "<SustituirImpuesto>" +
                    o.sustituir + "</SustituirImpuesto><AlmacenId>" + std::to_string(o.almacen) +
                    "</AlmacenId><DirConsigId>0</DirConsigId></Enc><Detalles>";
    int pos = 0;
    for (const Line& l : o.lines) {
        // Positions start at 1. Of the four discounts only PctjeDscto varies, which lets
        // kit_order() work out the net amount from a single percentage.
        x += "<Det posicion=\"" + std::to_string(++pos) + "\"><ArticuloId>" +
             std::to_string(l.articulo) + "</ArticuloId><PrecioUnitario>" + l.precio +
             "</PrecioUnitario><PctjeDsctoPromo>0</PctjeDsctoPromo><PctjeDsctoVol>0"
             "</PctjeDsctoVol><PctjeDsctoCli>0</PctjeDsctoCli><PctjeDscto>" +
             l.dscto + "</PctjeDscto><Notas>nota ñ</Notas><Unidades>" + l.unidades +
             "</Unidades><SubDetalles>";
        for (const Component& c : l.components) {
            x += "<SubDet><ArticuloId>" + std::to_string(c.articulo) + "</ArticuloId><Unidades>" +
                 c.unidades + "</Unidades></SubDet>";
        }
        x += "</SubDetalles></Det>";
    }
    return x + "</Detalles></Pedido>";
}

class OrdersTest : public UploadsTest {
  protected:
    // The component lookups take the kit's id as their parameter, so the kit has to be found
    // before them.
    static void SetUpTestSuite() {
        UploadsTest::SetUpTestSuite();
        // The lowest currency id, kept in a static member. Documents name this value even if the
        // company's currencies change later.
        moneda = id("SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY MONEDA_ID");
        cliente =
            id("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
               "ORDER BY CLIENTE_ID");
        // The kit needs at least two components, because the next lookups take its first and
        // second one.
        kit =
            id("SELECT FIRST 1 A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_JUEGO = 'S' AND "
               "A.ES_ALMACENABLE = 'N' AND (SELECT COUNT(*) FROM JUEGOS_DET J "
               "WHERE J.ARTICULO_ID = A.ARTICULO_ID) >= 2 ORDER BY A.ARTICULO_ID");
        // Must have a tax assigned, so the orders carry a line whose tax is looked up.
        normal =
            id("SELECT FIRST 1 A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_JUEGO = 'N' AND EXISTS "
               "(SELECT 1 FROM IMPUESTOS_ARTICULOS I WHERE I.ARTICULO_ID = A.ARTICULO_ID) "
               "ORDER BY A.ARTICULO_ID");
        component1 =
            id("SELECT FIRST 1 COMPONENTE_ID FROM JUEGOS_DET WHERE ARTICULO_ID = ? "
               "ORDER BY JUEGO_DET_ID",
               {kit});
        // Uses the same ordering as the first component, so skipping one row gives the next
        // component of the same kit.
        component2 =
            id("SELECT FIRST 1 SKIP 1 COMPONENTE_ID FROM JUEGOS_DET WHERE ARTICULO_ID = ? "
               "ORDER BY JUEGO_DET_ID",
               {kit});
        // Printing has to be on for an order to be queued, and most tests here expect one queue
        // row for each order.
        execute("UPDATE KXRUTA_CONFIG SET VALOR = 'S' WHERE NOMBRE = 'HabilitarImpresionPedido'");
    }

    static std::string document(const std::vector<Order>& orders) {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Pedidos>";
        for (const Order& o : orders) {
            x += order_xml(o, moneda);
        }
        return x + "</Pedidos>";
    }
    static Reply upload(const std::vector<Order>& orders, const std::string& key = agent) {
        return post("InsertaPedidos", {upload_param(document(orders)), key});
    }

    // A kit of two components and a normal line; its amounts as the totals procedure gives.
    static Order kit_order(const std::string& folio) {
        // Positional initialisation up to the purchase order; warehouse, substitution and
        // description keep their defaults. The amounts start as "0" and are replaced once the
        // lines are summed.
        Order o{folio,
                cliente,
                {{kit, "2", "150.255", "5", {{component1, "1"}, {component2, "3"}}},
                 {normal, "3", "12.5", "10", {}}},
                "0",
                "0",
                ""};
        Decimal neto, impuestos;
        // Each line is brought to two decimals before it is added. Kit: 150.255 x 2 = 300.51, less
        // 5 % is 285.4845, kept as 285.48. Normal line: 12.5 x 3 = 37.50, less 10 % is 33.75. The
        // net amount is 319.23. Components add nothing, as they have no price of their own.
        for (const Line& l : o.lines) {
            const auto articulo = l.articulo;
            const Decimal gross = Decimal::multiply(Decimal::parse_or_throw(l.precio),
                                                    Decimal::parse_or_throw(l.unidades), 2);
            const Decimal net = Decimal::divide(
                Decimal::multiply(gross, Decimal::from_int(100) - Decimal::parse_or_throw(l.dscto),
                                  6),
                Decimal::from_int(100), 2);
            // An article may have several taxes, whose percentages are added. SUM over no rows is
            // NULL, so COALESCE turns an untaxed article into 0 and value() has something to
            // return.
            const Decimal pct = Decimal::parse_or_throw(
                scalar("SELECT COALESCE(SUM(I.PCTJE_IMPUESTO), 0) FROM IMPUESTOS_ARTICULOS IA "
                       "JOIN IMPUESTOS I ON I.IMPUESTO_ID = IA.IMPUESTO_ID "
                       "WHERE IA.ARTICULO_ID = ?",
                       {articulo})
                    .value());
            neto += net;
            // The tax is taken on the discounted net of the line: 33.75 at 16 % would give 540 /
            // 100 = 5.40.
            impuestos += Decimal::divide(Decimal::multiply(net, pct, 8), Decimal::from_int(100), 2);
        }
        o.importe_neto = neto.to_string();
        o.total_impuestos = impuestos.to_string();
        return o;
    }

    static std::int64_t orders_with(const std::string& folio) {
        return count("SELECT COUNT(*) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO = ?",
                     {folio});
    }
    // Counts component rows as well, so an order from kit_order() has four: the kit, its two
    // components and the normal line.
    static std::int64_t lines_of(const std::string& folio) {
        return count(
            "SELECT COUNT(*) FROM DOCTOS_VE_DET D JOIN DOCTOS_VE V ON V.DOCTO_VE_ID = "
            "D.DOCTO_VE_ID WHERE V.FOLIO = ?",
            {folio});
    }
    // Rows waiting in the print queue for the order; it depends on the setting switched on in the
    // set-up.
    static std::int64_t queued(const std::string& folio) {
        return count(
            "SELECT COUNT(*) FROM KXRUTA_PEDIDOS_PROCESAR Q JOIN DOCTOS_VE V ON "
            "V.DOCTO_VE_ID = Q.DOCTO_VE_ID WHERE V.FOLIO = ?",
            {folio});
    }
    static Reply verify(const std::string& folio, const std::string& key = agent) {
        return post("VerificaPedido", {folio, key});
    }
    // The verification's answer for an order that is found: its total in Mensaje1 and "S" in
    // Mensaje2. The whole body is compared, so the empty elements count too.
    static std::string stored_reply(const std::string& amount) {
        return "<RespuestaGenerica><Mensaje1>" + amount +
               "</Mensaje1><Mensaje2>S</Mensaje2><Mensaje3></Mensaje3><Mensaje4></Mensaje4>"
               "<Error></Error></RespuestaGenerica>";
    }
    static inline const std::string kNotStored =
        "<RespuestaGenerica><Mensaje1>0</Mensaje1><Mensaje2>N</Mensaje2><Mensaje3></Mensaje3>"
        "<Mensaje4></Mensaje4><Error></Error></RespuestaGenerica>";

    static inline std::int32_t moneda = 0, cliente = 0, kit = 0, normal = 0, component1 = 0,
                               component2 = 0;
};

// Follows two orders of one document through the tables an upload writes, then verifies them and
// sends the document again. Tests use folios of their own because they share the company database,
// and an order already stored would not be written a second time.
TEST_F(OrdersTest, TwoOrdersWithKitsAreStoredAppliedQueuedAndVerified) {
    const Order a = kit_order("RT0000001");
    const Order b = kit_order("RT0000002");
    const Reply r = upload({a, b});
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.body, "1");

    for (const Order& o : {a, b}) {
        SCOPED_TRACE(o.folio);
        EXPECT_EQ(orders_with(o.folio), 1);
        EXPECT_EQ(scalar("SELECT APLICADO FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}), "S");
        EXPECT_EQ(scalar("SELECT IMPORTE_NETO FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}),
                  o.importe_neto);
        EXPECT_EQ(scalar("SELECT TOTAL_IMPUESTOS FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}),
                  o.total_impuestos);
        // The document sends DirConsigId 0, and the order then takes the customer's principal
        // address.
        EXPECT_EQ(scalar("SELECT DIR_CLI_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}),
                  scalar("SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = ? AND "
                         "ES_DIR_PPAL = 'S'",
                         {cliente}));
        // Empty elements are not stored as empty text: the purchase order and its date are NULL,
        // and the delivery date falls back to the order's date.
        EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO = ? AND ORDEN_COMPRA IS NULL "
                        "AND FECHA_ORDEN_COMPRA IS NULL AND FECHA_VIGENCIA_ENTREGA = FECHA",
                        {o.folio}),
                  1);
        EXPECT_EQ(lines_of(o.folio), 4);
        // Roles in insertion order: kit, its two components, the normal line.
        std::string roles;
        // Begun after the upload was answered, so the rows it committed are visible to this
        // transaction.
        db::Transaction tr(server().db());
        db::Statement q(tr,
                        "SELECT D.ROL, D.UNIDADES, D.PRECIO_UNITARIO, D.PCTJE_DSCTO, "
                        "D.PRECIO_TOTAL_NETO, D.POSICION, D.NOTAS FROM DOCTOS_VE_DET D "
                        "JOIN DOCTOS_VE V ON V.DOCTO_VE_ID = D.DOCTO_VE_ID WHERE V.FOLIO = ? "
                        "ORDER BY D.DOCTO_VE_DET_ID");
        q.set(0, o.folio);
        q.open();
        while (q.fetch()) {
            // The last character added is the role of the current row, which the conditions below
            // test, while the whole string gives the sequence checked after the loop.
            roles += q.get_text(0).value();
            // The line keeps 3 x 12.5 = 37.50 next to its 10 % discount, while the header's net
            // amount, checked above, counts this line as 33.75.
            if (roles.back() == 'N') {
                EXPECT_EQ(q.get_text(1), "3.00000");
                EXPECT_EQ(q.get_text(2), "12.500000");
                EXPECT_EQ(q.get_text(3), "10.000000");
                EXPECT_EQ(q.get_text(4), "37.50");  // the discount is not taken off
                EXPECT_EQ(q.get_text(6), "nota ñ");
            }
            // Components carry no price or position; the amount belongs to the kit's line.
            if (roles.back() == 'C') {
                EXPECT_EQ(q.get_text(2), "0.000000");
                EXPECT_EQ(q.get_text(4), "0.00");
                EXPECT_EQ(q.get_int32(5), 0);
            }
        }
        EXPECT_EQ(roles, "JCCN");
        // The kit's line has one row here for each of its two components.
        EXPECT_EQ(count("SELECT COUNT(*) FROM SUB_MOVTOS_VE S JOIN DOCTOS_VE_DET D ON "
                        "D.DOCTO_VE_DET_ID = S.DOCTO_VE_DET_ID JOIN DOCTOS_VE V ON "
                        "V.DOCTO_VE_ID = D.DOCTO_VE_ID WHERE V.FOLIO = ? AND D.ROL = 'J'",
                        {o.folio}),
                  2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM LIBRES_PED_VE L JOIN DOCTOS_VE V ON "
                        "V.DOCTO_VE_ID = L.DOCTO_VE_ID WHERE V.FOLIO = ?",
                        {o.folio}),
                  1);
        EXPECT_EQ(queued(o.folio), 1);

        const Decimal total =
            Decimal::parse_or_throw(o.importe_neto) + Decimal::parse_or_throw(o.total_impuestos);
        // The reply gives the total without trailing zeros. "370.30" becomes "370.3"; "370.00"
        // becomes "370." and then "370". The loop stops at the point, so the zeros of the whole
        // part stay, provided the text has a point.
        std::string amount = total.to_string();
        while (amount.back() == '0')
            amount.pop_back();
        if (amount.back() == '.')
            amount.pop_back();
        EXPECT_EQ(verify(o.folio).body, stored_reply(amount));
    }

    // Sending the document again stores nothing and queues nothing.
    EXPECT_EQ(upload({a, b}).body, "1");
    // The second upload is also answered "1": orders already stored count as success, so a client
    // that lost the first reply can send again.
    for (const Order& o : {a, b}) {
        EXPECT_EQ(orders_with(o.folio), 1);
        EXPECT_EQ(lines_of(o.folio), 4);
        EXPECT_EQ(queued(o.folio), 1);
    }
}

// The order is stored in each case; the setting decides only whether it is queued for printing.
TEST_F(OrdersTest, PrintFlagQueuesOnlyWithAPositiveRowAndS) {
    struct Case {
        const char* name;
        const char* setup;  // run before the upload
        std::int64_t queued;
    };
    // The cases build on each other's changes to one settings row, so their order matters. The
    // fourth gives the row id 0, and the last deletes it, after which an UPDATE would find nothing
    // to change.
    const Case cases[] = {
        {"S", "UPDATE KXRUTA_CONFIG SET VALOR = 'S' WHERE NOMBRE = 'HabilitarImpresionPedido'", 1},
        {"N", "UPDATE KXRUTA_CONFIG SET VALOR = 'N' WHERE NOMBRE = 'HabilitarImpresionPedido'", 0},
        {"lower s",
         "UPDATE KXRUTA_CONFIG SET VALOR = 's' WHERE NOMBRE = 'HabilitarImpresionPedido'", 0},
        {"row 0",
         "UPDATE KXRUTA_CONFIG SET VALOR = 'S', ELEMENTO_ID = 0 "
         "WHERE NOMBRE = 'HabilitarImpresionPedido'",
         0},
        {"no row", "DELETE FROM KXRUTA_CONFIG WHERE NOMBRE = 'HabilitarImpresionPedido'", 0},
    };
    // Read before the cases run, as they overwrite the id and then delete the row; the end of the
    // test needs it to put the row back.
    const std::int32_t row =
        id("SELECT ELEMENTO_ID FROM KXRUTA_CONFIG WHERE NOMBRE = 'HabilitarImpresionPedido'");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        execute(c.setup);
        // The counter makes a new folio for each case: RT0000510, RT0000520 and so on. A repeated
        // folio would be taken as already stored, and the case would test nothing.
        const Order o = kit_order("RT00005" + std::to_string(++n) + "0");
        ASSERT_EQ(upload({o}).body, "1");
        EXPECT_EQ(orders_with(o.folio), 1);
        EXPECT_EQ(queued(o.folio), c.queued);
    }
    // The last case deleted the row, so it is inserted again, with its former id and printing on,
    // as the other tests expect.
    execute(
        "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (?, "
        "'HabilitarImpresionPedido', 'S')",
        {row});
}

TEST_F(OrdersTest, SellerWarehouseAndTaxSubstitutionFollowTheSettings) {
    const std::int32_t agent_seller =
        id("SELECT VENDEDOR_ID FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent});
    const std::int32_t agent_store =
        id("SELECT ALMACEN_ID FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent});
    const std::int32_t customer_seller =
        id("SELECT VENDEDOR_ID FROM CLIENTES WHERE CLIENTE_ID = ?", {cliente});
    // Must differ from the agent's warehouse, or the checks could not tell which of the two the
    // order took.
    const std::int32_t other_store = id(
        "SELECT FIRST 1 ALMACEN_ID FROM ALMACENES WHERE ALMACEN_ID <> ? ORDER BY 1", {agent_store});
    // The setting holds the tax id as text, hence the cast.
    const std::int32_t replaced =
        id("SELECT CAST(VALOR AS INTEGER) FROM KXRUTA_CONFIG WHERE NOMBRE = 'ImpuestoSustituido'");
    const std::int32_t replacing =
        id("SELECT CAST(VALOR AS INTEGER) FROM KXRUTA_CONFIG WHERE NOMBRE = 'ImpuestoSustituto'");
    ASSERT_NE(other_store, 0);
    ASSERT_NE(replaced, 0);
    ASSERT_NE(replacing, 0);
    // The agent's row is shared by the suite, so its two settings are kept here and written back
    // at the end.
    const std::string before_agent =
        scalar("SELECT VENDEDOR_EN_PEDIDO FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent})
            .value_or("");
    const std::string before_sync =
        scalar("SELECT SINCRONIZAR_ALMACENES FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent})
            .value_or("");

    struct Case {
        const char* vendedor_en_pedido;
        const char* sincronizar;
        std::int32_t almacen;
        const char* sustituir;
        std::int32_t seller, store;
        bool substituted;
    };
    // First case: "C" takes the customer's seller, the document's warehouse is accepted and "S"
    // substitutes the tax. Second: with "N" the seller is the agent's, and warehouse 0 means the
    // agent's own. Third: the document names another warehouse, but with synchronisation off the
    // agent's is used, and a small "s" substitutes nothing.
    const Case cases[] = {
        {"C", "S", other_store, "S", customer_seller, other_store, true},
        {"N", "S", 0, "N", agent_seller, agent_store, false},
        {"N", "N", other_store, "s", agent_seller, agent_store, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        execute(
            "UPDATE KXRUTA_AGENTES SET VENDEDOR_EN_PEDIDO = ?, SINCRONIZAR_ALMACENES = ? "
            "WHERE CLAVE = ?",
            {std::string(c.vendedor_en_pedido), std::string(c.sincronizar), agent});
        Order o = kit_order("RT00006" + std::to_string(++n) + "0");
        o.almacen = c.almacen;
        o.sustituir = c.sustituir;
        ASSERT_EQ(upload({o}).body, "1");
        EXPECT_EQ(id("SELECT VENDEDOR_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}), c.seller);
        EXPECT_EQ(id("SELECT ALMACEN_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}), c.store);
        // Without substitution the columns must be NULL, which scalar() gives as nullopt; an id of
        // 0 would fail.
        EXPECT_EQ(scalar("SELECT IMPUESTO_SUSTITUIDO_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}),
                  c.substituted ? std::optional(std::to_string(replaced)) : std::nullopt);
        EXPECT_EQ(scalar("SELECT IMPUESTO_SUSTITUTO_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}),
                  c.substituted ? std::optional(std::to_string(replacing)) : std::nullopt);
    }
    execute(
        "UPDATE KXRUTA_AGENTES SET VENDEDOR_EN_PEDIDO = ?, SINCRONIZAR_ALMACENES = ? "
        "WHERE CLAVE = ?",
        {before_agent, before_sync, agent});
}

TEST_F(OrdersTest, PurchaseOrderTakesTheOrderDate) {
    Order o = kit_order("RT0000010");
    o.orden_compra = "OC-77";
    ASSERT_EQ(upload({o}).body, "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO = ? AND ORDEN_COMPRA = 'OC-77' "
                    "AND FECHA_ORDEN_COMPRA = FECHA",
                    {o.folio}),
              1);
}

// A document is stored as a whole or not at all. The failing order comes second, so the first has
// already been processed when the error arises and must be undone.
TEST_F(OrdersTest, FailureInSecondOrderRollsBackTheFirst) {
    const Order good = kit_order("RT0000020");
    Order bad = kit_order("RT0000021");
    bad.cliente = 999999;
    // The error text ends with the agent's user, so it is read from the database to build the
    // exact expected reply.
    const std::string usuario =
        scalar("SELECT USUARIO_DANTREXA FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent}).value();
    // The demo agent takes the seller from the customer: an unknown customer has none.
    EXPECT_EQ(upload({good, bad}).body,
              "No se encontró el vendedor para el pedido.RT0000021\r"
              "Al obtener los datos para el encabezado.\rFolio: RT0000021\r"
              "USUARIO_CREADOR " +
                  usuario);
    EXPECT_EQ(orders_with(good.folio), 0);
    EXPECT_EQ(verify(good.folio).body, kNotStored);

    // An unknown article fails in its line insert.
    Order line_fails = kit_order("RT0000022");
    // Index 1 is the normal line. The header and the kit are valid, so the failure comes only when
    // the detail is inserted, later than in the case above.
    line_fails.lines[1].articulo = 999999;
    const Reply r = upload({good, line_fails});
    // Only the part with the step, folio and user label is compared, since the text before it
    // reports the insert's own error.
    EXPECT_NE(r.body.find("\rAl insertar el detalle.\rFolio: RT0000022\rUSUARIO_CREADOR "),
              std::string::npos)
        << r.body;
    EXPECT_EQ(orders_with(good.folio), 0);
    EXPECT_EQ(orders_with(line_fails.folio), 0);
}

// The free-fields row is left out when the company's table lacks the column or has one that
// does not take the text; the order stands.
TEST_F(OrdersTest, FreeFieldsThatDoNotFitLeaveTheOrderStanding) {
    // Counts the free-fields rows tied to the order, apart from the order itself, which the test
    // expects to be stored whatever this count is.
    const auto free_rows = [](const std::string& folio) {
        return count(
            "SELECT COUNT(*) FROM LIBRES_PED_VE L JOIN DOCTOS_VE V ON "
            "V.DOCTO_VE_ID = L.DOCTO_VE_ID WHERE V.FOLIO = ?",
            {folio});
    };
    execute("ALTER TABLE LIBRES_PED_VE DROP FH_SINCRONIZACION");
    const Order missing = kit_order("RT0000050");
    EXPECT_EQ(upload({missing}).body, "1");
    EXPECT_EQ(orders_with(missing.folio), 1);
    EXPECT_EQ(free_rows(missing.folio), 0);

    // The column exists again, but as an integer it cannot take the text the upload writes, so the
    // insert fails rather than the lookup of the column.
    execute("ALTER TABLE LIBRES_PED_VE ADD FH_SINCRONIZACION INTEGER");
    const Order refused = kit_order("RT0000051");
    EXPECT_EQ(upload({refused}).body, "1");
    EXPECT_EQ(orders_with(refused.folio), 1);
    EXPECT_EQ(free_rows(refused.folio), 0);

    execute("ALTER TABLE LIBRES_PED_VE DROP FH_SINCRONIZACION");
    // A text column makes the row appear again. It also leaves the table fit for the tests that
    // expect a free-fields row.
    execute("ALTER TABLE LIBRES_PED_VE ADD FH_SINCRONIZACION VARCHAR(30)");
    const Order fits = kit_order("RT0000052");
    EXPECT_EQ(upload({fits}).body, "1");
    EXPECT_EQ(free_rows(fits.folio), 1);
}

TEST_F(OrdersTest, AnUnknownAgentKeyWritesNothing) {
    const Order o = kit_order("RT0000030");
    EXPECT_EQ(upload({o}, "NADIE").body,
              "No existe un agente con la clave: NADIE\rAl buscar configuración del agente.\r");
    EXPECT_EQ(orders_with(o.folio), 0);

    // The order now exists, yet an unknown key gets the same answer as for a missing order, so
    // verification checks the agent as well as the folio.
    ASSERT_EQ(upload({o}).body, "1");
    EXPECT_EQ(verify(o.folio, "NADIE").body, kNotStored);
}

// The agent is looked up before the document is decoded: an unknown key is answered in each
// upload's own form even when the document would not read, however large it is.
TEST_F(OrdersTest, AnUnknownAgentIsAnsweredBeforeTheDocumentIsRead) {
    struct Case {
        std::string method;
        std::string reply;
    };
    // The wording, the leading blank and the closing carriage returns differ between methods and
    // are compared exactly. InsertaClientes does not name the key it was given.
    const std::vector<Case> cases = {
        {"InsertaPedidos",
         "No existe un agente con la clave: NADIE\rAl buscar configuración del agente.\r"},
        {"InsertaCobros", " No existe un agente con la clave: NADIE"},
        {"InsertaDepositos", "No existe un agente con la clave: NADIE\r"},
        {"Visitas", "No existe un agente con la clave: NADIE"},
        {"InsertaClientes",
         "Configure el vendedor y cobrador del Agente: \rAl buscar configuración del agente.\r"},
        {"InsertaDirsClientes", "No existe un agente con la clave: NADIE\r\r"},
    };
    // The first document decodes to XML that is never closed; the second is not even base64, as
    // "%" is outside its alphabet. Neither fault shows in the replies, because the agent is
    // refused first.
    for (const std::string& document : {upload_param("<Pedidos><Pedido>"), std::string("%%%")}) {
        for (const Case& c : cases) {
            EXPECT_EQ(post(c.method, {document, "NADIE"}).body, c.reply) << c.method;
        }
    }
    // 8 MB of elements that never close.
    std::string open = "<Pedidos>";
    // "<Pedido>" is 8 bytes, so a million of them make 8 MB, and base64 adds a third, giving about
    // 10.7 MB to send.
    for (int i = 0; i < 1000000; ++i) {
        open += "<Pedido>";
    }
    const std::string huge = upload_param(open);
    EXPECT_EQ(post("InsertaPedidos", {huge, "NADIE"}).body, cases[0].reply);
    // The same document from a known agent is read and refused for its tags, which shows that the
    // reply above came from the agent's lookup and not from the document.
    EXPECT_EQ(post("InsertaPedidos", {huge, agent}).body, "Start-end tags mismatch\r\r");
}

// A reference to U+0000 in a text is left out, as the other characters XML forbids are left
// out, instead of cutting the text there.
TEST_F(OrdersTest, NulCharacterReferencesAreLeftOutOfStoredTexts) {
    // Covers decimal and hexadecimal references, with extra zeros, and at the start, middle and
    // end of the text. In the last pair the ampersand itself is escaped, so "&#0;" is plain text
    // and is stored as such.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AB&#0;CD", "ABCD"},
        {"AB&#x0;CD", "ABCD"},
        {"&#00;AB&#x00;CD&#0;", "ABCD"},
        {"A&amp;#0;B", "A&#0;B"},
    };
    int n = 0;
    for (const auto& [sent, stored] : cases) {
        Order o = kit_order("RT00007" + std::to_string(++n) + "0");
        // order_xml() does not escape this text, so the references reach the server's parser as
        // written.
        o.descripcion = sent;
        ASSERT_EQ(upload({o}).body, "1") << sent;
        EXPECT_EQ(scalar("SELECT DESCRIPCION FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}), stored)
            << sent;
    }
}

TEST_F(OrdersTest, VerificationOfUnknownOrOtherDocuments) {
    EXPECT_EQ(verify("NOEXISTE").body, kNotStored);
    // Another kind of document under a known folio: verification answers for orders only, so the
    // type 'F' row must not be reported as stored.
    execute(
        "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
        "VALUES (GEN_ID(ID_DOCTOS, 1), 'F', 'FACT00001', CURRENT_DATE, ?)",
        {cliente});
    EXPECT_EQ(verify("FACT00001").body, kNotStored);
}

TEST_F(OrdersTest, BadDocumentsAreRefused) {
    struct Case {
        std::string param;
        std::string start;
    };
    const std::vector<Case> cases = {
        {upload_param("<Cobros></Cobros>"), "Interface not supported\r\r"},
        {upload_param("<Pedidos><Pedido>"), ""},
    };
    for (const Case& c : cases) {
        const Reply r = post("InsertaPedidos", {c.param, agent});
        // A refused document still gets HTTP status 200; the body alone tells success from
        // failure.
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body, "1");
        EXPECT_TRUE(r.body.starts_with(c.start)) << r.body;
    }
    Order o = kit_order("RT0000040");
    // A thousands separator is not accepted in an amount. The reply quotes the text, the step and
    // the folio, and nothing is stored.
    o.importe_neto = "1,250.00";
    EXPECT_EQ(upload({o}).body,
              "'1,250.00' is not a valid floating point value\r"
              "Al obtener los datos para el encabezado.\rFolio: RT0000040\r");
    EXPECT_EQ(orders_with(o.folio), 0);
}

// Four threads send the same six orders as one agent. Each must end with "1", whether its call
// stored the orders or found them there, and the counts must be those of a single upload.
TEST_F(OrdersTest, SimultaneousIdenticalUploadsStoreOneSet) {
    std::vector<Order> orders;
    for (int i = 0; i < 6; ++i) {
        orders.push_back(kit_order("RT00001" + std::to_string(i) + "0"));
    }
    // Sized before the threads start, so the vector does not reallocate under them; each thread
    // writes its own element.
    std::vector<std::string> bodies(4);
    {
        // The threads join when this vector is destroyed at the end of the block, so the replies
        // below are read after the last one has been written.
        std::vector<std::jthread> senders;
        for (auto& body : bodies) {
            senders.emplace_back(
                [&] { body = until_not_busy(agent, [&] { return upload(orders); }); });
        }
    }
    for (const auto& body : bodies) {
        EXPECT_EQ(body, "1");
    }
    for (const Order& o : orders) {
        EXPECT_EQ(orders_with(o.folio), 1) << o.folio;
        EXPECT_EQ(lines_of(o.folio), 4) << o.folio;
        EXPECT_EQ(queued(o.folio), 1) << o.folio;
    }
}

TEST_F(OrdersTest, IdenticalUploadsToTwoServerProcessesStoreOneSet) {
    // Started from the same settings as the first server, so both processes work on one company.
    // The busy reply covers the calls within one process; here calls of the same agent can also
    // meet in the database.
    const ServerProcess second(server().default_ini());
    std::vector<Order> orders;
    for (int i = 0; i < 6; ++i) {
        orders.push_back(kit_order("RT00002" + std::to_string(i) + "0"));
    }
    // Encoded once, so the six calls send identical bytes.
    const std::string pedidos = upload_param(document(orders));
    std::vector<std::string> bodies(6);
    {
        std::vector<std::jthread> senders;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs. Even senders use the first server and odd ones the second, three calls each.
            senders.emplace_back([&, i] {
                const std::vector<std::string> params{pedidos, agent};
                bodies[i] = until_not_busy(agent, [&] {
                    return i % 2 == 0 ? post("InsertaPedidos", params)
                                      : second.call("InsertaPedidos", params);
                });
            });
        }
    }
    for (const auto& body : bodies) {
        EXPECT_EQ(body, "1");
    }
    for (const Order& o : orders) {
        EXPECT_EQ(orders_with(o.folio), 1) << o.folio;
        EXPECT_EQ(lines_of(o.folio), 4) << o.folio;
        EXPECT_EQ(queued(o.folio), 1) << o.folio;
        // Asked of the second process for each order, whichever of the two stored it.
        EXPECT_NE(
            second.call("VerificaPedido", {o.folio, agent}).body.find("<Mensaje2>S</Mensaje2>"),
            std::string::npos)
            << o.folio;
    }
}

// The client's orders name currency 1, the company default of the ERPs served.
TEST_F(OrdersTest, OrdersOfCurrencyOneReachTheDemoCompany) {
    // Ties the lowest currency id, which the documents carry, to the company's default currency,
    // so the uploads of this suite send the number a client would send.
    EXPECT_EQ(moneda, 1);
    EXPECT_EQ(id("SELECT MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S'"), 1);
    const Order o = kit_order("RT0000080");
    ASSERT_EQ(upload({o}).body, "1");
    EXPECT_EQ(id("SELECT MONEDA_ID FROM DOCTOS_VE WHERE FOLIO = ?", {o.folio}), 1);
}

// A company whose only currency is not 1: the orders the client sends are refused in the
// system's words, and nothing of the document is stored.
class OrdersWithoutCurrencyOneTest : public OrdersTest {
  protected:
    // The base set-up runs first and keeps currency 1 for the documents. Then the order of the
    // statements matters: currency 7 is copied from 1 while that row exists, the tables that refer
    // to 1 are moved to 7, and only then is 1 deleted, with no row of those tables left pointing
    // at it.
    static void SetUpTestSuite() {
        OrdersTest::SetUpTestSuite();
        execute(
            "INSERT INTO MONEDAS (MONEDA_ID, NOMBRE, SIMBOLO, CLAVE_FISCAL, ES_MONEDA_LOCAL, "
            "ES_PREDET) SELECT 7, NOMBRE, SIMBOLO, CLAVE_FISCAL, 'S', 'S' FROM MONEDAS "
            "WHERE MONEDA_ID = 1");
        for (const char* table :
             {"CLIENTES", "PRECIOS_ARTICULOS", "FORMAS_COBRO_CC", "CUENTAS_BANCARIAS"}) {
            execute("UPDATE " + std::string(table) + " SET MONEDA_ID = 7 WHERE MONEDA_ID = 1");
        }
        execute("DELETE FROM MONEDAS WHERE MONEDA_ID = 1");
    }
};

TEST_F(OrdersWithoutCurrencyOneTest, AnUnknownCurrencyIsNamedAndNothingIsStored) {
    const Order o = kit_order("RT0000081");
    EXPECT_EQ(upload({o}).body,
              "La moneda 1 no se encuentra declarada en Dantrexa.RT0000081\r"
              "Al obtener los datos para el encabezado.\rFolio: RT0000081\r");
    // Counts the whole table rather than one folio, so a row stored under another folio or type
    // would fail the test too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTOS_VE"), 0);
}

}  // namespace
