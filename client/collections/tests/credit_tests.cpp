// The credit available of a customer through the collection's life: captured, uploaded, and
// the balance downloaded in the order the two synchronisations run. A collection counts once:
// added while the downloaded balance does not hold it, held by the balance afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/collections/collection.h"
#include "collections_fixture.h"
#include "platform/ui/messages.h"
#include "testing/local_suite.h"

namespace velmor::client::collections {
namespace {

// Customer 1: limit 5,000.00, balance 671.93 overdue + 7,000.00 not yet due.
constexpr const char* kLimite = "5000.00";
constexpr double kVencido = 671.93;
constexpr double kPorVencer = 7000.00;

class Credit : public testkit::LocalDatabaseSuite<Credit, testing::kFixture> {
  protected:
    void SetUp() override {
        db::Transaction t(local_->attachment());
        t.execute("DELETE FROM KXRUTA_COBROS");
        t.execute(std::string("UPDATE KXRUTA_CLIENTES SET CREDITO_DISPONIBLE = ") + kLimite +
                  " WHERE CLIENTE_ID = 1");
        t.commit();
        download(kVencido, kPorVencer);
    }

    // "Disponible/collected today" of customer 1, as the visit reads it.
    std::string credit() {
        db::Transaction t(local_->attachment());
        db::Statement s(t,
                        "SELECT LIMITE_DISPONIBLE, TOTAL_COBRO FROM "
                        "KXRUTA_LIMITE_CREDITO(CURRENT_DATE, 1)");
        s.open();
        if (!s.fetch())
            return "<none>";
        return s.get_decimal(0)->to_string() + "/" + s.get_decimal(1)->to_string();
    }

    // A collection captured in a visit and committed with it.
    std::int64_t capture(const std::string& importe) {
        db::Transaction t(local_->attachment());
        t.start();
        visit::VisitContext visit{t, 1, 500};
        Collection cobro(visit);
        cobro.IniciaCobro();
        const CobroOutcome saved = cobro.Guardar({"", 1, importe, "0", "", "", "", ""});
        EXPECT_NE(saved.status, CobroOutcome::Status::Refused) << saved.message;
        if (saved.status == CobroOutcome::Status::Ask)
            cobro.ConfirmaSobreSaldo();  // above the balance: saved all the same
        EXPECT_TRUE(cobro.Cerrar());
        t.commit();
        return cobro.IdCobro();
    }

    // The status the collections upload writes after the server's answer.
    void upload(std::int64_t cobro_id, const char* estatus = "C") {
        db::Transaction t(local_->attachment());
        db::Statement s(t,
                        "UPDATE KXRUTA_COBROS SET ESTATUS = :ESTATUS WHERE (COBRO_ID = "
                        ":COBRO_ID); ");
        s.set("ESTATUS", estatus).set("COBRO_ID", cobro_id);
        s.execute();
        t.commit();
    }

    // The balances as the customers download writes them (numbers of the packet).
    void download(double vencido, double por_vencer) {
        db::Transaction t(local_->attachment());
        db::Statement s(t,
                        "UPDATE KXRUTA_CLIENTES SET SALDO_POR_VENCER = :SALDO_POR_VENCER, "
                        "SALDO_VENCIDO = :SALDO_VENCIDO WHERE CLIENTE_ID = :CLIENTE_ID");
        s.set("SALDO_POR_VENCER", por_vencer).set("SALDO_VENCIDO", vencido);
        s.set("CLIENTE_ID", std::int64_t{1});
        s.execute();
        t.commit();
    }
};

TEST_F(Credit, ACollectionCountsOnceBeforeAndAfterItsUploadAndDownload) {
    EXPECT_EQ(credit(), "-2671.93/0.00");
    const std::int64_t id = capture("2013.04");
    EXPECT_EQ(credit(), "-658.89/2013.04");
    // "Sincronizar sólo documentos": uploaded, the balance not downloaded again.
    upload(id);
    EXPECT_EQ(credit(), "-658.89/2013.04");
    // The next download: the ERP applied it to the overdue invoice and the rest.
    download(0, kVencido + kPorVencer - 2013.04);
    EXPECT_EQ(credit(), "-658.89/2013.04");
    // Downloaded again, verified again: still once.
    download(0, kVencido + kPorVencer - 2013.04);
    upload(id);
    EXPECT_EQ(credit(), "-658.89/2013.04");
}

TEST_F(Credit, ABalanceDownloadedBeforeTheUploadDoesNotHoldTheCollection) {
    const std::int64_t id = capture("2013.04");
    // "Sincronizar todo" downloads first: a new invoice of 100 while the collection waits.
    download(kVencido, kPorVencer + 100);
    EXPECT_EQ(credit(), "-758.89/2013.04");
    upload(id);
    EXPECT_EQ(credit(), "-758.89/2013.04");
    download(0, kVencido + kPorVencer + 100 - 2013.04);
    EXPECT_EQ(credit(), "-758.89/2013.04");
}

TEST_F(Credit, CollectionsTheServerDoesNotHaveKeepCounting) {
    const std::int64_t lost = capture("100");
    const std::int64_t kept = capture("200");
    EXPECT_EQ(credit(), "-2371.93/300.00");
    upload(lost, "N");
    upload(kept, "D");
    download(kVencido, kPorVencer - 200);
    EXPECT_EQ(credit(), "-2371.93/300.00");
    // The same balance written again holds nothing new.
    download(kVencido, kPorVencer - 200);
    EXPECT_EQ(credit(), "-2371.93/300.00");
}

TEST_F(Credit, AFirstLoadWritesTheCustomerAnew) {
    const std::int64_t id = capture("7671.93");
    EXPECT_EQ(credit(), "5000.00/7671.93");
    upload(id);
    // "Inicio de operación": the customer deleted and inserted again, paid up.
    {
        db::Transaction t(local_->attachment());
        t.execute("DELETE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 1");
        t.execute(std::string("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ESTATUS, "
                              "CREDITO_DISPONIBLE, SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (1, "
                              "'ABARROTES LUPITA', 'A', ") +
                  kLimite + ", 0, 0)");
        t.commit();
    }
    download(0, 0);
    EXPECT_EQ(credit(), "5000.00/7671.93");
}

}  // namespace
}  // namespace velmor::client::collections
