#pragma once

#include <optional>
#include <string>

#include "sensors/serial_port.h"
#include "sensors/zamrel_data_history.h"
#include "sensors/zamrel_mutex.h"
#include "sensors/zamrel_sensor_kind.h"

// One sensor channel of one board. Once registered, everything but the id
// and the type is read and written only under the mutex of the manager that
// registered it: a scan that finds the board again on another port moves the
// record there. The unit, the latest value and the history are marked with
// zamrel_link_lock, which every hold of a manager's mutex holds too.
class ZamrelSensor {
 public:
  ZamrelSensor(std::string port_name, std::string uid, ZamrelSensorKind sensor_type, SerialPortPtr serial_obj,
               std::optional<std::string> units = std::nullopt);

  // The UUID of the board the record belongs to: its id without the
  // "_<kind>" that registration put after it. Fixed, like the id.
  std::string board_uuid() const;

  void add_data(double timestamp, double value) REQUIRES(zamrel_link_lock);
  void clear_history() REQUIRES(zamrel_link_lock);

  std::string port_name;  // guarded by the manager's lock once registered
  std::string uid;
  ZamrelSensorKind sensor_type;
  SerialPortPtr serial_obj;          // shared with the board's port connection; guarded likewise
  std::optional<std::string> units GUARDED_BY(zamrel_link_lock);
  std::optional<double> data GUARDED_BY(zamrel_link_lock);  // the latest stored value
  DataHistory data_history GUARDED_BY(zamrel_link_lock);
};
