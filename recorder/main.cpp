#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_headless_app.h"
#include "recorder/zamrel_journal_folder.h"
#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_record_options.h"
#include "recorder/zamrel_run_opener.h"
#include "recorder/zamrel_run_recorder.h"
#include "recorder/zamrel_run_watch.h"
#include "recorder/zamrel_run_workbook.h"
#include "recorder/zamrel_sample_tap.h"
#include "recorder/zamrel_step_watch.h"
#include "recorder/zamrel_samples_csv.h"
#include "recorder/zamrel_watched_ports.h"
#include "sensors/zamrel_resolution_presets.h"
#include "sensors/zamrel_serial_manager.h"
#include "sensors/zamrel_visible_text.h"
#include "analysis/zamrel_step_line.h"
#include "export/zamrel_resistance_sheet.h"
#include "export/zamrel_workbook_writer.h"
#include "samples/zamrel_link_reader.h"
#include "texts/zamrel_board_look.h"
#include "texts/zamrel_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// A scan as the window's Scan makes it: every port probed at once, for at
// most the scan's ten seconds.
bool scan(ZamrelSerialManager& manager, ZamrelHeadlessApp& app) {
  // Cleared before the scan starts: a flag left set by an earlier scan would end the loop below at
  // once.
  app.reset_scan();
  manager.start_scan();
  while (!app.scan_done()) app.pump(0.1);
  return manager.has_sensors();
}

// After a scan that found nothing: why, when another program held a port.
// "No board answered" alone would send the user looking at the board.
std::string nothing_found(const ZamrelWatchedPorts& ports) {
  const std::vector<ZamrelWatchedPorts::Busy> busy = ports.busy();
  if (busy.empty()) return "No board answered";
  if (busy.size() == ports.listed()) return "No port is free";
  return "No board answered on the free ports";
}

// Every port the scan found held by another program, the board on it unprobed.
void say_busy_ports(const ZamrelWatchedPorts& ports, ZamrelHeadlessApp& app) {
  for (const ZamrelWatchedPorts::Busy& b : ports.busy()) {
    if (app.quiet) {
      std::fprintf(stderr, "Port busy: %s\n", visible_text(b.reason).c_str());
    } else {
      app.log("[WARNING] Port busy: " + b.reason);
    }
  }
}

int list_boards(ZamrelSerialManager& manager, const ZamrelWatchedPorts& ports, ZamrelHeadlessApp& app) {
  app.quiet = true;
  const bool found = scan(manager, app);
  say_busy_ports(ports, app);
  if (!found) {
    std::fprintf(stderr, "%s.\n", nothing_found(ports).c_str());
    return kExitNoBoard;
  }
  for (const ZamrelBoard& board : ZamrelLinkReader(manager).ports()) {
    std::string line = board.port + " " + board.uuid;
    for (const ZamrelChannel& c : board.channels) {
      line += std::string(" ") + sensor_kind_name(c.sensor->sensor_type) + ":" + board_unit(*c.sensor, c.units);
    }
    // A board's UUID and units are its own text: shown, never obeyed.
    std::printf("%s\n", visible_text(line).c_str());
  }
  std::fflush(stdout);
  return 0;
}

// The names the user gave the boards in the window's settings; none when
// the file says none or cannot be read.
ZamrelBoardLook board_names() {
  std::string problem;
  return ZamrelBoardLook(load_settings(problem));
}

// Writes what was asked; a file that fails is named, the others still go.
int write_outputs(const ZamrelRecordOptions& o, const ZamrelWorkbookContents& workbook,
                  const std::vector<ZamrelCsvSeries>& series, ZamrelHeadlessApp& app) {
  int status = 0;
  if (!o.out.empty()) {
    const ZamrelWriteOutcome outcome = ZamrelWorkbookWriter().write_replacing(workbook, o.out);
    if (outcome.status == ZamrelWriteOutcome::Status::written) {
      app.log("Data exported to: " + o.out);
    } else {
      app.log("[ERROR] The workbook " + o.out + " was not written: " + outcome.error);
      status = kExitWriteFailed;
    }
  }
  if (!o.csv.empty()) {
    const ZamrelWriteOutcome outcome = write_samples_csv(series, o.csv);
    if (outcome.status == ZamrelWriteOutcome::Status::written) {
      app.log("Samples written to: " + o.csv);
    } else {
      app.log("[ERROR] The CSV file " + o.csv + " was not written: " + outcome.error);
      status = kExitWriteFailed;
    }
  }
  return status;
}

// The stop signal waiting to be taken (they are blocked), or 0.
int pending_stop_signal(const sigset_t& stop_signals) {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    if (sigismember(&stop_signals, signal) && sigismember(&pending, signal)) return signal;
  }
  return 0;
}

int from_journal(const ZamrelRecordOptions& o, ZamrelHeadlessApp& app, const sigset_t& stop_signals) {
  ZamrelJournal journal;
  try {
    ZamrelJournalReading how;
    how.stop = [&] { return pending_stop_signal(stop_signals) != 0; };
    std::optional<ZamrelJournal> read = read_journal(o.journal, how);
    if (!read) {
      const int signal = pending_stop_signal(stop_signals);
      std::fprintf(stderr, "zamrel-record: stopped by %s while reading the journal; nothing was written\n",
                   signal == SIGINT ? "SIGINT" : "SIGTERM");
      std::fflush(stderr);
      // Ended by the signal, as a caller's shell expects of an interrupted command.
      ::signal(signal, SIG_DFL);
      ::pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
      _exit(128 + signal);
    }
    journal = std::move(*read);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zamrel-record: %s\n", visible_text(e.what()).c_str());
    return kExitUnreadableJournal;
  }
  app.log("Journal " + o.journal + ": " + std::to_string(journal.samples) + " samples" +
          (journal.ended_cleanly ? "" : ", its run did not end cleanly") +
          (journal.cut ? "; from byte " + std::to_string(journal.cut->offset) + " on it is " + journal.cut->reason +
                             " and left out"
                       : std::string()));
  // A run cut short or a CSV journal wrote no figures at its end: the
  // workbook gets those that Open Run shows of it, not empty cells.
  if (journal.totals.empty() &&
      ZamrelRunOpener::count_missing_totals(journal, *ZamrelRunOpener::run_of(o.journal, journal))) {
    app.log("The journal holds no totals: each board's figures are counted from its samples, up to its last");
  }
  std::vector<ZamrelCsvSeries> series;
  for (const auto& s : journal.sensors) series.push_back({s.id, default_unit(s.type), s.history});
  const ZamrelBoardLook names = board_names();
  const ZamrelWorkbookContents workbook = o.out.empty() ? ZamrelWorkbookContents{} : journal_workbook(journal, names);
  int status = write_outputs(o, workbook, series, app);
  // The run's Button-mode points beside it, as the window's Export in Button mode writes them.
  if (!o.out.empty() && !journal.captures.empty()) {
    const std::string path = button_workbook_path(o.out);
    const ZamrelWriteOutcome outcome = ZamrelWorkbookWriter().write_replacing(journal_button_workbook(journal, names), path);
    if (outcome.status == ZamrelWriteOutcome::Status::written) {
      app.log("Button workbook exported to: " + path);
    } else {
      app.log("[ERROR] The workbook " + path + " was not written: " + outcome.error);
      status = kExitWriteFailed;
    }
  }
  return status;
}

std::vector<ZamrelCsvSeries> all_series(ZamrelSerialManager& manager) {
  std::vector<ZamrelCsvSeries> series;
  for (ZamrelSensorHistory& s : ZamrelLinkReader(manager).histories()) {
    series.push_back({s.sensor->uid, stored_unit(*s.sensor), std::move(s.history)});
  }
  return series;
}

// "12.0 s  B7E2_Voltage 300  B7E2_Current 300"
std::string progress_text(double elapsed, ZamrelSerialManager& manager) {
  char head[32];
  std::snprintf(head, sizeof head, "%.1f s", elapsed);
  std::string text = head;
  for (const ZamrelSensorHistory& s : ZamrelLinkReader(manager).histories()) {
    text += "  " + s.sensor->uid + " " + std::to_string(s.history.time.size());
  }
  return text;
}

int record(const ZamrelRecordOptions& o, ZamrelSerialManager& manager, const ZamrelWatchedPorts& ports,
           ZamrelHeadlessApp& app, sigset_t& stop_signals) {
  const bool found = scan(manager, app);
  say_busy_ports(ports, app);
  if (!found) {
    app.log(nothing_found(ports) + "; nothing to record.");
    return kExitNoBoard;
  }
  for (const ZamrelStopCondition& c : o.conditions) {
    if (c.board.empty() || ZamrelLinkReader(manager).board(c.board)) continue;
    // A condition on a board that is not there would never end the run.
    app.log("[ERROR] Board " + c.board + " of --board did not answer; nothing to record.");
    return kExitNoSuchBoard;
  }
  if (!o.resolution.empty()) {
    manager.set_resolution(resolution_command(o.resolution));
    app.log(resolution_set_line(o.resolution));
  }
  ZamrelMqttSettings mqtt;
  mqtt.host = o.mqtt_host;
  mqtt.port = o.mqtt_port;
  mqtt.topic = o.topic;
  mqtt.cafile = o.mqtt_cafile;
  ZamrelRunRecorder recorder(manager, runs_folder(), mqtt);
  manager.clear_histories();
  manager.start_data_collection();
  ZamrelRunNotes notes;
  ZamrelRunWatch watch(o.conditions);
  std::map<std::string, ZamrelBoardCursors> watched;
  {
    ZamrelLinkReader link(manager);
    notes.started(link, o.resolution);
    watch.start(link.run_start().wall);
  }
  // Every board's new samples through its counter and the conditions; what
  // they did goes to the log and, as a mark of the run, to the journal, the
  // publication and the workbook.
  auto watch_samples = [&](double elapsed) {
    for (const ZamrelBoardCopy& copy : ZamrelLinkReader(manager).copy_new(watched)) watch.add(copy);
    watch.tick(elapsed);
    for (const ZamrelConditionEvent& e : watch.take_events()) {
      app.log(e.text);
      const bool marked = e.kind == ZamrelConditionEvent::Kind::stop || e.kind == ZamrelConditionEvent::Kind::warn;
      if (marked) recorder.mark(e.mark, e.time);
    }
  };
  ZamrelStepWatch steps;
  steps.start();
  const auto log_steps = [&app](const std::vector<ZamrelBoardStep>& found) {
    for (const ZamrelBoardStep& s : found) app.log(s.uuid + " " + step_log_line(s.step));
  };
  recorder.begin();
  if (!o.resolution.empty() && recorder.journal()) recorder.journal()->resolution({"", o.resolution});
  // What begin() could not start comes first.
  app.pump(0);
  app.log(recorder.journal() ? "Data collection started; journal " + recorder.journal_path()
                             : std::string("Data collection started; the run has no journal"));

  const bool progress = ::isatty(STDERR_FILENO) == 1;
  bool progress_shown = false;
  app.before_log = [&] {
    if (progress_shown) std::fprintf(stderr, "\r\033[K");
    progress_shown = false;
  };
  const auto start = Clock::now();
  auto next_progress = start;
  int signal = 0;
  const bool until_signal = o.seconds == 0;
  double elapsed = 0;
  while (true) {
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    watch_samples(elapsed);
    if (watch.conditions().ended()) break;
    if (!until_signal && elapsed >= o.seconds) break;
    const double wait = until_signal ? 0.1 : std::min(0.1, o.seconds - elapsed);
    timespec timeout{0, static_cast<long>(wait * 1e9)};
    signal = ::sigtimedwait(&stop_signals, nullptr, &timeout);
    if (signal > 0) break;
    app.pump(0);
    {
      ZamrelLinkReader link(manager);
      log_steps(steps.pass(link));
    }
    if (progress && Clock::now() >= next_progress) {
      std::fprintf(stderr, "\r\033[K%s", visible_text(progress_text(elapsed, manager)).c_str());
      progress_shown = true;
      next_progress += std::chrono::milliseconds(500);
    }
  }
  manager.stop_data_collection();
  elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The samples of the last pass count too; a condition they would meet
  // comes after the run ended.
  const bool condition_ended = watch.conditions().ended().has_value();
  watch.close();
  for (const ZamrelBoardCopy& copy : ZamrelLinkReader(manager).copy_new(watched)) watch.add(copy);
  char after[48];
  std::snprintf(after, sizeof after, "stopped after %g s", o.seconds);
  const std::string how = condition_ended ? watch.ended_how()
                          : signal > 0    ? std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")
                                          : after;
  const std::vector<ZamrelRunTotals> totals = watch.totals(elapsed);
  notes.ended(totals);
  recorder.end(how, totals);
  app.pump(0);
  app.before_log();
  app.before_log = nullptr;
  for (const ZamrelRunTotals& t : totals) app.log(totals_line(t));
  app.log(signal > 0 ? std::string("Data collection stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")
                     : "Data collection stopped");

  ZamrelLinkReader link(manager);
  log_steps(steps.finish(link));
  // At the end, every step of the run together.
  const std::map<std::string, std::vector<ZamrelLoadStep>> all_steps = steps.steps_now();
  std::size_t step_count = 0;
  for (const auto& board : all_steps) step_count += board.second.size();
  if (step_count > 0) app.log(steps_heading_line(step_count));
  for (const auto& [uuid, board_steps] : all_steps) {
    for (const ZamrelLoadStep& s : board_steps) app.log(uuid + " " + step_log_line(s));
  }
  ZamrelWorkbookContents workbook =
      o.out.empty() ? ZamrelWorkbookContents{}
                    : monitor_workbook(link, notes, board_names(), "zamrel-record", ZAMREL_VERSION, how);
  if (!o.out.empty()) add_resistance_sheet(workbook, all_steps);
  const int status = write_outputs(o, workbook, all_series(manager), app);
  if (!recorder.finish(10.0)) app.log("[WARNING] The run journal was not closed within 10 s");
  app.pump(0);
  // Last on standard output, for a script that runs a test to its end.
  std::printf("Ended: %s\n", visible_text(how).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  const ZamrelRecordArguments arguments = parse_record_arguments(argc, argv);
  if (!arguments.options) {
    std::fprintf(stderr, "zamrel-record: %s\n\n%s", arguments.error.c_str(), record_usage().c_str());
    return kExitBadArguments;
  }
  const ZamrelRecordOptions& o = *arguments.options;
  if (o.action == ZamrelRecordOptions::Action::help) {
    std::printf("%s", record_usage().c_str());
    return 0;
  }
  if (o.action == ZamrelRecordOptions::Action::version) {
    std::printf("zamrel-record %s\n", ZAMREL_VERSION);
    return 0;
  }
  // SIGINT and SIGTERM end the run: blocked in every thread, the main loop
  // waits for them between its turns.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Owned by nobody: the manager's detached threads may outlive main, and the
  // process ends without destroying what they use.
  auto* app = new ZamrelHeadlessApp;
  if (o.action == ZamrelRecordOptions::Action::from_journal) {
    const int status = from_journal(o, *app, stop_signals);
    std::fflush(stderr);
    _exit(status);
  }
  auto ports = std::make_shared<ZamrelWatchedPorts>();
  auto* manager = new ZamrelSerialManager(*app, ports);
  const int status = o.action == ZamrelRecordOptions::Action::list ? list_boards(*manager, *ports, *app)
                                                                    : record(o, *manager, *ports, *app, stop_signals);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
