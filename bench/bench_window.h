#pragma once

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "app/zamrel_run_control.h"
#include "plot/zamrel_plot_surface.h"
#include "tests/support/link_seam.h"

// Runs the event loop until every Monitor line's summary is made (those of
// long lines are made off the UI thread), at most two minutes; false if not.
inline bool wait_for_summaries(ZamrelApp& app) {
  const auto made = [&] {
    for (const ZamrelBoardLines& lines : app.view_control().plot().board_lines) {
      for (const ZamrelDenseGraph* line : {lines.voltage.data(), lines.current.data()}) {
        if (line && line->sample_count() > 0 && !line->summary_ready()) return false;
      }
    }
    return true;
  };
  QElapsedTimer timer;
  timer.start();
  while (!made() && timer.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return made();
}

// Counts the paint events a widget gets: a frame is timed until its paint.
struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

// A main window with `boards` boards of one Voltage and one Current sensor
// each registered, as a scan leaves them, and a run under way. The canvas's
// paint events are counted.
struct BenchWindow {
  explicit BenchWindow(int boards = 1) : app(&window) {
    app.view_control().canvas()->installEventFilter(&paints);
    app.run_control().pretend_running(true);
    ZamrelLinkSeam link(*app.serial_manager);
    for (int b = 0; b < boards; ++b) {
      // "B" alone, as the benchmarks have always had it, then "B2", "B3"...
      const std::string uuid = b == 0 ? "B" : "B" + std::to_string(b + 1);
      voltages.push_back(
          std::make_shared<ZamrelSensor>("/dev/null", uuid + "_Voltage", ZamrelSensorKind::voltage, nullptr, "V"));
      currents.push_back(
          std::make_shared<ZamrelSensor>("/dev/null", uuid + "_Current", ZamrelSensorKind::current, nullptr, "mA"));
      link.sensors().set(voltages.back()->uid, voltages.back());
      link.sensors().set(currents.back()->uid, currents.back());
    }
    voltage = voltages.front();
    current = currents.front();
  }
  // Shows the window and waits until the canvas has its laid-out size.
  // False when the plot area is not what a user would see.
  bool show() {
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      const QRect area = app.view_control().canvas()->axisRect()->rect();
      if (window.isVisible() && app.view_control().canvas()->isVisible() && area.width() > 600 && area.height() > 250) return true;
    }
    return false;
  }
  QMainWindow window;
  ZamrelApp app;
  SensorPtr voltage, current;  // the first board's
  std::vector<SensorPtr> voltages, currents;
  PaintCounter paints;
};
