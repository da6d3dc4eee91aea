#pragma once

#include <string>
#include <vector>

#include "support/window_fixture.h"

// A window whose registry the test fills by hand, as a scan and the data
// thread would: sensors appear under the manager's lock and their histories
// are set there.
class SensorWindowTest : public WindowTest {
 protected:
  SensorPtr add_sensor(const std::string& type, const std::string& units = {}) { return win->add_sensor(type, units); }
  void set_history(const SensorPtr& sensor, const std::vector<double>& values, std::vector<double> times = {}) {
    win->set_history(sensor, values, std::move(times));
  }
  QStringList messages() const { return win->messages(); }
};
