/*
 * Loads the rows of a database statement into memory and presents them to a Qt table view as text,
 * with sorting, titles and column widths. Column specs are parsed into GridColumn entries, and
 * load() matches their fields to the statement's aliases and stores the result in shown_, which
 * data() and sort() use to get from a view column to a stored field. Rows keep all fetched fields,
 * so code can look up by name values that have no column. Cells stay typed until displayed, which
 * lets numbers and dates sort by value. Columns are fixed at construction, and bind_grid sizes a
 * view from them without needing loaded rows.
 */
#include "platform/ui/grid_model.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <stdexcept>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include "platform/text/ascii.h"

namespace velmor::ui {
namespace {

QString from_utf8(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string upper(std::string_view text) {
    return text::ascii_upper(text);
}

Cell read_cell(const db::Statement& st, unsigned i) {
    // NULL is settled first, so the getters below are dereferenced only for fields that hold a
    // value.
    if (st.is_null(i))
        return std::monostate{};
    switch (st.columns()[i].type) {
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
            return *st.get_int64(i);
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            return *st.get_double(i);
        case db::ColumnType::Numeric:
            return *st.get_decimal(i);
        case db::ColumnType::Date:
            return *st.get_date(i);
        case db::ColumnType::Time:
            return *st.get_time(i);
        case db::ColumnType::Timestamp:
            return *st.get_datetime(i);
        case db::ColumnType::Boolean:
            // Stored as text, so a Boolean is aligned and sorted as text, with N before S.
            return std::string(*st.get_bool(i) ? "S" : "N");
        case db::ColumnType::Blob:
            // Binary content is not loaded; the cell looks the same as a NULL.
            return std::monostate{};
        case db::ColumnType::Text:
        case db::ColumnType::TextBlob:
            break;
    }
    return st.get_text(i).value_or(std::string());
}

// Decides three things at once: whether a format applies, whether the cell is right-aligned, and
// whether cells of different types compare by value.
bool is_number(const Cell& cell) {
    return std::holds_alternative<std::int64_t>(cell) || std::holds_alternative<double>(cell) ||
           std::holds_alternative<text::Decimal>(cell);
}

// Order of two values of one column; NULL first, numbers by value.
bool cell_less(const Cell& a, const Cell& b) {
    // Cells of different types are ordered by their alternative's position in Cell, unless both
    // are numbers. NULL comes first only as long as monostate stands ahead of the other
    // alternatives.
    if (a.index() != b.index()) {
        if (is_number(a) && is_number(b)) {
            auto as_double = [](const Cell& c) {
                if (const auto* i = std::get_if<std::int64_t>(&c))
                    return static_cast<double>(*i);
                if (const auto* d = std::get_if<text::Decimal>(&c))
                    return d->to_double();
                return std::get<double>(c);
            };
            return as_double(a) < as_double(b);
        }
        return a.index() < b.index();
    }
    // Both cells hold the same alternative here, so std::get cannot throw. Two NULLs must compare
    // as not less, otherwise the order would be invalid for the sort.
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return false;
            else
                return x < std::get<T>(b);
        },
        a);
}

// A lasting object, because value() returns a reference and needs something to refer to when there
// is no such cell.
const Cell kNull{};

}  // namespace

// Reads "field<tab>width<tab>title", where width and title may be left off. For example "name",
// "20" and "Full~name" give the field NAME, twenty characters wide, with a title on two lines.
GridColumn parse_grid_column(std::string_view spec) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = spec.find('\t', start);
        // With no further tab, substr gets npos and takes the rest. Empty pieces are kept, so
        // positions do not shift.
        parts.push_back(spec.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    GridColumn column;
    column.field = upper(parts[0]);
    if (column.field.empty())
        throw std::invalid_argument("grid column without a field: " + std::string(spec));
    if (parts.size() > 1) {
        const std::string_view width = parts[1];
        const auto [end, ec] =
            std::from_chars(width.data(), width.data() + width.size(), column.width);
        // The whole piece must be a number: "12a" stops early and an empty piece gives an error
        // code, so both throw. A spec without this piece keeps the default width of GridColumn.
        if (ec != std::errc() || end != width.data() + width.size() || column.width < 0)
            throw std::invalid_argument("grid column width is not a number: " + std::string(spec));
    }
    // Without a title piece the upper-cased field name is shown; a title piece that is present but
    // empty gives an empty title.
    column.title = parts.size() > 2 ? std::string(parts[2]) : column.field;
    return column;
}

std::vector<GridColumn> parse_grid_columns(std::initializer_list<std::string_view> specs) {
    std::vector<GridColumn> columns;
    columns.reserve(specs.size());
    for (std::string_view spec : specs)
        columns.push_back(parse_grid_column(spec));
    return columns;
}

void set_grid_format(std::vector<GridColumn>& columns,
                     std::initializer_list<std::string_view> fields, std::string_view format) {
    // An unknown field throws, which exposes a misspelt name early. Fields listed before it have
    // already received the format by then.
    for (std::string_view field : fields) {
        const auto c = std::find_if(columns.begin(), columns.end(),
                                    [&](const GridColumn& g) { return g.field == upper(field); });
        if (c == columns.end())
            throw std::invalid_argument("no grid column " + std::string(field));
        c->format = std::string(format);
    }
}

// A tilde marks a line break in a title. Headers and the width calculation in bind_grid both use
// this function, so they agree on the lines.
QString grid_title(std::string_view title) {
    QString shown = from_utf8(title);
    shown.replace(QLatin1Char('~'), QLatin1Char('\n'));
    return shown;
}

std::string cell_text(const Cell& cell) {
    // Doubles are rounded to six decimals and keep their zeros, so 0.1 + 0.2 shows as 0.300000.
    // Decimals show the scale they were stored with. NULL gives empty text.
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>)
                return text::Decimal::from_double(x, 6).to_string();
            else if constexpr (std::is_same_v<T, text::Decimal>)
                return x.to_string();
            else if constexpr (std::is_same_v<T, text::Date>)
                return text::format_ddmmyyyy(x);
            else if constexpr (std::is_same_v<T, text::Time>)
                return text::format_hhmmss(x);
            else if constexpr (std::is_same_v<T, text::DateTime>)
                return text::format_ddmmyyyy(x.date) + " " + text::format_hhmmss(x.time);
            else
                return x;
        },
        cell);
}

std::string cell_text(const Cell& cell, std::string_view format) {
    if (format.empty() || !is_number(cell))
        return cell_text(cell);
    // Only the comma before the point and the zeros after it matter. "#,##0.00" means grouping and
    // two decimals, so 1234.5 becomes 1,234.50; a format without a point means no decimals.
    const std::size_t point = format.find('.');
    const bool grouping = format.substr(0, point).find(',') != std::string_view::npos;
    const int decimals =
        point == std::string_view::npos
            ? 0
            : static_cast<int>(std::count(format.begin() + static_cast<std::ptrdiff_t>(point),
                                          format.end(), '0'));
    text::Decimal value;
    if (const auto* i = std::get_if<std::int64_t>(&cell))
        value = text::Decimal::from_int(*i);
    else if (const auto* d = std::get_if<double>(&cell))
        value = text::Decimal::from_double(*d, 6);
    else
        value = std::get<text::Decimal>(cell);
    return value.format(decimals, grouping);
}

// Each column starts at -1, meaning no field behind it, and shows empty cells. The size is taken
// from columns_ because the parameter has already been moved from, which requires columns_ to be
// declared ahead of shown_.
QueryModel::QueryModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), shown_(columns_.size(), -1) {}

// Expects an opened statement and closes it on success and on failure. Everything between
// beginResetModel and endResetModel is hidden from views, so both paths must reach the end call.
void QueryModel::load(db::Statement& statement) {
    beginResetModel();
    rows_.clear();
    fields_.clear();
    for (const db::Column& c : statement.columns())
        fields_.push_back(upper(c.alias));
    // A column whose field is absent from the result gets -1 and stays empty; it is not an error.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        shown_[i] = field_index(columns_[i].field);
    try {
        while (statement.fetch()) {
            std::vector<Cell> row;
            row.reserve(fields_.size());
            for (unsigned i = 0; i < fields_.size(); ++i)
                row.push_back(read_cell(statement, i));
            rows_.push_back(std::move(row));
        }
    } catch (...) {
        // A failed fetch leaves an empty model instead of half a result, and the views are told
        // before the error goes on to the caller.
        rows_.clear();
        endResetModel();
        statement.close();
        throw;
    }
    statement.close();
    endResetModel();
}

void QueryModel::open(db::Statement& statement) {
    // Opening comes before the reset, so if it throws, the model still holds its earlier rows.
    statement.open();
    load(statement);
}

// The field names and the column mapping stay, so only the rows disappear.
void QueryModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a cell has no children, and Qt asks for them by passing a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int field = shown_[static_cast<std::size_t>(index.column())];
    const Cell& cell =
        field < 0 ? kNull
                  : rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(field)];
    if (role == Qt::DisplayRole)
        return from_utf8(
            cell_text(cell, columns_[static_cast<std::size_t>(index.column())].format));
    // Alignment follows each cell's own type and not the column, so a NULL among numbers keeps the
    // default.
    if (role == Qt::TextAlignmentRole && is_number(cell))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return grid_title(columns_[static_cast<std::size_t>(section)].title);
}

void QueryModel::sort(int column, Qt::SortOrder order) {
    // A column of -1 arrives when the sort indicator is cleared. The rows then stay in their
    // present order, as the fetched order is not kept.
    if (column < 0 || column >= columnCount())
        return;
    const int field = shown_[static_cast<std::size_t>(column)];
    if (field < 0)
        return;
    const auto f = static_cast<std::size_t>(field);
    // Must come before the rows move, so that views can save their selection and current cell as
    // persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::size_t> order_of(rows_.size());
    std::iota(order_of.begin(), order_of.end(), std::size_t{0});
    // Sorts row numbers and leaves rows_ untouched, since the comparison still reads from it.
    // Descending swaps the arguments instead of negating the result, which keeps the order valid
    // and leaves equal rows in their earlier sequence; NULL then comes last.
    std::stable_sort(order_of.begin(), order_of.end(), [&](std::size_t a, std::size_t b) {
        return order == Qt::AscendingOrder ? cell_less(rows_[a][f], rows_[b][f])
                                           : cell_less(rows_[b][f], rows_[a][f]);
    });
    std::vector<int> new_row(rows_.size());
    std::vector<std::vector<Cell>> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i = 0; i < order_of.size(); ++i) {
        // Builds the inverse map. If order_of is {2, 0, 1}, old row 2 goes to place 0, so new_row
        // becomes {1, 2, 0}.
        new_row[order_of[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[order_of[i]]));
    }
    rows_ = std::move(sorted);
    // Points each saved index at its row's new place, so a selected record stays selected after it
    // moves. This has to finish before layoutChanged is sent.
    const QModelIndexList old_indexes = persistentIndexList();
    QModelIndexList new_indexes;
    new_indexes.reserve(old_indexes.size());
    for (const QModelIndex& i : old_indexes)
        new_indexes.push_back(index(new_row[static_cast<std::size_t>(i.row())], i.column()));
    changePersistentIndexList(old_indexes, new_indexes);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Matches without regard to ASCII case, since aliases were upper-cased on loading. If two aliases
// are equal, the first one wins.
int QueryModel::field_index(std::string_view field) const {
    const std::string wanted = upper(field);
    const auto it = std::find(fields_.begin(), fields_.end(), wanted);
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

// A missing row or field reads as NULL and does not throw. The reference points into rows_, so do
// not hold it across load() or clear().
const Cell& QueryModel::value(int row, std::string_view field) const {
    const int f = field_index(field);
    if (row < 0 || row >= rowCount() || f < 0)
        return kNull;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(f)];
}

std::optional<std::int64_t> QueryModel::int_value(int row, std::string_view field) const {
    const Cell& cell = value(row, field);
    if (const auto* i = std::get_if<std::int64_t>(&cell))
        return *i;
    if (const auto* d = std::get_if<text::Decimal>(&cell))
        return d->to_int();
    return std::nullopt;
}

std::string QueryModel::text_value(int row, std::string_view field) const {
    // Uses the plain text without the column's display format, so no thousands separators are
    // added.
    return cell_text(value(row, field));
}

int QueryModel::find_row(std::string_view field, std::int64_t id) const {
    const int f = field_index(field);
    if (f < 0)
        return -1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Only integer cells can match; a Decimal of equal value is passed over. The result is the
        // first match in the current order and can change after a sort.
        const auto* i = std::get_if<std::int64_t>(&rows_[r][static_cast<std::size_t>(f)]);
        if (i && *i == id)
            return static_cast<int>(r);
    }
    return -1;
}

void bind_grid(QTableView& view, QueryModel& model) {
    // The view does not take ownership, so the model must outlive it or be owned elsewhere. It is
    // set first because the width calls below need the columns to exist.
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.verticalHeader()->setVisible(false);
    QHeaderView* header = view.horizontalHeader();
    header->setSortIndicatorClearable(true);
    // Enabling sorting at once sorts by the section the indicator shows. Setting it to none
    // beforehand keeps the order in which the rows were fetched.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics text_metrics(view.font());
    const QFontMetrics title_metrics(header->font());
    const int padding = 2 * text_metrics.averageCharWidth() + 8;
    for (int c = 0; c < model.columnCount(); ++c) {
        const GridColumn& column = model.grid_columns()[static_cast<std::size_t>(c)];
        // The wider of the spec width and the title wins. With an average character of 7 pixels, a
        // width of 10 gives 70; a title 60 wide with a height of 16 gives 76, so the column is 76
        // plus a padding of 22, or 98.
        const int by_spec = column.width * text_metrics.averageCharWidth();
        int by_title = 0;
        for (const QString& line : grid_title(column.title).split(QLatin1Char('\n')))
            by_title = std::max(by_title, title_metrics.horizontalAdvance(line));
        // Room for the sort arrow beside the title.
        view.setColumnWidth(c, std::max(by_spec, by_title + title_metrics.height()) + padding);
    }
}

}  // namespace velmor::ui
