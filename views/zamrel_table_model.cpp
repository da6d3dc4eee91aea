/*
 * Keeps the rows as numbers and answers the view's queries from them, wrapping each change of the
 * row set in its begin and end calls so that attached views stay in step.
 */
#include "views/zamrel_table_model.h"

#include "texts/zamrel_number_format.h"

namespace {
// Indexed by column, so its length must match the three values of a row.
constexpr int kDecimals[3] = {2, 2, 1};
}

ZamrelTableModel::ZamrelTableModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

int ZamrelTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ZamrelTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QString ZamrelTableModel::cell_text(int row, int column) const {
  // Neither index is checked here; data() does that before it calls.
  return format_fixed(rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                         kDecimals[column]);
}

QVariant ZamrelTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= 3) return {};
  if (role == Qt::DisplayRole) return cell_text(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

QVariant ZamrelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings_.size()) {
    return headings_[section];
  }
  return {};
}

void ZamrelTableModel::append_rows(const std::vector<Row>& rows) {
  // An empty batch would announce a last row before its first.
  if (rows.empty()) return;
  const int first = rowCount();
  // Both ends are inclusive: two rows added to five are announced as 5 to 6.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  endInsertRows();
}

void ZamrelTableModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}
