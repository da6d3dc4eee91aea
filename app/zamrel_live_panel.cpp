#include "app/zamrel_live_panel.h"

#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <optional>

#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_elided_label.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "widgets/zamrel_value_label.h"

ZamrelLivePanel::ZamrelLivePanel(ZamrelLinkReader& link, ZamrelSerialManager& serial_manager, Log log)
    : link_(link), serial_manager_(serial_manager), log_(std::move(log)) {
  build();
}

void ZamrelLivePanel::build() {
  live_frame_ = labelled_frame("live_values");
  auto* row = new QHBoxLayout(live_frame_);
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
    // A board names its own unit: a long name is cut short, never the panel's buttons.
    unit_label = new ZamrelElidedLabel(widest_text(arial(12), {QStringLiteral("MMMM")}));
    unit_label->setFont(arial(12));
    unit.bind(unit_label);
    layout->addWidget(unit_label);
    add_padded(row, group, 20, 20);
  };
  value_group(voltage_label_, "voltage", live_voltage_, voltage_value_label_, "#1f77b4", voltage_unit_var_,
              voltage_unit_label_);
  value_group(current_label_, "current", live_current_, current_value_label_, "#ff7f0e", current_unit_var_,
              current_unit_label_);

  add_padded(row, vertical_separator(), 15, 15);

  auto* resolution_group = new QWidget;
  resolution_place_ = new QHBoxLayout(resolution_group);
  resolution_place_->setContentsMargins(0, 0, 0, 0);
  resolution_place_->setSpacing(0);
  add_padded(row, resolution_group, 10, 10);
  row->addStretch(1);
}

void ZamrelLivePanel::update_live_value(ZamrelSensorKind sensor_type, double value) {
  (sensor_type == ZamrelSensorKind::voltage ? live_voltage_ : live_current_).set(format_live_value(value));
}

void ZamrelLivePanel::update_live_unit_unknown(ZamrelSensorKind sensor_type) {
  (sensor_type == ZamrelSensorKind::voltage ? live_voltage_ : live_current_).set(get_qtext("unit_unknown"));
}

void ZamrelLivePanel::update_sensor_dropdowns() {
  SensorPtr voltage = link_.voltage_sensor();
  SensorPtr current = link_.current_sensor();
  std::optional<std::string> voltage_unit, current_unit;
  if (voltage) voltage_unit = link_.units(voltage);
  if (current) current_unit = link_.units(current);
  // A board names its units itself: shown as written, never as something else.
  if (voltage_unit && !voltage_unit->empty())
    voltage_unit_var_.set(QString::fromStdString(visible_text(*voltage_unit)));
  if (current_unit && !current_unit->empty())
    current_unit_var_.set(QString::fromStdString(visible_text(*current_unit)));
  log_(get_text("sensors_ready"));
}

void ZamrelLivePanel::on_port_lost(const std::string& port_name, const std::string& uuid) {
  // A record's id never changes; its port does when a scan finds it again.
  auto fed_by_lost_port = [&](const SensorPtr& sensor) {
    return sensor && sensor->uid.rfind(uuid + "_", 0) == 0 && serial_manager_.get_port_name(sensor) == port_name;
  };
  if (fed_by_lost_port(serial_manager_.get_voltage_sensor())) live_voltage_.set(QStringLiteral("--"));
  if (fed_by_lost_port(serial_manager_.get_current_sensor())) live_current_.set(QStringLiteral("--"));
}
