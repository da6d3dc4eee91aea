/*
 * Puts a second run's file into the views and takes it out again. compared_file_ is the state that
 * ties the two together: compare() sets it once the file is drawn, clear() empties it, and
 * update_buttons() reads it. A comparison is only added while run_shown_ says that there is a run
 * to draw it beside.
 */
#include "app/zamrel_compare_control.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_run_reading.h"
#include "app/zamrel_view_control.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

ZamrelCompareControl::ZamrelCompareControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                           QObject* receiver, ZamrelViewControl& views,
                                           std::function<bool()> run_shown, std::function<void()> settle_journals)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      views_(views),
      run_shown_(std::move(run_shown)),
      settle_journals_(std::move(settle_journals)) {
  compare_btn_ = new QPushButton(get_qtext("compare"));
  set_button_style(compare_btn_, "secondary-outline");
  QObject::connect(compare_btn_, &QPushButton::clicked, receiver, [this] { ask_and_compare(); });
  clear_btn_ = new QPushButton(get_qtext("clear_comparison"));
  set_button_style(clear_btn_, "secondary-outline");
  QObject::connect(clear_btn_, &QPushButton::clicked, receiver, [this] { clear(); });
  // Calls run_shown_ at once, so that callback must already work while this object is being built.
  update_buttons();
}

void ZamrelCompareControl::ask_and_compare() {
  if (!run_shown_()) return;
  const std::string path = ask_run_file(*dialogs_, master_, get_qtext("compare_title"));
  if (!path.empty()) compare(path);
}

bool ZamrelCompareControl::compare(const std::string& path) {
  if (!run_shown_()) return false;
  if (settle_journals_) settle_journals_();
  std::optional<ZamrelShownFile> file =
      read_run_file(*dialogs_, master_, get_qtext("compare_title"), long_task_delay_ms_, path, log_);
  // No view has been touched yet, so a failed reading leaves an earlier comparison in place.
  if (!file) return false;
  // Marks and figures of the graph before are not of the lines now drawn.
  views_._clear_point_selection();
  views_.stretch_view().clear();
  const std::string name = visible_text(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  views_.monitor_view().compare(file->run->copies(), name);
  compared_file_ = path;
  log_(fill_text("comparing", {path}));
  // Tested first, so that a run still being recorded gets its own line and not the warning for one
  // cut short.
  if (file->being_written) {
    log_(fill_text("run_being_recorded", {path}));
  } else if (!file->journal->ended_cleanly) {
    log_("[WARNING] " + fill_text("run_cut_short", {path}));
  }
  update_buttons();
  return true;
}

void ZamrelCompareControl::clear() {
  if (!compared_file_) return;
  views_._clear_point_selection();
  views_.stretch_view().clear();
  views_.monitor_view().clear_comparison();
  // Emptied before update_buttons(), which sets the Clear button from it.
  compared_file_.reset();
  log_(get_text("comparison_cleared"));
  update_buttons();
}

void ZamrelCompareControl::update_buttons() {
  compare_btn_->setEnabled(run_shown_());
  // Depends on the comparison alone, so it can be removed even when no run is shown.
  clear_btn_->setEnabled(compared_file_.has_value());
}
