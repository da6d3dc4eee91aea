// A run whose boards change their units halfway, written out as a workbook:
// every number stands under the heading of its unit.
#include <gtest/gtest.h>

#include <algorithm>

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
  // Runs after a failed ASSERT too, when the data thread may still be going: lowering the flag
  // lets it end, and the wait keeps it from outliving the members below. The manager is null if
  // the test failed before making it.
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

// The board found again by a scan during the run now names a unit the link
// does not know: from then on its readings of that sensor are kept out, and
// the live value says why, until a unit command gives the sensor a known
// unit again. The samples from before stay as they were.
TEST_F(UnitChangeRun, AUnitThatTurnsUnknownInTheRunKeepsLaterReadingsOutUntilAUnitCommand) {
  auto backend = std::make_shared<ChangingPorts>();
  auto first = start_board();
  backend->set({first->device_path()});
  manager = std::make_unique<ZamrelSerialManager>(app, backend);
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  SensorPtr voltage = manager->get_voltage_sensor();
  SensorPtr current = manager->get_current_sensor();
  ASSERT_TRUE(voltage && current);
  manager->clear_histories();
  manager->start_data_collection();
  ASSERT_TRUE(wait_for_more(voltage, 10));

  // Plugged in again, on another port, reporting in kilovolts.
  first->vanish();
  ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 10.0));
  ZamrelBoardSimOptions again;
  again.units = {"kV", "mA"};
  again.units_as_written = true;
  auto second = start_board(again);
  start_streaming(*second);
  backend->set({second->device_path()});
  app.scan_enables = 0;
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  EXPECT_EQ(manager->get_voltage_sensor(), voltage) << "the same record, found again";
  EXPECT_EQ(manager->get_units(voltage), "kV");
  EXPECT_TRUE(app.has_log("[WARNING] Voltage sensor of B7E2 on " + second->device_path() +
                          " reports in an unknown unit \"kV\": its readings are not recorded"));
  const std::size_t voltage_before = samples(voltage);
  app.live.clear();
  ASSERT_TRUE(wait_for_more(current, 10));
  EXPECT_EQ(samples(voltage), voltage_before);
  ASSERT_TRUE(app.pump_until(
      [&] {
        return std::any_of(app.live.begin(), app.live.end(),
                           [](const auto& l) { return l.type == ZamrelSensorKind::voltage && !l.value; });
      },
      10.0));
  for (const auto& live : app.live) {
    if (live.type == ZamrelSensorKind::voltage) EXPECT_FALSE(live.value) << *live.value;
  }

  manager->send_unit_command(voltage, "UNIT:V!", "V");
  ASSERT_TRUE(second->wait_for_command("UNIT:V!", 5.0));
  ASSERT_TRUE(wait_for_more(voltage, 10));
  manager->stop_data_collection();
  const DataHistory h = ZamrelLinkReader(*manager).history(voltage);
  for (double v : h.value) EXPECT_NEAR(v, 3.30, 0.05);
}

}  // namespace
