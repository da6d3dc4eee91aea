#include "support/driver/open_run_driver.h"

#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_app.h"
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
  if (!shown) return std::nullopt;
  return shown->path;
}

QString ZamrelOpenRunDriver::window_title() const { return driver().window()->windowTitle(); }
