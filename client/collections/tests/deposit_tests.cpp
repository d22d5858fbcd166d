// New bank deposits on a small local database: the date window, the candidates of a payment
// form, the saved deposit and its amount, and a failed save that leaves the window usable.
#include <gtest/gtest.h>

#include "client/collections/deposit.h"
#include "collections_fixture.h"
#include "platform/ui/messages.h"
#include "testing/local_database.h"

namespace velmor::client::collections {
namespace {

// Checks the rules for a deposit's date and columns as plain functions, then takes NewDeposit
// through its whole life on a temporary database. IniciaDeposito opens the deposit,
// EligeFormaCobro fills the candidates, Selecciona ticks them, and GuardaDeposito saves or Cierra
// gives up. The window works in one shared transaction, while results are read through another, so
// those checks see only what was committed. A trigger that fails on request stands in for a
// database error during the save.
text::Date day(int y, int m, int d) {
    return text::Date{y, m, d};
}

TEST(FechaDeposito, AllowedWindowByPaymentForm) {
    // A fixed day keeps the limits readable. Cash must be deposited on the day itself; the other
    // forms here may go from two days before to seven days after, 17/12 to 26/12. The message
    // names the limit that was broken, and nullopt means the date is accepted.
    const text::Date hoy = day(2026, 12, 19);
    struct Case {
        const char* forma;
        text::Date fecha;
        std::optional<std::string> message;
    } cases[] = {
        {"Efectivo", hoy, std::nullopt},
        {"Efectivo", day(2026, 12, 18),
         "La fecha de depósito es incorrecta.\rNo debe ser menor ni mayor a la fecha 19/12/2026."},
        {"Efectivo", day(2026, 12, 20),
         "La fecha de depósito es incorrecta.\rNo debe ser menor ni mayor a la fecha 19/12/2026."},
        {"Transferencia", day(2026, 12, 16),
         "La fecha de depósito es incorrecta.\rNo debe ser menor a la fecha 17/12/2026."},
        {"Transferencia", day(2026, 12, 17), std::nullopt},
        {"Transferencia", day(2026, 12, 26), std::nullopt},
        {"Transferencia", day(2026, 12, 27),
         "La fecha de depósito es incorrecta.\rNo debe ser mayor a la fecha 26/12/2026."},
        {"Cheque nominativo", day(2027, 1, 2),
         "La fecha de depósito es incorrecta.\rNo debe ser mayor a la fecha 26/12/2026."},
        {"deposito en ventanilla", day(2026, 12, 21), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valida_fecha_deposito(c.forma, c.fecha, hoy), c.message)
            << c.forma << " " << text::format_ddmmyyyy(c.fecha);
}

TEST(ColumnasDeposito, FollowTheFormName) {
    // The result has the same type as campos_forma gives for a collection, but the rules differ
    // when a name holds both words, so the two functions cannot be merged.
    struct Case {
        const char* forma;
        bool usa_referencia;
        bool cheque, banco, referencia;
    } cases[] = {
        {"Efectivo", false, false, false, false},
        {"Efectivo", true, false, false, true},
        {"Cheque nominativo", false, true, true, false},
        {"Transferencia", true, false, true, true},
        {"deposito en ventanilla", false, false, true, false},
        {"CHEQUE o TRANSFERENCIA", false, true, true,
         false},  // the cheque stays, unlike a collection
    };
    for (const Case& c : cases) {
        const CamposForma r = columnas_deposito(c.forma, c.usa_referencia);
        EXPECT_EQ(r.cheque, c.cheque) << c.forma;
        EXPECT_EQ(r.banco, c.banco) << c.forma;
        EXPECT_EQ(r.referencia, c.referencia) << c.forma;
    }
}

// Saving a deposit commits, so each test gets a database of its own and leaves nothing behind for
// the next. For transfers, 101 and 102 are waiting and 103 is already deposited; 104 is cash.
class Deposit : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::load_fixture(local.attachment());
        local.execute({
            testing::cobro_sql(101, 1, 3, "100"),
            testing::cobro_sql(102, 2, 3, "50.50", -30),  // any date
            testing::cobro_sql(103, 2, 3, "70", 0, ", DEPOSITADO", ", 'S'"),
            testing::cobro_sql(104, 1, 1, "20"),
            "CREATE EXCEPTION E_FALLA 'falla inyectada'",
        });
        // The exception must exist before a trigger can name it. The trigger fires on updates
        // only, so collections can still be inserted, and it reads a variable of the current
        // transaction, so other transactions are not affected.
        local.attachment().execute_immediate(
            "CREATE TRIGGER FALLA_COBROS FOR KXRUTA_COBROS BEFORE UPDATE AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'FALLA') = 'S') THEN EXCEPTION E_FALLA; "
            "END");
    }
    std::string q(const std::string& sql) {
        return testing::committed_text(local.attachment(), sql);
    }
    // Each pair holds the id of the deposit's detail row, which Selecciona expects, and then the
    // id of the collection. The rows keep the order of the query, and tests rely on it.
    std::vector<std::pair<std::int64_t, std::int64_t>> candidates(NewDeposit& d) {
        db::Statement s = d.candidatos();
        s.open();
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        while (s.fetch())
            rows.push_back({*s.get_int64("DEPOSITO_CC_DET_ID"), *s.get_int64("COBRO_ID")});
        return rows;
    }
    // The trigger's failure, for this transaction.
    void set_failure(bool on) {
        db::Statement s(
            transaction,
            "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'FALLA', :V) FROM RDB$DATABASE");
        // NULL removes the variable; the trigger's comparison is then not true and updates pass.
        s.set("V", on ? std::optional<std::string>("S") : std::nullopt);
        s.open();
        // The variable is set while the row is produced, so the select has to be fetched and not
        // just opened.
        s.fetch();
    }
    // Values that pass the checks for both cash and transfer, since today lies in either window.
    // Tests then spoil one value at a time.
    DatosDeposito datos(NewDeposit& d, std::string forma) {
        return {d.hoy(), std::move(forma), "Banco Uno", "REF1", ""};
    }

    // Declared before the transaction so that it is destroyed after it; the transaction needs the
    // attachment until its end.
    testkit::TempDatabase local = testkit::temp_local_database();
    db::Transaction transaction{local.attachment()};
    ui::MessageRecorder messages;
};

TEST_F(Deposit, CandidatesFollowThePaymentForm) {
    NewDeposit d(transaction);
    d.IniciaDeposito();
    ASSERT_GT(d.IdDeposito(), 0);
    EXPECT_EQ(d.formas_cobro(),
              (std::vector<std::string>{"Cheque nominativo", "Efectivo", "Transferencia"}));
    EXPECT_EQ(d.cuentas_bancarias(), (std::vector<std::string>{"Banco Dos", "Banco Uno"}));
    // The date stays locked until a form that leaves a choice is picked. Cash locks it again, as
    // only today is allowed.
    EXPECT_FALSE(d.fecha_habilitada());

    d.EligeFormaCobro("Transferencia");
    EXPECT_EQ(d.forma_por_depositar(), "Transferencia por depositar.");
    EXPECT_TRUE(d.fecha_habilitada());
    EXPECT_TRUE(d.columnas().referencia);
    EXPECT_TRUE(d.columnas().banco);
    EXPECT_FALSE(d.columnas().cheque);
    auto rows = candidates(d);
    ASSERT_EQ(rows.size(), 2u);  // not the deposited one, not the cash one
    // 102 comes first despite its higher id; it is dated thirty days earlier.
    EXPECT_EQ(rows[0].second, 102);
    EXPECT_EQ(rows[1].second, 101);
    d.Selecciona(rows[0].first, true);

    // Another form: the first candidates and their ticks go.
    d.EligeFormaCobro("Efectivo");
    EXPECT_FALSE(d.fecha_habilitada());
    EXPECT_FALSE(d.columnas().banco);
    EXPECT_FALSE(d.columnas().referencia);
    rows = candidates(d);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, 104);
    // The tick on 102 must not survive the change of form, or a cash deposit could take in a
    // transfer.
    EXPECT_EQ(d.ActualizaTotales().nreg, 0);

    // Nothing ticked: refused, nothing stored.
    const NewDeposit::Outcome none = d.GuardaDeposito(datos(d, "Efectivo"));
    EXPECT_FALSE(none.saved);
    EXPECT_EQ(none.message, kSinCobros);
    EXPECT_EQ(q("SELECT COUNT(*) FROM KXRUTA_DEPOSITOS_CC"), "0");
    // Closing without a save ends the transaction, so the candidates prepared for this deposit do
    // not linger.
    d.Cierra();
    EXPECT_FALSE(transaction.is_active());
}

TEST_F(Deposit, SavedDepositHoldsWhatWasTickedAtTheSave) {
    NewDeposit d(transaction);
    d.IniciaDeposito();
    d.EligeFormaCobro("Transferencia");
    const auto rows = candidates(d);
    d.Selecciona(rows[0].first, true);
    d.Selecciona(rows[1].first, true);
    const NewDeposit::Totales shown = d.ActualizaTotales();
    EXPECT_EQ(NewDeposit::texto_importe(shown), "150.50");
    EXPECT_EQ(NewDeposit::texto_cobros(shown), "2");  // a count, not money
    // This unticks 102, worth 50.50. The save has to add up the ticks again: the stored amount
    // must be 100.00, not the 150.50 last shown.
    d.Selecciona(rows[0].first, false);               // no totals refreshed afterwards

    // Checks first: reference required by the form, a date outside the window.
    DatosDeposito sin_ref = datos(d, "Transferencia");
    // The account and date are valid here, so only the reference that form 3 requires can cause
    // the refusal.
    sin_ref.referencia.clear();
    NewDeposit::Outcome refused = d.GuardaDeposito(sin_ref);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.message, kReferenciaIncorrecta);
    EXPECT_EQ(refused.focus, CampoDeposito::Referencia);
    DatosDeposito lejos = datos(d, "Transferencia");
    // Going through a day number keeps the sum right across the end of a month or year. Eight days
    // is the first day past the window, and the accepted save below uses seven, its last day.
    lejos.fecha = text::civil_from_days(text::days_from_civil(d.hoy()) + 8);
    refused = d.GuardaDeposito(lejos);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.focus, CampoDeposito::Fecha);
    DatosDeposito sin_cuenta = datos(d, "Transferencia");
    sin_cuenta.cuenta_bancaria.clear();
    refused = d.GuardaDeposito(sin_cuenta);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.message, kCuentaIncorrecta);
    EXPECT_EQ(refused.focus, CampoDeposito::CuentaBancaria);

    DatosDeposito ok = datos(d, "Transferencia");
    ok.fecha = text::civil_from_days(text::days_from_civil(d.hoy()) + 7);
    ok.descripcion = "Depósito semanal";
    const NewDeposit::Outcome saved = d.GuardaDeposito(ok);
    ASSERT_TRUE(saved.saved) << saved.message;
    EXPECT_EQ(saved.message, kDepositoGenerado);
    EXPECT_TRUE(messages.shown().empty());  // the window shows them
    const std::string id = std::to_string(d.IdDeposito());
    // The account is chosen by name and stored as its id, 7 for "Banco Uno". The blanks after
    // "d+7" and "yo" come from IIF, which pads to the longer literal.
    EXPECT_EQ(q("SELECT IMPORTE || '/' || FORMA_COBRO_CC_ID || '/' || CUENTA_BAN_ID || '/' || "
                "TRIM(REFER_MOVTO_BANCARIO) || '/' || ESTATUS || '/' || DESCRIPCION || '/' || "
                "IIF(FECHA = CURRENT_DATE + 7, 'd+7', 'otra') || '/' || "
                "IIF(USUARIO_CREADOR = CURRENT_USER, 'yo', 'otro') FROM "
                "KXRUTA_DEPOSITOS_CC WHERE DEPOSITO_CC_ID = " +
                id),
              "100.00/3/7/REF1/N/Depósito semanal/d+7 /yo  ");
    // Only the ticked detail row remains after the save; the one for 102 is gone, which leaves
    // that collection free for another deposit.
    EXPECT_EQ(q("SELECT LIST(COBRO_ID || SELECCIONAR) FROM KXRUTA_DEPOSITOS_CC_DET"), "101S");
    // 103 was marked in the setup, so the save itself added only 101.
    EXPECT_EQ(q("SELECT LIST(COBRO_ID) FROM (SELECT COBRO_ID FROM KXRUTA_COBROS WHERE "
                "DEPOSITADO = 'S' ORDER BY COBRO_ID)"),
              "101,103");

    // The unticked one is offered again, the deposited ones are not.
    NewDeposit next(transaction);
    next.IniciaDeposito();
    next.EligeFormaCobro("Transferencia");
    const auto again = candidates(next);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, 102);
    next.Cierra();
}

TEST_F(Deposit, AFailedSaveLeavesAUsableWindow) {
    NewDeposit d(transaction);
    d.IniciaDeposito();
    d.EligeFormaCobro("Transferencia");
    const auto rows = candidates(d);
    d.Selecciona(rows[1].first, true);
    // This must be set in the transaction the save uses, since the variable is not seen by others.
    // The save then fails when it updates the ticked collection.
    set_failure(true);
    const NewDeposit::Outcome failed = d.GuardaDeposito(datos(d, "Transferencia"));
    EXPECT_FALSE(failed.saved);
    // rfind from position 0 tests that the message begins with the general text; the database's
    // own error has to follow somewhere after it.
    EXPECT_EQ(failed.message.rfind(std::string(kErrorGuardar), 0), 0u) << failed.message;
    EXPECT_NE(failed.message.find("falla inyectada"), std::string::npos);
    EXPECT_TRUE(transaction.is_active());
    EXPECT_EQ(candidates(d).size(), 2u);  // unticked rows are back
    // The user's tick on 101 outlives the failure, so the save can be repeated without choosing
    // again.
    EXPECT_EQ(d.ActualizaTotales().nreg, 1);

    // The transaction is still active, so the variable may be too; it is cleared before the second
    // try.
    set_failure(false);
    ASSERT_TRUE(d.GuardaDeposito(datos(d, "Transferencia")).saved);
    EXPECT_EQ(q("SELECT IMPORTE FROM KXRUTA_DEPOSITOS_CC"), "100.00");
    // One detail row shows that the failed attempt left nothing that the second one doubled.
    EXPECT_EQ(q("SELECT COUNT(*) FROM KXRUTA_DEPOSITOS_CC_DET"), "1");
}

}  // namespace
}  // namespace velmor::client::collections
