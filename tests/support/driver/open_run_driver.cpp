/*
 * Opens and compares run files through their buttons, with the file dialog answered in advance,
 * and reads back what the window then shows. Opening and comparing share one stored answer, so
 * each sets it anew just before its click.
 */
#include "support/driver/open_run_driver.h"

#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_app.h"
#include "app/zamrel_compare_control.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "app/zamrel_open_run_control.h"
#include "support/scripted_dialogs.h"

QPushButton* ZamrelOpenRunDriver::open_button() const { return app().open_run_control().open_btn(); }

void ZamrelOpenRunDriver::open(const std::string& path) {
  driver().dialogs().open_answer = QString::fromStdString(path);
  open_button()->click();
}

void ZamrelOpenRunDriver::show_progress_after(int ms) { app().open_run_control().set_long_task_delay_ms(ms); }

std::optional<std::string> ZamrelOpenRunDriver::shown_file() const {
  const std::optional<ZamrelShownFile>& shown = app().open_run_control().shown();
  // No shown file gives an empty optional, which keeps it distinct from a file with an empty path.
  if (!shown) return std::nullopt;
  return shown->path;
}

QString ZamrelOpenRunDriver::window_title() const { return driver().window()->windowTitle(); }

QPushButton* ZamrelOpenRunDriver::compare_button() const { return app().compare_control().compare_btn(); }
QPushButton* ZamrelOpenRunDriver::clear_comparison_button() const { return app().compare_control().clear_btn(); }

void ZamrelOpenRunDriver::compare(const std::string& path) {
  driver().dialogs().open_answer = QString::fromStdString(path);
  compare_button()->click();
}

std::optional<std::string> ZamrelOpenRunDriver::compared_file() const { return app().compare_control().compared_file(); }

std::vector<ZamrelOpenRunDriver::ComparedLines> ZamrelOpenRunDriver::compared_lines() const {
  std::vector<ComparedLines> out;
  const ZamrelMonitorView& monitor = views().monitor_view();
  for (const ZamrelComparedBoard& board : monitor.compared()) {
    // The reference stays valid through this pass because the vector grows only at the start of
    // the next one.
    ComparedLines& lines = out.emplace_back();
    lines.caption = monitor.compared_caption(board);
    // The plot keeps a compared board's lines under the board's key. If none are drawn, the entry
    // still stays with its caption, so the result has one entry per compared board.
    if (const ZamrelBoardLines* drawn = views().plot().lines_of(board.key)) {
      lines.voltage = drawn->voltage.data();
      lines.current = drawn->current.data();
    }
  }
  return out;
}

std::vector<ZamrelBoardStretch> ZamrelOpenRunDriver::stretch_blocks() const {
  return views().stretch_view().board_summaries();
}
