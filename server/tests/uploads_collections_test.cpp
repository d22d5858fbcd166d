// Collection upload and verification over loopback against the demo company.
#include <gtest/gtest.h>

#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// One collection as it will appear in the uploaded XML. Amounts stay text, so a test controls the
// exact form the server receives, such as "116.000000", "100" or "1,250.00".
struct Cobro {
    // The defaults let {"CB0101", "116.000000"} stand for a collection without advance or invoice,
    // in the suite's own payment form.
    Cobro(std::string folio_, std::string importe_, std::string anticipo_ = "0",
          std::string folio_factura_ = "", std::int32_t forma_ = 0)
        : folio(std::move(folio_)),
          importe(std::move(importe_)),
          anticipo(std::move(anticipo_)),
          folio_factura(std::move(folio_factura_)),
          forma(forma_) {}
    std::string folio;
    std::string importe;
    std::string anticipo;
    std::string folio_factura;
    std::int32_t forma;  // 0: the fixture's cash method
};

class CollectionsTest : public UploadsTest {
  protected:
    // The base setup has to run first because it fills the demo data these ids are read from. A
    // query without a row gives id 0 here, not an error.
    static void SetUpTestSuite() {
        UploadsTest::SetUpTestSuite();
        cliente = id("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES ORDER BY CLIENTE_ID");
        forma = id("SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1");
        concepto = id("SELECT CONCEPTO_CC_ID FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent});
        factura = id("SELECT FIRST 1 CONCEPTO_CC_ID FROM CONCEPTOS_CC WHERE ID_INTERNO = 'F'");
        // The demo's own credits use low "Z" folios.
        server().execute({"ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000"});
    }

    // Values are joined in without XML escaping, so test strings must not hold characters such as
    // & or <. cobro_id is 1 in every item, which leaves the folio to tell the items apart.
    static std::string document(const std::vector<Cobro>& cobros) {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Cobros>";
        for (const Cobro& c : cobros) {
            x += "<Cobro><cobro_id>1</cobro_id><fecha>" +
                 text::format_ddmmyyyy(text::now_local().date) +
                 "</fecha><aplicacion></aplicacion>"
                 "<folio>" +
                 c.folio + "</folio><cliente_id>" + std::to_string(cliente) +
                 "</cliente_id><importe>" + c.importe + "</importe><forma_cobro_id>" +
                 std::to_string(c.forma != 0 ? c.forma : forma) +
                 "</forma_cobro_id><descripcion>Cobro en ruta</descripcion><anticipo>" +
                 c.anticipo +
                 "</anticipo><estatus>P</estatus><visita_id>0</visita_id>"
                 "<folio_factura>" +
                 c.folio_factura +
                 "</folio_factura><referencia></referencia>"
                 "<banco></banco><no_cheque></no_cheque></Cobro>";
        }
        return x + "</Cobros>";
    }
    // All collections travel in one document, so one call covers them all. Tests pass another key
    // to act as a different or unknown agent.
    static Reply upload(const std::vector<Cobro>& cobros, const std::string& key = agent) {
        return post("InsertaCobros", {upload_param(document(cobros)), key});
    }
    static Reply verify(const std::string& folio, const std::string& key = agent) {
        return post("VerificarCR", {folio, key});
    }

    // An invoice of the customer with a charge of 100 + 16 tax and optional payments.
    static std::string invoice(const std::string& folio, const std::string& paid = "") {
        // The id is drawn before the inserts because the header, its amount row and any payment
        // all refer to it. Each execute commits by itself, so the finished invoice is visible to
        // the upload that follows.
        const std::int32_t cargo = id("SELECT GEN_ID(ID_DOCTOS, 1) FROM RDB$DATABASE");
        execute(
            "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, "
            "FECHA, CLIENTE_ID) VALUES (?, ?, ?, 'C', CURRENT_DATE - 5, ?)",
            {cargo, factura, folio, cliente});
        // The charge names itself as DOCTO_CC_ACR_ID. Its total of 100 + 16 = 116 is the balance
        // the test cases count on.
        execute(
            "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
            "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (GEN_ID(ID_DOCTOS, 1), ?, 'C', ?, "
            "100, 16)",
            {cargo, cargo});
        // With paid empty the balance stays at 116. With "150" it becomes 116 - 150 = -34, an
        // overpaid invoice.
        if (!paid.empty()) {
            const std::int32_t abono = id("SELECT GEN_ID(ID_DOCTOS, 1) FROM RDB$DATABASE");
            // The payment swaps the first letter of the invoice folio for P, so F9000006 is paid
            // by P9000006 and the two documents keep separate folios.
            execute(
                "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, "
                "NATURALEZA_CONCEPTO, FECHA, CLIENTE_ID) VALUES (?, ?, ?, 'R', "
                "CURRENT_DATE - 4, ?)",
                {abono, concepto, "P" + folio.substr(1), cliente});
            // Here DOCTO_CC_ACR_ID is the invoice and not the payment itself, which ties the
            // payment to that charge. The amount arrives as text and is cast to two decimals, with
            // no tax part.
            execute(
                "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
                "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (GEN_ID(ID_DOCTOS, 1), ?, 'R', ?, "
                "CAST(? AS NUMERIC(15,2)), 0)",
                {abono, cargo, paid});
        }
        // Returning the folio lets a case create its invoice inside the initializer of its Cobro.
        return folio;
    }

    // The amount rows of a stored collection: "R:116.00+0.00 A:34.00+0.00".
    static std::string amounts(const std::string& folio) {
        db::Transaction tr(server().db());
        // The search starts from the uploaded folio in KXRUTA_CC and reaches the document through
        // FOLIO_DTX plus the concept, because the document carries a folio of its own. Sorting by
        // row id keeps the text comparable; a folio with nothing stored gives an empty string.
        db::Statement q(tr,
                        "SELECT I.TIPO_IMPTE, I.IMPORTE, I.IMPUESTO FROM IMPORTES_DOCTOS_CC I "
                        "JOIN DOCTOS_CC D ON D.DOCTO_CC_ID = I.DOCTO_CC_ID JOIN KXRUTA_CC K ON "
                        "K.FOLIO_DTX = D.FOLIO AND K.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID "
                        "WHERE K.FOLIO = ? ORDER BY I.IMPTE_DOCTO_CC_ID");
        q.set(0, folio);
        q.open();
        std::string out;
        while (q.fetch()) {
            out += (out.empty() ? "" : " ") + q.get_text(0).value() + ":" + q.get_text(1).value() +
                   "+" + q.get_text(2).value();
        }
        return out;
    }
    // Tells a rolled back or refused collection (0) from one stored once (1), even after it was
    // sent again.
    static std::int64_t stored(const std::string& folio) {
        return count("SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = ?", {folio});
    }
    // The whole body is compared, so the amount must be written as the server prints it, without
    // trailing zeros: "80.5" for an upload of "80.500000".
    static std::string stored_reply(const std::string& amount) {
        return "<RespuestaGenerica><Mensaje1>" + amount +
               "</Mensaje1><Mensaje2>S</Mensaje2><Mensaje3></Mensaje3><Mensaje4></Mensaje4>"
               "<Error></Error></RespuestaGenerica>";
    }
    static inline const std::string kNotStored =
        "<RespuestaGenerica><Mensaje1>0</Mensaje1><Mensaje2>N</Mensaje2><Mensaje3></Mensaje3>"
        "<Mensaje4></Mensaje4><Error></Error></RespuestaGenerica>";

    // These are 0 until SetUpTestSuite has run, so document() and invoice() may only be called
    // from then on, not from static initializers.
    static inline std::int32_t cliente = 0, forma = 0, concepto = 0, factura = 0;
};

// Sends every balance situation in one document, then checks the rows, the verification reply and
// the document header of each collection, and finally sends the same document again.
TEST_F(CollectionsTest, PaymentsAgainstInvoiceBalances) {
    // rows is the text expected from amounts(), verified the amount expected in the reply to
    // verify().
    struct Case {
        Cobro cobro;
        std::string rows;
        std::string verified;
    };
    // Building this list already writes the invoices, so they exist before the upload. CB0003 pays
    // 150 on 116, leaving 150 - 116 = 34 as an advance. CB0004 exceeds the balance by 0.15, which
    // yields no advance row although verification still reports 116.15. CB0005 has no invoice, so
    // 100 + 25 becomes a single advance of 125.
    const std::vector<Case> cases = {
        {{"CB0001", "100.000000", "0", invoice("F9000001")}, "R:100.00+0.00", "100"},
        {{"CB0002", "116.000000", "0", invoice("F9000002")}, "R:116.00+0.00", "116"},
        {{"CB0003", "150.000000", "0", invoice("F9000003")}, "R:116.00+0.00 A:34.00+0.00", "150"},
        {{"CB0004", "116.150000", "0", invoice("F9000004")}, "R:116.00+0.00", "116.15"},
        {{"CB0005", "100", "25", ""}, "A:125.00+0.00", "125"},
        // An overpaid invoice has nothing left to pay: no negative payment.
        {{"CB0006", "80.500000", "0", invoice("F9000006", "150")},
         "R:0.00+0.00 A:80.50+0.00",
         "80.5"},
    };
    std::vector<Cobro> cobros;
    for (const Case& c : cases) {
        cobros.push_back(c.cobro);
    }
    const Reply r = upload(cobros);
    // Stops the test here on failure, since each check below needs the collections to be stored.
    ASSERT_NE(r.body.find("<Cobros><Cobro>"), std::string::npos) << r.body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cobro.folio);
        EXPECT_EQ(amounts(c.cobro.folio), c.rows);
        EXPECT_EQ(verify(c.cobro.folio).body, stored_reply(c.verified));
        // Each collection must have exactly one document, with a generated folio of nine
        // characters starting with Z and no application date; document() sends that tag empty.
        EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTOS_CC D JOIN KXRUTA_CC K ON K.FOLIO_DTX = "
                        "D.FOLIO WHERE K.FOLIO = ? AND D.FOLIO STARTING WITH 'Z' AND "
                        "D.NATURALEZA_CONCEPTO = 'R' AND D.MODALIDAD_FACTURACION = 'PREIMP' AND "
                        "D.FECHA_APLICACION IS NULL AND CHAR_LENGTH(D.FOLIO) = 9",
                        {c.cobro.folio}),
                  1);
        // document() sends an empty referencia, and the payment form row must hold NULL for it,
        // not an empty text.
        EXPECT_EQ(count("SELECT COUNT(*) FROM FORMAS_COBRO_DOCTOS F JOIN DOCTOS_CC D ON "
                        "D.DOCTO_CC_ID = F.DOCTO_ID JOIN KXRUTA_CC K ON K.FOLIO_DTX = D.FOLIO "
                        "WHERE K.FOLIO = ? AND F.REFERENCIA IS NULL",
                        {c.cobro.folio}),
                  1);
    }
    // The invoice of the second case is paid in full now.
    EXPECT_EQ(scalar("SELECT S.SALDO_CARGO FROM DOCTOS_CC D, SALDO_CARGO_CC_S(D.DOCTO_CC_ID, "
                     "CURRENT_DATE, 0, 'S') S WHERE D.FOLIO = 'F9000002'"),
              "0.00");

    // Sending the document again writes nothing.
    const auto before = count("SELECT COUNT(*) FROM IMPORTES_DOCTOS_CC");
    // The repeated upload must get the same reply as the first, so a client that resends cannot
    // tell the difference. The count covers the whole amounts table, so an extra row under any
    // folio would show.
    EXPECT_EQ(upload(cobros).body, r.body);
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMPORTES_DOCTOS_CC"), before);
    for (const Case& c : cases) {
        EXPECT_EQ(stored(c.cobro.folio), 1);
    }
}

// With tax at 16 %, 116 splits into 116 / 1.16 = 100 and 16. For 10 the base is 8.6206, rounded to
// 8.62, and the tax is the remainder 1.38. For 0.01 the base rounds back to 0.01, leaving no tax,
// so both parts always add up to the amount sent.
TEST_F(CollectionsTest, TaxInclusiveAmountsSplitAtTheRate) {
    execute("UPDATE CONCEPTOS_CC SET APLICAR_IMPUESTO = 'S' WHERE CONCEPTO_CC_ID = ?", {concepto});
    // The rate is kept as text so it can be put back at the end. The checks in between use EXPECT,
    // which lets a mismatch still reach the two restoring updates.
    const std::string pct = scalar(
                                "SELECT I.PCTJE_IMPUESTO FROM IMPUESTOS I JOIN REGISTRY R ON "
                                "CAST(R.VALOR AS INTEGER) = I.IMPUESTO_ID WHERE R.NOMBRE = "
                                "'IVA_TRAS_CC_ID'")
                                .value();
    // Fixing the rate at 16 makes the expected figures independent of the rate in the demo data.
    execute(
        "UPDATE IMPUESTOS SET PCTJE_IMPUESTO = 16 WHERE IMPUESTO_ID = (SELECT "
        "CAST(VALOR AS INTEGER) FROM REGISTRY WHERE NOMBRE = 'IVA_TRAS_CC_ID')");
    upload({{"CB0101", "116.000000"}, {"CB0102", "0.01"}, {"CB0103", "10.000000"}});
    EXPECT_EQ(amounts("CB0101"), "A:100.00+16.00");
    EXPECT_EQ(amounts("CB0102"), "A:0.01+0.00");
    EXPECT_EQ(amounts("CB0103"), "A:8.62+1.38");
    execute(
        "UPDATE IMPUESTOS SET PCTJE_IMPUESTO = CAST(? AS NUMERIC(9,6)) WHERE IMPUESTO_ID = "
        "(SELECT CAST(VALOR AS INTEGER) FROM REGISTRY WHERE NOMBRE = 'IVA_TRAS_CC_ID')",
        {pct});
    execute("UPDATE CONCEPTOS_CC SET APLICAR_IMPUESTO = 'N' WHERE CONCEPTO_CC_ID = ?", {concepto});
}

TEST_F(CollectionsTest, FailureInSecondItemRollsBackTheFirst) {
    // The valid item comes first on purpose: it can only be missing afterwards if the failure of
    // the second undoes the whole document.
    const Reply r = upload({{"CB0201", "50"}, {"CB0202", "60", "0", "", 999999}});
    // Only the start and end of the message are compared because the generated Z folio between
    // them varies.
    EXPECT_TRUE(r.body.starts_with("Encabezado. Folio: Z")) << r.body;
    EXPECT_TRUE(r.body.ends_with(" * CB0202 No existe la forma de cobro 999999.")) << r.body;
    EXPECT_EQ(stored("CB0201"), 0);
    EXPECT_EQ(verify("CB0201").body, kNotStored);

    // A thousands separator is refused in a collection amount, and the reply is the bare error
    // text with a leading space.
    EXPECT_EQ(upload({{"CB0203", "1,250.00"}}).body,
              " '1,250.00' is not a valid floating point value");
}

TEST_F(CollectionsTest, AgentWithoutRightOrUnknownWritesNothing) {
    // The right is withdrawn directly in the database and given back before the next upload, so
    // the unknown agent is refused for its key and the last upload can succeed.
    execute("UPDATE KXRUTA_AGENTES SET AUT_COBROS = 'N' WHERE CLAVE = ?", {agent});
    EXPECT_EQ(upload({{"CB0301", "50"}}).body,
              " El agente A1 no tiene autorización para registrar cobros.");
    execute("UPDATE KXRUTA_AGENTES SET AUT_COBROS = 'S' WHERE CLAVE = ?", {agent});
    EXPECT_EQ(upload({{"CB0301", "50"}}, "NADIE").body, " No existe un agente con la clave: NADIE");
    EXPECT_EQ(stored("CB0301"), 0);

    // The same folio is accepted now, which shows that the refused attempts did not use it up.
    ASSERT_NE(upload({{"CB0301", "50"}}).body.find("<Cobros>"), std::string::npos);
    EXPECT_EQ(verify("CB0301").body, stored_reply("50"));
    EXPECT_EQ(verify("CB0301", "NADIE").body, kNotStored);
    EXPECT_EQ(verify("CB0301", "A2").body, kNotStored);  // another agent's concept
}

// The expected body is the error text, one space, and the same text again. A text of n characters
// gives 2n + 1 in total, so the size is odd and size / 2 is the index of the space: "abc abc" has
// 7 characters and its space at index 3.
TEST_F(CollectionsTest, FailedConnectionGivesItsTextTwice) {
    ConexionIni ini = server().default_ini();
    ini.empresa = "NO_EXISTE";
    server().write_ini(ini);
    const std::string body = upload({{"CB0401", "50"}}).body;
    const std::size_t half = body.size() / 2;
    // Guards the lines below: an empty body would make substr(half + 1) throw.
    ASSERT_GT(half, 0U);
    EXPECT_EQ(body.size() % 2, 1U) << body;
    EXPECT_EQ(body[half], ' ') << body;
    EXPECT_EQ(body.substr(0, half), body.substr(half + 1)) << body;
}

}  // namespace
