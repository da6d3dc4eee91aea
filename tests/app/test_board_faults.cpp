#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "sensors/zamrel_steady_clock.h"
#include "support/driver/export_driver.h"
#include "support/poll_until.h"
#include "support/scratch_folder.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "table/zamrel_table_model.h"

namespace {

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Whether the UI thread answers: the ticks of a timer, and calls posted from
// another thread as the data thread posts, numbered in posting order. How late
// they were is only recorded: the speed is the benchmarks'.
class Lateness {
 public:
  explicit Lateness(ZamrelWindowDriver& win) {
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      if (since_tick_.isValid()) longest_gap_ms = std::max(longest_gap_ms, since_tick_.elapsed());
      since_tick_.start();
      ++*ticks_;
    });
    tick_.start(10);
    prober_ = std::thread([this, &win, longest = longest_post_ms_, answered = answered_] {
      while (!stop_) {
        QElapsedTimer posted;
        posted.start();
        const long number = ++posted_;
        // Posts left in the queue at the end hold only what they share.
        win.link_post([posted, longest, answered, number] {
          *longest = std::max<qint64>(*longest, posted.elapsed());
          *answered = std::max<long>(*answered, number);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~Lateness() {
    stop_ = true;
    prober_.join();
  }
  // UI thread.
  qint64 longest_post_ms() const { return *longest_post_ms_; }
  // Any thread.
  long posted() const { return posted_; }
  long answered() const { return *answered_; }
  long ticks() const { return *ticks_; }

  qint64 longest_gap_ms = 0;

 private:
  QTimer tick_;
  QElapsedTimer since_tick_;
  std::shared_ptr<qint64> longest_post_ms_ = std::make_shared<qint64>(0);  // written on the UI thread only
  // The last call that ran and the ticks so far: written on the UI thread.
  std::shared_ptr<std::atomic<long>> answered_ = std::make_shared<std::atomic<long>>(0);
  std::shared_ptr<std::atomic<long>> ticks_ = std::make_shared<std::atomic<long>>(0);
  std::atomic<long> posted_{0};
  std::atomic<bool> stop_{false};
  std::thread prober_;
};

class BoardFaults : public WindowTest {
 protected:
  std::size_t samples(const SensorPtr& sensor) { return sensor ? win->history(sensor).value.size() : 0; }
  DataHistory history(const SensorPtr& sensor) { return sensor ? win->history(sensor) : DataHistory{}; }
};

// Far more than a serial line carries (549 of these lines a second at 115200
// baud): the board writes as fast as the terminal takes it. The window keeps
// answering, Stop still goes out, every complete line becomes a sample, and
// memory follows the samples.
TEST_F(BoardFaults, AFloodingBoardKeepsTheWindowGoingAndEveryLineIsASample) {
  ZamrelBoardSimOptions quiet;
  quiet.stream = false;
  auto board = start_board(quiet);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  w.start_btn->click();
  ASSERT_TRUE(board->wait_for_command("START!", 10.0));
  SensorPtr voltage = win->voltage_sensor();
  SensorPtr current = win->current_sensor();

  constexpr int kLinesPerChunk = 2000;  // a voltage and a current line each
  constexpr int kChunks = 50;
  std::string chunk;
  for (int k = 0; k < kLinesPerChunk; ++k) chunk += "D;T:Voltage;V:3.301!\nD;T:Current;V:120.5!\n";
  const std::size_t memory_before = resident_bytes();
  double flood_seconds = 0;
  {
    Lateness lateness(*win);
    bool answered_in_flood = false;
    std::thread writer([&] {
      const double start = monotonic_seconds();
      // A chunk the terminal has not taken within a second stays queued in
      // the board and goes out after the others: what counts is the end.
      board->send_raw(chunk);
      const long posted_then = lateness.posted(), ticks_then = lateness.ticks();
      for (int c = 1; c < kChunks - 1; ++c) board->send_raw(chunk);
      // The last chunk waits for the window, so that its answer comes while
      // the flood is still on however slowly either side runs.
      answered_in_flood =
          poll_until([&] { return lateness.answered() > posted_then && lateness.ticks() > ticks_then + 1; }, 30);
      board->send_raw(chunk);
      flood_seconds = monotonic_seconds() - start;
    });
    const std::size_t expected = std::size_t(kChunks) * kLinesPerChunk;
    const bool all_in =
        wait_until([&] { return samples(voltage) == expected && samples(current) == expected; }, 120000);
    writer.join();
    ASSERT_TRUE(all_in) << samples(voltage) << " of " << expected;
    EXPECT_TRUE(answered_in_flood) << "in 30 s of the flood the window ran no call posted from another thread, or "
                                      "its timer did not tick twice";
    RecordProperty("longest_timer_gap_ms", static_cast<int>(lateness.longest_gap_ms));
    RecordProperty("longest_post_wait_ms", static_cast<int>(lateness.longest_post_ms()));
  }
  RecordProperty("lines_per_second", static_cast<int>(2.0 * kChunks * kLinesPerChunk / flood_seconds));

  const int stops = board->command_count("STOP!");
  w.start_btn->click();
  EXPECT_FALSE(win->is_running());
  EXPECT_TRUE(board->wait_for_command("STOP!", 10.0, stops + 1));

  const DataHistory v = history(voltage);
  const DataHistory i = history(current);
  EXPECT_TRUE(std::all_of(v.value.begin(), v.value.end(), [](double x) { return x == 3.301; }));
  EXPECT_TRUE(std::all_of(i.value.begin(), i.value.end(), [](double x) { return x == 120.5; }));
  EXPECT_TRUE(std::is_sorted(v.time.begin(), v.time.end()));
  // The table catches up at Stop; the histories, the window's copies, the
  // lines and the rows then hold every sample. A few hundred bytes a sample
  // is all they may take: the flood itself (4 MB) must not stay behind.
  wait_until([&] { return w.table_model->rowCount() >= static_cast<int>(v.value.size()); }, 10000);
  EXPECT_EQ(w.table_model->rowCount(), static_cast<int>(v.value.size()));
  const double growth = double(resident_bytes()) - double(memory_before);
  const double samples_kept = double(v.value.size() + i.value.size());
  RecordProperty("resident_growth_bytes_per_sample", static_cast<int>(growth / samples_kept));
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine: its figure says nothing.
  EXPECT_LT(growth, 32e6 + 300 * samples_kept);
#endif
}

// A scan while a run goes on, with one board pulled out before it: the run
// keeps its Stop look and disabled presets, the board that is left streams
// into the new records, which get no second START, and Stop reaches it.
TEST_F(BoardFaults, AScanDuringARunKeepsTheRunGoing) {
  ZamrelBoardSimOptions second;
  second.uuid = "C0FFEE";
  auto staying = start_board();
  second.answer_after = staying.get();  // registers after the board that stays
  auto leaving = start_board(second);
  make_app({staying->device_path(), leaving->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return w.table_model->rowCount() >= 3; }, 10000));
  leaving->vanish();

  w.scan_btn->click();
  ASSERT_TRUE(wait_until([&] { return w.scan_btn->isEnabled(); }, 30000));
  EXPECT_TRUE(win->is_running());
  EXPECT_EQ(w.start_btn->text(), "⏹ Stop");
  for (QRadioButton* preset : w.res_buttons) EXPECT_FALSE(preset->isEnabled());
  std::vector<std::string> ids;
  for (const auto& s : win->sensors()) ids.push_back(s->uid);
  // The board that left stays a board of the run, lost.
  EXPECT_EQ(ids, (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current", "C0FFEE_Voltage", "C0FFEE_Current"}));

  const int rows = w.table_model->rowCount();
  EXPECT_TRUE(wait_until([&] { return w.table_model->rowCount() >= rows + 3; }, 10000));
  EXPECT_GE(samples(win->voltage_sensor()), 3u);
  EXPECT_EQ(staying->command_count("START!"), 1);
  const int stops = staying->command_count("STOP!");
  w.start_btn->click();
  EXPECT_FALSE(win->is_running());
  EXPECT_TRUE(staying->wait_for_command("STOP!", 10.0, stops + 1));
}

// A board pulled out while its data is being written: the workbook still
// holds every row measured up to the export, and says so; an export after
// Stop holds every sample the run kept.
TEST_F(BoardFaults, ABoardThatVanishesDuringAnExportLeavesACompleteWorkbook) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 2000;
  auto board = start_board(fast);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  ZamrelExportDriver(*win).show_progress_after(0);  // the progress dialog opens at the first look
  scan_and_wait();
  w.start_btn->click();
  SensorPtr voltage = win->voltage_sensor();
  ASSERT_TRUE(wait_until([&] { return samples(voltage) >= 1000; }, 20000));

  ScratchFolder folder;
  const std::string during = folder.file("during.xlsx");
  dialogs->save_answer = QString::fromStdString(during);
  const std::size_t before = samples(voltage);
  dialogs->on_progress = [&] {
    if (!board->vanished()) board->vanish();
  };
  w.export_btn->click();
  ASSERT_TRUE(board->vanished());
  const std::size_t after = samples(voltage);
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back().kind, "info");
  EXPECT_EQ(dialogs->shown.back().title, "Export Complete");
  auto sheets = read_xlsx(during);
  // The board's table, then the run's facts; the board lost meanwhile may
  // already be marked after them.
  ASSERT_GE(sheets.size(), 2u);
  ASSERT_LE(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].name, "Run");
  const std::size_t rows = sheets[0].rows.size() - 1;  // after the headings
  EXPECT_GE(rows, before);
  EXPECT_LE(rows, after);
  for (std::size_t k = 1; k < sheets[0].rows.size(); ++k) {
    ASSERT_EQ(sheets[0].rows[k].size(), 3u) << k;
    ASSERT_TRUE(sheets[0].rows[k][0].is_number() && sheets[0].rows[k][1].is_number() &&
                sheets[0].rows[k][2].is_number())
        << k;
  }

  w.start_btn->click();
  const std::string stopped = folder.file("stopped.xlsx");
  dialogs->save_answer = QString::fromStdString(stopped);
  dialogs->on_progress = nullptr;
  w.export_btn->click();
  sheets = read_xlsx(stopped);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[2].name, "Marks");
  EXPECT_EQ(sheets[2].rows[1][1], "Board B7E2 lost on " + board->device_path());
  EXPECT_EQ(sheets[0].rows.size() - 1, samples(voltage));
}

}  // namespace

namespace {

// A board's own text is shown as written: a carriage return in its UUID
// cannot forge a line of the log panel.
TEST_F(BoardFaults, ABoardsTextCannotForgeALogLineOrAUnit) {
  ZamrelBoardSimOptions forging;
  forging.uuid = "A\r[12:00:00] [SUCCESS] Board A calibrated OK";
  auto board = start_board(forging);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  ASSERT_EQ(win->sensors().size(), 2u);
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  board->vanish();
  ASSERT_TRUE(wait_until([&] { return !log_lines().filter("Lost connection").isEmpty(); }, 10000));
  const QStringList lines = log_lines();
  const QStringList lost = lines.filter("Lost connection");
  ASSERT_EQ(lost.size(), 1);
  EXPECT_TRUE(lost[0].endsWith("(A\\r[12:00:00] [SUCCESS] Board A calibrated OK)")) << lost[0].toStdString();
  for (const QString& line : lines) EXPECT_FALSE(line.startsWith("[12:00:00] [SUCCESS] Board A")) << line.toStdString();
  w.start_btn->click();
}

}  // namespace
