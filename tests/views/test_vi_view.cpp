#include <qcustomplot.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "widgets/zamrel_theme.h"
#include "sensors/zamrel_steady_clock.h"
#include "recorder/zamrel_journal_reader.h"
#include "support/driver/run_driver.h"
#include "support/driver/vi_driver.h"
#include "support/scratch_folder.h"
#include "support/sensor_window_fixture.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"

namespace {

class ViView : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    w = win->widgets();
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
    // Presses count only during a run.
    win->pretend_running(true);
  }
  // One press of a board's button with both histories steady at (v, i), and
  // the end of the turn that brings the scatter up to date.
  void capture(double v, double i) {
    set_history(voltage, std::vector<double>(10, v));
    set_history(current, std::vector<double>(10, i));
    win->link_button_press();
    QCoreApplication::processEvents();
  }
  void button_mode() { w.button_rb->click(); }
  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }
  QString fit_label() const { return vi().fit_label(); }
  QStringList row_text(int row) const {
    return {w.table_model->cell_text(row, 0), w.table_model->cell_text(row, 1), w.table_model->cell_text(row, 2)};
  }
  int scatter_points() const { return vi().scatter_points(); }

  ZamrelWindowWidgets w;
  SensorPtr voltage, current;
};

TEST_F(ViView, MonitorModeIgnoresThePress) {
  set_history(voltage, {3.3, 3.3, 3.3, 3.3});
  set_history(current, {120, 120, 120, 120});
  const int lines = log_lines().size();
  win->link_button_press();
  EXPECT_EQ(log_lines().size(), lines);
  EXPECT_EQ(w.table_model->rowCount(), 0);
  EXPECT_TRUE(vi().points().voltage.empty());
}

TEST_F(ViView, TooFewSamplesOrAMissingSensorAddNothing) {
  button_mode();
  struct Case {
    int voltages, currents;
  };
  for (const Case& c : {Case{2, 2}, Case{10, 2}, Case{0, 10}}) {
    set_history(voltage, std::vector<double>(c.voltages, 3.3));
    set_history(current, std::vector<double>(c.currents, 120));
    win->link_button_press();
    EXPECT_EQ(messages().last(), "[ERROR] Not enough samples collected") << c.voltages << "/" << c.currents;
  }
  win->remove_sensor(current);
  set_history(voltage, std::vector<double>(10, 3.3));
  win->link_button_press();
  EXPECT_EQ(messages().last(), "[ERROR] Need both Voltage and Current sensors!");
  EXPECT_EQ(w.table_model->rowCount(), 0);
  EXPECT_TRUE(vi().points().voltage.empty());
  EXPECT_EQ(scatter_points(), 0);
}

TEST_F(ViView, MeansOfTheLatestSamplesBecomeAPointARowAndALogLine) {
  button_mode();
  win->set_run_start(monotonic_seconds() - 5.0);
  // Exactly 3 samples each: their means.
  set_history(voltage, {3.0, 3.3, 3.6});
  set_history(current, {100, 110, 150});
  win->link_button_press();
  ASSERT_EQ(vi().points().voltage.size(), 1u);
  EXPECT_DOUBLE_EQ(vi().points().voltage[0], 3.3);
  EXPECT_DOUBLE_EQ(vi().points().current[0], 120.0);
  EXPECT_EQ(messages().last(), "Point added: V=3.30V, I=120.0mA");
  ASSERT_EQ(w.table_model->rowCount(), 1);
  const double t = w.table_model->row(0)[0];
  EXPECT_TRUE(t >= 5.0 && t < 30.0) << t;  // seconds since the start of the run
  EXPECT_EQ(row_text(0).mid(1), (QStringList{"3.30", "120.0"}));

  // 25 samples each: only the last 10 count (15 .. 24, mean 19.5).
  std::vector<double> ramp;
  for (int k = 0; k < 25; ++k) ramp.push_back(k);
  set_history(voltage, ramp);
  set_history(current, ramp);
  win->link_button_press();
  QCoreApplication::processEvents();
  ASSERT_EQ(vi().points().voltage.size(), 2u);
  EXPECT_DOUBLE_EQ(vi().points().voltage[1], 19.5);
  EXPECT_DOUBLE_EQ(vi().points().current[1], 19.5);
  // Swap ticked: current on x, voltage on y; points in the order of capture.
  ASSERT_EQ(scatter_points(), 2);
  EXPECT_EQ(vi().scatter()->data()->at(0)->key, 120.0);
  EXPECT_DOUBLE_EQ(vi().scatter()->data()->at(0)->value, 3.3);
  EXPECT_TRUE(w.canvas->xAxis->range().contains(19.5) && w.canvas->xAxis->range().contains(120.0));
  EXPECT_TRUE(w.canvas->yAxis->range().contains(3.3) && w.canvas->yAxis->range().contains(19.5));
}

// A flood of presses in one turn of the event loop (one pass of the data
// thread, or many queued behind a busy window): each is a point, a row and a
// log line at once, while the scatter, its axes and the log panel are brought
// up to date once, when the turn ends.
TEST_F(ViView, PressesOfOneTurnAreDrawnOnceWhenItEnds) {
  button_mode();
  capture(3.0, 100);
  const QCPRange x_before = w.canvas->xAxis->range();
  const int lines_before = log_lines().size();
  const int blocks_before = w.log_text->document()->blockCount();
  int replots = 0;
  QObject::connect(w.canvas, &QCustomPlot::beforeReplot, [&] { ++replots; });
  set_history(voltage, std::vector<double>(10, 2.0));
  set_history(current, std::vector<double>(10, 400));
  constexpr int kPresses = 500;
  for (int k = 0; k < kPresses; ++k) win->link_button_press();
  EXPECT_EQ(vi().points().voltage.size(), 1u + kPresses);
  EXPECT_EQ(w.table_model->rowCount(), 1 + kPresses);
  EXPECT_EQ(scatter_points(), 1);
  EXPECT_EQ(w.canvas->xAxis->range(), x_before);
  EXPECT_EQ(w.log_text->document()->blockCount(), blocks_before);

  QCoreApplication::processEvents();
  EXPECT_EQ(scatter_points(), 1 + kPresses);
  EXPECT_TRUE(w.canvas->xAxis->range().contains(400.0));
  EXPECT_EQ(w.log_text->document()->blockCount(), blocks_before + kPresses);
  run_events_for(50);
  EXPECT_LE(replots, 2);
  const QStringList lines = log_lines();
  ASSERT_EQ(lines.size(), lines_before + kPresses);
  EXPECT_EQ(messages().last(), "Point added: V=2.00V, I=400.0mA");
}

// The scatter draws a marker for every point that shows, new ones included
// while the axes stay, and many presses on one spot look like one press.
TEST_F(ViView, TheScatterShowsEveryPointAndManyOnOneSpotLookLikeOne) {
  button_mode();
  const QColor green(0x00, 0x80, 0x00);
  auto frame = [&] {
    w.canvas->replot(QCustomPlot::rpImmediateRefresh);
    return w.canvas->grab().toImage();
  };
  auto colour_at = [&](const QImage& image, double current, double voltage) {
    const double x = w.canvas->xAxis->coordToPixel(current), y = w.canvas->yAxis->coordToPixel(voltage);
    return image.pixelColor(static_cast<int>(std::lround(x * image.devicePixelRatio())),
                            static_cast<int>(std::lround(y * image.devicePixelRatio())));
  };
  capture(3.0, 100);
  const QImage one = frame();
  for (int k = 0; k < 999; ++k) win->link_button_press();
  QCoreApplication::processEvents();
  ASSERT_EQ(scatter_points(), 1000);
  EXPECT_EQ(frame(), one);

  capture(2.0, 300);
  const QCPRange x_range = w.canvas->xAxis->range(), y_range = w.canvas->yAxis->range();
  QImage image = frame();
  EXPECT_EQ(colour_at(image, 100, 3.0), green);
  EXPECT_EQ(colour_at(image, 300, 2.0), green);
  EXPECT_NE(colour_at(image, 200, 2.5), green);
  // A point inside the axes as they are: drawn in the next frame.
  capture(2.5, 200);
  ASSERT_EQ(w.canvas->xAxis->range(), x_range);
  ASSERT_EQ(w.canvas->yAxis->range(), y_range);
  image = frame();
  EXPECT_EQ(colour_at(image, 200, 2.5), green);
  EXPECT_EQ(colour_at(image, 100, 3.0), green);
}

TEST_F(ViView, APressHandledAfterTheRunEndedCapturesNothing) {
  button_mode();
  capture(3.0, 100);
  win->pretend_running(false);
  const int lines = log_lines().size();
  win->link_button_press();
  QCoreApplication::processEvents();
  EXPECT_EQ(vi().points().voltage.size(), 1u);
  EXPECT_EQ(w.table_model->rowCount(), 1);
  EXPECT_EQ(scatter_points(), 1);
  EXPECT_EQ(log_lines().size(), lines);
}

TEST_F(ViView, UnitsInTheLogLineAreFixedWhateverTheBoardsUse) {
  voltage->units = "mV";
  current->units = "A";
  win->link_sensor_dropdowns();
  button_mode();
  capture(3301.25, 0.1234);
  EXPECT_EQ(messages().last(), "Point added: V=3301.25V, I=0.1mA");
  EXPECT_EQ(row_text(0).mid(1), (QStringList{"3301.25", "0.1"}));
  EXPECT_EQ(w.table_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Voltage (V)");
  EXPECT_EQ(w.table_model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Current (mA)");
}

TEST_F(ViView, FitThroughTwoPointsAndWithOnlyOne) {
  button_mode();
  capture(3.0, 100);
  w.linear_fit_btn->click();
  EXPECT_EQ(messages().last(), "[WARNING] Need at least 2 points for linear fit");
  EXPECT_FALSE(vi().fit_shown());
  EXPECT_FALSE(vi().fit_line());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning-outline");

  capture(2.0, 300);
  w.linear_fit_btn->click();
  EXPECT_TRUE(vi().fit_shown());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning");
  ASSERT_TRUE(vi().fit_line());
  // x is the current: V = -0.005 I + 3.5 passes through both points.
  EXPECT_EQ(fit_label(), "y = -0.0050x + 3.5000\nR² = 1.0000");
  QCPGraph* line = vi().fit_line();
  ASSERT_EQ(line->data()->size(), 100);
  EXPECT_EQ(line->data()->at(0)->key, 100.0);
  EXPECT_EQ(line->data()->at(99)->key, 300.0);
  EXPECT_DOUBLE_EQ(line->data()->at(99)->value, 2.0);
  EXPECT_EQ(line->pen().color(), QColor(Qt::red));
  EXPECT_EQ(line->pen().widthF(), 2.0);
  QCPLegend* legend = w.canvas->legend;
  ASSERT_EQ(legend->itemCount(), 2);
  EXPECT_EQ(legend->itemWithPlottable(vi().scatter()), legend->item(0));
  EXPECT_EQ(legend->itemWithPlottable(line), legend->item(1));
  EXPECT_EQ(w.canvas->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);

  w.linear_fit_btn->click();
  EXPECT_FALSE(vi().fit_shown());
  EXPECT_FALSE(vi().fit_line());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning-outline");
  EXPECT_EQ(legend->itemCount(), 1);
  EXPECT_EQ(w.canvas->graphCount(), 0);
}

// The fitted line read as a source, in the log: Voc and R with their
// standard errors from 3 points on, in either orientation.
TEST_F(ViView, TheFitIsReadAsASourceInTheLog) {
  button_mode();
  // Current on x: V = 0.5 + 0.5 I through (0, 0), (1, 2), (2, 1); the
  // residuals' variance is 1.5, Sxx = 2 (worked out in the analysis tests).
  capture(0, 0);
  capture(2, 1);
  capture(1, 2);
  w.linear_fit_btn->click();
  EXPECT_EQ(messages().last(), "Source: Voc = 0.5000 \u00b1 1.1180 V, R = -500.000 \u00b1 866.025 \u03a9");
  // Voltage on x: the line of current over voltage is read through its inverse.
  w.swap_axes_cb->setChecked(false);
  EXPECT_EQ(messages().last(), "Source: Voc = -1.0000 \u00b1 3.7417 V, R = -2000.000 \u00b1 3464.102 \u03a9");
  w.linear_fit_btn->click();
  const int lines = log_lines().size();
  capture(1.5, 1.5);
  EXPECT_EQ(log_lines().size(), lines + 1) << "no source line while the fit is off";

  win->clear_points();
  win->pretend_running(true);
  current_language = "he";
  capture(4.5, 100);
  capture(4.0, 200);
  w.swap_axes_cb->setChecked(true);
  w.linear_fit_btn->click();
  current_language = "en";
  // Two points: no standard errors.
  EXPECT_EQ(messages().last(), "\u05de\u05e7\u05d5\u05e8: Voc = 5.0000 V, R = 5.000 \u03a9");
}

TEST_F(ViView, FitFollowsCapturesAndSwaps) {
  button_mode();
  w.swap_axes_cb->setChecked(false);  // voltage on x
  capture(1, 10);
  capture(2, 30);
  w.linear_fit_btn->click();
  EXPECT_EQ(fit_label(), "y = 20.0000x + -10.0000\nR² = 1.0000");
  // A third capture: the line covers all three points.
  capture(3, 35);
  EXPECT_EQ(fit_label(), "y = 12.5000x + 0.0000\nR² = 0.8929");
  EXPECT_EQ(w.canvas->graphCount(), 1);  // the old line is gone

  // The swap fits the other regression, not the mirrored line (slope 0.08).
  w.swap_axes_cb->setChecked(true);
  EXPECT_EQ(w.canvas->xAxis->label(), "Current (mA)");
  EXPECT_EQ(fit_label(), "y = 0.0714x + 0.2143\nR² = 0.8929");
  EXPECT_EQ(scatter_points(), 3);
  EXPECT_EQ(vi().scatter()->data()->at(2)->key, 35.0);
  EXPECT_TRUE(vi().fit_shown());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning");
}

TEST_F(ViView, ModeSwitchTurnsTheFitOffAndKeepsThePoints) {
  win->pretend_running(true);
  button_mode();
  capture(3.0, 100);
  capture(2.0, 300);
  w.linear_fit_btn->click();
  ASSERT_TRUE(vi().fit_line());
  w.monitor_rb->click();
  button_mode();
  EXPECT_FALSE(vi().fit_shown());
  EXPECT_FALSE(vi().fit_line());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning-outline");
  EXPECT_EQ(scatter_points(), 0);
  EXPECT_EQ(vi().points().voltage.size(), 2u);
  capture(2.5, 200);
  EXPECT_EQ(scatter_points(), 3);
  EXPECT_FALSE(vi().fit_line());
  EXPECT_EQ(w.table_model->rowCount(), 3);
}

TEST_F(ViView, NoFitLineWhereTheFitIsUndefined) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;  // (voltage, current)
  };
  const Case cases[] = {
      {"one current for all", {{3.0, 100}, {3.2, 100}, {3.4, 100}}},
      {"a reading that is not a number", {{3.0, 100}, {nan, 200}, {3.4, 300}}},
  };
  for (const Case& c : cases) {
    win->clear_points();
    button_mode();
    for (const auto& [v, i] : c.points) capture(v, i);
    ASSERT_EQ(scatter_points(), 3) << c.name;
    w.linear_fit_btn->click();
    EXPECT_TRUE(vi().fit_shown()) << c.name;
    EXPECT_FALSE(vi().fit_line()) << c.name;
    EXPECT_EQ(w.canvas->graphCount(), 0) << c.name;
    EXPECT_TRUE(messages().last().startsWith("[WARNING] No linear fit")) << c.name;
    // Later captures go on and stay captured.
    capture(3.6, 150);
    EXPECT_EQ(scatter_points(), 4) << c.name;
    EXPECT_EQ(w.table_model->rowCount(), 4) << c.name;
    EXPECT_TRUE(std::isfinite(w.canvas->yAxis->range().size())) << c.name;
    w.linear_fit_btn->click();
  }
}

}  // namespace

namespace {

// Two boards on one source with an internal resistance (the demo's circuit,
// its load swinging once every `period_s`), the first pressing its button
// every `press_s`: a run in Button mode until `points` are captured, then
// Linear Fit.
class CircuitBoards : public WindowTest {
 protected:
  void fit_captured_points(double period_s, double press_s, double noise, std::size_t points) {
    ZamrelSimCircuitOptions source;
    source.period_s = period_s;
    const auto circuit = std::make_shared<const ZamrelSimCircuit>(source);
    ZamrelBoardSimOptions first, second;
    first.uuid = "C1";
    second.uuid = "C2";
    first.seed = 1000;
    second.seed = 1001;
    first.circuit = second.circuit = circuit;
    first.noise = second.noise = noise;
    first.button_period_s = press_s;
    board1 = start_board(first);
    board2 = start_board(second);
    make_app({board1->device_path(), board2->device_path()});
    w = win->widgets();
    scan_and_wait();
    w.button_rb->click();
    w.start_btn->click();
    ASSERT_TRUE(win->is_running());
    ASSERT_TRUE(wait_until([&] { return vi().points().voltage.size() >= points; }, 20000));
    w.linear_fit_btn->click();
  }
  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }

  ZamrelWindowWidgets w;
  std::unique_ptr<ZamrelBoardSim> board1, board2;
};

// Each capture is in the run's file as soon as it is made, with the board
// whose readings it averaged: a crash loses none.
TEST_F(CircuitBoards, EachCaptureIsInTheRunFileAsItIsMade) {
  fit_captured_points(3.0, 0.35, 0, 3);
  const ViData points = vi().points();
  const std::string path = ZamrelRunDriver(*win).journal_path();
  ZamrelJournal journal;
  ASSERT_TRUE(wait_until(
      [&] {
        journal = parse_journal(read_bytes(path));
        return journal.captures.size() >= points.voltage.size();
      },
      10000));
  EXPECT_FALSE(journal.ended_cleanly);
  const std::string board = journal.captures[0].uuid;
  EXPECT_TRUE(board == "C1" || board == "C2") << board;
  for (std::size_t k = 0; k < points.voltage.size(); ++k) {
    EXPECT_EQ(journal.captures[k].uuid, board) << k;
    EXPECT_EQ(journal.captures[k].voltage, points.voltage[k]) << k;
    EXPECT_EQ(journal.captures[k].current, points.current[k]) << k;
    EXPECT_EQ(journal.captures[k].time, points.time[k]) << k;
  }
}

// Without noise the fit of the captured points reads that resistance.
TEST_F(CircuitBoards, ButtonPressesOfBoardsOnOneCircuitFitTheSourceLine) {
  fit_captured_points(3.0, 0.35, 0, 8);
  ASSERT_TRUE(vi().fit_line());
  const QCPGraph* line = vi().fit_line();
  std::vector<double> x, y;
  for (auto it = line->data()->constBegin(); it != line->data()->constEnd(); ++it) {
    x.push_back(it->key);
    y.push_back(it->value);
  }
  // Current in mA on x, volts on y: the slope is -4.7 Ω as V/mA.
  const double slope = (y.back() - y.front()) / (x.back() - x.front());
  EXPECT_NEAR(slope, -0.0047, 0.0002);
  EXPECT_NEAR(y.front() - slope * x.front(), 5.0, 0.02);
  EXPECT_TRUE(line->name().endsWith("R² = 1.0000") || line->name().endsWith("R² = 0.9999"))
      << line->name().toStdString();
  EXPECT_EQ(w.table_model->rowCount(), static_cast<int>(vi().points().voltage.size()));
}

}  // namespace

namespace {

// The demo's circuit, its noise and its resistance, read through the log:
// 5 V behind 4.7 Ω, the load swung faster and the button pressed more often
// than in the demo so that the points spread within seconds.
TEST_F(CircuitBoards, TheSourceReadingOfTheDemoCircuitIsItsResistance) {
  fit_captured_points(4.0, 0.3, 1, 12);
  const QStringList lines = log_lines().filter(QStringLiteral("] Source: Voc = "));
  ASSERT_EQ(lines.size(), 1) << log_lines().join('\n').toStdString();
  const QRegularExpression reading(QStringLiteral(
      "Voc = ([-0-9.]+) \u00b1 ([0-9.]+) V, R = ([-0-9.]+) \u00b1 ([0-9.]+) \u03a9$"));
  const QRegularExpressionMatch m = reading.match(lines.first());
  ASSERT_TRUE(m.hasMatch()) << lines.first().toStdString();
  const double voc = m.captured(1).toDouble(), voc_error = m.captured(2).toDouble();
  const double ohms = m.captured(3).toDouble(), ohms_error = m.captured(4).toDouble();
  // Averaged over 10 readings the noise leaves errors of a few milliohms
  // (seen: 4.692 to 4.700 ± 0.004 to 0.006 Ω); the simulated values lie
  // within four of them, or 0.02 Ω and 2 mV where the two windows of a
  // capture miss each other by a reading on the swinging load.
  EXPECT_GT(ohms_error, 0.0);
  EXPECT_LT(ohms_error, 0.05);
  EXPECT_NEAR(ohms, 4.7, std::max(4 * ohms_error, 0.02)) << lines.first().toStdString();
  EXPECT_NEAR(voc, 5.0, std::max(4 * voc_error, 0.002)) << lines.first().toStdString();
}

// A board whose button is stuck down, on a real pseudo-terminal: a press is
// taken at most once a refresh (0.1 s), each a point, a row, a drawn marker
// and a log line; Stop says how many were left out and ends the captures
// although presses were still queued.
TEST_F(WindowTest, AStuckButtonCapturesAPointARefreshAndNothingAfterStop) {
  ZamrelBoardSimOptions stuck;
  stuck.uuid = "ST1";
  stuck.rate_hz = 100;
  stuck.button_period_s = 1.0 / 2000;
  stuck.button_stuck = true;
  auto board = start_board(stuck);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  const ZamrelViDriver vi(*win);
  scan_and_wait();
  w.button_rb->click();
  QElapsedTimer run;
  run.start();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return vi.points().voltage.size() >= 15; }, 30000));
  w.start_btn->click();
  const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
  ASSERT_FALSE(win->is_running());
  const std::size_t points = vi.points().voltage.size();
  EXPECT_LE(static_cast<double>(points), seconds / 0.1 + 1);
  // The scatter of the run's last turn is drawn before the quiet that shows
  // no capture follows Stop.
  ASSERT_TRUE(wait_until([&] { return vi.scatter()->data()->size() >= static_cast<int>(points); }, 20000));
  run_events_for(300);
  EXPECT_EQ(vi.points().voltage.size(), points);
  EXPECT_EQ(w.table_model->rowCount(), static_cast<int>(points));
  EXPECT_EQ(vi.scatter()->data()->size(), static_cast<int>(points));
  const QStringList lines = log_lines();
  EXPECT_EQ(lines.filter(QStringLiteral("] Point added: V=")).size(), static_cast<int>(points));
  EXPECT_EQ(lines.filter(QStringLiteral(" button presses of ST1 were left out: ")).size(), 1);
}

// A Voltage-only board's stuck button: each press taken logs an error line,
// a refresh's worth at most.
TEST_F(WindowTest, AStuckButtonOfAVoltageOnlyBoardLogsAnErrorARefreshAtMost) {
  ZamrelBoardSimOptions stuck;
  stuck.uuid = "ST2";
  stuck.types = {"Voltage"};
  stuck.units = {"V"};
  stuck.rate_hz = 100;
  stuck.button_period_s = 1.0 / 5000;
  stuck.button_stuck = true;
  auto board = start_board(stuck);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  const ZamrelViDriver vi(*win);
  scan_and_wait();
  w.button_rb->click();
  QElapsedTimer run;
  run.start();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  const QString error = QStringLiteral("[ERROR] Need both Voltage and Current sensors!");
  ASSERT_TRUE(wait_until([&] { return log_lines().filter(error).size() >= 10; }, 30000));
  w.start_btn->click();
  const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
  EXPECT_LE(static_cast<double>(log_lines().filter(error).size()), seconds / 0.1 + 1);
  EXPECT_TRUE(vi.points().voltage.empty());
  EXPECT_EQ(w.table_model->rowCount(), 0);
}

}  // namespace
