#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/zamrel_line_summary.h"
#include "analysis/zamrel_summarised_line.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_stretch_report.h"

namespace {

// What the stretch box and the log say, from the lines' summaries and from
// the plain walk, on a board's readings: the same words and digits, in both
// languages, for stretches of every size, a whole run of 300,000 samples a
// line included.
TEST(StretchFigures, TheBoxAndTheLogSayWhatTheWalkGives) {
  std::mt19937 rng(39);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> jitter(0.8, 1.2);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  double t = 0;
  for (int k = 0; k < 300000; ++k) {
    t += 0.04 * jitter(rng);
    voltage->time.push_back(t);
    voltage->value.push_back(3.3 - 1e-6 * k + 0.004 * noise(rng));
    current->time.push_back(t + 0.013);
    current->value.push_back(120.0 + 1.5 * noise(rng));
  }
  ZamrelLineSummary v_summary, i_summary;
  v_summary.update(voltage);
  i_summary.update(current, voltage);
  std::uniform_real_distribution<double> anywhere(-1.0, t + 1.0);
  std::vector<std::pair<double, double>> stretches = {{-1, t + 1}, {0, t / 2}, {t / 3, t / 3 + 20.48}};
  for (int k = 0; k < 60; ++k) stretches.emplace_back(anywhere(rng), anywhere(rng));
  for (const char* language : {"en", "he"}) {
    current_language = language;
    for (const auto& [t0, t1] : stretches) {
      const ZamrelStretchSummary from_summaries =
          summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary}, t0, t1);
      const ZamrelStretchSummary walked =
          summarize_stretch(ZamrelHistorySamples(*voltage), ZamrelHistorySamples(*current), t0, t1);
      EXPECT_EQ(stretch_log_lines(from_summaries), stretch_log_lines(walked)) << language << " " << t0 << " " << t1;
      EXPECT_EQ(stretch_table_rows(from_summaries), stretch_table_rows(walked)) << language << " " << t0 << " " << t1;
    }
  }
  current_language = "en";
}

}  // namespace
