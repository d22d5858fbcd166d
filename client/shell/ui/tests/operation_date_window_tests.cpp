/*
 * Checks which ways of leaving the date window change the operation date. The button and Enter
 * store the selected day, while the close box keeps the old one. One window is shown several times
 * in each test, so reloading the calendar from the stored date is covered too.
 */
#include "client/shell/ui/operation_date_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "client/shell/tests/window_fixture.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

using OperationDateWindowTest = testing::StartedClient;

TEST_F(OperationDateWindowTest, InicioTakesTheChosenDayAndTheCloseBoxKeepsTheDate) {
    context.values.FechaOperacion = {{2026, 12, 19}, {10, 30, 0, 0}};
    OperationDateWindow window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Fecha de operación"));
    EXPECT_EQ(window.calendar->selectedDate(), QDate(2026, 12, 19));
    ui::testing::grab_to_png(window, "client_fecha_operacion");

    // Leaving with "Inicio" untouched keeps the day.
    window.Inicio->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(context.values.FechaOperacion.date, (text::Date{2026, 12, 19}));

    // A day of next month is accepted.
    window.show();
    window.calendar->setSelectedDate(QDate(2027, 1, 5));
    window.Inicio->click();
    // The whole value is compared here, time included: the 10:30 the test began with must be gone.
    EXPECT_EQ(context.values.FechaOperacion, (text::DateTime{{2027, 1, 5}, {}}));

    // The close box leaves the date as it was.
    window.show();
    EXPECT_EQ(window.calendar->selectedDate(), QDate(2027, 1, 5));
    window.calendar->setSelectedDate(QDate(2027, 2, 1));
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(context.values.FechaOperacion.date, (text::Date{2027, 1, 5}));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(OperationDateWindowTest, EnterOnTheCalendarOrOnInicioTakesTheChosenDay) {
    OperationDateWindow window(context);
    // An ASSERT that fails in here leaves only the lambda, and the test goes on to its next line.
    // The window must be active before setFocus, or the focus check fails.
    const auto enter_on = [&window](QWidget* target, QDate day) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.calendar->setSelectedDate(day);
        target->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
    };
    // The calendar's days are drawn by a table view inside it, which is where a user's keys
    // arrive; it is found by type among the children.
    enter_on(window.calendar->findChild<QTableView*>(), QDate(2027, 3, 9));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(context.values.FechaOperacion, (text::DateTime{{2027, 3, 9}, {}}));
    enter_on(window.Inicio, QDate(2027, 4, 2));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(context.values.FechaOperacion.date, (text::Date{2027, 4, 2}));
}

}  // namespace
}  // namespace velmor::client
