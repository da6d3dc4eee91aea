/*
 * Maps table rows to numbers and formats them when a view asks. Appended rows become spans, sorted
 * by first_row and without holes; row() finds the span by binary search and reads either the two
 * histories or own_rows_. Both kinds of append go through append_span(), which keeps rows_ equal
 * to the end of the last span.
 */
#include "table/zamrel_table_model.h"

#include <algorithm>

#include "texts/zamrel_number_format.h"

namespace {
constexpr int kDecimals[3] = {2, 2, 1};
}

ZamrelTableModel::ZamrelTableModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

int ZamrelTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ZamrelTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Needs 0 <= row < rows_: the first span starts at row 0, so there is one before the upper bound.
// With spans starting at 0, 100 and 105, row 102 finds 105 and steps back to 100.
const ZamrelTableModel::Span& ZamrelTableModel::span_of(int row) const {
  auto it = std::upper_bound(spans_.begin(), spans_.end(), row, [](int r, const Span& s) { return r < s.first_row; });
  return *(it - 1);
}

ZamrelTableModel::Row ZamrelTableModel::row(int index) const {
  const Span& span = span_of(index);
  if (!span.voltage) return own_rows_[span.own_index + static_cast<std::size_t>(index - span.first_row)];
  // Row 105 of a span with first_row 100 and first_sample 40 is sample 45.
  const auto k = static_cast<std::size_t>(span.first_sample + (index - span.first_row));
  const double current = k < span.current->value.size() ? span.current->value[k] : 0.0;
  return {span.voltage->time[k], span.voltage->value[k], current};
}

QString ZamrelTableModel::cell_text(int r, int column) const {
  return format_number(row(r)[static_cast<std::size_t>(column)], kDecimals[column]);
}

QVariant ZamrelTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= 3) return {};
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

void ZamrelTableModel::append_span(Span span) {
  // rows_ must change between this call and endInsertRows(), so that views told of the new rows
  // find a matching count.
  beginInsertRows({}, rows_, rows_ + span.count - 1);
  Span* last = spans_.empty() ? nullptr : &spans_.back();
  // A span that continues the last one joins it, so a run of hours stays a
  // handful of spans.
  if (last && span.voltage && last->voltage == span.voltage && last->current == span.current &&
      last->first_sample + last->count == span.first_sample) {
    last->count += span.count;
  } else if (last && !span.voltage && !last->voltage) {
    // Own rows are only added at the end of own_rows_, so two such runs in succession are adjacent
    // there too and the first own_index serves both.
    last->count += span.count;
  } else {
    spans_.push_back(std::move(span));
  }
  rows_ = spans_.back().first_row + spans_.back().count;
  endInsertRows();
}

void ZamrelTableModel::append_samples(const Samples& voltage, const Samples& current, int first, int count) {
  if (count <= 0 || !voltage || !current) return;
  append_span(Span{rows_, count, voltage, current, first, 0});
}

void ZamrelTableModel::append_rows(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  const std::size_t own_index = own_rows_.size();
  own_rows_.insert(own_rows_.end(), rows.begin(), rows.end());
  append_span(Span{rows_, static_cast<int>(rows.size()), nullptr, nullptr, 0, own_index});
}

void ZamrelTableModel::clear() {
  beginResetModel();
  // This also releases the model's hold on the histories.
  spans_.clear();
  own_rows_.clear();
  rows_ = 0;
  endResetModel();
}
