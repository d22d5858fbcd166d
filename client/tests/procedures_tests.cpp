// The local procedures on an upgraded database, with the worked examples as tables of cases.
// Each test writes its rows in one transaction that is rolled back at its end.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/local_database.h"
#include "platform/text/decimal.h"
#include "testing/local_database.h"

namespace velmor::client {
namespace {

using text::Decimal;

// Expected amounts are written as text and turned into exact decimals, so no binary rounding
// enters a comparison. A malformed literal throws.
Decimal dec(std::string_view s) {
    return Decimal::parse_or_throw(s);
}

// The upgraded database is built once for the suite, while each test object has its own
// transaction. Nothing here may commit, or the rows would stay for the tests that follow and clash
// with their fixed ids.
class LocalProcedures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        local_ = std::make_unique<testkit::TempDatabase>(
            testkit::temp_local_database({.file_name = "local.fdb"}));
    }
    // Frees the database when the last test of the suite has ended, not at program exit.
    static void TearDownTestSuite() { local_.reset(); }

    // Needs local_ to be set; GoogleTest runs SetUpTestSuite before it builds the first test
    // object.
    db::Transaction transaction{local_->attachment()};

    void run(const std::vector<std::string>& statements) {
        for (const std::string& sql : statements)
            transaction.execute(sql);
    }

    static inline std::unique_ptr<testkit::TempDatabase> local_;
};

// KXRUTA_GET_DSCTO: customer 1, article 10 of line L1 and group G1.
struct DiscountCase {
    const char* name;
    // Statements run before the query; no rows at all stands for an unknown customer and article.
    std::vector<std::string> rows;
    // Quantity passed to the procedure, which decides the volume tier.
    const char* units;
    // The resulting discount in percent; the next three fields are the parts reported for it.
    const char* descuento;
    const char* cli;
    const char* promo;
    const char* vol;
    // Largest exclusive discount that applied, or 0 when none did.
    const char* mayor_excl;
    // "S" when the article's maximum cut the discount, otherwise "N".
    const char* topado;
};

// An unfinished statement. Each case adds the last eight values and the closing parenthesis: the
// promotion and its flag, two pairs of units and discount, the volume flag and the maximum. It
// must stay above the table of cases, since objects in one source file are initialised in order of
// definition.
const std::string kArticle =
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, LINEA_ARTICULO, GRUPO_LINEA, "
    "DESCUENTO_PROMO, DSCTO_PRO_ES_EXCLUSIVO, UNIDADES_VOL_1, DESCUENTO_VOL_1, UNIDADES_VOL_2, "
    "DESCUENTO_VOL_2, DSCTO_VOL_ES_EXCLUSIVO, DESCUENTO_MAXIMO) VALUES (10, 'ART', 'L1', 'G1', ";
// Also unfinished: the case supplies the customer's own discount, its exclusive flag and the
// parenthesis.
const std::string kCustomer =
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, DESCUENTO, ES_EXCLUSIVO) VALUES (1, 'CLI', ";

// Discounts are compounded, not added: 10, 5 and 2 leave 0.90 x 0.95 x 0.98 = 0.8379 of the price,
// a discount of 16.21. At 25 units the second tier applies with its 2, although the first offers
// 3; at 15 units only the first is reached. A maximum of 15 cuts 16.21 to 15, and the whole is
// then reported as the customer's part. An exclusive discount replaces the compounded ones even
// when it is smaller, as 3 does with 5.
const DiscountCase kDiscountCases[] = {
    {"compounded",
     {kCustomer + "NULL, NULL)", kArticle + "5, 'N', 10, 3, 20, 2, 'N', NULL)",
      "INSERT INTO KXRUTA_CLI_ARTS VALUES (1, 10, 10, 'N')"},
     "25",
     "16.21",
     "10",
     "5",
     "2",
     "0",
     "N"},
    {"capped",
     {kCustomer + "NULL, NULL)", kArticle + "5, 'N', 10, 3, 20, 2, 'N', 15)",
      "INSERT INTO KXRUTA_CLI_ARTS VALUES (1, 10, 10, 'N')"},
     "25",
     "15",
     "15",
     "0",
     "0",
     "0",
     "S"},
    {"lower tier reached only",
     {kCustomer + "NULL, NULL)", kArticle + "0, 'N', 10, 3, 20, 2, 'N', NULL)"},
     "15",
     "3",
     "0",
     "0",
     "3",
     "0",
     "N"},
    {"exclusive customer discount wins",
     {kCustomer + "NULL, NULL)", kArticle + "5, 'N', NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_ARTS VALUES (1, 10, 8, 'S')"},
     "1",
     "8",
     "8",
     "0",
     "0",
     "8",
     "N"},
    {"exclusive promotion replaces compounded",
     {kCustomer + "NULL, NULL)", kArticle + "3, 'S', NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_ARTS VALUES (1, 10, 5, 'N')"},
     "1",
     "3",
     "3",
     "0",
     "0",
     "3",
     "N"},
    {"line level before group and customer",
     {kCustomer + "2, 'N')", kArticle + "0, 'N', NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_LINEA VALUES (1, 'L1', 7, 'N')",
      "INSERT INTO KXRUTA_CLI_GRUPO VALUES (1, 'G1', 4, 'N')"},
     "1",
     "7",
     "7",
     "0",
     "0",
     "0",
     "N"},
    {"group level",
     {kCustomer + "2, 'N')", kArticle + "0, 'N', NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_GRUPO VALUES (1, 'G1', 4, 'N')"},
     "1",
     "4",
     "4",
     "0",
     "0",
     "0",
     "N"},
    {"article row with NULL discount stops the search",
     {kCustomer + "2, 'N')", kArticle + "0, 'N', NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_ARTS VALUES (1, 10, NULL, NULL)",
      "INSERT INTO KXRUTA_CLI_GRUPO VALUES (1, 'G1', 4, 'N')"},
     "1",
     "0",
     "0",
     "0",
     "0",
     "0",
     "N"},
    {"customer's own discount with NULL flag",
     {kCustomer + "6, NULL)", kArticle + "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"},
     "1",
     "6",
     "6",
     "0",
     "0",
     "0",
     "N"},
    {"unknown article and customer", {}, "1", "0", "0", "0", "0", "0", "N"},
};

// The cases also fix where the customer's discount is looked for. A line row (7) wins over the
// group (4) and the customer (2), and a group row wins over the customer. An article row ends the
// search even when its discount is NULL, so the result is 0 and not the group's 4. The levels are
// never combined with each other.
TEST_F(LocalProcedures, DiscountOfALine) {
    for (const DiscountCase& c : kDiscountCases) {
        SCOPED_TRACE(c.name);
        // The cases insert the same customer 1 and article 10, so each has to be undone before the
        // next one starts.
        transaction.savepoint("CASO");
        run(c.rows);
        db::Statement query(transaction,
                            "SELECT DESCUENTO, DESCUENTO_CLI, DESCUENTO_PROMO, DESCUENTO_VOL, "
                            "DSCTO_MAYOR_EXCL, FUE_TOPADO FROM KXRUTA_GET_DSCTO(1, 10, ?)");
        query.set(0, dec(c.units));
        query.open();
        // Also holds for the unknown article and customer: the procedure answers with a row of
        // zeros, not with an empty result.
        ASSERT_TRUE(query.fetch());
        EXPECT_EQ(query.get_decimal(0), dec(c.descuento));
        EXPECT_EQ(query.get_decimal(1), dec(c.cli));
        EXPECT_EQ(query.get_decimal(2), dec(c.promo));
        EXPECT_EQ(query.get_decimal(3), dec(c.vol));
        EXPECT_EQ(query.get_decimal(4), dec(c.mayor_excl));
        EXPECT_EQ(query.get_text(5), c.topado);
        // A second row would mean that the discount was worked out more than once for the same
        // line.
        EXPECT_FALSE(query.fetch());
        query.close();
        transaction.rollback_to("CASO");
    }
}

// KXRUTA_CALC_TOTALES_PED and _COT on lines (units, unit price, net, gross).
struct TotalsCase {
    const char* name;
    // The text is pasted into the INSERT as it stands, so it must keep this order and may contain
    // NULL.
    std::vector<std::string> lines;  // "units, price, net, gross"
    // Passed to the procedure: "S" when unit prices already include tax, "N" when they do not.
    const char* tax_included;
    const char* subtotal;
    const char* descuento;
    const char* neto;
    const char* impuestos;
    const char* total;
};

// In the discounted case the subtotal is 3 x 10 + 1 x 5.50 = 35.50 and the net sum is 32.50, so
// the discount is 3.00; the gross sum of 37.70 less the net gives 5.20 of tax. With tax included,
// 232.00 is split into 200 and 32, which is 232 / 1.16. The NULL case still counts units by price,
// 2 x 10 + 5 = 25, and as the first line has no net amount its 20 appears as discount.
const TotalsCase kTotalsCases[] = {
    {"prices with tax", {"2, 116.00, 232.00, 232.00"}, "S", "200", "0", "200", "32", "232"},
    {"prices without tax", {"2, 116.00, 232.00, 232.00"}, "N", "232", "0", "232", "0", "232"},
    {"discounted lines",
     {"3, 10.000000, 27.00, 31.32", "1, 5.5, 5.50, 6.38"},
     "N",
     "35.50",
     "3.00",
     "32.50",
     "5.20",
     "37.70"},
    {"NULL amounts count as 0",
     {"2, 10, NULL, NULL", "1, 5, 5.00, 5.80", "NULL, NULL, NULL, NULL"},
     "N",
     "25.00",
     "20.00",
     "5.00",
     "0.80",
     "5.80"},
    {"no lines", {}, "S", "0", "0", "0", "0", "0"},
};

// Orders and quotations have separate tables and procedures that must give equal totals, so both
// go through the same cases.
TEST_F(LocalProcedures, DocumentTotals) {
    struct Form {
        const char* table;
        const char* key;
        const char* document;
        const char* procedure;
    };
    // Table and column names cannot be statement parameters, so they are joined into the SQL text;
    // they come only from these constants.
    const Form forms[] = {
        {"KXRUTA_PEDIDOS_DET", "PEDIDO_DET_ID", "PEDIDO_ID", "KXRUTA_CALC_TOTALES_PED"},
        {"KXRUTA_COTIZACIONES_DET", "COTIZACION_DET_ID", "COTIZACION_ID",
         "KXRUTA_CALC_TOTALES_COT"},
    };
    for (const Form& form : forms) {
        for (const TotalsCase& c : kTotalsCases) {
            SCOPED_TRACE(std::string(form.procedure) + ": " + c.name);
            transaction.savepoint("CASO");
            // Ids can start again at 1 in each case because the rollback has removed the earlier
            // lines.
            int id = 0;
            for (const std::string& line : c.lines) {
                // The lines belong to document 50, the number given to the procedure below.
                transaction.execute(std::string("INSERT INTO ") + form.table + " (" + form.key +
                                    ", " + form.document +
                                    ", UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, "
                                    "PRECIO_TOTAL_IMP) VALUES (" +
                                    std::to_string(++id) + ", 50, " + line + ")");
            }
            // Another document's line is not counted.
            transaction.execute(std::string("INSERT INTO ") + form.table + " (" + form.key + ", " +
                                form.document +
                                ", UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, "
                                "PRECIO_TOTAL_IMP) VALUES (99, 51, 1, 1, 1, 1)");
            db::Statement query(transaction, std::string("SELECT SUBTOTAL, DESCUENTO, "
                                                         "IMPORTE_NETO, IMPUESTOS, TOTAL FROM ") +
                                                 form.procedure + "(50, ?)");
            // The only parameter left open, as the document number is written into the query.
            query.set(0, c.tax_included);
            query.open();
            // A document with no lines still gives one row, filled with zeros.
            ASSERT_TRUE(query.fetch());
            EXPECT_EQ(query.get_decimal(0), dec(c.subtotal));
            EXPECT_EQ(query.get_decimal(1), dec(c.descuento));
            EXPECT_EQ(query.get_decimal(2), dec(c.neto));
            EXPECT_EQ(query.get_decimal(3), dec(c.impuestos));
            EXPECT_EQ(query.get_decimal(4), dec(c.total));
            // The comparisons above go by value, so "200" matches 200.00; the two decimals are
            // therefore checked separately.
            EXPECT_EQ(query.get_decimal(0)->scale(), 2);
            EXPECT_FALSE(query.fetch());
            query.close();
            transaction.rollback_to("CASO");
        }
    }
}

// KXRUTA_LIMITE_CREDITO on 15/03/2024 for customer 1.
struct CreditCase {
    const char* name;
    // Rows the case needs; dates other than 15 March 2024 are there to be left out.
    std::vector<std::string> rows;
    // Customer asked for; 7 has no row in the table.
    int customer;
    // Credit left once balances, the day's orders and the day's collections are taken into
    // account.
    const char* disponible;
    const char* pedido;
    // The day's collections together with their advances.
    const char* cobro;
    const char* vencido;
    const char* por_vencer;
};

// A credit of 1000 with 200 overdue and 300 not yet due, which leaves 500 before the day's
// movements.
const std::string kCreditCustomer =
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, CREDITO_DISPONIBLE, SALDO_VENCIDO, "
    "SALDO_POR_VENCER) VALUES (1, 'CLI', 1000, 200, 300)";
// Order 1 is of the day and adds up to 150 + 100 = 250, its NULL line counting as nothing. The
// order of 999 and the collection of 500 are dated a day earlier; if the date were ignored, both
// would change the result.
const std::vector<std::string> kCreditOrders = {
    "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, CLIENTE_ID) VALUES (1, '2024-03-15', 1)",
    "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, PRECIO_TOTAL_IMP) "
    "VALUES (1, 1, 150)",
    "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, PRECIO_TOTAL_IMP) "
    "VALUES (2, 1, 100)",
    "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, PRECIO_TOTAL_IMP) "
    "VALUES (3, 1, NULL)",
    "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, CLIENTE_ID) VALUES (2, '2024-03-14', 1)",
    "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, PRECIO_TOTAL_IMP) "
    "VALUES (4, 2, 999)",
    "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
    "VALUES (1, '2024-03-14', 1, 500, 0)",
};

// Takes the first list by value, so the shared constants are copied and stay unchanged from case
// to case.
std::vector<std::string> with(std::vector<std::string> rows, const std::vector<std::string>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The worked example is 1000 - 200 - 300 - 250 + 100 = 350. Two collections of 60 and 40 with NULL
// advances must give the same result, since a NULL added to an amount would otherwise lose it. In
// the third case the advance counts as collected money: 100 + 25 = 125, and 1000 - 200 - 300 + 125
// = 625.
const CreditCase kCreditCases[] = {
    {"worked example",
     with(with({kCreditCustomer}, kCreditOrders),
          {"INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
           "VALUES (2, '2024-03-15', 1, 100, 0)"}),
     1, "350", "250", "100", "200", "300"},
    {"collections without advances still count",
     with(with({kCreditCustomer}, kCreditOrders),
          {"INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
           "VALUES (2, '2024-03-15', 1, 60, NULL)",
           "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
           "VALUES (3, '2024-03-15', 1, 40, NULL)"}),
     1, "350", "250", "100", "200", "300"},
    {"advances add to the collections",
     {kCreditCustomer,
      "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
      "VALUES (2, '2024-03-15', 1, 100, 25)"},
     1,
     "625",
     "0",
     "125",
     "200",
     "300"},
    {"customer without credit or rows", {}, 7, "0", "0", "0", "0", "0"},
};

TEST_F(LocalProcedures, CreditAvailable) {
    for (const CreditCase& c : kCreditCases) {
        SCOPED_TRACE(c.name);
        // Customer 1 and the same order ids are inserted by several cases, so each works within
        // its own savepoint.
        transaction.savepoint("CASO");
        run(c.rows);
        db::Statement query(transaction,
                            "SELECT CLIENTE_ID, LIMITE_ACTIVO, LIMITE_DISPONIBLE, TOTAL_PEDIDO, "
                            "TOTAL_COBRO, SALDO_VENCIDO, SALDO_POR_VENCER "
                            "FROM KXRUTA_LIMITE_CREDITO(?, ?)");
        query.set(0, text::Date{2024, 3, 15}).set(1, static_cast<std::int32_t>(c.customer));
        query.open();
        // Customer 7 has neither credit nor movements and still gets a row, with zeros in the
        // amounts.
        ASSERT_TRUE(query.fetch());
        EXPECT_EQ(query.get_int32(0), c.customer);
        // Expected in every case, including the customer that does not exist.
        EXPECT_EQ(query.get_text(1), "S");
        EXPECT_EQ(query.get_decimal(2), dec(c.disponible));
        EXPECT_EQ(query.get_decimal(3), dec(c.pedido));
        EXPECT_EQ(query.get_decimal(4), dec(c.cobro));
        EXPECT_EQ(query.get_decimal(5), dec(c.vencido));
        EXPECT_EQ(query.get_decimal(6), dec(c.por_vencer));
        query.close();
        transaction.rollback_to("CASO");
    }
}

TEST_F(LocalProcedures, SettlementListing) {
    // Long enough to show a cut on the way from the customers table to the settlement, whose copy
    // is compared in full below.
    const std::string long_name(180, 'N');
    // Three of the five collections belong in the listing. Number 102 is dated one day after the
    // range, and 103 belongs to a customer of zone Z2. Numbers 100 and 104 fall on the first and
    // the last day, so they show that both ends of the range are included.
    run({
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, CLAVE_CLIENTE, VENDEDOR, ZONA_CLIENTE) "
        "VALUES (1, '" +
            long_name + "', 'C-1', 'V1', 'Z1')",
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, CLAVE_CLIENTE, VENDEDOR, ZONA_CLIENTE) "
        "VALUES (2, 'OTRA ZONA', 'C-2', 'V1', 'Z2')",
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (1, 'CHEQUE')",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, FORMA_COBRO_ID, "
        "ESTATUS, REFERENCIA, BANCO, NO_CHEQUE, FOLIO_FACTURA) VALUES (100, '2024-03-10', "
        "'C00000002', 1, 50, 1, 'C', 'R1', 'BANAMEX', '123', 'F1')",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, ESTATUS) "
        "VALUES (101, '2024-03-12', 'C00000001', 1, 20, 'N')",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, ESTATUS, BANCO, "
        "NO_CHEQUE) VALUES (104, '2024-03-15', 'C00000003', 1, 30, 'E', 'HSBC', '')",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE) "
        "VALUES (102, '2024-03-16', 'C00000004', 1, 1)",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE) "
        "VALUES (103, '2024-03-12', 'C00000005', 2, 1)",
    });
    db::Statement fill(transaction, "EXECUTE PROCEDURE KXRUTA_INSERTA_LIQUIDACION(?, ?, ?, ?, ?)");
    // The 7 marks the rows of this run and must come back as PROCESO_ID; zone and seller limit the
    // customers.
    fill.set(0, static_cast<std::int32_t>(7)).set(1, "Z1").set(2, "V1");
    fill.set(3, text::Date{2024, 3, 10}).set(4, text::Date{2024, 3, 15});
    fill.execute();

    // Sorting by the generated id shows the order of insertion, which must follow the folio:
    // collection 101 comes before 100, although it has the later date and the higher id.
    db::Statement rows(transaction,
                       "SELECT LIQUIDACION_COBRANZA_ID, FOLIO_COBRO, COBRO_ID, CHEQUE_BANCO, "
                       "SINCRONIZADO, FORMA_COBRO, PROCESO_ID, NOMBRE_CLIENTE, CLAVE_CLIENTE, "
                       "IMPORTE_PAGO, FECHA_ENTREGA_FACTURA, REFERENCIA, FOLIO_FACTURA "
                       "FROM KXRUTA_LIQUIDACION_COBRANZA ORDER BY LIQUIDACION_COBRANZA_ID");
    rows.open();
    struct Expected {
        const char* folio;
        int cobro;
        const char* cheque_banco;
        const char* sincronizado;
        // Empty for a collection without a payment form, which must give NULL and not an empty
        // text.
        std::optional<std::string> forma;
        const char* importe;
    };
    // Cheque number and bank are joined by a comma, as in "123,BANAMEX". With an empty number the
    // bank stands alone, without the comma, and with neither the text is empty rather than NULL.
    // Status C becomes "S" in SINCRONIZADO, while N and E become "N".
    const Expected expected[] = {
        {"C00000001", 101, "", "N", std::nullopt, "20"},
        {"C00000002", 100, "123,BANAMEX", "S", "CHEQUE", "50"},
        {"C00000003", 104, "HSBC", "N", std::nullopt, "30"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folio);
        ASSERT_TRUE(rows.fetch());
        // Only the sign is checked, because the ids come from a sequence whose values depend on
        // what ran before.
        EXPECT_GT(rows.get_int32(0).value(), 0);
        EXPECT_EQ(rows.get_text(1), e.folio);
        EXPECT_EQ(rows.get_int32(2), e.cobro);
        EXPECT_EQ(rows.get_text(3), e.cheque_banco);
        EXPECT_EQ(rows.get_text(4), e.sincronizado);
        EXPECT_EQ(rows.get_text(5), e.forma);
        EXPECT_EQ(rows.get_int32(6), 7);
        EXPECT_EQ(rows.get_text(7), long_name);
        EXPECT_EQ(rows.get_text(8), "C-1");
        EXPECT_EQ(rows.get_decimal(9), dec(e.importe));
        // The settlement leaves the delivery date of the invoice unset.
        EXPECT_TRUE(rows.is_null(10));
    }
    // The end of the rows here shows that 102 and 103 were left out.
    EXPECT_FALSE(rows.fetch());
    rows.close();
}

TEST_F(LocalProcedures, NewLocalIdsComeFromOneSequence) {
    db::Statement next(transaction, "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID");
    // The procedure returns a single row, so its value is read straight after execute, with no
    // open or fetch.
    next.execute();
    const std::int32_t first = next.get_int32(0).value();
    next.execute();
    const std::int32_t second = next.get_int32(0).value();
    EXPECT_GT(first, 0);
    // Only growth is demanded, not a step of one. Firebird sequences are not rolled back with a
    // transaction, so gaps are normal.
    EXPECT_GT(second, first);
    // Rows that take their id from the trigger draw on the same sequence.
    transaction.execute("INSERT INTO KXRUTA_VERSION (VERSION_ID, VERSION) VALUES (-1, 99)");
    // Version 99 serves only to find the row again, as its id is not known beforehand.
    db::Statement last(transaction, "SELECT VERSION_ID FROM KXRUTA_VERSION WHERE VERSION = 99");
    last.open();
    ASSERT_TRUE(last.fetch());
    // The trigger must have replaced the -1, and with a value above the two the procedure gave.
    EXPECT_GT(last.get_int32(0).value(), second);
    last.close();
}

}  // namespace
}  // namespace velmor::client
