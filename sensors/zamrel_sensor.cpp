/*
 * Keeps one channel's record, changing both history lists and the latest value together so that an
 * index names the same sample in either list.
 */
#include "sensors/zamrel_sensor.h"

ZamrelSensor::ZamrelSensor(std::string port_name_, std::string uid_, ZamrelSensorKind sensor_type_,
                           SerialPortPtr serial_obj_, std::optional<std::string> units_)
    : port_name(std::move(port_name_)),
      uid(std::move(uid_)),
      sensor_type(sensor_type_),
      serial_obj(std::move(serial_obj_)),
      units(std::move(units_)) {}

std::string ZamrelSensor::board_uuid() const {
  const std::string suffix = std::string("_") + sensor_kind_name(sensor_type);
  // The size check comes first so the subtraction cannot wrap. For a voltage record "AB12_Voltage"
  // gives "AB12"; an id without the suffix is returned whole.
  if (uid.size() >= suffix.size() && uid.compare(uid.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return uid.substr(0, uid.size() - suffix.size());
  }
  return uid;
}

void ZamrelSensor::add_data(double timestamp, double value) {
  data_history.time.push_back(timestamp);
  data_history.value.push_back(value);
  data = value;
}

void ZamrelSensor::clear_history() {
  data_history.time.clear();
  data_history.value.clear();
  data.reset();
}
