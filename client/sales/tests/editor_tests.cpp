// The order and quote editors, the line editor and the kit components on a local database with
// one customer, four articles and one kit. Visit-mode tests work in a transaction that is never
// committed; own-transaction tests look at what another transaction sees.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/sales/document_editor.h"
#include "client/sales/kit_components.h"
#include "client/sales/line_editor.h"
#include "platform/ui/messages.h"
#include "rule_answers.h"
#include "sales_fixture.h"
#include "testing/local_suite.h"

namespace velmor::client::sales {
namespace {

using testing::ScriptedAnswers;
using testing::texts;
using Strings = std::vector<std::string>;

// Expected values are written as text, so they are exact decimals rather than rounded doubles, and
// a mistyped literal throws instead of being compared as some other number.
Decimal d(std::string_view s) {
    return Decimal::parse_or_throw(s);
}

// Runs in the transaction it is given, so it sees that transaction's own uncommitted work. No row
// and a NULL first column both give -1, which no count can be mistaken for, while a count of
// nothing gives 0.
std::int64_t scalar(db::Transaction& t, const std::string& sql) {
    db::Statement s(t, sql);
    s.open();
    return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
}

// The text is cut at the first asterisk: "2*A*B" gives 2 and "A*B". An empty quantity before it
// counts as 1, and an asterisk with nothing after it is no separator, so "3*" stays whole as a
// key. A quantity must be a number above zero with a decimal point; "2,5", "0", "-1" and "x" are
// refused.
TEST(SeparaCantidad, CaptureSyntax) {
    // An empty result means the text is refused. That differs from a pair with quantity 1, which
    // is what a text without a quantity gives, even the empty text.
    struct Case {
        const char* text;
        std::optional<std::pair<const char*, const char*>> result;
    } cases[] = {
        {"*AB12", {{"1", "AB12"}}}, {"3*", {{"1", "3*"}}},    {"2.5*AB12", {{"2.5", "AB12"}}},
        {"AB12", {{"1", "AB12"}}},  {"", {{"1", ""}}},        {"x*AB12", std::nullopt},
        {"2,5*AB12", std::nullopt}, {"0*AB12", std::nullopt}, {"-1*AB12", std::nullopt},
        {"2*A*B", {{"2", "A*B"}}},
    };
    for (const Case& c : cases) {
        const std::optional<Captura> r = SeparaCantidad(c.text);
        // Has to be the fatal check: if a text expected to be refused were accepted, the two lines
        // below would read an empty result of the case.
        ASSERT_EQ(r.has_value(), c.result.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(r->cantidad, d(c.result->first)) << c.text;
            EXPECT_EQ(r->texto, c.result->second) << c.text;
        }
    }
}

// Each test starts from its own transaction and settings and builds its editor through order(),
// quote() or by hand. Whatever a rule has to tell the user must come back in the notices of its
// outcome; a message that reaches the recorder fails the test in TearDown.
class Editors : public testkit::LocalDatabaseSuite<Editors, testing::kFixture> {
  protected:
    // The settings are text, as the editor reads them. MaxDscto limits what is typed in the grid,
    // not what the discount procedure gives: 10.5 is refused in RefusedGridValuesAreNeverStored,
    // while a capture stores 16.21.
    void SetUp() override {
        values.settings.MaxDscto = "10";
        values.settings.ModificarDscto = "S";
        values.settings.ModificarPrecioUnitario = "S";
    }
    // The rules answer their boxes; none shows one itself.
    void TearDown() override { EXPECT_EQ(messages.texts(), Strings{}); }

    // The customer has to be set before InicializaDocumento, which starts the document for that
    // customer. The new editor replaces the one held before, so a reference from an earlier
    // order() or quote() must not be used after this call.
    DocumentEditor& order() {
        editor = std::make_unique<DocumentEditor>(kPedido, transaction, values);
        editor->IdCliente = 1;
        editor->InicializaDocumento();
        return *editor;
    }
    // Takes the same steps as order() for the other kind of document and shares the same holder,
    // so a test has one of the two open at a time.
    DocumentEditor& quote() {
        editor = std::make_unique<DocumentEditor>(kCotizacion, transaction, values);
        editor->IdCliente = 1;
        editor->InicializaDocumento();
        return *editor;
    }
    // Reads through the editor's own transaction; from any other one the uncommitted rows would be
    // missing.
    std::int64_t count(const std::string& sql) { return scalar(transaction, sql); }
    std::string id() const { return std::to_string(editor->document_id()); }

    // Declared before the editor, as are the values: members are destroyed in reverse order, so
    // the editor goes while the transaction it works in still exists.
    db::Transaction transaction{local_->attachment()};
    // Tests that need another setting change it here before they build the editor.
    ProgramValues values;
    ui::MessageRecorder messages;
    std::unique_ptr<DocumentEditor> editor;
};

// Starting the order moves the folio counter to 5 at once, before anything is saved. A confirmed
// cancel removes the order and moves the counter back to 4, so the number can be used again.
TEST_F(Editors, NewOrderTakesTheFolioAndCancellingGivesItBack) {
    DocumentEditor& e = order();
    EXPECT_TRUE(e.cancel_enabled());
    EXPECT_EQ(e.header().folio, "A00000005");
    EXPECT_EQ(count("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), 5);
    // Answers are queued with answer() before the call that asks, and asked() keeps the questions
    // in order, which also shows when a call asked nothing.
    ScriptedAnswers answers;
    EXPECT_FALSE(e.Cerrar(answers.ask()));  // the close box does not leave a new order
    answers.answer(false);
    EXPECT_FALSE(e.Cancelar(answers.ask()));
    answers.answer(true);
    EXPECT_TRUE(e.Cancelar(answers.ask()));
    // Two questions for three calls: both come from Cancelar, once refused and once confirmed.
    // Cerrar returned false without asking.
    EXPECT_EQ(answers.asked(),
              (Strings{"¿Desea cancelar el pedido?", "¿Desea cancelar el pedido?"}));
    // An id of 0 means that the editor holds no document any more.
    EXPECT_EQ(e.document_id(), 0);
    EXPECT_EQ(count("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), 0);
}

// Follows one order through each outcome of a capture: inserted, refused, sent to the line editor
// and sent to the search. The steps share the order, so the line counts checked on the way depend
// on the captures before them.
TEST_F(Editors, CaptureByKeyPricesFromTheCustomersListAndTheDiscountProcedure) {
    DocumentEditor& e = order();
    // The alternate key typed in lower case; 25 units reach the second volume tier.
    const DocumentEditor::CaptureResult first = e.CapturaArticulo("25*alt-10", true);
    EXPECT_EQ(first.kind, DocumentEditor::CaptureKind::Insertada);
    ASSERT_EQ(e.lines().size(), 1u);
    // A copy of the line, so the checks below don't depend on the captures that follow.
    const DocumentLine l = e.lines()[0];
    EXPECT_EQ(l.clave, "ALT-10");
    EXPECT_EQ(l.unidades, d("25"));
    EXPECT_EQ(l.precio_unitario, d("80"));  // list "Ruta"
    EXPECT_EQ(l.precio_unitario_imp, d("92.8"));
    // The discounts apply one after the other to what the previous one left. Added up, 10, 5 and 2
    // would give 17; multiplied, 0.8379 of the price remains and the discount is 16.21.
    EXPECT_EQ(l.pctje_dscto, d("16.21"));  // 1 - 0.9 × 0.95 × 0.98
    EXPECT_EQ(l.pctje_cli, d("10"));
    EXPECT_EQ(l.pctje_promo, d("5"));
    EXPECT_EQ(l.pctje_vol, d("2"));
    EXPECT_EQ(l.total_neto.to_string(), "1675.80");  // 25 × 80 × 0.8379
    // The amount with tax is worked out from its own unit price and not from the rounded net: 25 ×
    // 92.8 × 0.8379 is 1943.928, rounded to 1943.93.
    EXPECT_EQ(l.total_imp.to_string(), "1943.93");
    const DocumentHeader h = e.header();
    EXPECT_EQ(h.importe_neto.to_string(), "1675.80");
    // The taxes are the difference of the two line amounts: 1943.93 less 1675.80.
    EXPECT_EQ(h.total_impuestos.to_string(), "268.13");
    EXPECT_EQ(texts(first.notices), Strings{});
    // Checked with a line already in the order. SubstituteTaxIsKeptAndRequired makes this choice
    // while the order is still empty.
    EXPECT_FALSE(e.sustituir_enabled());

    // "AB12" is refused although the line was typed as "ALT-10": both keys lead to the same
    // article, and an order holds an article once.
    struct Refusal {
        const char* text;
        std::string message;
    } refusals[] = {
        {"AB12", std::string(kArticuloRegistrado)},
        {"TB30", "El artículo se encuentra en estatus \"Baja\", no es posible continuar."},
        {"x*CL20", std::string(kUnidadesNoValidas)},
        {"0*CL20", std::string(kUnidadesNoValidas)},
        {"-2*CL20", std::string(kUnidadesNoValidas)},
    };
    // A refusal comes back as Nada with one notice, and the order stays as it was, so the cases
    // don't influence each other.
    for (const Refusal& r : refusals) {
        const DocumentEditor::CaptureResult refused = e.CapturaArticulo(r.text, true);
        EXPECT_EQ(refused.kind, DocumentEditor::CaptureKind::Nada) << r.text;
        EXPECT_EQ(texts(refused.notices), Strings{r.message}) << r.text;
    }
    EXPECT_EQ(e.lines().size(), 1u);

    // Sale factor 5: 7 units become 10.
    EXPECT_EQ(e.CapturaArticulo("7*CL20", true).kind, DocumentEditor::CaptureKind::Insertada);
    // A capture rounds up to the next multiple of the sale factor, 7 to 2 × 5. The grid does not
    // round: RefusedGridValuesAreNeverStored has 12 units of the same article refused.
    EXPECT_EQ(e.lines().back().unidades, d("10"));

    // No price in the customer's list: the line editor opens.
    const DocumentEditor::CaptureResult no_price = e.CapturaArticulo("DS50", true);
    EXPECT_EQ(no_price.kind, DocumentEditor::CaptureKind::AbrirEditor);
    EXPECT_EQ(texts(no_price.notices),
              Strings{"El artículo no tiene precio: General, seleccione otro precio."});
    // Still the two lines from before: asking for the line editor writes no line.
    EXPECT_EQ(e.lines().size(), 2u);

    // Unknown key or a name of several articles: the search.
    const DocumentEditor::CaptureResult search = e.CapturaArticulo("3*ZZ", true);
    // The search gets the key without its quantity, and no notice, since a key that isn't found is
    // no error here.
    EXPECT_EQ(search.kind, DocumentEditor::CaptureKind::Buscar);
    EXPECT_EQ(search.texto, "ZZ");
    EXPECT_EQ(texts(search.notices), Strings{});
    // The quantity split off the text stays in the editor, so it isn't lost while the search is
    // open.
    EXPECT_EQ(e.CantidadCaptura, d("3"));
}

// With false as second argument the text is looked up in the names. A part of a name in any case
// is enough if it fits one article: "mart" inserts AB12.
TEST_F(Editors, CaptureByNameResolvesAContainedName) {
    DocumentEditor& e = order();
    EXPECT_EQ(e.CapturaArticulo("mart", false).kind, DocumentEditor::CaptureKind::Insertada);
    EXPECT_EQ(e.lines().at(0).clave, "AB12");
    // "CLAVOS" is in one name, "O" in several.
    EXPECT_EQ(e.CapturaArticulo("O", false).kind, DocumentEditor::CaptureKind::Buscar);
    // An empty text becomes "%", the LIKE pattern that matches every name, so the search starts
    // with the whole list.
    EXPECT_EQ(e.AgregarPartida("", "").texto, "%");
}

// The substitute tax needs its own price on the article. The capture is refused when that price is
// missing, and a later change of units must not fall back to the ordinary tax price.
TEST_F(Editors, SubstituteTaxIsKeptAndRequired) {
    // Set before order() builds the editor. With it the unit price already includes the ordinary
    // tax, so 92.8 rather than 80 is expected below.
    values.settings.PrecioUnitarioCIva = "S";
    DocumentEditor& e = order();
    EXPECT_TRUE(e.set_sustituir(true).done);
    // No substitute-tax price: refused, nothing written.
    const DocumentEditor::CaptureResult refused = e.CapturaArticulo("5*CL20", true);
    EXPECT_EQ(refused.kind, DocumentEditor::CaptureKind::Nada);
    EXPECT_EQ(texts(refused.notices), Strings{std::string(kSinPrecioImpuesto)});
    EXPECT_EQ(e.line_count(), 0);
    // Fatal, because the next line takes the first line of the order, which exists only if this
    // capture inserted one.
    ASSERT_EQ(e.CapturaArticulo("AB12", true).kind, DocumentEditor::CaptureKind::Insertada);
    DocumentLine l = e.lines().at(0);
    EXPECT_EQ(l.precio_unitario, d("92.8"));
    // The customer's price of 80 with the substitute tax: 80 × 1.08. The unit price beside it
    // keeps the ordinary tax, 80 × 1.16.
    EXPECT_EQ(l.precio_unitario_imp, d("86.4"));
    // A recalculation in the grid keeps the substitute-tax price in the tax amount.
    ASSERT_TRUE(e.edit_units(l.id, "2").done);
    // The earlier copy still holds the old amounts, so the line is read again after the edit.
    l = e.lines().at(0);
    // Expected through the same line_amount the pricing uses, so both sides round alike. At a
    // discount of 14.5 % this is 2 × 86.4 × 0.855 = 147.744, stored as 147.74.
    EXPECT_EQ(l.total_imp, line_amount(d("2"), d("86.4"), l.pctje_dscto));
    EXPECT_EQ(l.total_neto, line_amount(d("2"), d("92.8"), l.pctje_dscto));
}

// Tries the refused values first and compares the lines with copies taken before, then makes
// accepted edits on the same lines. An edit that was refused but partly stored would show in the
// first comparison.
TEST_F(Editors, RefusedGridValuesAreNeverStored) {
    DocumentEditor& e = order();
    ASSERT_EQ(e.CapturaArticulo("AB12", true).kind, DocumentEditor::CaptureKind::Insertada);
    ASSERT_EQ(e.CapturaArticulo("5*CL20", true).kind, DocumentEditor::CaptureKind::Insertada);
    // The state to compare with once all refusals have run.
    const DocumentLine before = e.lines().at(0);
    const DocumentLine clavos = e.lines().at(1);
    // The column picks the editor's method, and the value is the text as typed in the grid. The
    // lowest price allowed is the lower of the article's two list prices, 80, so 79.99 falls just
    // below it.
    struct Edit {
        const char* column;
        std::int64_t line;
        const char* value;
        std::string message;
    } refused[] = {
        {"price", before.id, "0", std::string(kPrecioCorrecto)},
        {"price", before.id, "-3", std::string(kPrecioCorrecto)},
        {"price", before.id, "79.99", std::string(kPrecioMinimo)},  // lists 100 and 80
        {"discount", before.id, "10.5", std::string(kDescuentoFueraDeRango)},
        {"discount", before.id, "150", std::string(kDescuentoFueraDeRango)},  // 100
        {"units", before.id, "0", std::string(kUnidadesIncorrectas)},
        {"units", before.id, "-1", std::string(kUnidadesIncorrectas)},
        {"units", clavos.id, "12",
         "Las unidades no corresponden a un múltiplo del factor de venta definido para el "
         "artículo.\rFactor de venta:5"},
    };
    for (const Edit& r : refused) {
        const std::string column = r.column;
        // A column that is neither "price" nor "discount" goes to edit_units, so a new kind of
        // edit needs its own branch here.
        const EditorOutcome stored = column == "price"      ? e.edit_price(r.line, r.value)
                                     : column == "discount" ? e.edit_discount(r.line, r.value)
                                                            : e.edit_units(r.line, r.value);
        EXPECT_FALSE(stored.done) << r.column << " " << r.value;
        EXPECT_EQ(texts(stored.notices), Strings{r.message}) << r.value;
    }
    // Holds because the last case of the table is the one refused for the sale factor. A case
    // added after it could change the flag that is read here.
    EXPECT_TRUE(e.factor_refused());
    const DocumentLine after = e.lines().at(0);
    EXPECT_EQ(after.precio_unitario, before.precio_unitario);
    EXPECT_EQ(after.pctje_dscto, before.pctje_dscto);
    EXPECT_EQ(after.unidades, before.unidades);
    EXPECT_EQ(e.lines().at(1).unidades, d("5"));

    // Accepted values are stored with their amounts and the header follows.
    for (const EditorOutcome& accepted :
         {e.edit_discount(before.id, "5"), e.edit_price(before.id, "85"),
          e.edit_units(before.id, "3"), e.edit_units(clavos.id, "15")}) {
        // The four edits have all run before the first of these checks, in the order written,
        // since a braced list is evaluated from left to right.
        EXPECT_TRUE(accepted.done);
        EXPECT_EQ(texts(accepted.notices), Strings{});
    }
    // Units that fit the factor, 15 for a factor of 5, take the refusal back.
    EXPECT_FALSE(e.factor_refused());
    const DocumentLine l = e.lines().at(0);
    // The discount of 5 was typed before the price and the units changed, and it is still the one
    // applied: neither edit puts the procedure's discount back.
    EXPECT_EQ(l.total_neto.to_string(), "242.25");  // 3 × 85 × 0.95
    // The typed price is taxed at the article's rate (116 over 100).
    EXPECT_EQ(l.precio_unitario_imp.to_string(), "98.600000");
    // Starts from the tax price derived from the typed 85, which is 85 × 1.16 = 98.6, and no
    // longer from the price list.
    EXPECT_EQ(l.total_imp.to_string(), "281.01");  // 3 × 98.6 × 0.95
    // Header and lines must agree after edits on both lines, not only on the one edited last.
    EXPECT_EQ(e.header().importe_neto, l.total_neto + e.lines().at(1).total_neto);
}

// The line is captured, changed in the grid, worked on in the kit window and deleted. The
// component rows must follow every step, since they depend on the line for both their units and
// their existence.
TEST_F(Editors, KitLinesCarryTheirComponents) {
    DocumentEditor& e = order();
    ASSERT_EQ(e.CapturaArticulo("3*KIT40", true).kind, DocumentEditor::CaptureKind::Insertada);
    const std::int64_t line = e.lines().at(0).id;
    // Works on the editor's own statements and therefore in the same transaction. It is bound to
    // one line, whose id must be a kit line of an order.
    KitComponents kit(e.statements(), line);
    std::vector<KitComponent> rows = kit.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].articulo_id, 10);
    // The kit holds 2 of this component, so 3 kits need 6. The other component has 0.5 per kit,
    // which gives 1.5.
    EXPECT_EQ(rows[0].unidades, d("6"));
    EXPECT_EQ(rows[0].clave, "AB12");
    EXPECT_EQ(rows[1].unidades, d("1.5"));  // 0.5 × 3 keeps its fraction

    // Grid units bring the components along.
    ASSERT_TRUE(e.edit_units(line, "4").done);
    // rows() returns the state at the time of the call, so it is asked again after each change.
    rows = kit.rows();
    EXPECT_EQ(rows[0].unidades, d("8"));
    EXPECT_EQ(rows[1].unidades, d("2"));

    // The kit window's rules: each refusal answers its box, the window shows it.
    using ui::MessageKind;
    // The kind is left out for the rules on a fixed component, which only inform; the other
    // refusals name Error. The first row is the fixed component, the second one may be changed.
    struct Case {
        const char* what;
        // A function and not a ready result, so each action runs in its turn in the loop. The
        // order counts: "fraction" leaves 2.25 units on the second row, and the final "replace" is
        // expected to keep them.
        std::function<KitOutcome()> act;
        bool done;
        std::string message;  // empty: no box
        MessageKind kind = MessageKind::Information;
    } cases[] = {
        {"fixed units", [&] { return kit.set_units(rows[0].id, "9"); }, false,
         std::string(kNoModificable)},
        {"fixed units unchanged", [&] { return kit.set_units(rows[0].id, "8"); }, false, ""},
        {"zero units", [&] { return kit.set_units(rows[1].id, "0"); }, false,
         std::string(kUnidadesComponente), MessageKind::Error},
        {"negative units", [&] { return kit.set_units(rows[1].id, "-1"); }, false,
         std::string(kUnidadesComponente), MessageKind::Error},
        {"fraction", [&] { return kit.set_units(rows[1].id, "2.25"); }, true, ""},
        {"delete fixed", [&] { return kit.remove(rows[0].id); }, false, std::string(kNoEliminable)},
        {"replace fixed", [&] { return kit.replace(rows[0].id, 50); }, false,
         std::string(kNoReemplazable)},
        {"replace by a kit", [&] { return kit.replace(rows[1].id, 40); }, false,
         std::string(kJuegoComponente), MessageKind::Error},
        {"replace by a dropped article", [&] { return kit.replace(rows[1].id, 30); }, false,
         std::string(kArticuloBaja), MessageKind::Error},
        {"add without article", [&] { return kit.add(0, "ZZ", "1"); }, false,
         std::string(kArticuloBaja), MessageKind::Error},
        {"replace", [&] { return kit.replace(rows[1].id, 50); }, true, ""},
    };
    for (const Case& c : cases) {
        const KitOutcome outcome = c.act();
        EXPECT_EQ(outcome.done, c.done) << c.what;
        // An outcome without a notice counts as the empty text. That covers units retyped
        // unchanged on a fixed component, which are neither done nor reported.
        EXPECT_EQ(outcome.notice ? outcome.notice->text : "", c.message) << c.what;
        if (outcome.notice) {
            EXPECT_EQ(outcome.notice->kind, c.kind) << c.what;
        }
    }
    // The window shows the notices it gets back; the kit rules themselves have shown none.
    EXPECT_TRUE(messages.shown().empty());
    rows = kit.rows();
    // Replacing changes the article of the row but keeps the units set by hand; they are not
    // worked out again from the kit.
    EXPECT_EQ(rows[1].articulo_id, 50);
    EXPECT_EQ(rows[1].unidades, d("2.25"));
    // The next expansion inserts the replaced component again.
    GeneraComponentes(e.statements(), line, 40, d("1"));
    // Now the fixed component, article 50 that took the other's place, and the original of that
    // other one: the expansion looks for each component by its article and doesn't know about the
    // replacement.
    EXPECT_EQ(kit.rows().size(), 3u);
    // Deleting the line deletes its components.
    EXPECT_EQ(texts(e.delete_line(line)), Strings{});
    // Counted in the table itself for this line's id, so component rows left without their line
    // would be found.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET WHERE PEDIDO_DET_ID = " +
                    std::to_string(line)),
              0);
}

// The same overdue balance has two effects. An order keeps the captured line, shows the warning
// and is stopped when it is saved; a quote refuses the line at the capture.
TEST_F(Editors, OverdueCustomerOrderKeepsTheLineQuoteDoesNot) {
    // Changed inside the test's transaction before the editors start, so both read the balance and
    // nothing of it outlives the test.
    transaction.execute("UPDATE KXRUTA_CLIENTES SET SALDO_VENCIDO = 50 WHERE CLIENTE_ID = 1");
    const std::string overdue =
        "No es posible continuar, saldo vencido.\rSaldo Vencido: 50.00\rTotal Cobro  : 0.00";
    DocumentEditor& o = order();
    const DocumentEditor::CaptureResult kept = o.CapturaArticulo("AB12", true);
    EXPECT_EQ(kept.kind, DocumentEditor::CaptureKind::Insertada);
    EXPECT_EQ(texts(kept.notices), Strings{overdue});
    EXPECT_EQ(o.line_count(), 1);
    // The save repeats the overdue notice and adds that the order was not saved. The line stays
    // and the editor is not finished, so the user can go on in it.
    const EditorOutcome saved = o.Guardar();
    EXPECT_FALSE(saved.done);
    EXPECT_EQ(texts(saved.notices), (Strings{overdue, std::string(kNoGuardarPedido)}));
    EXPECT_FALSE(o.finished());

    // From here on the order's editor is gone, because quote() puts the new editor in its place.
    DocumentEditor& q = quote();
    const DocumentEditor::CaptureResult dropped = q.CapturaArticulo("AB12", true);
    EXPECT_EQ(dropped.kind, DocumentEditor::CaptureKind::Nada);
    EXPECT_EQ(texts(dropped.notices), Strings{overdue});
    EXPECT_EQ(q.line_count(), 0);
}

// The quote's folio comes from the quotes already stored. Saving is refused twice, without lines
// and with the folio taken, and then succeeds in the same editor once the cause is gone.
TEST_F(Editors, QuoteFolioAndSaving) {
    // Folios are text. Compared as text, '9' would be the highest of the ten and 10 would be
    // offered a second time; the expected 11 rules that out.
    for (int i = 1; i <= 10; ++i)
        transaction.execute("INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO) VALUES (-" +
                            std::to_string(i) + ", '" + std::to_string(i) + "')");
    DocumentEditor& q = quote();
    EXPECT_EQ(q.header().folio, "11");
    const EditorOutcome empty = q.Guardar();
    EXPECT_FALSE(empty.done);
    EXPECT_EQ(texts(empty.notices), Strings{std::string(kIndiquePartidas)});
    // A kit in a quote is one line without components.
    ASSERT_EQ(q.CapturaArticulo("KIT40", true).kind, DocumentEditor::CaptureKind::Insertada);
    // The whole table may be counted, because no order exists in this transaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET"), 0);
    // A second quote with the same folio refuses the save.
    transaction.execute(
        "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO) VALUES (-11, '11')");
    const EditorOutcome twice = q.Guardar();
    EXPECT_FALSE(twice.done);
    EXPECT_EQ(texts(twice.notices),
              Strings{"El folio 11 de la cotización ya se encuentra registrado.\rNo es posible "
                      "registrar cotización.\rVerifique el consecutivo de cotizaciones y vuelva a "
                      "intentar."});
    // With the other quote removed the same editor saves without a new folio or new lines, so a
    // refused save leaves the quote as it was.
    transaction.execute("DELETE FROM KXRUTA_COTIZACIONES WHERE COTIZACION_ID = -11");
    const EditorOutcome saved = q.Guardar();
    EXPECT_TRUE(saved.done);
    EXPECT_EQ(texts(saved.notices), Strings{});
    const TotalesBox box = q.totales_box();
    // The box gives its amounts as finished texts with two decimals. One kit at 500 with 16 % tax
    // makes 580.
    EXPECT_EQ(box.subtotal, "500.00");
    EXPECT_EQ(box.total, "580.00");
}

// With tax-inclusive prices the lines hold amounts with tax. The header still has to show the net
// without tax, and net plus taxes must give back the amount of the lines.
TEST_F(Editors, TaxInclusivePricesGiveTheNetWithoutTax) {
    values.settings.PrecioUnitarioCIva = "S";
    transaction.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2, 'CLIENTE DOS')");
    // Built by hand because order() is tied to customer 1, whose price list and own discount would
    // change the figures.
    editor = std::make_unique<DocumentEditor>(kPedido, transaction, values);
    editor->IdCliente = 2;
    editor->InicializaDocumento();
    ASSERT_EQ(editor->CapturaArticulo("2*AB12", true).kind, DocumentEditor::CaptureKind::Insertada);
    // List 1: 2 × 116 less the promotion's 5 % is 220.40; without tax 190.00.
    const DocumentHeader h = editor->header();
    // The tax is taken out of the discounted amount: 220.40 / 1.16 = 190.00. The remaining 30.40
    // are the taxes.
    EXPECT_EQ(h.importe_neto.to_string(), "190.00");
    EXPECT_EQ(h.total_impuestos.to_string(), "30.40");
    const TotalesBox box = editor->totales_box();
    EXPECT_EQ(box.importe_neto, "190.00");
    EXPECT_EQ(box.total, "220.40");
}

// The net without tax of tax-inclusive lines follows every way a line changes: each line's net
// at its own article's rate, as read from the stored lines.
TEST_F(Editors, TaxInclusiveNetFollowsEveryChangeOfTheLines) {
    // Must be set before order(), so that the lines are captured with tax in their unit price.
    values.settings.PrecioUnitarioCIva = "S";
    // Article 60 is taxed at 8 %, the others at 16 %.
    transaction.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
        "UNIDAD_VENTA, NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, NOMBRE_PRECIO_3, PRECIO_3, "
        "PRECIO_3_IMP) VALUES (60, 'LIBRO', 'LB60', 'A', 'PIEZA', 'General', 100, 108, 'Ruta', "
        "90, 97.2)");
    // Comes after the insert above, so article 60 exists before the editor looks for any article.
    DocumentEditor& e = order();
    // Read aside: the editor's own statements are not asked for.
    Statements aside(transaction);
    // Works the net out again from the stored lines at each call and doesn't use the header it is
    // compared with. The rate has to be each article's own: 97.20 with tax is 90.00 net at 8 %,
    // but 83.79 at 16 %.
    const auto expected_net = [&] {
        Decimal net = money("0");
        for (const DocumentLine& l : e.lines())
            net += net_without_tax(l.total_neto, read_article(aside, l.articulo_id)->lists);
        return net;
    };
    // Finds a line by its article, since positions and ids change when a line is deleted and
    // captured again. The 0 is written as a 64-bit value because both returns of the lambda must
    // have the same type.
    const auto line_of = [&](std::int64_t articulo) {
        for (const DocumentLine& l : e.lines())
            if (l.articulo_id == articulo)
                return l.id;
        return std::int64_t{0};
    };
    // A failed ASSERT leaves only this lambda, so the step that called it goes on and its header
    // check still runs.
    const auto capture = [&](const char* text) {
        const DocumentEditor::CaptureResult r = e.CapturaArticulo(text, true);
        ASSERT_EQ(r.kind, DocumentEditor::CaptureKind::Insertada) << text;
        EXPECT_EQ(texts(r.notices), Strings{}) << text;
    };
    // Passes on whether the edit was done, so the caller can make that fatal, and reports
    // unexpected notices itself.
    const auto quiet = [](const EditorOutcome& o) {
        EXPECT_EQ(texts(o.notices), Strings{});
        return o.done;
    };
    // The steps build on one another in one order: each starts with the lines the previous one
    // left, so they can't be reordered or run singly.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"captures",
         [&] {
             // Two rates in one order from the start. With a single rate, a net taken from the
             // total at that rate would pass as well.
             capture("3*AB12");
             capture("2*LB60");
         }},
        {"grid units", [&] { ASSERT_TRUE(quiet(e.edit_units(line_of(10), "7"))); }},
        {"grid discount", [&] { ASSERT_TRUE(quiet(e.edit_discount(line_of(60), "5"))); }},
        {"line editor",
         [&] {
             // The line id set here makes PreparaPartida open the existing line instead of adding
             // one.
             LineEditor line(e);
             line.line_id = line_of(60);
             line.articulo_id = 60;
             line.cliente_id = 1;
             ASSERT_TRUE(quiet(line.PreparaPartida()));
             ASSERT_TRUE(quiet(line.set_units("4")));
             ASSERT_TRUE(quiet(line.Agregar()));
         }},
        {"deleted and captured again",
         [&] {
             // The article must go first, because an order refuses the same article twice. The new
             // line has one unit where the old one had 7.
             EXPECT_EQ(texts(e.delete_line(line_of(10))), Strings{});
             capture("AB12");
         }},
        // The same count and amounts on an article of another rate: only the article tells.
        {"written by another",
         [&] {
             // Goes past the editor straight to the table: the line keeps its units and amounts
             // but now belongs to an article taxed at 16 %. The capture that follows makes the
             // editor work the header out again, and it must use the new rate.
             db::Statement s(e.transaction(),
                             "UPDATE KXRUTA_PEDIDOS_DET SET ARTICULO_ID = 20 WHERE PEDIDO_DET_ID = "
                             ":ID");
             s.set("ID", line_of(60));
             s.execute();
             capture("KIT40");
         }},
        {"captures after", [&] { capture("5*LB60"); }},
    };
    for (const Step& step : steps) {
        step.change();
        // The header is read after the step's last change; the step's name in the message tells
        // which way of changing a line was missed.
        EXPECT_EQ(e.header().importe_neto.to_string(), expected_net().to_string()) << step.what;
    }
    // AB12, the line rewritten to article 20, the kit and LB60. LB60 could be captured again
    // because the rewriting left no line of article 60.
    EXPECT_EQ(e.line_count(), 4);
}

// Runs several line editors on one order, each for another way in or out. The first line is kept
// and used again further down, so each later editor has to clean up after itself.
TEST_F(Editors, LineEditorNewAndExistingLines) {
    DocumentEditor& e = order();
    // A line_id left at 0 asks for a new line. Article, customer and starting units must be set
    // before PreparaPartida, which prices the line from them.
    LineEditor line(e);
    line.articulo_id = 10;
    line.cliente_id = 1;
    line.clave = "AB12";
    line.unidades_iniciales = d("2");
    ASSERT_TRUE(line.PreparaPartida().done);
    // The line is already written at this point, before "Agregar". That is why "Cancelar" has to
    // delete it again.
    EXPECT_NE(line.line_id, 0);
    EXPECT_EQ(line.current()->precio_unitario, d("80"));
    EXPECT_EQ(line.descuentos().neto, d("14.5"));  // 1 - 0.9 × 0.95
    EXPECT_FALSE(line.kit_button_visible());
    // The returned lists count from 0, while Sel counts from 1: lists[1], without a price, is the
    // one that Sel(2) asks for.
    const auto lists = line.ConfiguraListasPrecios();
    EXPECT_TRUE(lists[0].visible);
    EXPECT_FALSE(lists[1].visible);  // -1: no price
    EXPECT_EQ(lists[2].name, "Ruta");
    EXPECT_TRUE(line.Sel(1).done);
    EXPECT_EQ(line.current()->precio_unitario, d("100"));
    EXPECT_EQ(line.current()->precio_unitario_imp, d("116"));
    const EditorOutcome no_list = line.Sel(2);  // no price: nothing happens
    EXPECT_FALSE(no_list.done);
    EXPECT_EQ(texts(no_list.notices), Strings{});
    // 20 units reach the volume tier when the units are left.
    ASSERT_TRUE(line.set_units("20").done);
    EXPECT_EQ(line.current()->pctje_dscto, d("16.21"));
    // At the price of the list chosen above: 20 × 100 × 0.8379.
    EXPECT_EQ(line.current()->total_neto.to_string(), "1675.80");
    ASSERT_TRUE(line.Agregar().done);
    EXPECT_EQ(e.header().importe_neto.to_string(), "1675.80");

    // The same article again is refused at "Agregar"; "Cancelar" drops the new line.
    LineEditor twice(e);
    twice.articulo_id = 10;
    twice.cliente_id = 1;
    // A second line of the same article can be prepared; only Agregar compares it with the other
    // lines.
    ASSERT_TRUE(twice.PreparaPartida().done);
    const EditorOutcome again = twice.Agregar();
    EXPECT_FALSE(again.done);
    EXPECT_EQ(texts(again.notices), Strings{std::string(kArticuloRegistrado)});
    EXPECT_EQ(texts(twice.Cancelar()), Strings{});
    // Back to 0, because the line that PreparaPartida wrote is gone.
    EXPECT_EQ(twice.line_id, 0);
    EXPECT_EQ(e.line_count(), 1);

    // An existing line: its changes are undone by "Cancelar".
    LineEditor existing(e);
    // With an existing line id the same "Cancelar" means something else: the line stays and gets
    // its former values back.
    existing.line_id = line.line_id;
    existing.articulo_id = 10;
    existing.cliente_id = 1;
    ASSERT_TRUE(existing.PreparaPartida().done);
    ASSERT_TRUE(existing.set_units("1").done);
    // The new units are written as soon as the field is left, so "Cancelar" has something to undo.
    EXPECT_EQ(existing.current()->unidades, d("1"));
    existing.Cancelar();
    EXPECT_EQ(e.line(line.line_id)->unidades, d("20"));

    // No price in any list: refused until a list with a price is chosen.
    LineEditor no_price(e);
    no_price.articulo_id = 50;
    no_price.cliente_id = 1;
    ASSERT_TRUE(no_price.PreparaPartida().done);
    const EditorOutcome unpriced = no_price.Agregar();
    EXPECT_FALSE(unpriced.done);
    EXPECT_EQ(texts(unpriced.notices), Strings{std::string(kPrecioCorrecto)});
    // Removes the unpriced line, which is already in the order.
    no_price.Cancelar();

    // Sale factor 3 on 7 units is refused with the factor; a kit shows its button.
    LineEditor kit(e);
    kit.articulo_id = 40;
    kit.cliente_id = 1;
    kit.unidades_iniciales = d("2");
    ASSERT_TRUE(kit.PreparaPartida().done);
    // The button and the component rows are both there right after PreparaPartida, before the line
    // is confirmed.
    EXPECT_TRUE(kit.kit_button_visible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET WHERE PEDIDO_DET_ID = " +
                    std::to_string(kit.line_id)),
              2);
    EXPECT_EQ(kit.kit_header().unidades, "2");
    kit.Cancelar();
    // Counts the whole table: "Cancelar" must take the components along with the line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET"), 0);

    // The breakdown of the kept line: 100 less 16.21 %, 16 % tax.
    const BreakdownTexts b = line_breakdown(*e.line(line.line_id));
    EXPECT_EQ(b.unit, "100.00");
    EXPECT_EQ(b.descuento, "16.21");
    // The tax is worked out on this rounded net: 83.79 × 0.16 is 13.4064, shown as 13.41, and the
    // two add up to 97.20.
    EXPECT_EQ(b.neto, "83.79");
    EXPECT_EQ(b.impuesto, "13.41");
    EXPECT_EQ(b.con_impuesto, "97.20");
}

// The missing price is caught in two places: before a new line is written, and when another list
// is chosen for a line that exists.
TEST_F(Editors, LineEditorRefusesAMissingSubstituteTaxPrice) {
    DocumentEditor& e = order();
    EXPECT_TRUE(e.set_sustituir(true).done);
    LineEditor line(e);
    line.articulo_id = 20;
    line.cliente_id = 1;
    const EditorOutcome prepared = line.PreparaPartida();
    EXPECT_FALSE(prepared.done);
    // Nothing was written, so the window may close without a "Cancelar".
    EXPECT_EQ(line.line_id, 0);
    EXPECT_TRUE(line.may_close());
    EXPECT_EQ(texts(prepared.notices), Strings{std::string(kSinPrecioImpuesto)});
    EXPECT_EQ(e.line_count(), 0);
    // With prices without tax "Sel" on a list without a substitute-tax price is refused too.
    LineEditor other(e);
    other.articulo_id = 10;
    other.cliente_id = 1;
    ASSERT_TRUE(other.PreparaPartida().done);
    // Done after PreparaPartida, so the line already has the price of the customer's list. The
    // refusal shows that Sel goes by the article as it is now.
    transaction.execute("UPDATE KXRUTA_ARTICULOS SET PRECIO_1_IMP2 = 0 WHERE ARTICULO_ID = 10");
    const EditorOutcome chosen = other.Sel(1);
    EXPECT_FALSE(chosen.done);
    EXPECT_EQ(texts(chosen.notices), Strings{std::string(kSinPrecioImpuesto)});
    // The refused choice leaves the line at 80 × 1.08.
    EXPECT_EQ(other.current()->precio_unitario_imp, d("86.4"));
}

// Own transaction: what another transaction sees.
class OwnTransaction : public ::testing::Test {
  protected:
    // Every test gets a new database, because this setup and the tests commit. The order is saved
    // and committed here, so the tests start with a document that other transactions can see.
    void SetUp() override {
        local_ = std::make_unique<testkit::TempDatabase>(
            testkit::filled_local_database(testing::kFixture));
        // A saved order of two lines, inside a visit that committed it.
        db::Transaction visit(local_->attachment());
        DocumentEditor e(kPedido, visit, values);
        e.IdCliente = 1;
        e.InicializaDocumento();
        e.CapturaArticulo("AB12", true);
        e.CapturaArticulo("5*CL20", true);
        EXPECT_TRUE(e.Guardar().done);
        visit.commit();
        // Only the id is kept; the tests open the order again by it in a new editor.
        pedido = e.document_id();
    }
    // Opens a new transaction for each question, so the answer holds what was committed by then
    // and nothing from the editor's open transaction.
    std::int64_t seen(const std::string& sql) {
        db::Transaction other(local_->attachment());
        return scalar(other, sql);
    }

    std::unique_ptr<testkit::TempDatabase> local_;
    void TearDown() override { EXPECT_EQ(messages.texts(), Strings{}); }

    ProgramValues values;
    ui::MessageRecorder messages;
    ScriptedAnswers answers;
    std::int64_t pedido = 0;
};

// Refuses two saves in an editor with its own transaction, then leaves it. The committed order
// must keep both its lines, although the editor had deleted them.
TEST_F(OwnTransaction, RefusedSavesCommitNothing) {
    db::Transaction list(local_->attachment());
    DocumentEditor e(kPedido, list, values);
    // The id and the mode must be set before InicializaDocumento, which then loads the order
    // instead of starting a new one. The customer comes from the order too.
    e.set_document_id(pedido);
    e.modo = visit::TransactionMode::Propia;
    e.InicializaDocumento();
    EXPECT_FALSE(e.cancel_enabled());
    EXPECT_FALSE(e.header_editable());
    EXPECT_EQ(e.IdCliente, 1);
    for (const DocumentLine& l : e.lines())
        e.delete_line(l.id);
    const EditorOutcome empty = e.Guardar();
    EXPECT_FALSE(empty.done);
    EXPECT_EQ(texts(empty.notices), Strings{std::string(kIndiquePartidas)});
    // The editor has no lines left, but to others the deletions don't exist until a save commits
    // them.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), 2);
    // A duplicate folio committed elsewhere.
    {
        db::Transaction other(local_->attachment());
        other.execute(
            "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FOLIO, CLIENTE_ID) VALUES (-1, 'A00000005', "
            "1)");
        other.commit();
    }
    // A line is needed again, or the save would stop at the missing lines before it looked at the
    // folio.
    ASSERT_EQ(e.CapturaArticulo("AB12", true).kind, DocumentEditor::CaptureKind::Insertada);
    const EditorOutcome twice = e.Guardar();
    EXPECT_FALSE(twice.done);
    EXPECT_EQ(texts(twice.notices),
              Strings{"El folio A00000005 del pedido ya se encuentra registrado.\rNo es posible "
                      "registrar pedido.\rVerifique el consecutivo de pedidos y vuelva a "
                      "intentar."});
    // Leaving its own transaction rolls everything back without a question.
    EXPECT_TRUE(e.Cerrar(answers.ask()));
    EXPECT_EQ(answers.asked(), Strings{});
    // Leaving has ended the transaction itself, and the count below shows that it ended without
    // committing the deletions.
    EXPECT_FALSE(list.is_active());
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), 2);
}

// Compares the two modes on one order: the save in the editor's own transaction commits and ends
// it, while in a visit leaving undoes only the editor's changes.
TEST_F(OwnTransaction, SaveCommitsAndVisitModeLeavesAnExistingOrderOnlyByUndoing) {
    {
        db::Transaction list(local_->attachment());
        DocumentEditor e(kPedido, list, values);
        e.set_document_id(pedido);
        e.modo = visit::TransactionMode::Propia;
        e.InicializaDocumento();
        e.delete_line(e.lines().at(1).id);
        EXPECT_TRUE(e.Guardar().done);
        // The mode Propia makes Guardar commit. In the visit of SetUp the test had to commit
        // itself.
        EXPECT_FALSE(list.is_active());
    }
    EXPECT_EQ(seen("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), 1);

    // The mode is left as it is by default, so the editor is a guest in a transaction that belongs
    // to the visit.
    db::Transaction visit(local_->attachment());
    DocumentEditor e(kPedido, visit, values);
    e.set_document_id(pedido);
    e.InicializaDocumento();
    EXPECT_FALSE(e.cancel_enabled());
    e.CapturaArticulo("5*CL20", true);
    EXPECT_EQ(e.line_count(), 2);
    // The first answer refuses and keeps the editor open, the second lets it undo its changes and
    // leave.
    answers.answer(false);
    EXPECT_FALSE(e.Cerrar(answers.ask()));
    answers.answer(true);
    EXPECT_TRUE(e.Cerrar(answers.ask()));
    // Parentheses and not braces: two copies of one text, since the question came once for each
    // attempt.
    EXPECT_EQ(answers.asked(), Strings(2, "¿Desea salir sin guardar los cambios del pedido?"));
    EXPECT_TRUE(visit.is_active());  // the visit's transaction goes on
    // Read in the visit's own transaction: the captured line is gone from there as well, although
    // nothing was rolled back as a whole.
    EXPECT_EQ(scalar(visit, "SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), 1);
}

}  // namespace
}  // namespace velmor::client::sales
