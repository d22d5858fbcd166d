// Deposit upload and verification over loopback against the demo company.
#include <gtest/gtest.h>

#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// An aggregate, so tests fill it by position as {7, "1,250.00", {"DC0001", "DC0002"}} and leave
// the date at today. Changing the member order would change what those lists mean.
struct Deposito {
    std::int32_t numero = 1;
    std::string importe;
    std::vector<std::string> folios;
    std::string fecha = text::format_ddmmyyyy(text::now_local().date);
};

class DepositsTest : public UploadsTest {
  protected:
    // The base setup creates the demo data and must come before the id queries. The folio sequence
    // is moved as well because collect() stores real collections, which draw folios from it.
    static void SetUpTestSuite() {
        UploadsTest::SetUpTestSuite();
        server().execute({"ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000"});
        cliente = id("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES ORDER BY CLIENTE_ID");
        forma = id("SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1");
        cuenta = id("SELECT FIRST 1 CUENTA_BAN_ID FROM CUENTAS_BANCARIAS ORDER BY 1");
    }

    // Stores collections of the agent (without invoice) through the collection upload.
    static void collect(const std::vector<std::pair<std::string, std::string>>& cobros) {
        // Deposits can only take collections that are already stored, so each test calls this
        // first with folios of its own. Unlike the collection tests, it sends an application date
        // and a reference.
        std::string x = "<Cobros>";
        for (const auto& [folio, importe] : cobros) {
            x += "<Cobro><cobro_id>1</cobro_id><fecha>" + today + "</fecha><aplicacion>" + today +
                 "</aplicacion><folio>" + folio + "</folio><cliente_id>" + std::to_string(cliente) +
                 "</cliente_id><importe>" + importe + "</importe><forma_cobro_id>" +
                 std::to_string(forma) +
                 "</forma_cobro_id><descripcion></descripcion><anticipo>0</anticipo>"
                 "<folio_factura></folio_factura><referencia>R1</referencia><banco></banco>"
                 "<no_cheque></no_cheque></Cobro>";
        }
        // A fatal assertion needs a function returning void, and it leaves only collect(), not the
        // calling test, which goes on after the failure is recorded.
        ASSERT_NE(
            post("InsertaCobros", {upload_param(x + "</Cobros>"), agent}).body.find("<Cobros>"),
            std::string::npos);
    }
    // Every deposit uses the same payment form and bank account, so deposits differ only in
    // number, date, amount and folios.
    static Reply upload(const std::vector<Deposito>& depositos, const std::string& key = agent) {
        std::string x = "<Depositos>";
        for (const Deposito& d : depositos) {
            x += "<Deposito><deposito_cc_id>" + std::to_string(d.numero) +
                 "</deposito_cc_id><fecha>" + d.fecha + "</fecha><forma_cobro_id>" +
                 std::to_string(forma) + "</forma_cobro_id><cuenta_ban_id>" +
                 std::to_string(cuenta) +
                 "</cuenta_ban_id><referencia>Ficha "
                 "1</referencia><descripcion>Depósito</descripcion>"
                 "<importe>" +
                 d.importe + "</importe><DepositosDet>";
            // Details are numbered from 1 again in each deposit, and the same number serves as
            // cobro_id. The folio is therefore what identifies the collection.
            int n = 0;
            for (const std::string& folio : d.folios) {
                ++n;
                x += "<DepositoDet><deposito_cc_det_id>" + std::to_string(n) +
                     "</deposito_cc_det_id><folio>" + folio + "</folio><cobro_id>" +
                     std::to_string(n) + "</cobro_id></DepositoDet>";
            }
            x += "</DepositosDet></Deposito>";
        }
        return post("InsertaDepositos", {upload_param(x + "</Depositos>"), key});
    }
    // No agent is passed: a deposit is looked up by form, account, amount and date. Form and
    // account are constant here, so a test expecting "N" needs an amount that no other test stores
    // for that day.
    static Reply verify(const std::string& importe, const std::string& fecha = today) {
        return post("VerificarDep",
                    {std::to_string(forma), std::to_string(cuenta), importe, fecha});
    }
    // existe is "S" or "N". The error text is separate, so a failed check still has the shape of a
    // normal reply.
    static std::string answer(const std::string& existe, const std::string& error = "") {
        return "<RespuestaGenerica><Mensaje1>" + existe +
               "</Mensaje1><Mensaje2></Mensaje2><Mensaje3></Mensaje3><Mensaje4></Mensaje4>"
               "<Error>" +
               error + "</Error></RespuestaGenerica>";
    }
    // Both counts cover the whole table, so tests compare them with a value taken beforehand and
    // not with fixed numbers.
    static std::int64_t deposits() { return count("SELECT COUNT(*) FROM DEPOSITOS_CC"); }
    static std::int64_t details() { return count("SELECT COUNT(*) FROM DEPOSITOS_CC_DET"); }

    static inline const std::string today = text::format_ddmmyyyy(text::now_local().date);
    static inline std::int32_t cliente = 0, forma = 0, cuenta = 0;
};

TEST_F(DepositsTest, DepositOfTwoCollectionsIsStoredOnceAndVerified) {
    collect({{"DC0001", "1000.000000"}, {"DC0002", "250.000000"}});
    const auto before = deposits();
    // The amount equals its collections, 1000 + 250, and is sent with a thousands separator, which
    // deposits accept: the query below finds it as 1250.
    const Deposito d{7, "1,250.00", {"DC0001", "DC0002"}};
    const Reply r = upload({d});
    ASSERT_NE(r.body.find("<Depositos>"), std::string::npos) << r.body;
    EXPECT_EQ(deposits(), before + 1);
    // Goes from each detail through its document back to the uploaded folio, so 2 means both
    // collections hang on the new deposit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DEPOSITOS_CC_DET T JOIN DEPOSITOS_CC D ON "
                    "D.DEPOSITO_CC_ID = T.DEPOSITO_CC_ID JOIN DOCTOS_CC C ON C.DOCTO_CC_ID = "
                    "T.DOCTO_CC_ID JOIN KXRUTA_CC K ON K.FOLIO_DTX = C.FOLIO WHERE "
                    "D.IMPORTE = 1250 AND D.REFER_MOVTO_BANCARIO = 'Ficha 1' AND "
                    "K.FOLIO IN ('DC0001', 'DC0002')"),
              2);
    EXPECT_EQ(verify("1250").body, answer("S"));
    EXPECT_EQ(verify("1000").body, answer("N"));  // the amount is part of the match
    // A date that does not exist gives "N" plus an error text ending in a carriage return.
    EXPECT_EQ(verify("1250", "31/02/2020").body, answer("N", "'31/02/2020' is not a valid date\r"));

    // A re-send writes no second deposit.
    const auto details_before = details();
    // The repeated upload gets the same reply, so only the two counts show that nothing was added.
    EXPECT_EQ(upload({d}).body, r.body);
    EXPECT_EQ(deposits(), before + 1);
    EXPECT_EQ(details(), details_before);
}

TEST_F(DepositsTest, CollectionsOfAnotherDepositWriteNothing) {
    collect({{"DC0101", "10"}, {"DC0102", "20"}, {"DC0103", "30"}});
    // Uses up DC0101 and DC0102 (10 + 20 = 30), leaving DC0103 as the only free collection.
    ASSERT_NE(upload({{1, "30", {"DC0101", "DC0102"}}}).body.find("<Depositos>"),
              std::string::npos);
    const auto before = deposits();
    const auto details_before = details();
    // The first takes a collection of the stored deposit; the second is not written after it.
    const Reply r = upload({{2, "40", {"DC0101", "DC0103"}}, {3, "30", {"DC0103"}}});
    // The reply looks like that of a successful upload, so the unchanged counts are the real
    // check.
    ASSERT_NE(r.body.find("<Depositos>"), std::string::npos) << r.body;
    EXPECT_EQ(deposits(), before);
    EXPECT_EQ(details(), details_before);
    // Asks for 40 and not 30, because the deposit stored at the start of the test already answers
    // "S" for 30.
    EXPECT_EQ(verify("40").body, answer("N"));
}

TEST_F(DepositsTest, FailuresRollBackEveryDeposit) {
    collect({{"DC0201", "5"}});
    const auto before = deposits();
    // The concept id is part of the expected error message and depends on the demo data, so it is
    // read instead of written out.
    const std::string concepto =
        scalar("SELECT CONCEPTO_CC_ID FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent}).value();
    // The first deposit is valid and the second names an unknown folio. The final count proves
    // that the first was undone with it.
    EXPECT_EQ(upload({{1, "5", {"DC0201"}}, {2, "9", {"NOESTA"}}}).body,
              "No fue posible insertar el depósito No: 2\rNo se encontró cobro por depositar "
              "folio:  Concepto Id: " +
                  concepto + "Agente: A1\r");
    EXPECT_EQ(upload({{1, "5", {"DC0201"}}}, "NADIE").body,
              "No existe un agente con la clave: NADIE\r");
    EXPECT_EQ(deposits(), before);
}

}  // namespace
