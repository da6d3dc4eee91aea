#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "sensors/zamrel_data_history.h"

// The data table's rows as numbers: time, voltage, current, formatted only
// when shown (2, 2 and 1 decimals). Monitor rows are not copied: a run of
// sample pairs is one span over the window's readings of the two histories,
// read in place, which it keeps alive; other rows (captured points) hold
// their own values.
class ZamrelTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Row = std::array<double, 3>;
  using Samples = std::shared_ptr<const DataHistory>;

  explicit ZamrelTableModel(QStringList headings, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rows for sample pairs first .. first + count - 1: the voltage sample's
  // time and value and the current sample's value (0 where it has none).
  void append_samples(const Samples& voltage, const Samples& current, int first, int count);
  void append_rows(const std::vector<Row>& rows);
  void append_row(const Row& row) { append_rows({row}); }
  void clear();
  Row row(int index) const;
  // The cell's text exactly as the table shows it.
  QString cell_text(int row, int column) const;

 private:
  struct Span {
    int first_row;
    int count;
    Samples voltage;  // null for rows of their own
    Samples current;
    int first_sample;
    std::size_t own_index;  // into own_rows_, for rows of their own
  };
  const Span& span_of(int row) const;
  void append_span(Span span);

  QStringList headings_;
  std::vector<Span> spans_;
  std::vector<Row> own_rows_;
  int rows_ = 0;
};
