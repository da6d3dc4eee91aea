#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "app/zamrel_app.h"
#include "support/scripted_dialogs.h"
#include "support/sim_ports.h"

// Test failures print Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A main window with its ZamrelApp on given ports, dialogs answered by a script.
class WindowTest : public ::testing::Test {
 protected:
  void make_app(std::vector<std::string> ports = {}) {
    window = std::make_unique<QMainWindow>();
    dialogs = std::make_shared<ScriptedDialogs>();
    app = std::make_unique<ZamrelApp>(window.get(), std::make_shared<FixedPortsBackend>(std::move(ports)), dialogs);
    window->show();
  }

  void TearDown() override {
    app.reset();  // waits for the manager's threads
    window.reset();
  }

  // Runs the event loop until `done` holds or the time-out passes.
  static bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeout_ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  static void run_events_for(int ms) {
    wait_until([] { return false; }, ms);
  }

  // Presses Scan and waits until the scan has finished.
  void scan_and_wait(int timeout_ms = 15000) {
    app->scan_btn->click();
    ASSERT_TRUE(wait_until([&] { return app->scan_btn->isEnabled(); }, timeout_ms));
  }

  // The panel's lines, with those that wait for the end of the turn.
  QStringList log_lines() const {
    app->log_panel->flush();
    return app->log_text->toPlainText().split('\n', Qt::SkipEmptyParts);
  }

  std::unique_ptr<QMainWindow> window;
  std::shared_ptr<ScriptedDialogs> dialogs;
  std::unique_ptr<ZamrelApp> app;
};
