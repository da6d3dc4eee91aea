#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"
#include "app/zamrel_dialogs.h"
#include "recorder/zamrel_run_watch.h"
#include "texts/zamrel_settings.h"

class QLabel;
class QMainWindow;
class QObject;
class QPushButton;
class QTimer;
class ZamrelConditionsDialog;

// The stop conditions of the window's runs: a button above the graph opens
// their dialog (between runs only), the conditions go to the run control,
// which judges every board's samples in order, and are kept in the
// settings file for the next start; during a run a label beside the button
// shows what is left of each condition that can say (time, charge or
// energy), and a warning marks the board's live row. Failures to save the
// settings are logged. UI thread.
class ZamrelConditionsControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // What the window does for it.
  struct Hooks {
    // The conditions of the runs from the next Start on.
    std::function<void(const std::vector<ZamrelStopCondition>&)> arm;
    // The run's watch and its seconds since Start, for what is left.
    std::function<const ZamrelRunWatch&()> watch;
    std::function<double()> run_seconds;
    // Marks the board's live row with the warning's text; clear_warnings
    // at the next run's start.
    std::function<void(const std::string& uuid, const QString& note)> warn_board;
    std::function<void()> clear_warnings;
    // The boards a condition may name, with how each reads.
    std::function<std::vector<std::pair<std::string, QString>>()> boards;
  };

  // `settings`: as the window's start-up read them, the conditions kept for
  // the next run among them.
  ZamrelConditionsControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                          Hooks hooks, const Settings& settings);
  ~ZamrelConditionsControl();
  ZamrelConditionsControl(const ZamrelConditionsControl&) = delete;
  ZamrelConditionsControl& operator=(const ZamrelConditionsControl&) = delete;

  QPushButton* conditions_btn() const { return conditions_btn_; }
  QLabel* remaining_label() const { return remaining_label_; }

  // The conditions the next run starts with.
  const std::vector<ZamrelStopCondition>& conditions() const { return conditions_; }
  // Sets them and keeps them in the settings file.
  void set_conditions(std::vector<ZamrelStopCondition> conditions);

  // Opens the dialog, or brings the open one forward.
  void open_dialog();
  ZamrelConditionsDialog* dialog() const;
  // The dialog's Close: its conditions are taken; one that does not read
  // keeps the dialog open and says which in an error box.
  void apply_dialog();

  // A run started or stopped (the window's run control says so).
  void running_changed(bool running);
  // What a condition did during the run (the run control logged it).
  void on_condition(const ZamrelConditionEvent& event);

 private:
  void show_remaining();

  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  Hooks hooks_;
  std::vector<ZamrelStopCondition> conditions_;
  bool running_ = false;
  QPushButton* conditions_btn_ = nullptr;
  QLabel* remaining_label_ = nullptr;
  QTimer* timer_ = nullptr;
  QPointer<ZamrelConditionsDialog> dialog_;
};
