#pragma once

#include <string>
#include <vector>

#include "support/window_fixture.h"

// A window whose registry the test fills by hand, as a scan and the data
// thread would: sensors appear under the manager's lock and their histories
// are set there.
class SensorWindowTest : public WindowTest {
 protected:
  SensorPtr add_sensor(const std::string& type, const std::string& units = {}) {
    auto sensor = std::make_shared<ZamrelSensor>("/dev/null", "B7E2_" + type, type, nullptr,
                                                 units.empty() ? std::nullopt : std::optional<std::string>(units));
    ZamrelLinkLock guard(app->serial_manager->lock);
    app->serial_manager->sensors.set(sensor->uid, sensor);
    return sensor;
  }
  // Replaces the history: sample k at `times[k]`, or at 0.1 k s without times.
  void set_history(const SensorPtr& sensor, const std::vector<double>& values, std::vector<double> times = {}) {
    ZamrelLinkLock guard(app->serial_manager->lock);
    sensor->clear_history();
    for (std::size_t k = 0; k < values.size(); ++k) sensor->add_data(times.empty() ? 0.1 * k : times[k], values[k]);
  }
  QStringList messages() const {
    QStringList out;
    for (const QString& line : log_lines()) out << line.mid(11);  // after "[HH:MM:SS] "
    return out;
  }
};
