// The orders of the day and the quotes list offscreen on a started client with the editors'
// fixture: which documents open in their editor, with the editor's own windows, deletion,
// conversion inside a visit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "client/sales/ui/document_window.h"
#include "client/sales/ui/line_window.h"
#include "client/sales/ui/lists/list_windows.h"
#include "client/sales/ui/small_windows.h"
#include "platform/ui/testing/window_test.h"
#include "sales_fixture.h"
#include "testing/local_database.h"
#include "window_fixture.h"

namespace velmor::client::sales {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;

// The editor the list opened: its document, and the windows its searches, prices and stock and
// consignees open (each answered by closing it), in order.
struct OpenedEditor {
    // The editor's dbFolio text, read before any search is made, so it tells which document was
    // opened. It stays empty when no editor came up.
    std::string folio;
    // Object names in the order the windows came up, so a test can compare the whole sequence and
    // not just the number of windows.
    std::vector<QString> windows;
};

// The name is taken before the window is closed. A window that is no longer visible is left alone,
// and one that is not a QDialog makes the reference cast throw, which fails the test.
void close_helper(QWidget& w, std::vector<QString>& windows) {
    windows.push_back(w.objectName());
    if (w.isVisible())
        dynamic_cast<QDialog&>(w).reject();
}

// Drives the editor that opens next: a partial name with several matches, then (orders) F8 in the
// grid, the prices-and-stock button and "Consignatarios"; then leaves it.
void on_next_editor(OpenedEditor& opened, bool pedido) {
    // Call this before the click that opens the editor: the modal editor holds that click until it
    // is left, so nothing after the click could drive it. The document's record is captured by
    // reference and has to outlive the editor, while pedido is copied.
    on_next_modal([&opened, pedido](QWidget& w) {
        auto& editor = dynamic_cast<DocumentWindow&>(w);
        opened.folio = editor.dbFolio->text().toStdString();
        // Armed again before each action below, because one call answers one window. Here it waits
        // for the article search that Return brings up.
        on_next_modal([&](QWidget& h) { close_helper(h, opened.windows); });
        editor.eNombreArt->setFocus();
        editor.eNombreArt->setText(QStringLiteral("O"));
        QTest::keyClick(editor.eNombreArt, Qt::Key_Return);
        if (pedido) {
            on_next_modal([&](QWidget& h) { close_helper(h, opened.windows); });
            editor.dbgArticulos->setFocus();
            QTest::keyClick(editor.dbgArticulos, Qt::Key_F8);
            on_next_modal([&](QWidget& h) { close_helper(h, opened.windows); });
            editor.PreciosExistencias->click();
            on_next_modal([&](QWidget& h) { close_helper(h, opened.windows); });
            editor.Consignatarios->click();
            // The component picker is only checked to be set, not opened. With an empty function
            // the "Reemplazar componente" button of the kit window would take the choice as 0 and
            // change nothing, without telling the agent.
            EXPECT_TRUE(static_cast<bool>(editor.partida->componentes->elegir_reemplazo));
        }
        // Leaving may bring up a question of its own, so a test that expects one has to give its
        // answer before the click that opens the editor.
        if (editor.isVisible())
            editor.reject();
    });
}

// Three orders in three statuses and two quotes, one open with a line and one closed without any.
// Both lists read these rows, so the counts, totals and folios expected in the tests follow from
// SetUp.
class ListWindows : public client::testing::StartedClient {
  protected:
    // The base class goes first, since the fixture is loaded into the context's database.
    void SetUp() override {
        StartedClient::SetUp();
        testing::load_fixture(context.database);
        context.values.settings.UsarImpresora = "S";
        execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2, 'Otro Cliente')");
        // N is not sent, C is synchronised and E is sent but not confirmed. Order 3 alone belongs
        // to customer 2 and visit 9, so a list opened from that visit has exactly one row.
        order(1, 1, "A00000001", "N", 0);
        order(2, 1, "A00000002", "C", 0);
        order(3, 2, "A00000003", "E", 9);
        // The line's 2 x 80 = 160 differs on purpose from the 100 in the order's own row, so a
        // total taken from the lines would show up as a wrong figure.
        execute(
            "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PRECIO_TOTAL_NETO) VALUES "
            "(11, 1, 10, 'AB12', 2, 80, 0, 160)");
        // The quote that gets converted, deleted and reopened: open, with one line whose 100 net
        // and 116 with tax agree with its own amounts of 100 + 16.
        execute(
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FECHA, FOLIO, CLIENTE_ID, "
            "IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (300, CURRENT_DATE, '7', 1, 100, "
            "16, 'N')");
        execute(
            "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, "
            "ARTICULO_ID, CLAVE_ARTICULO, UNIDADES, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, "
            "PCTJE_DSCTO, PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP) VALUES (301, 300, 10, 'AB12', "
            "1, 100, 116, 0, 100, 116)");
        // Closed, without lines and without a FECHA. The quotes list is still expected to show it.
        execute(
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO, CLIENTE_ID, ESTATUS, "
            "IMPORTE_NETO, TOTAL_IMPUESTOS) VALUES (310, '8', 1, 'C', 5, 0)");
    }
    // Every order made here is dated today, so it falls in the orders of the day, and is worth 100
    // + 16 = 116.
    void order(int id, int cliente, const char* folio, const char* estatus, int visita) {
        execute(
            "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE_NETO, "
            "TOTAL_IMPUESTOS, ESTATUS, VISITA_ID) VALUES (" +
            std::to_string(id) + ", CURRENT_DATE, '" + folio + "', " + std::to_string(cliente) +
            ", 100, 16, '" + estatus + "', " + std::to_string(visita) + ")");
    }
    void execute(const std::string& sql) { StartedClient::execute(sql); }
    std::string committed(const std::string& sql) {
        db::Transaction other(context.database);
        db::Statement s(other, sql);
        s.open();
        return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
    }
};

TEST_F(ListWindows, OrdersOfTheDayOpenAllButSynchronisedOrdersInTheWiredEditor) {
    OrdersWindow window(context);
    window.IdCliente = 0;
    window.IdVisita = 0;
    window.Modo = DocumentList::Mode::MainMenu;
    // Called by hand after Modo is set and before the window is shown. The visit part below sets
    // another mode and calls it again, expecting the opposite buttons.
    window.AjustaBotones();
    window.show();
    EXPECT_TRUE(is_shown(window.Anterior));
    EXPECT_FALSE(is_shown(window.Regresar));
    EXPECT_FALSE(is_shown(window.ModificarVisita));
    EXPECT_TRUE(window.btnImprimir->isVisible());
    EXPECT_FALSE(window.lblPreciosCIVA->isVisible());
    ASSERT_EQ(window.dsPedidos.rowCount(), 3);
    {
        // The filter of customer names takes a whole name.
        db::Transaction t(context.database);
        t.start();
        EXPECT_EQ(window.eFiltro->maxLength(),
                  testkit::column_length(t, "KXRUTA_CLIENTES", "NOMBRE"));
    }
    EXPECT_EQ(window.lblPieTitulo->text(), QStringLiteral("Pedidos del día:"));
    // In the footer lblPieEstatus carries the number of orders and lblPieFolio their sum, here 3 x
    // 116 = 348.00.
    EXPECT_EQ(window.lblPieEstatus->text(), QStringLiteral("3"));
    EXPECT_EQ(window.lblPieFolio->text(), QStringLiteral("348.00"));

    ASSERT_TRUE(window.select_id(2));  // synchronised
    window.btnModificar->click();
    EXPECT_EQ(messages.last(), kPedidoSincronizado);
    ASSERT_TRUE(window.select_id(1));
    EXPECT_EQ(window.dsPedidoDet.rowCount(), 1);
    // 100 + 16 from the order's own row, not the 160 of its line.
    EXPECT_EQ(window.dbTotal->text(), QStringLiteral("116.00"));
    // Units, price, discount and amount of the line in the editor's form.
    QStringList line;
    for (int c = 2; c < 6; ++c)
        line << window.dsPedidoDet.data(window.dsPedidoDet.index(0, c)).toString();
    EXPECT_EQ(line, (QStringList{"2.00", "80.00", "0.00", "160.00"}));
    grab_to_png(window, "client_pedidos");
    // F8 in the grid and the prices-and-stock button open the same window, hence the name twice.
    // TForm5 is what "Consignatarios" opens.
    const std::vector<QString> helpers{"TfmBuscaArticulo", "TfmPreciosExis", "TfmPreciosExis",
                                       "TForm5"};
    for (const std::int64_t id : {1, 3}) {  // not sent, sent but not confirmed
        ASSERT_TRUE(window.select_id(id));
        // A new record for each order, or the second pass would add its windows to those of the
        // first.
        OpenedEditor opened;
        on_next_editor(opened, true);
        window.btnModificar->click();
        EXPECT_EQ(opened.folio, "A0000000" + std::to_string(id));
        EXPECT_EQ(opened.windows, helpers) << id;
        EXPECT_EQ(window.current_id(), id);  // back on the same order
    }

    // The name filter is case-sensitive; an empty list has nothing to modify.
    window.eFiltro->setText(QStringLiteral("cliente"));
    window.btnAplicarFiltro->click();
    EXPECT_EQ(window.dsPedidos.rowCount(), 0);
    window.btnModificar->click();
    EXPECT_EQ(messages.last(), kNoHayPedidos);
    window.close();

    // From a visit: its orders; the footer counts the customer's orders of the day.
    db::Transaction visit(context.database);
    visit.start();
    // The same window is used again for customer 2 and visit 9, which only order 3 matches.
    window.IdCliente = 2;
    window.IdVisita = 9;
    window.Modo = DocumentList::Mode::Visit;
    // The list keeps a pointer to the transaction, so the visit has to outlive the showing.
    // on_close drops that pointer, so it must be handed over again each time the window is opened.
    window.AsignaTransaccion(visit);
    window.AjustaBotones();
    window.show();
    EXPECT_FALSE(is_shown(window.Anterior));
    EXPECT_TRUE(is_shown(window.ModificarVisita));
    EXPECT_FALSE(window.btnImprimir->isVisible());
    // The test never clears the text left in eFiltro, and the visit's order is still listed.
    ASSERT_EQ(window.dsPedidos.rowCount(), 1);
    EXPECT_EQ(window.lblPieTitulo->text(),
              QStringLiteral("Pedidos del cliente en el día (todas sus visitas):"));
    OpenedEditor opened;
    on_next_editor(opened, true);
    messages.answer(true);  // leave without saving
    window.ModificarVisita->click();
    EXPECT_EQ(opened.folio, "A00000003");
    EXPECT_EQ(opened.windows, helpers);
    window.close();
}

TEST_F(ListWindows, QuotesConvertedInAVisitAndDeleted) {
    // An open quote with no lines, there for the refusal to convert it.
    execute(
        "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FECHA, FOLIO, CLIENTE_ID, ESTATUS, "
        "IMPORTE_NETO, TOTAL_IMPUESTOS) VALUES (320, CURRENT_DATE, '6', 1, 'N', 0, 0)");
    db::Transaction visit(context.database);
    visit.start();
    QuotesWindow window(context);
    std::vector<std::int64_t> printed;
    int disabled = 0;
    // Takes the place of the default printing and records which order's ticket was asked for. It
    // is set before the first conversion is tried.
    window.imprime_pedido = [&](std::int64_t id) { printed.push_back(id); };
    window.deshabilita_cancelar = [&] { ++disabled; };
    window.IdCliente = 1;
    window.IdVisita = 9;
    window.Modo = DocumentList::Mode::Visit;
    window.AsignaTransaccion(visit);
    window.AjustaBotones();
    window.show();
    EXPECT_TRUE(window.btnConvertir->isVisible());
    EXPECT_FALSE(window.btnModificar->isVisible());
    EXPECT_TRUE(is_shown(window.Regresar));
    ASSERT_EQ(window.dsPedidos.rowCount(), 3);
    // The folios are 8, 7 and 6, so the closed quote 310 comes first.
    EXPECT_EQ(window.dsPedidos.text_value(0, "FOLIO"), "8");  // folio descending

    // A quote without lines is not converted, and the window says why.
    window.select_id(320);
    window.btnConvertir->click();
    EXPECT_EQ(messages.last(), kCotizacionSinPartidas);
    // Still the three orders of SetUp: the refusal left no order behind, and the quote below stays
    // open.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), "3");
    EXPECT_EQ(window.current_text("ESTATUS"), "N");

    // This quote is both closed and without lines. The expected box is the one for a closed quote,
    // so that rule comes before the one about lines.
    window.select_id(310);
    window.btnConvertir->click();
    EXPECT_EQ(messages.last(), kYaCerrada);
    window.select_id(300);
    grab_to_png(window, "client_cotizaciones");
    messages.answer(true);
    window.btnConvertir->click();
    EXPECT_EQ(messages.last(), kCotizacionConvertida);
    // Asserted rather than expected, because printed[0] is read below.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(disabled, 1);
    // The visit has not committed yet, so finding the order from another transaction shows that
    // the conversion committed its own work. The new order is open (N) and carries the visit's id
    // 9.
    EXPECT_EQ(committed("SELECT FOLIO || '/' || ESTATUS || '/' || VISITA_ID FROM KXRUTA_PEDIDOS "
                        "WHERE PEDIDO_ID = " +
                        std::to_string(printed[0])),
              "A00000005/N/9");
    EXPECT_EQ(committed("SELECT ESTATUS FROM KXRUTA_COTIZACIONES WHERE COTIZACION_ID = 300"), "C");
    // The list was read again after the conversion: it is back on the same quote, now with its new
    // status.
    EXPECT_EQ(window.current_id(), 300);
    EXPECT_EQ(window.current_text("ESTATUS"), "C");
    window.close();

    // From the menu: modify an open quote only; delete one after the question.
    visit.commit();
    // Left at the defaults: main menu mode, no customer, no visit and no transaction given, so
    // reading() falls back on the window's own transaction.
    QuotesWindow menu(context);
    menu.AjustaBotones();
    menu.show();
    EXPECT_FALSE(menu.btnConvertir->isVisible());
    // Closed by the conversion above, so it can no longer be modified, though it can still be
    // deleted.
    menu.select_id(300);
    menu.btnModificar->click();
    EXPECT_EQ(messages.last(), kCotizacionCerrada);
    messages.answer(true);
    menu.btnEliminar->click();
    EXPECT_EQ(messages.last(), kPreguntaEliminarCotizacion);
    EXPECT_EQ(menu.dsPedidos.rowCount(), 2);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES_DET"), "0");
    menu.close();
}

TEST_F(ListWindows, QuoteReopenedFromTheMenuSearchesItsArticles) {
    QuotesWindow menu(context);
    menu.AjustaBotones();
    menu.show();
    ASSERT_TRUE(menu.select_id(300));
    OpenedEditor opened;
    // With false only the article search is driven. Quotes have a search window of their own, so
    // the single name expected below differs from the one for orders.
    on_next_editor(opened, false);
    menu.btnModificar->click();
    EXPECT_EQ(opened.folio, "7");
    EXPECT_EQ(opened.windows, std::vector<QString>{"TfmBuscaArticuloCot"});
    EXPECT_EQ(menu.current_id(), 300);
    menu.close();
}

}  // namespace
}  // namespace velmor::client::sales
