// Marks on a run of a simulated board on a real pseudo-terminal: the note
// field, the Mark button and the key M, the lines on the Monitor graph, the
// run's file and the workbook's "Marks" sheet read back by openpyxl.
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_reader.h"
#include "support/driver/export_driver.h"
#include "support/driver/marks_driver.h"
#include "support/driver/open_run_driver.h"
#include "support/driver/vi_driver.h"
#include "support/driver/run_driver.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "table/zamrel_sample_table.h"

namespace marks {
namespace {

class Marks : public WindowTest {
 protected:
  void start_run() {
    bench.start({{"B7E2", {"Voltage", "Current"}, {"V", "mA"}}});
    make_app(bench.ports());
    scan_and_wait();
    win->press_start_stop();
    ASSERT_TRUE(win->is_running());
    wait_for_samples(5);
  }
  void wait_for_samples(std::size_t more) {
    const SensorPtr volts = win->voltage_sensor();
    const std::size_t target = win->history(volts).time.size() + more;
    ASSERT_TRUE(wait_until([&] { return win->history(volts).time.size() >= target; }, 20000));
  }
  double last_sample_time() const { return win->history(win->voltage_sensor()).time.back(); }

  SimBench bench;
  ScratchFolder folder;
};

// The button takes the note and clears it, the key M marks without one
// wherever no text field has the keyboard, and in the field M is a letter;
// each mark is at the run's time of the press, on the graph at once and
// named in the log. Outside the run nothing marks.
TEST_F(Marks, TheButtonAndTheKeyMarkTheRunAtOnceAndTheNoteFieldKeepsItsLetters) {
  start_run();
  ZamrelMarksDriver marks(*win);
  ASSERT_TRUE(marks.mark_button()->isEnabled());

  const double before_first = last_sample_time();
  marks.note_field()->setFocus();
  QTest::keyClicks(marks.note_field(), "fan on");
  EXPECT_EQ(marks.note_field()->text(), "fan on");  // the letters stay letters, M included below
  marks.press_mark();
  EXPECT_TRUE(marks.note_field()->text().isEmpty());
  ASSERT_EQ(marks.marks().size(), 1u);
  EXPECT_EQ(marks.marks()[0].text, "fan on");
  EXPECT_GE(marks.marks()[0].time, before_first);
  EXPECT_EQ(marks.lines_drawn(), 1u);
  EXPECT_EQ(marks.labels_drawn(), std::vector<QString>{"fan on"});
  EXPECT_EQ(marks.line_times(), std::vector<double>{marks.marks()[0].time});
  EXPECT_TRUE(log_lines().filter("📌 Mark at ").filter("s: fan on").size() == 1) << log_lines().join('\n').toStdString();

  QTest::keyClicks(marks.note_field(), "Motor");
  EXPECT_EQ(marks.note_field()->text(), "Motor");
  EXPECT_EQ(marks.marks().size(), 1u);
  marks.note_field()->clear();

  wait_for_samples(3);
  win->widgets().data_table->setFocus();
  QTest::keyClick(win->widgets().data_table, Qt::Key_M);
  ASSERT_EQ(marks.marks().size(), 2u);
  EXPECT_EQ(marks.marks()[1].text, "");
  EXPECT_GT(marks.marks()[1].time, marks.marks()[0].time);
  EXPECT_EQ(marks.lines_drawn(), 2u);
  EXPECT_EQ(marks.labels_drawn()[1], QString());
  // A press of Enter in the field marks too.
  marks.note_field()->setFocus();
  QTest::keyClicks(marks.note_field(), "load 2");
  QTest::keyClick(marks.note_field(), Qt::Key_Return);
  ASSERT_EQ(marks.marks().size(), 3u);
  EXPECT_EQ(marks.marks()[2].text, "load 2");

  // A round trip through Button mode lays the graph out twice: the lines come back.
  win->widgets().button_rb->click();
  EXPECT_EQ(marks.lines_drawn(), 0u);
  win->widgets().monitor_rb->click();
  EXPECT_EQ(marks.lines_drawn(), 3u);

  win->press_start_stop();
  ASSERT_FALSE(win->is_running());
  EXPECT_FALSE(marks.mark_button()->isEnabled());
  QTest::keyClick(win->widgets().data_table, Qt::Key_M);
  marks.press_mark();
  EXPECT_EQ(marks.marks().size(), 3u);

  // The saved image holds the lines in their colour.
  const std::string image = folder.file("marks.png");
  win->dialogs().save_answer = QString::fromStdString(image);
  win->widgets().save_graph_btn->click();
  const QImage saved = QImage(QString::fromStdString(image)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(saved.isNull());
  int marked_pixels = 0;
  for (int y = 0; y < saved.height(); ++y) {
    for (int x = 0; x < saved.width(); ++x) {
      const QColor c = saved.pixelColor(x, y);
      marked_pixels += std::abs(c.red() - 0x8e) < 24 && std::abs(c.green() - 0x24) < 24 && std::abs(c.blue() - 0xaa) < 24;
    }
  }
  EXPECT_GT(marked_pixels, 3 * 200);  // three dashed lines over the axes' height, at 3x

  // The run's file holds them as made, and the workbook ends with them.
  ZamrelRunDriver run(*win);
  ASSERT_TRUE(run.finish_journal(20));
  const ZamrelJournal journal = read_journal(run.journal_path());
  ASSERT_EQ(journal.marks.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(journal.marks[k].time, marks.marks()[k].time) << k;
    EXPECT_EQ(journal.marks[k].text, marks.marks()[k].text) << k;
  }
  const std::string path = folder.file("marks.xlsx");
  ZamrelExportDriver(*win).export_workbook(path);
  const std::vector<ReadSheet> sheets = read_xlsx(path);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].name, "Run");
  EXPECT_EQ(sheets[2].name, "Marks");
  ASSERT_EQ(sheets[2].rows.size(), 4u);
  EXPECT_EQ(sheets[2].rows[0], nlohmann::json({"Time (s)", "Text"}));
  EXPECT_DOUBLE_EQ(sheets[2].rows[1][0].get<double>(), marks.marks()[0].time);  // 16 digits
  EXPECT_EQ(sheets[2].rows[1][1], "fan on");
  EXPECT_TRUE(sheets[2].rows[2][1].is_null());  // a mark without a note
  EXPECT_EQ(sheets[2].rows[3][1], "load 2");

  // The next Start begins without them.
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  EXPECT_TRUE(marks.marks().empty());
  EXPECT_EQ(marks.lines_drawn(), 0u);
  win->press_start_stop();
}

// A board unplugged during the run and back: the link marks both on the
// graph in fixed words, without a press.
TEST_F(Marks, ABoardLostAndFoundIsMarkedOnTheGraph) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 50;
  options.link_path = folder.file("bench-1");
  auto board = start_board(options);
  make_app({options.link_path});
  scan_and_wait();
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  wait_for_samples(5);
  board->stop();
  ZamrelMarksDriver marks(*win);
  ASSERT_TRUE(wait_until([&] { return marks.marks().size() == 1; }, 20000));
  auto back = start_board(options);
  ASSERT_TRUE(wait_until([&] { return marks.marks().size() == 2; }, 30000));
  EXPECT_EQ(marks.marks()[0].text, "Board B7E2 lost on " + options.link_path);
  EXPECT_EQ(marks.marks()[1].text, "Board B7E2 found on " + options.link_path);
  EXPECT_LT(marks.marks()[0].time, marks.marks()[1].time);
  EXPECT_EQ(marks.lines_drawn(), 2u);
  win->press_start_stop();
}

// A run with a mark and Button-mode captures, opened from its file: the
// marks are on the graph again and the captures in Button mode's scatter and
// table, as the run left them.
TEST_F(Marks, AnOpenedRunShowsItsMarksAndItsCaptures) {
  start_run();
  ZamrelMarksDriver marks(*win);
  marks.note_field()->setFocus();
  QTest::keyClicks(marks.note_field(), "load on");
  marks.press_mark();
  win->widgets().button_rb->click();
  ZamrelViDriver vi(*win);
  for (int k = 0; k < 2; ++k) {
    wait_for_samples(5);
    ASSERT_TRUE(bench["B7E2"].press_button());
    ASSERT_TRUE(wait_until([&] { return vi.points().voltage.size() == static_cast<std::size_t>(k + 1); }, 20000));
  }
  const ViData live = vi.points();
  win->press_start_stop();
  ZamrelRunDriver run(*win);
  const std::string file = run.journal_path();
  ASSERT_TRUE(run.finish_journal(20));
  const std::vector<ZamrelMark> made = marks.marks();
  ASSERT_EQ(made.size(), 1u);

  win.reset();
  make_app();
  win->widgets().button_rb->click();
  ZamrelOpenRunDriver(*win).open(file);
  ASSERT_EQ(ZamrelOpenRunDriver(*win).shown_file(), file);
  ZamrelViDriver opened(*win);
  EXPECT_EQ(opened.points().voltage, live.voltage);
  EXPECT_EQ(opened.points().current, live.current);
  EXPECT_EQ(opened.points().board, live.board);
  EXPECT_EQ(opened.scatter_points(), 2);
  win->widgets().monitor_rb->click();
  ZamrelMarksDriver shown(*win);
  ASSERT_EQ(shown.marks().size(), 1u);
  EXPECT_EQ(shown.marks()[0].time, made[0].time);
  EXPECT_EQ(shown.labels_drawn(), std::vector<QString>{"load on"});
}

}  // namespace
}  // namespace marks
