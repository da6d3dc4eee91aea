/*
 * Builds each export row from two parallel lists.
 */
#include "export/zamrel_button_table.h"

void ZamrelButtonTable::row(std::size_t index, std::vector<std::optional<double>>& cells) {
  // Replaces old cells; index must be below row_count().
  cells.assign({voltage_[index], current_[index]});
}
