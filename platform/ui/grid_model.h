#pragma once
// A table model over the rows of a query, with the grid column lists the windows set:
// "FIELD\tWIDTH\tTitle" per column, a "~" in the title breaking it into two lines, the width in
// characters. Every column of the query is kept, shown or not, so a window can read the ids of
// the current row. Clicking a title sorts by that column.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QAbstractTableModel>

#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

class QTableView;

namespace velmor::ui {

struct GridColumn {
    std::string field;   // alias of the query column, upper case
    int width = 10;      // characters
    std::string title;   // "~" breaks it into two lines
    std::string format;  // of numbers: "#,##0.00", "0.00", "#,##0"...; empty as cell_text
};

// Reads one column spec; std::invalid_argument when it has no field or its width is no number.
// Entries after the title (read-only and group marks of the lists) are ignored.
GridColumn parse_grid_column(std::string_view spec);
std::vector<GridColumn> parse_grid_columns(std::initializer_list<std::string_view> specs);
// Gives the named columns a display format; std::invalid_argument for a field not among them.
void set_grid_format(std::vector<GridColumn>& columns,
                     std::initializer_list<std::string_view> fields, std::string_view format);

// The title as the grid shows it.
QString grid_title(std::string_view title);

// One value of a row: NULL, or the column's value by its type.
using Cell = std::variant<std::monostate, std::int64_t, double, text::Decimal, text::Date,
                          text::Time, text::DateTime, std::string>;

// Text of a value as grids show it: dates "dd/mm/yyyy", times "hh:mm:ss", numbers with their
// scale, NULL empty.
std::string cell_text(const Cell& cell);
// A number in a display format: "," in the integer part groups thousands, the zeros after "."
// are the decimals (rounded half away from zero); other values as cell_text.
std::string cell_text(const Cell& cell, std::string_view format);

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit QueryModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

    // Reads every row of the opened statement and closes it. The columns whose field the query
    // does not have stay empty.
    void load(db::Statement& statement);
    // Opens the statement in its transaction and loads it.
    void open(db::Statement& statement);
    // Drops the rows (a closed dataset).
    void clear();
    bool is_empty() const { return rows_.empty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Stable sort by a shown column; NULL first. A negative column leaves the order alone.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const std::vector<GridColumn>& grid_columns() const { return columns_; }
    // Any column of the query by its alias; NULL when the row or the field does not exist.
    const Cell& value(int row, std::string_view field) const;
    std::optional<std::int64_t> int_value(int row, std::string_view field) const;
    std::string text_value(int row, std::string_view field) const;
    // First row whose field holds the id; -1 when none.
    int find_row(std::string_view field, std::int64_t id) const;

  private:
    int field_index(std::string_view field) const;

    std::vector<GridColumn> columns_;
    std::vector<int> shown_;  // query column of each grid column, -1 when absent
    std::vector<std::string> fields_;
    std::vector<std::vector<Cell>> rows_;
};

// Puts the model into the view: column widths from the specs (at least the title's), two-line
// titles, sorting by title click (the query's order until a title is clicked), whole-row
// selection, no editing.
void bind_grid(QTableView& view, QueryModel& model);

}  // namespace velmor::ui
