// Article blocks over loopback on a demo company: whole articles per block, the article
// filter, stock switch and the packets read back through the client's readers.
#include <gtest/gtest.h>

#include <set>

#include "messages/packets/article_packets.h"
#include "messages/packets/packet_writer.h"
#include "server/methods_blocks.h"
#include "server/tests/blocks_support.h"
#include "sql/demo_data.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// Agent key sent as the first parameter of the calls in these tests. Paged methods take the last
// key already received as the second parameter, so "0" asks for the first block.
constexpr const char* kAgent = "A1";

// Facets paged on ARTICULO_ID.
const std::vector<std::string> kFacets = {
    "GetCArticulos",         "GetClaPArticulos",       "GetClaAArticulos", "GetPreArticulos",
    "GetPreArticulosCImpto", "GetPreArticulosCImpto2", "GetDsctoPromo",    "GetDsctoVolumen",
    "GetDsctoMax",           "GetExistencias",         "GetJuegosDet"};

// Fixture over one server and one database filled once per suite, not per test. Rows committed by
// one test are therefore still there for the next, which is why tests that switch settings, fill
// the filter lists or change article flags put things back at their end. ArticleRoadTest inherits
// the setup, but as a suite of its own it runs it again.
class ArticleBlocksTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        // The static method here hides the one of the base, and GoogleTest calls only the
        // fixture's, so the base setup must be called by hand, and first, because the lines below
        // already use server().
        ServerTest::SetUpTestSuite();
        erp::DemoSize size;
        size.set_articles(130).set_customers(10);
        erp::fill_demo_data(server().db(), size);
        // Several principal keys on a few articles, so a key block spans several rows.
        db::Transaction tr(server().db());
        // Takes the six highest active articles. The ids are collected in full before the inserts
        // start, so the query and the writes do not interleave.
        db::Statement ids(tr,
                          "SELECT FIRST 6 ARTICULO_ID FROM ARTICULOS WHERE ESTATUS = 'A' "
                          "ORDER BY ARTICULO_ID DESCENDING");
        ids.open();
        std::vector<std::int32_t> articles;
        while (ids.fetch()) {
            articles.push_back(*ids.get_int32(0));
        }
        // One prepared insert is reused for the keys, with only the text and the article changing.
        // Role 17 is the role that GetClaPArticulos returns, as the reader test below checks.
        db::Statement key(tr,
                          "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, "
                          "ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (GEN_ID(ID_DOCTOS, 1), ?, ?, 17)");
        // The step of 2 gives extra keys to the articles at 0, 2 and 4 only: three articles with
        // three keys each, from EXTRA-0-0 to EXTRA-4-2, nine rows in all. The articles between
        // them keep what the demo data gave them, so blocks meet both kinds.
        for (std::size_t i = 0; i < articles.size(); i += 2) {
            for (int k = 0; k < 3; ++k) {
                key.set(0, "EXTRA-" + std::to_string(i) + "-" + std::to_string(k));
                key.set(1, articles[i]);
                key.execute();
            }
        }
        // The server answers from its own transactions, which cannot see these rows until they are
        // committed.
        tr.commit();
    }

    // Gives the reference the paged answers are compared with: a block size far above the number
    // of demo articles brings the facet back in one packet. It then writes the default settings
    // back, so a block size chosen before this call is lost and callers must set theirs
    // afterwards.
    static Packet whole(const std::string& method) {
        set_block_size(server(), "1000000");
        Packet p = parse_packet(server().call(method, {kAgent, "0"}));
        server().write_ini(server().default_ini());
        return p;
    }
    // Sets a KXRUTA_CONFIG value (nullopt: deletes the row).
    static void set_config(std::string_view name, std::optional<std::string> value) {
        // Works in a transaction of its own and commits it, so the next server call sees the new
        // value.
        db::Transaction tr(server().db());
        if (value) {
            // MATCHING (NOMBRE) updates the row of that name if there is one and inserts it
            // otherwise, so repeated calls do not pile up rows. An update also writes the listed
            // ELEMENTO_ID, so the row gets a fresh id each time.
            db::Statement(tr,
                          "UPDATE OR INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
                          "VALUES (GEN_ID(ID_DOCTOS, 1), ?, ?) MATCHING (NOMBRE)")
                .set(0, name)
                .set(1, *value)
                .execute();
        } else {
            // Deleting the row is a different case from storing a value: it lets a test see what
            // the server does when the setting is absent.
            db::Statement(tr, "DELETE FROM KXRUTA_CONFIG WHERE NOMBRE = ?").set(0, name).execute();
        }
        tr.commit();
    }
    // Asks the probe for the largest article key the client has to reach. Tests use it as the
    // stopping key of the paging, and it depends on the filter lists, so it must be read after
    // they are filled.
    static int largest() {
        return probe_value(server(), "BuscarUltArticulo", {kAgent}, "ARTICULO_ID");
    }
};

TEST_F(ArticleBlocksTest, EveryFacetAnswersAPacket) {
    for (const std::string& m : kFacets) {
        const Reply r = server().call(m, {kAgent, "0"});
        EXPECT_EQ(r.status, 200) << m;
        // Status 200 alone proves little, since a failure also comes back with 200 and a plain
        // text body, as the substitute tax test shows. Hence the look at how the body starts and
        // at its rows.
        EXPECT_TRUE(r.body.starts_with("<?xml") || r.body.starts_with("<DATAPACKET"))
            << m << ": " << r.body;
        EXPECT_FALSE(parse_packet(r).rows.empty()) << m;
    }
}

// Blocks after each block's last key, until the probe's key, give the whole set: no row lost
// where several rows share an article (keys, tiers, stock, kit components), none twice.
class ArticleRoadTest : public ArticleBlocksTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(ArticleRoadTest, BlocksUntilTheProbeGiveEveryRowOnce) {
    const int last = largest();
    ASSERT_GT(last, 0);
    for (const std::string& m : kFacets) {
        // Must come before set_block_size, because whole() ends by writing the default settings
        // back. In the other order the paging would run with the default block size and not with
        // the parameter.
        const Packet all = whole(m);
        set_block_size(server(), GetParam());
        // Both sides are row vectors, so a lost row, a repeated row and a changed order each make
        // the comparison fail.
        EXPECT_EQ(road(server(), m, "ARTICULO_ID", last, {kAgent}), all.rows)
            << m << " with blocks of " << GetParam();
    }
}

// The client asks every facet with the last key of the article rows' block.
TEST_P(ArticleRoadTest, FacetsAskedAfterTheArticleBlockMissNothing) {
    const int last = largest();
    // Sets, because the answers of a facet can overlap. With blocks of 1, the article block moves
    // on by one article, while a kit block after the same key already holds the first kit further
    // on, and it comes again until the marker passes that kit. The repeats fall together here.
    std::map<std::string, std::set<PacketRow>> got;
    set_block_size(server(), GetParam());
    int marker = 0;
    while (marker < last) {
        const std::string after = std::to_string(marker);
        const Packet articles = parse_packet(server().call("GetCArticulos", {kAgent, after}));
        // Stops the test on an empty block: the marker could not move on, and back() below needs a
        // row.
        ASSERT_FALSE(articles.rows.empty());
        for (const std::string& m : kFacets) {
            for (PacketRow& r : parse_packet(server().call(m, {kAgent, after})).rows) {
                got[m].insert(std::move(r));
            }
        }
        // The next round starts after the last article received, for all facets alike. This relies
        // on the article rows coming in ascending key order; otherwise the marker could pass over
        // articles.
        marker = std::stoi(articles.rows.back().at("ARTICULO_ID"));
    }
    for (const std::string& m : kFacets) {
        const Packet all = whole(m);
        // Compared as sets, so this test looks for missing or foreign rows only. Order and repeats
        // are the matter of the test above.
        EXPECT_EQ(got[m], std::set<PacketRow>(all.rows.begin(), all.rows.end())) << m;
    }
}

// With the filter lists filled, every facet's blocks cover the listed line and the listed
// articles alike: no article of one list skipped because the other reached further keys.
TEST_P(ArticleRoadTest, FilteredBlocksUntilTheProbeGiveEveryRowOnce) {
    {
        db::Transaction tr(server().db());
        // The line of the first kit, and the active articles of other lines with even keys.
        tr.execute(
            "INSERT INTO KXRUTA_LINEAS_SINCRO (LINEA_ID) SELECT FIRST 1 LINEA_ARTICULO_ID "
            "FROM ARTICULOS WHERE ES_JUEGO = 'S' AND ESTATUS = 'A' ORDER BY ARTICULO_ID");
        // Has to follow the insert of the line. The subquery reads the line list inside the same
        // transaction and so leaves out the articles that the line already covers, which keeps the
        // two lists apart.
        tr.execute(
            "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) SELECT ARTICULO_ID FROM ARTICULOS "
            "WHERE ESTATUS = 'A' AND MOD(ARTICULO_ID, 2) = 0 AND LINEA_ARTICULO_ID NOT IN "
            "(SELECT LINEA_ID FROM KXRUTA_LINEAS_SINCRO)");
        // Committed before the probe and the blocks are asked, since both read the lists in the
        // server's own transactions.
        tr.commit();
    }
    const int last = largest();
    ASSERT_GT(last, 0);
    for (const std::string& m : kFacets) {
        const Packet all = whole(m);
        // Two empty answers would compare as equal, so the reference must hold at least one row
        // for the comparison to mean something.
        EXPECT_FALSE(all.rows.empty()) << m;
        set_block_size(server(), GetParam());
        EXPECT_EQ(road(server(), m, "ARTICULO_ID", last, {kAgent}), all.rows)
            << m << " with blocks of " << GetParam();
    }
    // The lists are shared by the suite; left filled, they would narrow the articles for the tests
    // that run later.
    db::Transaction clean(server().db());
    clean.execute("DELETE FROM KXRUTA_LINEAS_SINCRO");
    clean.execute("DELETE FROM KXRUTA_ARTICULOS_SINCRO");
    clean.commit();
    // The last loop step left the parameter's block size in the settings.
    server().write_ini(server().default_ini());
}

// Sizes are text because they go into the settings as text. 1, 2 and 3 put block borders between
// neighbouring articles in different places, while 500 exceeds the 130 demo articles, so the first
// block already holds everything.
INSTANTIATE_TEST_SUITE_P(BlockSizes, ArticleRoadTest, ::testing::Values("1", "2", "3", "500"));

// The kit, volume and alternate key windows read the facet's own table; the reference walks the
// articles in key order. Both give the same packet after every key, at every block size, with
// the filter lists empty or filled, and with rows of articles the window passes over (a kit gone
// inactive, a stocked kit, levels and an alternate key of an inactive article), with alternate
// keys on few articles and two on one of them.
TEST_F(ArticleBlocksTest, SparseWindowsAnswerAsTheArticleWalk) {
    using server::blocks::ArticleFacet;
    // Condition shared by the three references. With a MODO other than 2 the first part of the OR
    // is true and the lists are ignored; with 2 an article passes if its line or the article
    // itself is listed. Testing with EXISTS keeps an article that is on both lists from appearing
    // twice.
    const std::string active =
        "A.ESTATUS = 'A' AND (:MODO <> 2 OR EXISTS (SELECT 1 FROM KXRUTA_LINEAS_SINCRO S "
        "WHERE S.LINEA_ID = A.LINEA_ARTICULO_ID) OR EXISTS (SELECT 1 FROM "
        "KXRUTA_ARTICULOS_SINCRO S WHERE S.ARTICULO_ID = A.ARTICULO_ID))";
    // FIRST sits in the inner query, so it counts articles and not rows: with NREG 1 and a kit of
    // three components, the outer join still returns three rows. The inner conditions keep only
    // active kits that are not stocked and have components, so articles without rows use up no
    // place in the window.
    const std::string kits =
        "SELECT B.ARTICULO_ID, B.COMPONENTE_ID, B.UNIDADES, B.ES_REEMPLAZABLE, "
        "B.PERMITIR_MODIF_UNID FROM (SELECT FIRST (:NREG) A.ARTICULO_ID FROM ARTICULOS A WHERE " +
        active +
        " AND A.ARTICULO_ID > :ARTICULO_ID AND A.ES_JUEGO = 'S' AND A.ES_ALMACENABLE = 'N' AND "
        "EXISTS (SELECT 1 FROM JUEGOS_DET J WHERE J.ARTICULO_ID = A.ARTICULO_ID) ORDER BY "
        "A.ARTICULO_ID) W JOIN JUEGOS_DET B ON B.ARTICULO_ID = W.ARTICULO_ID ORDER BY "
        "B.ARTICULO_ID, B.COMPONENTE_ID";
    // ARTICULO_ID is described nullable, as the procedure returns it.
    const std::string volume =
        "SELECT CASE WHEN W.ARTICULO_ID IS NOT NULL THEN W.ARTICULO_ID END AS ARTICULO_ID, "
        "COALESCE(L.DESCUENTO, 0) AS DESCUENTO, "
        "COALESCE(CAST(L.ES_EXCLUSIVO AS VARCHAR(1)), 'SIN VALOR') AS ES_EXCLUSIVO, "
        "COALESCE(L.E_UNIDADES, 0) AS E_UNIDADES FROM (SELECT FIRST (:NREG) A.ARTICULO_ID FROM "
        "ARTICULOS A WHERE " +
        active +
        " AND A.ARTICULO_ID > :ARTICULO_ID AND EXISTS (SELECT 1 FROM POLITICAS_DSCTO_VOL V "
        "WHERE V.ARTICULO_ID = A.ARTICULO_ID) ORDER BY A.ARTICULO_ID) W JOIN "
        "KXRUTA_GET_DSCTO_POL_VOL(W.ARTICULO_ID) L ON 1 = 1";
    // The same window for keys of one role. The outer order by article and then by key id fixes
    // the sequence of two keys on one article, without which the packet texts could differ. ROL is
    // a named parameter used in both the inner and the outer query.
    const std::string alternate_keys =
        "SELECT W.ARTICULO_ID, B.CLAVE_ARTICULO, B.ROL_CLAVE_ART_ID FROM (SELECT FIRST (:NREG) "
        "A.ARTICULO_ID FROM ARTICULOS A WHERE " +
        active +
        " AND A.ARTICULO_ID > :ARTICULO_ID AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K WHERE "
        "K.ARTICULO_ID = A.ARTICULO_ID AND K.ROL_CLAVE_ART_ID = :ROL) ORDER BY A.ARTICULO_ID) W "
        "JOIN CLAVES_ARTICULOS B ON B.ARTICULO_ID = W.ARTICULO_ID AND B.ROL_CLAVE_ART_ID = :ROL "
        "ORDER BY W.ARTICULO_ID, B.CLAVE_ARTICULO_ID";

    // All changes of this test stay in this one transaction. The facets are opened on it directly
    // and not through the server, so they see the uncommitted rows, and the rollback at the end
    // leaves the suite's data as it was.
    db::Transaction tr(server().db());
    // The second kit inactive, the third stocked; levels on an inactive article.
    tr.execute(
        "UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = (SELECT FIRST 1 SKIP 1 "
        "ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'S' ORDER BY ARTICULO_ID)");
    // SKIP 2 still finds the third kit, because the update before it changed ESTATUS and this
    // subquery counts kits whatever their status.
    tr.execute(
        "UPDATE ARTICULOS SET ES_ALMACENABLE = 'S' WHERE ARTICULO_ID = (SELECT FIRST 1 SKIP 2 "
        "ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'S' ORDER BY ARTICULO_ID)");
    tr.execute(
        "INSERT INTO POLITICAS_DSCTO_VOL (POLITICA_DSCTO_VOL_ID, ARTICULO_ID, NIVEL, "
        "E_UNIDADES, DESCUENTO, ES_EXCLUSIVO) SELECT FIRST 1 GEN_ID(ID_DOCTOS, 1), ARTICULO_ID, "
        "1, 5, 3, 'S' FROM ARTICULOS WHERE ESTATUS = 'B'");
    // Alternate keys on one article in seven, on an inactive one, and two on the last.
    tr.execute(
        "DELETE FROM CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID = 18 AND MOD(ARTICULO_ID, 7) <> 0");
    // Inserted after the delete above, which could otherwise remove it again when the article's
    // key is not a multiple of 7.
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) SELECT FIRST 1 GEN_ID(ID_DOCTOS, 1), 'ALT-B', ARTICULO_ID, 18 FROM "
        "ARTICULOS WHERE ESTATUS = 'B' ORDER BY ARTICULO_ID");
    // Picks the highest article that still has a key of role 18 and gives it a second one, so that
    // a single article in the window yields two rows.
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) SELECT FIRST 1 GEN_ID(ID_DOCTOS, 1), 'ALT-2', ARTICULO_ID, 18 FROM "
        "CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID = 18 ORDER BY ARTICULO_ID DESCENDING");
    // Starting points of the windows: 0 for the beginning, then the key of each article whatever
    // its status. Windows thus also start at articles that have no row in the facet, and after the
    // highest key both sides should be empty.
    std::vector<std::int32_t> keys{0};
    {
        db::Statement q(tr, "SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID");
        q.open();
        while (q.fetch()) {
            keys.push_back(*q.get_int32(0));
        }
    }
    // Runs the reference and the facet for the same request in the same transaction and returns
    // both as packet text, the expected one first. Comparing the written packets covers the column
    // descriptions as well as the rows.
    const auto packets_after = [&](ArticleFacet facet, const std::string& reference,
                                   const server::blocks::Request& r) {
        db::Statement want(tr, reference);
        want.set("NREG", r.rows).set("ARTICULO_ID", r.last);
        // Read again for each comparison, because the lists are filled halfway through the test
        // and the mode has to follow them.
        want.set("MODO", server::blocks::article_filter_mode(tr));
        // Only the alternate key reference has a ROL parameter; the other two statements have none
        // to set.
        if (facet == ArticleFacet::ClavesAlternas) {
            want.set("ROL", std::int32_t{18});
        }
        want.open();
        db::Statement got = server::blocks::open_article_facet(facet, tr, r);
        return std::pair{packets::write_packet(want), packets::write_packet(got)};
    };
    int compared = 0;
    // The pass without lists must come first: the rows inserted for the filtered pass stay in the
    // transaction until the rollback.
    for (const bool filtered : {false, true}) {
        if (filtered) {
            tr.execute(
                "INSERT INTO KXRUTA_LINEAS_SINCRO (LINEA_ID) SELECT FIRST 1 LINEA_ARTICULO_ID "
                "FROM ARTICULOS WHERE ES_JUEGO = 'S' ORDER BY ARTICULO_ID DESCENDING");
            // Lists each article whose key is a multiple of 3, inactive ones included, so the
            // status condition has to hold in filtered mode too.
            tr.execute(
                "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) SELECT ARTICULO_ID FROM "
                "ARTICULOS WHERE MOD(ARTICULO_ID, 3) = 0");
        }
        for (const auto& [facet, reference] : {std::pair{ArticleFacet::Juegos, kits},
                                               {ArticleFacet::DescuentoVolumen, volume},
                                               {ArticleFacet::ClavesAlternas, alternate_keys}}) {
            for (const int rows : {1, 2, 500}) {
                for (const std::int32_t last : keys) {
                    const auto [want, got] = packets_after(facet, reference, {last, rows, {}, 0});
                    ASSERT_EQ(got, want) << "after " << last << ", blocks of " << rows
                                         << (filtered ? ", filtered" : "");
                    // Counts the comparisons that had at least one row. Without it the test would
                    // also pass if each window were empty on both sides.
                    compared += want.find("<ROW ") != std::string::npos ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
    // Takes back the changed kits, policies, keys and lists in one step, so no separate cleanup is
    // needed.
    tr.rollback();
}

TEST_F(ArticleBlocksTest, KitBlockOfOneArticleHoldsAllItsComponents) {
    // A block size of 1 means one article, not one row, so the three components of the first kit
    // must arrive together. If rows were counted, the next request, which starts after this
    // article's key, would never bring the other two.
    set_block_size(server(), "1");
    const Packet p = parse_packet(server().call("GetJuegosDet", {kAgent, "0"}));
    ASSERT_EQ(p.rows.size(), 3u);
    for (const PacketRow& r : p.rows) {
        EXPECT_EQ(r.at("ARTICULO_ID"), p.rows[0].at("ARTICULO_ID"));
    }
}

// The filter lists: every block and the probe cover one set, the union of both lists, each
// article once.
TEST_F(ArticleBlocksTest, FilterListsNarrowBlocksAndProbeAlike) {
    db::Transaction tr(server().db());
    // The line of the lowest article goes on the line list; the article rows added below are
    // chosen in relation to it.
    db::Statement first(tr, "SELECT FIRST 1 LINEA_ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID");
    first.open();
    ASSERT_TRUE(first.fetch());
    const std::int32_t line = *first.get_int32(0);
    db::Statement(tr, "INSERT INTO KXRUTA_LINEAS_SINCRO (LINEA_ID) VALUES (?)")
        .set(0, line)
        .execute();
    // One article of the line listed again, one of another line, one inactive one.
    tr.execute(
        "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) "
        "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ESTATUS = 'A' ORDER BY ARTICULO_ID");
    // Descending order takes the highest active article outside the line, so the union has a
    // member that only the article list supplies.
    db::Statement(tr,
                  "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) SELECT FIRST 1 ARTICULO_ID "
                  "FROM ARTICULOS WHERE ESTATUS = 'A' AND LINEA_ARTICULO_ID <> ? "
                  "ORDER BY ARTICULO_ID DESCENDING")
        .set(0, line)
        .execute();
    // Listing an inactive article must not bring it back: the expected set below still asks for
    // ESTATUS 'A'.
    tr.execute(
        "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) "
        "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ESTATUS = 'B'");
    tr.commit();

    std::set<std::string> expected;
    {
        // The expected ids come straight from the tables, independently of the server's own
        // queries. They are kept as text, the form in which the packet rows hold them.
        db::Transaction rd(server().db());
        db::Statement q(rd,
                        "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND "
                        "(A.LINEA_ARTICULO_ID = ? OR A.ARTICULO_ID IN "
                        "(SELECT ARTICULO_ID FROM KXRUTA_ARTICULOS_SINCRO))");
        q.set(0, line);
        q.open();
        while (q.fetch()) {
            expected.insert(*q.get_text(0));
        }
    }
    set_block_size(server(), "2");
    const int last = largest();
    int max_expected = 0;
    for (const std::string& id : expected) {
        // The set is ordered as text, where "99" comes after "100", so its last element need not
        // be the largest number and the maximum is taken over the converted values.
        max_expected = std::max(max_expected, std::stoi(id));
    }
    // The probe must respect the lists as the blocks do; a larger key would name an article that
    // the client never receives.
    EXPECT_EQ(last, max_expected);
    std::vector<std::string> ids;
    for (const PacketRow& r : road(server(), "GetCArticulos", "ARTICULO_ID", last, {kAgent})) {
        ids.push_back(r.at("ARTICULO_ID"));
    }
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expected);
    // Equal sets could hide an article sent twice, for instance the one listed both directly and
    // through its line. Equal counts rule that out.
    EXPECT_EQ(ids.size(), expected.size());
    for (const std::string_view m : {"GetPreArticulos", "GetDsctoMax", "GetExistencias"}) {
        std::set<std::string> seen;
        for (const PacketRow& r : road(server(), m, "ARTICULO_ID", last, {kAgent})) {
            seen.insert(r.at("ARTICULO_ID"));
        }
        // Only checks that nothing outside the lists is sent. An article may rightly be absent
        // from a facet, as one without stock is from GetExistencias, so equality is not asked for.
        for (const std::string& id : seen) {
            EXPECT_TRUE(expected.contains(id)) << m << " sends " << id;
        }
    }

    // The lists were committed, so they have to be removed by a committed delete before other
    // tests of the suite run.
    db::Transaction clean(server().db());
    clean.execute("DELETE FROM KXRUTA_LINEAS_SINCRO");
    clean.execute("DELETE FROM KXRUTA_ARTICULOS_SINCRO");
    clean.commit();
}

TEST_F(ArticleBlocksTest, StockSwitchedOffAnswersZero) {
    set_config("HabilitarSincroExis", "N");
    // With the setting at "N" the answer is the bare text "0" with status 200, not an empty
    // packet, so a caller must tell the two forms apart before parsing.
    const Reply off = server().call("GetExistencias", {kAgent, "0"});
    EXPECT_EQ(off.status, 200);
    EXPECT_EQ(off.body, "0");
    set_config("HabilitarSincroExis", std::nullopt);  // no row: stock is sent
    EXPECT_FALSE(parse_packet(server().call("GetExistencias", {kAgent, "0"})).rows.empty());
    // Leaves the setting on for the tests that follow.
    set_config("HabilitarSincroExis", "S");
}

// More articles without stock rows (services) in a row than a block holds: the stock blocks
// pass over them, so none comes back empty before the last article with stock.
TEST_F(ArticleBlocksTest, StockBlocksPassOverArticlesWithoutStock) {
    // Keeps the original flags of the changed articles so they can be written back at the end.
    struct Flags {
        std::int32_t id;
        std::string almacenable, juego;
    };
    std::vector<Flags> services;
    {
        db::Transaction tr(server().db());
        db::Statement q(tr,
                        "SELECT FIRST 3 ARTICULO_ID, ES_ALMACENABLE, ES_JUEGO FROM ARTICULOS "
                        "WHERE ESTATUS = 'A' ORDER BY ARTICULO_ID");
        q.open();
        while (q.fetch()) {
            services.push_back({*q.get_int32(0), *q.get_text(1), *q.get_text(2)});
        }
        db::Statement set(tr,
                          "UPDATE ARTICULOS SET ES_ALMACENABLE = ?, ES_JUEGO = ? "
                          "WHERE ARTICULO_ID = ?");
        for (const Flags& f : services) {
            // Neither stocked nor a kit: such an article has no stock rows, which makes the first
            // three active articles a gap at the very start of the paging.
            set.set(0, "N").set(1, "N").set(2, f.id).execute();
        }
        tr.commit();
    }
    ASSERT_EQ(services.size(), 3u);
    const Packet all = whole("GetExistencias");
    ASSERT_FALSE(all.rows.empty());
    // Confirms the gap is real: the first stock row lies beyond all three articles. With blocks of
    // 1 to 3, a window that counted plain articles would return nothing for its first request.
    EXPECT_GT(std::stoi(all.rows.front().at("ARTICULO_ID")), services.back().id);
    const int last = largest();
    for (const char* n : {"1", "2", "3"}) {
        set_block_size(server(), n);
        EXPECT_EQ(road(server(), "GetExistencias", "ARTICULO_ID", last, {kAgent}), all.rows)
            << "blocks of " << n;
    }
    server().write_ini(server().default_ini());
    db::Transaction tr(server().db());
    db::Statement set(
        tr, "UPDATE ARTICULOS SET ES_ALMACENABLE = ?, ES_JUEGO = ? WHERE ARTICULO_ID = ?");
    // Writes the saved flags back article by article, since the three may have differed from one
    // another.
    for (const Flags& f : services) {
        set.set(0, f.almacenable).set(1, f.juego).set(2, f.id).execute();
    }
    tr.commit();
}

TEST_F(ArticleBlocksTest, PacketsReadBackThroughTheClientReaders) {
    const int last = largest();
    {
        documents::XmlDocument doc(server().call("GetCArticulos", {kAgent, "0"}).body);
        const auto rows = packets::ArticulosIO::GetDATAPACKET(doc).Get_ROWDATA();
        ASSERT_GT(rows.GetCount(), 0);
        const auto row = rows.Get_ROW(0);
        EXPECT_GT(row.Get_ARTICULO_ID(), 0);
        EXPECT_FALSE(row.Get_NOMBRE().empty());
        EXPECT_GT(row.Get_CONTENIDO_UNIDAD_COMPRA(), 0);
        EXPECT_EQ(row.Get_ESTATUS(), "A");
        // The last row of a block may not lie beyond the key the probe gives as the end.
        EXPECT_LE(rows.Get_ROW(rows.GetCount() - 1).Get_ARTICULO_ID(), last);
    }
    {
        documents::XmlDocument doc(server().call("GetPreArticulos", {kAgent, "0"}).body);
        const auto row = packets::PreArticulosIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_FALSE(row.Get_NOMBRE1().empty());
        // In the demo prices the first list is dearer than the fifth, so reading the two columns
        // the wrong way round would show here.
        EXPECT_GT(row.Get_PRECIO1(), row.Get_PRECIO5());
    }
    {
        documents::XmlDocument doc(server().call("GetDsctoVolumen", {kAgent, "0"}).body);
        const auto rows = packets::DsctosVolArticulosIO::GetDATAPACKET(doc).Get_ROWDATA();
        ASSERT_GE(rows.GetCount(), 3);
        EXPECT_EQ(rows.Get_ROW(0).Get_ES_EXCLUSIVO(), "N");
        // The second level starts at 24 units, so the rows must come in the order of the levels
        // for this index to hold.
        EXPECT_DOUBLE_EQ(rows.Get_ROW(1).Get_E_UNIDADES(), 24.0);
    }
    {
        documents::XmlDocument doc(server().call("GetDsctoPromo", {kAgent, "0"}).body);
        const auto rows = packets::DsctosPromoArticulosIO::GetDATAPACKET(doc).Get_ROWDATA();
        // Looks for both kinds of row anywhere in the packet: an article without promotion, marked
        // "SIN VALOR", and one with a discount above zero.
        bool none = false, some = false;
        for (const auto row : rows) {
            none = none || row.Get_ES_EXCLUSIVO() == "SIN VALOR";
            some = some || row.Get_DESCUENTO() > 0;
        }
        EXPECT_TRUE(none);
        EXPECT_TRUE(some);
    }
    {
        documents::XmlDocument doc(server().call("GetExistencias", {kAgent, "0"}).body);
        const auto row =
            packets::ExistenciasArticulosIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_FALSE(row.Get_ALMACEN().empty());
    }
    {
        documents::XmlDocument doc(server().call("GetJuegosDet", {kAgent, "0"}).body);
        const auto row = packets::JuegosArtIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_COMPONENTE_ID(), 0);
        // The reader hands this quantity over as text, so its five decimals are part of what is
        // checked.
        EXPECT_EQ(row.Get_UNIDADES(), "3.00000");
    }
    // Both methods share one packet type and one reader; the role in the row tells principal keys
    // (17) from alternate ones (18).
    for (const auto& [method, role] :
         {std::pair{"GetClaPArticulos", 17}, {"GetClaAArticulos", 18}}) {
        documents::XmlDocument doc(server().call(method, {kAgent, "0"}).body);
        const auto row = packets::ClaArticulosIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_ARTICULO_ID(), 0) << method;
        EXPECT_FALSE(row.Get_CLAVE_ARTICULO().empty()) << method;
        EXPECT_EQ(row.Get_ROL_CLAVE_ART_ID(), role) << method;
    }
    {
        documents::XmlDocument doc(server().call("GetPreArticulosCImpto", {kAgent, "0"}).body);
        const auto row = packets::PreArticuloscImptoIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_PRECIO1(), row.Get_PRECIO5());
    }
    {
        documents::XmlDocument doc(server().call("GetPreArticulosCImpto2", {kAgent, "0"}).body);
        const auto row =
            packets::PreArticuloscImpto2IO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_GT(row.Get_PRECIO1_IMP2(), row.Get_PRECIO5_IMP2());
    }
    {
        documents::XmlDocument doc(server().call("GetDsctoMax", {kAgent, "0"}).body);
        const auto rows = packets::DsctosMaxArticulosIO::GetDATAPACKET(doc).Get_ROWDATA();
        ASSERT_GT(rows.GetCount(), 0);
        EXPECT_GT(rows.Get_ROW(0).Get_ARTICULO_ID(), 0);
        EXPECT_GE(rows.Get_ROW(0).Get_DESCUENTO_MAXIMO(), 0.0);
    }
}

// Substitute tax: the prices carry the article's factors with the replaced tax swapped; without
// a substitute they are the prices with tax; a replaced tax that is not a number fails.
TEST_F(ArticleBlocksTest, SubstituteTaxPricesFollowTheSettings) {
    const Packet with_tax = parse_packet(server().call("GetPreArticulosCImpto", {kAgent, "0"}));
    const Packet swapped = parse_packet(server().call("GetPreArticulosCImpto2", {kAgent, "0"}));
    // The rows of the two packets are compared by position, which needs equal counts.
    ASSERT_EQ(with_tax.rows.size(), swapped.rows.size());
    EXPECT_NE(with_tax.rows[0].at("PRECIO1"), swapped.rows[0].at("PRECIO1_IMP2"));

    db::Transaction tr(server().db());
    db::Statement q(tr, "SELECT VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = 'ImpuestoSustituto'");
    q.open();
    ASSERT_TRUE(q.fetch());
    // Kept so the setting can be restored after the case without a substitute.
    const std::string sustituto = *q.get_text(0);
    tr.commit();

    set_config("ImpuestoSustituto", "");
    const Packet plain = parse_packet(server().call("GetPreArticulosCImpto2", {kAgent, "0"}));
    ASSERT_EQ(plain.rows.size(), with_tax.rows.size());
    for (std::size_t i = 0; i < plain.rows.size(); ++i) {
        // Compared as numbers, so a different way of writing the same price does not count as a
        // difference.
        EXPECT_EQ(std::stod(plain.rows[i].at("PRECIO5_IMP2")),
                  std::stod(with_tax.rows[i].at("PRECIO5")));
    }
    set_config("ImpuestoSustituto", sustituto);

    // Reads the value in a short transaction that is over before set_config overwrites the row. A
    // missing row gives an empty string.
    const std::string sustituido = [] {
        db::Transaction t(server().db());
        db::Statement v(t, "SELECT VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = 'ImpuestoSustituido'");
        v.open();
        return v.fetch() ? *v.get_text(0) : std::string();
    }();
    set_config("ImpuestoSustituido", "X1");
    const Reply bad = server().call("GetPreArticulosCImpto2", {kAgent, "0"});
    set_config("ImpuestoSustituido", sustituido);
    EXPECT_EQ(bad.status, 200);
    // The failure arrives with status 200 as text ending in a carriage return and without any
    // packet, so only the body tells it from a good answer.
    EXPECT_TRUE(bad.body.ends_with("\r")) << bad.body;
    EXPECT_EQ(bad.body.find("DATAPACKET"), std::string::npos);
}

}  // namespace
