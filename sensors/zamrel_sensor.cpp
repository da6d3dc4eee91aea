#include "sensors/zamrel_sensor.h"

ZamrelSensor::ZamrelSensor(std::string port_name_, std::string uid_, ZamrelSensorKind sensor_type_,
                           SerialPortPtr serial_obj_, std::optional<std::string> units_)
    : port_name(std::move(port_name_)),
      uid(std::move(uid_)),
      sensor_type(sensor_type_),
      serial_obj(std::move(serial_obj_)),
      units(std::move(units_)) {}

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
