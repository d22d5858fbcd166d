// Folios of orders and collections (series and consecutive) and of quotes (numeric maximum).
#include "client/sales/folio.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/local_database.h"

namespace velmor::client::sales {
namespace {

// A folio has at most nine characters: the series, then the number padded with zeros to fill the
// rest. "A" leaves eight digits, so 5 gives A00000005, while "ABC" leaves six, so 1234567 gives no
// folio instead of a cut one. Zero is refused too, although it would fit.
TEST(Folio, FormatFitsTheColumn) {
    struct Case {
        const char* series;
        std::int64_t number;
        std::optional<std::string> folio;
    } cases[] = {
        {"A", 5, "A00000005"},          {"", 5, "000000005"},
        {"CA", 12, "CA0000012"},        {"ABC", 123456, "ABC123456"},
        {"ABC", 1234567, std::nullopt}, {"", 999999999, "999999999"},
        {"", 1000000000, std::nullopt}, {"ABCDEFGHI", 1, std::nullopt},
        {"A", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_folio(c.series, c.number), c.folio) << c.series << c.number;
}

class FolioDatabase : public ::testing::Test {
  protected:
    // One temporary database serves the whole suite, so rows must not outlive the test that
    // inserts them: later tests count on a missing 'C' row and on an empty quotes table.
    static void SetUpTestSuite() {
        local_ = std::make_unique<testkit::TempDatabase>(testkit::temp_local_database());
    }
    static void TearDownTestSuite() { local_.reset(); }

    // Reads through the test's own transaction, so it sees uncommitted changes. Both a missing row
    // and a null consecutive come back as -1.
    std::int64_t consecutivo(std::string_view tipo) {
        db::Statement s(transaction, "SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = ?");
        s.set(0, tipo);
        s.open();
        return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
    }

    // Built anew for each test, after SetUpTestSuite has filled local_, which this initializer
    // dereferences.
    db::Transaction transaction{local_->attachment()};
    static inline std::unique_ptr<testkit::TempDatabase> local_;
};

TEST_F(FolioDatabase, SeriesFolioAdvancesInTheTransaction) {
    transaction.execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('A', 4, 'P')");
    transaction.execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('', 4, 'C')");
    // Set after the inserts, so that rolling back to it undoes the advance from 4 to 5 but keeps
    // the rows themselves.
    transaction.savepoint("GUARDAR");
    EXPECT_EQ(next_series_folio(transaction, kTipoPedido), "A00000005");
    EXPECT_EQ(consecutivo("P"), 5);
    EXPECT_EQ(next_series_folio(transaction, kTipoCobro), "000000005");
    // Rolled back, the number is given back.
    transaction.rollback_to("GUARDAR");
    EXPECT_EQ(consecutivo("P"), 4);
    EXPECT_EQ(next_series_folio(transaction, kTipoPedido), "A00000005");
}

TEST_F(FolioDatabase, SeriesFolioThatDoesNotFitIsRefused) {
    transaction.execute(
        "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('ABCD', 99998, 'P')");
    EXPECT_EQ(next_series_folio(transaction, kTipoPedido), "ABCD99999");
    // ABCD + 100000 is ten characters: refused, the consecutive stays.
    transaction.execute("UPDATE KXRUTA_FOLIO SET CONSECUTIVO = 99999 WHERE TIPO = 'P'");
    // Caught by hand because the message is compared as well as the type; ADD_FAILURE reports a
    // call that returns normally.
    try {
        next_series_folio(transaction, kTipoPedido);
        ADD_FAILURE() << "no refusal";
    } catch (const FolioError& e) {
        EXPECT_EQ(std::string(e.what()), folio_too_long_message("ABCD", 100000));
    }
    EXPECT_EQ(consecutivo("P"), 99999);
    EXPECT_THROW(next_series_folio(transaction, kTipoCobro), FolioError);  // no 'C' row
}

TEST_F(FolioDatabase, QuoteFolioIsTheNumericMaximum) {
    EXPECT_EQ(next_numeric_folio(transaction, NumericFolios::Cotizaciones), "1");
    for (int i = 1; i <= 10; ++i)
        transaction.execute("INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO) VALUES (" +
                            std::to_string(i) + ", '" + std::to_string(i) + "')");
    // As text "9" is the largest; as numbers 10 is.
    EXPECT_EQ(next_numeric_folio(transaction, NumericFolios::Cotizaciones), "11");
    // Neither a folio that is not a number nor a null one takes part in the maximum, so the next
    // stays 11.
    transaction.execute("INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO) VALUES (11, 'X7')");
    transaction.execute("INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID) VALUES (12)");
    EXPECT_EQ(next_numeric_folio(transaction, NumericFolios::Cotizaciones), "11");
    transaction.execute(
        "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO) VALUES (13, '999999999')");
    // The successor, 1000000000, has ten digits and is refused like a series folio that is too
    // long.
    EXPECT_THROW(next_numeric_folio(transaction, NumericFolios::Cotizaciones), FolioError);
}

}  // namespace
}  // namespace velmor::client::sales
