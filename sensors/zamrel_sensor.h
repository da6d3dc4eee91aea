#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensors/serial_port.h"
#include "sensors/zamrel_mutex.h"

// A sensor's samples: two parallel lists of equal length.
struct DataHistory {
  std::vector<double> time;   // seconds since the start of the run
  std::vector<double> value;  // in the sensor's unit at the time of the reading
};

// One sensor channel of one board. Its unit, latest value and history are
// read and written only under the mutex of the manager that registered it
// (zamrel_link_lock); its port and names never change.
class ZamrelSensor {
 public:
  ZamrelSensor(std::string port_name, std::string uid, std::string sensor_type, SerialPortPtr serial_obj,
               std::optional<std::string> units = std::nullopt);

  void add_data(double timestamp, double value) REQUIRES(zamrel_link_lock);
  void clear_history() REQUIRES(zamrel_link_lock);

  std::string port_name;
  std::string uid;
  std::string sensor_type;
  SerialPortPtr serial_obj;          // shared with the board's port connection
  std::optional<std::string> units GUARDED_BY(zamrel_link_lock);
  std::optional<double> data GUARDED_BY(zamrel_link_lock);
  DataHistory data_history GUARDED_BY(zamrel_link_lock);
};
