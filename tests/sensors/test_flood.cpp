// Boards that flood the port during a run, on real pseudo-terminals, with a
// window that does not run meanwhile: what waits for it stays one call,
// however much the board sends, and Stop reaches the board.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/poll_until.h"
#include "support/recording_app.h"
#include "support/sim_ports.h"

namespace {

class Flood : public ::testing::Test {
 protected:
  void scan(ZamrelBoardSimOptions::Flood flood) {
    ZamrelBoardSimOptions options;
    options.flood = flood;
    options.stream = false;
    board = start_board(options);
    backend = std::make_shared<CountingPortsBackend>(std::vector<std::string>{board->device_path()});
    manager = std::make_unique<ZamrelSerialManager>(app, backend);
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
    ASSERT_TRUE(manager->has_sensors());
  }
  std::size_t bytes_read() const { return backend->bytes_read(board->device_path()); }

  void TearDown() override {
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  RecordingApp app;
  std::unique_ptr<ZamrelBoardSim> board;
  std::shared_ptr<CountingPortsBackend> backend;
  std::unique_ptr<ZamrelSerialManager> manager;
};

// Hundreds of thousands of presses while the window is away: one call waits
// for it, holding one press; the rest are counted, exactly, at Stop.
TEST_F(Flood, ButtonLinesWaitAsOnePressAndTheRestAreCountedAtStop) {
  scan(ZamrelBoardSimOptions::Flood::button);
  const std::size_t before = bytes_read();
  manager->clear_histories();
  manager->start_data_collection();
  constexpr std::size_t kPresses = 200000;
  ASSERT_TRUE(poll_until([&] { return bytes_read() - before >= 4 * kPresses; }, 60));
  EXPECT_EQ(app.queued(), 1u);
  // Against the presses that came, what ever waited in the outbox: the
  // press, and the scan's few lines and calls before the run.
  EXPECT_LT(manager->outbox_peak(), 32u);

  manager->stop_data_collection();
  EXPECT_TRUE(board->wait_for_command("STOP!", 10.0));
  EXPECT_TRUE(poll_until([&] { return manager->background_threads() == 0; }, 10));
  // The link read whole "BTN\n" lines and at most part of one more.
  const std::size_t presses = (bytes_read() - before) / 4;
  app.pump();
  EXPECT_EQ(app.button_presses, 1);
  EXPECT_EQ(app.count_logs("[WARNING] " + std::to_string(presses - 1) +
                           " button presses of B7E2 were left out: a board's presses are taken at most once every "
                           "0.1 s"),
            1)
      << ::testing::PrintToString(app.logs);
}

// Readings as fast as the terminal takes them: every one a sample, the
// window given only the newest of each kind.
TEST_F(Flood, ReadingsWaitAsTheNewestOfEachKind) {
  scan(ZamrelBoardSimOptions::Flood::data);
  manager->clear_histories();
  manager->start_data_collection();
  const SensorPtr voltage = manager->get_voltage_sensor();
  const SensorPtr current = manager->get_current_sensor();
  ASSERT_TRUE(voltage && current);
  auto samples = [&] {
    ZamrelLinkReadGuard link(*manager);
    return voltage->data_history.value.size();
  };
  ASSERT_TRUE(poll_until([&] { return samples() >= 100000; }, 60));
  EXPECT_EQ(app.queued(), 1u);
  EXPECT_LT(manager->outbox_peak(), 32u);
  manager->stop_data_collection();
  EXPECT_TRUE(board->wait_for_command("STOP!", 10.0));
  EXPECT_TRUE(poll_until([&] { return manager->background_threads() == 0; }, 10));
  app.pump();
  ASSERT_EQ(app.live.size(), 2u);
  for (const auto& live : app.live) EXPECT_NEAR(live.value.value(), live.type == ZamrelSensorKind::voltage ? 3.3 : 120, 12);
}

}  // namespace
