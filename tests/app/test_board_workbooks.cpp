// The window's workbook of a bench of several boards: every board of the
// run on sheets of its own in UUID order, drawn or not, in either mode, and
// the run's facts on "Run", read back by openpyxl.
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/zamrel_nearest_time.h"
#include "analysis/zamrel_stretch.h"
#include "recorder/zamrel_journal_reader.h"
#include "app/zamrel_settings_dialog.h"
#include "support/driver/export_driver.h"
#include "support/driver/live_panel_driver.h"
#include "support/driver/run_driver.h"
#include "support/driver/marks_driver.h"
#include "support/driver/stretch_driver.h"
#include "support/driver/settings_driver.h"
#include "support/driver/vi_driver.h"
#include "support/scratch_folder.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "texts/zamrel_number_format.h"
#include <qcustomplot.h>
#include "update/version.h"

namespace {

using nlohmann::json;

const json kRunHeadings = json::parse(R"j(["UUID", "Name", "Port", "Voltage unit at Start", "Current unit at Start",
  "Voltage unit at end", "Current unit at end", "Resolution", "Samples", "Sheet"])j");

class BoardWorkbooks : public WindowTest {
 protected:
  void scan_boards(const std::vector<SimBoardPlan>& plans) {
    bench.start(plans);
    make_app(bench.ports());
    scan_and_wait();
  }
  // The board's sensor of `type`, or null.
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
  void wait_for_samples(std::size_t count) {
    ASSERT_TRUE(wait_until(
        [&] {
          for (const auto& [uuid, board] : bench.by_uuid()) {
            if (samples_of(uuid, ZamrelSensorKind::voltage) + samples_of(uuid, ZamrelSensorKind::current) < count) {
              return false;
            }
          }
          return true;
        },
        20000));
  }
  std::vector<ReadSheet> export_workbook(const std::string& name) {
    const std::string path = folder.file(name);
    ZamrelExportDriver(*win).export_workbook(path);
    return read_xlsx(path);
  }
  static std::vector<std::string> names_of(const std::vector<ReadSheet>& sheets) {
    std::vector<std::string> names;
    for (const ReadSheet& sheet : sheets) names.push_back(sheet.name);
    return names;
  }
  // The value of a key/value row of "Run".
  static json fact(const ReadSheet& run, const std::string& key) {
    for (const json& row : run.rows) {
      if (!row.empty() && row[0] == key) return row[1];
    }
    return "no such fact";
  }
  // The row of the board `uuid` below the headings of "Run", cut to the headings.
  static json board_row(const ReadSheet& run, const std::string& uuid) {
    bool below = false;
    for (const json& row : run.rows) {
      if (below && row[0] == uuid) return json(std::vector<json>(row.begin(), row.begin() + kRunHeadings.size()));
      if (row[0] == "UUID") {
        EXPECT_EQ(json(std::vector<json>(row.begin(), row.begin() + kRunHeadings.size())), kRunHeadings);
        below = true;
      }
    }
    return json();
  }
  void set_units_of(const std::string& uuid, bool millivolts) {
    ZamrelSettingsDriver settings(*win);
    ZamrelSettingsDialog* d = settings.open();
    ASSERT_TRUE(d);
    settings.choose_board(uuid);
    (millivolts ? d->volt_mv_rb : d->volt_v_rb)->click();
    d->close_btn->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  SimBench bench;
  ScratchFolder folder;
};

// Four boards in Monitor mode, one named, one a Voltage sensor only and one
// a Current sensor only, A1 switched to millivolts during the run: each
// board's sheet holds its own samples paired as the Monitor export pairs
// them, and "Run" says who each board is and how its run went.
TEST_F(BoardWorkbooks, MonitorWorkbookHoldsEveryBoardAndTheRun) {
  own_settings_.write(R"({"language": "en", "board_names": {"B2": "Bench supply"}})");
  scan_boards({{"D4", {"Current"}, {"mA"}},
               {"C3", {"Voltage"}, {"V"}},
               {"B2", {"Voltage", "Current"}, {"mV", "A"}},
               {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  wait_for_samples(10);
  set_units_of("A1", true);
  ASSERT_TRUE(bench["A1"].wait_for_command("UNIT:MV!", 5));

  // During the run: the run is said to be going.
  const std::vector<ReadSheet> during = export_workbook("during.xlsx");
  // A1's unit command is marked in the run.
  ASSERT_EQ(names_of(during), (std::vector<std::string>{"Sheet1", "B2", "C3", "D4", "Run", "Marks"}));
  EXPECT_EQ(fact(during[4], "Ended"), "still running");
  EXPECT_EQ(during[5].rows.size(), 2u);
  EXPECT_EQ(during[5].rows[1][1], "Board A1 Voltage unit set to mV");

  wait_for_samples(20);
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());
  const std::vector<ReadSheet> sheets = export_workbook("run.xlsx");
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "B2", "C3", "D4", "Run", "Marks"}));

  const std::string uuids[] = {"A1", "B2", "C3", "D4"};
  for (std::size_t b = 0; b < 4; ++b) {
    const std::string& uuid = uuids[b];
    SCOPED_TRACE(uuid);
    const json& rows = sheets[b].rows;
    EXPECT_EQ(rows[0], json::parse(R"j(["Time (s)", "Voltage (V)", "Current (mA)"])j"));
    const SensorPtr v = sensor_of(uuid, ZamrelSensorKind::voltage);
    const SensorPtr i = sensor_of(uuid, ZamrelSensorKind::current);
    const DataHistory voltage = v ? win->history(v) : DataHistory();
    const DataHistory current = i ? win->history(i) : DataHistory();
    if (v) {
      // A row per voltage sample, with the current sample nearest in time.
      ASSERT_EQ(rows.size(), voltage.value.size() + 1);
      for (std::size_t k = 0; k < voltage.value.size(); ++k) {
        ASSERT_DOUBLE_EQ(rows[k + 1][0].get<double>(), voltage.time[k]) << k;
        ASSERT_DOUBLE_EQ(rows[k + 1][1].get<double>(), voltage.value[k]) << k;
        // Every board's voltages are stored in volts, whatever it sends.
        ASSERT_NEAR(rows[k + 1][1].get<double>(), 3.30, 0.05) << k;
        if (!i) {
          ASSERT_TRUE(rows[k + 1][2].is_null()) << k;
          continue;
        }
        double nearest = 0, distance = 1e300;
        for (std::size_t j = 0; j < current.value.size(); ++j) {
          if (std::abs(current.time[j] - voltage.time[k]) < distance) {
            distance = std::abs(current.time[j] - voltage.time[k]);
            nearest = current.value[j];
          }
        }
        ASSERT_DOUBLE_EQ(rows[k + 1][2].get<double>(), nearest) << k;
      }
    } else {
      // No voltage sensor: a row per current sample, the voltage left empty.
      ASSERT_EQ(rows.size(), current.value.size() + 1);
      for (std::size_t k = 0; k < current.value.size(); ++k) {
        ASSERT_DOUBLE_EQ(rows[k + 1][0].get<double>(), current.time[k]) << k;
        ASSERT_TRUE(rows[k + 1][1].is_null()) << k;
        ASSERT_DOUBLE_EQ(rows[k + 1][2].get<double>(), current.value[k]) << k;
      }
    }
  }

  const ReadSheet& run = sheets[4];
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")
                  .match(QString::fromStdString(fact(run, "Start").get<std::string>()))
                  .hasMatch())
      << fact(run, "Start");
  EXPECT_EQ(fact(run, "Program"), "zamrel");
  EXPECT_EQ(fact(run, "Version"), APP_VERSION);
  EXPECT_EQ(fact(run, "Ended"), "stopped");
  const auto samples = [&](const std::string& uuid) {
    return static_cast<double>(samples_of(uuid, ZamrelSensorKind::voltage) +
                               samples_of(uuid, ZamrelSensorKind::current));
  };
  const json wanted[] = {
      {"A1", nullptr, bench["A1"].device_path(), "V", "mA", "mV", "mA", "FAST", samples("A1"), "Sheet1"},
      {"B2", "Bench supply", bench["B2"].device_path(), "mV", "A", "mV", "A", "FAST", samples("B2"), "B2"},
      {"C3", nullptr, bench["C3"].device_path(), "V", nullptr, "V", nullptr, "FAST", samples("C3"), "C3"},
      {"D4", nullptr, bench["D4"].device_path(), nullptr, "mA", nullptr, "mA", "FAST", samples("D4"), "D4"},
  };
  for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(board_row(run, uuids[b]), wanted[b]) << uuids[b];
}

// Button mode with two boards in different units: each press captures the
// board whose button was pressed, and each board's sheet holds its own
// points, in volts and milliamperes, in the order they were taken.
TEST_F(BoardWorkbooks, ButtonWorkbookHoldsEachBoardsOwnPoints) {
  // Their noise differs: a point of the one cannot pass for the other's.
  scan_boards(
      {{"B2", {"Voltage", "Current"}, {"mV", "A"}, true, 7}, {"A1", {"Voltage", "Current"}, {"V", "mA"}, true, 1}});
  win->widgets().button_rb->click();
  ASSERT_EQ(win->mode(), ZamrelMode::button);
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  wait_for_samples(30);
  const ZamrelViDriver vi(*win);
  for (const char* uuid : {"A1", "B2", "A1"}) {
    // Readings of their own for each press.
    wait_for_samples(samples_of(uuid, ZamrelSensorKind::voltage) * 2 + 20);
    const std::size_t before = vi.points().voltage.size();
    ASSERT_TRUE(bench[uuid].press_button()) << uuid;
    ASSERT_TRUE(wait_until([&] { return vi.points().voltage.size() > before; }, 10000)) << uuid;
  }
  win->press_start_stop();
  const ViData points = vi.points();
  ASSERT_EQ(points.board, (std::vector<std::string>{"A1", "B2", "A1"}));

  const std::vector<ReadSheet> sheets = export_workbook("points.xlsx");
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "B2", "Run"}));
  // The points are three different means; each sheet holds its board's.
  EXPECT_NE(points.voltage[0], points.voltage[1]);
  EXPECT_NE(points.voltage[0], points.voltage[2]);
  const auto expect_points = [&](const ReadSheet& sheet, const std::vector<std::size_t>& taken) {
    SCOPED_TRACE(sheet.name);
    ASSERT_EQ(sheet.rows.size(), taken.size() + 1);
    EXPECT_EQ(sheet.rows[0], json::parse(R"j(["Voltage (V)", "Current (mA)"])j"));
    for (std::size_t r = 0; r < taken.size(); ++r) {
      // The workbook holds 16 significant digits.
      EXPECT_DOUBLE_EQ(sheet.rows[r + 1][0].get<double>(), points.voltage[taken[r]]) << r;
      EXPECT_DOUBLE_EQ(sheet.rows[r + 1][1].get<double>(), points.current[taken[r]]) << r;
      EXPECT_NEAR(sheet.rows[r + 1][0].get<double>(), 3.30, 0.05) << r;
      EXPECT_NEAR(sheet.rows[r + 1][1].get<double>(), 120, 12) << r;
    }
  };
  expect_points(sheets[0], {0, 2});
  expect_points(sheets[1], {1});
  const json b2_row = board_row(sheets.back(), "B2");
  EXPECT_EQ(b2_row[3], "mV");
  EXPECT_EQ(b2_row[4], "A");
  EXPECT_EQ(b2_row[9], "B2");
  EXPECT_EQ(board_row(sheets.back(), "A1")[9], "Sheet1");
}

// Points that do not say whose they are, on a bench of two, go to the first
// board; an empty bench writes its one table as it always did.
TEST_F(BoardWorkbooks, PointsOfNoKnownBoardGoToTheFirst) {
  scan_boards({{"B2", {"Voltage", "Current"}, {"mV", "A"}, false}, {"A1", {"Voltage", "Current"}, {"V", "mA"}, false}});
  win->pretend_mode(ZamrelMode::button);
  ZamrelExportDriver(*win).pretend_captured({{3.3, 3.2}, {120, 110}, {0.1, 0.2}, {}});
  const std::vector<ReadSheet> sheets = export_workbook("orphans.xlsx");
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "B2", "Run"}));
  EXPECT_EQ(sheets[0].rows, json::parse(R"j([["Voltage (V)", "Current (mA)"], [3.3, 120], [3.2, 110]])j"));
  EXPECT_EQ(sheets[1].rows, json::parse(R"j([["Voltage (V)", "Current (mA)"]])j"));
  // No run yet: nothing to say of its start or its end.
  EXPECT_TRUE(fact(sheets.back(), "Start").is_null());
  EXPECT_TRUE(fact(sheets.back(), "Ended").is_null());
}

// A run that ends itself: each board's counters run in its live row, a
// warning on any board is said for each and the run goes on, the charge
// reached on A1 stops it as Stop does; the log, the journal's end and the
// workbook's "Run" give each board's figures, those of a stretch over the
// whole run, and a board without a Current sensor has none.
TEST_F(BoardWorkbooks, AConditionEndsTheRunAndTheCountersEndInTheLogJournalAndRun) {
  scan_boards({{"C3", {"Voltage"}, {"V"}}, {"A1", {"Voltage", "Current"}, {"mV", "A"}}});
  ZamrelStopCondition warn;
  warn.kind = ZamrelStopCondition::Kind::voltage_above;
  warn.level = 3.0;
  warn.warn_only = true;
  ZamrelStopCondition charge;
  charge.kind = ZamrelStopCondition::Kind::charge;
  charge.level = 0.02;  // some 0.6 s of the board's 120 mA
  charge.board = "A1";
  ZamrelRunDriver run(*win);
  run.set_conditions({warn, charge});
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  const ZamrelLivePanelDriver live(*win);
  ASSERT_TRUE(wait_until([&] { return live.row_of("A1")->charge != "--"; }, 20000));
  ASSERT_TRUE(wait_until([&] { return !win->is_running(); }, 30000)) << log_lines().join("\n").toStdString();

  const QStringList lines = log_lines();
  const std::string all = lines.join("\n").toStdString();
  for (const char* uuid : {"A1", "C3"}) {
    EXPECT_EQ(lines.filter(QString("[WARNING] Condition met on board %1: voltage above 3 V for 5 samples (").arg(uuid)).size(), 1)
        << all;
  }
  EXPECT_EQ(lines.filter("Stop condition met on board A1: charge reaching 0.02 mAh (").size(), 1) << all;
  ASSERT_TRUE(run.finish_journal(20));
  const ZamrelJournal journal = read_journal(run.journal_path());
  EXPECT_EQ(journal.end.how, "stopped by condition: charge reaching 0.02 mAh on board A1");
  ASSERT_EQ(journal.totals.size(), 2u);
  const ZamrelRunTotals& a1 = journal.totals[0];
  const ZamrelRunTotals& c3 = journal.totals[1];
  ASSERT_EQ(a1.uuid, "A1");
  ASSERT_TRUE(a1.charge && a1.energy && a1.charge_at_condition);
  EXPECT_GE(*a1.charge_at_condition, 0.02);
  EXPECT_FALSE(c3.charge || c3.energy || c3.charge_at_condition);
  // The same figures as a stretch over everything the run kept of A1.
  const DataHistory voltage = win->history(sensor_of("A1", ZamrelSensorKind::voltage));
  const DataHistory current = win->history(sensor_of("A1", ZamrelSensorKind::current));
  const ZamrelStretchSummary whole =
      summarize_stretch(ZamrelHistorySamples(voltage), ZamrelHistorySamples(current), 0, 1e9);
  EXPECT_NEAR(*a1.charge, whole.charge->milliamp_hours, 1e-12);
  EXPECT_NEAR(*a1.energy, whole.energy->milliwatt_hours, 1e-12);
  // In volts and milliamperes whatever the board reports in: some 3.3 V at 120 mA.
  EXPECT_NEAR(*a1.energy / *a1.charge, 3.3, 0.1);

  const QString figures = QString("A1 Totals: elapsed %1, charge %2 mAh, energy %3 mWh")
                              .arg(QString::fromStdString(elapsed_text(a1.elapsed)), format_fixed(*a1.charge, 3),
                                   format_fixed(*a1.energy, 3));
  EXPECT_EQ(lines.filter(figures).size(), 1) << all;
  EXPECT_EQ(lines.filter("C3 Totals: elapsed ").filter(", charge --, energy --").size(), 1) << all;
  EXPECT_EQ(live.row_of("A1")->charge, format_number(*a1.charge, 3));
  EXPECT_EQ(live.row_of("A1")->energy, format_number(*a1.energy, 3));
  EXPECT_EQ(live.row_of("A1")->elapsed, QString::fromStdString(elapsed_text(a1.elapsed)));
  EXPECT_EQ(live.row_of("C3")->charge, "--");
  EXPECT_EQ(live.row_of("C3")->energy, "--");

  const std::vector<ReadSheet> sheets = export_workbook("ended.xlsx");
  // The condition's mark ends the workbook, after "Run".
  ASSERT_GE(sheets.size(), 2u);
  ASSERT_EQ(sheets.back().name, "Marks");
  std::vector<std::string> in_file, in_sheet;
  for (const ZamrelRunMark& m : journal.marks) in_file.push_back(m.text);
  for (std::size_t r = 1; r < sheets.back().rows.size(); ++r) in_sheet.push_back(sheets.back().rows[r][1]);
  std::sort(in_file.begin(), in_file.end());
  std::sort(in_sheet.begin(), in_sheet.end());
  EXPECT_EQ(in_sheet, in_file);
  EXPECT_EQ(std::count_if(in_file.begin(), in_file.end(),
                          [](const std::string& t) { return t.rfind("Stop condition: ", 0) == 0; }),
            1);
  const ReadSheet& run_sheet = sheets[sheets.size() - 2];
  EXPECT_EQ(fact(run_sheet, "Ended"), journal.end.how);
  json headings, a1_row, c3_row;
  for (const json& row : run_sheet.rows) {
    if (!row.empty() && row[0] == "UUID") headings = row;
    if (!row.empty() && row[0] == "A1") a1_row = row;
    if (!row.empty() && row[0] == "C3") c3_row = row;
  }
  ASSERT_EQ(headings.size(), kRunHeadings.size() + 4) << headings;
  EXPECT_EQ(headings[10], "Elapsed (h:mm:ss)");
  // The workbook's numbers have 16 significant digits.
  EXPECT_NEAR(a1_row[11].get<double>(), *a1.charge, 1e-15);
  EXPECT_NEAR(a1_row[12].get<double>(), *a1.energy, 1e-15);
  EXPECT_NEAR(a1_row[13].get<double>(), *a1.charge_at_condition, 1e-15);
  EXPECT_TRUE(c3_row[11].is_null() && c3_row[12].is_null() && c3_row[13].is_null()) << c3_row;
}

// A stretch marked on the graph of two boards: Export asks first; the
// stretch alone gives each board's rows within it, its ends among the facts,
// each board's figures over it on its row of "Run" and only the marks inside
// it; the whole run is written as without a stretch; no answer writes nothing.
TEST_F(BoardWorkbooks, AStretchIsWrittenAloneWhenAskedFor) {
  scan_boards({{"B2", {"Voltage", "Current"}, {"V", "mA"}}, {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  ZamrelMarksDriver marks(*win);
  marks.press_mark();  // at the start, before the stretch
  wait_for_samples(60);
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());
  const DataHistory a1 = win->history(sensor_of("A1", ZamrelSensorKind::voltage));
  ASSERT_GE(a1.time.size(), 30u);
  QCustomPlot* canvas = win->widgets().canvas;
  const double y = canvas->yAxis->coordToPixel(canvas->yAxis->range().center());
  ZamrelStretchDriver stretch(*win);
  stretch.drag({canvas->xAxis->coordToPixel(a1.time[8]), y}, {canvas->xAxis->coordToPixel(a1.time[22]), y});
  ASSERT_TRUE(stretch.figures());
  const double from = stretch.figures()->start, to = stretch.figures()->end;
  ASSERT_GT(from, marks.marks()[0].time);

  dialogs->choice_answer = -1;
  const std::size_t asked = dialogs->shown.size();
  ZamrelExportDriver(*win).export_workbook(folder.file("none.xlsx"));
  ASSERT_EQ(dialogs->shown.size(), asked + 1);  // the question, and no save dialog after it
  EXPECT_EQ(dialogs->shown.back().kind, "choice");
  EXPECT_EQ(dialogs->choices.back(), (QStringList{"Only the stretch", "The whole run"}));
  EXPECT_TRUE(dialogs->shown.back().message.startsWith("A stretch is marked (")) << dialogs->shown.back().message.toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder.file("none.xlsx")));

  dialogs->choice_answer = 0;
  const std::vector<ReadSheet> part = export_workbook("stretch.xlsx");
  ASSERT_EQ(names_of(part), (std::vector<std::string>{"Sheet1", "B2", "Run"}));
  EXPECT_DOUBLE_EQ(fact(part[2], "Stretch from (s)").get<double>(), from);
  EXPECT_DOUBLE_EQ(fact(part[2], "Stretch to (s)").get<double>(), to);
  json headings;
  for (const json& row : part[2].rows) {
    if (!row.empty() && row[0] == "UUID") headings = row;
  }
  const auto column = [&](const std::string& heading) {
    for (std::size_t c = 0; c < headings.size(); ++c) {
      if (headings[c] == heading) return c;
    }
    ADD_FAILURE() << "no column " << heading;
    return std::size_t{0};
  };
  const std::string uuids[] = {"A1", "B2"};
  for (std::size_t b = 0; b < 2; ++b) {
    SCOPED_TRACE(uuids[b]);
    const DataHistory volts = win->history(sensor_of(uuids[b], ZamrelSensorKind::voltage));
    std::vector<double> inside;
    for (std::size_t k = 0; k < volts.time.size(); ++k) {
      if (volts.time[k] >= from && volts.time[k] <= to) inside.push_back(k);
    }
    ASSERT_FALSE(inside.empty());
    const json& rows = part[b].rows;
    ASSERT_EQ(rows.size(), inside.size() + 1);
    double sum = 0;
    for (std::size_t r = 0; r < inside.size(); ++r) {
      const std::size_t k = static_cast<std::size_t>(inside[r]);
      ASSERT_DOUBLE_EQ(rows[r + 1][0].get<double>(), volts.time[k]) << r;
      ASSERT_DOUBLE_EQ(rows[r + 1][1].get<double>(), volts.value[k]) << r;
      sum += volts.value[k];
    }
    const json row = [&] {
      for (const json& r : part[2].rows) {
        if (!r.empty() && r[0] == uuids[b]) return r;
      }
      return json();
    }();
    ASSERT_FALSE(row.is_null());
    EXPECT_NEAR(row[column("Stretch voltage mean (V)")].get<double>(), sum / static_cast<double>(inside.size()), 1e-9);
    EXPECT_TRUE(row[column("Stretch charge (mAh)")].is_number());
  }

  dialogs->choice_answer = 1;
  const std::vector<ReadSheet> whole = export_workbook("whole.xlsx");
  ASSERT_EQ(names_of(whole), (std::vector<std::string>{"Sheet1", "B2", "Run", "Marks"}));
  EXPECT_EQ(whole[0].rows.size(), a1.time.size() + 1);
  EXPECT_EQ(fact(whole[2], "Stretch from (s)"), "no such fact");
}

}  // namespace
