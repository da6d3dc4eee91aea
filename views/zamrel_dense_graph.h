#pragma once

#include <qcustomplot.h>

#include <vector>

// A graph line for histories of millions of samples. It draws what the
// adaptive sampling of QCPGraph draws, one pixel column at a time, but finds
// each column's smallest and largest value from a summary of fixed blocks of
// samples that grows with the data, so a redraw costs about the number of
// pixel columns instead of the number of samples. Nothing is left out: every
// sample still counts for the extent of its column.
class ZamrelDenseGraph : public QCPGraph {
  Q_OBJECT

 public:
  ZamrelDenseGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

 protected:
  void getOptimizedLineData(QVector<QCPGraphData>* line_data, const QCPGraphDataContainer::const_iterator& begin,
                            const QCPGraphDataContainer::const_iterator& end) const override;
  void getOptimizedScatterData(QVector<QCPGraphData>* scatter_data, QCPGraphDataContainer::const_iterator begin,
                               QCPGraphDataContainer::const_iterator end) const override;

 private:
  struct Column {
    int first;  // index of the column's first sample
    int last;   // index of its last sample
    double min;
    double max;
  };

  // Splits [begin, end) into pixel columns; false when the data is too sparse
  // for columns to pay off.
  bool columns(const QCPGraphDataContainer::const_iterator& begin, const QCPGraphDataContainer::const_iterator& end,
               std::vector<Column>& out) const;
  void update_summary() const;
  void extent(int first, int last, double& lo, double& hi) const;

  static constexpr int kBlock = 64;
  // Per block of kBlock samples from the start of the data: smallest and
  // largest value. Rebuilt when the data no longer starts where it did.
  mutable std::vector<double> block_min_;
  mutable std::vector<double> block_max_;
  mutable double summary_first_key_ = 0;
};
