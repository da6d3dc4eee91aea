#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/zamrel_dialogs.h"
#include "recorder/zamrel_run_watch.h"

class QLabel;
class QMainWindow;
class QObject;
class QPushButton;
class QRadioButton;
class ZamrelRunRecorder;
class ZamrelSerialManager;

// The log line of a board's figures at the end of a run, naming it by
// `caption`, in the current language.
std::string run_totals_line(const std::string& caption, const ZamrelRunTotals& totals);

// The run: Scan, Start/Stop with the reset every Start begins with, the
// status indicator, and the resolution presets that go to the boards
// between runs. It makes its widgets; the window places them (the presets
// in the live panel) and owns them once placed. UI thread.
class ZamrelRunControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // What a run does to the views, which are not this control's.
  struct Views {
    // Start's reset, before the histories go: the captured points, the
    // marks, the fit and its button, the table's rows.
    std::function<void()> forget_run;
    // Start's reset, once the histories went: the graph laid out anew.
    std::function<void()> lay_out;
    // At Stop: the last samples, which the periodic refresh no longer takes.
    std::function<void()> show_last_samples;
    // A run started (true) or stopped.
    std::function<void(bool running)> running_changed;
    // During a run, about every refresh: a board's counters since Start
    // ("0:01:05", its figures).
    std::function<void(const std::string& uuid, const QString& elapsed, const ZamrelCounterFigures& figures)>
        show_counters;
    // At Stop: every board's figures at the end and how the run ended, for
    // the workbook.
    std::function<void(const std::vector<ZamrelRunTotals>& totals, const std::string& how)> run_ended;
    // How the log names a board (its name, else its UUID).
    std::function<std::string(const std::string& uuid)> caption;
  };

  // `dialogs` are the window's own. The widgets' presses are handled while
  // `receiver` lives.
  ZamrelRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                   ZamrelSerialManager& serial_manager, ZamrelRunRecorder& run_recorder, Views views);
  ZamrelRunControl(const ZamrelRunControl&) = delete;
  ZamrelRunControl& operator=(const ZamrelRunControl&) = delete;

  // Start/Stop. A call while one is under way (its warning open) does nothing.
  void toggle_start_stop();
  // The window is closing: a run still going ends as Stop ends it (STOP to
  // every board, its last samples counted), its journal with each board's
  // figures and how it ended; the views, going too, are left alone.
  void end_on_close();
  // The run reset: the views, the table, the histories; the live values,
  // the units, the mode and the preset stay.
  void clear_points();
  // Sends the preset named `mode` ("fast", "balanced", "best", "extreme";
  // any other name sends the fast one) to every board, and logs it.
  void set_resolution(const QString& mode);

  // What the link reports: the sensors it has, whether a board of the run is
  // lost meanwhile, and whether a scan may start.
  void update_connection_status(bool connected, int voltage_count, int current_count, bool board_lost = false);
  void set_scan_enabled(bool enabled);

  bool is_running() const { return is_running_; }
  // Counts as a run under way, or not, without a word to the boards: for a
  // caller that feeds the histories itself.
  void pretend_running(bool running) { is_running_ = running; }
  // The conditions of the runs from the next Start on; each Start arms them
  // anew. A stopping one that holds stops the run as Stop does.
  void set_conditions(std::vector<ZamrelStopCondition> conditions) { conditions_ = std::move(conditions); }
  // The run's counters and conditions: what is left of each condition, the
  // one that ended the run. Read on the UI thread.
  const ZamrelRunWatch& watch() const { return watch_; }
  // Seconds since the latest Start (its length once it stopped).
  double run_seconds() const;
  // Each condition event as it comes, after it was logged (a warning marks
  // the live row, say).
  void on_condition(std::function<void(const ZamrelConditionEvent&)> fn) { on_condition_ = std::move(fn); }

  // The preset the boards were given last.
  const QString& resolution_var() const { return resolution_var_; }

  QPushButton* scan_btn() const { return scan_btn_; }
  QPushButton* start_btn() const { return start_btn_; }
  QLabel* status_text_label() const { return status_text_label_; }
  QLabel* status_label() const { return status_label_; }
  QLabel* res_label() const { return res_label_; }
  // Fast, Balanced, Best, Extreme.
  const std::vector<QRadioButton*>& res_buttons() const { return res_buttons_; }

 private:
  void build(QObject* receiver);
  void scan();
  // The board's new samples through the counters and the conditions, the
  // live rows' counters, and what the conditions did; then again after a
  // refresh's time while the run goes.
  void watch_pass();
  // The run stopped: its last samples counted; how it ended, with each
  // board's figures.
  std::vector<ZamrelRunTotals> finish_watch(std::string& how);

  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  ZamrelSerialManager& serial_manager_;
  ZamrelRunRecorder& run_recorder_;
  Views views_;
  QObject* receiver_ = nullptr;
  std::vector<ZamrelStopCondition> conditions_;
  ZamrelRunWatch watch_;
  std::map<std::string, ZamrelBoardCursors> watched_;  // by UUID
  std::chrono::steady_clock::time_point started_{};
  double run_seconds_ = 0;  // once stopped
  std::uint64_t run_number_ = 0;  // one more at each Start
  std::function<void(const ZamrelConditionEvent&)> on_condition_;

  bool is_running_ = false;
  // Re-entry guard of toggle_start_stop.
  bool _toggling = false;
  QString resolution_var_ = QStringLiteral("fast");

  QPushButton* scan_btn_ = nullptr;
  QPushButton* start_btn_ = nullptr;
  QLabel* status_text_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QLabel* res_label_ = nullptr;
  std::vector<QRadioButton*> res_buttons_;
};
