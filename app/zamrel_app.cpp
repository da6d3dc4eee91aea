#include "app/zamrel_app.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/zamrel_compare_control.h"
#include "app/zamrel_conditions_control.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_live_panel.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_mark_control.h"
#include "app/zamrel_resources.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_step_control.h"
#include "app/zamrel_toolbar.h"
#include "app/zamrel_update_control.h"
#include "app/zamrel_view_control.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "recorder/zamrel_journal_folder.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"

namespace {

// The longest a file dialog's answer waits for a journal to close.
constexpr double kJournalSettleSeconds = 5.0;

}  // namespace

ZamrelApp::ZamrelApp(QMainWindow* master_, std::shared_ptr<SerialBackend> backend,
                     std::shared_ptr<ZamrelDialogs> dialogs_)
    : master(master_),
      receiver(std::make_unique<QObject>()),
      dialogs(std::make_shared<ZamrelDialogsSwitch>(dialogs_ ? std::move(dialogs_) : std::make_shared<QtDialogs>())) {
  master->setWindowTitle(get_qtext("app_title"));
  master->resize(1200, 800);
  _load_icon();
  serial_manager = std::make_unique<ZamrelSerialManager>(*this, std::move(backend));
  // The folder is found here, on the UI thread: it reads the environment.
  const std::string journals = runs_folder();
  std::string mqtt_error;
  // The start-up's own read has said on standard error what is wrong with the file.
  std::string settings_problem;
  const Settings settings = load_settings(settings_problem);
  const ZamrelMqttSettings mqtt = mqtt_settings_from(settings, mqtt_error);
  board_look_ = ZamrelBoardLook(settings);
  run_recorder = std::make_unique<ZamrelRunRecorder>(*serial_manager, journals, mqtt);
  link_reader = std::make_unique<ZamrelLinkReader>(*serial_manager);
  live_reader = std::make_unique<ZamrelLinkReader>(*serial_manager);
  update_control_ = std::make_unique<ZamrelUpdateControl>(
      master, dialogs, [this](std::function<void()> fn) { post(std::move(fn)); });
  auto to_log = [this](const std::string& message) { log(message); };
  live_panel_ = std::make_unique<ZamrelLivePanel>(*live_reader, board_look_, to_log);
  settings_control_ = std::make_unique<ZamrelSettingsControl>(master, dialogs, to_log, receiver.get(), *serial_manager,
                                                              *live_panel_, board_look_,
                                                              [this] { update_control_->_check_for_updates(false); });
  // The run and the views each need the other: the views are made after
  // the run and given its state, the run reaches them once it acts.
  ZamrelRunControl::Views run_views;
  run_views.forget_run = [this] {
    // A new run closes the run read back from its file.
    open_run_control_->close();
    view_control_->forget_run();
  };
  run_views.lay_out = [this] {
    view_control_->lay_out_new_run();
    export_control_->note_run_start();
    step_control_->start();
  };
  run_views.show_last_samples = [this] {
    view_control_->show_last_samples();
    step_control_->stop();
  };
  run_views.running_changed = [this](bool running) {
    open_run_control_->set_running(running);
    compare_control_->update_buttons();
    mark_control_->set_running(running);
    conditions_control_->running_changed(running);
  };
  run_views.show_counters = [this](const std::string& uuid, const QString& elapsed, const ZamrelCounterFigures& f) {
    live_panel_->show_counters(uuid, elapsed,
                               f.current_samples > 0 ? std::optional<double>(f.milliamp_hours()) : std::nullopt,
                               f.milliwatt_hours());
  };
  run_views.run_ended = [this](const std::vector<ZamrelRunTotals>& totals, const std::string& how) {
    export_control_->note_run_end(totals, how);
  };
  run_views.caption = [&look = board_look_](const std::string& uuid) { return visible_text(look.caption(uuid)); };
  run_control_ = std::make_unique<ZamrelRunControl>(master, dialogs, to_log, receiver.get(), *serial_manager,
                                                    *run_recorder, std::move(run_views));
  view_control_ = std::make_unique<ZamrelViewControl>(master, receiver.get(), *link_reader, to_log,
                                                      [&run = *run_control_] { return run.is_running(); });
  // The views name a board as its live row does, and follow its new name.
  view_control_->set_board_caption(
      [&look = board_look_](const std::string& uuid) { return visible_text(look.caption(uuid)); });
  settings_control_->on_names_changed([this] { view_control_->show_board_names(); });
  export_control_ = std::make_unique<ZamrelExportControl>(master, dialogs, to_log, receiver.get(), *view_control_,
                                                          *serial_manager, *run_control_, board_look_);
  ZamrelOpenRunControl::Views open_views;
  open_views.forget_run = [this] { view_control_->forget_run(); };
  open_views.show_run = [this] {
    view_control_->lay_out_new_run();
    view_control_->show_last_samples();
    compare_control_->update_buttons();
    // Its Button-mode points come back with it, as its presses left them.
    if (const std::optional<ZamrelShownFile>& shown = open_run_control_->shown()) {
      ViData points;
      for (const ZamrelRunCapture& c : shown->journal->captures) {
        points.voltage.push_back(c.voltage);
        points.current.push_back(c.current);
        points.time.push_back(c.time);
        points.board.push_back(c.uuid);
      }
      view_control_->show_captured(std::move(points));
    }
  };
  // A run just stopped may still be on its way to the disk. Its writer has
  // half a second's samples at most to write.
  const auto settle_journals = [this] { run_recorder->wait_ended(kJournalSettleSeconds); };
  open_views.settle_journals = settle_journals;
  open_views.show_counters = [this] {
    const std::optional<ZamrelShownFile>& shown = open_run_control_->shown();
    if (!shown) return;
    // Its boards' rows, with their figures at its end, as a Stop leaves them.
    live_panel_->show_opened_run(shown->run);
    log(get_text(shown->totals_counted ? "run_totals_counted" : "run_totals_from_file"));
    for (const ZamrelRunTotals& t : shown->journal->totals) {
      live_panel_->show_counters(t.uuid, QString::fromStdString(elapsed_text(t.elapsed)), t.charge, t.energy);
      log(run_totals_line(visible_text(board_look_.caption(t.uuid)), t));
    }
  };
  open_views.closed = [this] { live_panel_->show_opened_run(nullptr); };
  open_run_control_ = std::make_unique<ZamrelOpenRunControl>(master, dialogs, to_log, receiver.get(), *link_reader,
                                                             std::move(open_views));
  // A comparison goes beside a run that was started here or read back.
  compare_control_ = std::make_unique<ZamrelCompareControl>(
      master, dialogs, to_log, receiver.get(), *view_control_,
      [this] { return link_reader->run_start().monotonic.has_value(); }, settle_journals);
  export_control_->set_shown_journal([this]() -> std::shared_ptr<const ZamrelJournal> {
    const std::optional<ZamrelShownFile>& shown = open_run_control_->shown();
    return shown ? shown->journal : nullptr;
  });
  step_control_ = std::make_unique<ZamrelStepControl>(
      receiver.get(), *link_reader, to_log,
      [&look = board_look_](const std::string& uuid) { return visible_text(look.caption(uuid)); },
      [&run = *run_control_] { return run.is_running(); });
  export_control_->set_steps([this] { return step_control_->steps_now(); });
  mark_control_ = std::make_unique<ZamrelMarkControl>(master, receiver.get(), *run_recorder, to_log,
                                                      [this] { view_control_->show_new_marks(); });
  ZamrelConditionsControl::Hooks condition_hooks;
  condition_hooks.arm = [this](const std::vector<ZamrelStopCondition>& conditions) {
    run_control_->set_conditions(conditions);
  };
  condition_hooks.watch = [this]() -> const ZamrelRunWatch& { return run_control_->watch(); };
  condition_hooks.run_seconds = [this] { return run_control_->run_seconds(); };
  condition_hooks.warn_board = [this](const std::string& uuid, const QString& note) {
    live_panel_->mark_warning(uuid, note);
  };
  condition_hooks.clear_warnings = [this] { live_panel_->clear_warnings(); };
  condition_hooks.boards = [this] {
    std::vector<std::pair<std::string, QString>> boards;
    for (const ZamrelBoard& board : live_reader->boards()) {
      boards.emplace_back(board.uuid, QString::fromStdString(visible_text(board_look_.caption(board.uuid))));
    }
    return boards;
  };
  conditions_control_ =
      std::make_unique<ZamrelConditionsControl>(master, dialogs, to_log, receiver.get(), std::move(condition_hooks),
                                                settings);
  run_control_->on_condition([this](const ZamrelConditionEvent& e) { conditions_control_->on_condition(e); });
  _build_ui();
  view_control_->_update_plot();
  if (!mqtt_error.empty()) log("[ERROR] " + mqtt_error);
  const auto closing = [stop = &journal_check_stop] { return stop->load(); };
  journal_check = std::async(std::launch::async, [manager = serial_manager.get(), journals, closing] {
    for (const std::string& line : check_journal_folder(journals, kJournalFolderSizeLimit, closing)) manager->log(line);
  });
}

ZamrelApp::~ZamrelApp() {
  // A run still going ends with what a Stop writes of it.
  run_control_->end_on_close();
  // The update checks post here too: they are cancelled and waited for
  // while the way to the UI thread still stands.
  update_control_.reset();
  journal_check_stop = true;
  if (journal_check.valid()) journal_check.wait();
  run_recorder.reset();
  // The manager's threads post here; they end first, then whatever they or
  // the widgets still have queued for this object is dropped with receiver.
  serial_manager.reset();
  receiver.reset();
}

void ZamrelApp::_load_icon() {
  const QString path = QString::fromStdString(get_resource_path("icon.ico"));
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) {
    // This runs before the log panel exists, so the reason goes to standard output. A missing or
    // unreadable icon does not stop the start.
    std::printf("Could not load icon.ico: %s\n", reader.errorString().toLocal8Bit().constData());
    std::fflush(stdout);
    return;
  }
  QIcon icon(QPixmap::fromImage(image));
  master->setWindowIcon(icon);
  // Also makes the icon the default for the application's other windows, such as dialogs.
  QApplication::setWindowIcon(icon);
}

void ZamrelApp::_build_ui() {
  auto* root = new QWidget;
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);
  master->setCentralWidget(root);

  auto* toolbar = new QHBoxLayout;
  toolbar->setContentsMargins(0, 0, 0, 0);
  toolbar->setSpacing(0);
  const ZamrelToolbar controls(*run_control_, *mark_control_, *view_control_, *export_control_, *settings_control_,
                               *open_run_control_, *compare_control_);
  controls.build_toolbar(toolbar);
  column->addLayout(toolbar);
  column->addSpacing(10);

  controls.place_resolution_presets(live_panel_->resolution_place());
  controls.place_run_files(view_control_->run_files_place());
  // The run's stop conditions, and what is left of them during a run, in
  // the row above the graph: the toolbar and the live panel have no room
  // left at the window's least width.
  QHBoxLayout* above_graph = view_control_->run_files_place();
  above_graph->insertWidget(0, conditions_control_->remaining_label(), 1);
  above_graph->insertWidget(1, conditions_control_->conditions_btn());
  above_graph->insertSpacing(2, 2);
  column->addWidget(live_panel_->live_frame());
  column->addSpacing(10);

  auto* content = new QWidget;
  auto* content_row = new QHBoxLayout(content);
  content_row->setContentsMargins(0, 0, 0, 0);
  content_row->setSpacing(0);
  add_padded(content_row, view_control_->graph_frame(), 0, 5, 1);
  add_padded(content_row, view_control_->table_frame(), 5, 0, 0);
  column->addWidget(content, 1);

  column->addSpacing(10);
  log_panel = std::make_unique<ZamrelLogPanel>();
  column->addWidget(log_panel->log_frame());

  toolbar_ = toolbar;
  // Button mode's controls take the marks' place in the toolbar.
  QObject::connect(view_control_->monitor_rb(), &QRadioButton::toggled, receiver.get(),
                   [frame = mark_control_->mark_frame()](bool monitor) { frame->setVisible(monitor); });
  _fit_minimum_size();
  // A row more or less in the live panel changes the height the window needs.
  live_panel_->on_rows_changed([this] { _fit_minimum_size(); });
}

void ZamrelApp::_fit_minimum_size() {
  // No text is cut at the minimum size, in either mode: the toolbar gets
  // the width its controls ask for with the Button mode's controls shown,
  // or the marks' in their place, whichever is wider (its layout would
  // squeeze them below that).
  QWidget* root = master->centralWidget();
  QFrame* button_mode_frame = view_control_->button_mode_frame();
  QFrame* mark_frame = mark_control_->mark_frame();
  const bool button_mode_shown = button_mode_frame->isVisibleTo(master);
  const bool marks_shown = mark_frame->isVisibleTo(master);
  // The marks' frame stands in the Button mode's place in Monitor mode.
  int toolbar_width = 0;
  for (const bool button_mode : {true, false}) {
    button_mode_frame->setVisible(button_mode);
    mark_frame->setVisible(!button_mode);
    toolbar_->invalidate();
    toolbar_width = std::max(toolbar_width, toolbar_->sizeHint().width());
  }
  button_mode_frame->setVisible(button_mode_shown);
  mark_frame->setVisible(marks_shown);
  toolbar_->invalidate();
  const QMargins outer = root->layout()->contentsMargins();
  root->layout()->invalidate();
  QSize least = root->minimumSizeHint();
  least.setWidth(std::max(least.width(), toolbar_width + outer.left() + outer.right()));
  master->setMinimumSize(least);
}

// Queues fn even when the caller is already on the UI thread, so it never runs inside post()
// itself. The receiver is the call's context: once it is deleted, calls still waiting are dropped,
// which keeps the plain pointer to post_waits from being used after this object is gone.
void ZamrelApp::post(std::function<void()> fn) {
  ZamrelPostWaits* waits = &post_waits;
  QMetaObject::invokeMethod(
      receiver.get(),
      [fn = std::move(fn), waits, posted = ZamrelPostWaits::Clock::now()] {
        // Recorded before fn runs, so the figure is the time spent in the queue and not the work
        // of the call.
        waits->record(ZamrelPostWaits::Clock::now() - posted);
        fn();
      },
      Qt::QueuedConnection);
}

void ZamrelApp::log(const std::string& message) {
  try {
    // Both values go in with one arg() call, which fills the places in a single pass, so a "%1"
    // inside a message stays as written.
    log_panel->append(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                                    QString::fromStdString(message)));
  } catch (...) {
    // A line that cannot be appended is lost; the caller goes on.
  }
}

void ZamrelApp::update_connection_status(bool connected, int voltage_count, int current_count) {
  bool board_lost = false;
  if (connected) {
    for (const ZamrelBoard& board : link_reader->boards()) board_lost |= static_cast<bool>(board.lost_since());
  }
  run_control_->update_connection_status(connected, voltage_count, current_count, board_lost);
}

void ZamrelApp::update_sensor_dropdowns() {
  live_panel_->update_sensor_dropdowns();
  view_control_->note_link_boards();
  // A board that joins a run is in the run's workbook with the units it joined with.
  export_control_->note_boards_joined();
}

void ZamrelApp::update_live_value(const std::string& uuid, ZamrelSensorKind sensor_type, double reading,
                                  double stored) {
  live_panel_->update_live_value(uuid, sensor_type, reading, stored);
}

void ZamrelApp::update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind sensor_type) {
  live_panel_->update_live_unit_unknown(uuid, sensor_type);
}

void ZamrelApp::on_button_press(const std::string& uuid) {
  // The point goes to the run's file at once: a crash loses none.
  const std::optional<ZamrelViView::Captured> captured = view_control_->on_button_press(uuid);
  if (captured && run_recorder->journal()) {
    run_recorder->journal()->capture(
        {captured->point.time, captured->board, captured->point.voltage, captured->point.current});
  }
}

void ZamrelApp::set_scan_enabled(bool enabled) { run_control_->set_scan_enabled(enabled); }

void ZamrelApp::on_port_lost(const std::string& port_name, const std::string& uuid) {
  // The link posts the status update that counts what it still has beside this.
  live_panel_->on_port_lost(port_name, uuid);
}

// The window shows a board's return by what follows it: its readings, the
// units of its new INIT line and the status, which the link posts beside it.
void ZamrelApp::on_board_found(const std::string&, const std::string&) {}
