#pragma once

#include <qcustomplot.h>

#include <QStringList>
#include <vector>

// A small table in a box at the top right corner of an axes, inside it:
// rows of cells, the first column a label and the others right-aligned
// values; a row with fewer cells lets its last cell run to the end. With
// `right_to_left` the columns run from the right, the label first. It keeps
// its corner while the axes rescale.
class ZamrelCornerTable : public QCPAbstractItem {
  Q_OBJECT

 public:
  ZamrelCornerTable(QCPAxisRect* rect, std::vector<QStringList> rows, bool right_to_left);

  const std::vector<QStringList>& rows() const { return rows_; }
  // The box in canvas pixels, as it is drawn.
  QRectF box() const;

  double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;

 protected:
  void draw(QCPPainter* painter) override;

 private:
  // Column widths and the row height for `metrics`.
  std::vector<double> column_widths(const QFontMetricsF& metrics) const;

  QCPAxisRect* rect_;
  std::vector<QStringList> rows_;
  bool right_to_left_;
  QFont font_;
};
