// A run whose boards change their units halfway, written out as a workbook:
// every number stands under the heading of its unit.
#include <gtest/gtest.h>

#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"
#include "samples/zamrel_link_reader.h"

namespace {

class UnitChangeRun : public ::testing::Test {
 protected:
  void TearDown() override {
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  std::size_t samples(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor).value.size(); }
  // Waits for `more` new samples, so that a command sent next falls between
  // two readings of the board.
  bool wait_for_more(const SensorPtr& sensor, std::size_t more) {
    const std::size_t target = samples(sensor) + more;
    return app.pump_until([&] { return samples(sensor) >= target; }, 10.0);
  }

  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
  ScratchFolder folder;
};

TEST_F(UnitChangeRun, VoltsToMillivoltsAndBackWritesVoltsThroughout) {
  auto board = start_board();  // 3.30 V and 120 mA, with noise, in V and mA
  manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(
                                                           std::vector<std::string>{board->device_path()}));
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  SensorPtr voltage = manager->get_voltage_sensor();
  SensorPtr current = manager->get_current_sensor();
  ASSERT_TRUE(voltage && current);
  manager->clear_histories();
  manager->start_data_collection();

  ASSERT_TRUE(wait_for_more(voltage, 5));
  manager->send_unit_command(voltage, "UNIT:MV!", "mV");
  manager->send_unit_command(current, "UNIT:A!", "A");
  ASSERT_TRUE(board->wait_for_command("UNIT:A!", 5.0));
  ASSERT_TRUE(wait_for_more(voltage, 5));
  manager->send_unit_command(voltage, "UNIT:V!", "V");
  manager->send_unit_command(current, "UNIT:MA!", "mA");
  ASSERT_TRUE(board->wait_for_command("UNIT:MA!", 5.0));
  ASSERT_TRUE(wait_for_more(voltage, 5));
  manager->stop_data_collection();
  ASSERT_TRUE(app.pump_until([&] { return manager->background_threads() == 0; }, 10.0));
  ASSERT_EQ(samples(voltage), static_cast<std::size_t>(board->data_lines_sent("Voltage")));

  // The board did report in millivolts and amperes in between.
  bool millivolts = false, amperes = false;
  for (const auto& live : app.live) {
    millivolts |= live.type == ZamrelSensorKind::voltage && live.value > 1000;
    amperes |= live.type == ZamrelSensorKind::current && live.value < 1;
  }
  EXPECT_TRUE(millivolts && amperes);

  ZamrelHistorySnapshot snapshot = ZamrelLinkReader(*manager).snapshot();
  ZamrelMonitorTable table(snapshot.voltage, snapshot.current);
  const std::string path = folder.file("run.xlsx");
  ASSERT_EQ(ZamrelWorkbookWriter().write(table, path).status, ZamrelWriteOutcome::Status::written);
  const auto sheets = read_xlsx(path);
  ASSERT_EQ(sheets.size(), 1u);
  const auto& rows = sheets[0].rows;
  ASSERT_EQ(rows.size(), samples(voltage) + 1);
  EXPECT_EQ(rows[0], (nlohmann::json{"Time (s)", "Voltage (V)", "Current (mA)"}));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const double v = rows[r][1], i = rows[r][2];
    EXPECT_NEAR(v, 3.30, 0.05) << "row " << r;
    EXPECT_NEAR(i, 120.0, 12.0) << "row " << r;
  }
}

}  // namespace
