/*
 * Shows a list of article ids as grid rows, reading their data in pages of 50 when a row is first
 * asked for. A new list drops the old pages and leaves empty slots; reading a cell turns its row
 * into a page and a place in it, and a missing page is fetched and kept. Sorting by a column
 * instead loads the rows whole into the base model, and the accessors then answer from there until
 * the next list is shown.
 */
#include "client/sales/article_rows.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace velmor::client::sales {

namespace {

// Cells are returned by reference, so the empty one has to outlive the call.
const ui::Cell kNull{};

bool is_number(const ui::Cell& cell) {
    return std::holds_alternative<std::int64_t>(cell) || std::holds_alternative<double>(cell) ||
           std::holds_alternative<text::Decimal>(cell);
}

// Turns the three numeric kinds of cell into a decimal, a double with two places; a text or empty
// cell gives nullopt.
std::optional<text::Decimal> amount_of(const ui::Cell& cell) {
    if (const auto* d = std::get_if<text::Decimal>(&cell))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&cell))
        return text::Decimal::from_int(*i);
    if (const auto* f = std::get_if<double>(&cell))
        return text::Decimal::from_double(*f, 2);
    return std::nullopt;
}

}  // namespace

QVariant article_cell_data(const ui::GridColumn& column, const ui::Cell& cell, int role) {
    const bool stock = column.field.starts_with("EXISTENCIA_ALM_");
    const bool amount = stock || column.field == "PRECIO_NETO";
    if (role == Qt::TextAlignmentRole)
        return amount || is_number(cell)
                   ? QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (!amount)
        return QString::fromStdString(ui::cell_text(cell, column.format));
    const std::optional<text::Decimal> v = amount_of(cell);
    // A negative price is left blank, but negative stock is a real amount and is shown.
    if (!v || (!stock && v->is_negative()))
        return QString();
    return QString::fromStdString(v->rescaled(2).format(2, true));
}

// The rows of one page as the database gave them, and where each position's article is among
// them (-1: no longer in the catalogue).
struct ArticleRows::Page {
    // Holds rows without grid columns of its own, since its cells are read by field name.
    ui::QueryModel rows{{}};
    std::vector<int> row_of;
};

ArticleRows::ArticleRows(std::vector<ui::GridColumn> columns)
    : ui::QueryModel(std::move(columns)) {}

// Defined here because destroying pages_ needs the complete Page, which the header only declares.
ArticleRows::~ArticleRows() = default;

void ArticleRows::show(db::Transaction& transaction, const std::string& select_list,
                       std::vector<std::int64_t> ids, AllRows all_rows) {
    if (sorted_) {
        sorted_ = false;
        ui::QueryModel::clear();
    }
    beginResetModel();
    // The prepared statement depends on the transaction and the select list alone, so a new search
    // with the same two keeps it.
    if (transaction_ != &transaction || select_list_ != select_list)
        fetch_.reset();
    transaction_ = &transaction;
    select_list_ = select_list;
    ids_ = std::move(ids);
    all_rows_ = std::move(all_rows);
    // Clearing first matters: resizing alone would keep pages read for the previous ids.
    pages_.clear();
    // Rounds up: 120 ids give (120 + 49) / 50 = 3 pages, and no ids give none.
    pages_.resize((ids_.size() + kPage - 1) / kPage);
    endResetModel();
}

int ArticleRows::rowCount(const QModelIndex& parent) const {
    if (sorted_)
        return ui::QueryModel::rowCount(parent);
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant ArticleRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ui::GridColumn& column = grid_columns()[static_cast<std::size_t>(index.column())];
    try {
        return article_cell_data(column, value(index.row(), column.field), role);
    } catch (const db::Error&) {
        return {};  // painting goes on; the window's own reads of the row report the error
    }
}

void ArticleRows::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount())
        return;
    if (!sorted_) {
        if (!all_rows_)
            return;
        // Set before loading, so that the row accessors already answer from the base while
        // all_rows_ fills this same model. Later clicks skip the load and just sort again.
        sorted_ = true;
        all_rows_(*this);
    }
    ui::QueryModel::sort(column, order);
}

// The number must be that of an existing slot; value checks the row before it calls here.
const ArticleRows::Page& ArticleRows::page(int number) const {
    std::unique_ptr<Page>& slot = pages_[static_cast<std::size_t>(number)];
    if (slot)
        return *slot;
    // The statement has kPage placeholders whatever the page, so it is prepared once and serves
    // them all.
    if (!fetch_) {
        std::string sql =
            "SELECT " + select_list_ + " FROM KXRUTA_ARTICULOS A WHERE A.ARTICULO_ID IN (?";
        for (int i = 1; i < kPage; ++i)
            sql += ", ?";
        fetch_ = std::make_unique<db::Statement>(*transaction_, sql + ")");
    }
    const std::size_t first = static_cast<std::size_t>(number) * kPage;
    const std::size_t count = std::min<std::size_t>(kPage, ids_.size() - first);
    // A short last page sets fewer parameters: with 120 ids, page 2 starts at 100 and sets 20, and
    // the other 30 must not keep ids of an earlier page.
    fetch_->clear_params();
    for (std::size_t i = 0; i < count; ++i)
        fetch_->set(static_cast<unsigned>(i), ids_[first + i]);
    auto p = std::make_unique<Page>();
    p->rows.open(*fetch_);
    // IN promises no order, so each id is looked up among the rows that came back.
    for (std::size_t i = 0; i < count; ++i)
        p->row_of.push_back(p->rows.find_row("ARTICULO_ID", ids_[first + i]));
    // Stored only once complete: if the read throws, the slot stays empty and the next call tries
    // again.
    slot = std::move(p);
    return *slot;
}

const ui::Cell& ArticleRows::value(int row, std::string_view field) const {
    if (sorted_)
        return ui::QueryModel::value(row, field);
    if (row < 0 || row >= rowCount())
        return kNull;
    // Row 73 is place 23 of page 1.
    const Page& p = page(row / kPage);
    const int r = p.row_of[static_cast<std::size_t>(row % kPage)];
    return r < 0 ? kNull : p.rows.value(r, field);
}

// Doubles and texts give nullopt, as do empty cells.
std::optional<std::int64_t> ArticleRows::int_value(int row, std::string_view field) const {
    const ui::Cell& cell = value(row, field);
    if (const auto* i = std::get_if<std::int64_t>(&cell))
        return *i;
    if (const auto* d = std::get_if<text::Decimal>(&cell))
        return d->to_int();
    return std::nullopt;
}

std::string ArticleRows::text_value(int row, std::string_view field) const {
    return ui::cell_text(value(row, field));
}

int ArticleRows::find_row(std::string_view field, std::int64_t id) const {
    if (sorted_)
        return ui::QueryModel::find_row(field, id);
    // Answered from the ids without touching the database, so a row can be found whose article has
    // since left the catalogue. Another field is compared row by row and may fetch every page.
    if (text::ascii_upper(field) == "ARTICULO_ID") {
        const auto found = std::find(ids_.begin(), ids_.end(), id);
        return found == ids_.end() ? -1 : static_cast<int>(found - ids_.begin());
    }
    for (int r = 0; r < rowCount(); ++r)
        if (int_value(r, field) == id)
            return r;
    return -1;
}

}  // namespace velmor::client::sales
