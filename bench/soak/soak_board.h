#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// One simulated board in a process of its own, as a real board is outside
// the window's process. Its standard output goes to a log: the device path,
// every command with the time it came, and at the end how many DATA lines
// of each type it sent. It ends with its standard input, which this object holds.
class SoakBoard {
 public:
  // `args` are the simulator's options; --print-commands, --ignore-stdin and
  // --report-sent are added.
  SoakBoard(std::string sim_path, std::vector<std::string> args, std::string log_path);
  ~SoakBoard();
  SoakBoard(const SoakBoard&) = delete;
  SoakBoard& operator=(const SoakBoard&) = delete;

  // Starts the process and waits for its device path. False, with the
  // reason in `error`, when it does not come up.
  bool start(std::string& error);
  const std::string& device_path() const { return device_path_; }
  // Ends the process and reads its log. False, with the reason, when the
  // board did not report what it sent.
  bool finish(std::string& error);

  // After finish(): the time (seconds since the epoch) `command` first came
  // at or after `after` (a scan also ends with STOP, before the run).
  std::optional<double> command_time(const std::string& command, double after = 0) const;
  long sent(const std::string& type) const;
  long dropped() const { return dropped_; }
  long unwritten() const { return unwritten_; }

 private:
  std::string sim_path_;
  std::vector<std::string> args_;
  std::string log_path_;
  pid_t pid_ = -1;
  int stdin_write_ = -1;  // the board's standard input, held open while it runs
  std::string device_path_;
  std::vector<std::pair<double, std::string>> commands_;
  std::map<std::string, long> sent_;
  long dropped_ = 0;
  long unwritten_ = 0;
};
