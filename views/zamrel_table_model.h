#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <vector>

// The data table's rows as numbers: time, voltage, current. A cell is
// formatted only when it is shown (2, 2 and 1 decimals), so a run of hours
// costs three doubles a row, not three strings.
class ZamrelTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Row = std::array<double, 3>;

  explicit ZamrelTableModel(QStringList headings, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void append_rows(const std::vector<Row>& rows);
  void append_row(const Row& row) { append_rows({row}); }
  void clear();
  const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
  // The cell's text exactly as the table shows it.
  QString cell_text(int row, int column) const;

 private:
  QStringList headings_;
  std::vector<Row> rows_;
};
