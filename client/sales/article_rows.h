#pragma once
// The grids of the article windows: stock and prices shown as amounts, and the article search's
// rows, which are the articles the index found, in its order, read from the database a page at a
// time as the grid or the window asks for them. A title click sorts every row as the grids do.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/grid_model.h"

namespace velmor::client::sales {

// A cell of an article grid: stock (EXISTENCIA_ALM_n) and the price (PRECIO_NETO) as "#,##0.00",
// right-aligned, a price of -1 (none in the list) empty; every other column as the grids show it.
QVariant article_cell_data(const ui::GridColumn& column, const ui::Cell& cell, int role);

// Read the rows through this class: the base's own row accessors see the rows only once sorted.
class ArticleRows : public ui::QueryModel {
  public:
    using AllRows = std::function<void(ui::QueryModel&)>;
    explicit ArticleRows(std::vector<ui::GridColumn> columns);
    ~ArticleRows() override;

    // The rows of these articles in this order: the select list (which holds A.ARTICULO_ID)
    // over KXRUTA_ARTICULOS A in the transaction. all_rows loads the same rows into a model, in
    // the search's own statement, for sorting.
    void show(db::Transaction& transaction, const std::string& select_list,
              std::vector<std::int64_t> ids, AllRows all_rows);
    bool is_empty() const { return rowCount() == 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const ui::Cell& value(int row, std::string_view field) const;
    std::optional<std::int64_t> int_value(int row, std::string_view field) const;
    std::string text_value(int row, std::string_view field) const;
    int find_row(std::string_view field, std::int64_t id) const;

    static constexpr int kPage = 50;

  private:
    struct Page;
    const Page& page(int number) const;

    db::Transaction* transaction_ = nullptr;
    std::string select_list_;
    std::vector<std::int64_t> ids_;
    AllRows all_rows_;
    bool sorted_ = false;  // the rows are the base's, loaded whole and sorted
    mutable std::unique_ptr<db::Statement> fetch_;
    mutable std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace velmor::client::sales
