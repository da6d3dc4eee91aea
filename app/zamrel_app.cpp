#include "app/zamrel_app.h"

#include <qcustomplot.h>

#include <QAbstractTextDocumentLayout>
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
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "widgets/zamrel_qtext.h"
#include "app/zamrel_resources.h"
#include "widgets/zamrel_theme.h"
#include "widgets/zamrel_value_label.h"
#include "recorder/zamrel_journal_folder.h"
#include "texts/zamrel_settings.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "plot/zamrel_canvas_mouse.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

QFont arial(int points, bool bold = false) {
  QFont font(QStringLiteral("Arial"), points);
  font.setBold(bold);
  return font;
}

void set_colour(QLabel* label, const QString& colour) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

// A widget with outer padding on its left and right; neighbouring paddings add up.
void add_padded(QBoxLayout* layout, QWidget* widget, int left, int right, int stretch = 0) {
  if (left) layout->addSpacing(left);
  layout->addWidget(widget, stretch);
  if (right) layout->addSpacing(right);
}

// The height of one line as the text panel lays it out.
int log_line_height(QTextEdit* text) {
  QTextDocument probe;
  probe.setDefaultFont(text->document()->defaultFont());
  probe.setDocumentMargin(0);
  probe.setPlainText(QStringLiteral("X"));
  return static_cast<int>(std::ceil(probe.documentLayout()->blockBoundingRect(probe.begin()).height()));
}

QFrame* vertical_separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

int widest_text(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest + 2;
}

QGroupBox* labelled_frame(const char* key) {
  auto* frame = new QGroupBox(get_qtext(key));
  frame->setContentsMargins(0, 0, 0, 0);
  return frame;
}

}  // namespace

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
  const ZamrelMqttSettings mqtt = mqtt_settings_from(load_settings(), mqtt_error);
  run_recorder = std::make_unique<ZamrelRunRecorder>(*serial_manager, journals, mqtt);
  _build_ui();
  _update_plot();
  if (!mqtt_error.empty()) log("[ERROR] " + mqtt_error);
  journal_check = std::async(std::launch::async, [manager = serial_manager.get(), journals] {
    for (const std::string& line : check_journal_folder(journals)) manager->log(line);
  });
}

ZamrelApp::~ZamrelApp() {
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
  _build_toolbar(toolbar);
  column->addLayout(toolbar);
  column->addSpacing(10);

  _build_live_panel();
  column->addWidget(live_frame);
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
  _build_log_panel();
  column->addWidget(log_frame);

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

void ZamrelApp::_build_toolbar(QHBoxLayout* toolbar) {
  scan_btn = new QPushButton(get_qtext("scan"));
  set_button_style(scan_btn, "info");
  QObject::connect(scan_btn, &QPushButton::clicked, receiver.get(), [this] {
    // The scan replaces the records, and their histories with them.
    if (auto note = run_recorder->cleared_note()) log(*note);
    serial_manager->start_scan();
  });
  add_padded(toolbar, scan_btn, 2, 2);

  start_btn = new QPushButton(get_qtext("start"));
  set_button_style(start_btn, "success");
  QObject::connect(start_btn, &QPushButton::clicked, receiver.get(), [this] { toggle_start_stop(); });
  add_padded(toolbar, start_btn, 2, 2);

  add_padded(toolbar, vertical_separator(), 10, 10);

  status_text_label = new QLabel(get_qtext("status"));
  add_padded(toolbar, status_text_label, 0, 5);
  status_label = new QLabel(get_qtext("disconnected"));
  status_label->setTextFormat(Qt::PlainText);
  status_label->setFont(arial(10, true));
  set_colour(status_label, "red");
  // Room for every state with counts of two digits, so what follows stays
  // put; the text keeps to its caption's side also when it is Hebrew.
  status_label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  status_label->setMinimumWidth(widest_text(
      status_label->font(), {QStringLiteral("● Connected (V:88, I:88)"), QStringLiteral("● Partial (V:88, I:88)"),
                             QStringLiteral("● Disconnected"), get_qtext("disconnected")}));
  add_padded(toolbar, status_label, 0, 10);

  add_padded(toolbar, vertical_separator(), 10, 10);

  mode_label = new QLabel(get_qtext("mode"));
  add_padded(toolbar, mode_label, 0, 5);
  monitor_rb = new QRadioButton(get_qtext("monitor"));
  button_rb = new QRadioButton(get_qtext("button"));
  mode_group_ = new QButtonGroup(master);
  mode_group_->addButton(monitor_rb);
  mode_group_->addButton(button_rb);
  monitor_rb->setChecked(mode == "monitor");
  button_rb->setChecked(mode == "button");
  // Like a bound radio button, a click runs the handler even on the chosen one.
  QObject::connect(monitor_rb, &QRadioButton::clicked, receiver.get(), [this] {
    mode = "monitor";
    on_mode_change();
  });
  QObject::connect(button_rb, &QRadioButton::clicked, receiver.get(), [this] {
    mode = "button";
    on_mode_change();
  });
  add_padded(toolbar, monitor_rb, 0, 0);
  add_padded(toolbar, button_rb, 10, 0);

  // Its 10 px on the left live inside the frame, so that hiding it leaves
  // the separator right after the Button radio button.
  button_mode_frame = new QFrame;
  auto* group = new QHBoxLayout(button_mode_frame);
  group->setContentsMargins(10, 0, 0, 0);
  group->setSpacing(0);
  swap_axes_cb = new QCheckBox(get_qtext("swap_axes"));
  swap_axes_cb->setChecked(swap_axes);
  QObject::connect(swap_axes_cb, &QCheckBox::toggled, receiver.get(), [this](bool on) {
    swap_axes = on;
    _on_swap_axes_change();
  });
  add_padded(group, swap_axes_cb, 0, 5);
  linear_fit_btn = new QPushButton(get_qtext("linear_fit"));
  set_button_style(linear_fit_btn, "warning-outline");
  QObject::connect(linear_fit_btn, &QPushButton::clicked, receiver.get(), [this] { _toggle_linear_fit(); });
  add_padded(group, linear_fit_btn, 5, 0);
  toolbar->addWidget(button_mode_frame);
  button_mode_frame->hide();

  add_padded(toolbar, vertical_separator(), 10, 10);

  export_btn = new QPushButton(get_qtext("export_excel"));
  set_button_style(export_btn, "success-outline");
  QObject::connect(export_btn, &QPushButton::clicked, receiver.get(), [this] { export_to_excel(); });
  add_padded(toolbar, export_btn, 2, 2);
  save_graph_btn = new QPushButton(get_qtext("save_graph"));
  set_button_style(save_graph_btn, "primary-outline");
  QObject::connect(save_graph_btn, &QPushButton::clicked, receiver.get(), [this] { save_graph(); });
  add_padded(toolbar, save_graph_btn, 2, 2);

  toolbar->addStretch(1);
  settings_btn = new QPushButton(get_qtext("settings"));
  set_button_style(settings_btn, "secondary-outline");
  QObject::connect(settings_btn, &QPushButton::clicked, receiver.get(), [this] { show_settings(); });
  add_padded(toolbar, settings_btn, 2, 2);
}

void ZamrelApp::_build_live_panel() {
  live_frame = labelled_frame("live_values");
  auto* row = new QHBoxLayout(live_frame);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(0);

  auto value_group = [&](QLabel*& caption, const char* key, ZamrelTextVar& value, QLabel*& value_label,
                         const char* colour, ZamrelTextVar& unit, QLabel*& unit_label) {
    auto* group = new QWidget;
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption = new QLabel(get_qtext(key));
    caption->setFont(arial(12));
    layout->addWidget(caption);
    value_label = new ZamrelValueLabel(QColor(kWindowBackground));
    value_label->setFont(arial(18, true));
    // Room for the longest value, numbers flush right: a reading never moves
    // the unit beside it nor resizes the window. A fixed height too, so that
    // a new reading does not lay the whole window out again.
    value_label->setFixedWidth(widest_text(value_label->font(), {QString(kLiveValueChars - 1, '8') + '-'}));
    value_label->setFixedHeight(value_label->sizeHint().height());
    set_colour(value_label, colour);
    value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value.bind(value_label);
    add_padded(layout, value_label, 5, 5);
    unit_label = new QLabel;
    unit_label->setTextFormat(Qt::PlainText);
    unit_label->setFont(arial(12));
    unit.bind(unit_label);
    layout->addWidget(unit_label);
    add_padded(row, group, 20, 20);
  };
  value_group(voltage_label, "voltage", live_voltage, voltage_value_label, "#1f77b4", voltage_unit_var,
              voltage_unit_label);
  value_group(current_label, "current", live_current, current_value_label, "#ff7f0e", current_unit_var,
              current_unit_label);

  add_padded(row, vertical_separator(), 15, 15);

  auto* res_group = new QWidget;
  auto* res_row = new QHBoxLayout(res_group);
  res_row->setContentsMargins(0, 0, 0, 0);
  res_row->setSpacing(0);
  res_label = new QLabel(get_qtext("resolution"));
  res_label->setFont(arial(10));
  add_padded(res_row, res_label, 0, 5);
  resolution_group_ = new QButtonGroup(master);
  const char* presets[] = {"fast", "balanced", "best", "extreme"};
  for (const char* preset : presets) {
    auto* rb = new QRadioButton(get_qtext(preset));
    resolution_group_->addButton(rb);
    rb->setChecked(resolution_var == preset);
    const QString value = QString::fromLatin1(preset);
    QObject::connect(rb, &QRadioButton::clicked, receiver.get(), [this, value] {
      resolution_var = value;
      set_resolution(value);
    });
    add_padded(res_row, rb, res_buttons.empty() ? 0 : 5, 0);
    res_buttons.push_back(rb);
  }
  add_padded(row, res_group, 10, 10);
  row->addStretch(1);
}

void ZamrelApp::_build_content() {
  graph_frame = labelled_frame("graph");
  auto* graph_layout = new QVBoxLayout(graph_frame);
  graph_layout->setContentsMargins(5, 5, 5, 5);
  plot = std::make_unique<ZamrelPlotSurface>(graph_frame);
  canvas = plot->canvas;
  graph_layout->addWidget(canvas);
  _clear_point_selection();
  new ZamrelCanvasMouse(
      canvas, receiver.get(), [this](const ZamrelPlotEvent& event) { _on_plot_press(event); },
      [this](const ZamrelPlotEvent& event) { _on_plot_release(event); });
  QObject::connect(canvas, &QCustomPlot::beforeReplot, receiver.get(), [this] { _update_point_indexes(); });
  _init_plot();

  table_frame = labelled_frame("data_table");
  table_frame->setFixedWidth(300);
  auto* table_layout = new QHBoxLayout(table_frame);
  table_layout->setContentsMargins(5, 5, 5, 5);
  table_model = new ZamrelTableModel({get_qtext("time_s"), get_qtext("voltage_v"), get_qtext("current_ma")}, master);
  data_table = new ZamrelSampleTable;
  data_table->setAccessibleName(get_qtext("data_table"));
  data_table->setModel(table_model);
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

void ZamrelApp::_build_log_panel() {
  log_frame = labelled_frame("log");
  auto* layout = new QVBoxLayout(log_frame);
  layout->setContentsMargins(5, 5, 5, 5);
  log_text = new QTextEdit;
  log_text->setReadOnly(true);
  log_text->setWordWrapMode(QTextOption::WordWrap);
  log_text->setLineWrapMode(QTextEdit::WidgetWidth);
  log_text->setAcceptRichText(false);
  log_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  log_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolled to its end the panel shows four whole lines and the document's
  // bottom margin; its top margin scrolls away with the first lines, so it
  // is not counted, or a sliver of a fifth line would show above them.
  const int margins = static_cast<int>(log_text->document()->documentMargin()) + 2 * log_text->frameWidth();
  log_text->setFixedHeight(4 * log_line_height(log_text) + margins);
  layout->addWidget(log_text);
  log_panel = std::make_unique<ZamrelLogPanel>(log_text);
}

void ZamrelApp::attach_table_select() {
  if (table_select_connection_) return;
  table_select_connection_ = QObject::connect(data_table->selectionModel(), &QItemSelectionModel::selectionChanged,
                                              receiver.get(), [this] { _on_table_select(); });
}

void ZamrelApp::detach_table_select() {
  QObject::disconnect(table_select_connection_);
  table_select_connection_ = {};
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
  const QString counts = QStringLiteral("(V:%1, I:%2)").arg(voltage_count).arg(current_count);
  if (connected && voltage_count > 0 && current_count > 0) {
    status_label->setText(QStringLiteral("● Connected ") + counts);
    set_colour(status_label, "green");
  } else if (connected) {
    status_label->setText(QStringLiteral("● Partial ") + counts);
    set_colour(status_label, "orange");
  } else {
    status_label->setText(QStringLiteral("● Disconnected"));
    set_colour(status_label, "red");
  }
}

void ZamrelApp::update_sensor_dropdowns() {
  SensorPtr voltage = serial_manager->get_voltage_sensor();
  SensorPtr current = serial_manager->get_current_sensor();
  std::optional<std::string> voltage_unit, current_unit;
  if (voltage) voltage_unit = serial_manager->get_units(voltage);
  if (current) current_unit = serial_manager->get_units(current);
  // A board names its units itself: shown as written, never as something else.
  if (voltage_unit && !voltage_unit->empty()) voltage_unit_var.set(QString::fromStdString(visible_text(*voltage_unit)));
  if (current_unit && !current_unit->empty()) current_unit_var.set(QString::fromStdString(visible_text(*current_unit)));
  log(get_text("sensors_ready"));
}

void ZamrelApp::update_live_value(const std::string& sensor_type, double value) {
  if (sensor_type == "Voltage") {
    live_voltage.set(format_live_value(value));
  } else if (sensor_type == "Current") {
    live_current.set(format_live_value(value));
  }
}

void ZamrelApp::set_scan_enabled(bool enabled) { scan_btn->setEnabled(enabled); }

void ZamrelApp::on_port_lost(const std::string& port_name, const std::string& uuid) {
  // A record's id never changes; its port does when a scan finds it again.
  auto fed_by_lost_port = [&](const SensorPtr& sensor) {
    return sensor && sensor->uid.rfind(uuid + "_", 0) == 0 && serial_manager->get_port_name(sensor) == port_name;
  };
  if (fed_by_lost_port(serial_manager->get_voltage_sensor())) live_voltage.set(QStringLiteral("--"));
  if (fed_by_lost_port(serial_manager->get_current_sensor())) live_current.set(QStringLiteral("--"));
  serial_manager->_update_connection_status_now();
}
