#pragma once

#include <functional>
#include <string>

#include "sensors/zamrel_sensor_kind.h"

// What the sensor link needs of the application. Only post() may be called
// from a background thread; the display operations run on the UI thread, so
// a background thread reaches them through post().
class ZamrelAppInterface {
 public:
  virtual ~ZamrelAppInterface() = default;

  // Hands `fn` to the UI thread without blocking; posted calls run in order.
  virtual void post(std::function<void()> fn) = 0;

  virtual void log(const std::string& message) = 0;
  virtual void update_connection_status(bool connected, int voltage_count, int current_count) = 0;
  virtual void update_sensor_dropdowns() = 0;
  // A reading of the sensor of `sensor_type` of the board `uuid`, as the
  // board sent it, and the number stored for it (in volts or milliamperes).
  virtual void update_live_value(const std::string& uuid, ZamrelSensorKind sensor_type, double reading,
                                 double stored) = 0;
  // A reading of that sensor in a unit the link does not know: nothing was
  // stored, and the live value says so instead of showing a number.
  virtual void update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind sensor_type) = 0;
  // The button of the board `uuid` was pressed.
  virtual void on_button_press(const std::string& uuid) = 0;
  virtual void set_scan_enabled(bool enabled) = 0;
  // The board with `uuid` on `port_name` stopped answering during a run.
  virtual void on_port_lost(const std::string& port_name, const std::string& uuid) = 0;
  // The board with `uuid`, lost during the run, registered again on
  // `port_name` and goes on in the run. The link reader gives its gaps.
  virtual void on_board_found(const std::string& port_name, const std::string& uuid) = 0;
};
