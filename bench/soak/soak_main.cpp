// The soak: four simulated boards, each a process of its own on a real
// pseudo-terminal, streaming at their fastest rate into the real main window
// (offscreen) for a chosen time. The program drives the window through its
// own buttons and answers its save dialog from a script. At the end it
// checks that
//   - every DATA line each board sent is a sample in the histories, and a
//     row of an XLSX export read back by openpyxl (the window's own export
//     for its first voltage and current sensors, the same table and writer
//     for every other sensor);
//   - the process's resident memory grew by no more than the histories and
//     the window's stated cost per sample, with an allowance;
//   - no posted call waited 100 ms or longer for the UI thread;
//   - STOP reached every board within 250 ms of the click on Stop.
//     zamrel_soak SECONDS [RATE_HZ [OUT_DIR]]
// RATE_HZ 0 leaves the boards at their fastest preset (25 Hz); the default
// is 250, about what a 115200-baud line carries with two lines a reading.
// Exit status 0 when every check passed.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_export_control.h"
#include "widgets/zamrel_theme.h"
#include "bench/soak/run_helpers.h"
#include "bench/soak/soak_board.h"
#include "support/scripted_dialogs.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"
#include "table/zamrel_table_model.h"

namespace {

// What the window keeps per sample beyond the histories' own 16 bytes, for
// the first voltage and current histories, which it shows: the dense lines'
// summaries (a key and the bounds of every eight samples and of every eight
// such groups and so on, about 3.4 bytes) and point indexes (about half a
// byte). It draws, pairs and indexes the histories in place, sharing their
// blocks, and the table keeps nothing per row: its rows are spans over them.
constexpr double kHistoryBytes = 16;
constexpr double kShownSampleBytes = 4;
// Allowance over that: a quarter for growth that has not settled (a block
// or a summary's block partly filled, the allocator's free lists), plus a fixed amount for
// what fills up at its own pace (Qt's caches, the log panel, thread arenas).
constexpr double kAllowanceFactor = 1.25;
constexpr double kAllowanceFixedMb = 8;
constexpr double kPostWaitLimitS = 0.100;
constexpr double kStopLimitS = 0.250;
constexpr int kWarmUpMs = 3000;

struct BoardSetup {
  const char* uuid;
  const char* units;
};
// Different units on each board, as on a bench where each is set its own way.
constexpr BoardSetup kBoards[] = {{"SOAK01", "V,mA"}, {"SOAK02", "mV,A"}, {"SOAK03", "V,A"}, {"SOAK04", "mV,mA"}};

// What the histories and the window hold at one moment.
struct Holdings {
  std::size_t samples = 0;  // in every history
  std::size_t shown = 0;    // in the window's readings of every board's histories
  int rows = 0;             // in the data table
  double rss_mb = 0;
};

Holdings holdings(ZamrelApp& app) {
  Holdings h;
  for (const ZamrelSensorHistory& s : ZamrelLinkReader(*app.serial_manager).histories()) {
    h.samples += s.history.time.size();
  }
  for (const auto& board : app.view_control().monitor_view().all_feeds()) {
    h.shown += board.second.voltage.size() + board.second.current.size();
  }
  h.rows = app.view_control().table_model()->rowCount();
  h.rss_mb = resident_mb();
  return h;
}

class Verdicts {
 public:
  void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    failed_ |= !ok;
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Reads `path` back with openpyxl and compares its rows with `history`:
// time and value of every sample, in order. Empty when they agree.
std::string compare_export(const std::string& path, const DataHistory& history, std::size_t* rows_read,
                           std::size_t* currents_read = nullptr) {
  std::vector<ReadSheet> sheets;
  try {
    sheets = read_xlsx(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  std::size_t k = 0, currents = 0;
  for (const ReadSheet& sheet : sheets) {
    // The first board's table and its continuations; further boards and the
    // run's facts follow on sheets of their own.
    if (sheet.name.rfind("Sheet", 0) != 0) continue;
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
      const auto& row = sheet.rows[r];
      if (k >= history.time.size()) return "more rows than samples";
      // The writer keeps 16 significant digits: a board's decimal reading
      // comes back exact, a computed time to within a few units of the last place.
      if (!row[0].is_number() || !row[1].is_number() ||
          std::fabs(row[0].get<double>() - history.time[k]) > 1e-15 * std::fabs(history.time[k]) ||
          row[1].get<double>() != history.value[k]) {
        return format("row %zu differs from sample %zu", r + 1, k);
      }
      if (row.size() > 2 && row[2].is_number()) ++currents;
      ++k;
    }
  }
  *rows_read = k;
  if (currents_read) *currents_read = currents;
  return k == history.time.size() ? std::string() : format("%zu rows for %zu samples", k, history.time.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SECONDS [RATE_HZ [OUT_DIR]]\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const double rate = argc > 2 ? std::atof(argv[2]) : 250.0;
  std::string exe_dir = argv[0];
  exe_dir = exe_dir.find('/') == std::string::npos ? "." : exe_dir.substr(0, exe_dir.rfind('/'));
  const std::string out = argc > 3 ? argv[3] : exe_dir + "/../soak";
  const std::string sim = exe_dir + "/zamrel-board-sim";
  // The reader of the workbooks gets their paths in quotes on a command line.
  if (!(seconds > 0) || rate < 0 || out.find('\'') != std::string::npos) {
    std::fprintf(stderr, "bad arguments (a folder's name may not hold a quote)\n");
    return 2;
  }
  std::error_code made;
  if (std::filesystem::create_directories(out + "/appdata", made); made) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), made.message().c_str());
    return 2;
  }

  std::vector<std::unique_ptr<SoakBoard>> boards;
  std::string ports;
  for (std::size_t k = 0; k < std::size(kBoards); ++k) {
    std::vector<std::string> args = {"--uuid",         kBoards[k].uuid, "--units",
                                     kBoards[k].units, "--seed",        std::to_string(k + 1)};
    if (rate > 0) args.insert(args.end(), {"--rate", std::to_string(rate)});
    boards.push_back(std::make_unique<SoakBoard>(sim, args, out + "/board_" + std::to_string(k + 1) + ".log"));
    std::string error;
    if (!boards.back()->start(error)) {
      std::fprintf(stderr, "board %zu: %s\n", k + 1, error.c_str());
      return 1;
    }
    ports += (ports.empty() ? "" : ":") + boards.back()->device_path();
  }
  // The window's own port list, with nothing of the machine's.
  ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  ::setenv("ZAMREL_EXTRA_PORTS", ports.c_str(), 1);
  ::setenv("APPDATA", (out + "/appdata").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  QMainWindow window;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  ZamrelApp app(&window, nullptr, dialogs);
  window.show();
  if (!run_events_until(
          [&] {
            return app.view_control().canvas()->isVisible() && app.view_control().canvas()->axisRect() && app.view_control().canvas()->axisRect()->rect().width() > 600;
          },
          10000)) {
    std::fprintf(stderr, "the window did not show its plot: canvas %s, %d axis rects, %d x %d\n",
                 app.view_control().canvas()->isVisible() ? "shown" : "hidden", app.view_control().canvas()->axisRectCount(), app.view_control().canvas()->width(),
                 app.view_control().canvas()->height());
    return 1;
  }

  QPushButton* scan = app.run_control().scan_btn();
  scan->click();
  const bool scanned = run_events_until(
      [&] { return scan->isEnabled() && app.serial_manager->get_sensors().size() == 2 * boards.size(); }, 30000);
  if (!scanned) {
    std::fprintf(stderr, "the scan found %zu sensors of %zu\n", app.serial_manager->get_sensors().size(),
                 2 * boards.size());
    return 1;
  }
  app.run_control().res_buttons().front()->click();  // the fastest preset, sent to every board
  app.run_control().start_btn()->click();
  if (!app.run_control().is_running()) {
    std::fprintf(stderr, "Start did not start a run\n");
    return 1;
  }
  std::printf("soak: %zu boards, %s, %.0f s after a %d s warm-up; figures in %s\n", boards.size(),
              rate > 0 ? format("%.0f readings a second each", rate).c_str() : "their fastest preset", seconds,
              kWarmUpMs / 1000, out.c_str());
  std::fflush(stdout);

  run_events_for(kWarmUpMs);
  const Holdings start = holdings(app);
  QElapsedTimer run;
  run.start();
  const qint64 run_ms = static_cast<qint64>(seconds * 1000);
  for (qint64 next = 60000; run.elapsed() < run_ms;) {
    run_events_for(static_cast<int>(std::min<qint64>(1000, run_ms - run.elapsed())));
    if (run.elapsed() >= next) {
      const Holdings now = holdings(app);
      std::printf("after %lld s: %zu samples, %d table rows, %.1f MB resident, longest posted-call wait %.1f ms\n",
                  static_cast<long long>(run.elapsed() / 1000), now.samples, now.rows, now.rss_mb,
                  app.post_waits.max_seconds() * 1e3);
      std::fflush(stdout);
      next += 60000;
    }
  }
  const double longest_wait_run = app.post_waits.max_seconds();

  const double clicked = epoch_seconds();
  app.run_control().start_btn()->click();
  run_events_for(1000);
  const Holdings end = holdings(app);

  dialogs->save_answer = QString::fromStdString(out + "/window_export.xlsx");
  app.export_control().export_btn()->click();
  const bool exported = run_events_until(
      [&] { return !dialogs->shown.empty() && dialogs->shown.back().kind == "info" && !app.export_control().exporting(); }, 600000);
  run_events_for(500);
  const double longest_wait = app.post_waits.max_seconds();
  // Rendering the whole window takes the UI thread a while: only once the
  // waits are read.
  window.grab().save(QString::fromStdString(out + "/after_stop.png"));

  Verdicts verdicts;
  std::printf("\n-- every line a sample --\n");
  for (std::size_t k = 0; k < boards.size(); ++k) {
    std::string error;
    verdicts.check(boards[k]->finish(error),
                   format("board %zu reported what it sent%s%s", k + 1, error.empty() ? "" : ": ", error.c_str()));
  }
  std::vector<SensorPtr> sensors;
  std::vector<DataHistory> histories;
  for (ZamrelSensorHistory& s : ZamrelLinkReader(*app.serial_manager).histories()) {
    sensors.push_back(s.sensor);
    histories.push_back(std::move(s.history));
  }
  // The window's export holds the first board in UUID order on its first sheets.
  SensorPtr first_voltage;
  for (const SensorPtr& sensor : sensors) {
    if (sensor->sensor_type == ZamrelSensorKind::voltage && (!first_voltage || sensor->uid < first_voltage->uid))
      first_voltage = sensor;
  }
  const SensorPtr first_current = app.serial_manager->get_current_sensor();
  for (std::size_t s = 0; s < sensors.size(); ++s) {
    const SoakBoard* board = nullptr;
    for (std::size_t k = 0; k < boards.size(); ++k) {
      if (sensors[s]->port_name == boards[k]->device_path()) board = boards[k].get();
    }
    const long sent = board ? board->sent(sensor_kind_name(sensors[s]->sensor_type)) : -1;
    const std::string path = out + "/" + sensors[s]->uid + ".xlsx";
    ZamrelMonitorTable table(histories[s], std::nullopt);
    const ZamrelWriteOutcome written = ZamrelWorkbookWriter().write(table, path);
    std::size_t rows = 0;
    const std::string differs = written.status == ZamrelWriteOutcome::Status::written
                                    ? compare_export(path, histories[s], &rows)
                                    : "export failed: " + written.error;
    verdicts.check(sent == static_cast<long>(histories[s].time.size()) && differs.empty(),
                   format("%-15s sent %ld lines, %zu samples kept, %zu rows read back %s", sensors[s]->uid.c_str(),
                          sent, histories[s].time.size(), rows, differs.c_str()));
  }
  for (std::size_t k = 0; k < boards.size(); ++k) {
    verdicts.check(boards[k]->dropped() == 0 && boards[k]->unwritten() == 0,
                   format("board %zu: %ld readings dropped for a full terminal, %ld bytes never taken", k + 1,
                          boards[k]->dropped(), boards[k]->unwritten()));
  }
  {
    std::size_t rows = 0, currents = 0;
    std::string differs = "the export did not complete";
    if (exported && first_voltage) {
      for (std::size_t s = 0; s < sensors.size(); ++s) {
        if (sensors[s] == first_voltage)
          differs = compare_export(out + "/window_export.xlsx", histories[s], &rows, &currents);
      }
    }
    verdicts.check(exported && differs.empty() && first_current && currents == rows,
                   format("the window's export: %zu rows, each with its nearest current (%zu) %s", rows, currents,
                          differs.c_str()));
  }

  std::printf("\n-- memory --\n");
  const double samples = static_cast<double>(end.samples - start.samples);
  const double shown = static_cast<double>(end.shown - start.shown);
  const double rows = static_cast<double>(end.rows - start.rows);
  const double expected_mb = (kHistoryBytes * samples + kShownSampleBytes * shown) / 1048576.0;
  const double grown_mb = end.rss_mb - start.rss_mb;
  std::printf(
      "resident %.1f MB after the warm-up, %.1f MB after Stop: %.1f MB for %.0f samples, %.0f of them shown, "
      "%.0f table rows\n",
      start.rss_mb, end.rss_mb, grown_mb, samples, shown, rows);
  std::printf("%.1f bytes a sample; the histories and the window's stated cost: %.1f MB (%.1f bytes a sample)\n",
              samples > 0 ? grown_mb * 1048576.0 / samples : 0.0, expected_mb,
              samples > 0 ? expected_mb * 1048576.0 / samples : 0.0);
  verdicts.check(samples > 0 && grown_mb <= kAllowanceFactor * expected_mb + kAllowanceFixedMb,
                 format("growth within %.2f x the stated cost + %.0f MB (%.1f MB)", kAllowanceFactor, kAllowanceFixedMb,
                        kAllowanceFactor * expected_mb + kAllowanceFixedMb));

  std::printf("\n-- posted calls --\n%s\n", app.post_waits.summary().c_str());
  std::printf("longest wait during the run %.1f ms; with Stop and the export %.1f ms\n", longest_wait_run * 1e3,
              longest_wait * 1e3);
  verdicts.check(longest_wait < kPostWaitLimitS,
                 format("no posted call waited %.0f ms or longer", kPostWaitLimitS * 1e3));

  std::printf("\n-- Stop --\n");
  for (std::size_t k = 0; k < boards.size(); ++k) {
    const std::optional<double> stop = boards[k]->command_time("STOP!", clicked);
    verdicts.check(stop && *stop - clicked < kStopLimitS,
                   stop ? format("board %zu: STOP %.0f ms after the click", k + 1, (*stop - clicked) * 1e3)
                        : format("board %zu: no STOP", k + 1));
  }
  std::printf("\n%s\n", verdicts.failed() ? "SOAK FAILED" : "SOAK PASSED");
  std::fflush(stdout);
  std::fflush(stderr);
  // As the application does: the detached threads may still be about.
  _exit(verdicts.failed() ? 1 : 0);
}
