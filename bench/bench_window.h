#pragma once

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "app/zamrel_run_control.h"
#include "tests/support/link_seam.h"

// Counts the paint events a widget gets: a frame is timed until its paint.
struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

// A main window with one Voltage and one Current sensor registered, as a
// scan leaves it, and a run under way. The canvas's paint events are counted.
struct BenchWindow {
  BenchWindow() : app(&window) {
    app.view_control().canvas()->installEventFilter(&paints);
    app.run_control().pretend_running(true);
    ZamrelLinkSeam link(*app.serial_manager);
    voltage = std::make_shared<ZamrelSensor>("/dev/null", "B_Voltage", ZamrelSensorKind::voltage, nullptr, "V");
    current = std::make_shared<ZamrelSensor>("/dev/null", "B_Current", ZamrelSensorKind::current, nullptr, "mA");
    link.sensors().set(voltage->uid, voltage);
    link.sensors().set(current->uid, current);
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
  SensorPtr voltage, current;
  PaintCounter paints;
};
