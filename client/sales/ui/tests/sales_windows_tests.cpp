// The order and quote windows offscreen, on the small local fixture: keys, grid edits, the line
// editor, the kit components, the totals box and the breakdown, answered through the recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "client/sales/folio.h"
#include "client/sales/ui/document_window.h"
#include "client/sales/ui/line_window.h"
#include "client/sales/ui/notices.h"
#include "client/sales/ui/small_windows.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "sales_fixture.h"
#include "testing/local_suite.h"

namespace velmor::client::sales {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;
using ui::testing::wait_until;

// Reads the display role, so the tests compare the formatted text of a cell, such as "1675.80",
// and not the value behind it.
QString text_at(const QTableView& grid, int row, int column) {
    return grid.model()->index(row, column).data().toString();
}

// Finds a label by its exact text, for captions the window has no member for. A missing caption
// marks the test as failed but still returns a hidden empty label, so the caller can dereference
// the result and the later checks still run.
QLabel* label_with(QWidget& window, const char* text) {
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(text))
            return l;
    ADD_FAILURE() << "no label " << text;
    static QLabel none;
    return &none;
}

// Each test gets its own context, transaction and recorder. The windows work on the same
// transaction the checks read through, so a test sees rows as soon as they are written, without
// waiting for a commit.
class SalesWindows : public testkit::LocalDatabaseSuite<SalesWindows, testing::kFixture> {
  protected:
    // The settings go in before a test body builds its window. ModificarPrecioUnitario is what the
    // editable price column relies on, and UsarUltimaBusqueda the paste button; a test that needs
    // more settings adds them first thing in its body.
    void SetUp() override {
        context.values.settings.ModificarPrecioUnitario = "S";
        context.values.settings.UsarUltimaBusqueda = "S";
    }

    // setText replaces whatever a refused key left in the box, so captures can follow one another
    // without clearing it. The Return key is a real key event and is what starts the capture.
    void type_and_enter(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Writes through the model without opening a cell editor, then runs the pending events so that
    // work the edit queued gets its turn. The tests of the editor itself type into the cell
    // instead.
    void edit_cell(QTableView* grid, int row, int column, const QString& text) {
        grid->model()->setData(grid->model()->index(row, column), text);
        QApplication::processEvents();
    }
    // Gives the first column of the first row, so it serves for a stored value such as CONSECUTIVO
    // as well as for a COUNT. No row or a null gives -1, which cannot be mistaken for a count of
    // 0.
    std::int64_t count(const std::string& sql) {
        db::Statement s(visit, sql);
        s.open();
        return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
    }

    ClientContext context;
    db::Transaction visit{local_->attachment()};
    // Takes the place of the message boxes: texts are kept for the checks, and a question gets the
    // reply set beforehand with answer(), so no box waits for a user.
    ui::MessageRecorder messages;
};

// One order from the first key to the save. The steps build on each other: the line captured first
// is the one whose price, units, totals and breakdown are checked later, so a change to an early
// value alters the amounts expected below it.
TEST_F(SalesWindows, OrderWindowCapturesEditsAndSaves) {
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    std::vector<std::int64_t> f8;
    // Stands in for the prices and stock window and notes the client it is called with. The F8 key
    // further down must hand over client 1, the one given to prepare().
    window.precios_existencias = [&](DocumentWindow&, std::int64_t cliente) {
        f8.push_back(cliente);
    };
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pedido"));
    // The folio is the series letter and eight digits. The counter stands at 4 before the order,
    // as the cancelling test shows when it gets it back, so the new order takes 5 and shows
    // A00000005.
    EXPECT_EQ(window.dbFolio->text(), QStringLiteral("A00000005"));
    EXPECT_EQ(window.dbCliente->text(), QStringLiteral("CLIENTE UNO"));
    EXPECT_TRUE(window.dbOrdenCompra->isVisible());
    EXPECT_TRUE(label_with(window, "Orden Compra:")->isVisible());
    EXPECT_FALSE(window.PanelAlmacen->isVisible());
    EXPECT_FALSE(window.lblPreciosCIVA->isVisible());
    EXPECT_FALSE(window.PreciosExistencias->isVisible());
    EXPECT_TRUE(window.btnPegarBusqueda->isVisible());
    EXPECT_TRUE(window.Cancelar->isEnabled());
    // Open to change while the order has no lines; once the first line is in, the same box is
    // checked to be disabled.
    EXPECT_TRUE(window.cbSustituirImp->isEnabled());

    // Enter in the key box inserts the line and gives the grid the units column.
    type_and_enter(window.eClaveArt, QStringLiteral("25*AB12"));
    // Stops the test here when the capture failed, since the cell reads that follow need row 0.
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 1);
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, 0), QStringLiteral("AB12"));
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, kColDscto), QStringLiteral("16.21"));
    // 25 units at 80.00 are 2000.00; less 16.21 percent, that is times 0.8379, they give 1675.80.
    // The grid shows the amount without a thousands separator and the label below the grid shows
    // it with one.
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, 6), QStringLiteral("1675.80"));
    EXPECT_EQ(window.dbgArticulos->currentIndex().column(), kColUnidades);
    EXPECT_TRUE(window.eClaveArt->text().isEmpty());
    EXPECT_EQ(window.lblImporteNeto->text(), QStringLiteral("1,675.80"));
    EXPECT_FALSE(window.cbSustituirImp->isEnabled());
    // The grid's columns: only the editable ones take edits.
    EXPECT_FALSE(window.dbgArticulos->model()->index(0, kColDscto).flags() & Qt::ItemIsEditable);
    // Editable because SetUp turns on ModificarPrecioUnitario. The discount column stays closed in
    // this test because ModificarDscto is not set.
    EXPECT_TRUE(window.dbgArticulos->model()->index(0, kColPrecio).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(window.dbgArticulos->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Artículo"));

    // A refused price goes back to the stored one.
    edit_cell(window.dbgArticulos, 0, kColPrecio, QStringLiteral("0"));
    EXPECT_EQ(messages.last(), std::string(kPrecioCorrecto));
    // The message is already there after edit_cell, but the stored price may return to the cell in
    // a later turn of the event loop, so the text is waited for.
    EXPECT_TRUE(wait_until(
        [&] { return text_at(*window.dbgArticulos, 0, kColPrecio) == QStringLiteral("80.00"); }));
    edit_cell(window.dbgArticulos, 0, kColUnidades, QStringLiteral("2.5"));
    EXPECT_TRUE(wait_until([&] {
        return text_at(*window.dbgArticulos, 0, 6) ==
               QStringLiteral("167.58");  // 2.5 × 80 × 0.8379
    }));

    // Enter on the units column goes back to the key box; F8 opens prices and stock.
    window.dbgArticulos->setFocus();
    window.dbgArticulos->setCurrentIndex(window.dbgArticulos->model()->index(0, kColUnidades));
    QTest::keyClick(window.dbgArticulos, Qt::Key_F8);
    // Exactly one call with client 1: a second call from the same key press would make the lists
    // differ.
    EXPECT_EQ(f8, std::vector<std::int64_t>{1});
    QTest::keyClick(window.dbgArticulos, Qt::Key_Return);
    EXPECT_TRUE(window.eClaveArt->hasFocus());

    // Every key in the name box keeps the text typed so far for "Pegar última búsqueda".
    window.eNombreArt->setFocus();
    QTest::keyClicks(window.eNombreArt, QStringLiteral("CLAV"));
    // Each key stores what the box held before that key took effect: when V arrives the box still
    // holds CLA, so CLA is kept and not CLAV. Clearing the box is no key press and leaves the kept
    // text alone, which is why the button can bring it back.
    EXPECT_EQ(context.values.UltimaBusqueda, "CLA");
    window.eNombreArt->clear();
    window.btnPegarBusqueda->click();
    EXPECT_EQ(window.eNombreArt->text(), QStringLiteral("CLA"));
    window.eNombreArt->clear();

    window.resize(1280, 800);
    grab_to_png(window, "client_pedido");
    window.resize(1024, 768);
    grab_to_png(window, "client_pedido_1024");
    // On a 1024-pixel screen every line button and every column is in sight.
    for (QToolButton* b :
         {window.AgregarPartida, window.ModificarPartida, window.EliminarPartida, window.Anterior,
          window.Siguiente, window.btnPegarBusqueda, window.DesglosePrecio})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_FALSE(window.dbgArticulos->horizontalScrollBar()->isVisible());
    // The two buttons without a caption name what they open in their tips.
    EXPECT_TRUE(window.DesglosePrecio->text().isEmpty());
    EXPECT_EQ(window.DesglosePrecio->toolTip(), QStringLiteral("Desglose precio artículo"));
    EXPECT_EQ(window.PreciosExistencias->toolTip(), QStringLiteral("Precios y existencias"));

    // The totals box and the breakdown.
    on_next_modal([](QWidget& box) {
        auto& totales = dynamic_cast<TotalsWindow&>(box);
        // The line now has 2.5 units at 80.00, so the subtotal is 200.00. The net is 167.58, and
        // with 16 percent tax 167.58 × 1.16 = 194.3928, shown as 194.39.
        EXPECT_EQ(totales.lblSubtotal->text(), QStringLiteral("200.00"));
        EXPECT_EQ(totales.lblTotal->text(), QStringLiteral("194.39"));
        grab_to_png(totales, "client_totales");
        // The caption fits beside the title bar's own parts.
        EXPECT_GE(totales.width(),
                  3 * totales.fontMetrics().horizontalAdvance(totales.windowTitle()));
        totales.btnAceptar->click();
    });
    window.btnTotales->click();
    // The breakdown is that of the current line, so a row has to be current before its button is
    // clicked.
    window.dbgArticulos->setCurrentIndex(window.dbgArticulos->model()->index(0, 0));
    on_next_modal([](QWidget& box) {
        auto& desglose = dynamic_cast<PriceBreakdownWindow&>(box);
        EXPECT_EQ(desglose.windowTitle(), QStringLiteral("MARTILLO"));
        EXPECT_EQ(desglose.lbPrecioUnit->text(), QStringLiteral("80.00"));
        // 16.21 percent of 80.00 is 12.968, shown as 12.97, and leaves 67.032, shown as 67.03. The
        // tax comes from the unrounded net: 67.032 × 0.16 = 10.72512 gives 10.73, while 67.03 ×
        // 0.16 would give 10.72. Rounding the net earlier would break the next checks.
        EXPECT_EQ(desglose.lbDescuento->text(), QStringLiteral("12.97"));
        EXPECT_EQ(desglose.lbPrecioNeto->text(), QStringLiteral("67.03"));
        EXPECT_EQ(desglose.lbImpuesto->text(), QStringLiteral("10.73"));
        grab_to_png(desglose, "client_desglose");
        desglose.Cerrar->click();
    });
    window.DesglosePrecio->click();

    // The close box leaves no new order; "Guardar" does.
    window.close();
    EXPECT_TRUE(window.isVisible());
    // Drops the refusal of the zero price and whatever came after it, so that the empty list
    // checked below speaks for the save alone.
    messages.clear();
    window.Guardar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_GT(window.editor()->document_id(), 0);
    // Several edits went through the same line, and the order still has one detail row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_DET"), 1);
}

// Follows the line editor through adding, modifying and cancelling, with the components window
// opened on top of it. Each handler runs while its window is open and has to leave by one of the
// window's buttons.
TEST_F(SalesWindows, LineEditorAndKitComponentsFromTheOrder) {
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    window.show();
    // "Agregar partida" on a key that settles on one article opens the line editor.
    window.eClaveArt->setText(QStringLiteral("AB12"));
    // The key is put in with setText and no key is pressed, so the test itself tells the editor
    // that the capture goes by key.
    window.editor()->set_capture_by_key(true);
    on_next_modal([&](QWidget& w) {
        auto& line = dynamic_cast<LineWindow&>(w);
        EXPECT_EQ(line.windowTitle(), QStringLiteral("Agregar partida"));
        EXPECT_EQ(line.dbNombre->text(), QStringLiteral("MARTILLO"));
        EXPECT_EQ(line.dbPrecio->text(), QStringLiteral("80.00"));
        EXPECT_EQ(line.dbDsctoNeto->text(), QStringLiteral("14.5"));
        EXPECT_FALSE(line.btnComJue->isVisible());
        EXPECT_TRUE(line.pnlPrecios->isVisible());
        // The price buttons count from 0 and the lists from 1, so button 1 belongs to list 2.
        EXPECT_FALSE(line.btnPrecio[1]->isVisible());  // list 2 has no price
        // The units go in before the price button, and the total has to follow from both: 20 ×
        // 100.00 × 0.8379 = 1675.80. It equals the net of the first test because 25 × 80.00 is
        // 2000.00 too.
        line.dbUnidades->setText(QStringLiteral("20"));
        line.btnPrecio[0]->click();
        EXPECT_EQ(line.dbPrecio->text(), QStringLiteral("100.00"));
        EXPECT_EQ(line.dbDscto->text(), QStringLiteral("16.21"));
        EXPECT_EQ(line.dbTotal->text(), QStringLiteral("1675.80"));
        grab_to_png(line, "client_agregar_partida");
        line.close();  // the close box is refused
        EXPECT_TRUE(line.isVisible());
        line.Agregar->click();
    });
    window.AgregarPartida->click();
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 1);
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, kColUnidades), QStringLiteral("20.00"));

    // "Modificar partida" opens the same editor on the line, in the words of a modification.
    window.dbgArticulos->setCurrentIndex(window.dbgArticulos->model()->index(0, 0));
    on_next_modal([&](QWidget& w) {
        auto& line = dynamic_cast<LineWindow&>(w);
        EXPECT_EQ(line.windowTitle(), QStringLiteral("Modificar partida"));
        EXPECT_EQ(line.Agregar->text(), QStringLiteral("Modificar"));
        EXPECT_TRUE(line.Cancelar->isEnabled());  // the way out, undoing the changes
        EXPECT_EQ(line.dbUnidades->text(), QStringLiteral("20.00"));
        line.Agregar->click();
    });
    window.ModificarPartida->click();
    // The modification went into the existing line; a second row would mean it had been added as a
    // new one.
    EXPECT_EQ(window.dbgArticulos->model()->rowCount(), 1);

    // A kit: its components from the line editor's button.
    window.eClaveArt->setText(QStringLiteral("2*KIT40"));
    on_next_modal([&](QWidget& w) {
        auto& line = dynamic_cast<LineWindow&>(w);
        EXPECT_TRUE(line.btnComJue->isVisible());
        // Set from inside the outer handler, while the line editor is already open, so the next
        // modal window it catches is the components window. Set any earlier, it would compete with
        // the handler of the line editor.
        on_next_modal([this](QWidget& k) {
            auto& kit = dynamic_cast<KitComponentsWindow&>(k);
            EXPECT_EQ(kit.eNombreJuego->text(), QStringLiteral("KIT HERRAMIENTA"));
            EXPECT_EQ(kit.eUnidades->text(), QStringLiteral("2"));
            ASSERT_EQ(kit.dbDetalle->rowCount(), 2);
            EXPECT_EQ(kit.dbDetalle->item(0, 3)->text(), QStringLiteral("4"));
            EXPECT_EQ(kit.dbDetalle->item(1, 3)->text(), QStringLiteral("1"));
            // Setting the item's text reports a changed cell just as typing does, so the edit goes
            // through the window's own handling. Column 0 holds the key, 1 the name and 3 the
            // units.
            kit.dbDetalle->item(1, 3)->setText(QStringLiteral("1.75"));
            EXPECT_EQ(kit.dbDetalle->item(1, 3)->text(), QStringLiteral("1.75"));
            grab_to_png(kit, "client_componentes");
            // Enter on the grid goes to "Aceptar".
            kit.dbDetalle->setFocus();
            kit.dbDetalle->setCurrentCell(0, 0);
            QTest::keyClick(kit.dbDetalle, Qt::Key_Return);
            EXPECT_TRUE(kit.bttnAceptar->hasFocus());
            // A component by hand: a key of no article is refused and kept for correction; an
            // alternate key stores the article under its principal key.
            kit.btnAgregar->click();
            ASSERT_EQ(kit.dbDetalle->rowCount(), 3);
            kit.dbDetalle->item(2, 0)->setText(QStringLiteral("ZZ"));
            // The refusal is checked once the row has both a key and units. The row stays with its
            // units, so correcting the key alone is enough to complete it a moment later.
            kit.dbDetalle->item(2, 3)->setText(QStringLiteral("1"));
            EXPECT_EQ(messages.last(), kArticuloBaja);
            EXPECT_EQ(kit.dbDetalle->rowCount(), 3);
            kit.dbDetalle->item(2, 0)->setText(QStringLiteral("alt-10"));
            // The two components of the kit and the one typed by hand: the corrected key filled
            // the refused row and did not add another.
            ASSERT_EQ(kit.dbDetalle->rowCount(), 2 + 1);
            EXPECT_EQ(kit.dbDetalle->item(2, 0)->text(), QStringLiteral("AB12"));
            EXPECT_EQ(kit.dbDetalle->item(2, 1)->text(), QStringLiteral("MARTILLO"));
            // Insert in the grid gives a new row; Enter in the key's editor moves to the next
            // cell.
            kit.dbDetalle->setFocus();
            QTest::keyClick(kit.dbDetalle, Qt::Key_Insert);
            ASSERT_EQ(kit.dbDetalle->rowCount(), 4);
            QLineEdit* editor = nullptr;
            // An item view keeps its cell editors as children of the viewport, and a closed one
            // may linger there until the event loop deletes it. The visible one is the editor in
            // use.
            for (QLineEdit* e : kit.dbDetalle->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    editor = e;
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, QStringLiteral("DS50"));
            QTest::keyClick(editor, Qt::Key_Return);
            // The move to the next cell may come after the key event has returned, hence the wait.
            EXPECT_TRUE(wait_until([&] { return kit.dbDetalle->currentColumn() == 1; }));
            kit.dbDetalle->item(3, 3)->setText(QStringLiteral("2"));
            ASSERT_EQ(kit.dbDetalle->rowCount(), 4);
            EXPECT_EQ(kit.dbDetalle->item(3, 1)->text(), QStringLiteral("DESARMADOR"));
            EXPECT_EQ(kit.dbDetalle->item(3, 3)->text(), QStringLiteral("2"));
            kit.bttnAceptar->click();
        });
        line.btnComJue->click();
        // The components were already accepted in their own window, yet cancelling the line takes
        // them along. The order keeps its one earlier line, and no component row may remain in the
        // table.
        line.Cancelar->click();  // "Cancelar": the kit line and its rows go
    });
    window.AgregarPartida->click();
    EXPECT_EQ(window.dbgArticulos->model()->rowCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET"), 0);

    // An order cancelled gives its folio back.
    messages.answer(true);
    window.Cancelar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.editor()->document_id(), 0);
    // The order took folio 5 when it was prepared; the counter back at 4 means the next order gets
    // 5 again and leaves no gap.
    EXPECT_EQ(count("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), 4);
}

// The quote against the order: no order number field, no consignees, a plain folio without series
// or padding, and its own words in the messages.
TEST_F(SalesWindows, QuoteWindow) {
    // Set before the window is built. It brings up the label about prices with tax, which the
    // order test, without this setting, expects to be hidden.
    context.values.settings.PrecioUnitarioCIva = "S";
    QuoteWindow window(context);
    // The same client as in the order tests, handed over as a visit context; the grid test further
    // down prepares a quote with the separate arguments instead.
    visit::VisitContext hub{visit, 1, 0};
    window.prepare(hub, 0, visit::TransactionMode::Visita);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Cotización"));
    EXPECT_EQ(window.lblDocumento->text(), QStringLiteral("Cotización"));
    EXPECT_FALSE(window.Consignatarios->isVisible());
    EXPECT_FALSE(window.dbOrdenCompra->isVisible());
    EXPECT_FALSE(label_with(window, "Orden Compra:")->isVisible());
    EXPECT_TRUE(window.lblPreciosCIVA->isVisible());
    EXPECT_EQ(window.dbFolio->text(), QStringLiteral("1"));
    type_and_enter(window.eClaveArt, QStringLiteral("3*TB30"));
    EXPECT_EQ(messages.last(),
              "El artículo se encuentra en estatus \"Baja\", no es posible continuar.");
    type_and_enter(window.eClaveArt, QStringLiteral("KIT40"));
    // One row after two captures: the article with status "Baja" left no line behind.
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 1);
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, kColPrecio), QStringLiteral("580.00"));
    window.resize(1280, 800);
    grab_to_png(window, "client_cotizacion");
    window.resize(1024, 768);
    grab_to_png(window, "client_cotizacion_1024");
    EXPECT_TRUE(window.DesglosePrecio->isVisible());
    EXPECT_FALSE(window.dbgArticulos->horizontalScrollBar()->isVisible());
    messages.clear();
    // Answers no to the cancelling question, so the quote must stay open and can still be saved
    // below. Clearing the list first makes the last text the question itself.
    messages.answer(false);
    window.Cancelar->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages.last(), "¿Desea cancelar la cotización?");
    window.Guardar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES_DET"), 1);
}

// A captured line is appended to the grid; the grid then shows what a full reading shows, also
// when a line went away without the window knowing.
TEST_F(SalesWindows, CapturedLinesAppendedShowWhatIsStored) {
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    window.show();
    // A copy of the displayed texts, row by row, so that two states of the grid can be compared
    // cell by cell and not just by their row counts.
    const auto rows = [&] {
        std::vector<std::vector<QString>> out;
        for (int r = 0; r < window.dbgArticulos->model()->rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < window.dbgArticulos->model()->columnCount(); ++c)
                row.push_back(text_at(*window.dbgArticulos, r, c));
            out.push_back(row);
        }
        return out;
    };
    // Takes what the grid shows after the captures, makes the window read everything again and
    // expects no difference. The row count is also held against the editor, which would catch a
    // grid that is wrong in the same way both times.
    const auto shown_as_stored = [&](const char* step) {
        const std::vector<std::vector<QString>> appended = rows();
        window.refresh();
        EXPECT_EQ(appended, rows()) << step;
        EXPECT_EQ(window.dbgArticulos->model()->rowCount(), window.editor()->line_count()) << step;
    };
    type_and_enter(window.eClaveArt, QStringLiteral("AB12"));
    type_and_enter(window.eClaveArt, QStringLiteral("5*CL20"));
    type_and_enter(window.eClaveArt, QStringLiteral("AB12"));  // refused: already there
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 2);
    shown_as_stored("captured");
    // Deletes AB12 through the editor and leaves the window uninformed: its grid still shows two
    // rows. Merely appending KIT40 would give three, so the window has to notice the mismatch and
    // end with CL20 and KIT40.
    window.editor()->delete_line(window.editor()->lines().front().id);
    type_and_enter(window.eClaveArt, QStringLiteral("2*KIT40"));
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 2);
    EXPECT_EQ(text_at(*window.dbgArticulos, 0, 0), QStringLiteral("CL20"));
    EXPECT_EQ(text_at(*window.dbgArticulos, 1, 0), QStringLiteral("KIT40"));
    shown_as_stored("deleted aside");
    EXPECT_EQ(window.lblImporteNeto->text(),
              QString::fromStdString(window.editor()->header().importe_neto.format(2, true)));
}

// A message box of a grid rule is a window of its own: it takes the focus while it is open.
class ModalMessages : public ui::MessageRecorder {
  public:
    // The text is recorded before the box opens, so it can be read while the box is still up. The
    // inner event loop takes the focus from a cell editor in the middle of its commit, which the
    // plain recorder cannot bring about. The timer closes the box after 20 ms.
    void show(ui::MessageKind kind, std::string_view text) override {
        ui::MessageRecorder::show(kind, text);
        QDialog box;
        box.setWindowTitle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        QTimer::singleShot(20, &box, &QDialog::accept);
        box.exec();
    }
};

// Outside the test because Qt takes a plain function as message handler, which cannot capture a
// local list.
std::vector<std::string> qt_warnings;
void keep_warnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform's own notes are not the window's.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains("propagateSizeHints"))
        qt_warnings.push_back(message.toStdString());
}

TEST_F(SalesWindows, GridEditsThroughTheCellEditorWarnNothing) {
    // Declared before the window so that it outlives it. This test reads its messages from here
    // and not from the recorder of the fixture.
    ModalMessages modal;
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    window.show();
    // Offscreen, no window manager activates the window, and the cell editors need an active
    // window to gain and lose the focus as they do on a screen.
    QApplication::setActiveWindow(&window);
    type_and_enter(window.eClaveArt, QStringLiteral("AB12"));
    ASSERT_EQ(window.dbgArticulos->model()->rowCount(), 1);
    qt_warnings.clear();
    // Installed after the window is open and the line is captured, so just the edits are watched.
    // The previous handler is kept and put back after the loop.
    const QtMessageHandler previous = qInstallMessageHandler(keep_warnings);
    // Typed into the cell's own editor and committed by Enter and by Tab: a refused value with
    // its message, then a value taken.
    struct Case {
        QString typed;
        Qt::Key key;
        QString shown;
        std::string message;
    } cases[] = {
        {QStringLiteral("0"), Qt::Key_Return, QStringLiteral("1.00"),
         std::string(kUnidadesIncorrectas)},
        {QStringLiteral("3"), Qt::Key_Tab, QStringLiteral("3.00"), ""},
        {QStringLiteral("0"), Qt::Key_Tab, QStringLiteral("3.00"),
         std::string(kUnidadesIncorrectas)},
        {QStringLiteral("4"), Qt::Key_Return, QStringLiteral("4.00"), ""},
    };
    // The cases run on the same cell, so each starts from the result of the one before: 1.00 stays
    // after a refused 0, 3 gives 3.00, a refused 0 leaves 3.00, and 4 gives 4.00.
    for (const Case& c : cases) {
        // With the list emptied, last() is an empty text unless this case brings a message, which
        // is what the accepted values expect.
        modal.clear();
        window.dbgArticulos->setFocus();
        window.dbgArticulos->setCurrentIndex(window.dbgArticulos->model()->index(0, kColUnidades));
        window.dbgArticulos->edit(window.dbgArticulos->model()->index(0, kColUnidades));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : window.dbgArticulos->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr) << c.typed.toStdString();
        editor->setFocus();
        // Selects the old value so that the typed digit replaces it; otherwise the digit would be
        // added to the text already there.
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, c.key);
        EXPECT_TRUE(wait_until([&] {
            return text_at(*window.dbgArticulos, 0, kColUnidades) == c.shown &&
                   modal.last() == c.message;
        })) << c.typed.toStdString()
            << " " << modal.last();
        // Longer than the 20 ms the message box stays open, so a warning that comes late, after
        // the value is already right, still counts against this case.
        QTest::qWait(50);
        EXPECT_EQ(qt_warnings, std::vector<std::string>{}) << c.typed.toStdString() << c.key;
        qt_warnings.clear();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(qt_warnings, std::vector<std::string>{});

    // An edit committed just before "Guardar" is put through its rule before the save.
    window.dbgArticulos->model()->setData(window.dbgArticulos->model()->index(0, kColUnidades),
                                          QStringLiteral("6"));
    window.Guardar->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(count("SELECT CAST(UNIDADES AS INTEGER) FROM KXRUTA_PEDIDOS_DET"), 6);
}

// Enter in the order and quote grids moves to the next cell, from the cell's editor too, except
// on the column after which the key box takes the focus.
TEST_F(SalesWindows, EnterInTheGridsMovesToTheNextCell) {
    context.values.settings.ModificarDscto = "S";  // the key box after the discount
    OrderWindow pedido(context);
    QuoteWindow cotizacion(context);
    // Both windows are driven through their common base, so the same cases hold for the order and
    // the quote.
    for (DocumentWindow* window :
         {static_cast<DocumentWindow*>(&pedido), static_cast<DocumentWindow*>(&cotizacion)}) {
        window->prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
        window->show();
        type_and_enter(window->eClaveArt, QStringLiteral("AB12"));
        type_and_enter(window->eClaveArt, QStringLiteral("CL20"));
        QTableView* grid = window->dbgArticulos;
        ASSERT_EQ(grid->model()->rowCount(), 2);
        struct Case {
            int row, column, to_row, to_column;
        } cases[] = {{0, 0, 0, 1}, {0, kColUnidades, 0, kColPrecio}, {0, 6, 1, 0}, {1, 6, 1, 6}};
        // From the first cell to the next one, from the units to the price, from the last column,
        // 6, to the start of the next row, and from the very last cell nowhere. In the first test
        // Enter on the units went to the key box; with the discount editable that happens after
        // the discount.
        for (const Case& c : cases) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(c.row, c.column));
            QTest::keyClick(grid, Qt::Key_Return);
            EXPECT_EQ(std::pair(grid->currentIndex().row(), grid->currentIndex().column()),
                      std::pair(c.to_row, c.to_column))
                << window->objectName().toStdString() << " " << c.row << "," << c.column;
        }
        // The units typed in the cell's editor are taken and the price is next.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, kColUnidades));
        grid->edit(grid->model()->index(0, kColUnidades));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("7"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Both conditions together: the typed units are stored and the cursor has moved on, in
        // whichever order the two happen.
        EXPECT_TRUE(wait_until([&] {
            return text_at(*grid, 0, kColUnidades) == QStringLiteral("7.00") &&
                   grid->currentIndex().column() == kColPrecio;
        })) << window->objectName().toStdString();
        // Enter on the discount goes back to the key box.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, kColDscto));
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_TRUE(window->eClaveArt->hasFocus());
        // Closes the document through its editor and then hides the window, since the close box is
        // refused for a new order. The rollback after the loop undoes what was written in the
        // visit.
        window->editor()->Cerrar(ask_agent);
        window->hide();
    }
    visit.rollback();
}

// The length the editor of a cell takes; the editor is closed again.
int cell_editor_length(QTableView& grid, int row, int column) {
    const QModelIndex cell = grid.model()->index(row, column);
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    int length = -1;
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) {
            length = e->maxLength();
            QTest::keyClick(e, Qt::Key_Escape);
        }
    return length;
}

// What a memo keeps of a text longer than its column.
int memo_length(QPlainTextEdit& memo) {
    memo.setPlainText(QString(500, QLatin1Char('x')));
    const int kept = static_cast<int>(memo.toPlainText().size());
    memo.clear();
    return kept;
}

// Holds the limit of each input against the width of its column in the database itself, so
// widening or narrowing a column without changing the input makes this test fail.
TEST_F(SalesWindows, EveryInputTakesWhatItsColumnHolds) {
    OrderWindow order(context);
    order.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    order.show();
    type_and_enter(order.eClaveArt, QStringLiteral("AB12"));
    ASSERT_EQ(order.dbgArticulos->model()->rowCount(), 1);
    QuoteWindow quote(context);
    LineWindow line(context);
    KitComponentsWindow kit(context);
    kit.show();
    // The kit window was given no line and so has no components to list. One row is filled by hand
    // to have a units cell whose editor can be opened.
    kit.dbDetalle->setRowCount(1);
    for (int c = 0; c < 4; ++c)
        kit.dbDetalle->setItem(0, c, new QTableWidgetItem(QStringLiteral("1")));
    // The capture boxes take a quantity and "*" before the key or the name.
    const int captura = testkit::column_length(visit, "KXRUTA_PEDIDOS_DET", "UNIDADES") + 1;
    struct Row {
        const char* input;
        int taken;
        const char* table;
        const char* column;
        // Characters the input takes in front of the column's own content; 0 for an input that
        // holds nothing but the column's value.
        int before = 0;
        bool at_most = false;  // a search text, cut shorter than the column
    } rows[] = {
        {"dbOrdenCompra", order.dbOrdenCompra->maxLength(), "KXRUTA_PEDIDOS", "ORDEN_COMPRA"},
        {"dbOrdenCompra (cotización)", quote.dbOrdenCompra->maxLength(), "KXRUTA_COTIZACIONES",
         "ORDEN_COMPRA"},
        {"dbObservaciones", memo_length(*order.dbObservaciones), "KXRUTA_PEDIDOS", "DESCRIPCION"},
        {"dbObservaciones (cotización)", memo_length(*quote.dbObservaciones), "KXRUTA_COTIZACIONES",
         "DESCRIPCION"},
        {"eClaveArt", order.eClaveArt->maxLength(), "KXRUTA_PEDIDOS_DET", "CLAVE_ARTICULO",
         captura},
        {"eNombreArt", order.eNombreArt->maxLength(), "KXRUTA_ARTICULOS", "NOMBRE", captura, true},
        {"Unids.", cell_editor_length(*order.dbgArticulos, 0, kColUnidades), "KXRUTA_PEDIDOS_DET",
         "UNIDADES"},
        {"P.Unit.", cell_editor_length(*order.dbgArticulos, 0, kColPrecio), "KXRUTA_PEDIDOS_DET",
         "PRECIO_UNITARIO"},
        {"dbUnidades", line.dbUnidades->maxLength(), "KXRUTA_PEDIDOS_DET", "UNIDADES"},
        {"dbmNotas", memo_length(*line.dbmNotas), "KXRUTA_PEDIDOS_DET", "NOTAS"},
        {"dbDetalle", cell_editor_length(*kit.dbDetalle, 0, 3), "KXRUTA_PEDIDOS_SUB_DET",
         "UNIDADES"},
    };
    // The inputs were already measured while the table above was filled, so the loop merely
    // compares. The names of input, table and column in the failure text tell which row is wrong.
    for (const Row& r : rows) {
        const int holds = testkit::column_length(visit, r.table, r.column);
        // A width of 0 would mean the column was not found, and a comparison with it would say
        // nothing.
        ASSERT_GT(holds, 0) << r.table << "." << r.column;
        if (r.at_most)
            EXPECT_LE(r.taken, r.before + holds) << r.input << " " << r.table << "." << r.column;
        else
            EXPECT_EQ(r.taken, r.before + holds) << r.input << " " << r.table << "." << r.column;
    }
    // The discount cell opens no editor until this setting is on, so it cannot stand in the table
    // above. The order window is already open and takes the new setting over with refresh().
    context.values.settings.ModificarDscto = "S";
    order.refresh();
    EXPECT_EQ(cell_editor_length(*order.dbgArticulos, 0, kColDscto),
              testkit::column_length(visit, "KXRUTA_PEDIDOS_DET", "PCTJE_DSCTO"));
}

// NORTE is inserted first and has the lower id but is not the default, so neither the first row
// nor the lowest id can pass for the right choice: CENTRAL has to be picked by its ES_PREDET mark.
TEST_F(SalesWindows, NewOrderShowsTheDefaultWarehouse) {
    context.values.settings.SincronizarAlmacenes = "S";
    visit.start();
    visit.execute(
        "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PREDET) "
        "VALUES (3, 'NORTE', 'N', 'N')");
    visit.execute(
        "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PREDET) "
        "VALUES (4, 'CENTRAL', 'C', 'S')");
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    window.show();
    EXPECT_TRUE(window.PanelAlmacen->isVisible());
    EXPECT_EQ(window.dbAlmacenes->currentText(), QStringLiteral("CENTRAL"));
    // The order is closed and the visit rolled back, so neither it nor the two warehouses stay
    // behind for other tests.
    window.editor()->Cerrar(ask_agent);
    visit.rollback();
}

TEST_F(SalesWindows, AFolioThatDoesNotFitRefusesTheNewOrder) {
    // 99999999 is the last number that fits the eight digits of a folio. The next one, 100000000,
    // has nine, so the order must be refused.
    visit.execute("UPDATE KXRUTA_FOLIO SET CONSECUTIVO = 99999999 WHERE TIPO = 'P'");
    OrderWindow window(context);
    window.prepare(visit, 0, 1, 0, visit::TransactionMode::Visita);
    window.show();
    // The window closes by itself, possibly after show() has returned, so the test waits for it
    // instead of checking at once.
    EXPECT_TRUE(wait_until([&] { return !window.isVisible(); }));
    // The whole list is compared, so a second message would fail too. The message names the series
    // and the number that did not fit.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{folio_too_long_message("A", 100000000)});
    EXPECT_EQ(window.editor()->document_id(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), 0);
    // The refusal leaves no trace: no order row, and the counter still at the value set above, not
    // at the one that was tried.
    EXPECT_EQ(count("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), 99999999);
}

}  // namespace
}  // namespace velmor::client::sales
