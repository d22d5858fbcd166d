// Orders of the day and quotes on the editors' fixture: which orders may be reopened, the
// deletion of a quote and its conversion into an order of the visit.
#include <gtest/gtest.h>

#include <memory>

#include "client/sales/document_lists.h"
#include "platform/ui/messages.h"
#include "sales_fixture.h"
#include "testing/local_database.h"

namespace velmor::client::sales {
namespace {

// An order is refused only for id 0, which stands for no order, or for an ESTATUS of exactly "C";
// the lower case "c" passes. No message means that it may be opened. Quotes follow the same two
// checks with messages of their own.
TEST(ModificarPedido, AnyButSynchronisedOrders) {
    struct Case {
        std::int64_t id;
        const char* estatus;
        std::optional<std::string_view> message;
    } cases[] = {
        {0, "N", kNoHayPedidos},       {7, "N", std::nullopt}, {7, "E", std::nullopt},
        {7, "C", kPedidoSincronizado}, {7, "D", std::nullopt}, {7, "c", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModificarPedido(c.id, c.estatus), c.message) << c.estatus;
    EXPECT_EQ(ModificarCotizacion(0, "N"), kNoHayCotizaciones);
    EXPECT_EQ(ModificarCotizacion(3, "C"), kCotizacionCerrada);
    EXPECT_EQ(ModificarCotizacion(3, "N"), std::nullopt);
}

// Two quotes of customer 1: 300 with an ordinary line and a kit line, and 310 with none. The visit
// is a long transaction that the conversion works in, so the tests look at the data from inside it
// with seen and from outside with committed.
class Quotes : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::load_fixture(local.attachment());
        local.execute({
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FECHA, FOLIO, CLIENTE_ID, "
            "MONEDA_ID, DESCRIPCION, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS, VISITA_ID, "
            "CAMBIAR_IMPUESTO, ORDEN_COMPRA) VALUES (300, '2026-11-02', '7', 1, 1, 'Para obra', "
            "1234.56, 197.53, 'N', 88, 'S', 'OC-1')",
            "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO_PROMO, "
            "PCTJE_DSCTO_VOL, PCTJE_DSCTO_CLI, PCTJE_DSCTO, PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, "
            "NOTAS, UNIDADES) VALUES (301, 300, 10, 'AB12', 80, 92.8, 5, 0, 10, 14.5, 684.00, "
            "793.44, 'nota', 10)",
            "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
            "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, UNIDADES) VALUES (302, 300, 40, 'KIT40', 500, "
            "580, 0, 1000, 1160, 2)",
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO, CLIENTE_ID, IMPORTE_NETO, "
            "TOTAL_IMPUESTOS, ESTATUS) VALUES (310, '8', 1, 0, 0, 'N')",
            "CREATE EXCEPTION E_FALLA 'falla inyectada'",
        });
        // Makes the update of the folio fail on request. Without the variable the comparison gives
        // NULL, the IF does not hold and the update goes through. The exception it raises has to
        // exist first, so this comes after the list above.
        local.attachment().execute_immediate(
            "CREATE TRIGGER FALLA_FOLIO FOR KXRUTA_FOLIO BEFORE UPDATE AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'FALLA') = 'S') THEN EXCEPTION E_FALLA; "
            "END");
        // Started last, once the quotes and the trigger are in place.
        visit.start();
    }
    // Seen from another transaction, after what the visit committed.
    std::string committed(const std::string& sql) {
        // A new transaction for each call, so it sees neither the visit's pending work nor an old
        // picture of the data. A NULL value and a missing row give different texts.
        db::Transaction other(local.attachment());
        db::Statement s(other, sql);
        s.open();
        return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
    }
    // Includes what the visit has not committed, which is how a half-made order would be noticed.
    std::string seen(const std::string& sql) {
        db::Statement s(visit, sql);
        s.open();
        return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
    }
    // The variable belongs to the visit's transaction, so no other transaction trips the trigger.
    // Setting it to NULL removes it. The fetch is needed, since the function runs when the row is
    // produced.
    void set_failure(bool on) {
        db::Statement s(
            visit, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'FALLA', :V) FROM RDB$DATABASE");
        s.set("V", on ? std::optional<std::string>("S") : std::nullopt);
        s.open();
        s.fetch();
    }

    testkit::TempDatabase local = testkit::temp_local_database();
    db::Transaction visit{local.attachment()};
    // Different from the date of quote 300, so the order's date shows which of the two was used.
    const text::Date operacion{2026, 12, 18};
    ui::MessageRecorder messages;
};

TEST_F(Quotes, ConversionCopiesTheQuoteIntoACommittedOrder) {
    const QuoteOutcome converted = ConviertePedido(visit, 300, 55, operacion);
    ASSERT_TRUE(converted.done) << converted.message;
    EXPECT_TRUE(converted.message.empty());
    const std::optional<std::int64_t> id = converted.pedido_id;
    const std::string where = " FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID = " + std::to_string(*id);
    // A single NULL would turn the whole concatenation into NULL, hence the COALESCE on the one
    // column expected to be empty. The number, date and visit are the order's own: the counter
    // goes from 4 to 5, and visit 55 replaces the quote's 88. The purchase order "OC-1" is not
    // carried over.
    EXPECT_EQ(committed("SELECT FOLIO || '/' || FECHA || '/' || CLIENTE_ID || '/' || MONEDA_ID "
                        "|| '/' || DESCRIPCION || '/' || IMPORTE_NETO || '/' || TOTAL_IMPUESTOS "
                        "|| '/' || ESTATUS || '/' || VISITA_ID || '/' || CAMBIAR_IMPUESTO || '/' "
                        "|| COALESCE(ORDEN_COMPRA, 'null')" +
                        where),
              "A00000005/2026-12-18/1/1/Para obra/1234.56/197.53/N/55/S/null");
    EXPECT_EQ(committed("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), "5");
    EXPECT_EQ(committed("SELECT ESTATUS FROM KXRUTA_COTIZACIONES WHERE COTIZACION_ID = 300"), "C");
    const std::string lines = " FROM KXRUTA_PEDIDOS_DET WHERE PEDIDO_ID = " + std::to_string(*id);
    // Amounts and discounts arrive as they were on the quote's lines, notes included; the kit line
    // has no note and shows "-".
    EXPECT_EQ(committed("SELECT LIST(CLAVE_ARTICULO || ':' || UNIDADES || ':' || "
                        "PRECIO_TOTAL_NETO || ':' || PCTJE_DSCTO_PROMO || ':' || "
                        "COALESCE(NOTAS, '-'), ' ')" +
                        lines),
              "AB12:10.00000:684.00:5.000000:nota KIT40:2.00000:1000.00:0.000000:-");
    // The kit line has its components: 2 × 2 of article 10, 2 × 0.5 of article 20.
    EXPECT_EQ(committed("SELECT LIST(S.ARTICULO_ID || 'x' || S.UNIDADES, ' ') FROM "
                        "KXRUTA_PEDIDOS_SUB_DET S JOIN KXRUTA_PEDIDOS_DET D ON D.PEDIDO_DET_ID = "
                        "S.PEDIDO_DET_ID WHERE D.PEDIDO_ID = " +
                        std::to_string(*id)),
              "10x4.00000 20x1.00000");
    EXPECT_TRUE(visit.is_active());  // the visit goes on

    // Once closed it converts no more.
    const QuoteOutcome again = ConviertePedido(visit, 300, 55, operacion);
    // The refusal comes before anything is numbered: there is still one order and the counter
    // stays at 5.
    EXPECT_FALSE(again.done);
    EXPECT_EQ(again.pedido_id, 0);
    EXPECT_EQ(again.message, kYaCerrada);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), "1");
    EXPECT_EQ(committed("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), "5");
}

TEST_F(Quotes, FolioAdvancesOnceWhateverTheSeries) {
    for (const char* serie : {"NULL", "''"}) {
        SCOPED_TRACE(serie);
        visit.execute(std::string("UPDATE KXRUTA_FOLIO SET SERIE = ") + serie +
                      " WHERE TIPO = 'P'");
        // The first pass closes the quote, so each pass has to open it again.
        visit.execute("UPDATE KXRUTA_COTIZACIONES SET ESTATUS = 'N' WHERE COTIZACION_ID = 300");
        // Read before the conversion and inside the visit. The first pass starts from 4 and the
        // second from the 5 that the first one left.
        const std::string before = seen("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'");
        const QuoteOutcome converted = ConviertePedido(visit, 300, 55, operacion);
        ASSERT_TRUE(converted.done) << converted.message;
        const std::optional<std::int64_t> id = converted.pedido_id;
        const std::int64_t n = std::stoll(before) + 1;
        EXPECT_EQ(committed("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"),
                  std::to_string(n));
        // Without a series the number fills all nine places: 5 gives "000000005", while series A
        // above leaves it eight.
        EXPECT_EQ(
            committed("SELECT FOLIO FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID = " + std::to_string(*id)),
            std::string(9 - std::to_string(n).size(), '0') + std::to_string(n));
    }
}

TEST_F(Quotes, RefusalsAndAFailureAtTheFolioLeaveNoOrder) {
    // Stands for the visit's earlier work, still uncommitted. A conversion that fails must undo
    // its own changes without rolling this row back and without committing it.
    visit.execute(
        "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA) VALUES (55, 1, "
        "CURRENT_DATE)");
    // Without lines.
    const QuoteOutcome empty = ConviertePedido(visit, 310, 55, operacion);
    EXPECT_FALSE(empty.done);
    EXPECT_EQ(empty.message, kCotizacionSinPartidas);

    set_failure(true);
    const QuoteOutcome failed = ConviertePedido(visit, 300, 55, operacion);
    EXPECT_FALSE(failed.done);
    // Only the start of the message is compared, as the text after it depends on the error.
    EXPECT_EQ(failed.message.rfind(std::string(kErrorConsecutivoPedido), 0), 0u) << failed.message;
    // Read inside the visit, where a header or lines left behind would show even uncommitted. The
    // quote is still open and the counter still 4, so the conversion can be tried again.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), "0");
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), "0");
    EXPECT_EQ(seen("SELECT ESTATUS FROM KXRUTA_COTIZACIONES WHERE COTIZACION_ID = 300"), "N");
    EXPECT_EQ(seen("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), "4");
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_VISITAS"), "1");  // the visit's work stays
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), "0");

    // Two rows of the order series: refused, nothing stays.
    set_failure(false);
    // The failure is switched off first, otherwise the trigger could be the one to refuse. With
    // two counters for orders neither may advance, so both 4 and 9 are expected afterwards.
    visit.execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('B', 9, 'P')");
    EXPECT_FALSE(ConviertePedido(visit, 300, 55, operacion).done);
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), "0");
    EXPECT_EQ(seen("SELECT LIST(CONSECUTIVO) FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), "4,9");
    EXPECT_TRUE(messages.shown().empty());  // the list window shows the boxes
}

TEST_F(Quotes, DeletionRemovesLinesAndHeader) {
    // Ends the visit's transaction, as the deletion runs on one of its own. The checks read from a
    // third, so they pass only if EliminaCotizacion has committed.
    visit.commit();
    db::Transaction own(local.attachment());
    const QuoteOutcome deleted = EliminaCotizacion(own, 300);
    EXPECT_TRUE(deleted.done);
    EXPECT_TRUE(deleted.message.empty());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES WHERE COTIZACION_ID = 300"), "0");
    // The whole table is empty because quote 310 never had lines; its header is the one that
    // remains.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES_DET"), "0");
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES"), "1");
}

TEST_F(Quotes, ListsAndFooters) {
    // Zeros and an empty text filter nothing. The date does not limit quotes either: 300 is from
    // another day and 310 has no date, yet both are listed.
    FiltroDocumentos f{operacion, 0, 0, ""};
    db::Statement s = lista_cotizaciones(visit, f);
    s.open();
    std::string folios;
    while (s.fetch())
        folios += s.get_text("FOLIO").value_or("") + "=" + s.get_text("TOTAL").value_or("") + ";";
    // Newest folio first, with the tax included in the total: 1234.56 + 197.53 = 1432.09.
    EXPECT_EQ(folios, "8=0.00;7=1432.09;");
    const PieLista pie = pie_cotizaciones(visit, f);
    EXPECT_EQ(pie.total.to_string(), "1432.09");
    EXPECT_EQ(pie.numero, 2);
    // Both quotes belong to the same customer, so a filter on the name finds two or none.
    f.filtro = "uno";  // case as typed
    EXPECT_EQ(pie_cotizaciones(visit, f).numero, 0);
    f.filtro = "UNO";
    EXPECT_EQ(pie_cotizaciones(visit, f).numero, 2);
}

}  // namespace
}  // namespace velmor::client::sales
