#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <clocale>

#include "app/zamrel_app.h"
#include "app/zamrel_theme.h"

// A main window with one Voltage and one Current sensor registered, as a
// scan leaves it, and a run under way.
struct BenchWindow {
  BenchWindow() : app(&window) {
    app.is_running = true;
    std::lock_guard<std::mutex> guard(app.serial_manager->lock);
    voltage = std::make_shared<ZamrelSensor>("/dev/null", "B_Voltage", "Voltage", nullptr, "V");
    current = std::make_shared<ZamrelSensor>("/dev/null", "B_Current", "Current", nullptr, "mA");
    app.serial_manager->sensors.set(voltage->uid, voltage);
    app.serial_manager->sensors.set(current->uid, current);
  }
  QMainWindow window;
  ZamrelApp app;
  SensorPtr voltage, current;
};

// Makes the application object as the program does (offscreen unless told
// otherwise), then runs the benchmarks.
inline int run_window_benchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
