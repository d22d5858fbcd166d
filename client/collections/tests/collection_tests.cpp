// The collection of a visit on a small local database: the invoice folio, the payment form's
// inputs, the folio of the collection series, the checks of "Guardar" and "Cancelar". The visit's
// transaction is never committed.
#include <gtest/gtest.h>

#include <memory>

#include "client/collections/collection.h"
#include "client/collections/tables.h"
#include "client/database_server.h"
#include "client/sales/folio.h"
#include "collections_fixture.h"
#include "platform/ui/messages.h"
#include "testing/local_suite.h"

namespace velmor::client::collections {
namespace {

// Two table tests check plain functions; the others run a Collection inside a visit's transaction
// and read its rows back with SQL. Those reads use the same transaction, so they see work that is
// not committed. A test starts the transaction first, then IniciaCobro takes a folio and inserts
// the row, and Guardar or Cancelar settles it before Cerrar agrees to close. Refusals come back as
// an outcome with a message and the input to focus, while a folio that cannot be built is thrown.
TEST(NormalizaFolioFactura, Table) {
    struct Case {
        const char* in;
        // nullopt means refused, while an empty string is an accepted result for blank or all-zero
        // input, so the two must stay distinct. Accepted folios are upper-cased and filled with
        // zeros between prefix and digits up to nine characters: "abc9" is ABC plus six places,
        // ABC000009.
        std::optional<std::string> out;
    } cases[] = {
        {"a123", "A00000123"},
        {"12", "000000012"},
        {"AB", "AB0000000"},
        {"", ""},
        {"0", ""},
        {"000", ""},
        {" 45 ", "000000045"},
        {"abc9", "ABC000009"},
        {"123456789", "123456789"},
        // Refused instead of garbled or emptied.
        {"ABCD12", std::nullopt},  // prefix too long
        {"A1B2", std::nullopt},    // letters after the digits began
        {"12A", std::nullopt},
        {"A-1", "A-0000001"},
        {"1234567890", std::nullopt},  // more than the column holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizaFolioFactura(c.in), c.out) << c.in;
}

TEST(CamposForma, InputsFollowTheFormName) {
    // With both words in the name, the transfer rule clears the cheque input that the cheque rule
    // had set, so the order of the rules matters. The reference input follows the form's flag and
    // not its name, as the two "Efectivo" rows show.
    struct Case {
        const char* nombre;
        bool usa_referencia;
        bool cheque, banco, referencia;
    } cases[] = {
        {"Cheque nominativo", false, true, true, false},
        {"Transferencia", true, false, true, true},
        {"Deposito bancario", false, false, true, false},
        {"CHEQUE o TRANSFERENCIA", false, false, true, false},  // later rules win
        {"Efectivo", true, false, false, true},
        {"Efectivo", false, false, false, false},
    };
    for (const Case& c : cases) {
        // The id is the same in each case, so only the name and the reference flag can change the
        // result.
        const FormaCobro f{1, c.nombre, c.usa_referencia, false};
        const CamposForma r = campos_forma(&f);
        EXPECT_EQ(r.cheque, c.cheque) << c.nombre;
        EXPECT_EQ(r.banco, c.banco) << c.nombre;
        EXPECT_EQ(r.referencia, c.referencia) << c.nombre;
    }
    // A null form, as before one is chosen, is valid input and asks for no bank.
    EXPECT_FALSE(campos_forma(nullptr).banco);
}

class CollectionRules : public testkit::LocalDatabaseSuite<CollectionRules, testing::kFixture> {
  protected:
    // The test must have started the transaction before this call. The reference stays valid only
    // while cobro holds the object; a second call would destroy the first collection.
    Collection& start() {
        cobro = std::make_unique<Collection>(visit);
        cobro->IniciaCobro();
        return *cobro;
    }
    std::string q(const std::string& sql) { return testing::first_text(transaction, sql); }
    // The fixture also has a series of type 'P', so the type is needed to read the right counter.
    std::string consecutivo() { return q("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'C'"); }

    // Members are destroyed in reverse order, so the collection goes before the visit and the
    // transaction it was built on. Keep this order when adding members.
    db::Transaction transaction{local_->attachment()};
    visit::VisitContext visit{transaction, 1, 500};
    ui::MessageRecorder messages;
    std::unique_ptr<Collection> cobro;
};

TEST_F(CollectionRules, FolioOfTheSeriesAndCancelGivesItBack) {
    transaction.start();
    Collection& c = start();
    ASSERT_GT(c.IdCobro(), 0);
    const std::string id = std::to_string(c.IdCobro());
    // The stored counter is the last number used: 41 gives 42, written after the series "A" with
    // zeros up to nine characters.
    EXPECT_EQ(c.encabezado().folio, "A00000042");
    EXPECT_EQ(consecutivo(), "42");
    // The new row already carries visit 500 and customer 1 from the context, with zero amounts
    // until Guardar. The blank after "hoy" is there because IIF pads its result to the length of
    // the longer literal, "otro".
    EXPECT_EQ(q("SELECT IMPORTE || '/' || ANTICIPO || '/' || ESTATUS || '/' || VISITA_ID || '/' "
                "|| CLIENTE_ID || '/' || IIF(FECHA = CURRENT_DATE, 'hoy', 'otro') FROM "
                "KXRUTA_COBROS WHERE COBRO_ID = " +
                id),
              "0.00/0.00/N/500/1/hoy ");
    // The header joins the customer's data: the balance is 300 not yet due plus 200 overdue, and
    // status B is shown as a word.
    const EncabezadoCobro e = c.encabezado();
    EXPECT_EQ(e.cliente, "ABARROTES LUPITA");
    EXPECT_EQ(e.saldo.to_string(), "500.00");
    EXPECT_EQ(e.estatus, "Suspendido");
    EXPECT_EQ(e.causa_susp, "Falta de pago");

    EXPECT_FALSE(c.Cerrar());  // not until saved or cancelled
    EXPECT_EQ(consecutivo(), "42");
    // Cancelling undoes both effects of IniciaCobro, the row and the number taken, without ending
    // the transaction. The id drops to 0, and from then on Cerrar agrees.
    c.Cancelar();
    EXPECT_TRUE(messages.shown().empty());  // the window asks first
    EXPECT_EQ(c.IdCobro(), 0);
    EXPECT_TRUE(c.Cerrar());
    EXPECT_EQ(consecutivo(), "41");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KXRUTA_COBROS WHERE COBRO_ID = " + id), "0");
    EXPECT_TRUE(transaction.is_active());  // the visit goes on
}

TEST_F(CollectionRules, PaymentFormFlagsAreAnUpperCaseS) {
    transaction.start();
    // A lower-case 's' does not count as yes, and neither does NULL.
    transaction.execute(
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA) "
        "VALUES (4, 'Vale', 's', NULL)");
    // A trailing blank does not spoil the 'S'.
    transaction.execute(
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA) "
        "VALUES (5, 'Tarjeta', 'S ', 'N')");
    std::string flags;
    for (const FormaCobro& f : tables::formas_cobro::all(transaction))
        flags += f.nombre + ":" + (f.usa_referencia ? "S" : "N") +
                 (f.referencia_obligatoria ? "S" : "N") + ";";
    // Forms come sorted by name, not by id: Tarjeta (5) stands before Transferencia (3).
    EXPECT_EQ(flags, "Cheque nominativo:NN;Efectivo:NN;Tarjeta:SN;Transferencia:SS;Vale:NN;");
}

TEST_F(CollectionRules, ASeriesTooLongLeavesNothing) {
    transaction.start();
    // Eight letters followed by 42 make ten characters, one more than a folio such as A00000042
    // has.
    transaction.execute("UPDATE KXRUTA_FOLIO SET SERIE = 'ABCDEFGH' WHERE TIPO = 'C'");
    cobro = std::make_unique<Collection>(visit);
    // The throw must leave no trace: no id, the counter still at 41 and no row, so no number of
    // the series is lost.
    EXPECT_THROW(cobro->IniciaCobro(), sales::FolioError);
    EXPECT_EQ(cobro->IdCobro(), 0);
    EXPECT_EQ(consecutivo(), "41");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KXRUTA_COBROS"), "0");
}

TEST_F(CollectionRules, ChecksOfGuardarInOrder) {
    transaction.start();
    Collection& c = start();
    struct Case {
        const char* name;
        // The values go by position: description, form id, amount, advance, invoice folio,
        // reference, bank and cheque number. Amounts are text as typed, which lets a case pass
        // "cien".
        DatosCobro datos;
        std::string message;
        Campo focus;
    } cases[] = {
        {"no form",
         {"", 0, "100", "0", "", "", "", ""},
         std::string(kIndiqueFormaCobro),
         Campo::FormaCobro},
        {"reference",
         {"", 3, "100", "0", "", "", "Banco", ""},
         std::string(kReferenciaObligatoria),
         Campo::Referencia},
        {"transfer bank",
         {"", 3, "100", "0", "", "R1", "", ""},
         std::string(kBancoObligatorio),
         Campo::Banco},
        {"cheque number",
         {"", 2, "100", "0", "", "", "Banco", ""},
         std::string(kChequeObligatorio),
         Campo::Cheque},
        {"cheque bank",
         {"", 2, "100", "0", "", "", "", "123"},
         std::string(kBancoObligatorio),
         Campo::Banco},
        {"zero amount",
         {"", 1, "0", "0", "", "", "", ""},
         std::string(kImporteIncorrecto),
         Campo::Importe},
        {"amount text",
         {"", 1, "cien", "0", "", "", "", ""},
         std::string(kImporteIncorrecto),
         Campo::Importe},
        {"advance above",
         {"", 1, "100", "150", "", "", "", ""},
         std::string(kAnticipoIncorrecto),
         Campo::Anticipo},
        {"negative advance",
         {"", 1, "100", "-5", "", "", "", ""},
         std::string(kAnticipoIncorrecto),
         Campo::Anticipo},
        {"invoice",
         {"", 1, "100", "0", "A1B2", "", "", ""},
         std::string(kFolioFacturaIncorrecto),
         Campo::Factura},
    };
    // Each case has one thing wrong, so message and focus can only point at that. They all go to
    // the same collection, which shows that a refusal leaves it ready for another Guardar.
    for (const Case& k : cases) {
        const CobroOutcome r = c.Guardar(k.datos);
        EXPECT_EQ(r.status, CobroOutcome::Status::Refused) << k.name;
        EXPECT_EQ(r.message, k.message) << k.name;
        EXPECT_EQ(r.focus, k.focus) << k.name;
        EXPECT_FALSE(c.SalidaPermitida()) << k.name;
    }
    EXPECT_TRUE(messages.shown().empty());  // the window shows them
    // Refused values stay posted; the refused invoice folio was never stored.
    EXPECT_EQ(q("SELECT COALESCE(FOLIO_FACTURA, 'null') FROM KXRUTA_COBROS WHERE COBRO_ID = " +
                std::to_string(c.IdCobro())),
              "null");

    // Amount equal to the advance is accepted; values as stored.
    EXPECT_EQ(c.Guardar({"", 2, "100", "100", "a123", "", "Banco X", "123"}).status,
              CobroOutcome::Status::Done);
    EXPECT_TRUE(c.SalidaPermitida());
    // The invoice folio is stored in its normalised form, a123 as A00000123. Description and
    // reference were left empty and are stored as NULL, not as empty text.
    EXPECT_EQ(q("SELECT IMPORTE || '/' || ANTICIPO || '/' || FOLIO_FACTURA || '/' || "
                "FORMA_COBRO_ID || '/' || NO_CHEQUE || '/' || BANCO || '/' || "
                "COALESCE(DESCRIPCION, 'null') || '/' || COALESCE(REFERENCIA, 'null') FROM "
                "KXRUTA_COBROS WHERE COBRO_ID = " +
                std::to_string(c.IdCobro())),
              "100.00/100.00/A00000123/2/123/Banco X/null/null");
    EXPECT_TRUE(c.Cerrar());
    // A saved collection keeps its id after closing, unlike a cancelled one, whose id is 0.
    EXPECT_GT(c.IdCobro(), 0);
}

TEST_F(CollectionRules, DuplicateAndEmptyFoliosAreRefused) {
    transaction.start();
    Collection& c = start();
    const std::string id = std::to_string(c.IdCobro());
    transaction.execute(testing::cobro_sql(900, 2, 1, "10"));
    // The clash is with another customer's collection, so the folio has to be unique across
    // customers.
    transaction.execute("UPDATE KXRUTA_COBROS SET FOLIO = 'A00000042' WHERE COBRO_ID = 900");
    CobroOutcome r = c.Guardar({"", 1, "100", "0", "", "", "", ""});
    EXPECT_EQ(r.status, CobroOutcome::Status::Refused);
    EXPECT_EQ(r.message, folio_registrado_message("A00000042"));
    // The text is also spelled out, because comparing with the function alone would let a change
    // of wording pass. The carriage returns separate the lines of the message.
    EXPECT_EQ(r.message,
              "El folio A00000042 del cobro ya se encuentra registrado.\rNo es posible registrar "
              "cobro.\rVerifique el consecutivo de cobros y vuelva a intentar.");

    // The folio is cleared behind the object's back. Guardar must look at the stored row and not
    // at the folio it was given at the start, otherwise this would not be refused.
    transaction.execute("UPDATE KXRUTA_COBROS SET FOLIO = NULL WHERE COBRO_ID = " + id);
    r = c.Guardar({"", 1, "100", "0", "", "", "", ""});
    EXPECT_EQ(r.status, CobroOutcome::Status::Refused);
    EXPECT_EQ(r.message, kCobroSinFolio);
    EXPECT_FALSE(c.SalidaPermitida());
}

TEST_F(CollectionRules, ListOfTheDayWithFilterAndTotals) {
    transaction.start();
    transaction.execute(testing::cobro_sql(801, 1, 1, "100"));
    transaction.execute(testing::cobro_sql(802, 2, 3, "50.25"));
    transaction.execute(testing::cobro_sql(803, 2, 3, "7", -1));  // another day
    // Row 802 now differs from 801 in visit and advance as well, so the visit filter and the
    // advance total have something to tell apart.
    transaction.execute(
        "UPDATE KXRUTA_COBROS SET ANTICIPO = 10, VISITA_ID = 600 WHERE "
        "COBRO_ID = 802");
    // The rows are dated with the database's CURRENT_DATE, so the filter takes its day from there
    // too and not from the local clock.
    const text::Date today = server_date(transaction);
    // The filter holds day, customer, visit and a piece of the customer's name. Zero or an empty
    // text leaves that condition out.
    const auto folios = [&](const FiltroCobros& f) {
        db::Statement s = tables::cobros::list(transaction, f);
        s.open();
        std::string out;
        while (s.fetch())
            out +=
                s.get_text("FOLIO").value_or("") + "," + s.get_text("CLIENTE").value_or("") + ";";
        return out;
    };
    EXPECT_EQ(folios({today, 0, 0, ""}), "X801,ABARROTES LUPITA;X802,MISCELANEA SOL;");
    EXPECT_EQ(folios({today, 0, 0, "sol"}), "X802,MISCELANEA SOL;");  // lower case finds it
    EXPECT_EQ(folios({today, 2, 0, ""}), "X802,MISCELANEA SOL;");
    EXPECT_EQ(folios({today, 0, 600, ""}), "X802,MISCELANEA SOL;");
    // Conditions are combined: customer 1 has a collection today, but none in visit 600.
    EXPECT_EQ(folios({today, 1, 600, ""}), "");

    const TotalesCobros all = tables::cobros::totals(transaction, {today, 0, 0, ""});
    const TotalesCobros sol = tables::cobros::totals(transaction, {today, 0, 0, "SOL"});
    EXPECT_EQ(all.importe.to_string(), "150.25");
    EXPECT_EQ(sol.importe.to_string(), "50.25");
    EXPECT_EQ(sol.anticipo.to_string(), "10.00");
    // The day's figures do not follow the filter.
    EXPECT_EQ(sol.cobros_dia, 2);
    // The day's amount includes advances: 100 + 50.25 + 10 = 160.25, while the filtered amount
    // leaves them out. Yesterday's 7 is in neither.
    EXPECT_EQ(sol.importe_dia.to_string(), "160.25");
}

}  // namespace
}  // namespace velmor::client::collections
