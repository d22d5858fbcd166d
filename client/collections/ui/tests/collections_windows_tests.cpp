// The windows of collections, deposits and the settlement offscreen on a started client,
// answered through the recorder and grabbed to PNGs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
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
#include "platform/report/tests/report_support.h"
#include "platform/ui/testing/window_test.h"
#include "testing/temp_dir.h"
#include "window_fixture.h"

namespace velmor::client::collections {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;

// Each test runs on a started client with the collections fixture loaded. What a window writes is
// checked from two sides: from inside the transaction it worked in, and from the database as
// others see it.
class CollectionsWindows : public client::testing::StartedClient {
  protected:
    void SetUp() override {
        StartedClient::SetUp();
        testing::load_fixture(context.database);
        context.values.settings.UsarImpresora = "S";
    }
    // Reads only committed data, so work still pending in a test's transaction doesn't appear.
    // Comparing it with seen() shows who commits and when.
    std::string committed(const std::string& sql) {
        return testing::committed_text(context.database, sql);
    }
    // Reads within the given transaction and therefore includes its uncommitted changes.
    std::string seen(db::Transaction& t, const std::string& sql) {
        return testing::first_text(t, sql);
    }
    // Selects an entry as a user would. setCurrentIndex doesn't emit activated, which Qt keeps for
    // the user's own choice, so it is emitted by hand. The ASSERT leaves only this helper; the
    // calling test goes on.
    void choose(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
};

// The collection is written in the visit's transaction and its ticket comes out before that
// transaction commits, which is left to the visit.
TEST_F(CollectionsWindows, CollectionSavedWithItsTicketBeforeTheVisitCommits) {
    db::Transaction visit(context.database);
    visit.start();
    visit::VisitContext ctx{visit, 1, 77};
    CollectionWindow window(context);
    std::vector<std::string> printed;
    // Stands in for the printer and notes, at the moment of printing, the folio as the visit sees
    // it and the number of committed collections. The expected "A00000042/0" therefore says that
    // the row existed but wasn't committed.
    window.imprime_ticket = [&](db::Transaction& t, std::int64_t id) {
        printed.push_back(
            seen(t, "SELECT FOLIO FROM KXRUTA_COBROS WHERE COBRO_ID = " + std::to_string(id)) +
            "/" + committed("SELECT COUNT(*) FROM KXRUTA_COBROS"));
    };
    // The handler is registered before run(), which blocks until the window closes; the checks
    // inside it happen while the window is open.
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

        // Entering the amount selects the "0.00" shown, so typing replaces it.
        QFocusEvent entry(QEvent::FocusIn, Qt::MouseFocusReason);
        // The focus event is sent directly, as an offscreen window can't count on receiving one.
        // The pending events are processed before looking at the selection, in case it is made
        // after the event returns.
        QApplication::sendEvent(window.dbImporte, &entry);
        QApplication::processEvents();
        EXPECT_EQ(window.dbImporte->selectedText(), QStringLiteral("0.00"));

        // The visible inputs depend on the form of payment: a cheque brings up its number and the
        // bank, and leaves the reference hidden.
        choose(window.cbFormaCobro, QStringLiteral("Cheque nominativo"));
        EXPECT_TRUE(window.dbNoCheque->isVisible());
        EXPECT_TRUE(window.dbBanco->isVisible());
        EXPECT_FALSE(window.dbReferencia->isVisible());
        window.dbImporte->setText(QStringLiteral("250.00"));
        window.dbFactura->setText(QStringLiteral("a123"));
        // Refused, since a cheque needs its number. The invoice has nevertheless been completed by
        // then: "a123" gets its letter in upper case and its digits filled to eight, giving
        // "A00000123".
        window.Guardar->click();
        EXPECT_EQ(messages.last(), kChequeObligatorio);
        EXPECT_EQ(window.dbFactura->text(), QStringLiteral("A00000123"));
        window.dbNoCheque->setText(QStringLiteral("555"));
        window.dbBanco->setText(QStringLiteral("Banco X"));
        grab_to_png(window, "client_cobro");
        // With the cheque's number in place this save goes through, closes the window and lets
        // run() return the new id.
        window.Guardar->click();
    });
    const std::int64_t id = window.run(ctx);
    ASSERT_GT(id, 0);
    EXPECT_EQ(printed, std::vector<std::string>{"A00000042/0"});
    // Read through the visit because nothing has been committed yet.
    EXPECT_EQ(seen(visit,
                   "SELECT IMPORTE || '/' || NO_CHEQUE || '/' || BANCO FROM KXRUTA_COBROS "
                   "WHERE COBRO_ID = " +
                       std::to_string(id)),
              "250.00/555/Banco X");
    // Only the visit's own commit makes the collection visible to others.
    visit.commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COBROS"), "1");
}

// Opening the window takes a folio, and cancelling gives it back: the counter reads 42 while the
// window is open and 41 afterwards. A cancelled run returns 0.
TEST_F(CollectionsWindows, CollectionCancelledOrWithoutFolio) {
    db::Transaction visit(context.database);
    visit.start();
    visit::VisitContext ctx{visit, 1, 77};
    CollectionWindow window(context);
    on_next_modal([&](QWidget&) {
        // Answers are queued before the click, because the question is asked and answered while
        // click() is still running.
        messages.answer(false);  // No: the collection stays
        window.Cancelar->click();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(seen(visit, "SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'C'"), "42");
        messages.answer(true);
        window.Cancelar->click();
    });
    EXPECT_EQ(window.run(ctx), 0);
    // The question was asked twice, once for the No and once for the Yes, and nothing else was
    // shown.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{std::string(kPreguntaCancelarCobro),
                                                          std::string(kPreguntaCancelarCobro)}));
    EXPECT_EQ(seen(visit, "SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'C'"), "41");

    // A series whose folio does not fit: the message, and the window closes leaving nothing.
    visit.execute("UPDATE KXRUTA_FOLIO SET SERIE = 'ABCDEFGHI' WHERE TIPO = 'C'");
    // The series alone has nine letters, as many as the whole of "A00000042", so no digits fit
    // behind it. No handler is set for this run, so it has to return without anyone closing the
    // window.
    EXPECT_EQ(window.run(ctx), 0);
    EXPECT_NE(messages.last().find("no cabe"), std::string::npos) << messages.last();
    EXPECT_EQ(seen(visit, "SELECT COUNT(*) FROM KXRUTA_COBROS"), "0");
    // A failed opening must not end the visit's transaction, which holds the rest of the visit's
    // work.
    EXPECT_TRUE(visit.is_active());
}

// The same window lists one visit's collections inside that visit's transaction, or those of all
// customers in its own. Collection 802 has 50.25 plus an advance of 10, hence the visit's footer
// of $60.25.
TEST_F(CollectionsWindows, CollectionsOfTheDayInTheVisitTransaction) {
    db::Transaction visit(context.database);
    visit.start();
    visit.execute(testing::cobro_sql(801, 1, 1, "100"));
    visit.execute(testing::cobro_sql(802, 2, 3, "50.25"));
    visit.execute("UPDATE KXRUTA_COBROS SET VISITA_ID = 600, ANTICIPO = 10 WHERE COBRO_ID = 802");
    // The operation date is taken from the server, so the day listed doesn't depend on the clock
    // of the machine running the test.
    context.values.FechaOperacion = server_now(context.database);
    CollectionsWindow window(context);
    window.IdCliente = 2;
    window.IdVisita = 600;
    window.AsignaTransaccion(visit);  // uncommitted collections are listed
    window.show();
    ASSERT_EQ(window.dsCobros.rowCount(), 1);
    EXPECT_EQ(window.dsCobros.text_value(0, "FOLIO"), "X802");
    EXPECT_EQ(window.detalle[2].second->text(), QStringLiteral("50.25"));  // Importe:
    // The footer is the visit's own, not the day's.
    EXPECT_EQ(window.lblPieFolio->text(), QStringLiteral("$60.25"));
    EXPECT_EQ(window.lblPieEstatus->text(), QStringLiteral("1"));
    EXPECT_EQ(window.lblTotalAnticipo->text(), QStringLiteral("10.00"));
    grab_to_png(window, "client_cobros");
    // Closed before being shown again, since the list is read on showing. That later showing no
    // longer uses the visit's transaction.
    window.close();

    // From the menu: all customers, own transaction (nothing committed yet).
    window.IdCliente = 0;
    // With no customer and no visit set, the window reads on its own and can't see the two
    // collections the visit has pending, so it lists none.
    window.IdVisita = 0;
    window.show();
    EXPECT_EQ(window.dsCobros.rowCount(), 0);
    window.close();
    // Once the visit commits, showing the window again is enough to find both.
    visit.commit();
    window.show();
    EXPECT_EQ(window.dsCobros.rowCount(), 2);
    // The filter ignores case and matches part of the name: "lupita" finds ABARROTES LUPITA. The
    // total follows the filter and drops to 100.00, while the footer still adds 100, 50.25 and the
    // advance of 10.
    window.eFiltro->setText(QStringLiteral("lupita"));
    window.btnAplicarFiltro->click();
    ASSERT_EQ(window.dsCobros.rowCount(), 1);
    EXPECT_EQ(window.lblTotalCobro->text(), QStringLiteral("100.00"));
    EXPECT_EQ(window.lblPieFolio->text(), QStringLiteral("$160.25"));  // the day's, unfiltered
    EXPECT_EQ(window.lblPieEstatus->text(), QStringLiteral("2"));
    window.close();
}

// The amount is compared with the balance less what was already collected: 500.00 - 400.00 leaves
// 100.00. Going above it asks for confirmation, reaching it exactly doesn't.
TEST_F(CollectionsWindows, CollectionAboveTheBalanceAsksFirst) {
    // Customer 1 owes 500.00; 400.00 collected today are not in that balance yet.
    testkit::execute_all(context.database, {testing::cobro_sql(701, 1, 1, "400")});
    db::Transaction visit(context.database);
    visit.start();
    visit::VisitContext ctx{visit, 1, 77};
    CollectionWindow window(context);
    // An empty hook, so that saving prints nothing.
    window.imprime_ticket = [](db::Transaction&, std::int64_t) {};
    // Builds the expected text with the function that words the question, so the test is about the
    // two amounts and not about the phrasing.
    const auto sobre = [](const char* total, const char* saldo) {
        return sobre_saldo_message(text::Decimal::parse_or_throw(total),
                                   text::Decimal::parse_or_throw(saldo));
    };
    on_next_modal([&](QWidget&) {
        choose(window.cbFormaCobro, QStringLiteral("Efectivo"));
        window.dbImporte->setText(QStringLiteral("150.00"));
        // Answering No must keep the window open and put the focus back on the amount, ready to be
        // corrected.
        messages.answer(false);  // back to correct it
        window.Guardar->click();
        EXPECT_EQ(messages.last(), sobre("150.00", "100.00"));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.focusWidget(), window.dbImporte);
        // The count is taken after the first question; if it hasn't grown after the second save,
        // nothing was asked for 100.00 against 100.00.
        const std::size_t asked = messages.texts().size();
        window.dbImporte->setText(QStringLiteral("100.00"));  // the balance itself: no question
        window.Guardar->click();
        EXPECT_EQ(messages.texts().size(), asked);
    });
    const std::int64_t first = window.run(ctx);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(messages.unanswered().empty());

    // No invoice, far above the balance: saved once the agent confirms it.
    on_next_modal([&](QWidget&) {
        choose(window.cbFormaCobro, QStringLiteral("Efectivo"));
        window.dbImporte->setText(QStringLiteral("99999"));
        messages.answer(true);
        window.Guardar->click();
    });
    const std::int64_t second = window.run(ctx);
    ASSERT_GT(second, 0);
    // The first collection isn't committed but is in the same visit, so it counts already: 500.00
    // - 400.00 - 100.00 leaves a balance of 0.00 in the question.
    EXPECT_EQ(messages.last(), sobre("99999.00", "0.00"));
    EXPECT_EQ(seen(visit, "SELECT LIST(IMPORTE, '/') FROM KXRUTA_COBROS WHERE COBRO_ID IN (" +
                              std::to_string(first) + ", " + std::to_string(second) + ")"),
              "100.00/99999.00");
    visit.rollback();
}

// The widest text or amount each input takes, read from the local schema.
struct Column {
    int length = 0;     // characters of a text column
    int precision = 0;  // digits of a numeric column
    int scale = 0;      // of them after the point
};

// The limits of the inputs are compared with the database's own catalogue and not with numbers
// copied here, so a change in a column's size that isn't carried over to its input makes this
// fail.
TEST_F(CollectionsWindows, InputsTakeWhatTheirColumnsHold) {
    // Looks up a column's size through the field definition it is based on. Firebird keeps the
    // scale as a negative number, -2 for two decimals, so the query turns its sign.
    const auto column = [&](const char* table, const char* field) {
        db::Transaction t(context.database);
        db::Statement s(t,
                        "SELECT COALESCE(F.RDB$CHARACTER_LENGTH, 0), "
                        "COALESCE(F.RDB$FIELD_PRECISION, 0), -COALESCE(F.RDB$FIELD_SCALE, 0) "
                        "FROM RDB$RELATION_FIELDS R "
                        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                        "WHERE R.RDB$RELATION_NAME = :TABLA AND R.RDB$FIELD_NAME = :CAMPO");
        s.set("TABLA", table).set("CAMPO", field);
        s.open();
        Column c;
        // An unknown table or field gives no row and leaves zeros, which the ASSERTs of the
        // callers catch as a wrong name.
        if (s.fetch())
            c = {static_cast<int>(s.get_int64(0).value_or(0)),
                 static_cast<int>(s.get_int64(1).value_or(0)),
                 static_cast<int>(s.get_int64(2).value_or(0))};
        return c;
    };
    CollectionWindow cobro(context);
    DepositWindow deposito(context);
    CollectionsWindow cobros(context);
    const struct {
        QLineEdit* edit;
        const char* table;
        const char* field;
    } texts[] = {
        {cobro.dbObservaciones, "KXRUTA_COBROS", "DESCRIPCION"},
        {cobro.dbFactura, "KXRUTA_COBROS", "FOLIO_FACTURA"},
        {cobro.dbNoCheque, "KXRUTA_COBROS", "NO_CHEQUE"},
        {cobro.dbBanco, "KXRUTA_COBROS", "BANCO"},
        {cobro.dbReferencia, "KXRUTA_COBROS", "REFERENCIA"},
        {deposito.dbReferencia, "KXRUTA_DEPOSITOS_CC", "REFER_MOVTO_BANCARIO"},
        {deposito.dbDescripcion, "KXRUTA_DEPOSITOS_CC", "DESCRIPCION"},
    };
    for (const auto& t : texts) {
        const Column c = column(t.table, t.field);
        ASSERT_GT(c.length, 0) << t.field;
        EXPECT_EQ(t.edit->maxLength(), c.length) << t.table << "." << t.field;
    }
    // The name filter, between two "%", fits the customer's name.
    EXPECT_LE(cobros.eFiltro->maxLength() + 2, column("KXRUTA_CLIENTES", "NOMBRE").length);

    // The amounts are checked at the edge of the column. A column of 9 digits with 2 decimals, for
    // example, would take 9999999.99: 7 nines, the point and 2 nines, 10 characters, which is the
    // precision plus one.
    for (const auto& [edit, field] :
         {std::pair{cobro.dbImporte, "IMPORTE"}, std::pair{cobro.dbAnticipo, "ANTICIPO"}}) {
        const Column c = column("KXRUTA_COBROS", field);
        ASSERT_GT(c.precision, c.scale) << field;
        const QString whole(c.precision - c.scale, QLatin1Char('9'));
        const QString cents(c.scale, QLatin1Char('9'));
        EXPECT_EQ(edit->maxLength(), c.precision + 1) << field;
        const QValidator* v = edit->validator();
        ASSERT_NE(v, nullptr) << field;
        // Takes the text by value because validate() wants a string it may change.
        const auto state = [v](QString typed) {
            int pos = 0;
            return v->validate(typed, pos);
        };
        EXPECT_EQ(state(whole + QLatin1Char('.') + cents), QValidator::Acceptable) << field;
        EXPECT_EQ(state(QStringLiteral("12.5")), QValidator::Acceptable) << field;
        // One digit too many on either side of the point has to be Invalid and not Intermediate: a
        // line edit refuses the keystroke for the first but lets the second through.
        EXPECT_EQ(state(whole + QLatin1Char('9')), QValidator::Invalid) << field;
        EXPECT_EQ(state(QStringLiteral("1.") + cents + QLatin1Char('9')), QValidator::Invalid)
            << field;
        EXPECT_EQ(state(QStringLiteral("-5")), QValidator::Invalid) << field;
    }

    // The deposit's reference stops at what its column holds, and is stored as shown.
    testkit::execute_all(context.database, {testing::cobro_sql(111, 1, 3, "75")});
    // This window runs without a modal loop, so the test can work on it directly after show().
    deposito.show();
    deposito.cbFormaCobro->setCurrentText(QStringLiteral("Transferencia"));
    deposito.cbCuentaBancaria->setCurrentText(QStringLiteral("Banco Uno"));
    ASSERT_EQ(deposito.grid->rowCount(), 1);
    // The column is asked for and not written as a number, since the optional columns before it
    // depend on the form of payment.
    deposito.grid->item(0, deposito.seleccionar_column())->setCheckState(Qt::Checked);
    // The text has ten characters and the column holds nine, so the last "1" is dropped at once,
    // where the user can see it, and not on saving.
    deposito.dbReferencia->setText(QStringLiteral("FICHA-7781"));
    EXPECT_EQ(deposito.dbReferencia->text(), QStringLiteral("FICHA-778"));
    deposito.Guardar->click();
    EXPECT_EQ(messages.last(), kDepositoGenerado);
    // TRIM takes off any blanks the column adds, so that the comparison is with the text alone.
    EXPECT_EQ(committed("SELECT TRIM(REFER_MOVTO_BANCARIO) FROM KXRUTA_DEPOSITOS_CC"),
              deposito.dbReferencia->text().toStdString());
}

// Follows a deposit from the choice of a form of payment to its row in the deposits window. Until
// a form is chosen there are no candidates and the date can't be changed.
TEST_F(CollectionsWindows, NewDepositTickedAndSaved) {
    testkit::execute_all(context.database, {testing::cobro_sql(101, 1, 3, "100"),
                                            testing::cobro_sql(102, 2, 3, "50.50")});
    DepositWindow window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Nuevo depósito"));
    EXPECT_FALSE(window.dtFecha->isEnabled());
    EXPECT_EQ(window.grid->rowCount(), 0);
    // setCurrentText doesn't emit activated, so the window has to react to the change of the
    // current entry itself.
    window.cbFormaCobro->setCurrentText(QStringLiteral("Transferencia"));
    EXPECT_TRUE(window.dtFecha->isEnabled());
    EXPECT_EQ(window.lblFormaCobro->text(), QStringLiteral("Transferencia por depositar."));
    ASSERT_EQ(window.grid->rowCount(), 2);
    // Fecha, Cliente, Folio-ticket, Factura, Importe, Banco, Referencia, Seleccionar.
    ASSERT_EQ(window.grid->columnCount(), 8);
    EXPECT_EQ(window.grid->horizontalHeaderItem(5)->text(), QStringLiteral("Banco"));
    // The check box column shows its whole title.
    const int seleccionar = window.seleccionar_column();
    EXPECT_GE(window.grid->columnWidth(seleccionar),
              window.grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                  window.grid->horizontalHeaderItem(seleccionar)->text()));
    // The totals follow the ticks without any other action: 100 and 50.50 give 150.50 in 2
    // collections.
    window.grid->item(0, window.seleccionar_column())->setCheckState(Qt::Checked);
    window.grid->item(1, window.seleccionar_column())->setCheckState(Qt::Checked);
    EXPECT_EQ(window.lblImporte->text(), QStringLiteral("150.50"));
    EXPECT_EQ(window.lblNCobros->text(), QStringLiteral("2"));
    window.dbReferencia->setText(QStringLiteral("REF1"));
    window.Guardar->click();
    // The missing bank account stops the save but costs nothing already entered: the ticks and the
    // reference stay, and the next save needs only the account.
    EXPECT_EQ(messages.last(), kCuentaIncorrecta);
    EXPECT_TRUE(window.isVisible());
    window.cbCuentaBancaria->setCurrentText(QStringLiteral("Banco Uno"));
    grab_to_png(window, "client_nuevo_deposito");
    window.Guardar->click();
    EXPECT_EQ(messages.last(), kDepositoGenerado);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(committed("SELECT IMPORTE || '/' || ESTATUS FROM KXRUTA_DEPOSITOS_CC"), "150.50/N");

    DepositsWindow list(context);
    // Each row tests one rule of the list: 9001 is of today with the state S, which the list shows
    // as C; 9002 is of yesterday, outside the first period; 9003 names a form of payment, 99, that
    // doesn't exist.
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
    // Collected in a set because the order of the rows isn't part of the check; the state is
    // joined to the amount so that each is tied to its own deposit.
    std::set<std::string> states;
    for (int r = 0; r < 2; ++r)
        states.insert(list.dsDepositos.text_value(r, "ESTATUS") +
                      list.dsDepositos.text_value(r, "IMPORTE"));
    EXPECT_EQ(states, (std::set<std::string>{"C20.00", "N150.50"}));
    grab_to_png(list, "client_depositos");
    // Starting a day earlier brings in 9002, so the list grows from 2 to 3.
    list.dtDel->setDate(list.dtDel->date().addDays(-1));
    list.btnMostrar->click();
    EXPECT_EQ(list.dsDepositos.rowCount(), 3);
    // A period that starts after its end is not an error; it lists nothing.
    list.dtDel->setDate(list.dtAl->date().addDays(1));
    list.btnMostrar->click();
    EXPECT_EQ(list.dsDepositos.rowCount(), 0);
    list.close();
}

// Customer 1 has the payments 201 and 202 and belongs to seller V1; customer 2, with 203, has
// neither seller nor zone. Each search must find one customer's payments and not the other's.
TEST_F(CollectionsWindows, SettlementShowsSortsCancelsAndExports) {
    testkit::execute_all(
        context.database,
        {testing::cobro_sql(201, 1, 2, "100", 0, ", NO_CHEQUE, BANCO", ", '123', 'X'"),
         testing::cobro_sql(202, 1, 3, "40.50", 0, ", BANCO", ", 'Banco Y'"),
         testing::cobro_sql(203, 2, 1, "15")});
    SettlementWindow window(context);
    testkit::TempDir out("export");
    std::vector<std::filesystem::path> opened;
    // The name is given without an extension, and the sheet is later read as liquidacion.xlsx, so
    // the export adds it.
    window.elige_archivo = [&] { return out / "liquidacion"; };
    window.abre_archivo = [&](const std::filesystem::path& f) { opened.push_back(f); };
    window.show();
    // Opening the window doesn't search: the listing stays empty until Mostrar is pressed.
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
    // A search with results locks the choices that produced it.
    EXPECT_FALSE(window.btnMostrar->isEnabled());
    EXPECT_FALSE(window.dtInicial->isEnabled());
    EXPECT_EQ(window.lblPieImporte->text(), QStringLiteral("140.50"));
    EXPECT_EQ(window.lblPieNumero->text(), QStringLiteral("2"));  // a count
    EXPECT_EQ(window.lblPieMonto->text(), QStringLiteral("140.50"));
    // One row per form of payment, and the two payments use different ones.
    EXPECT_EQ(window.dsFormasCobro.rowCount(), 2);
    // The cheque's number and its bank share a column, joined by a comma.
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "CHEQUE_BANCO"), "123,X");
    const int importe = 6;  // "Importe~Pagado($)"
    // The header's signal is emitted directly, which reaches the window just as a click on the
    // title would. The second one sorts the same column the other way.
    window.grid->horizontalHeader()->sectionClicked(importe);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "IMPORTE_PAGO"), "100.00");  // descending
    window.grid->horizontalHeader()->sectionClicked(importe);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "IMPORTE_PAGO"), "40.50");
    grab_to_png(window, "client_liquidacion");

    window.Exportar->click();
    // The file is handed to the viewer once, after the notice that it was saved.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(messages.last(), kFileSavedText);
    // The grid's titles head the sheet, in the grid's order; the rows as sorted.
    const report::DataSet shown = listado_mostrado(window.dsLiquidacionCobranza);
    EXPECT_EQ(shown.columns,
              (std::vector<std::string>{"Nombre del Cliente", "Factura", "Fecha Pago",
                                        "Forma de Pago", "No. Cheque /Banco", "Referencia",
                                        "Importe Pagado($)", "Recibo de Pago", "Sincronizado"}));
    ASSERT_EQ(shown.rows.size(), 2u);
    // The second click left the smaller amount on top, and the export has to keep that order:
    // 40.50 in the first row.
    EXPECT_EQ(report::format_value(shown.rows[0][6], ""), "40.50");
    // A workbook keeps its texts in this shared part, so finding the titles there, and none of the
    // field names, shows what the sheet was headed with.
    const std::string strings =
        report::testing::zip_member(out / "liquidacion.xlsx", "xl/sharedStrings.xml");
    for (const char* title : {"Nombre del Cliente", "Importe Pagado($)", "No. Cheque /Banco"})
        EXPECT_NE(strings.find(title), std::string::npos) << title;
    for (const char* field : {"NOMBRE_CLIENTE", "IMPORTE_PAGO", "PROCESO_ID"})
        EXPECT_EQ(strings.find(field), std::string::npos) << field;

    // Cancelling empties the listing and opens the parameters again.
    window.btnCancelar->click();
    EXPECT_TRUE(window.btnMostrar->isEnabled());
    EXPECT_EQ(window.dsLiquidacionCobranza.rowCount(), 0);
    // Nothing in an earlier period: told, and the parameters stay open.
    const QDate today = window.dtInicial->date();
    window.dtInicial->setDate(QDate(2020, 1, 1));
    window.dtFinal->setDate(QDate(2020, 1, 31));
    window.btnMostrar->click();
    EXPECT_EQ(messages.last(), kNoInvoicesText);
    EXPECT_TRUE(window.btnMostrar->isEnabled());
    EXPECT_EQ(window.dsLiquidacionCobranza.rowCount(), 0);
    // The period typed stays after a search without results, so today's dates have to be put back
    // by hand.
    window.dtInicial->setDate(today);
    window.dtFinal->setDate(today);
    // The customer without seller and zone.
    window.cbVendedor->setCurrentIndex(0);
    // The first entry of both lists is the empty one, which stands for customers where that value
    // is NULL, and not for all of them.
    window.cbZona->setCurrentIndex(0);
    window.btnMostrar->click();
    ASSERT_EQ(window.dsLiquidacionCobranza.rowCount(), 1);
    EXPECT_EQ(window.dsLiquidacionCobranza.text_value(0, "NOMBRE_CLIENTE"), "MISCELANEA SOL");
    window.Salir->click();
    // The settlement's rows live only in the window's transaction, and leaving the window must not
    // commit them.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_LIQUIDACION_COBRANZA"), "0");
}

// The window shows what its print-out and its export answer: the empty listing's notice, and the
// saved-file box before the file opens.
TEST_F(CollectionsWindows, SettlementShowsWhatItsPrintAndExportAnswer) {
    // imprime is left at its default here, so the button goes through the real print-out, which on
    // an empty listing ends in a notice.
    SettlementWindow window(context);
    testkit::TempDir out("export");
    std::vector<std::string> shown_when_opened;
    window.elige_archivo = [&] { return out / "vacia"; };
    // Copies the messages shown up to the moment of opening. Finding the notice among them proves
    // the order, which a check at the end of the test couldn't.
    window.abre_archivo = [&](const std::filesystem::path&) {
        shown_when_opened = messages.texts();
    };
    window.show();
    window.Imprimir->click();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kNoInvoicesText)});
    // The print-out's notice is cleared so that the comparison below sees only what the export
    // showed.
    messages.clear();
    // Unlike printing, exporting an empty listing goes ahead: the file is saved, announced and
    // opened.
    window.Exportar->click();
    EXPECT_EQ(shown_when_opened, std::vector<std::string>{std::string(kFileSavedText)});
}

}  // namespace
}  // namespace velmor::client::collections
