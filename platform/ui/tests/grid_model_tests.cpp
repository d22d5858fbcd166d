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
        tr.commit();
    }

    void load(QueryModel& model) {
        db::Transaction tr(database);
        db::Statement st(tr, "SELECT ID, NOMBRE, IMPORTE, FECHA, HORA FROM T ORDER BY ID");
        model.open(st);
    }

    QStringList column_texts(const QueryModel& model, int column) {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.data(model.index(r, column)).toString();
        return texts;
    }

    testkit::TempDatabase temp;
    db::Attachment& database = temp.attachment();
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
    EXPECT_EQ(model.int_value(3, "importe"), std::nullopt);
    EXPECT_EQ(model.text_value(1, "NOMBRE"), "Zapatería Cruz");
    EXPECT_EQ(model.find_row("ID", 4), 3);
    EXPECT_EQ(model.find_row("ID", 99), -1);
    model.clear();
    EXPECT_TRUE(model.is_empty());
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
    const auto click_title = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, 4));
    };
    click_title(1);
    // Numbers by value, NULL first; text order would put 10.00 before 9.50.
    EXPECT_EQ(column_texts(model, 1), (QStringList{"", "9.50", "10.00", "100.00"}));
    EXPECT_EQ(model.int_value(view.currentIndex().row(), "ID"), 3);
    click_title(1);
    EXPECT_EQ(column_texts(model, 1), (QStringList{"100.00", "10.00", "9.50", ""}));
    click_title(2);
    EXPECT_EQ(column_texts(model, 2), (QStringList{"", "01/12/2026", "18/12/2026", "19/12/2026"}));

    // Widths follow the specs, and no title is narrower than its text.
    EXPECT_GT(view.columnWidth(0), view.columnWidth(3));
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < model.columnCount(); ++c) {
        for (const QString& line : model.headerData(c, Qt::Horizontal).toString().split('\n'))
            EXPECT_GE(view.columnWidth(c), metrics.horizontalAdvance(line)) << c;
    }
    testing::grab_to_png(view, "ui_grid");
}

}  // namespace
}  // namespace velmor::ui
