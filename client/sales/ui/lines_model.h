#pragma once
// The order's or quote's lines as the grid shows them, over the editor: the texts of the
// columns, which cells take a typed value, and the typed value handed to the window to put
// through the editor's rule once the cell's editor has closed.
#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "client/sales/document_editor.h"
#include "platform/ui/grid_model.h"

namespace velmor::client::sales {

// The grid's column list: field, width in characters, title.
std::vector<ui::GridColumn> partidas_columns();
inline constexpr int kColUnidades = 3;
inline constexpr int kColPrecio = 4;
inline constexpr int kColDscto = 5;

class LinesModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit LinesModel(QObject* parent = nullptr);

    void set_editor(DocumentEditor* editor);
    // Every line read again.
    void reload();
    // After a captured line: only the lines after the last one shown are read and appended,
    // while the count agrees; else all of them.
    void append_captured();
    const std::vector<DocumentLine>& lines() const { return lines_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A typed units, price or discount: told through edited; the grid shows the stored value
    // until the rule has run.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  signals:
    void edited(std::int64_t line_id, int column, const QString& text);

  private:
    DocumentEditor* editor_ = nullptr;
    std::vector<DocumentLine> lines_;
    std::vector<QString> titles_;
};

}  // namespace velmor::client::sales
