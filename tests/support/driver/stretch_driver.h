#pragma once

#include <QPointF>
#include <optional>

#include "analysis/zamrel_stretch.h"
#include "support/driver/window_driver.h"

class QCPItemRect;
class ZamrelCornerTable;

// A stretch of the Monitor graph, marked by the left button dragged across
// the axes with Shift held: its band, the table of its figures in the
// plot's corner, and the figures themselves.
class ZamrelStretchDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The left button on the canvas with `modifiers` held (positions in
  // canvas pixels). A drag presses at `from`, moves halfway with the
  // button held and releases at `to`.
  void press(QPointF at, Qt::KeyboardModifiers modifiers);
  void move_to(QPointF at, Qt::KeyboardModifiers modifiers);
  void release(QPointF at, Qt::KeyboardModifiers modifiers);
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier);

  // Whether anything of a stretch is there: its band, its table or its figures.
  bool marked() const;
  // The band over the stretch's times, while the drag goes on and after it;
  // null without one.
  QCPItemRect* band() const;
  // The table of the figures; null until a drag has ended.
  const ZamrelCornerTable* table() const;
  // The figures of the stretch marked.
  std::optional<ZamrelStretchSummary> figures() const;
};
