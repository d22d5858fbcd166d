/*
 * Loads a small temporary table through the query grid and compares what comes out: texts, typed
 * values, formats and sort order. The fixture fills the table before each test, and a query's rows
 * then go into a model built from the parsed column specs. Number formats are also tested alone,
 * on cells built by hand without a database. The last test binds the model to a real view and
 * clicks its titles, so sorting is driven the way a user drives it.
 */
#include "platform/ui/grid_model.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "platform/ui/testing/window_test.h"
#include "testing/temp_database.h"

namespace velmor::ui {
namespace {

class GridModel : public ::testing::Test {
  protected:
    void SetUp() override {
        database.execute_immediate(
            "CREATE TABLE T (ID INTEGER, NOMBRE VARCHAR(40), IMPORTE NUMERIC(15,2), FECHA DATE, "
            "HORA TIME)");
        db::Transaction tr(database);
        tr.execute(
            "INSERT INTO T VALUES (1, 'Abarrotes Lupita', 100.00, '2026-12-19', '08:30:00')");
        tr.execute("INSERT INTO T VALUES (2, 'Zapatería Cruz', 9.50, '2026-12-18', '09:05:10')");
        tr.execute("INSERT INTO T VALUES (3, 'Miscelánea Sol', 10.00, NULL, NULL)");
        tr.execute("INSERT INTO T VALUES (4, NULL, NULL, '2026-12-01', '07:00:00')");
        // load() reads in a transaction of its own, which sees these rows only once they are
        // committed.
        tr.commit();
    }

    // Statement and transaction are locals that are gone on return, so what a test reads
    // afterwards has to be held by the model.
    void load(QueryModel& model) {
        db::Transaction tr(database);
        db::Statement st(tr, "SELECT ID, NOMBRE, IMPORTE, FECHA, HORA FROM T ORDER BY ID");
        model.open(st);
    }

    // Reads the rows in the model's current order, so the same call shows the effect of a sort.
    // NULL and a field missing from the query both come out as an empty text.
    QStringList column_texts(const QueryModel& model, int column) {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.data(model.index(r, column)).toString();
        return texts;
    }

    testkit::TempDatabase temp;
    // Bound to temp, so it must be declared after it.
    db::Attachment& database = temp.attachment();
    // The position in this list is the column number the tests use: 0 is NOMBRE, 1 is IMPORTE. The
    // list differs from the query on purpose: ID is selected but has no spec, and NO_EXISTE has a
    // spec but is not selected.
    std::vector<GridColumn> columns = parse_grid_columns({
        "NOMBRE\t25\tCliente",
        "IMPORTE\t11\tCobros~$",
        "FECHA\t11\tFecha",
        "HORA\t10\tHora Ini",
        "NO_EXISTE\t5\tX",
    });
};

TEST_F(GridModel, RowsTextsAndHiddenColumns) {
    QueryModel model(columns);
    load(model);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Cobros\n$"));
    EXPECT_EQ(column_texts(model, 0),
              (QStringList{"Abarrotes Lupita", "Zapatería Cruz", "Miscelánea Sol", ""}));
    EXPECT_EQ(column_texts(model, 1), (QStringList{"100.00", "9.50", "10.00", ""}));
    EXPECT_EQ(column_texts(model, 2), (QStringList{"19/12/2026", "18/12/2026", "", "01/12/2026"}));
    EXPECT_EQ(column_texts(model, 3), (QStringList{"08:30:00", "09:05:10", "", "07:00:00"}));
    EXPECT_EQ(column_texts(model, 4), (QStringList{"", "", "", ""}));  // field not in the query
    // The id is not shown but can be read.
    EXPECT_EQ(model.int_value(2, "ID"), 3);
    // Row 3 is the one with ID 4, whose IMPORTE is NULL, so there is no number to return.
    EXPECT_EQ(model.int_value(3, "importe"), std::nullopt);
    EXPECT_EQ(model.text_value(1, "NOMBRE"), "Zapatería Cruz");
    // The result is a row index, not the value looked for: ID 4 stands at index 3. A value not
    // found gives -1.
    EXPECT_EQ(model.find_row("ID", 4), 3);
    EXPECT_EQ(model.find_row("ID", 99), -1);
    model.clear();
    EXPECT_TRUE(model.is_empty());
}

// Halves round away from zero: 1234567.005 gives .01 at two decimals, and the double 2.5 gives 3,
// where rounding to even would give 2. An empty format keeps the decimals of the value, and text,
// NULL and dates ignore a number format.
TEST(GridFormat, NumbersInTheColumnsFormatOthersAsTheyAre) {
    struct Case {
        Cell cell;
        const char* format;
        const char* text;
    } cases[] = {
        {text::Decimal::parse_or_throw("1234567.005"), "#,##0.00", "1,234,567.01"},
        {text::Decimal::parse_or_throw("-2.00000"), "#,##0.00", "-2.00"},
        {text::Decimal::parse_or_throw("80.000000"), "0.00", "80.00"},
        {text::Decimal::parse_or_throw("1234.5"), "#,##0", "1,235"},
        {std::int64_t{12345}, "#,##0", "12,345"},
        {std::int64_t{7}, "#,##0.00", "7.00"},
        {2.5, "#,##0", "3"},
        {text::Decimal::parse_or_throw("2.50000"), "", "2.50000"},
        {std::string("ABC"), "#,##0.00", "ABC"},
        {std::monostate{}, "#,##0.00", ""},
        {text::Date{2026, 12, 19}, "#,##0", "19/12/2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell_text(c.cell, c.format), c.text) << c.format << " " << c.text;

    std::vector<GridColumn> columns = parse_grid_columns({"ID\t5\tId", "IMPORTE\t9\tImporte"});
    // The field is found whatever its case, and columns not named keep their empty format. An
    // unknown field throws instead of being skipped.
    set_grid_format(columns, {"importe"}, "#,##0.00");
    EXPECT_EQ(columns[1].format, "#,##0.00");
    EXPECT_EQ(columns[0].format, "");
    EXPECT_THROW(set_grid_format(columns, {"OTRO"}, "#,##0"), std::invalid_argument);
}

TEST_F(GridModel, ColumnFormatShowsItsNumbersAndKeepsTheValues) {
    set_grid_format(columns, {"IMPORTE"}, "#,##0");
    QueryModel model(columns);
    load(model);
    // 9.50 is shown as 10, the same text as the 10.00 below it, while the stored value keeps its
    // decimals.
    EXPECT_EQ(column_texts(model, 1), (QStringList{"100", "10", "10", ""}));
    EXPECT_EQ(model.text_value(1, "IMPORTE"), "9.50");
}

TEST_F(GridModel, TitleClickSortsByValueAndKeepsTheCurrentRow) {
    QueryModel model(columns);
    load(model);
    QTableView view;
    bind_grid(view, model);
    view.resize(900, 300);
    view.show();
    // Binding keeps the query's order.
    EXPECT_EQ(model.int_value(0, "ID"), 1);
    view.selectRow(2);  // ID 3
    QHeaderView* header = view.horizontalHeader();
    // The section position is relative to the header's viewport, so the click goes there and not
    // to the header itself. The point lies 4 pixels inside the section.
    const auto click_title = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, 4));
    };
    click_title(1);
    // Numbers by value, NULL first; text order would put 10.00 before 9.50.
    EXPECT_EQ(column_texts(model, 1), (QStringList{"", "9.50", "10.00", "100.00"}));
    EXPECT_EQ(model.int_value(view.currentIndex().row(), "ID"), 3);
    // A second click on the same title reverses the order, which moves NULL from the first row to
    // the last.
    click_title(1);
    EXPECT_EQ(column_texts(model, 1), (QStringList{"100.00", "10.00", "9.50", ""}));
    // A title not clicked before starts ascending, although the previous column was left
    // descending.
    click_title(2);
    EXPECT_EQ(column_texts(model, 2), (QStringList{"", "01/12/2026", "18/12/2026", "19/12/2026"}));

    // Widths follow the specs, and no title is narrower than its text.
    EXPECT_GT(view.columnWidth(0), view.columnWidth(3));
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < model.columnCount(); ++c) {
        // A title such as "Cobros\n$" is drawn on two lines, so the column has to fit its widest
        // line and not the whole text.
        for (const QString& line : model.headerData(c, Qt::Horizontal).toString().split('\n'))
            EXPECT_GE(view.columnWidth(c), metrics.horizontalAdvance(line)) << c;
    }
    testing::grab_to_png(view, "ui_grid");
}

}  // namespace
}  // namespace velmor::ui
