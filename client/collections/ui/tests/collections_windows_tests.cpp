// The windows of collections, deposits and the settlement offscreen on a started client,
// answered through the recorder and grabbed to PNGs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <filesystem>
#include <set>

#include "client/collections/ui/collection_window.h"
#include "client/collections/ui/collections_window.h"
#include "client/collections/ui/deposit_window.h"
#include "client/collections/ui/deposits_window.h"
#include "client/collections/ui/settlement_window.h"
#include "client/reports/tickets.h"
#include "collections_fixture.h"
#include "platform/ui/testing/window_test.h"
#include "testing/temp_dir.h"
#include "window_fixture.h"

namespace velmor::client::collections {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;

class CollectionsWindows : public client::testing::StartedClient {
  protected:
    void SetUp() override {
        StartedClient::SetUp();
        testing::load_fixture(context.database);
        context.values.settings.UsarImpresora = "S";
    }
    std::string committed(const std::string& sql) {
        db::Transaction other(context.database);
        db::Statement s(other, sql);
        s.open();
        return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
    }
    std::string seen(db::Transaction& t, const std::string& sql) {
        db::Statement s(t, sql);
        s.open();
        return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
    }
    void choose(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
};

TEST_F(CollectionsWindows, CollectionSavedWithItsTicketBeforeTheVisitCommits) {
    db::Transaction visit(context.database);
    visit.start();
    sales::VisitContext ctx{visit, 1, 77};
    TfmCobro window(context);
    std::vector<std::string> printed;
    window.imprime_ticket = [&](db::Transaction& t, std::int64_t id) {
        printed.push_back(
            seen(t, "SELECT FOLIO FROM KXRUTA_COBROS WHERE COBRO_ID = " + std::to_string(id)) +
            "/" + committed("SELECT COUNT(*) FROM KXRUTA_COBROS"));
    };
    on_next_modal([&](QWidget&) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Cobro"));
        EXPECT_EQ(window.dbFolio->text(), QStringLiteral("A00000042"));
        EXPECT_EQ(window.dbCliente->text(), QStringLiteral("ABARROTES LUPITA"));
        EXPECT_EQ(window.dbSaldo->text(), QStringLiteral("500.00"));
        EXPECT_EQ(window.dbEstatus->text(), QStringLiteral("Suspendido"));
        EXPECT_FALSE(window.dbBanco->isVisible());
        EXPECT_FALSE(window.dbReferencia->isVisible());
        window.close();  // refused: not saved nor cancelled
        EXPECT_TRUE(window.isVisible());

        choose(window.cbFormaCobro, QStringLiteral("Cheque nominativo"));
        EXPECT_TRUE(window.dbNoCheque->isVisible());
        EXPECT_TRUE(window.dbBanco->isVisible());
        EXPECT_FALSE(window.dbReferencia->isVisible());
        window.dbImporte->setText(QStringLiteral("250.00"));
        window.dbFactura->setText(QStringLiteral("a123"));
        window.Guardar->click();
        EXPECT_EQ(messages.last(), kChequeObligatorio);
        EXPECT_EQ(window.dbFactura->text(), QStringLiteral("A00000123"));
        window.dbNoCheque->setText(QStringLiteral("555"));
        window.dbBanco->setText(QStringLiteral("Banco X"));
        grab_to_png(window, "client_cobro");
        window.Guardar->click();
    });
    const std::int64_t id = window.run(ctx);
    ASSERT_GT(id, 0);
    EXPECT_EQ(printed, std::vector<std::string>{"A00000042/0"});
    EXPECT_EQ(seen(visit,
                   "SELECT IMPORTE || '/' || NO_CHEQUE || '/' || BANCO FROM KXRUTA_COBROS "
                   "WHERE COBRO_ID = " +
                       std::to_string(id)),
              "250.00/555/Banco X");
    visit.commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COBROS"), "1");
}

TEST_F(CollectionsWindows, CollectionCancelledOrWithoutFolio) {
    db::Transaction visit(context.database);
    visit.start();
    sales::VisitContext ctx{visit, 1, 77};
    TfmCobro window(context);
    on_next_modal([&](QWidget&) {
        messages.answer(true);
        window.Cancelar->click();
    });
    EXPECT_EQ(window.run(ctx), 0);
    EXPECT_EQ(messages.last(), kPreguntaCancelarCobro);
    EXPECT_EQ(seen(visit, "SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'C'"), "41");

    // A series whose folio does not fit: the message, and the window closes leaving nothing.
    visit.execute("UPDATE KXRUTA_FOLIO SET SERIE = 'ABCDEFGHI' WHERE TIPO = 'C'");
    EXPECT_EQ(window.run(ctx), 0);
    EXPECT_NE(messages.last().find("no cabe"), std::string::npos) << messages.last();
    EXPECT_EQ(seen(visit, "SELECT COUNT(*) FROM KXRUTA_COBROS"), "0");
    EXPECT_TRUE(visit.is_active());
}

TEST_F(CollectionsWindows, CollectionsOfTheDayInTheVisitTransaction) {
    db::Transaction visit(context.database);
    visit.start();
    visit.execute(testing::cobro_sql(801, 1, 1, "100"));
    visit.execute(testing::cobro_sql(802, 2, 3, "50.25"));
    visit.execute("UPDATE KXRUTA_COBROS SET VISITA_ID = 600, ANTICIPO = 10 WHERE COBRO_ID = 802");
    context.values.FechaOperacion = server_now(context.database);
    TfmCobros window(context);
    window.IdCliente = 2;
    window.IdVisita = 600;
    window.AsignaTransaccion(visit);  // uncommitted collections are listed
    window.show();
    ASSERT_EQ(window.dsCobros.rowCount(), 1);
    EXPECT_EQ(window.dsCobros.text_value(0, "FOLIO"), "X802");
    EXPECT_EQ(window.detalle[2].second->text(), QStringLiteral("50.25"));  // Importe:
    EXPECT_EQ(window.lblPieFolio->text(), QStringLiteral("$160.25"));
    EXPECT_EQ(window.lblPieEstatus->text(), QStringLiteral("2"));
    EXPECT_EQ(window.lblTotalAnticipo->text(), QStringLiteral("10.00"));
    grab_to_png(window, "client_cobros");
    window.close();

    // From the menu: all customers, own transaction (nothing committed yet).
    window.IdCliente = 0;
    window.IdVisita = 0;
    window.show();
    EXPECT_EQ(window.dsCobros.rowCount(), 0);
    window.close();
    visit.commit();
    window.show();
    EXPECT_EQ(window.dsCobros.rowCount(), 2);
    window.eFiltro->setText(QStringLiteral("lupita"));
    window.btnAplicarFiltro->click();
    ASSERT_EQ(window.dsCobros.rowCount(), 1);
    EXPECT_EQ(window.lblTotalCobro->text(), QStringLiteral("100.00"));
    EXPECT_EQ(window.lblPieFolio->text(), QStringLiteral("$160.25"));  // the day's, unfiltered
    window.close();
}

TEST_F(CollectionsWindows, NewDepositTickedAndSaved) {
    testkit::execute_all(context.database, {testing::cobro_sql(101, 1, 3, "100"),
                                            testing::cobro_sql(102, 2, 3, "50.50")});
    TfmNuevoDeposito window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Nuevo depósito"));
    EXPECT_FALSE(window.dtFecha->isEnabled());
    EXPECT_EQ(window.grid->rowCount(), 0);
    window.cbFormaCobro->setCurrentText(QStringLiteral("Transferencia"));
    EXPECT_TRUE(window.dtFecha->isEnabled());
    EXPECT_EQ(window.lblFormaCobro->text(), QStringLiteral("Transferencia por depositar."));
    ASSERT_EQ(window.grid->rowCount(), 2);
    // Fecha, Cliente, Folio-ticket, Factura, Importe, Banco, Referencia, Seleccionar.
    ASSERT_EQ(window.grid->columnCount(), 8);
    EXPECT_EQ(window.grid->horizontalHeaderItem(5)->text(), QStringLiteral("Banco"));
    window.grid->item(0, window.seleccionar_column())->setCheckState(Qt::Checked);
    window.grid->item(1, window.seleccionar_column())->setCheckState(Qt::Checked);
    EXPECT_EQ(window.lblImporte->text(), QStringLiteral("150.50"));
    EXPECT_EQ(window.lblNCobros->text(), QStringLiteral("2.00"));
    window.dbReferencia->setText(QStringLiteral("REF1"));
    window.Guardar->click();
    EXPECT_EQ(messages.last(), kCuentaIncorrecta);
    EXPECT_TRUE(window.isVisible());
    window.cbCuentaBancaria->setCurrentText(QStringLiteral("Banco Uno"));
    grab_to_png(window, "client_nuevo_deposito");
    window.Guardar->click();
    EXPECT_EQ(messages.last(), kDepositoGenerado);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(committed("SELECT IMPORTE || '/' || ESTATUS FROM KXRUTA_DEPOSITOS_CC"), "150.50/N");

    TfmDepositos list(context);
    testkit::execute_all(context.database,
                         {"INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, "
                          "FORMA_COBRO_CC_ID, CUENTA_BAN_ID, IMPORTE, ESTATUS) VALUES (9001, "
                          "CURRENT_DATE, 1, 8, 20, 'S')",
                          "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, "
                          "FORMA_COBRO_CC_ID, CUENTA_BAN_ID, IMPORTE, ESTATUS) VALUES (9002, "
                          "CURRENT_DATE - 1, 1, 8, 30, 'N')",
                          "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, "
                          "FORMA_COBRO_CC_ID, CUENTA_BAN_ID, IMPORTE, ESTATUS) VALUES (9003, "
                          "CURRENT_DATE, 99, 8, 40, 'N')"});
    list.show();
    ASSERT_EQ(list.dsDepositos.rowCount(), 2);  // today's; not the one without its form
    std::set<std::string> states;
    for (int r = 0; r < 2; ++r)
        states.insert(list.dsDepositos.text_value(r, "ESTATUS") +
                      list.dsDepositos.text_value(r, "IMPORTE"));
    EXPECT_EQ(states, (std::set<std::string>{"C20.00", "N150.50"}));
    grab_to_png(list, "client_depositos");
    list.dtDel->setDate(list.dtDel->date().addDays(-1));
    list.btnMostrar->click();
    EXPECT_EQ(list.dsDepositos.rowCount(), 3);
    list.dtDel->setDate(list.dtAl->date().addDays(1));
    list.btnMostrar->click();
    EXPECT_EQ(list.dsDepositos.rowCount(), 0);
    list.close();
}

TEST_F(CollectionsWindows, SettlementShowsSortsCancelsAndExports) {
    testkit::execute_all(
        context.database,
        {testing::cobro_sql(201, 1, 2, "100", 0, ", NO_CHEQUE, BANCO", ", '123', 'X'"),
         testing::cobro_sql(202, 1, 3, "40.50", 0, ", BANCO", ", 'Banco Y'"),
         testing::cobro_sql(203, 2, 1, "15")});
    TfmLiquidacionCobranza window(context);
    testkit::TempDir out("export");
    std::vector<std::filesystem::path> opened;
    window.elige_archivo = [&] { return out / "liquidacion"; };
    window.abre_archivo = [&](const std::filesystem::path& f) { opened.push_back(f); };
    window.show();
    EXPECT_EQ(window.dsLiquidacionCobranza.rowCount(), 0);
    EXPECT_TRUE(window.btnMostrar->isEnabled());
    EXPECT_EQ(window.dtInicial->date(), window.dtFinal->date());
    ASSERT_EQ(window.cbVendedor->count(), 2);
    EXPECT_EQ(window.cbVendedor->itemText(0), QString());  // customers without seller
    EXPECT_EQ(window.cbVendedor->itemText(1), QStringLiteral("V1"));

    window.cbVendedor->setCurrentIndex(1);
    window.cbZona->setCurrentIndex(1);
    window.btnMostrar->click();
    ASSERT_EQ(window.dsLiquidacionCobranza.rowCount(), 2);
    EXPECT_FALSE(window.btnMostrar->isEnabled());
    EXPECT_FALSE(window.dtInicial->isEnabled());
    EXPECT_EQ(window.lblPieImporte->text(), QStringLiteral("140.50"));
    EXPECT_EQ(window.dsFormasCobro.rowCount(), 2);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "CHEQUE_BANCO"), "123,X");
    const int importe = 6;  // "Importe~Pagado($)"
    window.grid->horizontalHeader()->sectionClicked(importe);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "IMPORTE_PAGO"), "100.00");  // descending
    window.grid->horizontalHeader()->sectionClicked(importe);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "IMPORTE_PAGO"), "40.50");
    grab_to_png(window, "client_liquidacion");

    window.Exportar->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(out / "liquidacion.xlsx"));
    EXPECT_EQ(messages.last(), kFileSavedText);

    window.btnCancelar->click();
    EXPECT_TRUE(window.btnMostrar->isEnabled());
    EXPECT_EQ(window.dsLiquidacionCobranza.rowCount(), 0);
    // The customer without seller and zone.
    window.cbVendedor->setCurrentIndex(0);
    window.cbZona->setCurrentIndex(0);
    window.btnMostrar->click();
    ASSERT_EQ(window.dsLiquidacionCobranza.rowCount(), 1);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "NOMBRE_CLIENTE"), "MISCELANEA SOL");
    window.Salir->click();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_LIQUIDACION_COBRANZA"), "0");
}

}  // namespace
}  // namespace velmor::client::collections
