/*
 * Runs one simulated board as a child process and reads its log. start() spawns the simulator and
 * takes the terminal's path from the log's first line; finish() ends the child and parses the log
 * into the counts and command times that sent() and command_time() look up, so those need finish()
 * first. A positive pid_ means a child still to be reaped.
 */
#include "bench/soak/soak_board.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

SoakBoard::SoakBoard(std::string sim_path, std::vector<std::string> args, std::string log_path)
    : sim_path_(std::move(sim_path)), args_(std::move(args)), log_path_(std::move(log_path)) {
  args_.insert(args_.end(), {"--print-commands", "--report-sent"});
}

SoakBoard::~SoakBoard() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stdin_write_ >= 0) ::close(stdin_write_);
}

bool SoakBoard::start(std::string& error) {
  // The board ends at the end of its standard input: should the soak die,
  // its boards go with it.
  int input[2];
  // Close-on-exec keeps boards spawned later from inheriting this write end, which would hold this
  // board's input open after the parent died. The dup2 copy on standard input survives the exec.
  if (::pipe2(input, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  stdin_write_ = input[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(sim_path_.data());
  for (std::string& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, sim_path_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  // posix_spawn returns its error number instead of setting errno. Clearing pid_ keeps the
  // destructor from signalling a process that never started.
  if (spawned != 0) {
    pid_ = -1;
    error = sim_path_ + ": " + std::strerror(spawned);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream log(log_path_);
    std::string line;
    // Reaching end of file means the line has no newline yet, so a half-written path is left for
    // the next turn.
    if (std::getline(log, line) && !log.eof() && line.rfind("/dev/", 0) == 0) {
      device_path_ = line;
      return true;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      error = "the simulator ended at once; see " + log_path_;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "no device path from the simulator within 10 s; see " + log_path_;
  return false;
}

bool SoakBoard::finish(std::string& error) {
  // Waiting for the exit before opening the log means everything the board wrote on SIGTERM is
  // there to read.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::ifstream log(log_path_);
  bool reported = false;
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "sent") {
      reported = true;
      // "sent Voltage:1200 dropped:3" stores 1200 under Voltage and 3 in dropped_; a word without
      // a colon is skipped.
      for (std::string item; words >> item;) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = item.substr(0, colon);
        const long count = std::stol(item.substr(colon + 1));
        if (key == "dropped") {
          dropped_ = count;
        } else if (key == "unwritten") {
          unwritten_ = count;
        } else {
          sent_[key] = count;
        }
      }
    } else if (!first.empty() && first[0] >= '0' && first[0] <= '9') {
      // A line such as "12.5 STOP!" becomes the pair (12.5, "STOP!").
      std::string command;
      words >> command;
      commands_.emplace_back(std::stod(first), command);
    }
  }
  if (!reported) error = "the simulator did not report what it sent; see " + log_path_;
  return reported;
}

std::optional<double> SoakBoard::command_time(const std::string& command, double after) const {
  for (const auto& [time, name] : commands_) {
    if (name == command && time >= after) return time;
  }
  return std::nullopt;
}

long SoakBoard::sent(const std::string& type) const {
  auto it = sent_.find(type);
  // A type absent from the report also gives 0.
  return it == sent_.end() ? 0 : it->second;
}
