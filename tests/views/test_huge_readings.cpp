// Readings of every magnitude a board's line can carry, through every place
// the window shows a number: the live values, the table, the axes, the
// stretch's box and log lines, the point's box, the captures' log lines and
// the fit's legend. The line parser takes no words for infinity or
// not-a-number and no literal past the range of a double; a reading in
// amperes near the largest double is past it once stored in milliamperes,
// which the stored infinity stands for here.
#include <qcustomplot.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_axis_ticker.h"
#include "plot/zamrel_corner_table.h"
#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/stretch_driver.h"
#include "support/driver/table_driver.h"
#include "support/driver/vi_driver.h"
#include "support/sensor_window_fixture.h"
#include "support/settle_events.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"

namespace {

constexpr double kStoredOverflow = std::numeric_limits<double>::infinity();

// One reading on both lines, and how each place writes it.
struct Reading {
  const char* name;
  double value;
  const char* live;       // two decimals, at most ten characters
  const char* volts;      // the table's voltage column: two decimals
  const char* milliamps;  // the table's current column: one decimal
  const char* box_volts;  // the point's box: three decimals
  const char* mean_volts, *mean_milliamps;  // the stretch: four and three decimals
};

const Reading kReadings[] = {
    {"1e308", 1e308, "1.00e+308", "1.00e+308", "1.0e+308", "1.000e+308", "1.0000e+308", "1.000e+308"},
    {"-1e308", -1e308, "-1.00e+308", "-1.00e+308", "-1.0e+308", "-1.000e+308", "-1.0000e+308", "-1.000e+308"},
    {"1e300", 1e300, "1.00e+300", "1.00e+300", "1.0e+300", "1.000e+300", "1.0000e+300", "1.000e+300"},
    {"-1e300", -1e300, "-1.00e+300", "-1.00e+300", "-1.0e+300", "-1.000e+300", "-1.0000e+300", "-1.000e+300"},
    {"1e-300", 1e-300, "0.00", "0.00", "0.0", "0.000", "0.0000", "0.000"},
    {"9.99e8, below the threshold", 9.99e8, "9.99e+08", "999000000.00", "999000000.0", "999000000.000",
     "999000000.0000", "999000000.000"},
    {"1.0e9, at the threshold", 1.0e9, "1.00e+09", "1.00e+09", "1.0e+09", "1.000e+09", "1.0000e+09", "1.000e+09"},
    {"an ordinary reading", 3.3, "3.30", "3.30", "3.3", "3.300", "3.3000", "3.300"},
    {"stored past the range", kStoredOverflow, "out of range", "out of range", "out of range", "out of range",
     "out of range", "out of range"},
};

class HugeReadings : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    win->window()->resize(1200, 800);
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
    ASSERT_TRUE(wait_until([&] { return canvas()->axisRect()->rect().width() > 300; }, 20000)) << "no plot";
  }
  // Both histories, sample k at k seconds, shown by refresh passes as in a run.
  void show(const std::vector<double>& v, const std::vector<double>& i) {
    win->clear_points();
    std::vector<double> times;
    for (std::size_t k = 0; k < v.size(); ++k) times.push_back(static_cast<double>(k));
    set_history(voltage, v, times);
    set_history(current, i, times);
    win->pretend_running(true);
    for (int pass = 0; pass < 3; ++pass) monitor().refresh_pass();
    win->pretend_running(false);
    ASSERT_TRUE(monitor().settle_and_draw());
  }
  // The stretch over every sample: its log lines, its box drawn.
  QStringList mark_everything(double last_time) {
    const int before = messages().size();
    stretch().drag(at_time(-0.1), at_time(last_time + 0.1));
    EXPECT_TRUE(monitor().settle_and_draw());
    return messages().mid(before);
  }
  // Every value of a line lies inside its axis, or the note says that some
  // are off the scale.
  void expect_inside_or_noted(const std::vector<double>& values, const char* what) const {
    bool inside = true;
    for (double v : values) inside &= plot_axis(what)->range().contains(v);
    const QCPItemText* note = off_scale_note();
    EXPECT_EQ(!inside, note && note->visible()) << what;
    if (!inside && note) EXPECT_EQ(note->text(), "Off the scale: values beyond \u00b12.5e+249") << what;
    // The tick labels fit the room the axis keeps for them.
    const QCPAxis* axis = plot_axis(what);
    for (const QString& label : axis->tickVectorLabels()) {
      EXPECT_LE(QFontMetrics(axis->tickLabelFont()).horizontalAdvance(label), widest_tick_label(axis->tickLabelFont()))
          << what << " " << label.toStdString();
    }
  }
  QCPAxis* plot_axis(const char* what) const {
    return std::string(what) == "voltage" ? canvas()->yAxis : canvas()->yAxis2;
  }
  const QCPItemText* off_scale_note() const {
    for (int k = 0; k < canvas()->itemCount(); ++k) {
      const auto* text = qobject_cast<const QCPItemText*>(canvas()->item(k));
      if (text && !qobject_cast<const ZamrelAnnotationBox*>(text)) return text;
    }
    return nullptr;
  }
  // The cell's text in full, inside its text margins.
  void expect_whole_in_cell(int row, int column) const {
    ZamrelSampleTable* table = win->widgets().data_table;
    const QRect cell = table->visualRect(table->model()->index(row, column));
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const QString text = ZamrelTableDriver(*win).cell_text(row, column);
    EXPECT_LE(table->fontMetrics().horizontalAdvance(text), cell.width() - 2 * margin) << text.toStdString();
  }
  QPointF at_time(double t) const {
    return {canvas()->xAxis->coordToPixel(t), canvas()->axisRect()->rect().center().y() + 0.0};
  }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelStretchDriver stretch() const { return ZamrelStretchDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  QCustomPlot* canvas() const { return win->widgets().canvas; }

  SensorPtr voltage, current;
};

TEST_F(HugeReadings, EachPlaceWritesEveryMagnitudeWhole) {
  for (const Reading& r : kReadings) {
    SCOPED_TRACE(r.name);
    const ZamrelWindowWidgets w = win->widgets();
    win->link_live_value("Voltage", r.value);
    win->link_live_value("Current", -r.value);
    EXPECT_EQ(w.voltage_value_label->text(), r.live);
    // No board's reading is past the range as it comes (the line parser
    // takes none), only once converted.
    if (std::isfinite(r.value)) EXPECT_LE(w.current_value_label->fontMetrics().horizontalAdvance(w.current_value_label->text()),
              w.current_value_label->contentsRect().width());

    const std::vector<double> line(5, r.value);
    show(line, line);
    ASSERT_EQ(table().row_count(), 5);
    EXPECT_EQ(table().cell_text(2, 1), r.volts);
    EXPECT_EQ(table().cell_text(2, 2), r.milliamps);
    for (int column = 0; column < 3; ++column) expect_whole_in_cell(2, column);
    if (std::isfinite(r.value)) {
      expect_inside_or_noted(line, "voltage");
      expect_inside_or_noted(line, "current");
    }

    const QStringList lines = mark_everything(4);
    ASSERT_EQ(lines.size(), 6);
    const QString spread = std::isfinite(r.value) ? "0.0000 V" : "out of range";
    const QString v = r.mean_volts, mv = std::isfinite(r.value) ? v + " V" : v;
    EXPECT_EQ(lines[1], "Voltage: samples 5, mean " + mv + ", min " + mv + ", max " + mv + ", p-p " + spread + ", \u03c3 " +
                            spread);
    const QString i = r.mean_milliamps, mi = std::isfinite(r.value) ? i + " mA" : i;
    EXPECT_EQ(lines[2].left(lines[2].indexOf(", min")), "Current: samples 5, mean " + mi);
    // The box keeps inside the axes, the sign of its numbers with it.
    const ZamrelCornerTable* box = stretch().table();
    ASSERT_TRUE(box);
    EXPECT_TRUE(QRectF(canvas()->axisRect()->rect()).contains(box->box()));
    EXPECT_EQ(box->rows()[4][1], mv);

    table().select_row(2);
    const ZamrelAnnotationBox* note = ZamrelInspectionDriver(*win).annotation();
    ASSERT_TRUE(note);
    const QString box_v = std::isfinite(r.value) ? QString(r.box_volts) + " V" : QString(r.box_volts);
    EXPECT_EQ(note->text().section('\n', 1, 1), "V = " + box_v);
    ZamrelInspectionDriver(*win).clear_selection();
  }
}

// Readings of both signs near the largest double: the mean is summed
// without overflow; a spread past the largest double reads out of range.
TEST_F(HugeReadings, MixedSignsSumWithoutOverflow) {
  struct Mixed {
    const char* name;
    std::vector<double> values;
    const char* line;
  };
  const Mixed cases[] = {
      {"1e308 and -1e308", {1e308, -1e308, 1e308, -1e308},
       "Voltage: samples 4, mean 0.0000 V, min -1.0000e+308 V, max 1.0000e+308 V, p-p out of range, \u03c3 1.1547e+308 V"},
      {"1e300 and -1e300", {1e300, -1e300, 1e300, -1e300},
       "Voltage: samples 4, mean 0.0000 V, min -1.0000e+300 V, max 1.0000e+300 V, p-p 2.0000e+300 V, \u03c3 1.1547e+300 V"},
      {"the largest doubles", {1.7e308, -1.7e308, 1.7e308, -1.7e308},
       "Voltage: samples 4, mean 0.0000 V, min -1.7000e+308 V, max 1.7000e+308 V, p-p out of range, \u03c3 out of range"},
      {"1e300 beside ordinary readings", {3.3, 1e300, 3.3, 3.3},
       "Voltage: samples 4, mean 2.5000e+299 V, min 3.3000 V, max 1.0000e+300 V, p-p 1.0000e+300 V, \u03c3 5.0000e+299 V"},
  };
  for (const Mixed& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.values, c.values);
    const QStringList lines = mark_everything(3);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], c.line);
    expect_inside_or_noted(c.values, "voltage");
  }
  // Readings the axes hold take the note away again.
  show({1, 2, 3, 4}, {1, 2, 3, 4});
  expect_inside_or_noted({1, 2, 3, 4}, "voltage");
}

// Button mode: the capture's log line, its row and the fit's legend.
TEST_F(HugeReadings, CapturesAndTheFitWriteHugeNumbersShort) {
  win->widgets().button_rb->click();
  win->pretend_running(true);
  const auto capture = [&](double v, double i) {
    set_history(voltage, std::vector<double>(10, v));
    set_history(current, std::vector<double>(10, i));
    win->link_button_press();
    QCoreApplication::processEvents();
  };
  const struct {
    double v, i;
    const char* line;
  } presses[] = {
      {1e308, -1e308, "Point added: V=1.00e+308V, I=-1.0e+308mA"},
      {9.99e8, 1.0e9, "Point added: V=999000000.00V, I=1.0e+09mA"},
      {3.3, 120, "Point added: V=3.30V, I=120.0mA"},
      {1e-300, kStoredOverflow, "Point added: V=0.00V, I=out of range"},
  };
  for (const auto& p : presses) {
    capture(p.v, p.i);
    EXPECT_EQ(messages().last(), p.line);
  }
  ASSERT_EQ(table().row_count(), 4);
  EXPECT_EQ(table().cell_text(0, 1), "1.00e+308");
  EXPECT_EQ(table().cell_text(0, 2), "-1.0e+308");
  EXPECT_EQ(table().cell_text(3, 2), "out of range");
  for (int row = 0; row < 4; ++row) expect_whole_in_cell(row, 1), expect_whole_in_cell(row, 2);

  // A fit of volts in the thousand millions against milliamperes.
  win->clear_points();
  capture(1e12, 1);
  capture(3e12, 2);
  win->widgets().linear_fit_btn->click();
  EXPECT_EQ(ZamrelViDriver(*win).fit_label(), "y = 2.0000e+12x + -1.0000e+12\nR² = 1.0000");
}

}  // namespace
