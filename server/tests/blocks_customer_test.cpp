// Customer blocks over loopback on a demo company: agent scope, whole customers per block,
// one customer's policies by ID2, mappings and the packets read back through the readers.
#include <gtest/gtest.h>

#include <set>

#include "messages/packets/customer_packets.h"
#include "server/tests/blocks_support.h"
#include "sql/demo_data.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

constexpr const char* kAgent = "A1";  // every seller
// Fixed keys for customers the suite adds itself, so that tests can name them without a query.
constexpr std::int32_t kCancelled = 900001;
constexpr std::int32_t kPolicies = 900002;  // a customer with many article policies

// Facets paged on CLIENTE_ID, asked with the agent key and the last key.
const std::vector<std::string> kFacets = {
    "GetCClientes",   "GetLCClientes",     "GetDirClientes",    "GetDAtrasoClientes",
    "GetClaClientes", "GetSaldosClientes", "GetPreciosClientes"};

// Returns the first column of the first row, and 0 both when there is no row and when the value is
// null. It reads in its own transaction, so it sees committed rows only.
std::int32_t scalar(db::Attachment& a, std::string_view sql) {
    db::Transaction tr(a);
    db::Statement q(tr, sql);
    q.open();
    return q.fetch() ? q.get_int32(0).value_or(0) : 0;
}

// Fixture whose database is filled once per suite. The tests built on it only read the tables, so
// no rows have to be restored; what changes between calls is the block size in the settings.
class CustomerBlocksTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        erp::DemoSize size;
        size.set_articles(20).set_customers(45).set_agents(3);
        erp::fill_demo_data(server().db(), size);
        db::Attachment& db = server().db();
        // The keys that the added rows refer to are looked up first, from the committed demo data,
        // before the transaction for the inserts begins.
        const std::int32_t first = scalar(db, "SELECT MIN(CLIENTE_ID) FROM CLIENTES");
        const std::int32_t supervisor =
            scalar(db, "SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = 'A1'");
        // A2's seller key, not its agent key: customers point to sellers through VENDEDOR_ID,
        // while the supervisor key above is an AGENTE_ID, as used in AGENTE_SUPER_ID.
        const std::int32_t seller2 =
            scalar(db, "SELECT VENDEDOR_ID FROM KXRUTA_AGENTES WHERE CLAVE = 'A2'");
        const std::int32_t article = scalar(db, "SELECT MIN(ARTICULO_ID) FROM ARTICULOS");
        db::Transaction tr(db);
        // A cancelled customer of the second seller.
        db::Statement(tr,
                      "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, ESTATUS, VENDEDOR_ID) "
                      "VALUES (?, 'Cancelado', 'B', ?)")
            .set(0, kCancelled)
            .set(1, seller2)
            .execute();
        // Two principal addresses and three general policies for the first customer.
        db::Statement(tr,
                      "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, "
                      "ES_DIR_PPAL) VALUES (GEN_ID(ID_DOCTOS, 1), ?, 'Otra principal', 'S')")
            .set(0, first)
            .execute();
        // Rounds 0 and 1 add a discount of 5 that is not exclusive, round 2 one of -2 that is. The
        // start date of yesterday lies in the past, so the policies have already begun.
        for (int k = 0; k < 3; ++k) {
            db::Statement(tr,
                          "INSERT INTO POLITICAS_DSCTO_CLI (POLITICA_DSCTO_CLI_ID, CLIENTE_ID, "
                          "TIPO, DESCUENTO, ES_EXCLUSIVO, FECHA_INI) "
                          "VALUES (GEN_ID(ID_DOCTOS, 1), ?, 'B', ?, ?, CURRENT_DATE - 1)")
                .set(0, first)
                .set(1, std::int32_t{k == 2 ? -2 : 5})
                .set(2, k == 2 ? "S" : "N")
                .execute();
        }
        // A customer whose article policies repeat an article.
        db::Statement(tr, "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (?, 'Politicas')")
            .set(0, kPolicies)
            .execute();
        // The integer division k / 3 spreads seven policies over three article keys: rounds 0 to 2
        // use the first, 3 to 5 the next and round 6 the one after. Two articles are thus repeated
        // three times, which only a paging key finer than the article can handle.
        for (int k = 0; k < 7; ++k) {
            db::Statement(tr,
                          "INSERT INTO POLITICAS_DSCTO_CLI (POLITICA_DSCTO_CLI_ID, CLIENTE_ID, "
                          "TIPO, ELEM_ID, DESCUENTO, ES_EXCLUSIVO, FECHA_INI) "
                          "VALUES (GEN_ID(ID_DOCTOS, 1), ?, 'A', ?, 12.5, 'N', CURRENT_DATE - 1)")
                .set(0, kPolicies)
                .set(1, article + k / 3)
                .execute();
        }
        // A team agent under A1, an own-seller agent without seller, an empty-scope agent.
        db::Statement(tr,
                      "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, VENDEDOR_ID, "
                      "AGENTE_SUPER_ID, TODOS_VENDEDORES) VALUES (900010, 'SUP', ?, ?, 'P')")
            .set(0, seller2)
            .set(1, supervisor)
            .execute();
        tr.execute(
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, TODOS_VENDEDORES) "
            "VALUES (900011, 'NOSELLER', 'N')");
        tr.execute(
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, TODOS_VENDEDORES) "
            "VALUES (900012, 'EMPTY', '')");
        // Until this commit the server's own transactions see none of the added customers,
        // policies or agents.
        tr.commit();
    }

    // Fetches an answer in one block as the reference for the paged ones, taking the complete
    // parameter list because GetDesctosClientes needs more than agent and key. It resets the
    // settings to the default, so a test's block size has to be set after it.
    static Packet whole(const std::string& method, std::vector<std::string> params) {
        set_block_size(server(), "1000000");
        Packet p = parse_packet(server().call(method, params));
        server().write_ini(server().default_ini());
        return p;
    }
    // Reduces rows to their distinct keys, for facets that send several rows per customer.
    static std::set<std::string> ids_of(const std::vector<PacketRow>& rows, const char* key) {
        std::set<std::string> out;
        for (const PacketRow& r : rows) {
            out.insert(r.at(key));
        }
        return out;
    }
    // Works out the customers an agent should see directly from the table, without the server's
    // scope code. Cancelled customers are left out for any condition.
    static std::set<std::string> expected_ids(std::string_view where) {
        std::set<std::string> out;
        db::Transaction tr(server().db());
        // The parentheses matter: the team condition contains an OR, which would otherwise let
        // cancelled customers in past the status test.
        db::Statement q(tr, "SELECT C.CLIENTE_ID FROM CLIENTES C WHERE C.ESTATUS <> 'B' AND (" +
                                std::string(where) + ")");
        q.open();
        while (q.fetch()) {
            out.insert(*q.get_text(0));
        }
        return out;
    }
};

class CustomerRoadTest : public CustomerBlocksTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(CustomerRoadTest, BlocksUntilTheProbeGiveEveryRowOnce) {
    // The probe's key is the point at which the paging of the customer facets ends.
    const int last = probe_value(server(), "BuscarUltCliente", {kAgent}, "CLIENTE_ID");
    ASSERT_GT(last, 0);
    for (const std::string& m : kFacets) {
        const Packet all = whole(m, {kAgent, "0"});
        set_block_size(server(), GetParam());
        // Compares row vectors, so order and repeats count. The block size is set after whole(),
        // which would have reset it.
        EXPECT_EQ(road(server(), m, "CLIENTE_ID", last, {kAgent}), all.rows) << m;
    }
    const Packet general = whole("GetDesctosClientes", {kAgent, "B", "0", "0"});
    set_block_size(server(), GetParam());
    // The last key stands between the fixed parameters here: agent and type come before it, the
    // customer after it. Customer "0" asks for the policies of type B across customers rather than
    // for one of them.
    EXPECT_EQ(road(server(), "GetDesctosClientes", "CLIENTE_ID", last, {kAgent, "B"}, {"0"}),
              general.rows);

    // The consignee addresses page on the address key and not on the customer, so they have a
    // probe of their own, and the addresses of one customer may be spread over several blocks.
    const int last_dir = probe_value(server(), "BuscarUltDirCliente", {kAgent}, "DIR_CLI_ID");
    const Packet dirs = whole("GetDirsClientes", {kAgent, "0"});
    set_block_size(server(), GetParam());
    EXPECT_EQ(road(server(), "GetDirsClientes", "DIR_CLI_ID", last_dir, {kAgent}), dirs.rows);
    // The probe must name exactly the key of the last address sent.
    EXPECT_EQ(std::to_string(last_dir), dirs.rows.back().at("DIR_CLI_ID"));
}

// One customer's article policies page on ID2, and the probe answers the largest ID2.
TEST_P(CustomerRoadTest, PoliciesOfOneCustomerPageOnId2) {
    const std::string customer = std::to_string(kPolicies);
    // The probe returns its value in a field called CLIENTE_ID, although what it holds here is the
    // largest ID2 of this customer, as the check below shows.
    const int last =
        probe_value(server(), "BuscarUltPolDesArtCli", {kAgent, "A", customer}, "CLIENTE_ID");
    const Packet all = whole("GetDesctosClientes", {kAgent, "A", "0", customer});
    // All seven policies have to arrive although only three different articles are involved. Paged
    // by article with blocks of 1, the request after the first article would pass over two of its
    // three policies.
    ASSERT_EQ(all.rows.size(), 7u);
    EXPECT_EQ(std::to_string(last), all.rows.back().at("ID2"));
    set_block_size(server(), GetParam());
    EXPECT_EQ(road(server(), "GetDesctosClientes", "ID2", last, {kAgent, "A"}, {customer}),
              all.rows);
}

// The client asks every facet with the last key of the customer block.
TEST_P(CustomerRoadTest, FacetsAskedAfterTheCustomerBlockMissNothing) {
    const int last = probe_value(server(), "BuscarUltCliente", {kAgent}, "CLIENTE_ID");
    // Sets take up rows that arrive twice, should a facet's block reach further than the customer
    // block asked after the same key.
    std::map<std::string, std::set<PacketRow>> got;
    set_block_size(server(), GetParam());
    int marker = 0;
    while (marker < last) {
        const std::string after = std::to_string(marker);
        const Packet customers = parse_packet(server().call("GetCClientes", {kAgent, after}));
        // An empty block would leave the marker where it is, and back() below needs a row.
        ASSERT_FALSE(customers.rows.empty());
        for (const std::string& m : kFacets) {
            for (PacketRow& r : parse_packet(server().call(m, {kAgent, after})).rows) {
                got[m].insert(std::move(r));
            }
        }
        // Moves on by the customer block alone. A facet whose block ended earlier than this
        // customer would lose the rows in between, which is what the comparison after the loop
        // would show.
        marker = std::stoi(customers.rows.back().at("CLIENTE_ID"));
    }
    for (const std::string& m : kFacets) {
        const Packet all = whole(m, {kAgent, "0"});
        EXPECT_EQ(got[m], std::set<PacketRow>(all.rows.begin(), all.rows.end())) << m;
    }
}

// 500 is more than the customers of this suite, so one block holds them all, while the small sizes
// put a border between nearly every pair of neighbours.
INSTANTIATE_TEST_SUITE_P(BlockSizes, CustomerRoadTest, ::testing::Values("1", "2", "3", "500"));

TEST_F(CustomerBlocksTest, ScopeDecidesTheCustomers) {
    const std::string seller2 = "(SELECT VENDEDOR_ID FROM KXRUTA_AGENTES WHERE CLAVE = 'A2')";
    // A supervisor's team: customers of the sellers whose agents report to A1, together with those
    // of the agent's own seller. The SUP agent is set up with A1 as its supervisor.
    const std::string team =
        "C.VENDEDOR_ID IN (SELECT VENDEDOR_ID FROM KXRUTA_AGENTES WHERE AGENTE_SUPER_ID = "
        "(SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = 'A1')) OR C.VENDEDOR_ID = " +
        seller2;
    // Pairs each agent with the condition its customers must meet. An own-seller agent without a
    // seller and an agent with an empty scope are both expected to see all customers, not none.
    const struct {
        const char* agent;
        std::string where;
    } cases[] = {
        {"A1", "1 = 1"},    {"A2", "C.VENDEDOR_ID = " + seller2},
        {"SUP", team},      {"NOSELLER", "1 = 1"},
        {"EMPTY", "1 = 1"},
    };
    for (const auto& c : cases) {
        // Each method is asked once after key 0 and compared with the complete set, so the block
        // size in force has to be large enough for all customers.
        const std::set<std::string> expected = expected_ids(c.where);
        EXPECT_EQ(
            ids_of(parse_packet(server().call("GetCClientes", {c.agent, "0"})).rows, "CLIENTE_ID"),
            expected)
            << c.agent;
        EXPECT_EQ(ids_of(parse_packet(server().call("GetDAtrasoClientes", {c.agent, "0"})).rows,
                         "CLIENTE_ID"),
                  expected)
            << c.agent;
        // Only customers with an address that is not the principal one appear in GetDirsClientes,
        // so the scope condition is narrowed accordingly.
        const std::set<std::string> consignees = expected_ids(
            "EXISTS (SELECT 1 FROM DIRS_CLIENTES D WHERE D.CLIENTE_ID = C.CLIENTE_ID AND "
            "D.ES_DIR_PPAL <> 'S') AND (" +
            c.where + ")");
        // Also protects the maximum taken below: these customers are a part of the expected ones,
        // so that set cannot be empty either.
        ASSERT_FALSE(consignees.empty()) << c.agent;
        EXPECT_EQ(ids_of(parse_packet(server().call("GetDirsClientes", {c.agent, "0"})).rows,
                         "CLIENTE_ID"),
                  consignees)
            << c.agent;
        EXPECT_EQ(
            std::to_string(probe_value(server(), "BuscarUltCliente", {c.agent}, "CLIENTE_ID")),
            *std::max_element(expected.begin(), expected.end(),
                              [](const std::string& a, const std::string& b) {
                                  // Compares as numbers, because the ids are text and "99" would
                                  // otherwise rank above "100".
                                  return std::stoi(a) < std::stoi(b);
                              }))
            << c.agent;
    }
    // Even the agent who sees every seller must not receive the cancelled customer.
    EXPECT_FALSE(ids_of(parse_packet(server().call("GetCClientes", {"A1", "0"})).rows, "CLIENTE_ID")
                     .contains(std::to_string(kCancelled)));
}

TEST_F(CustomerBlocksTest, UnknownAgentGetsTheScopeFailureInTheResult) {
    // Covers the paged methods and two of the probes. The two GetDesctosClientes entries differ in
    // type, one across customers and one for a single customer, and both must check the agent.
    const struct {
        const char* method;
        std::vector<std::string> params;
    } cases[] = {
        {"GetCClientes", {"NADIE", "0"}},
        {"GetDirsClientes", {"NADIE", "0"}},
        {"BuscarUltCliente", {"NADIE"}},
        {"GetSaldosClientes", {"NADIE", "0"}},
        {"GetLCClientes", {"NADIE", "0"}},
        {"GetDirClientes", {"NADIE", "0"}},
        {"BuscarUltDirCliente", {"NADIE"}},
        {"GetDAtrasoClientes", {"NADIE", "0"}},
        {"GetClaClientes", {"NADIE", "0"}},
        {"GetPreciosClientes", {"NADIE", "0"}},
        {"GetDesctosClientes", {"NADIE", "B", "0", "0"}},
        {"GetDesctosClientes", {"NADIE", "A", "0", std::to_string(kPolicies)}},
    };
    for (const auto& [m, params] : cases) {
        const Reply r = server().call(m, params);
        EXPECT_EQ(r.status, 200) << m;
        // The failure is matched to the letter: status 200, wrapped in a JSON result with a
        // "DatosAgente: " prefix, and the carriage return written as an escape.
        EXPECT_EQ(r.body,
                  "{\"result\":[\"DatosAgente: No existe un agente con la clave NADIE.\\r\"]}")
            << m;
    }
    // This probe reports the same failure as plain text, with no JSON around it, no prefix and a
    // real carriage return at the end.
    const Reply probe = server().call("BuscarUltPolDesArtCli", {"NADIE", "A", "1"});
    EXPECT_EQ(probe.body, "No existe un agente con la clave NADIE.\r");
}

TEST_F(CustomerBlocksTest, MappingsAndRowsOfSeveralPerCustomer) {
    const std::string first =
        std::to_string(scalar(server().db(), "SELECT MIN(CLIENTE_ID) FROM CLIENTES"));
    const Packet dir = parse_packet(server().call("GetDirClientes", {kAgent, "0"}));
    // Counts the rows of the first customer, who has the demo address and the second principal one
    // added in the setup. Both must be sent.
    int principal = 0;
    for (const PacketRow& r : dir.rows) {
        if (r.at("CLIENTE_ID") == first) {
            ++principal;
            // The added address has a name but no street, phone or mail. Those columns are filled
            // with "SIN VALOR", while the city is left out of the row altogether, so a reader must
            // cope with both forms.
            if (r.at("CALLE") == "SIN VALOR") {
                EXPECT_FALSE(r.contains("CIUDAD"));  // no city
                EXPECT_EQ(r.at("TELEFONO1"), "SIN VALOR");
                EXPECT_EQ(r.at("EMAIL"), "SIN VALOR");
            } else {
                // Two commas, meaning that the city text is joined from three parts.
                EXPECT_EQ(std::count(r.at("CIUDAD").begin(), r.at("CIUDAD").end(), ','), 2);
            }
        }
    }
    EXPECT_EQ(principal, 2);

    // The next customer in key order serves as the one without a policy.
    const std::string second = std::to_string(
        scalar(server().db(), "SELECT MIN(CLIENTE_ID) FROM CLIENTES WHERE CLIENTE_ID > " + first));
    const Packet pol = parse_packet(server().call("GetDesctosClientes", {kAgent, "B", "0", "0"}));
    std::vector<std::string> discounts;
    for (const PacketRow& r : pol.rows) {
        if (r.at("CLIENTE_ID") == first) {
            discounts.push_back(r.at("DESCUENTO"));
        } else if (r.at("CLIENTE_ID") == second) {  // a customer without policy
            // A customer without a policy still gets one row, with ID 0 and not exclusive. The
            // discount is copied from the row itself so that its written form is not fixed here;
            // the next check looks at its value.
            EXPECT_EQ(r, (PacketRow{{"CLIENTE_ID", second},
                                    {"ID", "0"},
                                    {"DESCUENTO", r.at("DESCUENTO")},
                                    {"ES_EXCLUSIVO", "N"}}));
            EXPECT_EQ(std::stod(r.at("DESCUENTO")), 0.0);
        }
    }
    // The demo's own policy of the first customer, two of 5 and an exclusive -2.
    ASSERT_EQ(discounts.size(), 4u);
    // The exclusive policy has to come after the others of the same customer, so the order of
    // these rows matters and not only their number.
    EXPECT_EQ(std::stod(discounts[3]), -2.0);

    const Packet cli = parse_packet(server().call("GetCClientes", {kAgent, "0"}));
    bool notes_missing = false;
    for (const PacketRow& r : cli.rows) {
        notes_missing = notes_missing || r.at("NOTAS") == "SIN VALOR";
        // Checks both directions at once: an active customer has no cause of suspension, and a
        // customer with any other status must have one.
        EXPECT_EQ(r.at("CAUSA_SUSP") == "SIN VALOR", r.at("ESTATUS") == "A");
    }
    EXPECT_TRUE(notes_missing);
}

TEST_F(CustomerBlocksTest, PacketsReadBackThroughTheClientReaders) {
    {
        documents::XmlDocument doc(server().call("GetCClientes", {kAgent, "0"}).body);
        const auto row = packets::ClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_CLIENTE_ID(), 0);
        EXPECT_FALSE(row.Get_CONDICION_PAGO().empty());
        EXPECT_GT(row.Get_LIMITE_CREDITO(), 0.0);
        // rfind with position 0 only tests the start of the text, so the rest of the seller's name
        // is left open.
        EXPECT_EQ(row.Get_VENDEDOR().rfind("Vendedor ", 0), 0u);
    }
    {
        documents::XmlDocument doc(server().call("GetLCClientes", {kAgent, "0"}).body);
        const auto row = packets::LCClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_EQ(row.Get_DIA_DE_VISITA(), 1);
    }
    {
        documents::XmlDocument doc(server().call("GetClaClientes", {kAgent, "0"}).body);
        const auto row = packets::ClaClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        // The first row must belong to the first customer by key, whose demo customer key is
        // known.
        EXPECT_EQ(row.Get_CLAVE_CLIENTE(), "C000001");
    }
    {
        documents::XmlDocument doc(server().call("GetSaldosClientes", {kAgent, "0"}).body);
        const auto rows = packets::SaldosClientesIO::GetDATAPACKET(doc).Get_ROWDATA();
        // Summed over all rows, because a single customer may owe nothing.
        double total = 0;
        for (const auto row : rows) {
            total += row.Get_SALDO_VENCIDO() + row.Get_SALDO_VENCER();
        }
        EXPECT_GT(total, 0.0);
    }
    {
        documents::XmlDocument doc(server().call("GetPreciosClientes", {kAgent, "0"}).body);
        const auto row = packets::PreciosClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        // "SIN VALOR" stands for a missing text in these packets, so this shows that the first
        // customer has a named price list.
        EXPECT_NE(row.Get_NOMBRE_PRECIO(), "SIN VALOR");
    }
    {
        documents::XmlDocument doc(server().call("GetDAtrasoClientes", {kAgent, "0"}).body);
        const auto row = packets::DAtrasoIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GE(row.Get_TATRASO(), 0);
    }
    {
        documents::XmlDocument doc(
            server()
                .call("GetDesctosClientes", {kAgent, "A", "0", std::to_string(kPolicies)})
                .body);
        const auto row = packets::DsctosClientesIO1::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_DOUBLE_EQ(row.Get_DESCUENTO(), 12.5);
        EXPECT_EQ(row.Get_ES_EXCLUSIVO(), "N");
        // For article policies the same number is sent twice, as text in ID and as a number in
        // ID2, the column the paging uses.
        EXPECT_EQ(row.Get_ID(), std::to_string(row.Get_ID2()));
    }
    {
        documents::XmlDocument doc(
            server().call("GetDesctosClientes", {kAgent, "B", "0", "0"}).body);
        const auto row = packets::DsctosClientesIO1::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_CLIENTE_ID(), 0);
        // Without a policy per article, type B rows carry "0" in ID, read through the same reader
        // as type A.
        EXPECT_EQ(row.Get_ID(), "0");
        EXPECT_TRUE(row.Get_ES_EXCLUSIVO() == "S" || row.Get_ES_EXCLUSIVO() == "N");
    }
    {
        documents::XmlDocument doc(server().call("GetDirClientes", {kAgent, "0"}).body);
        const auto row = packets::DirClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_CLIENTE_ID(), 0);
        EXPECT_FALSE(row.Get_CALLE().empty());
        EXPECT_FALSE(row.Get_VIA_EMBARQUE().empty());
    }
    {
        documents::XmlDocument doc(server().call("GetDirsClientes", {kAgent, "0"}).body);
        const auto row = packets::ODirsClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_DIR_CLI_ID(), 0);
        EXPECT_GT(row.Get_CLIENTE_ID(), 0);
        EXPECT_FALSE(row.Get_NOMBRE_CONSIG().empty());
    }
}

TEST_F(CustomerBlocksTest, PolicyCountIsPlainText) {
    for (const char* tipo : {"A", "L", "G"}) {
        db::Transaction tr(server().db());
        db::Statement q(tr, "SELECT COUNT(*) FROM POLITICAS_DSCTO_CLI WHERE TIPO = ?");
        q.set(0, std::string_view(tipo));
        q.open();
        const std::int32_t count = q.fetch() ? q.get_int32(0).value_or(0) : 0;
        // Makes sure the demo data has policies of this type; otherwise the comparison would only
        // show that zero equals zero.
        ASSERT_GT(count, 0) << tipo;
        // The answer is the bare number as text, without packet or JSON, so it is compared as a
        // string.
        EXPECT_EQ(server().call("ExistenDsctoCliArt", {tipo}).body, std::to_string(count)) << tipo;
    }
    EXPECT_EQ(server().call("ExistenDsctoCliArt", {"X"}).body, "0");  // a type without rows
}

// A company without the user field of visit days: that facet answers the field message.
class NoVisitDayTest : public ServerTest {
  protected:
    // Builds its own database without demo data and adds only the agent, because the calls look up
    // the agent key before anything else can be answered.
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        server().execute(
            {"INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, TODOS_VENDEDORES) "
             "VALUES (1, 'A1', 'S')",
             "ALTER TABLE LIBRES_CLIENTES DROP CONSTRAINT CK_LIBRES_CLIENTES_DIA"});
        // Runs after the check constraint has been dropped, since Firebird refuses to remove a
        // column that a constraint still uses.
        server().execute({"ALTER TABLE LIBRES_CLIENTES DROP DIA_DE_VISITA"});
    }
};

TEST_F(NoVisitDayTest, VisitDayBlockAnswersTheFieldMessage) {
    const Reply r = server().call("GetLCClientes", {"A1", "0"});
    EXPECT_EQ(r.status, 200);
    // The message goes to the user as it stands, lines separated by carriage returns, so the whole
    // text is compared. It arrives with status 200 in place of a packet.
    EXPECT_EQ(r.body,
              "Registre el campo particular en la carpeta de Clientes \rNombre: DIA_DE_VISITA\r"
              "Tipo: Numérico\rEnteros: 1\rDecimales: 0\rValor máximo: 7");
    // The missing column affects the visit day facet only. GetCClientes still answers a proper
    // packet, without rows because this company has no customers.
    EXPECT_TRUE(parse_packet(server().call("GetCClientes", {"A1", "0"})).rows.empty());
}

}  // namespace
