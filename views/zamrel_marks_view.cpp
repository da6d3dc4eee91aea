#include "views/zamrel_marks_view.h"

#include <qcustomplot.h>

#include "plot/zamrel_mark_line.h"
#include "plot/zamrel_plot_surface.h"
#include "sensors/zamrel_visible_text.h"

void ZamrelMarksView::set(std::vector<ZamrelMark> marks) {
  remove_drawn();
  marks_ = std::move(marks);
  draw();
}

void ZamrelMarksView::add(const std::vector<ZamrelMark>& marks) {
  if (marks.empty()) return;
  marks_.insert(marks_.end(), marks.begin(), marks.end());
  draw();
}

void ZamrelMarksView::clear() {
  remove_drawn();
  marks_.clear();
}

void ZamrelMarksView::remove_drawn() {
  ZamrelPlotSurface* plot = context_.plot;
  for (auto& line : lines_) {
    if (line && plot) plot->canvas->removeItem(line);
  }
  for (auto& label : labels_) {
    if (label && plot) plot->canvas->removeItem(label);
  }
  lines_.clear();
  labels_.clear();
}

void ZamrelMarksView::draw() {
  ZamrelPlotSurface* plot = context_.plot;
  if (!plot || !plot->ax2) return;
  // A re-layout took every line away together.
  if (!lines_.empty() && !lines_.front()) {
    lines_.clear();
    labels_.clear();
  }
  if (lines_.size() >= marks_.size()) return;
  QCPAxis* key_axis = plot->canvas->xAxis;
  QCPAxis* value_axis = plot->canvas->yAxis;
  for (std::size_t k = lines_.size(); k < marks_.size(); ++k) {
    // On a charge or energy axis a mark sits at what was delivered by its
    // time; one whose key is not known yet waits for a later draw.
    const std::optional<double> key =
        context_.key_of_time ? context_.key_of_time(marks_[k].time) : std::optional<double>(marks_[k].time);
    if (!key) break;
    // A board's UUID and port in a mark are the board's own text: shown, never obeyed.
    const std::string text = visible_text(marks_[k].text);
    const ZamrelMarkLine drawn =
        add_mark_line(key_axis, value_axis, *key, text.empty() ? QString() : ZamrelPlotSurface::plot_string(text));
    lines_.emplace_back(drawn.line);
    labels_.emplace_back(drawn.label);
  }
  plot->request_redraw();
}
