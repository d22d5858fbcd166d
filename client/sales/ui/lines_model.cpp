/*
 * Holds a copy of the editor's lines for the grid and answers the view from it, so the copy is
 * only as fresh as the last reload or append_captured. Both add or drop rows at the end, which
 * keeps the grid's place. A typed value never enters the copy: setData sends it out through
 * edited, and it shows once the editor has applied it and the lines are read again.
 */
#include "client/sales/ui/lines_model.h"

#include <iterator>

#include "platform/ui/qtext.h"

namespace velmor::client::sales {
namespace {

using ui::q;

// Shared by data and setData, so that an unchanged edit is judged by exactly the text shown.
// Column 6 falls to the default, the net total.
QString cell(const DocumentLine& l, int column) {
    switch (column) {
        case 0:
            return q(l.clave);
        case 1:
            return q(l.articulo);
        case 2:
            return q(l.unidad_venta);
        case kColUnidades:
            return q(l.unidades.format(2));
        case kColPrecio:
            return q(l.precio_unitario.format(2));
        case kColDscto:
            return q(l.pctje_dscto.format(2));
        default:
            return q(l.total_neto.format(2));
    }
}

}  // namespace

std::vector<ui::GridColumn> partidas_columns() {
    return ui::parse_grid_columns({
        "CLAVE_ARTICULO\t16\tClave",
        "ARTICULO\t31\tArtículo",
        "UNIDAD_VENTA\t10\tU.m.",
        "UNIDADES\t12\tUnids.",
        "PRECIO_UNITARIO\t12\tP.Unit.",
        "PCTJE_DSCTO\t12\tDscto",
        "PRECIO_TOTAL_NETO\t12\tImporte",
    });
}

LinesModel::LinesModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const ui::GridColumn& c : partidas_columns())
        titles_.push_back(ui::grid_title(c.title));
}

// Empties the rows as well, so no line of the previous editor stays; reload fills them again.
void LinesModel::set_editor(DocumentEditor* editor) {
    beginResetModel();
    editor_ = editor;
    lines_.clear();
    endResetModel();
}

void LinesModel::reload() {
    if (!editor_)
        return;
    std::vector<DocumentLine> read = editor_->lines();
    const int before = static_cast<int>(lines_.size());
    const int after = static_cast<int>(read.size());
    // Rows kept in place keep the grid's current cell; the rest come or go at the end.
    if (after > before) {
        // With 3 rows shown and 5 read, rows 3 to 4 are announced as new; going from 5 to 3
        // announces the removal of the same rows.
        beginInsertRows({}, before, after - 1);
        lines_ = std::move(read);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        lines_ = std::move(read);
        endRemoveRows();
    } else {
        lines_ = std::move(read);
    }
    // The kept rows may hold other lines now: deleting the first of 3 moves the other two up while
    // row 2 is the one removed, so all remaining cells are announced as changed.
    if (after > 0)
        emit dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
}

void LinesModel::append_captured() {
    if (!editor_ || lines_.empty()) {
        reload();
        return;
    }
    std::vector<DocumentLine> added = editor_->lines_after(lines_.back().id);
    // Shown and added lines must make up the editor's count: 3 shown and 1 added need a count of
    // 4. Any other count means the shown rows no longer match, and all are read again.
    if (static_cast<int>(lines_.size() + added.size()) != editor_->line_count()) {
        reload();
        return;
    }
    if (added.empty())
        return;
    const int first = static_cast<int>(lines_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    lines_.insert(lines_.end(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    endInsertRows();
}

int LinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int LinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cell(lines_[index.row()], index.column());
    if (role == Qt::TextAlignmentRole && index.column() >= kColUnidades)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant LinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(titles_.size()))
        return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LinesModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int c = index.column();
    // Units can be edited whenever an editor is set; price and discount also need the editor's
    // consent.
    const bool editable =
        editor_ && (c == kColUnidades || (c == kColPrecio && editor_->price_editable()) ||
                    (c == kColDscto && editor_->discount_editable()));
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return editable ? flags | Qt::ItemIsEditable : flags;
}

bool LinesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() ||
        index.row() >= static_cast<int>(lines_.size()) || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A cell's editor closed on the value shown is no edit, as a committed editor that was
    // only passed through.
    const QString text = value.toString();
    // The comparison is by text: 5 typed over 5.00 differs and is sent on.
    if (text == cell(lines_[index.row()], index.column()))
        return false;
    // The line's id is sent, not its row, as rows can move on a reload. lines_ stays unchanged
    // here.
    emit edited(lines_[index.row()].id, index.column(), text);
    return true;
}

}  // namespace velmor::client::sales
