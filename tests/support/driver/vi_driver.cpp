#include "support/driver/vi_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_app.h"

const ViData& ZamrelViDriver::points() const { return app().vi_view.vi_data(); }

QCPCurve* ZamrelViDriver::scatter() const { return app().plot->scatter_vi; }

int ZamrelViDriver::scatter_points() const {
  const QCPCurve* curve = scatter();
  return curve ? curve->data()->size() : -1;
}

bool ZamrelViDriver::fit_shown() const { return app().vi_view.show_linear_fit(); }
void ZamrelViDriver::pretend_fit_shown() { app().vi_view.set_show_linear_fit(true); }

QCPGraph* ZamrelViDriver::fit_line() const { return app().vi_view.linear_fit_line(); }

QString ZamrelViDriver::fit_label() const {
  const QCPGraph* line = fit_line();
  return line ? line->name() : QString();
}
