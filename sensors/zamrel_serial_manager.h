#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sensors/line_protocol.h"
#include "sensors/ordered_map.h"
#include "sensors/serial_port.h"
#include "sensors/zamrel_app_interface.h"
#include "sensors/zamrel_board_event.h"
#include "sensors/zamrel_clock.h"
#include "sensors/zamrel_mark.h"
#include "sensors/zamrel_init_line.h"
#include "sensors/zamrel_line_buffer.h"
#include "sensors/zamrel_link_outbox.h"
#include "sensors/zamrel_mutex.h"
#include "sensors/zamrel_sensor.h"
#include "sensors/zamrel_steady_clock.h"

using SensorPtr = std::shared_ptr<ZamrelSensor>;

// A board found by the latest scan.
struct PortConnection {
  SerialPortPtr serial;     // owned by the manager, shared with the board's records
  ZamrelLineBuffer buffer;  // received text not yet cut into lines
  std::string uuid;
  // The port hung up, or its reads kept failing: it is read no more, and its
  // sensors no longer count as connected. Set once, by the data thread.
  bool lost = false;
  int failed_passes = 0;  // passes in a row whose read failed
};

// What one pass of the data thread read from one port, without the mutex.
struct PortRead {
  std::string port_name;
  SerialPortPtr serial;
  enum class Outcome { nothing, data, failed, hung_up } outcome = Outcome::nothing;
  std::string chunk;
};

// The sensor registry, the boards' port connections, discovery and data
// collection. Background threads never touch the application directly: they
// change state under `lock` and hand what the window is to show to `app`
// through an outbox that one posted call at a time empties, so that what
// waits for the UI thread stays bounded whatever a board sends. The
// mutex and what it guards are private: other rooms read them through a
// ZamrelLinkReadGuard, which only the link reader of samples/ takes.
// Destruction waits for the manager's own background threads; the running
// application never destroys it (the process ends without destructors).
// Without a backend or a clock it uses the termios ports and the steady clock.
class ZamrelSerialManager {
 public:
  explicit ZamrelSerialManager(ZamrelAppInterface& app, std::shared_ptr<SerialBackend> backend = nullptr,
                               std::shared_ptr<ZamrelClock> clock = nullptr);
  ~ZamrelSerialManager();
  ZamrelSerialManager(const ZamrelSerialManager&) = delete;
  ZamrelSerialManager& operator=(const ZamrelSerialManager&) = delete;

  static ParsedMessage parse_message(const std::string& message) { return ::parse_message(message); }

  // Any thread: the line goes to the log panel through the UI thread.
  void log(const std::string& message);

  void start_scan();
  void scan_for_sensors() EXCLUDES(lock);
  void scan_port_progressive(const std::string& port_name) EXCLUDES(lock);
  void on_scan_thread_complete() EXCLUDES(lock);
  // The port `sensor` is read from now: a scan moves a record that it finds
  // again to the port its board sits on. Takes the mutex.
  std::string get_port_name(const SensorPtr& sensor) EXCLUDES(lock);
  // Counts only the sensors whose port still answers; "disconnected" when
  // none is left.
  void _update_connection_status_now() EXCLUDES(lock);

  // Take the mutex: never call them while holding it.
  std::vector<SensorPtr> get_sensors() EXCLUDES(lock);
  SensorPtr get_voltage_sensor() EXCLUDES(lock);
  SensorPtr get_current_sensor() EXCLUDES(lock);
  bool has_sensors() EXCLUDES(lock);
  // The unit `sensor` reports or was last set to.
  std::optional<std::string> get_units(const SensorPtr& sensor) EXCLUDES(lock);

  // The run reset's share of the link: every record forgets its samples and
  // its latest value, and the run its lost and found events. Waits for a
  // pass in progress, so that nothing the last run read lands in the emptied
  // histories.
  void clear_histories() EXCLUDES(lock);
  // Block `block` of the history of the record `id` reads from `time` and
  // `value` (a full block's worth each, which `keeper` holds: a map of the
  // run file) from now on, when they hold exactly its values; true when it
  // does or did already. Copies taken before keep the block they had.
  bool keep_history_block(const std::string& id, std::size_t block, const double* time, const double* value,
                          const std::shared_ptr<const void>& keeper) EXCLUDES(lock);
  // Discards what each port received between runs, then sends START. A
  // board whose records have no live port is a lost board of the new run
  // from its start.
  void start_data_collection() EXCLUDES(lock);
  // Sends STOP, lets the data thread read on for a pause and make one last
  // pass, and returns once it has: the run's histories are then complete.
  void stop_data_collection() EXCLUDES(lock);
  void _data_loop(std::uint64_t run) EXCLUDES(lock);
  // The data thread, with `lock` held; what it hands to the UI thread goes
  // out when the pass ends.
  // Throws for a line whose reading is not a number.
  void _process_message(const std::string& port_name, const std::string& message)
      REQUIRES(lock, zamrel_link_lock);

  // Writes one command to every port connection, taking `lock`; a port that
  // fails is skipped.
  void broadcast(const std::string& command) EXCLUDES(lock);
  // Broadcasts a resolution preset's command and keeps it as the one shown:
  // a board registered during a run gets it before its START.
  void set_resolution(const std::string& command) EXCLUDES(lock);
  // Marks the run at `time` (seconds since its start; none: the current run
  // time) with `text`, during a run or after it until the next Start or run
  // reset, and gives the mark; nothing before the first run. The link marks
  // a board lost or found, a unit command and a resolution sent during a run
  // itself, with fixed English texts.
  std::optional<ZamrelMark> mark(const std::string& text, std::optional<double> time = std::nullopt) EXCLUDES(lock);
  // Writes a unit command to the port of `sensor` and records its new unit,
  // in one hold of `lock`, so that it never interleaves with a pass. During
  // a run, what the port holds already is stored first, in the old unit.
  // Throws SerialError when the port fails; the unit is then left as it was.
  void send_unit_command(const SensorPtr& sensor, const std::string& command, const std::string& unit)
      EXCLUDES(lock);

  // The most entries that have waited at once for the UI thread to take
  // them (see ZamrelLinkOutbox): bounded whatever the boards send.
  std::size_t outbox_peak() { return outbox_->peak_entries(); }

  // Blocks until every background thread of this manager has ended.
  void wait_for_background_threads() EXCLUDES(threads_mutex_);
  // How many of this manager's background threads are alive now.
  int background_threads() EXCLUDES(threads_mutex_);

  ZamrelAppInterface& app;
  std::atomic<bool> running{false};
  std::optional<std::thread::id> data_thread;  // UI thread only

 private:
  // The one way in for the rooms above: a hold of `lock` that reads.
  friend class ZamrelLinkReadGuard;

  // Guards the registry, the port connections, the run's start and number,
  // the pending scans and, through zamrel_link_lock, every record's samples.
  // Only this room names it; the rooms above read through ZamrelLinkReader.
  ZamrelLinkMutex lock;
  OrderedMap<std::string, PortConnection> port_connections GUARDED_BY(lock);
  OrderedMap<std::string, SensorPtr> sensors GUARDED_BY(lock);
  std::optional<double> experiment_start_time GUARDED_BY(lock);
  // The wall-clock time at that same instant: a sample's run time added to
  // it places the sample in the calendar without reading the wall clock
  // again, which may jump during a run.
  std::timespec experiment_start_wall GUARDED_BY(lock){};
  int active_scans GUARDED_BY(lock) = 0;
  // The boards of the latest run that left and came back, in the order it
  // happened; what the readers make the boards' gaps of.
  std::vector<ZamrelBoardEvent> board_events GUARDED_BY(lock);
  // The latest run's marks, in the order they were made.
  std::vector<ZamrelMark> marks GUARDED_BY(lock);

  // Starts a detached thread that the destructor can still wait for.
  template <typename Fn>
  std::thread::id spawn(Fn fn);
  // What a pass of the data thread read from one port becomes lines,
  // samples and posts; `lock` is held.
  void _serve_port(const std::string& port_name, PortConnection& conn, const PortRead& read,
                   std::vector<std::string>& overlong_reported) REQUIRES(lock, zamrel_link_lock);
  // Writes one command to every port connection; a port that fails is skipped.
  void send_to_all(const std::string& command) REQUIRES(lock);
  // The board on that port is lost at this run time: its port is closed and
  // read no more, and the window is told. Its records stay.
  void _mark_lost(const std::string& port_name, PortConnection& conn) REQUIRES(lock);
  // Seconds since the start of the latest run, on the link's clock.
  double _run_time() REQUIRES(lock);
  // At Start: each board of the registry without a live port is lost at 0.
  void _lose_boards_without_port() REQUIRES(lock);
  // Reads what waits on the port and serves it as a pass would; `lock` and
  // pass_lock_ are held.
  void _serve_waiting(const std::string& port_name) REQUIRES(lock, zamrel_link_lock, pass_lock_);
  // Hands `fn` to the UI thread, in order with everything else the link
  // hands over, through the outbox.
  void _hand_over(std::function<void()> fn);
  // Posts the call that empties the outbox on the UI thread, unless one is
  // on its way already.
  void _post_fetch();
  // A BUTTON line of the board on `port_name`: into the outbox, or counted
  // as left out; `lock` is held.
  void _take_press(const std::string& port_name) REQUIRES(lock);

  // The summary of a scan, once its last worker has ended: drops the
  // records not found again, and stops every board when no run is going.
  void _finish_scan() EXCLUDES(lock);

  // Opens a port, runs the discovery handshake on it and registers the
  // board that answers; a port that fails, or where none answers, is closed
  // again without a word. True when a board was registered.
  bool _probe_port(const std::string& port_name) EXCLUDES(lock);
  // The attempts of the handshake: the accepted INIT line, or none after
  // their time is up. Throws SerialError when the port fails.
  std::optional<ZamrelInitLine> _discover(SerialPort& port);
  // Acknowledges the board of `init` and stores its port connection and its
  // records. During a run the board is one of the run from now: it gets the
  // shown resolution and START first, and one that was lost is found again.
  // False, with a warning naming both ports and nothing sent, when another
  // port that is not lost holds a board of the same UUID. Throws
  // SerialError when the port fails before the board is stored.
  bool _register(const std::string& port_name, const SerialPortPtr& port, const ZamrelInitLine& init)
      EXCLUDES(lock);
  // Whether the board `uuid` is lost in the current run: its last event.
  bool _lost_in_run(const std::string& uuid) REQUIRES(lock);
  // During a run, from the data thread: probes again the port of each lost
  // board that no probe holds, unless a scan goes on.
  void _reprobe_lost_boards() EXCLUDES(lock);

  std::shared_ptr<SerialBackend> backend_;
  // START went to the boards and no STOP since; changes with the commands.
  bool run_commanded_ GUARDED_BY(lock) = false;
  // Ids of the records that the current scan has not found again.
  std::vector<std::string> unconfirmed_ GUARDED_BY(lock);
  // The command of the resolution shown, once one was set.
  std::optional<std::string> resolution_command_ GUARDED_BY(lock);
  // Ports that a probe of a lost board has open now.
  std::vector<std::string> reprobing_ GUARDED_BY(lock);
  // The current scan began during a run: it drops no record, since each is
  // of a board of that run, found again or lost.
  bool scan_in_run_ GUARDED_BY(lock) = false;
  std::shared_ptr<ZamrelClock> clock_;
  // Each run has its own number, so a data thread of an earlier run that is
  // slow to notice Stop can never serve the next run.
  std::uint64_t run_number_ GUARDED_BY(lock) = 0;
  // The latest run whose data thread made its last pass and ended; Stop
  // waits on run_ended_ for it.
  std::uint64_t finished_run_ GUARDED_BY(lock) = 0;
  std::condition_variable_any run_ended_;
  // What the link hands to the UI thread; the posted call that empties it
  // holds it too.
  std::shared_ptr<ZamrelLinkOutbox> outbox_ = std::make_shared<ZamrelLinkOutbox>();
  // Each board's presses of the current run, by UUID: when one was last
  // taken, and how many were left out since Start.
  struct PressGate {
    std::optional<double> taken_at;
    long left_out = 0;
  };
  std::map<std::string, PressGate> press_gates_ GUARDED_BY(lock);
  // Held by a data thread for each pass, reads without `lock` included, and
  // by Start, so that a pass of an earlier run never reads the new run's
  // bytes. Taken before `lock`, never while holding it.
  ZamrelMutex pass_lock_ ACQUIRED_BEFORE(lock);

  ZamrelMutex threads_mutex_;
  std::condition_variable_any threads_done_;
  int live_threads_ GUARDED_BY(threads_mutex_) = 0;
};
