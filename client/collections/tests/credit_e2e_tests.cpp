// The credit available of a customer on the real road: a first load from the server over
// loopback on the demo company, a collection captured against one of the customer's invoices,
// then "Sincronizar todo" twice (it downloads before it uploads, so the second run is the first
// to bring a balance that holds the collection). The collection counts once throughout.
#include <gtest/gtest.h>

#include "client/collections/collection.h"
#include "client/collections/deposit.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "client/sync/tests/server_suite.h"
#include "platform/text/dates.h"
#include "platform/ui/messages.h"
#include "testing/server.h"

namespace velmor::client::collections {
namespace {

using sync::testing::LocalDatabase;
using text::Decimal;

class CreditRoad : public sync::testing::ServerSuite<CreditRoad> {
  protected:
    static void SetUpTestSuite() {
        start({.tag = "credit-road",
               .demo = erp::DemoSize{}.set_articles(20).set_customers(12).set_agents(2)});
    }

    sync::RunResult run(sync::Period period) { return run_roads(local, wire, period); }

    // LIMITE_DISPONIBLE, TOTAL_COBRO and the balance of the customer today.
    std::string credit(std::int32_t cliente) {
        return local
            .scalar(
                "SELECT L.LIMITE_DISPONIBLE || '/' || L.TOTAL_COBRO || '/' || "
                "(L.SALDO_VENCIDO + L.SALDO_POR_VENCER) FROM KXRUTA_LIMITE_CREDITO("
                "CURRENT_DATE, " +
                std::to_string(cliente) + ") L")
            .value_or("?");
    }

    LocalDatabase local;
    sync::CurlTransport wire;
};

TEST_F(CreditRoad, ACollectionCountsOnceThroughTwoSynchronisations) {
    ASSERT_EQ(run(sync::Period::CargaInicial).outcome, sync::Outcome::Completed) << prompt.all();

    // An invoice of a downloaded customer with a balance above the collection.
    std::int32_t cliente = 0;
    std::string factura;
    {
        db::Transaction tr(server_->db());
        db::Statement st(tr,
                         "SELECT D.CLIENTE_ID, D.FOLIO FROM DOCTOS_CC D "
                         "JOIN SALDO_CARGO_CC_S(D.DOCTO_CC_ID, CURRENT_DATE, 0, 'S') S ON 1 = 1 "
                         "WHERE D.NATURALEZA_CONCEPTO = 'C' AND S.SALDO_CARGO > 150 "
                         "ORDER BY D.CLIENTE_ID, D.FOLIO");
        st.open();
        while (st.fetch() && cliente == 0) {
            const std::int32_t id = st.get_int32(0).value_or(0);
            if (local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " +
                            std::to_string(id)) > 0) {
                cliente = id;
                factura = st.get_text(1).value_or("");
            }
        }
    }
    ASSERT_GT(cliente, 0);
    const std::string before = credit(cliente);

    {
        db::Transaction visit(local.db());
        visit.start();
        visit::VisitContext ctx{visit, cliente, 0};
        Collection cobro(ctx);
        cobro.IniciaCobro();
        const std::int64_t forma = cobro.formas().at(0).id;
        const CobroOutcome saved =
            cobro.Guardar({"", forma, "150.00", "0", factura, "R1", "Banco", "1"});
        ASSERT_EQ(saved.status, CobroOutcome::Status::Done) << saved.message;
        ASSERT_TRUE(cobro.Cerrar());
        visit.commit();
    }
    const auto shift = [](const std::string& c, const char* by) {
        // The same credit with the available amount moved by `by` and the collection added.
        const auto slash = c.find('/');
        const Decimal disponible = Decimal::parse_or_throw(c.substr(0, slash));
        const std::string rest = c.substr(c.find('/', slash + 1));
        return (disponible + Decimal::parse_or_throw(by)).rescaled(2).to_string() + "/150.00" +
               rest;
    };
    const std::string captured = credit(cliente);
    EXPECT_EQ(captured, shift(before, "150.00"));

    // The collection deposited, as the deposit window saves it.
    {
        db::Transaction own(local.db());
        NewDeposit deposito(own);
        deposito.IniciaDeposito();
        const std::string forma =
            local
                .scalar(
                    "SELECT F.NOMBRE FROM KXRUTA_COBROS C JOIN KXRUTA_FORMAS_COBRO F ON "
                    "F.FORMA_COBRO_ID = C.FORMA_COBRO_ID")
                .value_or("");
        deposito.EligeFormaCobro(forma);
        db::Statement candidates = deposito.candidatos();
        candidates.open();
        ASSERT_TRUE(candidates.fetch());
        const std::int64_t det = candidates.get_int64("DEPOSITO_CC_DET_ID").value_or(0);
        candidates.close();
        deposito.Selecciona(det, true);
        const NewDeposit::Outcome saved = deposito.GuardaDeposito(
            {deposito.hoy(), forma, deposito.cuentas_bancarias().at(0), "FICHA-778", ""});
        ASSERT_TRUE(saved.saved) << saved.message;
    }

    // Catalogues first, then the documents: the collection uploaded, the balance not yet new.
    ASSERT_EQ(run(sync::Period::UnDia).outcome, sync::Outcome::Completed) << prompt.all();
    EXPECT_EQ(local.scalar("SELECT ESTATUS FROM KXRUTA_COBROS"), "C");
    EXPECT_EQ(local.scalar("SELECT ESTATUS || '/' || IMPORTE FROM KXRUTA_DEPOSITOS_CC"),
              "S/150.00");
    {
        db::Transaction tr(server_->db());
        db::Statement st(tr,
                         "SELECT COUNT(*) FROM DEPOSITOS_CC WHERE REFER_MOVTO_BANCARIO = "
                         "'FICHA-778'");
        st.open();
        st.fetch();
        EXPECT_EQ(st.get_int64(0), 1);
    }
    EXPECT_EQ(credit(cliente), captured);

    // The next run downloads the balance that holds it.
    ASSERT_EQ(run(sync::Period::UnDia).outcome, sync::Outcome::Completed) << prompt.all();
    const std::string after = credit(cliente);
    const auto balance = [](const std::string& c) {
        return Decimal::parse_or_throw(c.substr(c.rfind('/') + 1));
    };
    EXPECT_EQ((balance(captured) - balance(after)).to_string(), "150.00") << after;
    EXPECT_EQ(after.substr(0, after.find('/')), captured.substr(0, captured.find('/')));
}

}  // namespace
}  // namespace velmor::client::collections
