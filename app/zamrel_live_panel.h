#pragma once

#include <QString>
#include <functional>
#include <string>

#include "sensors/zamrel_sensor_kind.h"
#include "widgets/zamrel_text_var.h"

class QGroupBox;
class QHBoxLayout;
class QLabel;
class ZamrelLinkReader;
class ZamrelSerialManager;

// The live-value panel: the newest voltage and current reading, each beside
// the unit its board names, and at the panel's end a place for the
// resolution presets, which run control makes and owns. A value keeps its
// last text until the next reading, or "--" once the port that fed it is lost.
class ZamrelLivePanel {
 public:
  using Log = std::function<void(const std::string&)>;

  // Builds the panel's widgets; the window owns them once it places
  // live_frame(). The sensors and their units are read through `link`, the
  // ports of the sensors shown through `serial_manager`.
  ZamrelLivePanel(ZamrelLinkReader& link, ZamrelSerialManager& serial_manager, Log log);
  ZamrelLivePanel(const ZamrelLivePanel&) = delete;
  ZamrelLivePanel& operator=(const ZamrelLivePanel&) = delete;

  // What the link reports: a reading; the units of the sensors just
  // registered, with the line that says they are ready; a port gone, whose
  // sensors' values show "--".
  void update_live_value(ZamrelSensorKind sensor_type, double value);
  // A reading in a unit the link does not know: the value says so.
  void update_live_unit_unknown(ZamrelSensorKind sensor_type);
  void update_sensor_dropdowns();
  void on_port_lost(const std::string& port_name, const std::string& uuid);

  // The units shown beside the values; the settings dialog chooses them too.
  const QString& voltage_unit_var() const { return voltage_unit_var_.get(); }
  const QString& current_unit_var() const { return current_unit_var_.get(); }
  void show_voltage_unit(const QString& unit) { voltage_unit_var_.set(unit); }
  void show_current_unit(const QString& unit) { current_unit_var_.set(unit); }

  // The values as shown.
  const QString& live_voltage() const { return live_voltage_.get(); }
  const QString& live_current() const { return live_current_.get(); }

  QGroupBox* live_frame() const { return live_frame_; }
  // Where the resolution presets go: after the separator, 10 px each side.
  QHBoxLayout* resolution_place() const { return resolution_place_; }
  QLabel* voltage_label() const { return voltage_label_; }
  QLabel* voltage_value_label() const { return voltage_value_label_; }
  QLabel* voltage_unit_label() const { return voltage_unit_label_; }
  QLabel* current_label() const { return current_label_; }
  QLabel* current_value_label() const { return current_value_label_; }
  QLabel* current_unit_label() const { return current_unit_label_; }

 private:
  void build();

  ZamrelLinkReader& link_;
  ZamrelSerialManager& serial_manager_;
  Log log_;

  ZamrelTextVar live_voltage_{QStringLiteral("--")};
  ZamrelTextVar live_current_{QStringLiteral("--")};
  ZamrelTextVar voltage_unit_var_{QStringLiteral("V")};
  ZamrelTextVar current_unit_var_{QStringLiteral("mA")};

  QGroupBox* live_frame_ = nullptr;
  QHBoxLayout* resolution_place_ = nullptr;
  QLabel* voltage_label_ = nullptr;
  QLabel* voltage_value_label_ = nullptr;
  QLabel* voltage_unit_label_ = nullptr;
  QLabel* current_label_ = nullptr;
  QLabel* current_value_label_ = nullptr;
  QLabel* current_unit_label_ = nullptr;
};
