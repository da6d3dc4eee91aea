/*
 * Reads a recorded run from a file and puts it in the views in place of the run they had, or takes
 * it away again. A press asks for a path and passes it to the same opening step that other callers
 * use directly. The link reader, the window title and the optional shown file change together, so
 * all three tell of the same run. A live run blocks opening.
 */
#include "app/zamrel_open_run_control.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>
#include <stdexcept>
#include <vector>

#include "app/zamrel_run_reading.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

ZamrelOpenRunControl::ZamrelOpenRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                           QObject* receiver, ZamrelLinkReader& link, Views views)
    : master_(master), dialogs_(std::move(dialogs)), log_(std::move(log)), link_(link), views_(std::move(views)) {
  open_btn_ = new QPushButton(get_qtext("open_run"));
  set_button_style(open_btn_, "secondary-outline");
  // The slot holds a bare `this`, so the control must outlive either `receiver` or the button.
  QObject::connect(open_btn_, &QPushButton::clicked, receiver, [this] { ask_and_open(); });
}

void ZamrelOpenRunControl::ask_and_open() {
  if (running_) return;
  const std::string path = ask_run_file(*dialogs_, master_, get_qtext("open_run_title"));
  if (!path.empty()) open(path);
}

bool ZamrelOpenRunControl::open(const std::string& path) {
  if (running_) return false;
  if (views_.settle_journals) views_.settle_journals();
  std::optional<ZamrelShownFile> file =
      read_run_file(*dialogs_, master_, get_qtext("open_run_title"), long_task_delay_ms_, path, log_);
  // A failed or cancelled read ends here, before anything is cleared, so the run shown earlier
  // stays.
  if (!file) return false;
  // `forget_run` and `show_run` are called unchecked and must be set; an empty one throws
  // std::bad_function_call. The other three callbacks may be empty.
  views_.forget_run();
  shown_ = std::move(file);
  link_.show_run(shown_->run);
  views_.show_run();
  show_title();
  log_(fill_text("run_opened", {path, std::to_string(shown_->boards), std::to_string(shown_->samples)}));
  // Tested first, so a file still being written is not also reported as cut short.
  if (shown_->being_written) {
    log_(fill_text("run_being_recorded", {path}));
  } else if (!shown_->journal->ended_cleanly) {
    log_("[WARNING] " + fill_text("run_cut_short", {path}));
  }
  if (views_.show_counters) views_.show_counters();
  return true;
}

void ZamrelOpenRunControl::close() {
  if (!shown_) return;
  // The reader lets go of the run before `shown_` drops it.
  link_.show_run(nullptr);
  shown_.reset();
  show_title();
  if (views_.closed) views_.closed();
}

void ZamrelOpenRunControl::set_running(bool running) {
  running_ = running;
  open_btn_->setEnabled(!running);
}

void ZamrelOpenRunControl::show_title() {
  const QString app = get_qtext("app_title");
  if (!shown_) {
    master_->setWindowTitle(app);
    return;
  }
  const std::string name = QFileInfo(QString::fromStdString(shown_->path)).fileName().toStdString();
  // A title is drawn by the window manager: the name without isolates.
  std::string title = get_text("window_title_file");
  // A text without a placeholder keeps its wording; "{0} - {1}" would become the file's name, a
  // dash and the program's title.
  const std::size_t file_at = title.find("{0}");
  if (file_at != std::string::npos) title.replace(file_at, 3, visible_text(name));
  const std::size_t app_at = title.find("{1}");
  if (app_at != std::string::npos) title.replace(app_at, 3, app.toStdString());
  master_->setWindowTitle(QString::fromStdString(title));
}
