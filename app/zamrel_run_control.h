#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/zamrel_dialogs.h"

class QLabel;
class QMainWindow;
class QObject;
class QPushButton;
class QRadioButton;
class ZamrelRunRecorder;
class ZamrelSerialManager;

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
  };

  // `dialogs` are the window's own. The widgets' presses are handled while
  // `receiver` lives.
  ZamrelRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                   ZamrelSerialManager& serial_manager, ZamrelRunRecorder& run_recorder, Views views);
  ZamrelRunControl(const ZamrelRunControl&) = delete;
  ZamrelRunControl& operator=(const ZamrelRunControl&) = delete;

  // Start/Stop. A call while one is under way (its warning open) does nothing.
  void toggle_start_stop();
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

  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  ZamrelSerialManager& serial_manager_;
  ZamrelRunRecorder& run_recorder_;
  Views views_;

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
