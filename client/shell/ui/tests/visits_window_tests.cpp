/*
 * Checks the list of visits for one operation date against rows inserted by SetUp. The rows
 * include cases that must be left out and one whose reason is unknown, so the tests cover the
 * joins as well as the date filter and the sorting. The window reads the date when it is shown,
 * which is why the tests change it in the context before calling show.
 */
#include "client/shell/ui/visits_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "client/shell/tests/window_fixture.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

class VisitsWindowTest : public testing::StartedClient {
  protected:
    void SetUp() override {
        StartedClient::SetUp();
        execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'Abarrotes Lupita')");
        execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2, 'Miscelánea El Sol')");
        execute(
            "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) "
            "VALUES (5, 'Sin dinero', 'C')");
        execute(
            "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) "
            "VALUES (6, 'Tiene surtido', 'P')");
        // Started at 11:00, 09:15 and 10:00 on the 19th; one of another day; one of a
        // customer who is not in the table.
        visit(10, 2, "2026-12-19", "11:00:00", "11:20:00", "S", 5, "N", 0, "0.00", "350.50");
        visit(11, 1, "2026-12-19", "09:15:00", "09:40:00", "N", 0, "S", 6, "120.00", "0.00");
        // Reason 77 has no row in the reasons table, yet the visit itself must still be listed.
        visit(12, 2, "2026-12-19", "10:00:00", "10:05:00", "S", 77, "S", 6, "0.00", "0.00");
        visit(13, 1, "2026-12-18", "08:00:00", "08:30:00", "N", 0, "N", 0, "10.00", "10.00");
        visit(14, 99, "2026-12-19", "12:00:00", "12:10:00", "N", 0, "N", 0, "1.00", "1.00");
        context.values.FechaOperacion = {{2026, 12, 19}, {}};
    }
    // The first flag and reason concern collections and go to INEFECTIVA and its reason, the
    // second pair concerns orders and goes to INEFECTIVA2. Swapping the pairs would still compile,
    // as their types are the same.
    void visit(int id, int customer, const char* date, const char* start, const char* end,
               const char* no_collection, int reason_c, const char* no_order, int reason_p,
               const char* collected, const char* ordered) {
        execute(
            "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, HORA_INICIO, "
            "HORA_FIN, INEFECTIVA, MOTIVO_INEFECTIVA_ID, INEFECTIVA2, MOTIVO_INEFECTIVA2_ID, "
            "COBROS_TOTAL, PEDIDOS_TOTAL) VALUES (" +
            std::to_string(id) + ", " + std::to_string(customer) + ", '" + date + "', '" + start +
            "', '" + end + "', '" + no_collection + "', " + std::to_string(reason_c) + ", '" +
            no_order + "', " + std::to_string(reason_p) + ", " + collected + ", " + ordered + ")");
    }
    void execute(const std::string& sql) { StartedClient::execute(sql); }
    // Reads one column from top to bottom as displayed text, so comparing it checks the row order
    // and the formatting together.
    QStringList column(const ui::QueryModel& model, int c) {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.data(model.index(r, c)).toString();
        return texts;
    }
};

TEST_F(VisitsWindowTest, VisitsOfTheOperationDateInTheOrderTheyStarted) {
    VisitsWindow window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Visitas"));
    EXPECT_EQ(window.lblFechaOperacion->text(), QStringLiteral("Fecha de operación: 19/12/2026"));
    const ui::QueryModel& model = window.visits;
    ASSERT_EQ(model.rowCount(), 3);  // not the other day, not the unknown customer
    EXPECT_EQ(column(model, 1),
              (QStringList{"Abarrotes Lupita", "Miscelánea El Sol", "Miscelánea El Sol"}));
    // The visits were inserted as 10, 11, 12 but started at 11:00, 09:15 and 10:00, so the rows
    // must come out as 11, 12, 10.
    EXPECT_EQ(column(model, 2), (QStringList{"09:15:00", "10:00:00", "11:00:00"}));
    EXPECT_EQ(column(model, 4), (QStringList{"N", "S", "S"}));
    EXPECT_EQ(column(model, 7), (QStringList{"0.00", "0.00", "350.50"}));
    // The unknown reason gives an empty text and does not remove the visit.
    EXPECT_EQ(column(model, 8), (QStringList{"", "", "Sin dinero"}));  // reason 77 unknown
    EXPECT_EQ(column(model, 9), (QStringList{"Tiene surtido", "Tiene surtido", ""}));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Cobros $"));

    EXPECT_EQ(window.grid->currentIndex().row(), 0);
    window.Siguiente->click();
    window.Siguiente->click();
    // The third step has nowhere to go: with three rows the second one already reached row 2,
    // visit 10, and the selection stays there.
    window.Siguiente->click();
    EXPECT_EQ(model.int_value(window.grid->currentIndex().row(), "VISITA_ID"), 10);
    window.Anterior->click();
    EXPECT_EQ(model.int_value(window.grid->currentIndex().row(), "VISITA_ID"), 12);
    ui::testing::grab_to_png(window, "client_visitas");

    window.Inicio->click();
    EXPECT_FALSE(window.isVisible());
    // Closing releases the rows and the transaction, while the window itself can be shown again.
    EXPECT_TRUE(window.visits.is_empty());
    EXPECT_FALSE(window.transaction().is_active());

    // A day without visits.
    context.values.FechaOperacion = {{2026, 12, 20}, {}};
    window.show();
    EXPECT_EQ(window.visits.rowCount(), 0);
    // Stepping through an empty list must do nothing and raise no message.
    window.Siguiente->click();
    window.close();
    EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
}  // namespace velmor::client
