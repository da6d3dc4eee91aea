#pragma once

#include <QMainWindow>

#include "app/zamrel_app.h"

// A main window with one Voltage and one Current sensor registered, as a
// scan leaves it, and a run under way.
struct BenchWindow {
  BenchWindow() : app(&window) {
    app.is_running = true;
    ZamrelLinkLock guard(app.serial_manager->lock);
    voltage = std::make_shared<ZamrelSensor>("/dev/null", "B_Voltage", "Voltage", nullptr, "V");
    current = std::make_shared<ZamrelSensor>("/dev/null", "B_Current", "Current", nullptr, "mA");
    app.serial_manager->sensors.set(voltage->uid, voltage);
    app.serial_manager->sensors.set(current->uid, current);
  }
  QMainWindow window;
  ZamrelApp app;
  SensorPtr voltage, current;
};
