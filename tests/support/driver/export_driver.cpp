/*
 * Starts a workbook export from its button and prepares what an export finds: captured points and
 * a marked voltage sample. The save answer is stored before the click, because the click may ask
 * for it before it returns.
 */
#include "support/driver/export_driver.h"

#include <qcustomplot.h>

#include <QPushButton>

#include "app/zamrel_app.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"
#include "support/scripted_dialogs.h"

void ZamrelExportDriver::show_progress_after(int ms) { app().export_control().set_long_task_delay_ms(ms); }
bool ZamrelExportDriver::exporting() const { return app().export_control().exporting(); }

void ZamrelExportDriver::export_workbook(const std::string& path) {
  driver().dialogs().save_answer = QString::fromStdString(path);
  app().export_control().export_btn()->click();
}

void ZamrelExportDriver::pretend_captured(ViData points) { views().vi_view().replace_points(std::move(points)); }

void ZamrelExportDriver::mark_voltage_point(int k) {
  const ZamrelPlotSurface& plot = views().plot();
  const ZamrelBoardLines* lines = plot.lines_of(views().boards().table_board());
  // The first board drawn stands in when the table's board has no lines; with no board drawn, the
  // selection gets a null line.
  if (!lines && !plot.board_lines.empty()) lines = &plot.board_lines.front();
  views()._select_point({}, lines ? lines->voltage.data() : nullptr, views().canvas()->yAxis, k);
}
