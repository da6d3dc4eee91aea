#include "support/driver/export_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "app/zamrel_export_control.h"
#include "plot/zamrel_dense_graph.h"

void ZamrelExportDriver::show_progress_after(int ms) { app().export_control().set_long_task_delay_ms(ms); }
bool ZamrelExportDriver::exporting() const { return app().export_control().exporting(); }

void ZamrelExportDriver::pretend_captured(ViData points) { views().vi_view().replace_points(std::move(points)); }

void ZamrelExportDriver::mark_voltage_point(int k) {
  const ZamrelPlotSurface& plot = views().plot();
  const ZamrelBoardLines* lines = plot.lines_of(views().boards().table_board());
  if (!lines && !plot.board_lines.empty()) lines = &plot.board_lines.front();
  views()._select_point({}, lines ? lines->voltage.data() : nullptr, views().canvas()->yAxis, k);
}
