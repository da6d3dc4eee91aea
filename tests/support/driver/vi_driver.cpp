/*
 * Reads the captured points from the V/I view and what is drawn of them from the plot, its legend
 * and the fitted line, so that a test can compare the data with the drawing.
 */
#include "support/driver/vi_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"

const ViData& ZamrelViDriver::points() const { return views().vi_view().vi_data(); }

QCPCurve* ZamrelViDriver::scatter(const std::string& uuid) const {
  const ZamrelPlotSurface& plot = views().plot();
  // A board asked for by name gets no other board's curve in its place; the fallbacks below serve
  // only an empty `uuid`.
  if (!uuid.empty()) return plot.points_of(uuid);
  if (QCPCurve* table = plot.points_of(views().boards().table_board())) return table;
  return plot.board_points.empty() ? nullptr : plot.board_points.front().curve.data();
}

const ViData& ZamrelViDriver::points_of(const std::string& uuid) const { return views().vi_view().points_of(uuid); }

QStringList ZamrelViDriver::legend() const {
  QStringList out;
  QCPLegend* legend = views().canvas()->legend;
  for (int k = 0; k < legend->itemCount(); ++k) {
    // The cast gives null for a legend item that stands for no plottable, and such an item is left
    // out.
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(k))) out << item->plottable()->name();
  }
  return out;
}

int ZamrelViDriver::scatter_points() const {
  const QCPCurve* curve = scatter();
  // A curve without points gives 0, which keeps it apart from the -1 of no curve.
  return curve ? curve->data()->size() : -1;
}

bool ZamrelViDriver::fit_shown() const { return views().vi_view().show_linear_fit(); }
void ZamrelViDriver::pretend_fit_shown() { views().vi_view().set_show_linear_fit(true); }

QCPGraph* ZamrelViDriver::fit_line() const { return views().vi_view().linear_fit_line(); }

QString ZamrelViDriver::fit_label() const {
  const QCPGraph* line = fit_line();
  return line ? line->name() : QString();
}
