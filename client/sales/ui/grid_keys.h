#pragma once
// Enter in the grids of the sales windows moves to the next cell: the next shown column, then the
// first of the next row; the last cell keeps it.
class QTableWidget;

namespace velmor::client::sales {

void move_to_next_cell(QTableWidget& grid);

}  // namespace velmor::client::sales
