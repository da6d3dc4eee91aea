#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensors/serial_port.h"

// A sensor's samples: two parallel lists of equal length.
struct DataHistory {
  std::vector<double> time;   // seconds since the start of the run
  std::vector<double> value;  // volts or milliamperes, whatever the board reports in
};

// One sensor channel of one board. Once registered, everything but the id
// and the type is read and written only under the manager's mutex: a scan
// that finds the board again on another port moves the record there.
class ZamrelSensor {
 public:
  ZamrelSensor(std::string port_name, std::string uid, std::string sensor_type, SerialPortPtr serial_obj,
               std::optional<std::string> units = std::nullopt);

  void add_data(double timestamp, double value);
  void clear_history();

  std::string port_name;  // guarded by the manager's lock once registered
  std::string uid;
  std::string sensor_type;
  SerialPortPtr serial_obj;          // shared with the board's port connection; guarded likewise
  std::optional<std::string> units;  // guarded by the manager's lock once registered
  std::optional<double> data;        // the latest stored value; guarded by the manager's lock
  DataHistory data_history;          // guarded by the manager's lock
};
