/*
 * Drives the application's main window through the fixture's `win` handle and checks what a user
 * would see: texts, colours, positions, log lines and the icon. A window test calls make_app()
 * before it touches `win`, takes the widget pointers from win->widgets(), feeds states, readings
 * and messages in through the link_ calls or a scan, and reads the widgets back. Qt lays out and
 * paints from the event loop, so tests that measure a new layout or count paints wait on
 * settle_events() first. The tick label test needs no window and calls the formatting function
 * directly.
 */
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <map>

#include "widgets/zamrel_theme.h"
#include "app/zamrel_log_panel.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/settle_events.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "plot/zamrel_axis_ticker.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_settings.h"

namespace {

// A widget's style may still have work to do on it before it is first shown or after a change;
// ensurePolished() forces that, so the palette read next holds the final colour.
QColor text_colour(QWidget* w) {
  w->ensurePolished();
  return w->palette().color(QPalette::WindowText);
}

// Adds nothing to WindowTest except the suite name that the tests below are reported under.
class Window : public WindowTest {};

// Pins the state right after start-up, before any scan, reading or click. The wording is compared
// literally, so a changed text in the application has to be changed here as well.
TEST_F(Window, EveryWidgetShowsItsEnglishText) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  EXPECT_EQ(main_window->windowTitle(), "Zamrel Measurement App");
  EXPECT_EQ(main_window->size(), QSize(1200, 800));

  const std::vector<std::pair<QAbstractButton*, QString>> buttons = {{ui.scan_btn, "🔍 Scan for sensors"},
                                                                     {ui.start_btn, "▶ Start"},
                                                                     {ui.monitor_rb, "Monitor"},
                                                                     {ui.button_rb, "Button"},
                                                                     {ui.swap_axes_cb, "Swap Axes"},
                                                                     {ui.linear_fit_btn, "Linear Fit"},
                                                                     {ui.export_btn, "📊 Export Excel"},
                                                                     {ui.save_graph_btn, "📷 Save Graph"},
                                                                     {ui.settings_btn, "⚙ Settings"},
                                                                     {ui.res_buttons[0], "Fast (25Hz)"},
                                                                     {ui.res_buttons[1], "Balanced (1.2Hz)"},
                                                                     {ui.res_buttons[2], "Best (6s)"},
                                                                     {ui.res_buttons[3], "Extreme (13s)"}};
  for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text);

  // The two value labels show "--" until a first reading arrives, while their units are already
  // filled in with V and mA.
  const std::vector<std::pair<QLabel*, QString>> labels = {
      {ui.status_text_label, "Status:"}, {ui.status_label, "● Disconnected"}, {ui.mode_label, "Mode:"},
      {ui.voltage_label, "Voltage:"},    {ui.current_label, "Current:"},      {ui.voltage_value_label, "--"},
      {ui.current_value_label, "--"},    {ui.voltage_unit_label, "V"},        {ui.current_unit_label, "mA"},
      {ui.res_label, "Resolution:"}};
  for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text);

  EXPECT_EQ(ui.live_frame->title(), "Live Values");
  EXPECT_EQ(ui.graph_frame->title(), "Graph");
  EXPECT_EQ(ui.table_frame->title(), "Data Table");
  EXPECT_EQ(ui.log_frame->title(), "Log");

  // The three columns take 80 + 90 + 90 = 260 pixels of the table frame's 300, which leaves 40 for
  // everything else in the frame.
  auto* header = ui.data_table->horizontalHeader();
  const ZamrelTableDriver table(*win);
  EXPECT_EQ(table.heading(0), "Time (s)");
  EXPECT_EQ(table.heading(1), "Voltage (V)");
  EXPECT_EQ(table.heading(2), "Current (mA)");
  EXPECT_EQ(header->sectionSize(0), 80);
  EXPECT_EQ(header->sectionSize(1), 90);
  EXPECT_EQ(header->sectionSize(2), 90);
  EXPECT_EQ(ui.table_frame->width(), 300);

  EXPECT_TRUE(ui.monitor_rb->isChecked());
  EXPECT_TRUE(ui.res_buttons[0]->isChecked());
  EXPECT_TRUE(ui.swap_axes_cb->isChecked());
  // isVisible() is also false for a child of a hidden window, so this check has meaning only
  // because make_app() has already shown the window.
  EXPECT_FALSE(ui.button_mode_frame->isVisible());
  EXPECT_TRUE(ui.log_text->isReadOnly());

  // These compare the style names given to the buttons, not painted pixels. The colour actually
  // painted for "info" is checked in PlainButtonsHaveAFrameAndAFocusMark.
  EXPECT_EQ(button_style(ui.scan_btn), "info");
  EXPECT_EQ(button_style(ui.start_btn), "success");
  EXPECT_EQ(button_style(ui.linear_fit_btn), "warning-outline");
  EXPECT_EQ(button_style(ui.export_btn), "success-outline");
  EXPECT_EQ(button_style(ui.save_graph_btn), "primary-outline");
  EXPECT_EQ(button_style(ui.settings_btn), "secondary-outline");
  EXPECT_EQ(text_colour(ui.status_label), QColor("red"));
  EXPECT_EQ(ui.status_label->font().family(), "Arial");
  EXPECT_TRUE(ui.status_label->font().bold());
  EXPECT_EQ(text_colour(ui.voltage_value_label), QColor("#1f77b4"));
  EXPECT_EQ(text_colour(ui.current_value_label), QColor("#ff7f0e"));
}

TEST_F(Window, ToolbarKeepsItsOrderWithTheSettingsButtonAtTheRightEnd) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  main_window->resize(1200, 800);
  ASSERT_TRUE(settle_events()) << "the window never finished its layout";
  // Widgets sit in different containers, and x() alone is relative to the parent. Mapping each
  // widget's own origin to the main window gives left edges that can be compared with each other.
  auto x = [&](QWidget* w) { return w->mapTo(main_window, QPoint(0, 0)).x(); };
  const std::vector<QWidget*> order = {ui.scan_btn,       ui.start_btn,   ui.status_text_label, ui.status_label,
                                       ui.mode_label,     ui.monitor_rb,  ui.button_rb,         ui.export_btn,
                                       ui.save_graph_btn, ui.settings_btn};
  // Each left edge must lie strictly right of the one before it, so checking neighbours proves the
  // order of the whole row. A failure prints the index of the right-hand widget of the pair.
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(x(order[i - 1]), x(order[i])) << i;
  // The gap runs from the right edge of the scan button to the left edge of the start button: with
  // the scan button at x = 10 and 150 wide, the start button must begin at 164.
  EXPECT_EQ(x(ui.start_btn) - (x(ui.scan_btn) + ui.scan_btn->width()), 4);
  EXPECT_GT(x(ui.settings_btn), 1000);
  // The graph fills the area left of the table, and the log sits at the bottom.
  EXPECT_GT(ui.graph_frame->width(), 700);
  EXPECT_GT(ui.log_frame->mapTo(main_window, QPoint(0, 0)).y(), 600);
}

// One call of link_connection_status() together with the text and colour the status label must
// show after it.
struct StatusCase {
  bool connected;
  // These are numbers of sensors found, not measured values: the label prints them as V:2, I:1.
  int voltage;
  int current;
  const char* text;
  const char* colour;
};

// Connected needs at least one sensor of both kinds. A zero on either side, or on both, gives
// Partial, and a lost connection gives Disconnected whatever the counts are, as the row with 4 and
// 4 shows. All rows run on one window, so each also proves that the previous text and colour are
// replaced.
TEST_F(Window, StatusIndicatorShowsThreeStatesInTheirColours) {
  make_app();
  auto ui = win->widgets();
  const StatusCase cases[] = {
      {true, 2, 2, "● Connected (V:2, I:2)", "green"}, {true, 1, 0, "● Partial (V:1, I:0)", "orange"},
      {true, 0, 0, "● Partial (V:0, I:0)", "orange"},  {true, 0, 3, "● Partial (V:0, I:3)", "orange"},
      {false, 4, 4, "● Disconnected", "red"},
  };
  for (const StatusCase& c : cases) {
    win->link_connection_status(c.connected, c.voltage, c.current);
    EXPECT_EQ(ui.status_label->text(), c.text);
    EXPECT_EQ(text_colour(ui.status_label), QColor(c.colour)) << c.text;
    EXPECT_TRUE(ui.status_label->font().bold());
  }
}

TEST_F(Window, LiveValuesShowTwoDecimalsAsTheyCome) {
  make_app();
  auto ui = win->widgets();
  // Rows build on each other: a reading changes its own label only, so the other column repeats
  // what an earlier row left there. Type names must match exactly, which is why "Temperature" and
  // lower-case "voltage" change nothing. A small negative value keeps its sign, -0.004 giving
  // "-0.00". 1000000.00 with ten characters still fits, while -12345678.90 with twelve turns into
  // -1.23e+07.
  const std::vector<std::tuple<const char*, double, QString, QString>> cases = {
      {"Voltage", 3.3, "3.30", "--"},
      {"Voltage", -0.004, "-0.00", "--"},
      {"Current", 230.5, "-0.00", "230.50"},
      {"Temperature", 99.0, "-0.00", "230.50"},
      {"voltage", 1.0, "-0.00", "230.50"},
      {"Current", 1e6, "-0.00", "1000000.00"},
      // Too long for its place: the same number in a short form.
      {"Voltage", 3e260, "3.00e+260", "1000000.00"},
      {"Current", -12345678.9, "3.00e+260", "-1.23e+07"},
      {"Voltage", 3301.9, "3301.90", "-1.23e+07"},
  };
  for (const auto& [type, value, voltage, current] : cases) {
    win->link_live_value(type, value);
    EXPECT_EQ(ui.voltage_value_label->text(), voltage) << type << ' ' << value;
    EXPECT_EQ(ui.current_value_label->text(), current) << type << ' ' << value;
  }
}

// Values, counts and tick labels of every width: the window keeps its size
// and what stands beside them keeps its place.
TEST_F(Window, NothingMovesWhileValuesChange) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  ASSERT_TRUE(settle_events()) << "the window never finished its layout";
  auto x = [&](QWidget* w) { return w->mapTo(main_window, QPoint(0, 0)).x(); };
  // Reference positions are taken once the first layout is complete; taken earlier, they would
  // differ from later ones without any value having caused it.
  const QSize size = main_window->size();
  const int voltage_unit = x(ui.voltage_unit_label), current_unit = x(ui.current_unit_label);
  const int mode = x(ui.mode_label);
  const QRect plot_area = ui.canvas->axisRect()->rect();
  // The pairs serve both as readings and as axis ranges. They mix short numbers, many decimals,
  // minus signs and exponents, so that the texts differ widely in length from one round to the
  // next.
  const std::vector<std::pair<double, double>> ranges = {{0, 1},       {3.29, 3.31}, {-20000, 20000},
                                                         {1e-5, 3e-5}, {0, 3e260},   {3301.2, 3301.9}};
  for (const auto& [lo, hi] : ranges) {
    win->link_live_value("Voltage", hi);
    win->link_live_value("Current", lo);
    win->link_connection_status(true, 12, 3);
    ui.canvas->yAxis->setRange(lo, hi);
    // The second axis gets a different range from the first, so both sides are tried with labels
    // of unequal width: 3.29 to 3.31 on one side becomes -3.31 to 3.29 on the other.
    ui.canvas->yAxis2->setRange(-hi, lo);
    // QCustomPlot works out its axis margins during a replot, so axisRect() would still describe
    // the old ranges without one. The immediate mode repaints now and does not queue the refresh.
    ui.canvas->replot(QCustomPlot::rpImmediateRefresh);
    // Any re-layout the new texts ask for has been done before looking.
    ASSERT_TRUE(settle_events()) << hi;
    EXPECT_EQ(main_window->size(), size) << hi;
    EXPECT_EQ(x(ui.voltage_unit_label), voltage_unit) << hi;
    EXPECT_EQ(x(ui.current_unit_label), current_unit) << hi;
    EXPECT_EQ(x(ui.mode_label), mode) << hi;
    EXPECT_EQ(ui.canvas->axisRect()->rect(), plot_area) << hi;
    // Every tick label fits the room the axis keeps for it.
    for (QCPAxis* axis : {ui.canvas->yAxis, ui.canvas->yAxis2}) {
      QVector<double> ticks;
      QVector<QString> labels;
      // Asks the axis's own ticker for its labels over the current range, which gives the texts
      // without reading them from pixels. Sub-ticks are not wanted, hence the null pointer.
      axis->ticker()->generate(axis->range(), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
      for (const QString& label : labels) {
        EXPECT_LE(QFontMetrics(axis->tickLabelFont()).horizontalAdvance(label),
                  widest_tick_label(axis->tickLabelFont()))
            << label.toStdString();
      }
    }
    // Going back to short texts must not pull anything back either: the fixed places have to hold
    // when texts shrink as well as when they grow.
    win->link_connection_status(false, 0, 0);
    win->link_live_value("Voltage", -0.5);
    EXPECT_EQ(x(ui.mode_label), mode);
    EXPECT_EQ(x(ui.voltage_unit_label), voltage_unit);
  }
}

// Readings come many times a second: each repaints its label and nothing else,
// neither the panel behind it nor a new layout of the window.
TEST_F(Window, AReadingRepaintsItsLabelAlone) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  // Counts paint events per watched object and layout requests over all watched objects together.
  // It only looks on: returning false lets every event go on to its widget. Qt drops a destroyed
  // filter from the widgets it watched, so this local object may go before the window does.
  struct Paints : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count[watched];
      if (event->type() == QEvent::LayoutRequest) ++layouts;
      return false;
    }
    // Indexing a missing key creates it with 0, so a widget that was never painted reads as zero
    // in the checks below.
    std::map<QObject*, int> count;
    int layouts = 0;
  } paints;
  // The window and the panel are watched to prove that they stay quiet, the two labels to prove
  // that the readings really reach the screen.
  for (QWidget* w :
       std::initializer_list<QWidget*>{main_window, ui.live_frame, ui.voltage_value_label, ui.current_value_label}) {
    w->installEventFilter(&paints);
  }
  // The window's own first layouts and paints are over before counting.
  win->link_live_value("Voltage", 1.0);
  ASSERT_TRUE(settle_events()) << "the window never finished its first layouts";
  paints.count.clear();
  paints.layouts = 0;
  // Each reading's paints, and any layout it asked for, are done before the next.
  for (int k = 0; k < 5; ++k) {
    // The values differ in every round, here 3.3, 4.3 up to 7.3, so that each reading changes the
    // label's text and gives it a reason to repaint.
    win->link_live_value("Voltage", 3.3 + k);
    win->link_live_value("Current", -100.0 * k);
    ASSERT_TRUE(settle_events()) << k;
  }
  // At least one paint and not exactly five, because Qt may merge several updates of a widget into
  // one paint event.
  EXPECT_GE(paints.count[ui.voltage_value_label], 1);
  EXPECT_GE(paints.count[ui.current_value_label], 1);
  // When a child does not fill its own area, Qt paints the parents beneath it first. Zero paints
  // here therefore show that the labels cover their whole area themselves.
  EXPECT_EQ(paints.count[ui.live_frame], 0);
  EXPECT_EQ(paints.count[main_window], 0);
  EXPECT_EQ(paints.layouts, 0);
  EXPECT_EQ(text_colour(ui.voltage_value_label), QColor("#1f77b4"));
  // Its face is the panel's: no box shows around the number.
  const QImage shown = main_window->grab().toImage();
  for (QLabel* label : {ui.voltage_value_label, ui.current_value_label}) {
    const int middle = label->height() / 2;
    // x = 1 is just inside the label's left edge and x = -2 just outside it. Equal colours at
    // these two points mean that the label's own background cannot be told from the panel.
    const QPoint inside = label->mapTo(main_window, QPoint(1, middle));  // the number is flush right
    const QPoint beside = label->mapTo(main_window, QPoint(-2, middle));
    EXPECT_EQ(QColor(shown.pixel(inside)), QColor(shown.pixel(beside)));
  }
}

TEST(TickLabels, OneAxisSharesOneNumberOfDecimals) {
  using Labels = QVector<QString>;
  // All labels of an axis get the decimals its most detailed tick needs: 3.295 needs three, so
  // 3.29 becomes "3.290". Rounding noise such as -5.55e-17 shows as plain "0.0" without a minus
  // sign. Very large and very small ticks switch the whole axis to exponents, zero included
  // ("0e+00"), while 1e-5 steps still get six decimals. A single tick and an empty list are valid
  // input.
  const std::vector<std::pair<QVector<double>, Labels>> cases = {
      {{0, 0.2, 0.4, 0.6, 0.8, 1}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {{3.29, 3.295, 3.3, 3.305, 3.31}, {"3.290", "3.295", "3.300", "3.305", "3.310"}},
      {{-20000, -10000, 0, 10000, 20000}, {"-20000", "-10000", "0", "10000", "20000"}},
      {{-0.5, -5.55e-17, 0.5}, {"-0.5", "0.0", "0.5"}},
      {{0, 1e260, 2e260, 3e260}, {"0e+00", "1e+260", "2e+260", "3e+260"}},
      {{1e-5, 1.5e-5, 2e-5}, {"0.000010", "0.000015", "0.000020"}},
      {{1e-8, 2e-8}, {"1e-08", "2e-08"}},
      {{3301.25, 3301.5, 3301.75}, {"3301.25", "3301.50", "3301.75"}},
      {{7}, {"7"}},
      {{}, {}},
  };
  // The row's number of ticks is printed on failure as a hint to which row it was.
  for (const auto& [ticks, labels] : cases) EXPECT_EQ(shared_decimal_labels(ticks), labels) << ticks.size();
}

TEST_F(Window, LogLinesCarryTheTimeAndStayInView) {
  make_app();
  auto ui = win->widgets();
  for (int i = 0; i < 12; ++i) win->link_log("line " + std::to_string(i));
  win->link_log("first\nsecond");
  const QStringList lines = log_lines();
  // Twelve messages of one line and one message of two lines make 14, which also shows that the
  // log held nothing before. It is an ASSERT because the checks below index into the list.
  ASSERT_EQ(lines.size(), 14);
  const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] line 0$"));
  EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();
  EXPECT_TRUE(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\] first$").match(lines[12]).hasMatch());
  // A message gets one time stamp, at its start; what follows a line break inside it stands bare
  // on a line of its own.
  EXPECT_EQ(lines[13], "second");
  EXPECT_TRUE(ui.log_text->isReadOnly());
}

// The panel keeps its newest lines, dropping the oldest a thousand at a
// time, and stays scrolled to the newest.
TEST_F(Window, LogPanelKeepsItsNewestLines) {
  make_app();
  auto ui = win->widgets();
  // The panel may grow to this many lines before it cuts. Dropping a block at a time, and not one
  // line per message, is what makes the count swing between kMaxLines and this sum.
  const int most = ZamrelLogPanel::kMaxLines + ZamrelLogPanel::kDropLines;
  // A line at a time, each turn laid out (a single turn lays out its newest
  // kMaxLines only), up to the most the panel holds.
  for (int i = log_lines().size(); i < most; ++i) {
    win->link_log("line " + std::to_string(i));
    if (i % 500 == 0) QCoreApplication::processEvents();  // one turn
  }
  QStringList lines = log_lines();
  // Being exactly full must not trigger the cut yet; only the line after it does.
  ASSERT_EQ(lines.size(), most);
  // One more line: the oldest go, the newest kMaxLines stay.
  win->link_log("line " + std::to_string(most));
  ASSERT_TRUE(settle_events());
  lines = log_lines();
  ASSERT_EQ(lines.size(), ZamrelLogPanel::kMaxLines);
  EXPECT_TRUE(lines.first().endsWith("] line " + QString::number(most + 1 - ZamrelLogPanel::kMaxLines)));
  EXPECT_TRUE(lines.last().endsWith("] line " + QString::number(most)));
  EXPECT_EQ(ui.log_text->verticalScrollBar()->value(), ui.log_text->verticalScrollBar()->maximum());
  // Nothing holds on to the dropped lines.
  EXPECT_EQ(ui.log_text->document()->availableUndoSteps(), 0);
}

// The panel shows four whole lines, the newest at the bottom, also after the
// user scrolled up and clicked into the text.
TEST_F(Window, LogShowsFourWholeLinesWithTheNewestInView) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  main_window->resize(1200, 800);
  QTextEdit* log = ui.log_text;
  auto* bar = log->verticalScrollBar();
  // The document leaves this margin free both above its first line and below its last one.
  const int margin = static_cast<int>(log->document()->documentMargin());
  for (int i = 0; i < 12; ++i) win->link_log("line " + std::to_string(i));
  ASSERT_TRUE(settle_events()) << "the panel never finished its layout";
  const int line_height =
      static_cast<int>(log->document()->documentLayout()->blockBoundingRect(log->document()->begin()).height());
  ASSERT_GT(line_height, 5);
  EXPECT_EQ(log->viewport()->height(), 4 * line_height + margin);

  // Every line that shows any of its pixels shows all of them.
  auto visible_lines = [&] {
    QStringList shown;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next()) {
      // Block rectangles are in document coordinates; subtracting the scroll position turns them
      // into viewport coordinates, where 0 is the top visible pixel row.
      const QRectF r = log->document()->documentLayout()->blockBoundingRect(b).translated(0, -bar->value());
      // Positions may be fractional, so half a pixel is allowed: a line that merely touches an
      // edge counts as out of view, and one that overhangs by less than that counts as whole.
      if (r.bottom() > 0.5 && r.top() < log->viewport()->height() - 0.5) {
        EXPECT_GE(r.top(), -0.5) << b.text().toStdString();
        EXPECT_LE(r.bottom(), log->viewport()->height() + 0.5) << b.text().toStdString();
        // Skips the stamp "[hh:mm:ss] ", which is 11 characters long, so that the expected lists
        // need no times.
        shown << b.text().mid(11);
      }
    }
    return shown;
  };
  EXPECT_EQ(visible_lines(), (QStringList{"line 8", "line 9", "line 10", "line 11"}));

  bar->setValue(0);
  QTextCursor start = log->textCursor();
  start.movePosition(QTextCursor::Start);
  // Besides the scroll position, the cursor goes to the start too, as after a click there. An
  // editor tends to keep its cursor in view, so this is the harder case for scrolling to the new
  // line.
  log->setTextCursor(start);
  // Proves that the view really left the bottom; otherwise the last check could pass without the
  // panel having scrolled at all.
  ASSERT_EQ(visible_lines().first(), "line 0");
  win->link_log("newest");
  ASSERT_TRUE(settle_events());
  EXPECT_EQ(visible_lines(), (QStringList{"line 9", "line 10", "line 11", "newest"}));
}

// At its minimum size the window cuts no text, in either mode, and the
// table keeps its width and its twenty rows.
TEST_F(Window, MinimumSizeCutsNoText) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  // The wide texts go in before the window is shrunk, so that the checks below measure them at the
  // smallest size.
  win->link_connection_status(true, 12, 12);
  win->link_live_value("Voltage", -123456.78);
  win->link_live_value("Current", -1.23e+200);
  // Asks for less than the window allows. Qt limits a resize to the minimum size, so the window
  // ends up exactly at its minimum without the test knowing the number.
  main_window->resize(300, 200);
  ASSERT_TRUE(settle_events()) << "the window never finished its layout";
  EXPECT_EQ(main_window->size(), main_window->minimumSize());
  // The minimum must not exceed the 1200 by 800 the window opens with.
  EXPECT_LE(main_window->minimumSize().width(), 1200);
  EXPECT_LE(main_window->minimumSize().height(), 800);
  // Monitor mode comes first and is already selected at start-up, so the first click changes
  // nothing. The second click switches to button mode, and the window must still be at its minimum
  // size afterwards.
  for (bool button_mode : {false, true}) {
    (button_mode ? ui.button_rb : ui.monitor_rb)->click();
    ASSERT_TRUE(settle_events()) << button_mode;
    EXPECT_EQ(main_window->size(), main_window->minimumSize());
    std::vector<QWidget*> texts = {ui.scan_btn,           ui.start_btn,     ui.status_text_label,
                                   ui.status_label,       ui.mode_label,    ui.monitor_rb,
                                   ui.button_rb,          ui.export_btn,    ui.save_graph_btn,
                                   ui.settings_btn,       ui.voltage_label, ui.voltage_value_label,
                                   ui.voltage_unit_label, ui.current_label, ui.current_value_label,
                                   ui.current_unit_label, ui.res_label};
    for (QRadioButton* rb : ui.res_buttons) texts.push_back(rb);
    // These two are added in button mode only, because the loop below requires each widget in the
    // list to be visible.
    if (button_mode) texts.insert(texts.end(), {ui.swap_axes_cb, ui.linear_fit_btn});
    for (QWidget* w : texts) {
      EXPECT_TRUE(w->isVisible());
      // The size hint is the width the widget asks for to show its text, so anything narrower
      // would cut it.
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className() << button_mode;
      // Inside the window, not pushed past its edge.
      EXPECT_LE(w->mapTo(main_window, QPoint(w->width(), 0)).x(), main_window->width()) << button_mode;
    }
    EXPECT_EQ(ui.table_frame->width(), 300);
    EXPECT_GE(ui.data_table->height(), ui.data_table->minimumHeight());
    // The bottom edge of the table must not reach below the top edge of the log: a squeezed window
    // may not make the two overlap.
    EXPECT_LE(ui.table_frame->mapTo(main_window, QPoint(0, ui.table_frame->height())).y(),
              ui.log_frame->mapTo(main_window, QPoint(0, 0)).y());
  }
}

// At the window's least width the buttons and check boxes above the Monitor
// graph show their whole texts inside the graph's group, in either
// language, with one board and with four (each with its check box).
TEST_F(Window, TheControlsAboveTheGraphShowTheirWholeTextsAtTheMinimumWidth) {
  TempSettings settings;  // puts English back afterwards
  for (const std::string language : {"en", "he"}) {
    for (const unsigned boards : {1u, 4u}) {
      SCOPED_TRACE(language + ", boards: " + std::to_string(boards));
      // The language has to be in the settings and loaded before make_app(), since the window is
      // built after it. The check on get_language() stops the test if the file had no effect,
      // which would otherwise test English twice.
      settings.write("{\"language\": \"" + language + "\"}");
      load_startup_language();
      ASSERT_EQ(get_language(), language);
      make_app();
      for (unsigned b = 1; b <= boards; ++b) {
        // Sensors belong to the same board when they share this id. Two sensors per id therefore
        // make one board, and four ids make four.
        const std::string uuid = "C0DE0" + std::to_string(b);
        win->add_sensor("Voltage", "V", uuid);
        win->add_sensor("Current", "mA", uuid);
      }
      // Called once, after all sensors are added, so the controls are filled from the complete
      // list.
      win->link_sensor_dropdowns();
      QMainWindow* main_window = win->window();
      main_window->resize(300, 200);
      ASSERT_TRUE(settle_events()) << "the window never finished its layout";
      EXPECT_EQ(main_window->width(), main_window->minimumSize().width());
      EXPECT_LE(main_window->minimumSize().width(), 1200);
      const ZamrelMonitorDriver monitor(*win);
      // With a single board there is nothing to choose between, so its check box stays away.
      EXPECT_EQ(monitor.board_boxes_shown(), boards > 1);
      const std::vector<QAbstractButton*> controls = monitor.controls_above_graph();
      // The boards' boxes, "Until", "Open Run", "Compare" and "Clear comparison".
      EXPECT_EQ(controls.size(), (boards > 1 ? boards : 0) + 4);
      QGroupBox* group = win->widgets().graph_frame;
      for (QAbstractButton* control : controls) {
        const std::string text = control->text().toStdString();
        EXPECT_GE(control->width(), control->sizeHint().width()) << text;
        EXPECT_GE(control->height(), control->sizeHint().height()) << text;
        // The control's rectangle is moved into the group's coordinates, because contentsRect()
        // uses them; contains() then requires all of it to be inside, not just a corner.
        const QRect in_group(control->mapTo(group, QPoint(0, 0)), control->size());
        EXPECT_TRUE(group->contentsRect().contains(in_group)) << text;
      }
      // Destroys this window before the next round, so each pairing of language and board count
      // gets a newly built one.
      win.reset();
    }
  }
}

// Buttons of message boxes and dialogs have a visible frame and show which
// one has the focus; the toolbar keeps its coloured styles.
TEST_F(Window, PlainButtonsHaveAFrameAndAFocusMark) {
  make_app();
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  // The dialog is on the stack although it has a parent. It is destroyed at the end of the test,
  // before the window, and leaves its parent's list then, so it is not deleted twice. The layout
  // hands both buttons over to it.
  QDialog box(main_window);
  auto* layout = new QHBoxLayout(&box);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  layout->addWidget(ok);
  layout->addWidget(cancel);
  box.show();
  box.activateWindow();
  ok->setFocus();
  // hasFocus() is true only once the window system has made the dialog active, which happens some
  // time after the request, so the test has to wait for it.
  ASSERT_TRUE(wait_until([&] { return ok->hasFocus(); }, 20000));
  // Samples one pixel in from the left edge at half height, where a border would be drawn. The
  // next helper samples at (6, 4), past the border and near the top, away from the text.
  auto edge = [](QWidget* w) { return w->grab().toImage().pixelColor(1, w->height() / 2); };
  auto centre_of_border_free = [](QWidget* w) { return w->grab().toImage().pixelColor(6, 4); };
  const QColor background = box.grab().toImage().pixelColor(1, 1);
  EXPECT_NE(edge(cancel), background);
  EXPECT_NE(edge(cancel), centre_of_border_free(cancel));  // a frame, not a flat field
  EXPECT_NE(edge(ok), edge(cancel));                       // the focus mark
  // Being different is not enough: the focused button's edge must also be the darker of the two.
  EXPECT_LT(edge(ok).lightness(), edge(cancel).lightness());

  // Taken near the top edge at half width, so that the button's face is sampled and not its text.
  const QColor scan = ui.scan_btn->grab().toImage().pixelColor(ui.scan_btn->width() / 2, 4);
  EXPECT_EQ(scan, QColor("#17a2b8"));
  // The toolbar's coloured buttons show the focus too.
  const QColor unfocused = edge(ui.start_btn);
  main_window->activateWindow();
  ui.start_btn->setFocus();
  ASSERT_TRUE(wait_until([&] { return ui.start_btn->hasFocus(); }, 20000));
  EXPECT_NE(edge(ui.start_btn), unfocused);
}

TEST_F(Window, ScanShowsTheBoardInTheStatusUnitsAndLog) {
  ZamrelBoardSimOptions options;
  options.units = {"mV", "A"};
  auto first = start_board(options);
  ZamrelBoardSimOptions second_options;
  second_options.uuid = "C0FFEE";
  second_options.types = {"Voltage"};
  second_options.units = {};
  // The order of the answers matters: the unit label follows the first Voltage sensor, so boards
  // answering in turn by chance would make the expected unit uncertain.
  second_options.answer_after = first.get();  // registers after the first board
  auto second = start_board(second_options);
  make_app({first->device_path(), second->device_path()});
  auto ui = win->widgets();
  scan_and_wait();
  // Both boards bring a Voltage sensor but only the first a Current sensor, hence 2 and 1.
  EXPECT_EQ(ui.status_label->text(), "● Connected (V:2, I:1)");
  EXPECT_EQ(text_colour(ui.status_label), QColor("green"));
  // The first Voltage sensor brings mV; the second, without unit, changes nothing.
  EXPECT_EQ(ui.voltage_unit_label->text(), "mV");
  EXPECT_EQ(ui.current_unit_label->text(), "A");
  // The message is expected twice, matching the two boards started above.
  EXPECT_EQ(log_lines().filter(QStringLiteral("] Sensors ready for measurement")).size(), 2);
  EXPECT_TRUE(log_lines().last().endsWith("] [SUCCESS] Scan complete: 2 Voltage, 1 Current sensor(s)"));
}

TEST_F(Window, ScanWithoutPortsShowsDisconnected) {
  make_app();
  auto ui = win->widgets();
  // Puts the indicator into its connected state first. Disconnected is what it shows at start-up,
  // so without this the scan could do nothing and still pass.
  win->link_connection_status(true, 1, 1);
  scan_and_wait(3000);
  EXPECT_EQ(ui.status_label->text(), "● Disconnected");
  EXPECT_EQ(text_colour(ui.status_label), QColor("red"));
  EXPECT_TRUE(log_lines().last().endsWith("] [WARNING] No COM ports found!"));
}

TEST_F(Window, MissingIconPrintsOneLineAndTheWindowOpens) {
  // The environment belongs to the whole process, so the old value is kept and put back right
  // after the window is built; tests that run later look for their icon through it.
  const QByteArray saved = qgetenv("ZAMREL_RESOURCE_DIR");
  qputenv("ZAMREL_RESOURCE_DIR", "/nonexistent-zamrel-resources");
  ::testing::internal::CaptureStdout();
  make_app();
  const std::string out = ::testing::internal::GetCapturedStdout();
  qputenv("ZAMREL_RESOURCE_DIR", saved);
  auto ui = win->widgets();
  QMainWindow* main_window = win->window();
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // output begins with the message. What follows the prefix is left open.
  EXPECT_EQ(out.rfind("Could not load icon.ico: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_TRUE(main_window->isVisible());
  EXPECT_EQ(ui.scan_btn->text(), "🔍 Scan for sensors");
}

TEST_F(Window, IconOfTheResourceFolderIsTheWindowsIcon) {
  ::testing::internal::CaptureStdout();
  make_app();
  // Empty output means that the message about a missing icon was not printed. The icon must then
  // be set on both the window and the application.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  QMainWindow* main_window = win->window();
  EXPECT_FALSE(main_window->windowIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

}  // namespace
