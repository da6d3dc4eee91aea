#include "app/zamrel_open_run_control.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>
#include <stdexcept>
#include <vector>

#include "app/zamrel_long_task.h"
#include "recorder/zamrel_journal_folder.h"
#include "samples/zamrel_link_reader.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

// What the reading thread hands back; the work owns it, since the window
// may close before the reading ends.
struct Reading {
  std::optional<ZamrelShownFile> file;
  std::string error;
};

// The text with "{0}", "{1}", ... replaced by the values in order, in one
// pass: a value (a path, an error) that holds such a hole keeps it.
std::string fill(const std::string& key, const std::vector<std::string>& values) {
  const std::string text = get_text(key);
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
        static_cast<std::size_t>(text[at + 1] - '0') < values.size()) {
      out += values[static_cast<std::size_t>(text[at + 1] - '0')];
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace

ZamrelOpenRunControl::ZamrelOpenRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                           QObject* receiver, ZamrelLinkReader& link, Views views)
    : master_(master), dialogs_(std::move(dialogs)), log_(std::move(log)), link_(link), views_(std::move(views)) {
  open_btn_ = new QPushButton(get_qtext("open_run"));
  set_button_style(open_btn_, "secondary-outline");
  QObject::connect(open_btn_, &QPushButton::clicked, receiver, [this] { ask_and_open(); });
}

void ZamrelOpenRunControl::ask_and_open() {
  if (running_) return;
  const QString path = dialogs_->ask_open_file(master_, get_qtext("open_run_title"),
                                               {get_qtext("run_files"), get_qtext("all_files")},
                                               QString::fromStdString(runs_folder()));
  if (path.isEmpty()) return;
  open(path.toStdString());
}

bool ZamrelOpenRunControl::open(const std::string& path) {
  if (running_) return false;
  auto reading = std::make_shared<Reading>();
  const bool finished = ZamrelLongTask::run(
      *dialogs_, master_, get_qtext("opening_run"), long_task_delay_ms_, [reading, path](ZamrelLongTask::Progress& progress) {
        try {
          reading->file = ZamrelRunOpener::open(
              path, [&progress] { return progress.cancelled.load(); },
              [&progress](std::uint64_t done, std::uint64_t total) {
                progress.total = total;
                progress.done = done;
              });
        } catch (const std::exception& e) {
          reading->error = e.what();
        }
      });
  if (!finished || (!reading->file && reading->error.empty())) {
    log_(format_text(get_text("run_open_cancelled"), path));
    return false;
  }
  if (!reading->error.empty()) {
    dialogs_->show_error(master_, get_qtext("open_run_title"),
                         QString::fromStdString(fill("open_run_error", {path, reading->error})));
    return false;
  }
  views_.forget_run();
  shown_ = std::move(reading->file);
  link_.show_run(shown_->run);
  views_.show_run();
  show_title();
  log_(fill("run_opened", {path, std::to_string(shown_->boards), std::to_string(shown_->samples)}));
  if (!shown_->journal->ended_cleanly) {
    std::string line = "[WARNING] " + format_text(get_text("run_cut_short"), path);
    if (shown_->journal->cut) {
      line += " (" + shown_->journal->cut->reason + " at byte " + std::to_string(shown_->journal->cut->offset) + ")";
    }
    log_(line);
  }
  return true;
}

void ZamrelOpenRunControl::close() {
  if (!shown_) return;
  link_.show_run(nullptr);
  shown_.reset();
  show_title();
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
  master_->setWindowTitle(QString::fromStdString(fill("window_title_file", {name, app.toStdString()})));
}
