// The visit's windows offscreen on a small local database: the hub with the real order window,
// the article search and the quick capture opened by the order window, prices and stock and the
// consignee choice, answered through the message recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "client/sales/ui/notices.h"
#include "client/visit/ui/search_windows.h"
#include "client/visit/ui/visit_program.h"
#include "client/visit/ui/visit_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "sales_fixture.h"
#include "testing/local_database.h"
#include "testing/temp_dir.h"

namespace velmor::client::visit {
namespace {

using ui::testing::grab_to_png;
using ui::testing::on_next_modal;

// Each test gets its own database in its own temporary directory. Members are destroyed in reverse
// order, so dir, declared first, outlasts the context that uses the file in it.
class VisitWindowsTest : public ::testing::Test {
  protected:
    // The fixture must be loaded before the changes, since the updates work on its rows. They have
    // no WHERE, so each article gets the warehouse CENTRAL. Client 1 gains the consignees 101 and
    // 102, and one reason, 5, can be chosen for a visit without result.
    void SetUp() override {
        context.database = testkit::create_upgraded_local_database(dir.path() / "LOCAL.FDB");
        sales::testing::load_fixture(context.database);
        testkit::execute_all(
            context.database,
            {"UPDATE KXRUTA_CLIENTES SET ESTATUS = 'A', CONTACTO1 = 'Lupita', TELEFONO1 = "
             "'555-0101'",
             "UPDATE KXRUTA_ARTICULOS SET NOMBRE_ALMACEN_1 = 'CENTRAL', EXISTENCIA_ALM_1 = 3",
             "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) "
             "VALUES (5, 'Sin dinero', 'C')",
             "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, "
             "RFC_CURP, ES_DIR_PPAL) VALUES (101, 1, 'BODEGA', 'CALLE DOS 2', 'RFC2', 'N')",
             "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, "
             "RFC_CURP, ES_DIR_PPAL) VALUES (102, 1, 'SUCURSAL', 'CALLE TRES 3', 'RFC3', 'N')"});
        context.values.settings.AutCobros = "S";
        context.values.settings.UsarImpresora = "N";
        // A fixed operation date keeps the tests independent of the day they run.
        context.values.FechaOperacion = {{2026, 12, 19}, {}};
    }
    // Reads one number in a transaction of its own, so it sees only what the windows have
    // committed. No row or a null gives -1, which cannot be mistaken for a count of 0.
    std::int64_t committed(const std::string& sql) {
        db::Transaction t(context.database);
        db::Statement s(t, sql);
        s.open();
        return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
    }
    // setText replaces what the box held, and the Return key then goes through the window's own
    // key handling as if typed by the user.
    void type_and_enter(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    testkit::TempDir dir{"visitwin"};
    ClientContext context;
    ui::MessageRecorder messages;
};

TEST_F(VisitWindowsTest, HubTakesAnOrderThroughTheOrderWindowAndSavesTheVisit) {
    VisitWindows windows(context);
    VisitWindow& hub = windows.hub();
    // The client and the visit are set before showing, because the hub loads them then; 0 stands
    // for a visit not yet created.
    hub.hub().IdCliente = 1;
    hub.hub().IdVisita = 0;
    hub.show();
    EXPECT_EQ(hub.windowTitle(), QStringLiteral("Visita"));
    EXPECT_EQ(hub.dbNombre->text(), QStringLiteral("CLIENTE UNO"));
    EXPECT_EQ(hub.dbEstatus->currentText(), QStringLiteral("Activo"));
    EXPECT_TRUE(hub.CancelarYSalir->isEnabled());
    EXPECT_FALSE(hub.dbInefectiva->isChecked());
    EXPECT_EQ(hub.dbMotivo->count(), 2);  // blank and "Sin dinero"

    // The handler is set before the click, because the click does not return until the order
    // window has closed.
    on_next_modal([&](QWidget& w) {
        auto& pedido = dynamic_cast<sales::OrderWindow&>(w);
        // The text carries quantity and key together: 2 of AB12.
        type_and_enter(pedido.eClaveArt, QStringLiteral("2*AB12"));
        EXPECT_EQ(pedido.dbgArticulos->model()->rowCount(), 1);
        pedido.Guardar->click();
    });
    hub.NuevoPedido->click();
    // IdVisita was 0 before the hub was shown and is read again here, so the order must hang on
    // the visit created since. Finding it from another transaction also proves that saving
    // committed it.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS WHERE VISITA_ID = " +
                        std::to_string(hub.hub().IdVisita)),
              1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS"), 1);
    // Before tax it is 136.80; times 1.16 gives 158.688, shown as 158.69.
    EXPECT_EQ(hub.dbPedidosTotal->text(), QStringLiteral("158.69"));  // 2 × 80 × .855, with tax
    // With an order saved in it, the visit can no longer be cancelled.
    EXPECT_FALSE(hub.CancelarYSalir->isEnabled());

    // No collection: the mark and its reason are wanted.
    hub.GuardarVisita->click();
    EXPECT_EQ(messages.last(), std::string(kSinCobro));
    EXPECT_EQ(messages.shown().back().kind, ui::MessageKind::Information);
    EXPECT_TRUE(hub.isVisible());
    hub.dbInefectiva->click();
    EXPECT_TRUE(hub.dbInefectiva->isChecked());
    // The mark alone is not enough; the second attempt is stopped for the missing reason.
    hub.GuardarVisita->click();
    EXPECT_EQ(messages.last(), std::string(kIndiqueMotivo));
    hub.dbMotivo->setCurrentIndex(1);
    // Setting the index from code does not emit activated, so the test emits it as a user's pick
    // would. Index 1 is "Sin dinero", after the blank.
    emit hub.dbMotivo->activated(1);
    QTest::keyClicks(hub.dbObservaciones, QStringLiteral("Volver el lunes"));
    hub.resize(1280, 800);
    grab_to_png(hub, "client_visita");
    hub.GuardarVisita->click();
    EXPECT_FALSE(hub.isVisible());
    // One query checks the mark, the reason, the remarks and the end time together, so all of them
    // must be in the same row.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE INEFECTIVA = 'S' AND "
                        "MOTIVO_INEFECTIVA_ID = 5 AND OBSERVACIONES = 'Volver el lunes' AND "
                        "HORA_FIN IS NOT NULL"),
              1);
}

TEST_F(VisitWindowsTest, HubRefusesToCloseAndCancelLeavesNoVisit) {
    VisitWindows windows(context);
    VisitWindow& hub = windows.hub();
    hub.hub().IdCliente = 1;
    hub.hub().IdVisita = 0;
    hub.show();
    hub.close();
    EXPECT_TRUE(hub.isVisible());  // the close box does not leave a visit
    hub.NuevoCobro->click();       // no collection window in this program: nothing
    EXPECT_TRUE(messages.texts().empty());
    // The way out that does work: the hub closes and no visit row is left committed.
    hub.CancelarYSalir->click();
    EXPECT_FALSE(hub.isVisible());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 0);
}

TEST_F(VisitWindowsTest, OrderWindowSearchesPicksAndCapturesSeveral) {
    VisitWindows windows(context);
    // The test holds the visit's transaction itself, in place of the hub, and hands it to the
    // order window.
    db::Transaction visit(context.database);
    sales::OrderWindow& pedido = windows.pedido();
    pedido.prepare(visit, 0, 1, 0, TransactionMode::Visita);
    pedido.show();
    // Several articles hold "CLA": the search, whose Enter on the grid inserts the current row.
    on_next_modal([&](QWidget& w) {
        auto& s = dynamic_cast<ArticleSearchWindow&>(w);
        EXPECT_EQ(s.objectName(), QStringLiteral("TfmBuscaArticulo"));
        // "5*O" was typed in the order: the search opens with the text after the quantity already
        // in its box and has run with it, finding 4 articles.
        EXPECT_EQ(s.eNombreArt->text(), QStringLiteral("O"));
        EXPECT_EQ(s.dbComponentes->model()->rowCount(), 4);
        EXPECT_TRUE(s.lblAlmacen1->isVisible());
        // A second search inside the window narrows the list to one row, which becomes current, so
        // the warehouse label shows the name given in SetUp.
        type_and_enter(s.eNombreArt, QStringLiteral("clav"));
        EXPECT_EQ(s.dbComponentes->model()->rowCount(), 1);
        EXPECT_EQ(s.dbeAlmacen1->text(), QStringLiteral("CENTRAL"));
        s.resize(1024, 700);
        grab_to_png(s, "client_buscar_articulo");
        s.dbComponentes->setFocus();
        QTest::keyClick(s.dbComponentes, Qt::Key_Return);
        // If the pick failed, the window would stay open and the test would hang in its modal
        // loop; rejecting it lets the checks below fail instead.
        if (s.isVisible())
            s.reject();
    });
    type_and_enter(pedido.eNombreArt, QStringLiteral("5*O"));
    ASSERT_EQ(pedido.dbgArticulos->model()->rowCount(), 1);
    EXPECT_EQ(pedido.dbgArticulos->model()->index(0, 0).data().toString(), QStringLiteral("CL20"));
    // The 5 typed before the search must survive it and end up in the line. Only "5." is compared,
    // so the number of decimals does not matter.
    EXPECT_EQ(pedido.dbgArticulos->model()->index(0, sales::kColUnidades).data().toString().left(2),
              QStringLiteral("5."));

    // Quick capture: quantities typed for two articles, one of them already in the order.
    context.values.settings.CapturaRapida = "X";  // any value but "N"
    // Starts at -1, which no column length equals, so the check at the end fails if no editor is
    // found.
    int quantity_length = -1;
    on_next_modal([&](QWidget& w) {
        auto& s = dynamic_cast<ArticleSearchWindow&>(w);
        EXPECT_EQ(s.objectName(), QStringLiteral("TfmBuscaArticulo1"));
        QAbstractItemModel* m = s.dbComponentes->model();
        const int cantidad = m->columnCount() - 1;
        EXPECT_EQ(m->headerData(cantidad, Qt::Horizontal).toString(), QStringLiteral("Cantidad"));
        // Rows are found by article key and not by position, so the test does not depend on the
        // query's order.
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString clave = m->data(m->index(r, 0)).toString();
            if (clave == QStringLiteral("AB12")) {
                EXPECT_TRUE(m->setData(m->index(r, cantidad), QStringLiteral("3")));
            } else if (clave == QStringLiteral("CL20")) {
                EXPECT_TRUE(m->setData(m->index(r, cantidad), QStringLiteral("5")));
            }
            // The first column must stay read-only: only the quantity can be edited.
            EXPECT_FALSE(m->flags(m->index(r, 0)) & Qt::ItemIsEditable);
        }
        // The quantity's editor takes what the article's quantity column holds.
        s.dbComponentes->edit(m->index(0, cantidad));
        // The cell editor is a child of the grid's viewport and has no name to find it by, so the
        // visible line edit is taken. Escape closes it without changing the quantity.
        for (QLineEdit* e : s.dbComponentes->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) {
                quantity_length = e->maxLength();
                QTest::keyClick(e, Qt::Key_Escape);
            }
        grab_to_png(s, "client_captura_rapida");
        s.Seleccionar->click();
        if (s.isVisible())
            s.reject();
    });
    // "%" alone matches any name, so the capture lists both articles wanted.
    type_and_enter(pedido.eNombreArt, QStringLiteral("%"));
    // CL20 was already in the order with 5, so the captured 5 is added to its line, making 10, and
    // does not open another. AB12 is new and becomes the second line.
    ASSERT_EQ(pedido.dbgArticulos->model()->rowCount(), 2);
    EXPECT_EQ(pedido.dbgArticulos->model()->index(0, sales::kColUnidades).data().toString().left(3),
              QStringLiteral("10."));
    EXPECT_EQ(pedido.dbgArticulos->model()->index(1, 0).data().toString(), QStringLiteral("AB12"));
    // Compared with the length of the database column itself, so a change of either the limit or
    // the column shows up here.
    EXPECT_EQ(quantity_length, testkit::column_length(visit, "KXRUTA_ARTICULOS", "UNIDADES"));
    pedido.editor()->Cerrar(sales::ask_agent);
    pedido.hide();
}

TEST_F(VisitWindowsTest, EveryInputTakesWhatItsColumnHolds) {
    VisitWindows windows(context);
    VisitWindow& hub = windows.hub();
    // A plain text edit has no maximum length to ask for, so 500 characters are put in and the
    // ones that remain are counted.
    hub.dbObservaciones->setPlainText(QString(500, QLatin1Char('x')));
    const int observaciones = static_cast<int>(hub.dbObservaciones->toPlainText().size());
    // One input with the length it takes and the column it is measured against; input serves to
    // name the culprit when a check fails.
    struct Row {
        const char* input;
        int taken;
        const char* table;
        const char* column;
        bool at_most = false;  // a search text, cut shorter than the column
    } rows[] = {
        {"dbObservaciones", observaciones, "KXRUTA_VISITAS", "OBSERVACIONES"},
        {"Edit1", windows.busca_articulo().eClaveArt->maxLength(), "KXRUTA_ARTICULOS",
         "CLAVE_ARTICULO_PRINCIPAL"},
        {"eNombreArt", windows.busca_articulo().eNombreArt->maxLength(), "KXRUTA_ARTICULOS",
         "NOMBRE", true},
        {"dbeClaArt", windows.precios().dbeClaArt->maxLength(), "KXRUTA_ARTICULOS",
         "CLAVE_ARTICULO_PRINCIPAL"},
        {"dbeNombreArt", windows.precios().dbeNombreArt->maxLength(), "KXRUTA_ARTICULOS", "NOMBRE",
         true},
        {"dbConsig", windows.consignatarios().dbConsig->lineEdit()->maxLength(),
         "KXRUTA_DIRS_CLIENTES", "NOMBRE_CONSIG"},
    };
    db::Transaction t(context.database);
    t.start();
    for (const Row& r : rows) {
        const int holds = testkit::column_length(t, r.table, r.column);
        // A length of 0 or less would make the comparison below meaningless, so a wrong table or
        // column name stops the test here.
        ASSERT_GT(holds, 0) << r.table << "." << r.column;
        // Search texts may be shorter than the column but not longer; the other inputs must match
        // it exactly, so they neither cut a value nor take one that will not fit.
        if (r.at_most)
            EXPECT_LE(r.taken, holds) << r.input;
        else
            EXPECT_EQ(r.taken, holds) << r.input;
    }
}

TEST_F(VisitWindowsTest, PricesAndConsignees) {
    VisitWindows windows(context);
    db::Transaction visit(context.database);
    PriceLookupWindow& precios = windows.precios();
    // The lookup is made before showing, since the window's opening step does nothing without it.
    precios.prepare(visit, 1);
    precios.show();
    EXPECT_EQ(precios.windowTitle(), QStringLiteral("Precios y existencias"));
    // On opening nothing is listed yet and the focus waits in the key box.
    EXPECT_EQ(precios.wwDBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(precios.focusWidget(), precios.dbeClaArt);
    // A name that finds nothing says so; "Agregar" without a row asks for one and stays open.
    type_and_enter(precios.dbeNombreArt, QStringLiteral("zzz"));
    // Compares the whole list, so this must also be the first message: opening the window said
    // nothing.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(sales::kSinArticulos)});
    precios.Agregar->click();
    EXPECT_EQ(messages.last(), std::string(sales::kSeleccioneArticulo));
    EXPECT_FALSE(precios.nombre());
    type_and_enter(precios.dbeNombreArt, QStringLiteral("%"));
    EXPECT_EQ(precios.wwDBGrid1->model()->rowCount(), 5);
    // Ticking the box searches nothing by itself; it takes effect with the "Buscar" click below.
    precios.cbImptoEnPrecio->setChecked(true);
    // The key box was emptied by the Enter in the name box, so "Buscar", which uses both boxes,
    // goes by the name alone. Lower case "mart" finds MARTILLO.
    precios.dbeNombreArt->setText(QStringLiteral("mart"));
    precios.btnBuscar->click();
    ASSERT_EQ(precios.wwDBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(precios.wwDBGrid1->model()->data(precios.wwDBGrid1->model()->index(0, 7)).toString(),
              QStringLiteral("116.00"));
    // The single row found became current, so its warehouse name is shown without a click.
    EXPECT_EQ(precios.dbeAlmacen1->text(), QStringLiteral("CENTRAL"));
    grab_to_png(precios, "client_precios_existencias");
    precios.Agregar->click();
    ASSERT_TRUE(precios.nombre());
    EXPECT_EQ(*precios.nombre(), "MARTILLO");

    // The consignee choice: "Cancelar" after choosing another keeps the one handed in.
    on_next_modal([&](QWidget& w) {
        auto& c = dynamic_cast<ConsigneeChoiceWindow&>(w);
        EXPECT_EQ(c.dbConsig->currentText(), QStringLiteral("BODEGA"));
        EXPECT_EQ(c.lblRfc->text(), QStringLiteral("R.F.C.:RFC2"));
        c.dbConsig->setCurrentText(QStringLiteral("SUCURSAL"));
        // The window reads the combo's text when this signal comes, not the index sent with it, so
        // the text has to be set first.
        emit c.dbConsig->activated(1);
        EXPECT_EQ(c.lblCalle->text(), QStringLiteral("CALLE TRES 3"));
        grab_to_png(c, "client_consignatarios");
        c.Cancelar->click();
        if (c.isVisible())
            c.reject();
    });
    // SUCURSAL was shown but not accepted, so the 101 handed in comes back.
    EXPECT_EQ(windows.consignatarios().choose(visit, 1, 101), 101);
    on_next_modal([&](QWidget& w) {
        auto& c = dynamic_cast<ConsigneeChoiceWindow&>(w);
        c.dbConsig->setCurrentText(QStringLiteral("SUCURSAL"));
        emit c.dbConsig->activated(1);
        c.Aceptar->click();
    });
    // The same window is used again. It starts from 101 anew, and "Aceptar" now gives back
    // SUCURSAL's id.
    EXPECT_EQ(windows.consignatarios().choose(visit, 1, 101), 102);
}

}  // namespace
}  // namespace velmor::client::visit
