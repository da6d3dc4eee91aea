#include "app/zamrel_run_control.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

#include "recorder/zamrel_run_recorder.h"
#include "sensors/zamrel_resolution_presets.h"
#include "sensors/zamrel_serial_manager.h"
#include "texts/zamrel_texts.h"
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
      views_(std::move(views)) {
  build(receiver);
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
        run_recorder_.begin();
        if (views_.running_changed) views_.running_changed(true);
        log_(get_text("data_started"));
      }
    } else {
      is_running_ = false;
      start_btn_->setText(get_qtext("start"));
      set_button_style(start_btn_, "success");
      for (QRadioButton* rb : res_buttons_) rb->setEnabled(true);
      serial_manager_.stop_data_collection();
      run_recorder_.end();
      // The histories are final once the boards have STOP.
      views_.show_last_samples();
      if (views_.running_changed) views_.running_changed(false);
      log_(get_text("data_stopped"));
    }
  } catch (...) {
    // A failed step skips the rest of its branch; the guard and the button
    // are restored below whatever state was reached.
  }
  _toggling = false;
  start_btn_->setEnabled(true);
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
