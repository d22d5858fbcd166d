// Prices and customer discounts of the demo company as the client ends up pricing them: the
// substitute-tax prices of the block and per-record roads agree (untaxed articles included),
// and after a first load and an incremental run the client's discount of an article comes
// from its customer's line policy, else from its group policy.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "client/sales/articles.h"
#include "client/sales/pricing.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "client/sync/tests/server_suite.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"
#include "server/tests/blocks_support.h"
#include "server/tests/records_support.h"

using namespace velmor;
using namespace velmor::server::testing;
using text::Decimal;

namespace {

// Checks prices and discounts at two places of the sync. SubstituteTaxRoads asks the server for
// the same articles as one packet and as single documents, while ClientDiscounts loads a client
// database from the server and lets the client's own sales code work out the figures. In the
// second suite the expected policies are read straight from the server's tables, independently of
// the sync. Each suite fills its demo database once for its tests, so a change made there has to
// be committed before a server call or a sync run can see it.
constexpr const char* kAgent = "A1";
// Digits that build both spellings of a price's name: "3" gives PRECIO3_IMP2 in a packet row and
// precio_3_imp2 in a document.
constexpr std::array<const char*, 5> kImp2 = {"1", "2", "3", "4", "5"};

// Brings both sides to six decimals before they are compared as text, so that "12.5" and
// "12.500000" count as the same price. Text that is not a number throws and fails the test.
Decimal number(const std::string& text) {
    return Decimal::parse_or_throw(text).rescaled(6);
}

// Ids of the ERP's active articles without any tax.
std::set<std::string> untaxed_articles(db::Attachment& erp) {
    db::Transaction tr(erp);
    db::Statement q(tr,
                    "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND NOT EXISTS "
                    "(SELECT 1 FROM IMPUESTOS_ARTICULOS I WHERE I.ARTICULO_ID = A.ARTICULO_ID)");
    q.open();
    // Kept as text because packet rows carry ARTICULO_ID as text; the client test converts each id
    // with stoll.
    std::set<std::string> ids;
    while (q.fetch()) {
        ids.insert(*q.get_text(0));
    }
    return ids;
}

// Its tests change a setting in the server's own database, so they have to put the configured
// value back when they end.
class SubstituteTaxRoads : public ServerTest {
  protected:
    // The base has to start the server first, since the fill needs its database. Sixty articles
    // leave room for the check below that more than 50 rows arrive.
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        erp::fill_demo_data(server().db(), erp::DemoSize{}.set_articles(60).set_customers(5));
    }
    // Changes an existing row only: with no ImpuestoSustituto row the UPDATE touches nothing and
    // raises no error. The commit makes the value visible to the server's own transactions.
    static void set_substitute(const std::string& value) {
        db::Transaction tr(server().db());
        db::Statement(tr, "UPDATE KXRUTA_CONFIG SET VALOR = ? WHERE NOMBRE = 'ImpuestoSustituto'")
            .set(0, value)
            .execute();
        tr.commit();
    }
    // A missing row, a NULL and an empty value all come back as empty text. A non-empty answer
    // therefore also proves that the row exists and that set_substitute has something to update.
    static std::string substitute() {
        db::Transaction tr(server().db());
        db::Statement q(tr, "SELECT VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = 'ImpuestoSustituto'");
        q.open();
        return q.fetch() ? q.get_text(0).value_or("") : "";
    }
};

// Every article's five prices with the substitute tax, block packet against its own document.
TEST_F(SubstituteTaxRoads, BlockAndRecordRoadsGiveTheSamePrices) {
    const std::string configured = substitute();
    ASSERT_FALSE(configured.empty());
    const std::set<std::string> untaxed = untaxed_articles(server().db());
    ASSERT_FALSE(untaxed.empty());
    // The first pass uses the configured tax and the second an empty setting; the two roads have
    // to agree in both.
    for (const std::string& setting : {configured, std::string()}) {
        set_substitute(setting);
        // A block size far above the 60 articles, so that a single packet can hold them all and no
        // following blocks need to be asked for.
        set_block_size(server(), "1000000");
        const Packet block = parse_packet(server().call("GetPreArticulosCImpto2", {kAgent, "0"}));
        const Packet plain = parse_packet(server().call("GetPreArticulos", {kAgent, "0"}));
        // The default settings return before the document calls, which need no large block.
        server().write_ini(server().default_ini());
        // The plain packet is read below with the block packet's row index, so both need the same
        // number of rows, in the same order.
        ASSERT_EQ(block.rows.size(), plain.rows.size());
        ASSERT_GT(block.rows.size(), 50u);
        int untaxed_seen = 0;
        for (std::size_t r = 0; r < block.rows.size(); ++r) {
            const PacketRow& row = block.rows[r];
            const std::string& id = row.at("ARTICULO_ID");
            // One call per article, for the per-record road. The document has to outlive item,
            // which is only a handle into it.
            documents::XmlDocument doc = document_of(server(), "GetCatArticulos", {id});
            const pugi::xml_node item = first_item(doc);
            ASSERT_TRUE(item) << id;
            for (const char* n : kImp2) {
                const std::string attribute = std::string("PRECIO") + n + "_IMP2";
                ASSERT_TRUE(row.contains(attribute)) << id << " " << attribute;
                const std::string element = std::string("precio_") + n + "_imp2";
                EXPECT_EQ(number(row.at(attribute)).to_string(),
                          number(child(item, element.c_str())).to_string())
                    << "article " << id << " " << element << " substitute '" << setting << "'";
            }
            // Counted only with a tax set; in the pass with the empty setting these articles get
            // the comparison of roads alone.
            if (!setting.empty() && untaxed.contains(id)) {
                // Without taxes the substitute tax adds nothing: the price itself.
                ++untaxed_seen;
                EXPECT_EQ(number(row.at("PRECIO1_IMP2")).to_string(),
                          number(plain.rows[r].at("PRECIO1")).to_string())
                    << id;
                // Two zero prices would also be equal, so the price has to be a real one for the
                // check above to mean something.
                EXPECT_GT(number(row.at("PRECIO1_IMP2")), Decimal()) << id;
            }
        }
        // With a tax set, each untaxed article of the ERP must have turned up in the packet; one
        // left out makes the count fall short.
        EXPECT_EQ(untaxed_seen, setting.empty() ? 0 : static_cast<int>(untaxed.size()));
    }
    set_substitute(configured);
}

// A customer's policy of one type in force: the line's or group's name and the discount.
struct Policy {
    // Empty when the customer has no such policy in force.
    std::string name;
    // Held at two decimals, because it is compared as text with the client's discount.
    Decimal descuento;
};

// The first column of a query of one customer, as text lines.
std::string customer_text(db::Attachment& database, std::string_view sql, std::int32_t cliente) {
    db::Transaction tr(database);
    db::Statement q(tr, sql);
    q.set(0, cliente);
    q.open();
    std::string out;
    // One line per row, each closed by a newline. Comparing with "X\n" thus demands exactly one
    // row: none gives empty text and a duplicate gives "X\nX\n".
    while (q.fetch()) {
        out += q.get_text(0).value_or("<null>") + "\n";
    }
    return out;
}

// Each test syncs into a LocalDatabase of its own, while the server side is shared. The helpers
// without a LocalDatabase parameter read the server, the others read what the sync left at the
// client.
class ClientDiscounts : public sync::testing::ServerSuite<ClientDiscounts> {
  protected:
    // At 7 records a block, 90 articles would take 13 blocks, so the run has to join the pieces
    // correctly.
    static void SetUpTestSuite() {
        start({.tag = "client-discounts",
               .demo = erp::DemoSize{}.set_articles(90).set_customers(40).set_agents(1),
               .registros = "7"});  // several blocks of policies and articles
    }

    // Uses a new transport for each run but the caller's database, so a second call with a shorter
    // period builds on what the first one loaded.
    sync::RunResult run(sync::testing::LocalDatabase& local, sync::Period period) {
        sync::CurlTransport wire;
        return run_roads(local, wire, period,
                         {{"NuevoCliente", "S"}, {"SincronizarAlmacenes", "S"}});
    }

    // A live customer of the demo with a line and a group policy in force.
    static std::int32_t customer_with_line_and_group() {
        // MIN makes the choice repeatable. As an aggregate it gives one row even when no customer
        // qualifies, with a NULL that becomes 0, and the test refuses 0.
        db::Transaction tr(server_->db());
        db::Statement q(tr,
                        "SELECT MIN(C.CLIENTE_ID) FROM CLIENTES C WHERE C.ESTATUS <> 'B' AND "
                        "EXISTS (SELECT 1 FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(C.CLIENTE_ID, "
                        "CURRENT_DATE, 'L')) AND EXISTS (SELECT 1 FROM "
                        "KXRUTA_GET_POLS_DSCTO_ARTCLI(C.CLIENTE_ID, CURRENT_DATE, 'G'))");
        q.open();
        return q.fetch() ? q.get_int32(0).value_or(0) : 0;
    }
    // Today counts at both ends of the validity, and an open end is a NULL FECHA_FIN. Should
    // several policies be in force, the lowest ELEM_ID is taken, which keeps the result
    // repeatable.
    static Policy policy(std::int32_t cliente, std::string_view tipo) {
        const bool linea = tipo == "L";
        db::Transaction tr(server_->db());
        // A table name cannot be bound as a parameter, so the join is picked from two fixed texts,
        // while the customer and type are bound. A tipo other than "L" joins the groups table.
        db::Statement q(tr, std::string("SELECT FIRST 1 N.NOMBRE, P.DESCUENTO FROM "
                                        "POLITICAS_DSCTO_CLI P JOIN ") +
                                (linea ? "LINEAS_ARTICULOS N ON N.LINEA_ARTICULO_ID"
                                       : "GRUPOS_LINEAS N ON N.GRUPO_LINEA_ID") +
                                " = P.ELEM_ID WHERE P.CLIENTE_ID = ? AND P.TIPO = ? AND "
                                "P.FECHA_INI <= CURRENT_DATE AND (P.FECHA_FIN IS NULL OR "
                                "P.FECHA_FIN >= CURRENT_DATE) ORDER BY P.ELEM_ID");
        q.set(0, cliente).set(1, tipo);
        q.open();
        Policy p;
        if (q.fetch()) {
            p.name = *q.get_text(0);
            p.descuento = q.get_decimal(1)->rescaled(2);
        }
        return p;
    }
    // Local articles of the line, or of the group in another line, with no discount of their
    // own that could hide the customer's: no promotion, no cap, no article policy.
    static std::vector<std::int64_t> articles(sync::testing::LocalDatabase& local,
                                              std::int32_t cliente, const std::string& line,
                                              const std::optional<std::string>& group) {
        // COALESCE lets an article with a NULL promotion or cap count as one without it; a plain
        // comparison with 0 would drop it.
        static constexpr std::string_view kOwn =
            "SELECT A.ARTICULO_ID FROM KXRUTA_ARTICULOS A WHERE COALESCE(A.DESCUENTO_PROMO, 0) "
            "= 0 AND COALESCE(A.DESCUENTO_MAXIMO, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
            "KXRUTA_CLI_ARTS X WHERE X.CLIENTE_ID = :CLIENTE AND X.ARTICULO_ID = A.ARTICULO_ID) ";
        db::Transaction tr(local.db());
        // With a group, the line itself is excluded so that its policy cannot apply. IS DISTINCT
        // FROM also keeps articles that have no line, which "<>" would lose because a comparison
        // with NULL is never true.
        db::Statement q(
            tr, std::string(kOwn) + (group ? "AND A.GRUPO_LINEA = :GRUPO AND A.LINEA_ARTICULO "
                                             "IS DISTINCT FROM :LINEA ORDER BY 1"
                                           : "AND A.LINEA_ARTICULO = :LINEA ORDER BY 1"));
        q.set("CLIENTE", cliente).set("LINEA", line);
        // The GRUPO parameter exists only in the group form of the query, so it is set only there.
        if (group) {
            q.set("GRUPO", *group);
        }
        q.open();
        std::vector<std::int64_t> ids;
        while (q.fetch()) {
            ids.push_back(*q.get_int64(0));
        }
        return ids;
    }
    // The customer discount the client gives each article (one unit).
    static std::map<std::int64_t, Decimal> client_discounts(sync::testing::LocalDatabase& local,
                                                            std::int32_t cliente,
                                                            const std::vector<std::int64_t>& ids) {
        // One transaction and one set of statements serve all the ids.
        db::Transaction tr(local.db());
        client::sales::Statements sql(tr);
        std::map<std::int64_t, Decimal> out;
        for (const std::int64_t id : ids) {
            const client::sales::DiscountFigures f =
                client::sales::discount_of(sql, cliente, id, Decimal::from_int(1));
            // Takes the customer's part alone, apart from the other figures of the discount.
            out[id] = client::sales::stored_discounts(f).cli;
        }
        return out;
    }

    // Checks in two stages: first that the sync stored exactly one line and one group policy for
    // the customer, then that the sales code turns them into discounts. It runs after both syncs
    // with the same expectations, so policies doubled by the incremental run would fail the first
    // stage.
    void expect_policies_apply(sync::testing::LocalDatabase& local, std::int32_t cliente,
                               const Policy& line, const Policy& group) {
        EXPECT_EQ(customer_text(local.db(),
                                "SELECT LINEA_ARTICULO FROM KXRUTA_CLI_LINEA WHERE CLIENTE_ID = ?",
                                cliente),
                  line.name + "\n");
        EXPECT_EQ(
            customer_text(local.db(),
                          "SELECT GRUPO_LINEA FROM KXRUTA_CLI_GRUPO WHERE CLIENTE_ID = ?", cliente),
            group.name + "\n");
        const std::vector<std::int64_t> of_line = articles(local, cliente, line.name, std::nullopt);
        // These articles lie outside the line but inside the group, which is where the group's
        // policy has to step in.
        const std::vector<std::int64_t> of_group = articles(local, cliente, line.name, group.name);
        // Empty lists would let the loops below pass without checking anything. A failed ASSERT
        // leaves this helper only, not the calling test.
        ASSERT_FALSE(of_line.empty()) << line.name;
        ASSERT_FALSE(of_group.empty()) << group.name;
        for (const auto& [id, cli] : client_discounts(local, cliente, of_line)) {
            EXPECT_EQ(cli.to_string(), line.descuento.to_string())
                << "article " << id << " of " << line.name;
        }
        for (const auto& [id, cli] : client_discounts(local, cliente, of_group)) {
            EXPECT_EQ(cli.to_string(), group.descuento.to_string())
                << "article " << id << " of " << group.name;
        }
    }
};

// Loads once, checks, changes the customer at the server, syncs again into the same local database
// and checks again.
TEST_F(ClientDiscounts, LineAndGroupPoliciesPriceTheCustomersArticles) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    const std::int32_t cliente = customer_with_line_and_group();
    ASSERT_GT(cliente, 0) << "the demo has no customer with a line and a group policy";
    const Policy line = policy(cliente, "L");
    const Policy group = policy(cliente, "G");
    ASSERT_FALSE(line.name.empty());
    ASSERT_FALSE(group.name.empty());
    // A zero discount would look the same as no discount at all.
    ASSERT_GT(line.descuento, Decimal());
    ASSERT_GT(group.descuento, Decimal());
    // With equal discounts the test could not tell which of the two policies the client applied.
    ASSERT_NE(line.descuento, group.descuento);

    sync::testing::LocalDatabase local;
    ASSERT_EQ(run(local, sync::Period::CargaInicial).outcome, sync::Outcome::Completed)
        << prompt.all();
    expect_policies_apply(local, cliente, line, group);

    // The customer changed at the office: the incremental run writes its policies anew.
    {
        // Committed inside its own block, so the change is in place before the next run starts.
        db::Transaction tr(server_->db());
        db::Statement(tr, "UPDATE CLIENTES SET NOMBRE = NOMBRE || ' (cambio)' WHERE CLIENTE_ID = ?")
            .set(0, cliente)
            .execute();
        tr.commit();
    }
    // Leaves only the second run's messages for its failure text.
    prompt.messages.clear();
    ASSERT_EQ(run(local, sync::Period::UnDia).outcome, sync::Outcome::Completed) << prompt.all();
    // Proves that the incremental run really brought this customer, without which the policy check
    // below could pass on the data of the first load. The newline comes from customer_text.
    EXPECT_TRUE(customer_text(local.db(), "SELECT NOMBRE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = ?",
                              cliente)
                    .ends_with(" (cambio)\n"));
    expect_policies_apply(local, cliente, line, group);
}

// Under "Sustituir impuesto" an untaxed article takes a line at its own price.
TEST_F(ClientDiscounts, AnUntaxedArticleSellsUnderTheSubstituteTax) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    sync::testing::LocalDatabase local;
    ASSERT_EQ(run(local, sync::Period::CargaInicial).outcome, sync::Outcome::Completed)
        << prompt.all();
    const std::set<std::string> untaxed = untaxed_articles(server_->db());
    ASSERT_FALSE(untaxed.empty());
    // Opened only after the run, so that it sees what the load committed.
    db::Transaction tr(local.db());
    client::sales::Statements sql(tr);
    for (const std::string& id : untaxed) {
        const auto article = client::sales::read_article(sql, std::stoll(id));
        ASSERT_TRUE(article) << id;
        // All five price lists are tried, since each has a price of its own.
        for (int list = 1; list <= 5; ++list) {
            const auto prices = client::sales::new_line_prices(article->lists, list, false, true);
            ASSERT_TRUE(prices) << "article " << id << " list " << list;
            // Any tax added would lift imp above unit: with a unit of 10.00, imp has to be 10.00
            // as well.
            EXPECT_EQ(prices->imp.to_string(), prices->unit.to_string())
                << "article " << id << " list " << list;
            EXPECT_GT(prices->imp, Decimal()) << "article " << id << " list " << list;
        }
    }
}

}  // namespace
