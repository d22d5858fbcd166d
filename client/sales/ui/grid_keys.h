#pragma once
// Enter in the grids of the sales windows moves to the next cell: the next shown column, then the
// first of the next row; the last cell keeps it.
class QTableView;

namespace velmor::client::sales {

void move_to_next_cell(QTableView& grid);

}  // namespace velmor::client::sales
