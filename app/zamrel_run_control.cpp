#include "app/zamrel_run_control.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/zamrel_condition_line.h"
#include "recorder/zamrel_run_recorder.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_resolution_presets.h"
#include "sensors/zamrel_serial_manager.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_board_line.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

ZamrelRunControl::ZamrelRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                   QObject* receiver, ZamrelSerialManager& serial_manager,
                                   ZamrelRunRecorder& run_recorder, Views views)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      serial_manager_(serial_manager),
      run_recorder_(run_recorder),
      views_(std::move(views)),
      receiver_(receiver) {
  build(receiver);
}

namespace {

// As often as the plot's refresh.
constexpr int kWatchMs = 100;

// Replaces "{n}" with `values[n]`.
std::string fill(std::string text, const std::vector<std::string>& values) {
  for (std::size_t n = 0; n < values.size(); ++n) {
    const std::string key = "{" + std::to_string(n) + "}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + values[n].size())) {
      text.replace(at, key.size(), values[n]);
    }
  }
  return text;
}

}  // namespace

std::string run_totals_line(const std::string& caption, const ZamrelRunTotals& t) {
  // In a right-to-left line each value with its unit is an isolate of its
  // own, left to right: else "2.038 mWh" reads "mWh 2.038".
  const bool hebrew = current_language == "he";
  const auto isolated = [hebrew](const std::string& value) { return hebrew ? "\u2066" + value + "\u2069" : value; };
  const auto figure = [&](const std::optional<double>& value, const char* unit) {
    return value ? isolated(format_fixed(*value, 3).toStdString() + " " + unit) : std::string("--");
  };
  return line_naming_board(caption, fill(get_text("run_totals"), {isolated(elapsed_text(t.elapsed)),
                                                                   figure(t.charge, "mAh"), figure(t.energy, "mWh")}));
}

double ZamrelRunControl::run_seconds() const {
  if (!is_running_) return run_seconds_;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void ZamrelRunControl::watch_pass() {
  if (!is_running_) return;
  ZamrelLinkReader link(serial_manager_);
  for (const ZamrelBoardCopy& copy : link.copy_new(watched_)) watch_.add(copy);
  const double elapsed = run_seconds();
  watch_.tick(elapsed);
  if (views_.show_counters) {
    const QString elapsed_shown = QString::fromStdString(elapsed_text(elapsed));
    for (const auto& [uuid, figures] : watch_.all_figures()) views_.show_counters(uuid, elapsed_shown, figures);
  }
  bool stop = false;
  for (ZamrelConditionEvent e : watch_.take_events()) {
    // The window's line in its language; the mark keeps its fixed words.
    const std::string caption = views_.caption && !e.board.empty() ? views_.caption(e.board) : e.board;
    e.text = condition_log_line(e, watch_.conditions().conditions(), caption);
    log_(e.text);
    const bool marked = e.kind == ZamrelConditionEvent::Kind::stop || e.kind == ZamrelConditionEvent::Kind::warn;
    // On the graph, in the run's file, the publication and the workbook.
    if (marked) run_recorder_.mark(e.mark, e.time);
    if (on_condition_) on_condition_(e);
    stop = stop || e.kind == ZamrelConditionEvent::Kind::stop;
  }
  if (stop) {
    toggle_start_stop();
    return;
  }
  // A pass left waiting from a run stopped since is not this run's: a quick
  // Stop and Start would otherwise keep two rounds going.
  QTimer::singleShot(kWatchMs, receiver_, [this, run = run_number_] {
    if (run == run_number_) watch_pass();
  });
}

std::vector<ZamrelRunTotals> ZamrelRunControl::finish_watch(std::string& how) {
  const bool by_condition = watch_.conditions().ended().has_value();
  watch_.close();
  ZamrelLinkReader link(serial_manager_);
  for (const ZamrelBoardCopy& copy : link.copy_new(watched_)) watch_.add(copy);
  how = by_condition ? watch_.ended_how() : std::string("stopped");
  return watch_.totals(run_seconds_);
}

void ZamrelRunControl::build(QObject* receiver) {
  scan_btn_ = new QPushButton(get_qtext("scan"));
  set_button_style(scan_btn_, "info");
  QObject::connect(scan_btn_, &QPushButton::clicked, receiver, [this] { scan(); });

  start_btn_ = new QPushButton(get_qtext("start"));
  set_button_style(start_btn_, "success");
  QObject::connect(start_btn_, &QPushButton::clicked, receiver, [this] { toggle_start_stop(); });

  status_text_label_ = new QLabel(get_qtext("status"));
  status_label_ = new QLabel(get_qtext("disconnected"));
  status_label_->setTextFormat(Qt::PlainText);
  status_label_->setFont(arial(10, true));
  set_colour(status_label_, "red");
  // Room for every state with counts of two digits, so what follows stays
  // put; the text keeps to its caption's side also when it is Hebrew.
  status_label_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  status_label_->setMinimumWidth(widest_text(
      status_label_->font(), {QStringLiteral("● Connected (V:88, I:88)"), QStringLiteral("● Partial (V:88, I:88)"),
                              QStringLiteral("● Disconnected"), get_qtext("disconnected")}));

  res_label_ = new QLabel(get_qtext("resolution"));
  res_label_->setFont(arial(10));
  auto* resolution_group = new QButtonGroup(master_);
  for (const char* preset : {"fast", "balanced", "best", "extreme"}) {
    auto* rb = new QRadioButton(get_qtext(preset));
    resolution_group->addButton(rb);
    rb->setChecked(resolution_var_ == preset);
    const QString value = QString::fromLatin1(preset);
    QObject::connect(rb, &QRadioButton::clicked, receiver, [this, value] {
      resolution_var_ = value;
      set_resolution(value);
    });
    res_buttons_.push_back(rb);
  }
  // The preset shown before any is clicked is the one a board that joins a
  // run gets; no board is registered yet to be sent it.
  if (const ZamrelResolutionPreset* shown = find_resolution_preset(resolution_var_.toStdString())) {
    serial_manager_.set_resolution(std::string(shown->command));
  }
}

void ZamrelRunControl::scan() {
  // A scan may replace records and their histories: the journal keeps them.
  if (auto note = run_recorder_.cleared_note()) log_(*note);
  serial_manager_.start_scan();
}

void ZamrelRunControl::toggle_start_stop() {
  if (_toggling) return;
  _toggling = true;
  start_btn_->setEnabled(false);
  try {
    if (!is_running_) {
      if (!serial_manager_.has_sensors()) {
        dialogs_->show_warning(master_, get_qtext("no_sensors_title"), get_qtext("no_sensors_warning"));
      } else {
        clear_points();
        is_running_ = true;
        start_btn_->setText(get_qtext("stop"));
        set_button_style(start_btn_, "danger");
        for (QRadioButton* rb : res_buttons_) rb->setEnabled(false);
        serial_manager_.start_data_collection();
        watch_ = ZamrelRunWatch(conditions_);
        watched_.clear();
        watch_.start(ZamrelLinkReader(serial_manager_).run_start().wall);
        started_ = std::chrono::steady_clock::now();
        ++run_number_;
        run_recorder_.begin();
        if (views_.running_changed) views_.running_changed(true);
        log_(get_text("data_started"));
        watch_pass();
      }
    } else {
      run_seconds_ = run_seconds();
      is_running_ = false;
      start_btn_->setText(get_qtext("start"));
      set_button_style(start_btn_, "success");
      for (QRadioButton* rb : res_buttons_) rb->setEnabled(true);
      serial_manager_.stop_data_collection();
      std::string how;
      const std::vector<ZamrelRunTotals> totals = finish_watch(how);
      run_recorder_.end(how, totals);
      if (views_.run_ended) views_.run_ended(totals, how);
      // The histories are final once the boards have STOP.
      views_.show_last_samples();
      if (views_.running_changed) views_.running_changed(false);
      for (const ZamrelRunTotals& t : totals) {
        if (views_.show_counters) {
          views_.show_counters(t.uuid, QString::fromStdString(elapsed_text(t.elapsed)), *watch_.figures(t.uuid));
        }
        log_(run_totals_line(views_.caption ? views_.caption(t.uuid) : t.uuid, t));
      }
      log_(get_text("data_stopped"));
    }
  } catch (...) {
    // A failed step skips the rest of its branch; the guard and the button
    // are restored below whatever state was reached.
  }
  _toggling = false;
  start_btn_->setEnabled(true);
}

void ZamrelRunControl::end_on_close() {
  if (!is_running_) return;
  run_seconds_ = run_seconds();
  is_running_ = false;
  serial_manager_.stop_data_collection();
  std::string how;
  const std::vector<ZamrelRunTotals> totals = finish_watch(how);
  run_recorder_.end(how, totals);
}

void ZamrelRunControl::clear_points() {
  views_.forget_run();
  serial_manager_.clear_histories();
  views_.lay_out();
  log_(get_text("points_cleared"));
  if (auto note = run_recorder_.cleared_note()) log_(*note);
}

void ZamrelRunControl::set_resolution(const QString& mode) {
  const std::string name = mode.toStdString();
  const ZamrelResolutionPreset* preset = find_resolution_preset(name);
  serial_manager_.set_resolution(std::string(preset ? preset->command : "RES:FAST!"));
  log_(resolution_set_line(name));
}

void ZamrelRunControl::update_connection_status(bool connected, int voltage_count, int current_count, bool board_lost) {
  const QString counts = QStringLiteral("(V:%1, I:%2)").arg(voltage_count).arg(current_count);
  // A bench with a board missing is not whole, whatever the others have.
  if (connected && voltage_count > 0 && current_count > 0 && !board_lost) {
    status_label_->setText(QStringLiteral("● Connected ") + counts);
    set_colour(status_label_, "green");
  } else if (connected) {
    status_label_->setText(QStringLiteral("● Partial ") + counts);
    set_colour(status_label_, "orange");
  } else {
    status_label_->setText(QStringLiteral("● Disconnected"));
    set_colour(status_label_, "red");
  }
}

void ZamrelRunControl::set_scan_enabled(bool enabled) { scan_btn_->setEnabled(enabled); }
