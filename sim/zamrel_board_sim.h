#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/zamrel_sim_cell.h"
#include "sim/zamrel_sim_circuit.h"
#include "sim/zamrel_sim_clock.h"

class ZamrelBoardSim;

// How a simulated board behaves. The defaults are a well-behaved board with a
// voltage and a current sensor.
struct ZamrelBoardSimOptions {
  std::string uuid = "B7E2";
  std::vector<std::string> types = {"Voltage", "Current"};
  // Aligned with `types`. The entries of the Voltage and Current sensors also
  // set their starting units ("V"/"mV", "A"/"mA"); an empty list leaves the
  // U field out of the INIT line and starts at V and mA.
  std::vector<std::string> units = {"V", "mA"};
  // When set, the INIT line carries each entry of `units` exactly as given
  // ("kV", "mv", "\xc2\xb5V", "Volts") until a UNIT command sets that
  // sensor's unit; the readings follow the same rules as without it.
  bool units_as_written = false;
  // When not empty, sent verbatim (plus the line ending) instead of the
  // composed INIT line. It may hold "\n" to put other lines before the INIT.
  std::string init_line_override;
  // Ignore the first N-1 DISCOVER commands and answer every one from the Nth.
  int answer_from_discover = 1;
  // When set, DISCOVER commands go unanswered until that board (started
  // before this one, and living longer) has been sent its ACK: a host then
  // registers this board after that one, however slowly it reads.
  const ZamrelBoardSim* answer_after = nullptr;
  bool never_answer = false;
  bool crlf = false;
  // When false, START and STOP change the state but no DATA line is made, so
  // a test can inject its own lines with send_raw().
  bool stream = true;
  // Scale of the reading noise: 0 gives steady readings, 1 a realistic amount.
  double noise = 1.0;
  std::uint32_t seed = 1;
  // When >= 0: this many seconds after the first START the board closes its
  // side of the pseudo-terminal, as if unplugged.
  double vanish_after_s = -1.0;
  // When > 0: a BTN line every this many seconds from start().
  double button_period_s = 0.0;
  // A button stuck down: the presses of button_period_s keep their count, so
  // those missed while the board's thread waited go out at once.
  bool button_stuck = false;
  // A board gone wrong: from its first START on, whatever STOP says, it
  // keeps the terminal full of BTN lines (button) or of DATA lines of its
  // sensors in turn (data), as fast as the host takes them.
  enum class Flood { none, button, data };
  Flood flood = Flood::none;
  // When set, the Voltage and Current readings are those of this circuit
  // (plus the noise) instead of a steady 3.30 V and 120 mA. Boards may share one.
  std::shared_ptr<const ZamrelSimCircuit> circuit;
  // When set, the Voltage and Current readings are those of this board's own
  // cell under its stepping load (plus the noise), in place of a circuit.
  // The load runs while the board streams: from START to STOP, and not once
  // the board has vanished.
  std::optional<ZamrelSimCellOptions> cell;
  // When > 0: readings this many times a second whatever the preset, so that
  // the samples of a long run pile up quickly.
  double rate_hz = 0.0;
  // The board's sense of time, by which its readings, presses and vanishing
  // fall due; the machine's steady clock when not set.
  std::shared_ptr<ZamrelSimClock> clock;
  // When not empty: a symbolic link made here to the terminal, as a fixed
  // name for whatever board is plugged in (a by-id link of a real adapter).
  // A link already there is replaced; anything else there is refused. The
  // link goes when the board vanishes or stops, unless another board has
  // taken the name over meanwhile.
  std::string link_path;
};

// A sensor board on a pseudo-terminal, served by its own thread. The host
// opens device_path() like a serial port. Every method is thread-safe.
// Readings of a preset come one period after START (the conversion time),
// then once per period; each reading gives one DATA line per sensor type.
class ZamrelBoardSim {
 public:
  explicit ZamrelBoardSim(ZamrelBoardSimOptions options = {});
  ~ZamrelBoardSim();
  ZamrelBoardSim(const ZamrelBoardSim&) = delete;
  ZamrelBoardSim& operator=(const ZamrelBoardSim&) = delete;

  // Opens the pseudo-terminal, makes the link and starts the thread. False,
  // with the reason in `error`, when the terminal or the link cannot be made
  // or when start() or stop() was called before: a board runs once.
  bool start(std::string* error = nullptr);
  // Ends the thread and closes every descriptor. Idempotent. The recorded
  // state stays readable.
  void stop();

  // The slave side, e.g. "/dev/pts/7"; empty before start().
  std::string device_path() const;

  // Both return once the bytes are in the terminal. False when the board is
  // not running or has vanished, or when the host has left the terminal full
  // for a second (the bytes then stay queued).
  bool press_button();
  bool send_raw(const std::string& bytes);
  // Closes the board's side of the terminal and returns when it is closed:
  // the host's port hangs up and the name no longer opens. Nothing is written
  // afterwards. The terminal's number stays taken until stop().
  void vanish();

  // Every command received, in order, without its line feed.
  std::vector<std::string> received_commands() const;
  int command_count(const std::string& command) const;
  // True once `command` has been received `occurrences` times.
  bool wait_for_command(const std::string& command, double timeout_s, int occurrences = 1) const;
  int discover_count() const;
  int init_lines_sent() const;
  int data_lines_sent() const;
  // DATA lines of one sensor type handed to the terminal so far.
  int data_lines_sent(const std::string& type) const;
  // DATA lines not made because the host left the terminal full.
  int data_lines_dropped() const;
  // BTN lines of the button period or of a flood queued for the host so far.
  long button_lines_sent() const;
  // Bytes queued for the host and not yet in the terminal.
  std::uint64_t bytes_unwritten() const;
  bool streaming() const;
  bool vanished() const;
  std::string resolution() const;    // "FAST", "BALANCED", "BEST" or "EXTREME"
  std::string voltage_unit() const;  // "V" or "mV"
  std::string current_unit() const;  // "A" or "mA"
  // What the cell has given its load up to now (all zero without a cell).
  ZamrelSimCell::Delivered delivered() const;

 private:
  using Clock = ZamrelSimClock::Clock;

  void run();
  void run_cell_locked(Clock::time_point now);
  void handle_command_locked(const std::string& command, Clock::time_point now);
  void emit_readings_locked();
  void top_up_flood_locked();
  std::string init_line_locked() const;
  std::string reading_text_locked(const std::string& type, const ZamrelSimCircuit::Reading& base);
  void flush_out_locked();
  void close_pty_locked();
  void remove_link_locked();
  void wake_locked();
  bool queue_and_wait(const std::string& bytes);
  std::string eol() const;
  Clock::duration reading_period(const std::string& preset) const;

  const ZamrelBoardSimOptions options_;
  const std::shared_ptr<ZamrelSimClock> clock_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::mutex lifecycle_;           // serialises start() and stop()
  std::thread thread_;             // guarded by lifecycle_
  bool started_ = false;           // guarded by mutex_
  bool stop_requested_ = false;    // guarded by mutex_
  bool vanish_requested_ = false;  // guarded by mutex_
  bool vanished_ = false;          // guarded by mutex_
  bool thread_alive_ = false;      // guarded by mutex_
  std::string device_path_;        // guarded by mutex_
  bool link_made_ = false;         // guarded by mutex_
  int master_fd_ = -1;             // guarded by mutex_
  int slave_fd_ = -1;              // guarded by mutex_; held open until stop(), never read
  int wake_read_fd_ = -1;          // guarded by mutex_
  int wake_write_fd_ = -1;         // guarded by mutex_

  std::string in_partial_;                         // guarded by mutex_
  std::string out_;                                // guarded by mutex_
  std::uint64_t bytes_queued_ = 0;                 // guarded by mutex_
  std::uint64_t bytes_written_ = 0;                // guarded by mutex_
  std::vector<std::string> received_;              // guarded by mutex_
  int discover_count_ = 0;                         // guarded by mutex_
  int init_lines_sent_ = 0;                        // guarded by mutex_
  int data_lines_sent_ = 0;                        // guarded by mutex_
  std::vector<int> data_lines_by_type_;            // aligned with options_.types; guarded by mutex_
  int data_lines_dropped_ = 0;                     // guarded by mutex_
  long button_lines_sent_ = 0;                     // guarded by mutex_
  bool streaming_ = false;                         // guarded by mutex_
  std::string resolution_ = "FAST";                // guarded by mutex_
  Clock::duration period_;                         // guarded by mutex_
  bool millivolts_ = false;                        // guarded by mutex_
  bool milliamperes_ = true;                       // guarded by mutex_
  bool voltage_unit_commanded_ = false;            // a UNIT command set it; guarded by mutex_
  bool current_unit_commanded_ = false;            // guarded by mutex_
  std::optional<Clock::time_point> next_reading_;  // guarded by mutex_
  std::optional<Clock::time_point> next_button_;   // guarded by mutex_
  std::optional<Clock::time_point> vanish_at_;     // guarded by mutex_
  bool flooding_ = false;                          // guarded by mutex_
  std::size_t flood_next_type_ = 0;                // guarded by mutex_
  std::mt19937 rng_;                               // guarded by mutex_
  std::optional<ZamrelSimCell> cell_;              // guarded by mutex_
  std::optional<Clock::time_point> cell_ran_to_;   // set while the load runs; guarded by mutex_
};
