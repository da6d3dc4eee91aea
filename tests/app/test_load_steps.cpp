// Load steps in the window: a simulated source under a stepping load, its
// steps logged as they are found and listed at Stop, and the workbook's
// "Resistance" sheet read back by openpyxl.
#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/driver/export_driver.h"
#include "support/scratch_folder.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"

namespace {

using nlohmann::json;

constexpr double kSourceOhms = 4.7;

// The steady 5 V source with 4.7 Ω inside, its load stepping between 100
// and 300 mA every second.
ZamrelSimCellOptions stepping_source() {
  ZamrelSimCellOptions source;
  source.emf_v = 5.0;
  source.internal_ohm = kSourceOhms;
  source.load = ZamrelSimLoadSteps({{100, 1.0}, {300, 1.0}});
  return source;
}

class LoadSteps : public WindowTest {
 protected:
  // The log's step lines that start with `prefix`.
  std::vector<std::string> step_lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const QString& line : win->messages()) {
      const std::string text = line.toStdString();
      if (text.find(prefix) != std::string::npos) lines.push_back(text);
    }
    return lines;
  }
  static double ohms_of(const std::string& line) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("R = (-?[0-9.]+) \u03a9")).match(QString::fromStdString(line));
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
  }

  SimBench bench;
  ScratchFolder folder;
};

// Two boards, one of them under the stepping load: its steps, named after
// it, read 4.7 Ω as they come and in the list at Stop; the steady board has
// none; the workbook holds them after "Run".
TEST_F(LoadSteps, TheSourcesStepsReadItsResistanceInTheLogAndTheWorkbook) {
  SimBoardPlan stepping{"A1", {"Voltage", "Current"}, {"V", "mA"}};
  stepping.cell = stepping_source();
  stepping.noise = 0.3;
  bench.start({stepping, {"B2", {"Voltage", "Current"}, {"V", "mA"}}});
  make_app(bench.ports());
  scan_and_wait();
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  // A step is known once the stretch after it ends: three of them by about 4 s.
  ASSERT_TRUE(wait_until([&] { return step_lines("A1 Step at ").size() >= 3; }, 30000))
      << log_lines().join('\n').toStdString();
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());

  const std::vector<std::string> lines = step_lines("Step at ");
  const QStringList log = win->messages();
  int heading = -1;
  for (int k = 0; k < log.size(); ++k) {
    if (log[k].startsWith(QStringLiteral("Load steps of the run: "))) heading = k;
  }
  ASSERT_GE(heading, 0) << log.join('\n').toStdString();
  const int listed = log[heading].mid(23).toInt();
  ASSERT_GE(listed, 3);
  // Each step once as it was found, and once more in the list.
  ASSERT_EQ(lines.size(), 2u * static_cast<std::size_t>(listed)) << log.join('\n').toStdString();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("A1 Step at ", 0), 0u) << line;
    EXPECT_NEAR(ohms_of(line), kSourceOhms, 0.01 * kSourceOhms) << line;
  }
  for (int k = 0; k < listed; ++k) EXPECT_EQ(log[heading + 1 + k].toStdString(), lines[listed + k]);

  const std::string path = folder.file("steps.xlsx");
  ZamrelExportDriver(*win).export_workbook(path);
  const std::vector<ReadSheet> sheets = read_xlsx(path);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[2].name, "Run");
  ASSERT_EQ(sheets[3].name, "Resistance");
  const json& rows = sheets[3].rows;
  EXPECT_EQ(rows[0], json::parse(R"j(["UUID", "Time (s)", "Charge (mAh)", "I\u2081 (mA)", "I\u2082 (mA)",
                                      "V\u2081 (V)", "V\u2082 (V)", "R (\u03a9)"])j"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(listed) + 1);
  double time_before = -1, charge_before = -1;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    const json& row = rows[k];
    EXPECT_EQ(row[0], "A1");
    const double t = row[1], charge = row[2], i1 = row[3], i2 = row[4], v1 = row[5], v2 = row[6], r = row[7];
    EXPECT_GT(t, time_before);
    EXPECT_GT(charge, charge_before);
    time_before = t;
    charge_before = charge;
    // Up by 200 mA or down by it, the voltage the other way along the source line.
    EXPECT_NEAR(std::abs(i2 - i1), 200.0, 4.0);
    EXPECT_NEAR(v1, 5.0 - kSourceOhms * i1 / 1000.0, 0.005);
    EXPECT_NEAR(v2, 5.0 - kSourceOhms * i2 / 1000.0, 0.005);
    EXPECT_NEAR(r, kSourceOhms, 0.01 * kSourceOhms);
    EXPECT_NEAR(r, -(v2 - v1) / ((i2 - i1) / 1000.0), 1e-9);
    // The same step as the log's line, to its printed digits.
    EXPECT_NEAR(ohms_of(lines[listed + k - 1]), r, 0.0005);
    // The charge until the step: the load's schedule up to its time, but for
    // the first reading's wait and the trapezoid's corners at the edges.
    const double periods = std::floor(t / 2.0), into = t - 2.0 * periods;
    const double schedule_mas = 400.0 * periods + (into < 1.0 ? 100.0 * into : 100.0 + 300.0 * (into - 1.0));
    EXPECT_NEAR(charge, schedule_mas / 3600.0, 0.02 * schedule_mas / 3600.0 + 0.005);
  }
}

}  // namespace
