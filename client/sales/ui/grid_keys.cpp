#include "client/sales/ui/grid_keys.h"

#include <QTableWidget>

namespace velmor::client::sales {

void move_to_next_cell(QTableWidget& grid) {
    int row = std::max(grid.currentRow(), 0);
    int column = grid.currentColumn();
    do {
        if (++column >= grid.columnCount()) {
            if (row + 1 >= grid.rowCount())
                return;
            ++row;
            column = 0;
        }
    } while (grid.isColumnHidden(column));
    grid.setCurrentCell(row, column);
}

}  // namespace velmor::client::sales
