// The Monitor graph's horizontal axis as each board's charge or energy, with
// simulated boards on real pseudo-terminals: the keys are the integrals of
// the board's own samples, clicks and the table answer the sample under
// the pointer, a gap takes no charge and is not drawn across, and the saved
// image is the graph shown.
#include <qcustomplot.h>

#include <QImage>
#include <QImageReader>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_gaps.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_dense_graph.h"
#include "support/brute_nearest.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/marks_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/scratch_folder.h"
#include "support/window_fixture.h"

namespace capacity_axis {
namespace {

// The keys as the axis defines them, walked over plain vectors: the
// trapezoids of |I| (or |V·I|, V the voltage sample nearest in time) between
// current samples, none across a gap, in mAh (mWh); a voltage sample between
// two current samples in proportion to its time. A key that the samples do
// not yet decide is none.
struct Keys {
  std::vector<double> current;
  std::vector<std::optional<double>> voltage;
};

Keys walked_keys(const DataHistory& v, const DataHistory& i, const std::vector<ZamrelGap>& gaps, bool energy) {
  const std::vector<double> vt = v.time.to_vector(), vv = v.value.to_vector();
  const std::vector<double> it = i.time.to_vector(), iv = i.value.to_vector();
  Keys keys;
  double before_rate = 0;
  for (std::size_t j = 0; j < it.size(); ++j) {
    double rate = std::fabs(iv[j]);
    if (energy) {
      // Paired only once a voltage sample at or after it is in.
      if (vt.empty() || vt.back() < it[j]) break;
      rate *= std::fabs(vv[*brute_nearest(vt, it[j])]);
    }
    double key = 0;
    if (j > 0) {
      key = keys.current.back();
      if (!gap_between(gaps, it[j - 1], it[j])) key += (before_rate + rate) / 2 * (it[j] - it[j - 1]) / 3600;
    }
    keys.current.push_back(key);
    before_rate = rate;
  }
  const std::vector<double>& c = keys.current;
  for (const double t : vt) {
    if (c.empty()) {
      keys.voltage.push_back(std::nullopt);
    } else if (t < it[0]) {
      keys.voltage.push_back(0.0);
    } else {
      std::size_t j = 0;
      while (j + 1 < c.size() && it[j + 1] <= t) ++j;
      if (t == it[j]) {
        keys.voltage.push_back(c[j]);
      } else if (j + 1 >= c.size()) {
        keys.voltage.push_back(std::nullopt);
      } else if (gap_between(gaps, it[j], it[j + 1])) {
        const ZamrelGap* gap = nullptr;
        for (const ZamrelGap& g : gaps) {
          if (it[j] <= g.lost && g.found && *g.found <= it[j + 1]) gap = &g;
        }
        keys.voltage.push_back(t <= gap->lost ? c[j] : c[j + 1]);
      } else {
        keys.voltage.push_back(c[j] + (c[j + 1] - c[j]) * (t - it[j]) / (it[j + 1] - it[j]));
      }
    }
  }
  return keys;
}

bool near_key(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)); }

class CapacityAxis : public WindowTest {
 protected:
  // A board in mV and A on a circuit whose load swings every two seconds,
  // so that its current, and with it the slope of its charge, changes.
  std::unique_ptr<ZamrelBoardSim> plug(const std::string& link_path = {}) {
    ZamrelBoardSimOptions options;
    options.uuid = "A1";
    options.units = {"mV", "A"};
    options.noise = 0;
    options.rate_hz = 50;
    options.circuit = std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{5.0, 4.7, 5.0, 60.0, 2.0});
    options.link_path = link_path;
    return start_board(options);
  }

  void start_window(const std::vector<std::string>& ports) {
    make_app(ports);
    win->window()->resize(1400, 900);
    w = win->widgets();
    scan_and_wait();
  }

  bool lines_hold(std::size_t samples) {
    return wait_until(
        [&] {
          const ZamrelDenseGraph* v = monitor().voltage_line();
          const ZamrelDenseGraph* i = monitor().current_line();
          return v && i && v->sample_count() >= samples && i->sample_count() >= samples;
        },
        20000);
  }

  // The board's two histories, as the link holds them.
  std::pair<DataHistory, DataHistory> histories() const {
    SensorPtr voltage, current;
    for (const SensorPtr& sensor : win->sensors()) {
      if (sensor->uid == "A1_Voltage") voltage = sensor;
      if (sensor->uid == "A1_Current") current = sensor;
    }
    return win->histories(voltage, current);
  }

  // Every key drawn is the walk's; at most the newest few wait for a sample.
  void expect_keys(const Keys& want, const DataHistory& v, const DataHistory& i) {
    const ZamrelDenseGraph* vl = monitor().voltage_line();
    const ZamrelDenseGraph* il = monitor().current_line();
    ASSERT_LE(il->sample_count(), want.current.size());
    ASSERT_GE(il->sample_count() + 2, want.current.size());
    for (std::size_t j = 0; j < il->sample_count(); ++j) {
      ASSERT_TRUE(near_key(il->sample(j).key, want.current[j])) << j << ": " << il->sample(j).key;
      ASSERT_EQ(il->sample(j).value, i.value[j]) << j;
    }
    ASSERT_GE(vl->sample_count() + 2, want.voltage.size());
    for (std::size_t k = 0; k < vl->sample_count(); ++k) {
      ASSERT_TRUE(want.voltage[k]) << k;
      ASSERT_TRUE(near_key(vl->sample(k).key, *want.voltage[k])) << k << ": " << vl->sample(k).key;
      ASSERT_EQ(vl->sample(k).value, v.value[k]) << k;
    }
    for (std::size_t k = vl->sample_count(); k < want.voltage.size(); ++k) EXPECT_FALSE(want.voltage[k]) << k;
  }

  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }

  ZamrelWindowWidgets w;
};

// The choice beside the graph, in Monitor mode only; on the charge and the
// energy axis the lines' keys are the walk's integrals of the board's own
// samples in volts and milliamperes (it reports in mV and A), and its values
// those samples'; back on the time axis the times again. The table keeps
// its rows throughout.
TEST_F(CapacityAxis, TheKeysAreTheIntegralsOfTheBoardsSamples) {
  auto board = plug();
  start_window({board->device_path()});
  EXPECT_EQ(monitor().key_axis_choices(), (QStringList{"Time (s)", "Charge (mAh)", "Energy (mWh)"}));
  EXPECT_TRUE(monitor().key_axis_choice_shown());
  w.button_rb->click();
  EXPECT_FALSE(monitor().key_axis_choice_shown());
  w.monitor_rb->click();
  EXPECT_TRUE(monitor().key_axis_choice_shown());

  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  // Charge chosen during the run: the lines go on growing on it.
  monitor().choose_key_axis("Charge (mAh)");
  EXPECT_EQ(monitor().key_axis_label(), "Charge (mAh)");
  EXPECT_EQ(monitor().title(), "Voltage & Current vs Charge");
  ASSERT_TRUE(lines_hold(60));
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());
  const auto [v, i] = histories();
  ASSERT_GE(i.time.size(), 60u);
  EXPECT_EQ(table().row_count(), static_cast<int>(std::min(v.time.size(), i.time.size())));
  expect_keys(walked_keys(v, i, {}, false), v, i);
  // In mAh: somewhere between the lowest and the highest current the circuit gives.
  const double hours = (i.time.back() - i.time.front()) / 3600;
  const double charge = monitor().current_line()->sample(monitor().current_line()->sample_count() - 1).key;
  EXPECT_GT(charge, 5.0 / 64.7 * 1000 * hours * 0.9);
  EXPECT_LT(charge, 5.0 / 9.7 * 1000 * hours * 1.1);

  monitor().choose_key_axis("Energy (mWh)");
  EXPECT_EQ(monitor().key_axis_label(), "Energy (mWh)");
  EXPECT_EQ(monitor().title(), "Voltage & Current vs Energy");
  expect_keys(walked_keys(v, i, {}, true), v, i);

  monitor().choose_key_axis("Time (s)");
  EXPECT_EQ(monitor().key_axis_label(), "Time (s)");
  for (std::size_t k = 0; k < monitor().voltage_line()->sample_count(); ++k) {
    ASSERT_EQ(monitor().voltage_line()->sample(k).key, v.time[k]) << k;
  }
  EXPECT_EQ(table().row_count(), static_cast<int>(std::min(v.time.size(), i.time.size())));
}

// Zoomed on the charge axis, a click near a sample marks it and selects its
// table row, its box saying the charge; a row chosen in the table marks its
// sample at its charge.
TEST_F(CapacityAxis, ClicksAndTheTableAnswerTheSampleOnTheChargeAxis) {
  auto board = plug();
  start_window({board->device_path()});
  monitor().choose_key_axis("Charge (mAh)");
  w.start_btn->click();
  ASSERT_TRUE(lines_hold(50));
  w.start_btn->click();
  ASSERT_TRUE(monitor().settle_and_draw());

  const ZamrelDenseGraph* line = monitor().voltage_line();
  const int k = static_cast<int>(line->sample_count() * 2 / 3);
  // Three notches in, around sample k: the view spans charges, not times.
  monitor().wheel(inspection().voltage_pixel(k), 3 * 120);
  ASSERT_TRUE(monitor().settle_and_draw());
  ASSERT_TRUE(monitor().time_view());
  const double charge_k = line->sample(static_cast<std::size_t>(k)).key;
  EXPECT_LT(monitor().time_view()->lower, charge_k);
  EXPECT_GT(monitor().time_view()->upper, charge_k);
  EXPECT_LT(monitor().time_view()->width(), line->sample(line->sample_count() - 1).key * 0.6);

  inspection().click(inspection().voltage_pixel(k) + QPointF(1, -1));
  EXPECT_EQ(table().selected_rows(), std::vector<int>{k});
  ASSERT_TRUE(inspection().annotation());
  EXPECT_TRUE(inspection().annotation()->text().startsWith(
      QStringLiteral("Q = %1 mAh\n").arg(charge_k, 0, 'f', 3)))
      << inspection().annotation()->text().toStdString();
  ASSERT_TRUE(inspection().marker());
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, charge_k);
  // The table row holds that sample's time, as on the time axis.
  const auto [v, i] = histories();
  EXPECT_EQ(table().row(k)[0], v.time[static_cast<std::size_t>(k)]);

  table().select_row(k - 5);
  ASSERT_TRUE(inspection().marker());
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, line->sample(static_cast<std::size_t>(k - 5)).key);
  EXPECT_EQ(inspection().current_line_marker()->data()->at(0)->key,
            monitor().current_line()->sample(static_cast<std::size_t>(k - 5)).key);
}

// The columns of the image that hold ink of `colour` inside its plot, beside
// the legend in its upper left corner and between the axes' tick labels
// (the current's are in the current's colour): the first and the last, and
// the widest run of columns without it between them.
struct InkRuns {
  int first = -1, last = -1, widest_blank = 0;
};
InkRuns ink_runs(const QImage& image, const QColor& colour) {
  InkRuns runs;
  const auto inked = [&](int x) {
    // The legend stands in the upper fifth of the left fifth.
    for (int y = x < image.width() / 5 ? image.height() / 5 : image.height() / 20; y < image.height() * 19 / 20; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40) {
        return true;
      }
    }
    return false;
  };
  int blank = 0;
  for (int x = image.width() * 8 / 100; x < image.width() * 90 / 100; ++x) {
    if (inked(x)) {
      if (runs.first < 0) runs.first = x;
      if (runs.last >= 0) runs.widest_blank = std::max(runs.widest_blank, blank);
      runs.last = x;
      blank = 0;
    } else {
      ++blank;
    }
  }
  return runs;
}

// A board unplugged during a run and plugged back: on the charge axis its
// samples after the gap go on at the charge before it (nothing is counted
// across), its lines are not joined across it, the link's marks of the loss
// and the return sit at that charge, and the saved image, like
// the graph, shows its current line unbroken along the axis, where on the
// time axis the gap leaves a stretch without it.
TEST_F(CapacityAxis, AGapTakesNoChargeAndTheSavedImageShowsTheChargeAxis) {
  ScratchFolder folder;
  auto board = plug(folder.file("A1"));
  start_window({folder.file("A1")});
  w.start_btn->click();
  ASSERT_TRUE(lines_hold(10));
  board->stop();
  ASSERT_TRUE(wait_until([&] { return win->messages().filter("[WARNING] Lost connection to").size() == 1; }, 20000));
  const std::size_t before = histories().first.time.size();
  board = plug(folder.file("A1"));
  ASSERT_TRUE(wait_until([&] { return monitor().voltage_line()->sample_count() > before + 15; }, 30000))
      << win->messages().join('\n').toStdString();
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());

  monitor().choose_key_axis("Charge (mAh)");
  ASSERT_TRUE(monitor().settle_and_draw());
  const ZamrelDenseGraph* vl = monitor().voltage_line();
  const ZamrelDenseGraph* il = monitor().current_line();
  const auto [v, i] = histories();
  // The current samples on either side of the gap: the one after takes no
  // more charge than rounding gives, though time went on.
  std::size_t after = 1;
  while (after < i.time.size() && i.time[after] - i.time[after - 1] < 0.2) ++after;
  ASSERT_LT(after, il->sample_count());
  EXPECT_LE(il->sample(after).key - il->sample(after - 1).key, 1e-12);
  EXPECT_GT(il->sample(after - 1).key, 0.0);
  const auto unjoined = [](const ZamrelDenseGraph* line) {
    std::vector<int> firsts;
    for (const ZamrelDenseGraph::Column& c : line->pixel_columns()) {
      if (!c.joined) firsts.push_back(c.first);
    }
    return firsts;
  };
  EXPECT_EQ(unjoined(vl), std::vector<int>{static_cast<int>(before)});
  EXPECT_EQ(unjoined(il), std::vector<int>{static_cast<int>(after)});
  // The link marked the loss and the return: both sit at the gap's charge,
  // where on the time axis they stand apart.
  const ZamrelMarksDriver marks(*win);
  ASSERT_EQ(marks.marks().size(), 2u);
  ASSERT_EQ(marks.lines_drawn(), 2u);
  for (const double key : marks.line_times()) EXPECT_NEAR(key, il->sample(after - 1).key, 1e-12);

  const QColor ink = il->pen().color();
  const auto saved = [&](const std::string& name) {
    const std::string path = folder.file(name);
    dialogs->save_answer = QString::fromStdString(path);
    dialogs->shown.clear();
    w.save_graph_btn->click();
    EXPECT_TRUE(wait_until([&] { return !dialogs->shown.empty() && dialogs->shown.back().kind == "info"; }, 20000));
    return QImageReader(QString::fromStdString(path)).read();
  };
  const InkRuns charge = ink_runs(saved("charge.png"), ink);
  ASSERT_GE(charge.first, 0);
  monitor().choose_key_axis("Time (s)");
  ASSERT_EQ(marks.line_times().size(), 2u);
  EXPECT_EQ(marks.line_times()[0], marks.marks()[0].time);
  EXPECT_GT(marks.line_times()[1] - marks.line_times()[0], 0.2);
  const InkRuns time = ink_runs(saved("time.png"), ink);
  ASSERT_GE(time.first, 0);
  const int charge_width = charge.last - charge.first, time_width = time.last - time.first;
  EXPECT_LT(charge.widest_blank, charge_width / 50) << charge.widest_blank << " of " << charge_width;
  EXPECT_GT(time.widest_blank, time_width / 20) << time.widest_blank << " of " << time_width;
}

}  // namespace
}  // namespace capacity_axis
