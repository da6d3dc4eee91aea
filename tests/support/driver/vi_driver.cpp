#include "support/driver/vi_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"

const ViData& ZamrelViDriver::points() const { return views().vi_view().vi_data(); }

QCPCurve* ZamrelViDriver::scatter() const { return views().plot().scatter_vi; }

int ZamrelViDriver::scatter_points() const {
  const QCPCurve* curve = scatter();
  return curve ? curve->data()->size() : -1;
}

bool ZamrelViDriver::fit_shown() const { return views().vi_view().show_linear_fit(); }
void ZamrelViDriver::pretend_fit_shown() { views().vi_view().set_show_linear_fit(true); }

QCPGraph* ZamrelViDriver::fit_line() const { return views().vi_view().linear_fit_line(); }

QString ZamrelViDriver::fit_label() const {
  const QCPGraph* line = fit_line();
  return line ? line->name() : QString();
}
