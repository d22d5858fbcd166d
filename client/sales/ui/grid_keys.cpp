/*
 * Steps the grid's current cell forward past hidden columns and row ends; with no current cell,
 * row -1 becomes 0 and column -1 advances to 0, so the search starts top left.
 */
#include "client/sales/ui/grid_keys.h"

#include <QTableView>

namespace velmor::client::sales {

void move_to_next_cell(QTableView& grid) {
    const QAbstractItemModel& model = *grid.model();
    int row = std::max(grid.currentIndex().row(), 0);
    int column = grid.currentIndex().column();
    do {
        if (++column >= model.columnCount()) {
            if (row + 1 >= model.rowCount())
                return;
            ++row;
            column = 0;
        }
    } while (grid.isColumnHidden(column));
    grid.setCurrentIndex(model.index(row, column));
}

}  // namespace velmor::client::sales
