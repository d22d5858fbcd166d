/*
 * Checks the demo company by running SQL against databases that have been filled with it. The
 * fixture builds one company for its whole suite, and its tests share that attachment while each
 * opens a transaction of its own. The last test stands apart: it fills two databases itself and
 * compares text dumps of them. Both paths start from small_company(), whose fixed size and day are
 * what the expected counts and balances are worked out from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "sql/demo_data.h"
#include "sql/erp_schema.h"
#include "testing/company_database.h"

namespace fs = std::filesystem;
using velmor::db::Attachment;
using velmor::db::Statement;
using velmor::db::Transaction;

namespace {

// A fixed day keeps the charges' due dates, and so the overdue balances, the same on whichever day
// the tests run.
constexpr velmor::text::Date kToday{2024, 3, 15};

// Fields not set here keep their DemoSize defaults, and the expected counts rely on those as well:
// 3 warehouses, 20 cities, 12 lines and 2 charges per customer. A change to these numbers or to
// the defaults means working the expected values out again.
velmor::erp::DemoSize small_company() {
    velmor::erp::DemoSize size;
    size.articles = 130;
    size.customers = 60;
    size.agents = 3;
    size.today = kToday;
    return size;
}

std::int64_t count(Transaction& tr, const std::string& sql) {
    Statement st(tr, sql);
    st.open();
    // The fatal ASSERT macros need a function that returns void, so a missing row is recorded as a
    // failure here and the function carries on.
    EXPECT_TRUE(st.fetch()) << sql;
    // A NULL, such as MAX over an empty table, comes back as -1, a value that no COUNT(*) can
    // give.
    return st.get_int64(0u).value_or(-1);
}

// All rows of a query joined into one text, to compare two databases.
std::string dump(Transaction& tr, const std::string& sql) {
    Statement st(tr, sql);
    st.open();
    std::string out;
    while (st.fetch()) {
        for (unsigned c = 0; c < st.columns().size(); ++c) {
            // NULL gets a text of its own so that it differs from an empty string. The bar keeps
            // neighbouring columns apart: 1 and 23 give "1|23|", while 12 and 3 give "12|3|".
            out += st.get_text(c).value_or("<null>") + "|";
        }
        out += "\n";
    }
    return out;
}

class DemoCompany : public ::testing::Test {
  protected:
    // Runs once, before the suite's first test, so the tests below share one database instead of
    // filling one each. db_ points into the object that company_ owns, so it is valid only until
    // TearDownTestSuite, which clears it before releasing that object.
    static void SetUpTestSuite() {
        company_ =
            std::make_unique<velmor::testkit::TempDatabase>(velmor::testkit::temp_company_database(
                {.tag = "demo", .file_name = "demo.fdb", .demo = small_company()}));
        db_ = &company_->attachment();
    }
    static void TearDownTestSuite() {
        db_ = nullptr;
        company_.reset();
    }
    static inline std::unique_ptr<velmor::testkit::TempDatabase> company_;
    static inline Attachment* db_ = nullptr;
};

TEST_F(DemoCompany, RowCountsFollowTheSize) {
    struct Case {
        const char* sql;
        std::int64_t expected;
    };
    // Several values are products of the size: 60 customers with 2 charges each give 120 charges
    // and 120 due-date rows, 130 articles in 5 price lists give 650 prices, and 12 lines in groups
    // of four give 3 groups.
    const Case cases[] = {
        {"SELECT COUNT(*) FROM ARTICULOS", 130},
        {"SELECT COUNT(*) FROM CLIENTES", 60},
        {"SELECT COUNT(*) FROM KXRUTA_AGENTES", 3},
        {"SELECT COUNT(*) FROM VENDEDORES", 3},
        {"SELECT COUNT(*) FROM COBRADORES", 3},
        {"SELECT COUNT(*) FROM ALMACENES", 3},
        {"SELECT COUNT(*) FROM CIUDADES", 20},
        {"SELECT COUNT(*) FROM LINEAS_ARTICULOS", 12},
        {"SELECT COUNT(*) FROM GRUPOS_LINEAS", 3},
        {"SELECT COUNT(*) FROM PRECIOS_EMPRESA", 5},
        {"SELECT COUNT(*) FROM PRECIOS_ARTICULOS", 130 * 5},
        {"SELECT COUNT(*) FROM CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID = 17", 130},
        {"SELECT COUNT(*) FROM CLAVES_CLIENTES WHERE ROL_CLAVE_CLI_ID = 2", 60},
        {"SELECT COUNT(*) FROM DIRS_CLIENTES WHERE ES_DIR_PPAL = 'S'", 60},
        {"SELECT COUNT(*) FROM DIRS_CLIENTES WHERE ES_DIR_PPAL = 'N'", 12},
        {"SELECT COUNT(*) FROM LIBRES_CLIENTES", 60},
        {"SELECT COUNT(*) FROM DOCTOS_CC WHERE NATURALEZA_CONCEPTO = 'C'", 120},
        {"SELECT COUNT(*) FROM VENCIMIENTOS_CARGOS_CC", 120},
        {"SELECT COUNT(*) FROM ARTICULOS WHERE ES_JUEGO = 'S' AND ES_ALMACENABLE = 'N'", 3},
        {"SELECT COUNT(*) FROM JUEGOS_DET", 9},
        {"SELECT COUNT(*) FROM KXRUTA_CONFIG", 5},
        {"SELECT COUNT(*) FROM KXRUTA_MOTIVOS_INEFECTIVAS", 4},
        {"SELECT COUNT(*) FROM FORMAS_COBRO_CC", 3},
        {"SELECT COUNT(*) FROM CUENTAS_BANCARIAS", 2},
        {"SELECT COUNT(*) FROM REGISTRY WHERE NOMBRE = 'INTEG_BA_CC' AND ELEMENTO_ID > 0", 1},
        // One company default per catalogue that the new-customer upload reads.
        {"SELECT COUNT(*) FROM MONEDAS WHERE ES_PREDET = 'S'", 1},
        // The default currency where the ERPs keep it, and no other demo row with its id.
        {"SELECT COUNT(*) FROM MONEDAS WHERE MONEDA_ID = 1 AND ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM PAISES WHERE PAIS_ID = 1", 0},
        {"SELECT COUNT(*) FROM CONDICIONES_PAGO WHERE ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM TIPOS_CLIENTES WHERE ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM ZONAS_CLIENTES WHERE ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM VIAS_EMBARQUE WHERE ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM CIUDADES WHERE ES_PREDET = 'S'", 1},
        {"SELECT COUNT(*) FROM LUGARES_EXPEDICION WHERE ES_PPAL = 'S'", 1},
    };
    Transaction tr(*db_);
    for (const Case& c : cases) {
        EXPECT_EQ(count(tr, c.sql), c.expected) << c.sql;
    }
    // Policies are checked for presence alone, so their numbers may change freely as long as each
    // of the four types still occurs.
    for (const char* tipo : {"B", "A", "L", "G"}) {
        Statement st(tr, "SELECT COUNT(*) FROM POLITICAS_DSCTO_CLI WHERE TIPO = ?");
        st.set(0, std::string_view(tipo));
        st.open();
        ASSERT_TRUE(st.fetch());
        EXPECT_GT(st.get_int64(0u).value_or(0), 0) << tipo;
    }
    EXPECT_GT(count(tr, "SELECT COUNT(*) FROM POLITICAS_DSCTO_PROMO"), 0);
    EXPECT_GT(count(tr, "SELECT COUNT(*) FROM POLITICAS_DSCTO_VOL"), 0);
    EXPECT_GT(count(tr, "SELECT COUNT(*) FROM EXISTENCIAS_ARTICULOS"), 0);
}

// Where tables are chained with LEFT JOIN, as from address to city, state and country, testing the
// last key for NULL catches a break at any link. The final query finds duplicate policies: GROUP
// BY treats NULLs as equal, so two type B rows of one customer, both without an element, also form
// a group of two and are counted.
TEST_F(DemoCompany, ReferencesResolve) {
    // Each query counts rows whose reference points nowhere or breaks a rule; all must be 0.
    const char* orphans[] = {
        "SELECT COUNT(*) FROM KXRUTA_AGENTES A WHERE NOT EXISTS (SELECT 1 FROM VENDEDORES V "
        "WHERE V.VENDEDOR_ID = A.VENDEDOR_ID) OR NOT EXISTS (SELECT 1 FROM COBRADORES C "
        "WHERE C.COBRADOR_ID = A.COBRADOR_ID) OR NOT EXISTS (SELECT 1 FROM ALMACENES W "
        "WHERE W.ALMACEN_ID = A.ALMACEN_ID) OR NOT EXISTS (SELECT 1 FROM CONCEPTOS_CC K "
        "WHERE K.CONCEPTO_CC_ID = A.CONCEPTO_CC_ID AND K.NATURALEZA = 'R')",
        "SELECT COUNT(*) FROM KXRUTA_AGENTES WHERE SERIE_PEDIDOS IS NULL OR SERIE_COBROS IS NULL "
        "OR USUARIO_DANTREXA IS NULL OR NUMERO_SERIE IS NULL",
        "SELECT COUNT(*) FROM CLIENTES C WHERE NOT EXISTS (SELECT 1 FROM "
        "GET_CLAVE_CLI(C.CLIENTE_ID))",
        "SELECT COUNT(*) FROM ARTICULOS A WHERE NOT EXISTS (SELECT 1 FROM "
        "GET_CLAVE_ART(A.ARTICULO_ID))",
        "SELECT COUNT(*) FROM CLIENTES C WHERE C.VENDEDOR_ID IS NULL OR C.PRECIO_EMPRESA_ID IS "
        "NULL",
        "SELECT COUNT(*) FROM DIRS_CLIENTES D LEFT JOIN CIUDADES F ON F.CIUDAD_ID = D.CIUDAD_ID "
        "LEFT JOIN ESTADOS E ON E.ESTADO_ID = F.ESTADO_ID LEFT JOIN PAISES P ON P.PAIS_ID = "
        "E.PAIS_ID WHERE P.PAIS_ID IS NULL OR D.ESTADO_ID <> F.ESTADO_ID",
        "SELECT COUNT(*) FROM JUEGOS_DET J JOIN ARTICULOS C ON C.ARTICULO_ID = J.COMPONENTE_ID "
        "WHERE C.ES_JUEGO = 'S' OR J.COMPONENTE_ID = J.ARTICULO_ID",
        "SELECT COUNT(*) FROM ARTICULOS A WHERE A.ES_JUEGO = 'S' AND NOT EXISTS "
        "(SELECT 1 FROM JUEGOS_DET J WHERE J.ARTICULO_ID = A.ARTICULO_ID)",
        "SELECT COUNT(*) FROM EXISTENCIAS_ARTICULOS E JOIN ARTICULOS A ON A.ARTICULO_ID = "
        "E.ARTICULO_ID WHERE A.ES_ALMACENABLE = 'N'",
        "SELECT COUNT(*) FROM IMPORTES_DOCTOS_CC I JOIN DOCTOS_CC C ON C.DOCTO_CC_ID = "
        "I.DOCTO_CC_ACR_ID WHERE C.NATURALEZA_CONCEPTO <> 'C'",
        "SELECT COUNT(*) FROM DOCTOS_CC WHERE CHAR_LENGTH(FOLIO) <> 9",
        "SELECT COUNT(*) FROM KXRUTA_CONFIG WHERE ELEMENTO_ID <= 0",
        // A policy's element is an article, a line or a line group by its type.
        "SELECT COUNT(*) FROM POLITICAS_DSCTO_CLI P WHERE (P.TIPO = 'B' AND P.ELEM_ID IS NOT "
        "NULL) OR (P.TIPO = 'A' AND NOT EXISTS (SELECT 1 FROM ARTICULOS A WHERE A.ARTICULO_ID = "
        "P.ELEM_ID)) OR (P.TIPO = 'L' AND NOT EXISTS (SELECT 1 FROM LINEAS_ARTICULOS L WHERE "
        "L.LINEA_ARTICULO_ID = P.ELEM_ID)) OR (P.TIPO = 'G' AND NOT EXISTS (SELECT 1 FROM "
        "GRUPOS_LINEAS G WHERE G.GRUPO_LINEA_ID = P.ELEM_ID))",
        "SELECT COUNT(*) FROM (SELECT CLIENTE_ID, TIPO, ELEM_ID FROM POLITICAS_DSCTO_CLI "
        "GROUP BY 1, 2, 3 HAVING COUNT(*) > 1)",
    };
    Transaction tr(*db_);
    for (const char* sql : orphans) {
        EXPECT_EQ(count(tr, sql), 0) << sql;
    }
}

// The customers as the visit's rules see them on the demo's day: overdue beyond the grace days
// (DiasGracia), suspended (sales "V" or credit "C"), open balance above the credit limit, or in
// good standing. Each visit day's list, in the customers window's order (by name), starts with
// good ones and then meets one of each kind.
TEST_F(DemoCompany, EachVisitDayHasGoodCustomersAndOneOfEachRefusal) {
    Transaction tr(*db_);
    // The procedure takes the customer as an argument, so the join needs no condition beyond 1 =
    // 1. LEFT JOIN keeps customers for whom it returns no row, and COALESCE turns their missing
    // balances into 0. The period length passed is DiasGracia + 1. Periods 2 and 3 are summed as
    // overdue beyond the grace days, while period 1 is added to the balance not yet due.
    Statement st(tr,
                 "SELECT L.DIA_DE_VISITA, C.ESTATUS, C.LIMITE_CREDITO, "
                 "COALESCE(S.SALDO_VENCIDO_PER2, 0) + COALESCE(S.SALDO_VENCIDO_PER3, 0), "
                 "COALESCE(S.SALDO_X_VENCER, 0) + COALESCE(S.SALDO_VENCIDO_PER1, 0) "
                 "FROM CLIENTES C JOIN LIBRES_CLIENTES L ON L.CLIENTE_ID = C.CLIENTE_ID "
                 "LEFT JOIN ORSP_CL_ANTSAL_CLI_QV(C.CLIENTE_ID, :HOY, :HOY, (SELECT "
                 "CAST(VALOR AS INTEGER) + 1 FROM KXRUTA_CONFIG WHERE NOMBRE = 'DiasGracia'), "
                 "'N', 'S') S ON 1 = 1 ORDER BY L.DIA_DE_VISITA, C.NOMBRE");
    st.set("HOY", kToday);
    st.open();
    std::map<std::int32_t, std::string> days;  // G good, O overdue, S suspended, L over limit
    std::map<char, int> kinds;
    std::map<std::string, int> statuses;
    while (st.fetch()) {
        // value() throws on NULL, so a customer without a status or a credit limit fails the test
        // here instead of being put in some kind by default.
        const std::string estatus = st.get_text(1u).value();
        const velmor::text::Decimal limite = st.get_decimal(2u).value();
        const velmor::text::Decimal vencido = st.get_decimal(3u).value();
        const velmor::text::Decimal por_vencer = st.get_decimal(4u).value();
        const velmor::text::Decimal zero = velmor::text::Decimal::from_int(0);
        char kind = 'G';
        // The order of the tests decides the kind when several apply: a suspended customer with
        // overdue charges counts as S, and an overdue one above the limit as O. A balance exactly
        // equal to the limit is still good.
        if (estatus != "A") {
            kind = 'S';
        } else if (vencido > zero) {
            kind = 'O';
        } else if (por_vencer > limite) {
            kind = 'L';
        }
        // Rows arrive by visit day and then by name, so each day's string spells out its customers
        // in list order, one letter for each.
        days[st.get_int32(0u).value()] += kind;
        ++kinds[kind];
        ++statuses[estatus];
    }
    ASSERT_EQ(days.size(), 6u);
    for (const auto& [day, list] : days) {
        // Ten customers a day over six days make up the 60. The order matters as well as the mix:
        // three good ones come first, then the overdue, the suspended and the over-limit one, each
        // followed by at least one good customer.
        EXPECT_EQ(list, "GGGOGSGLGG") << "day " << day;
    }
    // Totals over the six days: 7 good customers a day give 42, and one of each refusal a day
    // gives 6 of each.
    EXPECT_EQ(kinds, (std::map<char, int>{{'G', 42}, {'L', 6}, {'O', 6}, {'S', 6}}));
    // The 6 suspended customers are split evenly between the two suspended statuses, 3 and 3,
    // which leaves 54 of the 60 with status A.
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"A", 54}, {"C", 3}, {"V", 3}}));
}

TEST_F(DemoCompany, DemoAgentAnswersItsSerial) {
    Transaction tr(*db_);
    Statement st(tr,
                 "SELECT CLAVE, SERIE_PEDIDOS, SERIE_COBROS, AUT_COBROS, "
                 "SINCRONIZAR_ALMACENES FROM KXRUTA_AGENTES WHERE NUMERO_SERIE = :NUMERO_SERIE");
    st.set("NUMERO_SERIE", velmor::erp::kDemoSerial);
    st.open();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get_text("CLAVE"), std::string(velmor::erp::kDemoAgentKey));
    // The fallback equals the rejected value, so a NULL series fails this check just as a stored
    // "@" does.
    EXPECT_NE(st.get_text("SERIE_PEDIDOS").value_or("@"), "@");
    EXPECT_FALSE(st.get_text("SERIE_COBROS").value_or("").empty());
    EXPECT_EQ(st.get_text("AUT_COBROS"), "S");
    // A second row would mean that two agents share the serial, and a lookup by serial could then
    // answer with either.
    EXPECT_FALSE(st.fetch());
}

TEST_F(DemoCompany, LaterDocumentIdsDoNotCollide) {
    Transaction tr(*db_);
    Statement gen(tr, "EXECUTE PROCEDURE GEN_DOCTO_ID");
    gen.execute();
    // The output of EXECUTE PROCEDURE is read straight after execute(), with no open or fetch.
    // This id is drawn after the demo was filled, so it must lie above the highest id found in
    // each table below; otherwise a later document could be given an id already in use.
    const std::int64_t next = gen.get_int64("DOCTO_ID").value();
    for (const char* sql :
         {"SELECT MAX(MONEDA_ID) FROM MONEDAS", "SELECT MAX(CLIENTE_ID) FROM CLIENTES",
          "SELECT MAX(ARTICULO_ID) FROM ARTICULOS",
          "SELECT MAX(IMPTE_DOCTO_CC_ID) FROM IMPORTES_DOCTOS_CC",
          "SELECT MAX(ELEMENTO_ID) FROM KXRUTA_MOTIVOS_INEFECTIVAS "
          "JOIN KXRUTA_CONFIG ON 1 = 1"}) {
        EXPECT_GT(next, count(tr, sql)) << sql;
    }
}

// SUBSTRING from position 2 drops the folio's first character and the rest is read as a number, so
// a folio such as "A00000012" counts as 12. The cast also requires every demo folio to be numeric
// after that first character.
TEST_F(DemoCompany, NewCollectionFoliosStartPastTheDemoFolios) {
    Transaction tr(*db_);
    Statement gen(tr, "EXECUTE PROCEDURE GEN_FOLIO_TEMP");
    gen.execute();
    const std::int64_t next = gen.get_int64("FOLIO_TEMP").value();
    EXPECT_GT(next,
              count(tr, "SELECT MAX(CAST(SUBSTRING(FOLIO FROM 2) AS INTEGER)) FROM DOCTOS_CC"));
}

TEST_F(DemoCompany, SpanishTextIsStoredAsWindows1252) {
    Transaction tr(*db_);
    Statement st(tr, "SELECT NOMBRE, OCTET_LENGTH(NOMBRE) FROM CIUDADES WHERE NOMBRE = 'Culiacán'");
    st.open();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get_text(0u), "Culiacán");
    // In UTF-8 the accented letter takes two bytes and the name would measure 9, so a length of 8
    // shows that the column holds a single-byte encoding.
    EXPECT_EQ(st.get_int64(1u), 8);  // one byte per character
}

// Both databases are created and filled from scratch, so equal dumps mean that ids, names, prices
// and dates depend on nothing but the size and the day. The day has to be set: with today left
// open, two fills on either side of midnight could differ.
TEST(DemoData, SameSizeAndDayGiveTheSameCompany) {
    const velmor::testkit::TempDir tmp("demo2");
    const fs::path& dir = tmp.path();
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        Attachment db = velmor::erp::create_company_database(
            (dir / ("demo" + std::to_string(i) + ".fdb")).string());
        velmor::erp::DemoSize size = small_company();
        size.articles = 45;
        size.customers = 12;
        velmor::erp::fill_demo_data(db, size);
        Transaction tr(db);
        // Each query has an ORDER BY, because SQL promises no row order without one and equal data
        // could then give different dumps.
        for (const char* sql :
             {"SELECT ARTICULO_ID, NOMBRE, ES_JUEGO, ESTATUS, LINEA_ARTICULO_ID FROM ARTICULOS "
              "ORDER BY ARTICULO_ID",
              "SELECT * FROM PRECIOS_ARTICULOS ORDER BY PRECIO_ARTICULO_ID",
              "SELECT CLIENTE_ID, NOMBRE, VENDEDOR_ID, LIMITE_CREDITO FROM CLIENTES ORDER BY 1",
              "SELECT DOCTO_CC_ID, FOLIO, FECHA, CLIENTE_ID FROM DOCTOS_CC ORDER BY 1",
              "SELECT * FROM IMPORTES_DOCTOS_CC ORDER BY 1",
              "SELECT * FROM KXRUTA_AGENTES ORDER BY AGENTE_ID"}) {
            dumps[i] += dump(tr, sql);
        }
        // The transaction has only read, so a rollback loses nothing, and it ends before its
        // database is dropped. Both drops come before tmp, declared first, goes out of scope.
        tr.rollback();
        db.drop();
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace
