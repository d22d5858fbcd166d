// The client's totals against the ERP's: orders priced by the order editor on a local database
// that a first load filled from the real server, uploaded through that server into the company
// database and verified. Each order must end verified "C" and the ERP's totals procedure must
// give the very net amount and taxes of the client's header.
#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "client/sales/document_editor.h"
#include "client/sales/document_lists.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "client/sync/tests/sync_support.h"
#include "platform/ui/messages.h"
#include "testing/server.h"

namespace velmor::client::sales {
namespace {

using sync::testing::LocalDatabase;

using Param = std::variant<std::int64_t, std::string>;

// A query's first column as text, with its parameters bound in order.
std::vector<std::string> column(db::Attachment& database, std::string_view sql,
                                const std::vector<Param>& params = {}) {
    // A transaction of its own per query, so only committed rows count. It works for the local
    // database and the server's alike.
    db::Transaction tr(database);
    db::Statement st(tr, sql);
    // Parameters count from 0 in the order of the question marks and are bound before the query is
    // opened. The variant decides whether a number or a text is bound.
    for (std::size_t i = 0; i < params.size(); ++i)
        std::visit([&](const auto& v) { st.set(static_cast<unsigned>(i), v); }, params[i]);
    st.open();
    std::vector<std::string> out;
    while (st.fetch())
        out.push_back(st.get_text(0).value_or(""));
    return out;
}

// Where an exact line amount lies against its rounding: up, down or already in cents.
enum class Rounding { Exact, Up, Down };
// Works on the unrounded amount, so it tells what rounding will do without using the pricing code.
// Example: 3 units at 0.335 without discount are 1.005, half a cent over 1.00, and count as Up.
Rounding rounding_of(const Decimal& units, const Decimal& price, const Decimal& discount) {
    // 64 bits are too small: an amount of 1.00 is already 10^19 in these units. The __extension__
    // keeps strict compilers from complaining about the type.
    __extension__ typedef __int128 Wide;
    // A product of whole numbers that drops no digits. The percentage brings a factor of 100,
    // which cancels against the 100 cents of a unit, so one cent is 10 to the sum of the three
    // scales. That sum has to be 17 to match the constant below.
    const Wide n = static_cast<Wide>(units.rescaled(kQuantityScale).units()) *
                   price.rescaled(kPriceScale).units() *
                   (Decimal::from_int(100) - discount).rescaled(kPercentScale).units();
    const Wide cent = static_cast<Wide>(100'000'000'000'000'000LL);  // scale 17 to cents
    const Wide rest = n % cent;
    // Exactly half a cent counts as Up, as rounding half up does.
    return rest == 0 ? Rounding::Exact : rest * 2 >= cent ? Rounding::Up : Rounding::Down;
}

// One line of an order: the article key and the units captured, and the discount typed in the
// grid afterwards (empty: the one the discount procedure gave).
struct Capture {
    // This has to be the article's main key, because build() finds the captured line again by
    // comparing it with the line's key.
    std::string clave;
    std::string unidades;
    std::string descuento;
};

// With from_quote the lines go into a quote that is then converted, and the order that comes out
// is the one compared with the ERP.
struct OrderCase {
    std::string name;
    std::int64_t cliente = 0;
    bool sustituir = false;
    bool from_quote = false;
    std::vector<Capture> lines;
};

// The server and the loaded local database are made once for the suite, as the first load is
// costly to repeat. The tests add orders with different folios to the same databases and look at
// their own by id or folio.
class ErpTotals : public ::testing::Test {
  protected:
    // The order matters: the server has to run and hold its final data before the first load
    // copies it. Changes made to the ERP afterwards would not be in the local catalogue.
    static void SetUpTestSuite() {
        server_ = std::make_unique<testkit::ServerHarness>(testkit::ServerOptions{
            .tag = "erp-totals",
            .demo = erp::DemoSize{}.set_articles(160).set_customers(24).set_agents(1)});
        // Charges not yet due, so that the overdue rule lets every customer order.
        server_->execute(
            {"UPDATE VENCIMIENTOS_CARGOS_CC SET FECHA_VENCIMIENTO = DATEADD(60 DAY TO "
             "CURRENT_DATE)"});
        ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
        // Starts without a catalogue; the first load below fills it through the server.
        local_ = std::make_unique<LocalDatabase>();
        // The same path serves the device settings and later the upload, so both work with one
        // configuration.
        ini_ = local_->folder() / "Conexion.ini";
        sync::CurlTransport wire;
        // Fatal, since customers, articles and prices for the tests all come from this load. The
        // wide discount limits, 0 to 100, let the tests type the discounts they need.
        ASSERT_EQ(sync::testing::run_catalogue_roads(*local_, wire, server_->port(),
                                                     sync::Period::CargaInicial,
                                                     {{"ModificarDscto", "S"},
                                                      {"MaxDscto", "100"},
                                                      {"MinDscto", "0"},
                                                      {"SincronizarAlmacenes", "S"}},
                                                     prompt_, progress_, hooks_)
                      .outcome,
                  sync::Outcome::Completed)
            << prompt_.all();
    }
    // The static members are released here by hand, so the server ends with the suite and not at
    // program exit.
    static void TearDownTestSuite() {
        local_.reset();
        server_.reset();
    }

    // Returned as a value, so each order gets its own copy and can't change the settings of the
    // next one.
    static ProgramValues program_values() { return sync::testing::demo_device_values(ini_); }

    static std::vector<std::string> local(std::string_view sql,
                                          const std::vector<Param>& params = {}) {
        return column(local_->db(), sql, params);
    }
    // Gives 0 when no row fits, which callers check as not found. The column must hold a number;
    // it also serves for counts.
    static std::int64_t local_id(std::string_view sql) {
        const std::vector<std::string> ids = local(sql);
        return ids.empty() ? 0 : std::stoll(ids.front());
    }
    // Keys of the articles of a condition on KXRUTA_ARTICULOS A, in id order.
    static std::vector<std::string> keys(std::string_view condition, std::size_t count = 1) {
        std::vector<std::string> all =
            local("SELECT A.CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS A WHERE " +
                  std::string(condition) + " ORDER BY A.ARTICULO_ID");
        // Too few articles fail the test here, with the condition in the message. The list is then
        // cut but never stretched, so a caller gets existing keys only.
        EXPECT_GE(all.size(), count) << condition;
        all.resize(std::min(all.size(), count));
        return all;
    }

    // Builds the order through the order editor (or a quote through the quote editor and its
    // conversion) and commits it; the new order's id.
    std::int64_t build(const OrderCase& c) {
        // The recorder lives as long as the test, so it is emptied for each order.
        messages_.clear();
        // The editor refuses a repeated article. Checked up front, a mistake in the table of cases
        // is named by its key.
        std::set<std::string> distinct;
        for (const Capture& l : c.lines)
            EXPECT_TRUE(distinct.insert(l.clave).second) << l.clave << " twice";
        ProgramValues values = program_values();
        db::Transaction tr(local_->db());
        DocumentEditor e(c.from_quote ? kCotizacion : kPedido, tr, values);
        // As in the editor tests, the customer comes before InicializaDocumento, since prices and
        // discounts depend on it.
        e.IdCliente = c.cliente;
        e.InicializaDocumento();
        // Takes the first warehouse offered, by its id. With none loaded the document simply keeps
        // what it started with.
        const auto almacenes = e.almacenes();
        if (!almacenes.empty()) {
            const EditorOutcome almacen = e.set_almacen(almacenes.front().second);
            EXPECT_TRUE(almacen.done) << shown(almacen.notices);
        }
        // Chosen while the order is still empty, so all of its lines are priced with the
        // substitute tax.
        if (c.sustituir) {
            const EditorOutcome sustituir = e.set_sustituir(true);
            EXPECT_TRUE(sustituir.done) << shown(sustituir.notices);
        }
        for (const Capture& l : c.lines) {
            // Uses the same text a user would type, for example "1.5*" and the key, so quantity
            // parsing, price and discounts all go the normal way.
            const DocumentEditor::CaptureResult r =
                e.CapturaArticulo(l.unidades + "*" + l.clave, true);
            EXPECT_EQ(r.kind, DocumentEditor::CaptureKind::Insertada)
                << l.clave << " " << shown(r.notices);
            // An empty text keeps the procedure's discount, whereas "0" would replace it with
            // none.
            if (l.descuento.empty())
                continue;
            // The capture result is not used to find the line: the grid edit needs the id, so the
            // line is looked up by its key.
            for (const DocumentLine& line : e.lines()) {
                if (line.clave == l.clave) {
                    const EditorOutcome edited = e.edit_discount(line.id, l.descuento);
                    EXPECT_TRUE(edited.done) << shown(edited.notices);
                }
            }
        }
        // In this mode the save leaves the transaction open. The commit below is what lets the
        // conversion and the upload see the document.
        const EditorOutcome saved = e.Guardar();
        EXPECT_TRUE(saved.done) << shown(saved.notices);
        const std::int64_t id = e.document_id();
        tr.commit();
        if (!c.from_quote)
            return id;
        // The conversion runs in a second transaction, after the quote has been committed, and has
        // to be committed too. The id returned is that of the new order, not of the quote.
        db::Transaction convert(local_->db());
        const QuoteOutcome pedido = ConviertePedido(convert, id, 0, text::now_local().date);
        EXPECT_TRUE(pedido.done) << pedido.message;
        convert.commit();
        return pedido.pedido_id;
    }

    // Puts the notices into the failure message; otherwise one would see that a step was refused
    // but not why.
    static std::string shown(const Notices& notices) {
        std::string all;
        for (const ui::Notice& n : notices)
            all += n.text + "\n";
        return all;
    }

    // Static because SetUpTestSuite runs without a test object, and held by pointers so that
    // creation and release happen at a chosen moment.
    static inline std::unique_ptr<testkit::ServerHarness> server_;
    static inline std::unique_ptr<LocalDatabase> local_;
    static inline std::filesystem::path ini_;
    static inline sync::testing::RecordingPrompt prompt_;
    static inline sync::testing::NullProgress progress_;
    static inline sync::testing::RecordingHooks hooks_;
    ui::MessageRecorder messages_;
};

// Chooses customers and articles from the loaded data by what they must have, builds ten orders,
// checks that these really exercise the rounding and the discounts, and only then uploads and
// compares. Without the check in between, an order set without fractions could agree by luck.
TEST_F(ErpTotals, OrdersOfEveryKindAreVerifiedWithTheClientsNetAmountAndTaxes) {
    // The lowest id wins, so the same data gives the same customer each time. If none fits, the
    // condition is reported and 0 is returned.
    const auto customer = [](std::string_view condition) {
        const std::int64_t id = local_id(
            "SELECT FIRST 1 C.CLIENTE_ID FROM KXRUTA_CLIENTES C WHERE C.ESTATUS = 'A' AND " +
            std::string(condition) + " ORDER BY C.CLIENTE_ID");
        EXPECT_NE(id, 0) << condition;
        return id;
    };
    const std::int64_t general = customer("COALESCE(C.DESCUENTO, 0) > 0");
    // A general discount that adds to promotions and volume.
    const std::int64_t combinable =
        customer("COALESCE(C.DESCUENTO, 0) > 0 AND COALESCE(C.ES_EXCLUSIVO, 'N') <> 'S'");
    // This and the next two take a customer for each kind of discount policy: by product line, by
    // group and by single article.
    const std::int64_t por_linea =
        customer("EXISTS (SELECT 1 FROM KXRUTA_CLI_LINEA X WHERE X.CLIENTE_ID = C.CLIENTE_ID)");
    const std::int64_t por_grupo =
        customer("EXISTS (SELECT 1 FROM KXRUTA_CLI_GRUPO X WHERE X.CLIENTE_ID = C.CLIENTE_ID)");
    const std::int64_t por_articulo =
        customer("EXISTS (SELECT 1 FROM KXRUTA_CLI_ARTS X WHERE X.CLIENTE_ID = C.CLIENTE_ID)");
    // No discount from any of the four sources, so a discount on this customer's lines comes from
    // the article or the grid.
    const std::int64_t sin_descuento = customer(
        "COALESCE(C.DESCUENTO, 0) = 0 AND NOT EXISTS (SELECT 1 FROM KXRUTA_CLI_LINEA X WHERE "
        "X.CLIENTE_ID = C.CLIENTE_ID) AND NOT EXISTS (SELECT 1 FROM KXRUTA_CLI_GRUPO X WHERE "
        "X.CLIENTE_ID = C.CLIENTE_ID) AND NOT EXISTS (SELECT 1 FROM KXRUTA_CLI_ARTS X WHERE "
        "X.CLIENTE_ID = C.CLIENTE_ID)");

    // Articles with one ordinary tax and no discount of their own. The factor 1.2 separates the
    // rates: 16 % lies below it, while two taxes together, such as 24 %, lie above.
    const std::string plain =
        "A.ES_JUEGO = 'N' AND A.PRECIO_1_IMP > A.PRECIO_1 AND A.PRECIO_1_IMP < A.PRECIO_1 * 1.2 "
        "AND COALESCE(A.DESCUENTO_PROMO, 0) = 0 AND COALESCE(A.DESCUENTO_VOL_1, 0) = 0";
    const std::string kit = keys("A.ES_JUEGO = 'S' AND A.ES_ALMACENABLE = 'N'").front();
    const std::string promo = keys(
        "A.ES_JUEGO = 'N' AND COALESCE(A.DESCUENTO_PROMO, 0) > 0 AND "
        "COALESCE(A.DSCTO_PRO_ES_EXCLUSIVO, 'N') <> 'S'")[0];
    // The exclusive promotion is kept apart from the one above because it doesn't combine with
    // other discounts. It is used in the converted quote beside a combinable one.
    const std::string promo_exclusiva = keys(
        "A.ES_JUEGO = 'N' AND COALESCE(A.DESCUENTO_PROMO, 0) > 0 AND "
        "A.DSCTO_PRO_ES_EXCLUSIVO = 'S'")[0];
    const std::string volumen = keys("A.ES_JUEGO = 'N' AND COALESCE(A.DESCUENTO_VOL_1, 0) > 0")[0];
    const std::string sin_impuesto = keys("A.ES_JUEGO = 'N' AND A.PRECIO_1_IMP = A.PRECIO_1")[0];
    const std::string dos_impuestos =
        keys("A.ES_JUEGO = 'N' AND A.PRECIO_1_IMP > A.PRECIO_1 * 1.2")[0];
    // Larger than any single order needs, so enough remain after the articles to avoid are left
    // out.
    const std::vector<std::string> pool = keys(plain, 24);
    // Plain articles other than the given ones, so that no order holds an article twice.
    const auto sencillos = [&](std::size_t count, std::initializer_list<std::string> avoid) {
        // Takes the first ones in id order. It can return fewer than asked if the pool runs short.
        std::vector<std::string> out;
        for (const std::string& k : pool)
            if (out.size() < count && std::find(avoid.begin(), avoid.end(), k) == avoid.end())
                out.push_back(k);
        return out;
    };
    // An article under the customer's policy: of the policy's article, or of the line or group
    // that the policy names.
    const auto policy_value = [](std::string_view sql, std::int64_t id) {
        // Reads the value from the policy row of that customer, so the article found with it falls
        // under the policy.
        const std::vector<std::string> v = local(sql, {id});
        EXPECT_FALSE(v.empty()) << sql;
        return v.empty() ? std::string() : v.front();
    };
    const auto article_where = [](std::string_view condition, const Param& value) {
        // Kits are left out, as they would bring components into an order that is about a discount
        // policy.
        const std::vector<std::string> k = local(
            "SELECT A.CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS A WHERE A.ES_JUEGO = 'N' "
            "AND " +
                std::string(condition) + " ORDER BY A.ARTICULO_ID",
            {value});
        EXPECT_FALSE(k.empty()) << condition;
        return k.empty() ? std::string() : k.front();
    };
    // From the inside out: the customer's policy names a product line, and the first article of
    // that line is used. It must be the same customer the order is later built for.
    const std::string de_linea = article_where(
        "A.LINEA_ARTICULO = ?",
        policy_value("SELECT LINEA_ARTICULO FROM KXRUTA_CLI_LINEA WHERE CLIENTE_ID = ?",
                     por_linea));
    const std::string de_grupo = article_where(
        "A.GRUPO_LINEA = ?",
        policy_value("SELECT GRUPO_LINEA FROM KXRUTA_CLI_GRUPO WHERE CLIENTE_ID = ?", por_grupo));
    // Takes a policy whose discount has a fraction, which makes amounts that need rounding
    // likelier. The id comes back as text and is turned into a number for the comparison.
    const std::string de_articulo = article_where(
        "A.ARTICULO_ID = ?",
        std::stoll(
            policy_value("SELECT FIRST 1 ARTICULO_ID FROM KXRUTA_CLI_ARTS WHERE CLIENTE_ID = ? AND "
                         "DESCUENTO <> CAST(DESCUENTO AS INTEGER) ORDER BY ARTICULO_ID",
                         por_articulo)));

    // Sixty articles in fractional units at the customer's general discount.
    std::vector<Capture> sesenta;
    {
        // Whole and fractional units mixed, so line amounts end in parts of a cent on both sides
        // of the half.
        static const char* const kUnits[] = {"1", "1.5", "0.25", "3", "2.75", "7", "0.5", "11"};
        const std::vector<std::string> all =
            keys("A.ES_JUEGO = 'N' AND COALESCE(A.DESCUENTO_VOL_1, 0) = 0 AND A.PRECIO_1 > 0", 60);
        // The units repeat every 8 articles and the typed discount every 9, at 4, 13, 22 and so on
        // up to 58. As the two don't fall into step, the seven typed discounts meet seven
        // different quantities.
        for (std::size_t i = 0; i < all.size(); ++i)
            sesenta.push_back({all[i], kUnits[i % std::size(kUnits)], i % 9 == 4 ? "2.5" : ""});
    }

    const auto two = [&](std::initializer_list<std::string> avoid) { return sencillos(2, avoid); };
    // Each pair avoids the special articles it will share an order with, because build() fails on
    // an article that appears twice.
    const std::vector<std::string> a = two({}), b = two({de_linea}), g = two({de_grupo}),
                                   d = two({de_articulo}),
                                   e = two({promo, volumen, promo_exclusiva});
    // Each row gives name, customer, substitute tax, from a quote, and the lines. Most mix a
    // special article with ordinary ones, so a rule that spilled over to its neighbours would
    // change the totals.
    const std::vector<OrderCase> cases = {
        {"kit y artículos sencillos",
         sin_descuento,
         false,
         false,
         {{kit, "2", ""}, {a[0], "3", ""}, {a[1], "0.5", ""}}},
        {"descuento general del cliente",
         general,
         false,
         false,
         {{a[1], "3", ""}, {a[0], "1.25", ""}, {kit, "1", ""}}},
        {"descuento por línea",
         por_linea,
         false,
         false,
         {{de_linea, "3", ""}, {b[0], "2", ""}, {b[1], "1.5", "3"}}},
        {"descuento por grupo",
         por_grupo,
         false,
         false,
         {{de_grupo, "1.5", ""}, {g[0], "4", ""}, {g[1], "2.25", ""}}},
        {"descuento por artículo",
         por_articulo,
         false,
         false,
         {{de_articulo, "7", ""}, {d[0], "0.75", ""}, {d[1], "5", ""}}},
        {"promoción, volumen y descuento manual",
         combinable,
         false,
         false,
         {{promo, "3", ""}, {volumen, "25", ""}, {e[0], "2", "7.35"}}},
        {"impuesto sustituido",
         general,
         true,
         false,
         {{e[1], "3", ""}, {dos_impuestos, "1.5", ""}, {kit, "2", ""}, {promo, "1.5", ""}}},
        {"sin impuesto y dos impuestos",
         sin_descuento,
         false,
         false,
         {{sin_impuesto, "3", ""}, {dos_impuestos, "2.5", "12.5"}, {volumen, "37", ""}}},
        {"cotización convertida",
         combinable,
         false,
         true,
         {{promo, "1.5", ""},
          {volumen, "13", ""},
          {e[0], "3", "4.5"},
          {kit, "3", ""},
          {promo_exclusiva, "2", ""}}},
        {"sesenta partidas", general, false, false, sesenta},
    };

    // Ids are kept with the case names, so a difference found after the upload can be traced to
    // its kind of order.
    std::vector<std::pair<std::string, std::int64_t>> orders;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        orders.emplace_back(c.name, build(c));
    }

    // The lines round both ways, with and without tax.
    int up = 0, down = 0;
    // Reads the lines as stored by the editor, before the upload, to judge the data and not the
    // result.
    db::Transaction lines_tr(local_->db());
    db::Statement lines(lines_tr,
                        "SELECT UNIDADES, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO FROM "
                        "KXRUTA_PEDIDOS_DET");
    lines.open();
    while (lines.fetch()) {
        // Columns 1 and 2 are the prices without and with tax. Each is rounded to its own line
        // amount, so one line can count twice.
        for (int price : {1, 2}) {
            const Rounding r = rounding_of(*lines.get_decimal(0), *lines.get_decimal(price),
                                           *lines.get_decimal(3));
            // The comparison adds 1 or 0. Amounts already in whole cents count for neither side.
            up += r == Rounding::Up;
            down += r == Rounding::Down;
        }
    }
    lines_tr.commit();
    // If the amounts all rounded one way, cutting off or rounding up throughout would give the
    // same totals as the real rule, and the comparison would prove little.
    EXPECT_GE(up, 10);
    EXPECT_GE(down, 10);
    // Promotion, volume and customer discounts all took part.
    for (const std::string part : {"PCTJE_DSCTO_PROMO", "PCTJE_DSCTO_VOL", "PCTJE_DSCTO_CLI"}) {
        EXPECT_GT(local_id("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET WHERE " + part + " > 0"), 0)
            << part;
    }

    sync::CurlTransport wire;
    sync::SyncDriver driver(wire, local_->db(), program_values(), ini_,
                            local_->folder() / "Sincronizaciones.ini", prompt_, progress_, hooks_);
    // Uploads the committed orders in one run. Fatal, because without it there are no ERP
    // documents to compare, and the prompts explain the failure.
    ASSERT_EQ(driver.SincronizarDocumentos().outcome, sync::Outcome::Completed) << prompt_.all();

    for (const auto& [name, id] : orders) {
        SCOPED_TRACE(name);
        // One text for folio, status, net and taxes, so a single comparison covers them all and a
        // failure shows them side by side.
        const std::vector<std::string> header = local(
            "SELECT P.FOLIO || '|' || P.ESTATUS || '|' || P.IMPORTE_NETO || '|' || "
            "P.TOTAL_IMPUESTOS FROM KXRUTA_PEDIDOS P WHERE P.PEDIDO_ID = ?",
            {id});
        ASSERT_EQ(header.size(), 1u);
        // The folio is the part before the first bar. It is what the ERP's document is found by,
        // as the local id means nothing there.
        const std::string folio = header[0].substr(0, header[0].find('|'));
        // The client's own rule: the header sums the lines' amounts, its taxes their difference.
        EXPECT_EQ(local("SELECT (P.IMPORTE_NETO - SUM(D.PRECIO_TOTAL_NETO)) || '|' || "
                        "(P.TOTAL_IMPUESTOS - SUM(D.PRECIO_TOTAL_IMP - D.PRECIO_TOTAL_NETO)) FROM "
                        "KXRUTA_PEDIDOS P JOIN KXRUTA_PEDIDOS_DET D ON D.PEDIDO_ID = P.PEDIDO_ID "
                        "WHERE P.PEDIDO_ID = ? GROUP BY P.IMPORTE_NETO, P.TOTAL_IMPUESTOS",
                        {id}),
                  std::vector<std::string>{"0.00|0.00"});
        // The "C" is a constant on this side, not read from the ERP: the texts can only be equal
        // if the client's order has been marked as verified.
        const std::vector<std::string> erp_header =
            column(server_->db(),
                   "SELECT V.FOLIO || '|C|' || V.IMPORTE_NETO || '|' || V.TOTAL_IMPUESTOS FROM "
                   "DOCTOS_VE V WHERE V.TIPO_DOCTO = 'P' AND V.FOLIO = ?",
                   {folio});
        // Two documents with one folio would mean an order uploaded twice, none that it never
        // arrived.
        ASSERT_EQ(erp_header.size(), 1u) << prompt_.all();
        EXPECT_EQ(header[0], erp_header[0]) << prompt_.all();
        // Asks the ERP to work out what is to be paid instead of reading stored amounts, so both
        // its header and its calculation are compared with the client's.
        const std::vector<std::string> payable =
            column(server_->db(),
                   "SELECT T.TOTAL_A_PAGAR FROM DOCTOS_VE V CROSS JOIN "
                   "CALC_TOTALES_DOCTO_VE(V.DOCTO_VE_ID, 'S') T WHERE V.TIPO_DOCTO = 'P' AND "
                   "V.FOLIO = ?",
                   {folio});
        EXPECT_EQ(payable, local("SELECT IMPORTE_NETO + TOTAL_IMPUESTOS FROM KXRUTA_PEDIDOS WHERE "
                                 "PEDIDO_ID = ?",
                                 {id}));
    }
}

// Lines the editor seldom makes: amounts exactly on half a cent, six-decimal prices and
// discounts, large units and prices, each unit price one typed in the grid with the tax price
// the article's rate gives it. Each order is stored as the client prices it (line amounts and
// header totals by the pricing rules), then uploaded and verified.
TEST_F(ErpTotals, LinesOnHalfCentsAndLargeAmountsAreSummedAlike) {
    // A taxed article, one with two taxes and an untaxed one, as the editor reads them.
    db::Transaction read(local_->db());
    // Articles are read with the editor's own function, so the tax rates used below come from the
    // same price lists.
    Statements statements(read);
    // Finds an article by the ratio of its first price with and without tax. If none fits, the
    // failure is recorded and an empty article stands in so that the function can return.
    const auto article = [&](std::string_view condition) {
        const std::int64_t id = local_id(
            "SELECT FIRST 1 A.ARTICULO_ID FROM KXRUTA_ARTICULOS A WHERE A.ES_JUEGO = 'N' AND "
            "A.PRECIO_1 > 0 AND " +
            std::string(condition) + " ORDER BY A.ARTICULO_ID");
        const std::optional<Article> a = read_article(statements, id);
        EXPECT_TRUE(a) << condition;
        return a.value_or(Article{});
    };
    // The exact ratio fixes the kind of tax: 1.16 is one tax, 1.24 two together and 1 none.
    const Article iva = article("A.PRECIO_1_IMP = A.PRECIO_1 * 1.16");
    const Article dos = article("A.PRECIO_1_IMP = A.PRECIO_1 * 1.24");
    const Article exento = article("A.PRECIO_1_IMP = A.PRECIO_1");
    // The three articles are copies by now, so the reading transaction can end before the orders
    // are written.
    read.commit();
    const std::int64_t cliente = local_id("SELECT FIRST 1 CLIENTE_ID FROM KXRUTA_CLIENTES");

    // Points to one of the three articles above, which outlive the table. The figures are text, so
    // each is read exactly at its own scale.
    struct Line {
        const Article* articulo;
        const char *unidades, *precio, *descuento;
    };
    // The first order sits on the half cent: 3 × 0.335 = 1.005 and 2.5 × 0.002 = 0.005. The second
    // uses prices and discounts with all six decimals, and the third amounts near a thousand
    // million beside a discount of 99.99 %.
    const std::vector<std::vector<Line>> orders = {
        {{&iva, "3", "0.335", "0"},  // 1.005 and 1.1658
         {&dos, "3", "0.335", "10"},
         {&exento, "0.5", "0.01", "0"},  // 0.005
         {&iva, "2.5", "0.002", "0"}},
        {{&iva, "7.5", "13.333333", "33.333333"},
         {&dos, "1", "1.005", "0"},
         {&exento, "2", "150.255", "5"},
         {&iva, "1", "0.004999", "0"}},
        {{&iva, "12345.67891", "7654.321098", "12.5"},
         {&dos, "99999.99999", "9999.999999", "0.01"},
         {&exento, "3.33333", "333.333333", "99.99"}},
    };

    std::vector<std::string> folios;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        const std::string folio = "TOT" + std::to_string(100001 + o);
        folios.push_back(folio);
        db::Transaction tr(local_->db());
        // Ids are spaced by ten: the first order is 900000 with lines from 900001, the next is
        // 900010. An order may therefore have nine lines at most before its ids run into the next
        // one.
        const std::int64_t pedido = 900000 + static_cast<std::int64_t>(o) * 10;
        Decimal neto = money("0"), imp = money("0");
        for (std::size_t i = 0; i < orders[o].size(); ++i) {
            const Line& l = orders[o][i];
            // Unit prices as typed in the grid, taxed at the article's rate.
            const LinePrices prices{
                price(l.precio),
                taxed_price(price(l.precio), tax_factor(l.articulo->lists, false))};
            // Each line is rounded to cents here, with and without tax. The sums below add these
            // rounded amounts, since rounding only the total could differ by a cent.
            const LineAmounts amounts =
                line_amounts(quantity(l.unidades), prices, percent(l.descuento));
            neto += amounts.neto;
            imp += amounts.imp;
            // Eleven columns but ten parameters: the notes are a fixed empty text, so the units,
            // although last, are parameter 9.
            db::Statement st(tr,
                             "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, "
                             "ARTICULO_ID, CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, "
                             "PCTJE_DSCTO, PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, NOTAS, UNIDADES) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?)");
            st.set(0, pedido + 1 + static_cast<std::int64_t>(i))
                .set(1, pedido)
                .set(2, l.articulo->id)
                .set(3, l.articulo->clave_principal)
                .set(4, prices.unit)
                .set(5, prices.imp)
                .set(6, percent(l.descuento))
                .set(7, amounts.neto)
                .set(8, amounts.imp)
                .set(9, quantity(l.unidades));
            st.execute();
        }
        // The header comes from the same rule the editor uses, fed with the sums of the lines.
        const HeaderTotals t = header_totals(neto, imp);
        // Written in the same transaction as its lines, so the order appears whole or not at all.
        // Its status starts as 'N', and only the upload can turn it into the 'C' expected below.
        db::Statement st(tr,
                         "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, "
                         "MONEDA_ID, DESCRIPCION, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS, "
                         "ALMACEN_ID, DIR_CONSIG_ID) VALUES (?, CURRENT_DATE, ?, ?, 1, '', ?, ?, "
                         "'N', (SELECT MIN(ALMACEN_ID) FROM KXRUTA_ALMACENES), 0)");
        st.set(0, pedido)
            .set(1, folio)
            .set(2, cliente)
            .set(3, t.importe_neto)
            .set(4, t.total_impuestos);
        st.execute();
        // The driver is given the database and not this transaction, so it finds only what has
        // been committed.
        tr.commit();
    }

    sync::CurlTransport wire;
    sync::SyncDriver driver(wire, local_->db(), program_values(), ini_,
                            local_->folder() / "Sincronizaciones.ini", prompt_, progress_, hooks_);
    // The three orders go up in one run; if it fails there is nothing to compare.
    ASSERT_EQ(driver.SincronizarDocumentos().outcome, sync::Outcome::Completed) << prompt_.all();
    for (const std::string& folio : folios) {
        SCOPED_TRACE(folio);
        // Compares the rows as text, with the status first. The client's row exists, so an order
        // missing in the ERP gives an empty list and fails too.
        EXPECT_EQ(local("SELECT ESTATUS || '|' || IMPORTE_NETO || '|' || TOTAL_IMPUESTOS FROM "
                        "KXRUTA_PEDIDOS WHERE FOLIO = ?",
                        {folio}),
                  column(server_->db(),
                         "SELECT 'C|' || IMPORTE_NETO || '|' || TOTAL_IMPUESTOS FROM DOCTOS_VE "
                         "WHERE TIPO_DOCTO = 'P' AND FOLIO = ?",
                         {folio}))
            << prompt_.all();
    }
}

}  // namespace
}  // namespace velmor::client::sales
