// The settlement of collections on a small local database: sellers and zones with NULLs, the
// rows and summary of a period, and the scratch rows that never stay.
#include <gtest/gtest.h>

#include "client/collections/settlement.h"
#include "client/database_server.h"
#include "client/reports/tickets.h"
#include "collections_fixture.h"
#include "platform/ui/messages.h"
#include "testing/local_database.h"

namespace velmor::client::collections {
namespace {

// The fixture is built anew for each test, so every test starts from the same four collections and
// an open transaction of its own. Nothing here commits that transaction.
class SettlementRules : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::load_fixture(local.attachment());
        // The fifth argument shifts the date in days from today: 201 is of today, 202 of
        // yesterday, and 204, ten days back, must stay out of every result. Customer 1 has seller
        // V1 and zone NORTE, customer 2 has neither, which gives the NULL case.
        local.execute({
            testing::cobro_sql(201, 1, 2, "100", 0, ", NO_CHEQUE, BANCO, FOLIO_FACTURA",
                               ", '123', 'X', 'A00000001'"),
            testing::cobro_sql(202, 1, 3, "40.50", -1, ", BANCO, REFERENCIA", ", 'Banco Y', 'R9'"),
            "UPDATE KXRUTA_COBROS SET ESTATUS = 'C' WHERE COBRO_ID = 202",
            testing::cobro_sql(203, 2, 1, "15", 0),
            testing::cobro_sql(204, 2, 1, "5", -10),  // outside the period
        });
    }
    // Joins the listing into one string, with bars between fields and a semicolon after each row,
    // so a single comparison checks values, order and number of rows. A NULL becomes empty text,
    // as in "Efectivo||15.00" for the missing bank.
    std::string rows(Settlement& l) {
        db::Statement s = l.listado();
        s.open();
        std::string out;
        while (s.fetch())
            out += s.get_text("NOMBRE_CLIENTE").value_or("") + "|" +
                   s.get_text("FOLIO_COBRO").value_or("") + "|" +
                   s.get_text("FORMA_COBRO").value_or("") + "|" +
                   s.get_text("CHEQUE_BANCO").value_or("") + "|" +
                   s.get_text("IMPORTE_PAGO").value_or("") + "|" +
                   s.get_text("SINCRONIZADO").value_or("") + ";";
        return out;
    }
    // Counts through the attachment instead of the fixture's transaction, to see what remains in
    // the scratch table outside it.
    std::string committed_rows() {
        return testing::committed_text(local.attachment(),
                                       "SELECT COUNT(*) FROM KXRUTA_LIQUIDACION_COBRANZA");
    }

    // Declared before the transaction, which is built from its attachment. Members are destroyed
    // in reverse order, so the transaction goes first.
    testkit::TempDatabase local = testkit::temp_local_database();
    db::Transaction transaction{local.attachment()};
    ui::MessageRecorder messages;
};

TEST_F(SettlementRules, SellerAndZoneIncludingNulls) {
    Settlement l(transaction);
    l.Inicia();
    ASSERT_GT(l.IdProceso(), 0);
    // The customer without seller and zone adds a nullopt entry to both lists, and it comes before
    // the named one.
    EXPECT_EQ(l.vendedores(), (std::vector<std::optional<std::string>>{std::nullopt, "V1"}));
    EXPECT_EQ(l.zonas(), (std::vector<std::optional<std::string>>{std::nullopt, "NORTE"}));
    EXPECT_EQ(l.filas(), 0);
    const text::Date hoy = server_date(transaction);
    // Going through the day number keeps yesterday right across a month or year boundary.
    const text::Date ayer = text::civil_from_days(text::days_from_civil(hoy) - 1);

    ASSERT_TRUE(l.Mostrar("NORTE", "V1", ayer, hoy));
    EXPECT_EQ(rows(l),
              "ABARROTES LUPITA|X201|Cheque nominativo|123,X|100.00|N;"
              "ABARROTES LUPITA|X202|Transferencia|Banco Y|40.50|S;");
    // Of the rows just shown: 100.00 + 40.50 = 140.50, from two collections.
    const Settlement::Totales t = l.totales();
    EXPECT_EQ(t.importe.to_string(), "140.50");
    EXPECT_EQ(t.numero, 2);
    {
        // The inner block destroys the statement before the next Mostrar refills the rows.
        db::Statement s = l.resumen();
        s.open();
        ASSERT_TRUE(s.fetch());
        EXPECT_EQ(s.get_text("FORMA_COBRO"), "Cheque nominativo");
        EXPECT_EQ(s.get_int64("NUMERO"), 1);
    }

    // The customer without seller and zone.
    ASSERT_TRUE(l.Mostrar(std::nullopt, std::nullopt, ayer, hoy));
    EXPECT_EQ(rows(l), "MISCELANEA SOL|X203|Efectivo||15.00|N;");

    // Nothing for that seller in an earlier period.
    EXPECT_FALSE(l.Mostrar("NORTE", "V1", text::Date{2020, 1, 1}, text::Date{2020, 1, 31}));
    EXPECT_TRUE(messages.shown().empty());  // the window tells it
    // An empty period also clears the rows of the previous Mostrar; otherwise the customer without
    // seller would still be listed.
    EXPECT_EQ(l.filas(), 0);

    ASSERT_TRUE(l.Mostrar("NORTE", "V1", hoy, hoy));
    l.CargaParametros();  // "Cancelar"
    EXPECT_EQ(l.filas(), 0);
    ASSERT_TRUE(l.Mostrar("NORTE", "V1", hoy, hoy));
    transaction.rollback();  // closing
    EXPECT_EQ(committed_rows(), "0");

    // Title clicks: descending first, then alternating.
    EXPECT_FALSE(l.siguiente_orden_ascendente());
    EXPECT_TRUE(l.siguiente_orden_ascendente());
    EXPECT_FALSE(l.siguiente_orden_ascendente());
}

}  // namespace
}  // namespace velmor::client::collections
