#include "app/zamrel_app.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/zamrel_export_control.h"
#include "app/zamrel_live_panel.h"
#include "app/zamrel_resources.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_toolbar.h"
#include "app/zamrel_update_control.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "recorder/zamrel_journal_folder.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"
#include "plot/zamrel_canvas_keys.h"
#include "plot/zamrel_canvas_mouse.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

ZamrelApp::ZamrelApp(QMainWindow* master_, std::shared_ptr<SerialBackend> backend,
                     std::shared_ptr<ZamrelDialogs> dialogs_)
    : master(master_),
      receiver(std::make_unique<QObject>()),
      dialogs(dialogs_ ? std::move(dialogs_) : std::make_shared<QtDialogs>()) {
  master->setWindowTitle(get_qtext("app_title"));
  master->resize(1200, 800);
  _load_icon();
  serial_manager = std::make_unique<ZamrelSerialManager>(*this, std::move(backend));
  // The folder is found here, on the UI thread: it reads the environment.
  const std::string journals = runs_folder();
  std::string mqtt_error;
  // The start-up's own read has said on standard error what is wrong with the file.
  std::string settings_problem;
  const ZamrelMqttSettings mqtt = mqtt_settings_from(load_settings(settings_problem), mqtt_error);
  run_recorder = std::make_unique<ZamrelRunRecorder>(*serial_manager, journals, mqtt);
  link_reader = std::make_unique<ZamrelLinkReader>(*serial_manager);
  view_context.link = link_reader.get();
  view_context.log = [this](const std::string& message) { log(message); };
  view_context.receiver = receiver.get();
  update_control_ = std::make_unique<ZamrelUpdateControl>(
      master, dialogs, [this](std::function<void()> fn) { post(std::move(fn)); });
  auto to_log = [this](const std::string& message) { log(message); };
  live_panel_ = std::make_unique<ZamrelLivePanel>(*link_reader, *serial_manager, to_log);
  settings_control_ = std::make_unique<ZamrelSettingsControl>(master, dialogs, to_log, receiver.get(), *serial_manager,
                                                              *live_panel_,
                                                              [this] { update_control_->_check_for_updates(false); });
  export_control_ = std::make_unique<ZamrelExportControl>(master, dialogs, to_log, receiver.get(), mode, vi_view,
                                                          *serial_manager, view_context);
  ZamrelRunControl::Views run_views;
  run_views.forget_run = [this] {
    vi_view.reset();
    _clear_point_selection();
    stretch_view.clear();
    set_button_style(linear_fit_btn, "warning-outline");
    table_model->clear();
  };
  run_views.lay_out = [this] {
    monitor_view.reset();
    _init_plot();
  };
  run_views.show_last_samples = [this] {
    if (mode == ZamrelMode::monitor) _refresh_monitor();
  };
  run_control_ = std::make_unique<ZamrelRunControl>(master, dialogs, to_log, receiver.get(), *serial_manager,
                                                    *run_recorder, std::move(run_views));
  _build_ui();
  _update_plot();
  if (!mqtt_error.empty()) log("[ERROR] " + mqtt_error);
  const auto closing = [stop = &journal_check_stop] { return stop->load(); };
  journal_check = std::async(std::launch::async, [manager = serial_manager.get(), journals, closing] {
    for (const std::string& line : check_journal_folder(journals, kJournalFolderSizeLimit, closing)) manager->log(line);
  });
}

ZamrelApp::~ZamrelApp() {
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
    std::printf("Could not load icon.ico: %s\n", reader.errorString().toLocal8Bit().constData());
    std::fflush(stdout);
    return;
  }
  QIcon icon(QPixmap::fromImage(image));
  master->setWindowIcon(icon);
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
  ZamrelToolbar controls(*this);
  controls.build_toolbar(toolbar);
  column->addLayout(toolbar);
  column->addSpacing(10);

  controls.place_resolution_presets(live_panel_->resolution_place());
  column->addWidget(live_panel_->live_frame());
  column->addSpacing(10);

  _build_content();
  auto* content = new QWidget;
  auto* content_row = new QHBoxLayout(content);
  content_row->setContentsMargins(0, 0, 0, 0);
  content_row->setSpacing(0);
  add_padded(content_row, graph_frame, 0, 5, 1);
  add_padded(content_row, table_frame, 5, 0, 0);
  column->addWidget(content, 1);

  column->addSpacing(10);
  log_panel = std::make_unique<ZamrelLogPanel>();
  column->addWidget(log_panel->log_frame());

  // No text is cut at the minimum size, in either mode: the toolbar gets
  // the width its controls ask for with the Button mode's controls shown
  // (its layout would squeeze them below that).
  button_mode_frame->setVisible(true);
  toolbar->invalidate();
  const int toolbar_width = toolbar->sizeHint().width();
  button_mode_frame->setVisible(false);
  toolbar->invalidate();
  const QMargins outer = column->contentsMargins();
  QSize least = root->minimumSizeHint();
  least.setWidth(std::max(least.width(), toolbar_width + outer.left() + outer.right()));
  master->setMinimumSize(least);
}

void ZamrelApp::_build_content() {
  graph_frame = labelled_frame("graph");
  auto* graph_layout = new QVBoxLayout(graph_frame);
  graph_layout->setContentsMargins(5, 5, 5, 5);
  plot = std::make_unique<ZamrelPlotSurface>(graph_frame);
  canvas = plot->canvas;
  view_context.plot = plot.get();
  graph_layout->addWidget(canvas);
  _clear_point_selection();
  ZamrelCanvasMouse::Handlers mouse;
  mouse.on_press = [this](const ZamrelPlotEvent& event) { _on_plot_press(event); };
  mouse.on_release = [this](const ZamrelPlotEvent& event) { _on_plot_release(event); };
  mouse.on_move = [this](const ZamrelPlotEvent& event) { _on_plot_move(event); };
  mouse.on_wheel = [this](const ZamrelPlotEvent& event) { _on_plot_wheel(event); };
  mouse.on_double_click = [this](const ZamrelPlotEvent& event) { _on_plot_double_click(event); };
  new ZamrelCanvasMouse(canvas, receiver.get(), std::move(mouse));
  // Home returns the graph to the whole history once a click has given it
  // the keyboard; elsewhere the key keeps its meaning (the table's first row).
  canvas_keys = new ZamrelCanvasKeys(canvas, receiver.get());
  canvas_keys->on(Qt::Key_Home, [this] { _show_whole_history(); });
  QObject::connect(canvas, &QCustomPlot::beforeReplot, receiver.get(), [this] { _update_point_indexes(); });
  // Escape anywhere in the window takes a marked stretch away.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), master);
  QObject::connect(escape, &QShortcut::activated, receiver.get(), [this] { stretch_view.clear(); });
  _init_plot();

  table_frame = labelled_frame("data_table");
  table_frame->setFixedWidth(300);
  auto* table_layout = new QHBoxLayout(table_frame);
  table_layout->setContentsMargins(5, 5, 5, 5);
  table_model = new ZamrelTableModel({get_qtext("time_s"), get_qtext("voltage_v"), get_qtext("current_ma")}, master);
  data_table = new ZamrelSampleTable;
  data_table->setAccessibleName(get_qtext("data_table"));
  data_table->setModel(table_model);
  view_context.table_model = table_model;
  view_context.data_table = data_table;
  data_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  data_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  data_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  data_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  data_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {80, 90, 90};
  for (int c = 0; c < 3; ++c) data_table->setColumnWidth(c, widths[c]);
  data_table->set_row_height(data_table->fontMetrics().height() + 6);
  data_table->setMinimumHeight(data_table->horizontalHeader()->sizeHint().height() + 20 * data_table->row_height());
  table_layout->addWidget(data_table);
  attach_table_select();
}

void ZamrelApp::post(std::function<void()> fn) {
  ZamrelPostWaits* waits = &post_waits;
  QMetaObject::invokeMethod(
      receiver.get(),
      [fn = std::move(fn), waits, posted = ZamrelPostWaits::Clock::now()] {
        waits->record(ZamrelPostWaits::Clock::now() - posted);
        fn();
      },
      Qt::QueuedConnection);
}

void ZamrelApp::log(const std::string& message) {
  try {
    log_panel->append(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                                    QString::fromStdString(message)));
  } catch (...) {
    // A line that cannot be appended is lost; the caller goes on.
  }
}

void ZamrelApp::update_connection_status(bool connected, int voltage_count, int current_count) {
  run_control_->update_connection_status(connected, voltage_count, current_count);
}

void ZamrelApp::update_sensor_dropdowns() { live_panel_->update_sensor_dropdowns(); }

void ZamrelApp::update_live_value(ZamrelSensorKind sensor_type, double value) {
  live_panel_->update_live_value(sensor_type, value);
}

void ZamrelApp::update_live_unit_unknown(ZamrelSensorKind sensor_type) { live_panel_->update_live_unit_unknown(sensor_type); }

void ZamrelApp::set_scan_enabled(bool enabled) { run_control_->set_scan_enabled(enabled); }

void ZamrelApp::on_port_lost(const std::string& port_name, const std::string& uuid) {
  live_panel_->on_port_lost(port_name, uuid);
  // The status indicator counts what the link still has.
  serial_manager->_update_connection_status_now();
}
