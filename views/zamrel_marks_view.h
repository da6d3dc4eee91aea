#pragma once

#include <QPointer>
#include <cstddef>
#include <vector>

#include "sensors/zamrel_mark.h"
#include "views/zamrel_view_context.h"

class QCPItemStraightLine;
class QCPItemText;

// The run's marks on the Monitor graph: each a line at its time with its
// text beside it. The marks are given to it (a live run's as the link makes
// them, an opened run's all at once) and kept until the run reset; a
// re-layout takes the lines away and draw() puts them back. On a Monitor
// graph over charge or energy a mark sits where its time lies on that axis
// (ZamrelViewContext::key_of_time), once that is known. The Button layout
// shows none.
class ZamrelMarksView {
 public:
  explicit ZamrelMarksView(const ZamrelViewContext& context) : context_(context) {}
  ZamrelMarksView(const ZamrelMarksView&) = delete;
  ZamrelMarksView& operator=(const ZamrelMarksView&) = delete;

  // The marks shown become `marks`.
  void set(std::vector<ZamrelMark> marks);
  // `marks` come after those held (the link's newer ones).
  void add(const std::vector<ZamrelMark>& marks);
  // No marks (the run reset).
  void clear();
  const std::vector<ZamrelMark>& marks() const { return marks_; }

  // Draws each mark not on the graph yet, in the Monitor layout.
  void draw();
  // The lines on the graph now, one per mark drawn; those a re-layout took
  // away read null.
  const std::vector<QPointer<QCPItemStraightLine>>& lines() const { return lines_; }
  const std::vector<QPointer<QCPItemText>>& labels() const { return labels_; }

 private:
  void remove_drawn();

  const ZamrelViewContext& context_;
  std::vector<ZamrelMark> marks_;
  std::vector<QPointer<QCPItemStraightLine>> lines_;  // by mark
  std::vector<QPointer<QCPItemText>> labels_;         // by mark; null for a mark without text
};
