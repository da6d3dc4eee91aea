#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "support/driver/window_driver.h"
#include "support/scripted_dialogs.h"
#include "support/sim_ports.h"
#include "support/temp_settings.h"

// Test failures print Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A main window driven by a ZamrelWindowDriver: a window test reaches the
// window through `win` and its part drivers only. Each case has a settings
// folder of its own, and with it a runs folder of its own: the journals of
// other cases, and their warnings in the log, never reach it.
class WindowTest : public ::testing::Test {
 protected:
  void make_app(std::vector<std::string> ports = {}) { adopt(std::make_unique<ZamrelWindowDriver>(std::move(ports))); }
  void make_app(std::shared_ptr<SerialBackend> backend) { adopt(std::make_unique<ZamrelWindowDriver>(std::move(backend))); }

  void TearDown() override {
    win.reset();  // waits for the manager's threads
  }

  static bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    return ZamrelWindowDriver::wait_until(done, timeout_ms);
  }
  static void run_events_for(int ms) { ZamrelWindowDriver::run_events_for(ms); }

  // Presses Scan and waits until the scan has finished.
  void scan_and_wait(int timeout_ms = 15000) { ASSERT_TRUE(win->scan_and_wait(timeout_ms)); }

  // The panel's lines, with those that wait for the end of the turn.
  QStringList log_lines() const { return win->log_lines(); }

  TempSettings own_settings_;
  std::unique_ptr<ZamrelWindowDriver> win;
  std::shared_ptr<ScriptedDialogs> dialogs;

 private:
  void adopt(std::unique_ptr<ZamrelWindowDriver> driver) {
    win = std::move(driver);
    dialogs = std::shared_ptr<ScriptedDialogs>(std::shared_ptr<void>(), &win->dialogs());
  }
};
