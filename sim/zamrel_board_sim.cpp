#include "sim/zamrel_board_sim.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

using Clock = ZamrelSimClock::Clock;

// A full terminal means nobody is reading; a real board's UART would lose
// those readings too, so they are dropped rather than piled up.
constexpr std::size_t kOutputLimit = 16 * 1024;
// A line this long without a line feed is garbage, not a command.
constexpr std::size_t kCommandLimit = 64 * 1024;
constexpr auto kMaxPollWait = std::chrono::milliseconds(5);
constexpr auto kDeliveryWait = std::chrono::seconds(1);

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

Clock::duration preset_period(const std::string& preset) {
  if (preset == "BALANCED") return seconds(1.0 / 1.2);
  if (preset == "BEST") return seconds(6.0);
  if (preset == "EXTREME") return seconds(13.0);
  return seconds(1.0 / 25.0);
}

std::string fixed(double value, int decimals) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, result.ptr);
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out;
}

bool equals_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The unit given for the first sensor of `type`, or empty.
std::string starting_unit(const ZamrelBoardSimOptions& options, const std::string& type) {
  for (std::size_t i = 0; i < options.types.size() && i < options.units.size(); ++i) {
    if (options.types[i] == type) return options.units[i];
  }
  return {};
}

bool set_nonblocking_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int fd_flags = ::fcntl(fd, F_GETFD);
  return fd_flags >= 0 && ::fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) == 0;
}

bool make_raw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string what_is(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a symbolic link";
}

// Makes `path` a symbolic link to `target`: a new link, or an existing one
// replaced in one step (a new link beside it renamed over it), so that a host
// opening the name finds the old board or the new one, never nothing. What
// is not a symbolic link is someone's file and is left alone.
bool point_link(const std::string& path, const std::string& target, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = "cannot look at the link path " + path + ": " + std::strerror(errno);
        return false;
      }
      if (::symlink(target.c_str(), path.c_str()) == 0) return true;
      if (errno == EEXIST) continue;  // made meanwhile: look at it again
      error = "cannot make the link " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) {
      error = "refusing to replace " + path + ": it is " + what_is(info.st_mode) +
              ", and only a symbolic link is replaced";
      return false;
    }
    const std::string beside = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::symlink(target.c_str(), beside.c_str()) != 0) {
      if (errno == EEXIST) continue;  // another board of this process at work on the same name
      error = "cannot make a link beside " + path + ": " + std::strerror(errno);
      return false;
    }
    if (::rename(beside.c_str(), path.c_str()) == 0) return true;
    const int err = errno;
    ::unlink(beside.c_str());
    error = "cannot replace the link " + path + ": " + std::strerror(err);
    return false;
  }
  error = "cannot make the link " + path + ": something else keeps changing it";
  return false;
}

}  // namespace

ZamrelBoardSim::ZamrelBoardSim(ZamrelBoardSimOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<ZamrelSteadySimClock>()),
      data_lines_by_type_(options_.types.size(), 0),
      period_(reading_period("FAST")),
      rng_(options_.seed) {
  if (options_.cell) cell_.emplace(*options_.cell);
  millivolts_ = equals_ignoring_case(starting_unit(options_, "Voltage"), "mV");
  std::string current = starting_unit(options_, "Current");
  milliamperes_ = !equals_ignoring_case(current, "A");
}

ZamrelBoardSim::~ZamrelBoardSim() { stop(); }

bool ZamrelBoardSim::start(std::string* error) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::unique_lock<std::mutex> lk(mutex_);
  if (started_ || stop_requested_) {
    set_error(error, "a board starts only once");
    return false;
  }

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    set_error(error, std::string("posix_openpt: ") + std::strerror(errno));
    return false;
  }
  char name[128] = {};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0 ||
      !set_nonblocking_cloexec(master) || !make_raw(master)) {
    set_error(error, std::string("cannot prepare the pseudo-terminal: ") + std::strerror(errno));
    ::close(master);
    return false;
  }
  // Without a slave descriptor of our own, every close by the host would
  // leave the master hung up (poll reports POLLHUP, read fails with EIO) until
  // the next open, and the terminal settings could be reset. Holding one open
  // lets the host close the port between scans like a real serial port.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Linux routes termios calls on the master to the slave; other systems may
  // not, and an echoing slave would turn the board's own lines into commands.
  if (slave < 0 || !make_raw(slave)) {
    set_error(error, std::string("cannot open ") + name + ": " + std::strerror(errno));
    if (slave >= 0) ::close(slave);
    ::close(master);
    return false;
  }
  int wake[2];
  if (::pipe(wake) != 0 || !set_nonblocking_cloexec(wake[0]) || !set_nonblocking_cloexec(wake[1])) {
    set_error(error, std::string("cannot make the wake pipe: ") + std::strerror(errno));
    ::close(slave);
    ::close(master);
    return false;
  }

  if (!options_.link_path.empty()) {
    std::string link_error;
    if (!point_link(options_.link_path, name, link_error)) {
      set_error(error, link_error);
      for (int fd : {wake[0], wake[1], slave, master}) ::close(fd);
      return false;
    }
    link_made_ = true;
  }

  master_fd_ = master;
  slave_fd_ = slave;
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];
  device_path_ = name;
  started_ = true;
  thread_alive_ = true;
  lk.unlock();

  try {
    thread_ = std::thread(&ZamrelBoardSim::run, this);
  } catch (const std::system_error& e) {
    lk.lock();
    thread_alive_ = false;
    remove_link_locked();
    close_fd(slave_fd_);
    close_fd(master_fd_);
    close_fd(wake_read_fd_);
    close_fd(wake_write_fd_);
    set_error(error, std::string("cannot start the board thread: ") + e.what());
    return false;
  }
  return true;
}

void ZamrelBoardSim::stop() {
  std::lock_guard<std::mutex> life(lifecycle_);
  {
    std::lock_guard<std::mutex> lk(mutex_);
    stop_requested_ = true;
    wake_locked();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lk(mutex_);
  remove_link_locked();
  close_fd(slave_fd_);
  close_fd(master_fd_);
  close_fd(wake_read_fd_);
  close_fd(wake_write_fd_);
  thread_alive_ = false;
  streaming_ = false;
  changed_.notify_all();
}

void ZamrelBoardSim::run() {
  std::unique_lock<std::mutex> lk(mutex_);
  if (options_.button_period_s > 0) next_button_ = clock_->now() + seconds(options_.button_period_s);
  char buf[4096];

  while (!stop_requested_ && !vanished_) {
    Clock::time_point now = clock_->now();
    if (vanish_requested_ || (vanish_at_ && now >= *vanish_at_)) {
      close_pty_locked();
      break;
    }
    if (next_reading_ && now >= *next_reading_) {
      emit_readings_locked();
      *next_reading_ += period_;
      // After a stall, carry on at the preset's rate instead of bursting.
      if (*next_reading_ <= now) *next_reading_ = now + period_;
    }
    if (next_button_ && now >= *next_button_) {
      const Clock::duration button_period = seconds(options_.button_period_s);
      // A stuck button's presses missed in a wait go out back to back; a
      // pressing hand after a stall carries on at its pace instead.
      const long due = options_.button_stuck ? 1 + (now - *next_button_) / button_period : 1;
      const std::string line = "BTN" + eol();
      for (long k = 0; k < due; ++k) out_ += line;
      bytes_queued_ += due * line.size();
      button_lines_sent_ += due;
      *next_button_ += due * button_period;
      if (*next_button_ <= now) *next_button_ = now + button_period;
    }
    if (flooding_) top_up_flood_locked();
    flush_out_locked();
    if (vanished_) break;

    std::optional<Clock::time_point> due;
    for (const auto& next : {next_reading_, next_button_, vanish_at_}) {
      if (next && (!due || *next < *due)) due = next;
    }
    const Clock::duration wait = std::min<Clock::duration>(kMaxPollWait, clock_->real_wait_until(due));
    auto wait_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{static_cast<time_t>(wait_ns / 1000000000), static_cast<long>(wait_ns % 1000000000)};

    pollfd fds[2] = {{master_fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0},
                     {wake_read_fd_, POLLIN, 0}};
    lk.unlock();
    int ready = ::ppoll(fds, 2, &timeout, nullptr);
    lk.lock();
    if (ready <= 0) continue;

    if (fds[1].revents & POLLIN) {
      while (::read(wake_read_fd_, buf, sizeof buf) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(master_fd_, buf, sizeof buf);
      if (n > 0) {
        in_partial_.append(buf, static_cast<std::size_t>(n));
        std::size_t begin = 0;
        for (std::size_t end; (end = in_partial_.find('\n', begin)) != std::string::npos; begin = end + 1) {
          std::string command = in_partial_.substr(begin, end - begin);
          received_.push_back(command);
          handle_command_locked(command, clock_->now());
        }
        in_partial_.erase(0, begin);
        if (in_partial_.size() > kCommandLimit) in_partial_.clear();
        changed_.notify_all();
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close_pty_locked();
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Cannot happen while our own slave descriptor is open; if the system
      // disagrees, treat the board as gone rather than spin on the event.
      close_pty_locked();
    }
  }

  thread_alive_ = false;
  changed_.notify_all();
}

void ZamrelBoardSim::handle_command_locked(const std::string& command, Clock::time_point now) {
  if (command == "DISCOVER!") {
    ++discover_count_;
    const bool after_ack = !options_.answer_after || options_.answer_after->command_count("ACK!") > 0;
    if (!options_.never_answer && discover_count_ >= options_.answer_from_discover && after_ack) {
      std::string line = init_line_locked() + eol();
      out_ += line;
      bytes_queued_ += line.size();
      ++init_lines_sent_;
    }
  } else if (command == "START!") {
    if (cell_ && !cell_ran_to_) cell_ran_to_ = now;
    streaming_ = true;
    flooding_ = options_.flood != ZamrelBoardSimOptions::Flood::none;
    if (options_.stream && !next_reading_) next_reading_ = now + period_;
    if (options_.vanish_after_s >= 0 && !vanish_at_) vanish_at_ = now + seconds(options_.vanish_after_s);
  } else if (command == "STOP!") {
    run_cell_locked(now);
    cell_ran_to_.reset();
    streaming_ = false;
    next_reading_.reset();
  } else if (command == "RES:FAST!" || command == "RES:BALANCED!" || command == "RES:BEST!" ||
             command == "RES:EXTREME!") {
    resolution_ = command.substr(4, command.size() - 5);
    period_ = reading_period(resolution_);
    // A new preset restarts the conversion, so the next reading comes one
    // new period from now.
    if (next_reading_) next_reading_ = now + period_;
  } else if (command == "UNIT:V!" || command == "UNIT:MV!") {
    millivolts_ = command == "UNIT:MV!";
    voltage_unit_commanded_ = true;
  } else if (command == "UNIT:A!" || command == "UNIT:MA!") {
    milliamperes_ = command == "UNIT:MA!";
    current_unit_commanded_ = true;
  }
}

void ZamrelBoardSim::emit_readings_locked() {
  // One look at the circuit for all lines of a reading: read apart, a busy
  // machine puts the voltage and the current of one reading off the line.
  ZamrelSimCircuit::Reading base{3.30, 120.0};
  if (cell_) {
    run_cell_locked(clock_->now());
    base = cell_->reading();
  } else if (options_.circuit) {
    base = options_.circuit->now();
  }
  for (std::size_t k = 0; k < options_.types.size(); ++k) {
    const std::string& type = options_.types[k];
    std::string line = "D;T:" + type + ";V:" + reading_text_locked(type, base) + "!" + eol();
    if (out_.size() + line.size() > kOutputLimit) {
      ++data_lines_dropped_;
      continue;
    }
    out_ += line;
    bytes_queued_ += line.size();
    ++data_lines_sent_;
    ++data_lines_by_type_[k];
  }
}

void ZamrelBoardSim::run_cell_locked(Clock::time_point now) {
  if (!cell_ || !cell_ran_to_ || now <= *cell_ran_to_) return;
  cell_->run_for(std::chrono::duration<double>(now - *cell_ran_to_).count());
  cell_ran_to_ = now;
}

void ZamrelBoardSim::top_up_flood_locked() {
  const ZamrelSimCircuit::Reading base{3.30, 120.0};
  while (out_.size() < kOutputLimit) {
    std::string line;
    if (options_.flood == ZamrelBoardSimOptions::Flood::button || options_.types.empty()) {
      line = "BTN" + eol();
      ++button_lines_sent_;
    } else {
      const std::size_t k = flood_next_type_++ % options_.types.size();
      line = "D;T:" + options_.types[k] + ";V:" + reading_text_locked(options_.types[k], base) + "!" + eol();
      ++data_lines_sent_;
      ++data_lines_by_type_[k];
    }
    out_ += line;
    bytes_queued_ += line.size();
  }
}

std::string ZamrelBoardSim::reading_text_locked(const std::string& type, const ZamrelSimCircuit::Reading& base) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  double jitter = options_.noise * gauss(rng_);
  if (type == "Voltage") {
    double volts = base.volts + 0.004 * jitter;
    return millivolts_ ? fixed(volts * 1000.0, 1) : fixed(volts, 4);
  }
  if (type == "Current") {
    double milliamps = base.milliamps + 1.5 * jitter;
    return milliamperes_ ? fixed(milliamps, 2) : fixed(milliamps / 1000.0, 5);
  }
  return fixed(1.0 + 0.01 * jitter, 3);
}

std::string ZamrelBoardSim::init_line_locked() const {
  if (!options_.init_line_override.empty()) return options_.init_line_override;
  std::string line = "I;UUID:" + options_.uuid + ";T:" + join(options_.types);
  if (!options_.units.empty()) {
    // A board reports the units it is set to now, so a later scan learns of
    // a unit change made before it.
    std::vector<std::string> units = options_.units;
    for (std::size_t i = 0; i < units.size() && i < options_.types.size(); ++i) {
      const bool as_written_v = options_.units_as_written && !voltage_unit_commanded_;
      const bool as_written_i = options_.units_as_written && !current_unit_commanded_;
      if (options_.types[i] == "Voltage" && !as_written_v) units[i] = millivolts_ ? "mV" : "V";
      if (options_.types[i] == "Current" && !as_written_i) units[i] = milliamperes_ ? "mA" : "A";
    }
    line += ";U:" + join(units);
  }
  return line + "!";
}

void ZamrelBoardSim::flush_out_locked() {
  std::uint64_t before = bytes_written_;
  while (!out_.empty() && master_fd_ >= 0) {
    ssize_t n = ::write(master_fd_, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      bytes_written_ += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      close_pty_locked();
    }
  }
  if (bytes_written_ != before) changed_.notify_all();
}

void ZamrelBoardSim::close_pty_locked() {
  // A pulled board measures nothing more, so its load counts no further.
  run_cell_locked(clock_->now());
  cell_ran_to_.reset();
  // Closing the master hangs the terminal up and takes its name away, like a
  // pulled adapter. The slave descriptor stays until stop(): it keeps the
  // terminal's number taken, so that the next board made on this machine (in
  // a test running beside this one) is not given the same name, which a host
  // still probing this board's name would then open, lock and talk to.
  close_fd(master_fd_);
  // An adapter's fixed name goes with it when it is pulled.
  remove_link_locked();
  vanished_ = true;
  streaming_ = false;
  out_.clear();
  next_reading_.reset();
  next_button_.reset();
  vanish_at_.reset();
  flooding_ = false;
  changed_.notify_all();
}

void ZamrelBoardSim::remove_link_locked() {
  if (!link_made_) return;
  link_made_ = false;
  // A board started on the same name since owns the link now. (One that
  // takes it over between this look and the unlink loses it: boards handed
  // one name at the same instant are a test's own race.)
  char target[PATH_MAX];
  const ssize_t n = ::readlink(options_.link_path.c_str(), target, sizeof target);
  if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == device_path_) ::unlink(options_.link_path.c_str());
}

void ZamrelBoardSim::wake_locked() {
  if (wake_write_fd_ < 0) return;
  char byte = 1;
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  [[maybe_unused]] ssize_t ignored = ::write(wake_write_fd_, &byte, 1);
}

bool ZamrelBoardSim::queue_and_wait(const std::string& bytes) {
  std::unique_lock<std::mutex> lk(mutex_);
  if (!thread_alive_ || vanished_ || stop_requested_) return false;
  out_ += bytes;
  bytes_queued_ += bytes.size();
  std::uint64_t target = bytes_queued_;
  wake_locked();
  changed_.wait_for(lk, kDeliveryWait, [&] { return bytes_written_ >= target || vanished_ || !thread_alive_; });
  return bytes_written_ >= target && !vanished_;
}

bool ZamrelBoardSim::press_button() { return queue_and_wait("BTN" + eol()); }

bool ZamrelBoardSim::send_raw(const std::string& bytes) { return queue_and_wait(bytes); }

void ZamrelBoardSim::vanish() {
  std::unique_lock<std::mutex> lk(mutex_);
  if (!thread_alive_) return;
  vanish_requested_ = true;
  wake_locked();
  changed_.wait(lk, [&] { return vanished_ || !thread_alive_; });
}

std::string ZamrelBoardSim::eol() const { return options_.crlf ? "\r\n" : "\n"; }

ZamrelBoardSim::Clock::duration ZamrelBoardSim::reading_period(const std::string& preset) const {
  return options_.rate_hz > 0 ? seconds(1.0 / options_.rate_hz) : preset_period(preset);
}

std::string ZamrelBoardSim::device_path() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return device_path_;
}

std::vector<std::string> ZamrelBoardSim::received_commands() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return received_;
}

int ZamrelBoardSim::command_count(const std::string& command) const {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(std::count(received_.begin(), received_.end(), command));
}

bool ZamrelBoardSim::wait_for_command(const std::string& command, double timeout_s, int occurrences) const {
  std::unique_lock<std::mutex> lk(mutex_);
  return changed_.wait_for(lk, std::chrono::duration<double>(timeout_s),
                           [&] { return std::count(received_.begin(), received_.end(), command) >= occurrences; });
}

int ZamrelBoardSim::discover_count() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return discover_count_;
}

int ZamrelBoardSim::init_lines_sent() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return init_lines_sent_;
}

int ZamrelBoardSim::data_lines_sent() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return data_lines_sent_;
}

int ZamrelBoardSim::data_lines_sent(const std::string& type) const {
  std::lock_guard<std::mutex> lk(mutex_);
  int sent = 0;
  for (std::size_t k = 0; k < options_.types.size(); ++k) {
    if (options_.types[k] == type) sent += data_lines_by_type_[k];
  }
  return sent;
}

int ZamrelBoardSim::data_lines_dropped() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return data_lines_dropped_;
}

long ZamrelBoardSim::button_lines_sent() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return button_lines_sent_;
}

std::uint64_t ZamrelBoardSim::bytes_unwritten() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return bytes_queued_ - bytes_written_;
}

bool ZamrelBoardSim::streaming() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return streaming_;
}

bool ZamrelBoardSim::vanished() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return vanished_;
}

std::string ZamrelBoardSim::resolution() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return resolution_;
}

std::string ZamrelBoardSim::voltage_unit() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return millivolts_ ? "mV" : "V";
}

std::string ZamrelBoardSim::current_unit() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return milliamperes_ ? "mA" : "A";
}

ZamrelSimCell::Delivered ZamrelBoardSim::delivered() const {
  std::lock_guard<std::mutex> lk(mutex_);
  if (!cell_) return {};
  if (!cell_ran_to_) return cell_->delivered();
  ZamrelSimCell now = *cell_;
  now.run_for(std::chrono::duration<double>(clock_->now() - *cell_ran_to_).count());
  return now.delivered();
}
