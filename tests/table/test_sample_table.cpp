#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "support/driver/table_driver.h"
#include "support/settle_events.h"
#include "support/window_fixture.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

class SampleTable : public WindowTest {
 protected:
  void SetUp() override { make_app(); }
  ZamrelSampleTable* table() const { return win->widgets().data_table; }
  ZamrelTableDriver table_driver() const { return ZamrelTableDriver(*win); }
  void add_rows(int count) {
    std::vector<ZamrelTableModel::Row> rows;
    for (int k = 0; k < count; ++k) {
      const double n = table_driver().row_count() + k;
      rows.push_back({0.04 * n, 3.3 - 0.001 * n, -12.5 + n});
    }
    table_driver().append_rows(rows);
  }
  QImage viewport_image() const { return table()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QRect cell(int row, int column) const { return table()->visualRect(table()->model()->index(row, column)); }
  // The bounding box of the pixels that differ from the background.
  static QRect ink(const QImage& image, const QRect& area, QRgb background) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }
  // The cell's text as the general text layout draws it, centred in the cell.
  QRect reference_ink(const QRect& cell, const QString& text) const {
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(table()->font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 0), cell.size()), Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.end();
    return ink(image, image.rect(), qRgb(255, 255, 255)).translated(cell.topLeft());
  }
  void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at = cell(row, 1).center();
    const QPointF global = table()->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(table()->viewport(), &press);
    QCoreApplication::sendEvent(table()->viewport(), &release);
  }
  std::vector<int> selected_rows() const { return table_driver().selected_rows(); }
};

TEST_F(SampleTable, EveryRowInViewShowsItsNumbersCentredOnTheGridAndTheSelectionInItsColours) {
  add_rows(500);
  table_driver().scroll_to_bottom();
  table_driver().select_row(497);
  ASSERT_TRUE(settle_events()) << "the table never finished its layout";
  const QImage image = viewport_image();
  const QRgb white = qRgb(255, 255, 255);
  const QRgb grid = qRgb(0xde, 0xe2, 0xe6);
  const QRgb highlight = qRgb(0x2c, 0x7b, 0xe5);
  const int rows_in_view = table()->viewport()->height() / table()->row_height();
  ASSERT_GE(rows_in_view, 20);
  for (int row = 500 - rows_in_view; row < 500; ++row) {
    SCOPED_TRACE(row);
    const bool selected = row == 497;
    for (int column = 0; column < 3; ++column) {
      const QRect box = cell(row, column);
      ASSERT_TRUE(image.rect().contains(box));
      // The grid runs along the cell's right and bottom edges.
      EXPECT_EQ(image.pixel(box.right() + 1, box.center().y()), grid);
      EXPECT_EQ(image.pixel(box.center().x(), box.bottom() + 1), grid);
      const QRgb face = selected ? highlight : white;
      EXPECT_EQ(image.pixel(box.left() + 1, box.top() + 1), face);
      // The number has the ink the general text layout gives it, at the same place.
      const QRect drawn = ink(image, box, face);
      const QRect expected = reference_ink(box, table_driver().cell_text(row, column));
      ASSERT_FALSE(drawn.isEmpty());
      EXPECT_LE(std::abs(drawn.left() - expected.left()), 1) << table_driver().cell_text(row, column).toStdString();
      EXPECT_LE(std::abs(drawn.right() - expected.right()), 1);
      EXPECT_LE(std::abs(drawn.top() - expected.top()), 1);
      EXPECT_LE(std::abs(drawn.bottom() - expected.bottom()), 1);
      // Dark text on white, light text on the highlight.
      int darkest = 255, lightest = 0;
      for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
          darkest = std::min(darkest, qGray(image.pixel(x, y)));
          lightest = std::max(lightest, qGray(image.pixel(x, y)));
        }
      }
      if (selected)
        EXPECT_GT(lightest, 230);
      else
        EXPECT_LT(darkest, 60);
    }
  }
  // Below the last row of a short table the viewport is plain.
  table_driver().clear();
  add_rows(3);
  ASSERT_TRUE(settle_events());
  const QImage few = viewport_image();
  EXPECT_TRUE(ink(few,
                  QRect(0, 3 * table()->row_height() + 1, few.width(), few.height() - 3 * table()->row_height() - 1),
                  white)
                  .isEmpty());
}

TEST_F(SampleTable, ANumberWiderThanItsCellStaysInsideItCutWithAnEllipsis) {
  // Every number fits the column as the window sets it; the user may
  // narrow it by its heading.
  table()->setColumnWidth(1, 50);
  const auto draw_row = [&](double voltage) {
    table_driver().clear();
    table_driver().append_row({1.5, voltage, 2.5});
    EXPECT_TRUE(settle_events()) << voltage;
    return viewport_image();
  };
  const QImage plain = draw_row(1.0);
  const QImage huge = draw_row(1e300);
  const QString text = table_driver().cell_text(0, 1);
  ASSERT_GT(table()->fontMetrics().horizontalAdvance(text), cell(0, 1).width()) << "the case needs a wide number";
  const QRgb white = qRgb(255, 255, 255);
  // The neighbouring cells are drawn exactly as beside a short number.
  for (int column : {0, 2}) {
    const QRect box = cell(0, column).adjusted(0, 0, 1, 1);  // with the grid lines
    EXPECT_EQ(huge.copy(box), plain.copy(box)) << "column " << column;
  }
  // In its own cell: the digits that fit inside the text margins, then an
  // ellipsis, where the general text layout puts them.
  const QRect own = cell(0, 1);
  const QRect drawn = ink(huge, own, white);
  ASSERT_FALSE(drawn.isEmpty());
  const int margin = table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table()) + 1;
  const QString elided = table()->fontMetrics().elidedText(text, Qt::ElideRight, own.width() - 2 * margin);
  ASSERT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
  const QRect expected = reference_ink(own, elided);
  EXPECT_LE(std::abs(drawn.left() - expected.left()), 1);
  EXPECT_LE(std::abs(drawn.right() - expected.right()), 1);
  EXPECT_GT(drawn.left(), own.left());
  EXPECT_LT(drawn.right(), own.right());
}

TEST_F(SampleTable, ClicksShiftClicksAndArrowKeysSelectWholeRows) {
  add_rows(100);
  table_driver().scroll_to_bottom();
  ASSERT_TRUE(settle_events()) << "the table never finished its layout";
  click(90);
  EXPECT_EQ(selected_rows(), (std::vector<int>{90}));
  click(93, Qt::ShiftModifier);
  EXPECT_EQ(selected_rows(), (std::vector<int>{90, 91, 92, 93}));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(table(), &down);
  EXPECT_EQ(selected_rows(), (std::vector<int>{94}));
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QCoreApplication::sendEvent(table(), &home);
  EXPECT_EQ(selected_rows(), (std::vector<int>{0}));
  // The current row was scrolled into view.
  EXPECT_EQ(table()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(table()->indexAt(cell(0, 2).center()), table()->model()->index(0, 2));
  EXPECT_FALSE(table()->indexAt(QPoint(5, -3)).isValid());
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

TEST_F(SampleTable, TheScrollBarRepaintsOnlyWhenItsSliderMoves) {
  QScrollBar* bar = table()->verticalScrollBar();
  add_rows(20000);
  table_driver().scroll_to_bottom();
  ASSERT_TRUE(settle_events()) << "the table never finished its first paints";
  PaintCounter paints(bar);
  // Rows of a long run come in at the bottom: the slider keeps its place and size.
  for (int pass = 0; pass < 30; ++pass) {
    add_rows(3);
    table_driver().scroll_to_bottom();
    ASSERT_TRUE(settle_events()) << pass;  // the pass's paints, if any, are all counted
  }
  EXPECT_EQ(paints.count, 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Moving it shows.
  bar->setValue(0);
  ASSERT_TRUE(settle_events());
  EXPECT_GE(paints.count, 1);
  const int after_move = paints.count;
  // So does a change of range that moves it, though the value stays.
  table_driver().clear();
  add_rows(60);
  ASSERT_TRUE(settle_events());
  EXPECT_GT(paints.count, after_move);
}

}  // namespace
