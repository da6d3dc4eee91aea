#include <qcustomplot.h>

#include <QRadioButton>
#include <QtTest/QTest>
#include <functional>

#include "plot/zamrel_corner_table.h"
#include "plot/zamrel_dense_graph.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/stretch_driver.h"
#include "support/driver/inspection_driver.h"
#include "support/sensor_window_fixture.h"
#include "texts/zamrel_texts.h"

namespace {

class StretchView : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    win->window()->resize(1200, 800);
    win->window()->activateWindow();
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
    // t = 0 … 4 s: V = 1 … 5 V, I = 10 … 50 mA.
    show_samples({1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
  }
  void TearDown() override {
    current_language = "en";
    SensorWindowTest::TearDown();
  }
  // Histories as the data thread leaves them (sample k at k seconds), shown
  // by refresh passes as in a run, and drawn.
  void show_samples(const std::vector<double>& v, const std::vector<double>& i) {
    std::vector<double> times;
    for (std::size_t k = 0; k < std::max(v.size(), i.size()); ++k) times.push_back(static_cast<double>(k));
    set_history(voltage, v, std::vector<double>(times.begin(), times.begin() + v.size()));
    set_history(current, i, std::vector<double>(times.begin(), times.begin() + i.size()));
    win->pretend_running(true);
    for (int pass = 0; pass < 3; ++pass) monitor().refresh_pass();
    win->pretend_running(false);
    ASSERT_TRUE(monitor().settle_and_draw());
  }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  ZamrelStretchDriver stretch() const { return ZamrelStretchDriver(*win); }
  QCustomPlot* canvas() const { return win->widgets().canvas; }
  // The canvas pixel of time t, halfway up the axes.
  QPointF at_time(double t) const {
    const QRect area = canvas()->axisRect()->rect();
    return {canvas()->xAxis->coordToPixel(t), area.center().y() + 0.0};
  }
  QPointF voltage_pixel(int k) const {
    const QCPGraphData p = monitor().voltage_line()->sample(static_cast<std::size_t>(k));
    return {canvas()->xAxis->coordToPixel(p.key), canvas()->yAxis->coordToPixel(p.value)};
  }
  // A press, the pointer moved halfway with the button held, and a release.
  void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier) {
    stretch().drag(from, to, modifiers);
  }
  bool marked() const { return stretch().marked(); }
  void wheel(const QPointF& at, int eighths, Qt::KeyboardModifiers modifiers = {}) {
    monitor().wheel(at, eighths, modifiers);
    ASSERT_TRUE(monitor().settle_and_draw());
  }
  void right_drag(const QPointF& from, const QPointF& to) {
    ZamrelMonitorDriver graph = monitor();
    graph.mouse(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    graph.mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::RightButton);
    graph.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    graph.mouse(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    ASSERT_TRUE(monitor().settle_and_draw());
  }
  void expect_band_at(double t0, double t1, const char* when) const {
    const QCPItemRect* band = stretch().band();
    ASSERT_TRUE(band) << when;
    EXPECT_NEAR(band->topLeft->coords().x(), t0, 1e-9) << when;
    EXPECT_NEAR(band->bottomRight->coords().x(), t1, 1e-9) << when;
    // Drawn where its times are now, over the whole height of the axes.
    const QRect area = canvas()->axisRect()->rect();
    EXPECT_NEAR(band->topLeft->pixelPosition().x(), canvas()->xAxis->coordToPixel(t0), 1e-6) << when;
    EXPECT_NEAR(band->topLeft->pixelPosition().y(), area.top(), 1.0) << when;
    EXPECT_NEAR(band->bottomRight->pixelPosition().y(), area.bottom(), 1.0) << when;
  }

  SensorPtr voltage, current;
};

// From 0.5 s to 3.5 s the samples at 1, 2 and 3 s: V 2, 3, 4 and I 20, 30,
// 40; Q = (20 + 30) / 2 + (30 + 40) / 2 = 60 mC; the powers are 40, 90 and
// 160 mW, so E = 65 + 125 = 190 mJ.
TEST_F(StretchView, AShiftDragMarksABandWithItsTableAndOneLogLinePerQuantity) {
  const QStringList expected = {
      "Stretch: 0.500 s \u2013 3.500 s, duration 3.000 s",
      "Voltage: samples 3, mean 3.0000 V, min 2.0000 V, max 4.0000 V, p-p 2.0000 V, \u03c3 1.0000 V",
      "Current: samples 3, mean 30.000 mA, min 20.000 mA, max 40.000 mA, p-p 20.000 mA, \u03c3 10.000 mA",
      "Charge: 60.000 mC, 0.016667 mAh",
      "Energy: 190.00 mJ, 0.052778 mWh",
      "Mean power: 95.000 mW",
  };
  // While the drag goes on, the band follows the pointer; the figures wait.
  stretch().press(voltage_pixel(0), Qt::ShiftModifier);
  stretch().move_to(at_time(1.5), Qt::ShiftModifier);
  stretch().move_to(at_time(2.5), Qt::ShiftModifier);
  ASSERT_TRUE(stretch().band());
  EXPECT_NEAR(stretch().band()->topLeft->coords().x(), 0.0, 1e-9);
  EXPECT_NEAR(stretch().band()->bottomRight->coords().x(), 2.5, 1e-9);
  EXPECT_FALSE(stretch().table());
  EXPECT_EQ(canvas()->itemCount(), 1);
  // Back where it began, on a point: a click, which selects the point.
  stretch().move_to(voltage_pixel(0), Qt::ShiftModifier);
  stretch().release(voltage_pixel(0), Qt::ShiftModifier);
  EXPECT_FALSE(stretch().band());
  EXPECT_TRUE(inspection().marker());
  inspection().clear_selection();
  // Either direction marks the same stretch.
  for (const auto& [from, to] : {std::pair{0.5, 3.5}, std::pair{3.5, 0.5}}) {
    const int before = messages().size();
    drag(at_time(from), at_time(to));
    ASSERT_TRUE(stretch().band() && stretch().table()) << from;
    EXPECT_EQ(messages().mid(before), expected) << from;
    EXPECT_NEAR(stretch().band()->topLeft->coords().x(), 0.5, 1e-9);
    EXPECT_NEAR(stretch().band()->bottomRight->coords().x(), 3.5, 1e-9);
    // The table says the same, in the top right corner inside the axes.
    const ZamrelCornerTable* table = stretch().table();
    const std::vector<QStringList>& rows = table->rows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[2], (QStringList{"", "Voltage", "Current"}));
    EXPECT_EQ(rows[3], (QStringList{"samples", "3", "3"}));
    EXPECT_EQ(rows[8], (QStringList{"\u03c3", "1.0000 V", "10.000 mA"}));
    EXPECT_EQ(rows[9], (QStringList{"Charge", "60.000 mC", "0.016667 mAh"}));
    EXPECT_EQ(rows[10], (QStringList{"Energy", "190.00 mJ", "0.052778 mWh"}));
    // 190 mJ over the 2 s from the first current sample to the last.
    EXPECT_EQ(rows[11], (QStringList{"Mean power", "95.000 mW"}));
    const QRect area = canvas()->axisRect()->rect();
    EXPECT_TRUE(QRectF(area).contains(table->box())) << from;
    EXPECT_GT(table->box().center().x(), area.center().x());
    EXPECT_LT(table->box().center().y(), area.center().y());
    // A stretch selects no point.
    EXPECT_FALSE(inspection().marker());
  }
  EXPECT_EQ(canvas()->itemCount(), 2);  // the second stretch replaced the first
}

TEST_F(StretchView, OneSampleAndAnEmptyStretchShowWhatTheyHave) {
  drag(at_time(1.8), at_time(2.2));
  EXPECT_EQ(messages().mid(messages().size() - 5),
            (QStringList{"Voltage: samples 1, mean 3.0000 V, min 3.0000 V, max 3.0000 V, p-p 0.0000 V, \u03c3 \u2013",
                         "Current: samples 1, mean 30.000 mA, min 30.000 mA, max 30.000 mA, p-p 0.000 mA, \u03c3 \u2013",
                         "Charge: \u2013", "Energy: \u2013", "Mean power: \u2013"}));
  drag(at_time(2.2), at_time(2.8));
  EXPECT_EQ(messages().mid(messages().size() - 5),
            (QStringList{"Voltage: samples 0, mean \u2013, min \u2013, max \u2013, p-p \u2013, \u03c3 \u2013",
                         "Current: samples 0, mean \u2013, min \u2013, max \u2013, p-p \u2013, \u03c3 \u2013",
                         "Charge: \u2013", "Energy: \u2013", "Mean power: \u2013"}));
  EXPECT_EQ(stretch().table()->rows()[4], (QStringList{"mean", "\u2013", "\u2013"}));
}

TEST_F(StretchView, APlainDragAShiftClickAndButtonModeMarkNoStretch) {
  const int before = messages().size();
  drag(at_time(0.5), at_time(3.5), Qt::NoModifier);
  EXPECT_FALSE(marked());
  // A Shift click is a click: it selects the point it is on.
  drag(voltage_pixel(2), voltage_pixel(2) + QPointF(3, 3));
  EXPECT_FALSE(marked());
  EXPECT_TRUE(inspection().marker());
  EXPECT_EQ(messages().size(), before);
  win->widgets().button_rb->click();
  drag(at_time(0.5), at_time(3.5));
  EXPECT_FALSE(marked());
}

TEST_F(StretchView, EscapeAClickAwayTheResetAModeSwitchAndANewStretchTakeTheBandAway) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Escape", [&] { QTest::keyClick(win->window(), Qt::Key_Escape); }},
      {"a click away from every point", [&] { drag(at_time(0.5) + QPointF(0, 150), at_time(0.5) + QPointF(0, 150), {}); }},
      {"the run reset", [&] { win->clear_points(); }},
      {"a mode switch", [&] {
         win->widgets().button_rb->click();
         win->widgets().monitor_rb->click();
       }},
  };
  for (const Case& c : cases) {
    show_samples({1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
    drag(at_time(0.5), at_time(3.5));
    ASSERT_TRUE(marked()) << c.name;
    // A click on a point keeps the stretch.
    drag(voltage_pixel(4), voltage_pixel(4), {});
    ASSERT_TRUE(inspection().marker()) << c.name;
    ASSERT_TRUE(marked()) << c.name;
    c.act();
    EXPECT_FALSE(marked()) << c.name;
    EXPECT_EQ(canvas()->itemCount(), inspection().annotation() ? 1 : 0) << c.name;
  }
  // A new stretch replaces the old one.
  drag(at_time(0.5), at_time(3.5));
  drag(at_time(1.5), at_time(2.5));
  ASSERT_TRUE(marked());
  EXPECT_EQ(stretch().figures()->voltage->count, 1u);
  EXPECT_EQ(canvas()->itemCount(), 2);
}

// During a run the band keeps its times while the time axis grows, and its
// figures stay those of when it was marked.
TEST_F(StretchView, TheBandStaysAtItsTimesWhileTheGraphGrows) {
  drag(at_time(0.5), at_time(3.5));
  ASSERT_TRUE(marked());
  const double range_before = canvas()->xAxis->range().upper;
  show_samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  EXPECT_GT(canvas()->xAxis->range().upper, range_before);
  ASSERT_TRUE(marked());
  EXPECT_NEAR(stretch().band()->topLeft->coords().x(), 0.5, 1e-9);
  EXPECT_NEAR(stretch().band()->bottomRight->coords().x(), 3.5, 1e-9);
  EXPECT_DOUBLE_EQ(stretch().band()->topLeft->pixelPosition().x(), canvas()->xAxis->coordToPixel(0.5));
  EXPECT_EQ(stretch().figures()->current->count, 3u);
}

// The time axis grows under a held button during a run: the stretch starts
// at the time that was under the press, not at what its pixel shows later.
TEST_F(StretchView, TheStretchStartsAtThePressTimeWhileTheAxisGrowsUnderTheDrag) {
  stretch().press(at_time(1.0), Qt::ShiftModifier);
  const double range_before = canvas()->xAxis->range().upper;
  show_samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  ASSERT_GT(canvas()->xAxis->range().upper, range_before);
  stretch().move_to(at_time(2.0), Qt::ShiftModifier);
  ASSERT_TRUE(stretch().band());
  EXPECT_NEAR(stretch().band()->topLeft->coords().x(), 1.0, 1e-9);
  stretch().release(at_time(3.0), Qt::ShiftModifier);
  ASSERT_TRUE(marked());
  EXPECT_NEAR(stretch().figures()->start, 1.0, 1e-9);
  EXPECT_NEAR(stretch().figures()->end, 3.0, 1e-9);
  EXPECT_EQ(stretch().figures()->voltage->count, 3u);
}

// On a graph zoomed in time, the drag's pixels are read on the zoomed axis;
// zooming, panning and zooming the value axes afterwards move the band with
// its times and keep the stretch, and so does the run rolling the view on.
TEST_F(StretchView, AStretchOnAZoomedGraphKeepsItsTimesAsTheViewMoves) {
  const QCPRange whole = canvas()->xAxis->range();
  wheel(at_time(2.0), 3 * 120);
  const QCPRange zoomed = canvas()->xAxis->range();
  ASSERT_LT(zoomed.size(), whole.size() * 0.8);
  const double t0 = zoomed.lower + 0.2 * zoomed.size(), t1 = zoomed.lower + 0.8 * zoomed.size();
  drag(at_time(t0), at_time(t1));
  ASSERT_TRUE(marked());
  expect_band_at(t0, t1, "marked");
  std::size_t inside = 0;
  for (int k = 0; k < 5; ++k) inside += k >= t0 && k <= t1;
  ASSERT_GT(inside, 0u);
  EXPECT_EQ(stretch().figures()->voltage->count, inside);
  EXPECT_NEAR(stretch().figures()->start, t0, 1e-9);
  EXPECT_NEAR(stretch().figures()->end, t1, 1e-9);

  wheel(at_time(2.0), -120);
  expect_band_at(t0, t1, "zoomed out a notch");
  right_drag(at_time(2.0), at_time(2.0) + QPointF(60, 0));
  ASSERT_NE(canvas()->xAxis->range().lower, zoomed.lower);
  expect_band_at(t0, t1, "panned");
  wheel(at_time(2.0), 2 * 120, Qt::ControlModifier);
  expect_band_at(t0, t1, "value axes zoomed");
  show_samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  expect_band_at(t0, t1, "the run went on");
  EXPECT_EQ(stretch().figures()->voltage->count, inside);
}

TEST_F(StretchView, HebrewLabelsAndATableThatRunsFromTheRight) {
  current_language = "he";
  drag(at_time(0.5), at_time(3.5));
  ASSERT_TRUE(marked());
  // Each value with its unit a left-to-right isolate in the right-to-left
  // line, so that no number is shown beside another's unit.
  EXPECT_EQ(messages().mid(messages().size() - 5),
            (QStringList{"\u05de\u05ea\u05d7: \u05d3\u05d2\u05d9\u05de\u05d5\u05ea 3, \u05de\u05de\u05d5\u05e6\u05e2 \u20663.0000 V\u2069, "
                         "\u05de\u05d9\u05e0\u05d9\u05de\u05d5\u05dd \u20662.0000 V\u2069, \u05de\u05e7\u05e1\u05d9\u05de\u05d5\u05dd \u20664.0000 V\u2069, "
                         "\u05e9\u05d9\u05d0 \u05dc\u05e9\u05d9\u05d0 \u20662.0000 V\u2069, \u05e1\u05d8\u05d9\u05d9\u05ea \u05ea\u05e7\u05df \u20661.0000 V\u2069",
                         "\u05d6\u05e8\u05dd: \u05d3\u05d2\u05d9\u05de\u05d5\u05ea 3, \u05de\u05de\u05d5\u05e6\u05e2 \u206630.000 mA\u2069, "
                         "\u05de\u05d9\u05e0\u05d9\u05de\u05d5\u05dd \u206620.000 mA\u2069, \u05de\u05e7\u05e1\u05d9\u05de\u05d5\u05dd \u206640.000 mA\u2069, "
                         "\u05e9\u05d9\u05d0 \u05dc\u05e9\u05d9\u05d0 \u206620.000 mA\u2069, \u05e1\u05d8\u05d9\u05d9\u05ea \u05ea\u05e7\u05df \u206610.000 mA\u2069",
                         "\u05de\u05d8\u05e2\u05df: \u206660.000 mC\u2069, \u20660.016667 mAh\u2069",
                         "\u05d0\u05e0\u05e8\u05d2\u05d9\u05d4: \u2066190.00 mJ\u2069, \u20660.052778 mWh\u2069",
                         "\u05d4\u05e1\u05e4\u05e7 \u05de\u05de\u05d5\u05e6\u05e2: \u206695.000 mW\u2069"}));
  const ZamrelCornerTable* table = stretch().table();
  EXPECT_EQ(table->rows()[4], (QStringList{"\u05de\u05de\u05d5\u05e6\u05e2", "3.0000 V", "30.000 mA"}));
  // Still in the corner opposite the legend, inside the axes.
  EXPECT_TRUE(QRectF(canvas()->axisRect()->rect()).contains(table->box()));
}

}  // namespace
