#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/fuzz_bytes.h"
#include "sensors/serial_port.h"
#include "sensors/zamrel_clock.h"

// One thing a scripted device does, `at` seconds after the command that
// started its answer.
struct PortStep {
  enum class Kind {
    bytes,        // `bytes` arrive
    read_fails,   // the next in_waiting or read throws SerialError
    write_fails,  // the next write throws SerialError
    hang_up,      // gone for good: reads throw SerialHangup, everything else SerialError
    empty_read,   // the next read returns nothing although bytes are waiting
  };
  Kind kind = Kind::bytes;
  double at = 0.0;
  std::string bytes;
};
using PortAnswer = std::vector<PortStep>;

// The script of a fuzz input, as answers. Each step is one header byte, its
// top three bits the kind (0, 6 and 7 bytes, then a length byte and the
// bytes; 1 read fails, 2 write fails, 3 hang-up, 4 the next answer begins,
// 5 an empty read), its low five bits the delay after the previous step in
// tens of milliseconds.
std::vector<PortAnswer> read_port_script(FuzzBytes& in);

// A serial port whose device follows a script on a clock: the n-th write of
// `trigger` starts answer n, whose steps happen as the clock passes their
// times (steps of an earlier answer still due go on happening). It records
// everything the link did to it, for the checks of a fuzz target. Safe to use
// from several threads.
class ScriptedSerialPort : public SerialPort {
 public:
  struct Event {
    enum class Kind { write, read, discard, close } kind;
    double at;
    std::string bytes;  // written, handed out by a read, or thrown away
  };

  ScriptedSerialPort(ZamrelClock& clock, std::string trigger, std::vector<PortAnswer> answers);

  std::size_t in_waiting() override;
  std::string read(std::size_t count) override;
  std::string read_available(std::size_t limit) override;
  void reset_input_buffer() override;
  void write(const std::string& bytes) override;
  void flush() override;
  void close() override;

  std::vector<Event> events();
  bool hung_up();
  // The most calls of in_waiting in a row that failed (hang-ups aside).
  int longest_failing_run();

 private:
  void advance();  // caller holds mutex_
  void check_readable();
  std::string hand_out(std::size_t count);

  ZamrelClock& clock_;
  const std::string trigger_;
  const std::vector<PortAnswer> answers_;
  std::mutex mutex_;
  // Guarded by mutex_:
  std::size_t answers_started_ = 0;
  std::vector<std::pair<double, PortStep>> due_;  // in time order
  std::string waiting_;
  std::vector<Event> events_;
  bool read_fails_ = false, write_fails_ = false, empty_read_ = false;
  bool hung_up_ = false, closed_ = false;
  int failing_run_ = 0, longest_failing_run_ = 0;
};
