// A recorded run opened in the window: a run of two simulated boards as the
// window recorded it, one that zamrel-record left when it was killed, a CSV
// journal, files that are no run, and what Start and Scan do beside it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plot/zamrel_annotation_box.h"
#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_stop_conditions.h"
#include "analysis/zamrel_stretch.h"
#include "plot/zamrel_dense_graph.h"
#include "recorder/zamrel_journal_reader.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/child_process.h"
#include "support/driver/export_driver.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/live_panel_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/open_run_driver.h"
#include "support/driver/stretch_driver.h"
#include "support/driver/table_driver.h"
#include "support/journal_writer.h"
#include "support/run_file_writer.h"
#include "support/scratch_folder.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

namespace fs = std::filesystem;

class OpenRun : public WindowTest {
 protected:
  fs::path runs() const { return fs::path(own_settings_.folder) / "ZamrelApp" / "runs"; }
  std::vector<std::string> run_files() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(runs(), ec)) {
      if (e.path().extension() == ".zrun") found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  SensorPtr sensor_of(const std::string& uuid, ZamrelSensorKind type) const {
    for (const SensorPtr& sensor : win->sensors()) {
      if (sensor->board_uuid() == uuid && sensor->sensor_type == type) return sensor;
    }
    return nullptr;
  }
  std::size_t samples_of(const std::string& uuid, ZamrelSensorKind type) const {
    const SensorPtr sensor = sensor_of(uuid, type);
    return sensor ? win->history(sensor).value.size() : 0;
  }
  // Every line drawn, by "<uuid> V" and "<uuid> I": its samples.
  std::map<std::string, DataHistory> drawn() const {
    std::map<std::string, DataHistory> out;
    const ZamrelMonitorDriver monitor(*win);
    for (const std::string& uuid : monitor.lined_boards()) {
      if (const ZamrelDenseGraph* v = monitor.voltage_line(uuid); v && v->samples()) out[uuid + " V"] = *v->samples();
      if (const ZamrelDenseGraph* i = monitor.current_line(uuid); i && i->samples()) out[uuid + " I"] = *i->samples();
    }
    return out;
  }
  static void expect_same(const std::map<std::string, DataHistory>& a, const std::map<std::string, DataHistory>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, history] : a) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(b.count(name));
      const DataHistory& other = b.at(name);
      ASSERT_EQ(history.time.size(), other.time.size());
      for (std::size_t k = 0; k < history.time.size(); ++k) {
        ASSERT_EQ(history.time[k], other.time[k]) << k;
        ASSERT_EQ(history.value[k], other.value[k]) << k;
      }
    }
  }
  bool logged(const std::string& start) const {
    for (const QString& line : win->messages()) {
      if (line.startsWith(QString::fromStdString(start))) return true;
    }
    return false;
  }
  std::vector<ReadSheet> export_workbook(const std::string& name) {
    const std::string path = folder.file(name);
    ZamrelExportDriver(*win).export_workbook(path);
    return read_xlsx(path);
  }

  // Each live row's counters, by its board.
  std::map<std::string, std::vector<QString>> counters() const {
    std::map<std::string, std::vector<QString>> out;
    const ZamrelLivePanelDriver live(*win);
    for (std::size_t k = 0; k < live.row_count(); ++k) {
      const ZamrelLiveRowText row = live.row(k);
      out[live.boards()[k]] = {row.elapsed, row.charge, row.energy};
    }
    return out;
  }
  // The rows of "Run" from its headings on: each board's UUID and its
  // figures at the end (elapsed, charge, energy, charge at a condition).
  static std::vector<nlohmann::json> board_rows(const ReadSheet& run) {
    std::vector<nlohmann::json> out;
    bool below = false;
    for (const nlohmann::json& row : run.rows) {
      if (!row.empty() && row[0] == "UUID") below = true;
      if (!below) continue;
      nlohmann::json kept = nlohmann::json::array({row[0]});
      for (std::size_t c = 10; c < 14; ++c) kept.push_back(c < row.size() ? row[c] : nlohmann::json());
      out.push_back(std::move(kept));
    }
    return out;
  }

  ScratchFolder folder;
};

// A run of two boards as the window recorded it opens in a window without
// boards with the same lines, bit for bit, and the same workbook; Start
// there still asks for sensors and a scan leaves the run shown. In the
// window that recorded it, the run opens again beside its boards, Open Run
// is disabled while a new run goes, and Start closes the run shown.
TEST_F(OpenRun, ARunOfTwoBoardsOpensAsItWasShownAfterIt) {
  SimBench bench;
  bench.start({{"B2", {"Voltage", "Current"}, {"mV", "A"}, true, 7}, {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  make_app(bench.ports());
  scan_and_wait();
  ZamrelOpenRunDriver runs_driver(*win);
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  EXPECT_FALSE(runs_driver.open_button()->isEnabled());
  ASSERT_TRUE(wait_until(
      [&] {
        return samples_of("A1", ZamrelSensorKind::voltage) >= 15 && samples_of("B2", ZamrelSensorKind::current) >= 15;
      },
      20000));
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());
  EXPECT_TRUE(runs_driver.open_button()->isEnabled());
  const std::map<std::string, DataHistory> live = drawn();
  ASSERT_EQ(live.size(), 4u);
  const std::map<std::string, std::vector<QString>> live_counters = counters();
  ASSERT_EQ(live_counters.size(), 2u);
  EXPECT_NE(live_counters.at("A1")[1], "--");
  EXPECT_NE(live_counters.at("B2")[2], "--");
  const std::vector<ReadSheet> live_sheets = export_workbook("live.xlsx");
  ASSERT_EQ(run_files().size(), 1u);
  const std::string file = run_files()[0];
  const QString app_title = runs_driver.window_title();

  // Beside its boards: the run shown is the file's, and a new run closes it.
  ZamrelOpenRunDriver(*win).open(file);
  ASSERT_EQ(runs_driver.shown_file(), file);
  expect_same(drawn(), live);
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  EXPECT_FALSE(runs_driver.shown_file());
  EXPECT_EQ(runs_driver.window_title(), app_title);
  EXPECT_FALSE(runs_driver.open_button()->isEnabled());
  ASSERT_TRUE(wait_until([&] { return samples_of("A1", ZamrelSensorKind::voltage) >= 3; }, 20000));
  win->press_start_stop();
  // The new run's lines are its own.
  EXPECT_LT(drawn().at("A1 V").time.size(), live.at("A1 V").time.size() + samples_of("A1", ZamrelSensorKind::voltage));
  EXPECT_EQ(drawn().at("A1 V").time.size(), samples_of("A1", ZamrelSensorKind::voltage));

  // A window without boards.
  win.reset();
  make_app();
  ZamrelOpenRunDriver opened(*win);
  opened.open(file);
  ASSERT_EQ(opened.shown_file(), file);
  EXPECT_TRUE(opened.window_title().contains(QString::fromStdString(fs::path(file).filename().string())))
      << opened.window_title().toStdString();
  expect_same(drawn(), live);
  const std::size_t samples = live.at("A1 V").time.size() + live.at("A1 I").time.size() +
                              live.at("B2 V").time.size() + live.at("B2 I").time.size();
  EXPECT_TRUE(logged("Run opened: " + file + " (2 boards, " + std::to_string(samples) + " samples)"))
      << win->messages().join('\n').toStdString();
  EXPECT_FALSE(logged("[WARNING]")) << win->messages().join('\n').toStdString();
  // Each board's row, its counters as the live run's at Stop: the file's.
  EXPECT_EQ(counters(), live_counters);
  EXPECT_TRUE(logged(get_text("run_totals_from_file"))) << win->messages().join('\n').toStdString();
  EXPECT_TRUE(logged("A1 Totals: elapsed " + live_counters.at("A1")[0].toStdString()));

  // Its workbook is the live run's, its facts the file's.
  const std::vector<ReadSheet> sheets = export_workbook("opened.xlsx");
  ASSERT_EQ(sheets.size(), live_sheets.size());
  for (std::size_t s = 0; s + 1 < sheets.size(); ++s) {
    EXPECT_EQ(sheets[s].name, live_sheets[s].name);
    EXPECT_EQ(sheets[s].rows, live_sheets[s].rows) << sheets[s].name;
  }
  EXPECT_EQ(sheets.back().name, "Run");
  const ReadSheet& run = sheets.back();
  ASSERT_GE(run.rows.size(), 4u);
  EXPECT_EQ(run.rows[0][0], "Start");
  const ZamrelJournal journal = read_journal(file);
  EXPECT_EQ(run.rows[0][1], journal.start);
  EXPECT_EQ(run.rows[1][1], journal.program);
  EXPECT_EQ(run.rows[2][1], journal.program_version);
  EXPECT_EQ(run.rows[3][0], "Ended");
  EXPECT_EQ(run.rows[3][1], "stopped");
  // Each board's row of "Run", its figures at the end among them.
  const std::vector<nlohmann::json> rows = board_rows(run);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "Elapsed (h:mm:ss)");
  EXPECT_TRUE(rows[1][2].is_number()) << rows[1];
  EXPECT_EQ(rows, board_rows(live_sheets.back()));

  // In Button mode, each board's sheet holds its captures (none here), and
  // "Run" the file's facts still.
  win->widgets().button_rb->click();
  const std::vector<ReadSheet> button_sheets = export_workbook("button.xlsx");
  ASSERT_EQ(button_sheets.size(), 3u);
  EXPECT_EQ(button_sheets[0].rows, nlohmann::json::parse(R"j([["Voltage (V)", "Current (mA)"]])j"));
  EXPECT_EQ(button_sheets[1].name, "B2");
  EXPECT_EQ(button_sheets[2].rows[0][1], journal.start);
  win->widgets().monitor_rb->click();

  // A click on an opened line's point marks it, names its board and
  // selects its row, as after a live run.
  ZamrelMonitorDriver monitor(*win);
  ASSERT_TRUE(monitor.settle_and_draw());
  {
    ZamrelInspectionDriver inspection(*win);
    const int k = static_cast<int>(live.at("A1 V").time.size() / 2);
    inspection.click(inspection.voltage_pixel(k));
    ASSERT_TRUE(inspection.marker() && inspection.annotation());
    EXPECT_TRUE(inspection.annotation()->text().startsWith("A1\nt = ")) << inspection.annotation()->text().toStdString();
    EXPECT_EQ(ZamrelTableDriver(*win).selected_rows(), std::vector<int>{k});
    inspection.clear_selection();
  }
  // A stretch over the opened lines has figures as after a live run.
  const QRect area = win->widgets().canvas->axisRect()->rect();
  ZamrelStretchDriver stretch(*win);
  stretch.drag(QPointF(area.left() + 5, area.center().y()), QPointF(area.right() - 5, area.center().y()));
  ASSERT_TRUE(stretch.figures());
  ASSERT_TRUE(stretch.figures()->voltage);
  EXPECT_GT(stretch.figures()->voltage->count, 10u);

  // Start on an empty bench still asks for sensors; a scan finds none and
  // leaves the run shown.
  dialogs->shown.clear();
  win->press_start_stop();
  EXPECT_FALSE(win->is_running());
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "warning");
  EXPECT_EQ(dialogs->shown[0].title, QString::fromStdString(get_text("no_sensors_title")));
  scan_and_wait();
  EXPECT_TRUE(win->sensors().empty());
  EXPECT_EQ(opened.shown_file(), file);
  expect_same(drawn(), live);
}

// A run that zamrel-record is writing opens as far as it reached the disk,
// the log saying it is still being recorded; killed, it opens with what
// reached the disk, and the log says it was cut short.
TEST_F(OpenRun, ARunCutShortByAKillOpensWithALogLineSayingSo) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 100;
  auto board = start_board(fast);
  ChildProcess recorder(ZAMREL_RECORD_PROGRAM, {"--seconds", "120", "--out", folder.file("never.xlsx")},
                        {{"ZAMREL_SYSTEM_PORTS", "0"}, {"ZAMREL_EXTRA_PORTS", board->device_path()},
                         {"APPDATA", own_settings_.folder}},
                        folder.file("out.txt"), folder.file("err.txt"));
  ASSERT_TRUE(board->wait_for_command("START!", 30));
  // Samples on the disk, sealed at least twice.
  ASSERT_TRUE(wait_until(
      [&] {
        if (run_files().size() != 1) return false;
        try {
          return read_journal(run_files()[0]).samples > 100;
        } catch (const std::exception&) {
          return false;
        }
      },
      30000));
  // While it records, the run opens as far as it reached the disk, and the
  // log says it is still being recorded, not that it was cut short.
  const std::string file = run_files()[0];
  make_app();
  ZamrelOpenRunDriver(*win).open(file);
  ASSERT_EQ(ZamrelOpenRunDriver(*win).shown_file(), file);
  EXPECT_TRUE(logged("The run in " + file + " is still being recorded")) << win->messages().join('\n').toStdString();
  EXPECT_FALSE(logged("[WARNING]")) << win->messages().join('\n').toStdString();
  EXPECT_GT(drawn().at("B7E2 V").time.size(), 0u);

  recorder.signal(SIGKILL);
  ASSERT_EQ(recorder.wait(30), 128 + SIGKILL);
  const ZamrelJournal journal = read_journal(file);
  ASSERT_FALSE(journal.ended_cleanly);

  ZamrelOpenRunDriver(*win).open(file);
  ASSERT_EQ(ZamrelOpenRunDriver(*win).shown_file(), file);
  EXPECT_TRUE(logged("[WARNING] The run in " + file + " did not end cleanly"))
      << win->messages().join('\n').toStdString();
  const std::map<std::string, DataHistory> lines = drawn();
  ASSERT_EQ(lines.size(), 2u);
  for (const ZamrelJournal::Sensor& sensor : journal.sensors) {
    const std::string name = sensor.uuid + (sensor.type == "Voltage" ? " V" : " I");
    ASSERT_TRUE(lines.count(name)) << name;
    EXPECT_EQ(lines.at(name).time.size(), sensor.history.time.size()) << name;
  }
}

// A CSV journal opens like a run file; a file that is no run, a run of a
// newer version, an empty file and a folder each give an error box naming
// the file, and leave the run shown, its lines and the title as they were.
// A reading cancelled leaves them as well.
TEST_F(OpenRun, ACsvJournalOpensAndWhatIsNoRunLeavesTheWindowAsItWas) {
  make_app();
  ZamrelOpenRunDriver runs_driver(*win);
  const std::string csv = folder.file("20261221_090000.csv");
  write_journal_file(csv, 40, "C3", true);
  runs_driver.open(csv);
  ASSERT_EQ(runs_driver.shown_file(), csv);
  const std::map<std::string, DataHistory> lines = drawn();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.at("C3 V").time.size(), 40u);
  EXPECT_EQ(lines.at("C3 I").time.size(), 40u);
  EXPECT_DOUBLE_EQ(lines.at("C3 I").time[1], 0.041);
  EXPECT_FALSE(logged("[WARNING]"));
  const QString title = runs_driver.window_title();

  const std::string newer = folder.file("newer.zrun");
  write_run_file(newer, 30, "D4", true);
  {
    std::fstream patch(newer, std::ios::in | std::ios::out | std::ios::binary);
    patch.seekp(8);
    patch.put('\x04');
  }
  std::ofstream(folder.file("notes.zrun")) << "Time (s),Voltage (V)\n0.1,3.3\n";
  std::ofstream(folder.file("empty.zrun")).flush();
  fs::create_directory(folder.file("folder.zrun"));
  struct Case {
    std::string file;
    std::string reason;  // a part of what the box says beside the file
  };
  const Case cases[] = {
      {folder.file("notes.zrun"), "is not a run journal"},
      {newer, "version 4"},
      {folder.file("empty.zrun"), "is not a run journal"},
      {folder.file("folder.zrun"), "regular file"},
      {folder.file("missing.zrun"), "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs->shown.clear();
    runs_driver.open(c.file);
    ASSERT_FALSE(dialogs->shown.empty());
    const ScriptedDialogs::Shown& box = dialogs->shown.back();
    EXPECT_EQ(box.kind, "error");
    EXPECT_EQ(box.title, QString::fromStdString(get_text("open_run_title")));
    EXPECT_TRUE(box.message.startsWith(QString::fromStdString("Cannot open " + c.file + ":\n"))) << box.message.toStdString();
    EXPECT_TRUE(box.message.contains(QString::fromStdString(c.reason))) << box.message.toStdString();
    EXPECT_EQ(runs_driver.shown_file(), csv);
    EXPECT_EQ(runs_driver.window_title(), title);
    expect_same(drawn(), lines);
  }

  // Cancel, pressed as soon as the progress shows.
  const std::string large = folder.file("large.zrun");
  write_run_file(large, 20000, "E5", true);
  ZamrelOpenRunDriver(*win).show_progress_after(0);
  dialogs->cancel_progress = true;
  dialogs->shown.clear();
  runs_driver.open(large);
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back().kind, "progress");
  EXPECT_EQ(runs_driver.shown_file(), csv);
  expect_same(drawn(), lines);
  EXPECT_TRUE(logged("Opening the run was cancelled: " + large));
  dialogs->cancel_progress = false;
  runs_driver.open(large);
  EXPECT_EQ(runs_driver.shown_file(), large);
  EXPECT_EQ(drawn().at("E5 V").time.size(), 20000u);
  EXPECT_FALSE(dialogs->progress.empty());
  EXPECT_EQ(dialogs->progress.back().second, 40000u);
}

// A file without the figures of its end, a CSV journal and a run cut short
// across a gap of its board, gets them counted from its samples: those of a
// stretch over the whole run, never across the gap, in the live row, the log
// and the workbook's "Run".
TEST_F(OpenRun, ARunWithoutTotalsShowsThoseCountedFromItsSamples) {
  const std::string csv = folder.file("20261221_090000.csv");
  write_journal_file(csv, 40, "C3", true);
  // A board lost from 1.02 s to 1.98 s, its file cut short.
  const std::string gapped = folder.file("gapped.zrun");
  {
    const int fd = ::open(gapped.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel-test", "1.0"});
    const std::size_t v = writer.sensor({"G7", "Voltage", "/dev/ttyUSB0", "V", "V"});
    const std::size_t i = writer.sensor({"G7", "Current", "/dev/ttyUSB0", "mA", "mA"});
    for (int k = 0; k < 75; ++k) {
      const double t = k * 0.04;
      if (k == 26) writer.event({false, 1.02, "G7", "/dev/ttyUSB0"});
      if (k == 50) writer.event({true, 1.98, "G7", "/dev/ttyUSB0"});
      if (k > 25 && k < 50) continue;
      const double volts = 4.0 - k * 0.01, milliamps = k < 50 ? 100.0 : 400.0 + k;
      writer.samples(v, &t, &volts, 1);
      writer.samples(i, &t, &milliamps, 1);
    }
    writer.seal();
    write_to(fd, writer.take());
    ASSERT_EQ(::close(fd), 0);
  }
  make_app();
  struct Case {
    std::string file, uuid;
    bool gap;
  };
  for (const Case& c : {Case{csv, "C3", false}, Case{gapped, "G7", true}}) {
    SCOPED_TRACE(c.file);
    ZamrelOpenRunDriver(*win).open(c.file);
    ASSERT_EQ(ZamrelOpenRunDriver(*win).shown_file(), c.file);
    EXPECT_TRUE(logged(get_text("run_totals_counted"))) << win->messages().join('\n').toStdString();
    const std::map<std::string, DataHistory> lines = drawn();
    const DataHistory& voltage = lines.at(c.uuid + " V");
    const DataHistory& current = lines.at(c.uuid + " I");
    std::vector<ZamrelGap> gaps;
    if (c.gap) gaps.push_back({1.02, 1.98});
    const ZamrelStretchSummary whole =
        summarize_stretch(ZamrelHistorySamples(voltage), ZamrelHistorySamples(current), 0, 1e9, gaps);
    ASSERT_TRUE(whole.charge && whole.energy);
    if (c.gap) {
      // Joined across the gap the figures would differ.
      const ZamrelStretchSummary joined =
          summarize_stretch(ZamrelHistorySamples(voltage), ZamrelHistorySamples(current), 0, 1e9);
      EXPECT_GT(joined.charge->milliamp_hours - whole.charge->milliamp_hours, 0.01);
    }
    const std::optional<ZamrelLiveRowText> row = ZamrelLivePanelDriver(*win).row_of(c.uuid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->charge, format_number(whole.charge->milliamp_hours, 3));
    EXPECT_EQ(row->energy, format_number(whole.energy->milliwatt_hours, 3));
    // The run lasted until its last sample.
    const double last = ZamrelHistorySamples(current).time(current.time.size() - 1);
    EXPECT_EQ(row->elapsed, QString::fromStdString(elapsed_text(last)));
    const std::vector<nlohmann::json> rows = board_rows(export_workbook(c.uuid + ".xlsx").back());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], c.uuid);
    EXPECT_NEAR(rows[1][2].get<double>(), whole.charge->milliamp_hours, 1e-12);
    EXPECT_NEAR(rows[1][3].get<double>(), whole.energy->milliwatt_hours, 1e-12);
    EXPECT_TRUE(rows[1][4].is_null());
  }
}

// Compare… beside a live run and beside a run read back: the other run's
// lines drawn dimmer in the colours of the shown board of the same UUID,
// else of the board in its place, named after their file in the legend; a
// stretch gives both runs' figures; a second comparison replaces the first,
// Clear comparison removes it, and a file that is no run changes nothing.
TEST_F(OpenRun, AnotherRunIsComparedBesideTheOneShown) {
  const std::string other = folder.file("other.zrun");
  write_run_file(other, 500, "Z9", true);
  const std::string same = folder.file("same.zrun");
  write_run_file(same, 250, "A1", true);

  SimBench bench;
  bench.start({{"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  make_app(bench.ports());
  scan_and_wait();
  ZamrelOpenRunDriver runs_driver(*win);
  ZamrelMonitorDriver monitor(*win);
  EXPECT_FALSE(runs_driver.compare_button()->isEnabled());
  EXPECT_FALSE(runs_driver.clear_comparison_button()->isEnabled());

  // Beside a live run: the compared lines stay through its refresh passes.
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(runs_driver.compare_button()->isEnabled());
  runs_driver.compare(other);
  ASSERT_EQ(runs_driver.compared_file(), other);
  EXPECT_TRUE(runs_driver.clear_comparison_button()->isEnabled());
  // Long enough that the stretch dragged below from the axes' left edge
  // holds some of this run's samples whatever the first of them is.
  ASSERT_TRUE(wait_until([&] { return samples_of("A1", ZamrelSensorKind::voltage) >= 50; }, 20000));
  monitor.refresh_pass();
  std::vector<ZamrelOpenRunDriver::ComparedLines> compared = runs_driver.compared_lines();
  ASSERT_EQ(compared.size(), 1u);
  ASSERT_TRUE(compared[0].voltage && compared[0].current);
  EXPECT_EQ(compared[0].caption, "other.zrun: Z9");
  EXPECT_EQ(compared[0].voltage->sample_count(), 500u);
  EXPECT_DOUBLE_EQ(compared[0].current->samples()->time[1], 0.041);
  // Z9 is not shown: the colours of the board in its place, A1's, dimmer.
  const QColor shown_voltage = monitor.voltage_line("A1")->pen().color();
  const QColor shown_current = monitor.current_line("A1")->pen().color();
  EXPECT_EQ(compared[0].voltage->pen().color().rgb(), shown_voltage.rgb());
  EXPECT_EQ(compared[0].current->pen().color().rgb(), shown_current.rgb());
  EXPECT_LT(compared[0].voltage->pen().color().alpha(), shown_voltage.alpha());
  EXPECT_TRUE(monitor.legend().contains("other.zrun: Z9 Voltage (V)")) << monitor.legend().join('|').toStdString();
  EXPECT_TRUE(monitor.legend().contains("other.zrun: Z9 Current (mA)"));
  win->press_start_stop();
  ASSERT_EQ(runs_driver.compared_lines().size(), 1u);
  const auto board_lines = [&] {
    std::map<std::string, DataHistory> own;
    for (const auto& [name, history] : drawn()) {
      if (name.rfind("A1 ", 0) == 0) own[name] = history;
    }
    return own;
  };
  const std::map<std::string, DataHistory> live_lines = board_lines();
  ASSERT_EQ(live_lines.size(), 2u);

  // Beside a run read back, the comparison replaced by one of the same UUID.
  const std::string file = run_files().at(0);
  // Opened at once after Stop: the file is read once its writer is done.
  runs_driver.open(file);
  ASSERT_EQ(runs_driver.shown_file(), file);
  expect_same(board_lines(), live_lines);
  runs_driver.compare(same);
  compared = runs_driver.compared_lines();
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_EQ(compared[0].caption, "same.zrun: A1");
  ASSERT_TRUE(compared[0].voltage);
  EXPECT_EQ(compared[0].voltage->sample_count(), 250u);
  EXPECT_EQ(compared[0].voltage->pen().color().rgb(), monitor.voltage_line("A1")->pen().color().rgb());
  EXPECT_FALSE(monitor.legend().join('|').contains("other.zrun"));
  EXPECT_TRUE(monitor.legend().contains("same.zrun: A1 Voltage (V)"));

  // A click on a compared point names its run's board.
  ASSERT_TRUE(monitor.settle_and_draw());
  {
    ZamrelInspectionDriver inspection(*win);
    const QPointF at = ZamrelInspectionDriver::pixel_of(compared[0].voltage, compared[0].voltage->samples()->time[200],
                                                        compared[0].voltage->samples()->value[200]);
    inspection.click(at);
    ASSERT_TRUE(inspection.annotation());
    EXPECT_TRUE(inspection.annotation()->text().startsWith("same.zrun: A1\nt = 8.00s"))
        << inspection.annotation()->text().toStdString();
    inspection.clear_selection();
  }
  // A stretch over both: each run's figures, over the same times.
  const QRect area = win->widgets().canvas->axisRect()->rect();
  ZamrelStretchDriver(*win).drag(QPointF(area.left() + 2, area.center().y()),
                                 QPointF(area.right() - 2, area.center().y()));
  const std::vector<ZamrelBoardStretch> blocks = runs_driver.stretch_blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].caption, "same.zrun: A1");
  EXPECT_EQ(blocks[0].summary.start, blocks[1].summary.start);
  ASSERT_TRUE(blocks[0].summary.voltage && blocks[1].summary.voltage);
  EXPECT_GT(blocks[1].summary.voltage->count, 100u);
  EXPECT_LE(blocks[1].summary.voltage->count, 250u);
  EXPECT_NEAR(blocks[1].summary.voltage->mean, 3.3, 0.02);
  EXPECT_TRUE(logged("same.zrun: A1")) << win->messages().join('\n').toStdString();

  // A file that is no run leaves the comparison as it was.
  std::ofstream(folder.file("notes.zrun")) << "Time (s),Voltage (V)\n";
  dialogs->shown.clear();
  runs_driver.compare(folder.file("notes.zrun"));
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back().kind, "error");
  EXPECT_EQ(runs_driver.compared_file(), same);
  EXPECT_EQ(runs_driver.compared_lines().size(), 1u);

  runs_driver.clear_comparison_button()->click();
  EXPECT_FALSE(runs_driver.compared_file());
  EXPECT_TRUE(runs_driver.compared_lines().empty());
  EXPECT_FALSE(monitor.legend().join('|').contains("same.zrun"));
  EXPECT_EQ(monitor.lined_boards(), (std::vector<std::string>{"A1"}));
  EXPECT_FALSE(runs_driver.clear_comparison_button()->isEnabled());
}

}  // namespace
