#pragma once

#include <QString>

class QCPAxis;
class QCPItemStraightLine;
class QCPItemText;

// A mark of the run on the time axis: a dashed vertical line over the whole
// height of the axes of `key_axis` at time `t`, and `text` (already made a
// plot text) beside it, reading upwards from near the top. Both keep their
// time while the axes rescale, lie above the lines and the stretch band, and
// take no clicks.
struct ZamrelMarkLine {
  QCPItemStraightLine* line = nullptr;
  QCPItemText* label = nullptr;  // null for a mark without text
};
ZamrelMarkLine add_mark_line(QCPAxis* key_axis, QCPAxis* value_axis, double t, const QString& text);
