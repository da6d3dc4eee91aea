// Scans while boards stream: a scan keeps the record, and so the history, of
// every sensor it finds again, and leaves no board streaming behind a Stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"
#include "samples/zamrel_link_reader.h"

namespace {

class ScanDuringRun : public ::testing::Test {
 protected:
  void make_manager(RecordingApp& on, std::vector<std::string> ports) {
    backend->set(std::move(ports));
    manager = std::make_unique<ZamrelSerialManager>(on, backend);
  }
  void scan() {
    app.scan_enables = 0;
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30));
  }
  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
  }
  DataHistory history(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor); }
  bool wait_for_more(const SensorPtr& sensor, std::size_t more) {
    const std::size_t target = history(sensor).value.size() + more;
    return app.pump_until([&] { return history(sensor).value.size() >= target; }, 10.0);
  }
  void TearDown() override {
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  std::shared_ptr<ChangingPorts> backend = std::make_shared<ChangingPorts>();
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
};

TEST_F(ScanDuringRun, TwoStreamingBoardsKeepEveryReadingAndTheWorkbookHasThemAll) {
  ZamrelBoardSimOptions second;
  second.uuid = "C0FFEE";
  auto a = start_board();
  second.answer_after = a.get();  // registered second: the first is the one exported
  auto b = start_board(second);
  make_manager(app, {a->device_path(), b->device_path()});
  scan();
  const std::vector<SensorPtr> records = manager->get_sensors();
  ASSERT_EQ(records.size(), 4u);
  start_run();
  ASSERT_TRUE(wait_for_more(records[0], 20));
  std::map<std::string, double> first_stamp;
  for (const SensorPtr& record : records) {
    ASSERT_TRUE(wait_for_more(record, 1)) << record->uid;
    first_stamp[record->uid] = history(record).time.front();
  }
  scan();
  EXPECT_TRUE(manager->running);
  EXPECT_EQ(manager->get_sensors(), records) << "the same records, in their places";
  ASSERT_TRUE(wait_for_more(records[0], 20));
  manager->stop_data_collection();
  ASSERT_TRUE(app.pump_until([&] { return manager->background_threads() == 0; }, 10.0));

  const std::map<std::string, int> sent = {{"B7E2_Voltage", a->data_lines_sent("Voltage")},
                                           {"B7E2_Current", a->data_lines_sent("Current")},
                                           {"C0FFEE_Voltage", b->data_lines_sent("Voltage")},
                                           {"C0FFEE_Current", b->data_lines_sent("Current")}};
  for (const SensorPtr& record : records) {
    const DataHistory h = history(record);
    EXPECT_EQ(static_cast<int>(h.value.size()), sent.at(record->uid)) << record->uid;
    EXPECT_TRUE(std::is_sorted(h.time.begin(), h.time.end())) << record->uid;
    EXPECT_EQ(h.time.front(), first_stamp.at(record->uid)) << record->uid << ": the history still starts with the run";
  }
  EXPECT_EQ(a->command_count("START!"), 1);

  ScratchFolder folder;
  ZamrelHistorySnapshot snapshot = ZamrelLinkReader(*manager).snapshot();
  ZamrelMonitorTable table(snapshot.voltage, snapshot.current);
  const std::string path = folder.file("run.xlsx");
  ASSERT_EQ(ZamrelWorkbookWriter().write(table, path).status, ZamrelWriteOutcome::Status::written);
  const auto rows = read_xlsx(path).at(0).rows;
  const DataHistory v = history(records[0]);
  ASSERT_EQ(rows.size(), v.value.size() + 1);
  for (std::size_t k = 0; k < v.value.size(); ++k) {
    ASSERT_NEAR(rows[k + 1][0].get<double>(), v.time[k], 1e-12) << k;
    ASSERT_EQ(rows[k + 1][1].get<double>(), v.value[k]) << k;
  }
}

// A board lost during the run and found again by a scan on another port:
// its records continue, what it sent before and after in one history.
TEST_F(ScanDuringRun, ABoardLostAndFoundAgainContinuesItsHistory) {
  ZamrelBoardSimOptions staying_options;
  staying_options.uuid = "C0FFEE";
  auto lost = start_board();
  staying_options.answer_after = lost.get();
  auto staying = start_board(staying_options);
  make_manager(app, {lost->device_path(), staying->device_path()});
  scan();
  SensorPtr voltage = manager->get_voltage_sensor();
  ASSERT_EQ(voltage->uid, "B7E2_Voltage");
  start_run();
  ASSERT_TRUE(wait_for_more(voltage, 10));
  lost->vanish();
  ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 10.0));
  const std::size_t before = history(voltage).value.size();
  EXPECT_EQ(static_cast<int>(before), lost->data_lines_sent("Voltage"));

  // The same board, plugged in again: a new terminal, the same UUID.
  ZamrelBoardSimOptions again;
  again.stream = false;
  auto found = start_board(again);
  backend->set({staying->device_path(), found->device_path()});
  scan();
  EXPECT_EQ(manager->get_voltage_sensor(), voltage);
  EXPECT_EQ(manager->get_port_name(voltage), found->device_path());
  ASSERT_TRUE(found->send_raw("D;T:Voltage;V:4.25!\n"));
  ASSERT_TRUE(app.pump_until([&] { return history(voltage).value.size() == before + 1; }, 10.0));
  const DataHistory h = history(voltage);
  EXPECT_EQ(h.value.back(), 4.25);
  EXPECT_TRUE(std::is_sorted(h.time.begin(), h.time.end()));
  const int stops_found = found->command_count("STOP!"), stops_staying = staying->command_count("STOP!");
  manager->stop_data_collection();
  EXPECT_TRUE(found->wait_for_command("STOP!", 5.0, stops_found + 1));
  EXPECT_TRUE(staying->wait_for_command("STOP!", 5.0, stops_staying + 1));
}

// Stop while a scan goes on reaches every streaming board at once; a board
// the scan registers after the Stop, found streaming, gets STOP when the
// scan ends.
TEST_F(ScanDuringRun, NoBoardStreamsAfterAStopDuringAScan) {
  // A board left streaming by a window that was closed during its run.
  ZamrelBoardSimOptions stray_options;
  stray_options.uuid = "5EA";
  stray_options.answer_from_discover = 2;  // registered a second into the scan
  auto stray = start_board(stray_options);
  start_streaming(*stray);
  ASSERT_TRUE(stray->streaming());

  auto board = start_board();
  make_manager(app, {board->device_path()});
  scan();
  start_run();
  ASSERT_TRUE(wait_for_more(manager->get_voltage_sensor(), 5));
  backend->set({board->device_path(), stray->device_path()});
  app.scan_enables = 0;
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return stray->discover_count() >= 1; }, 10.0));
  ASSERT_EQ(manager->get_sensors().size(), 2u);
  const int stops = board->command_count("STOP!");
  manager->stop_data_collection();
  EXPECT_TRUE(board->wait_for_command("STOP!", 1.0, stops + 1)) << "Stop reaches the board the scan left streaming";
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30));
  EXPECT_EQ(manager->get_sensors().size(), 4u);
  EXPECT_TRUE(stray->wait_for_command("STOP!", 5.0)) << [&] {
    std::string all;
    for (const auto& c : stray->received_commands()) all += c + " ";
    for (const auto& l : app.logs) all += "| " + l;
    return all;
  }();
  EXPECT_FALSE(stray->streaming());
  EXPECT_FALSE(board->streaming());
}

// A scan that never overlaps a run stops every board it finds: one left
// streaming by a window closed during its run must not stream behind this one.
TEST_F(ScanDuringRun, AScanOutsideARunStopsABoardItFindsStreaming) {
  auto stray = start_board();
  start_streaming(*stray);
  ASSERT_TRUE(stray->streaming());
  make_manager(app, {stray->device_path()});
  scan();
  ASSERT_EQ(manager->get_sensors().size(), 2u);
  EXPECT_TRUE(stray->wait_for_command("STOP!", 5.0));
  EXPECT_FALSE(stray->streaming());
}

}  // namespace
