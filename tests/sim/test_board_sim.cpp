#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/zamrel_board_sim.h"
#include "support/fake_sim_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The host's end, opened the way an application opens a serial port, with
// nothing of the project's own serial code in between.
class HostPort {
 public:
  explicit HostPort(const std::string& path) {
    // O_NOCTTY keeps the port from becoming the test's controlling terminal. With O_NONBLOCK a
    // read returns at once, so the waiting is done by poll, which can time out.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A failed open leaves fd_ at -1, which callers find out through is_open().
    if (fd_ < 0) return;
    // Raw mode turns off echo, line editing and the translation of CR and LF, so the tests compare
    // the bytes as the board wrote them.
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  ~HostPort() { close(); }
  // The object owns the descriptor; a copy would close it a second time.
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor lets a test close the port early and the destructor run close()
    // again without effect.
    fd_ = -1;
  }

  void send(const std::string& command) {
    std::string bytes = command + "\n";
    // A failed ASSERT returns from send() alone: the test is marked as failed but carries on. A
    // short write counts as a failure too.
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next line with its line ending, or nullopt when none is complete
  // within the time-out.
  std::optional<std::string> read_line(milliseconds timeout) {
    // Fixed once for the whole call, so a line that trickles in piece by piece cannot stretch the
    // time-out.
    Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
      // The buffer is searched before any waiting, so a line that has already arrived is returned
      // even when the time-out is zero or negative.
      std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end + 1);
        buffer_.erase(0, end + 1);
        return line;
      }
      // Time-out, hang-up and read error all end up as nullopt here; sees_hang_up is the call that
      // tells a lost board from a quiet one.
      if (!fill_until(deadline)) return std::nullopt;
    }
  }

  // The next `count` lines, or those that came when the time-out passed
  // first: as many readings as a check needs, however slowly they come.
  std::vector<std::string> lines_until(std::size_t count, milliseconds timeout) {
    std::vector<std::string> lines;
    Clock::time_point deadline = Clock::now() + timeout;
    while (lines.size() < count) {
      auto line = read_line(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
      if (!line) break;
      lines.push_back(*line);
    }
    return lines;
  }

  // Every line the terminal holds now, without waiting for more: all that
  // the board wrote before it took a command it was seen to take, whenever
  // this thread gets round to reading it.
  std::vector<std::string> lines_written() {
    for (;;) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) break;
      char buf[512];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos; buffer_.erase(0, end + 1)) {
      lines.push_back(buffer_.substr(0, end + 1));
    }
    return lines;
  }

  // True once the port reports that the board's side is gone.
  bool sees_hang_up(milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      pollfd pfd{fd_, POLLIN, 0};
      // Waits in slices of 10 ms, so the deadline is looked at again even when the port stays
      // silent.
      if (::poll(&pfd, 1, 10) > 0) {
        if (pfd.revents & POLLHUP) return true;
        char byte;
        // Pending data is read and thrown away byte by byte until the hang-up shows, so readings
        // left in the terminal are lost to a later read_line. End of file and EIO both count as a
        // hang-up.
        ssize_t n = ::read(fd_, &byte, 1);
        if (n == 0 || (n < 0 && errno == EIO)) return true;
      }
    }
    return false;
  }

 private:
  bool fill_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    // A negative time-out would make poll wait without limit. The cast cuts off fractions, so less
    // than a millisecond left already counts as over.
    if (left <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    // When data and a hang-up are reported together the data is still read; a hang-up without data
    // ends the wait.
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0 || !(pfd.revents & POLLIN)) return false;
    char buf[512];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    // One read may bring several lines or part of one; read_line does the cutting.
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
};

// True once the terminal's input holds at least `bytes` bytes for a host to
// read, looked at through a descriptor of its own that changes no setting.
bool terminal_holds_input(const std::string& path, int bytes, milliseconds timeout) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const Clock::time_point deadline = Clock::now() + timeout;
  int waiting = 0;
  while ((::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < bytes) && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ::close(fd);
  return waiting >= bytes;
}

struct Reading {
  std::string type;
  double value;
};

// Parses "D;T:<type>;V:<number>!\n" strictly, so a malformed line fails.
std::optional<Reading> parse_data_line(const std::string& line) {
  const std::string prefix = "D;T:";
  std::size_t sep = line.find(";V:");
  // rfind with position 0 looks at the start of the line alone, so this is a "starts with" test. A
  // line ending in "\r\n" fails the comparison below, as its last two bytes are not "!\n".
  if (line.rfind(prefix, 0) != 0 || sep == std::string::npos || line.size() < 3 ||
      line.compare(line.size() - 2, 2, "!\n") != 0) {
    return std::nullopt;
  }
  // For "D;T:Voltage;V:3.301!\n" the prefix is 4 long and sep is 11, so the type is the 7
  // characters from 4 on, and the number runs from 14 up to 19. A matched prefix cannot contain
  // ";V:", so the subtraction does not wrap.
  Reading reading{line.substr(prefix.size(), sep - prefix.size()), 0.0};
  const char* begin = line.data() + sep + 3;
  const char* end = line.data() + line.size() - 2;
  // from_chars ignores the locale and skips no blanks. It stops at the first character that does
  // not fit, so the check on ptr is what rejects "3.3x".
  auto result = std::from_chars(begin, end, reading.value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return reading;
}

std::vector<double> values_of(const std::vector<std::string>& lines, const std::string& type) {
  std::vector<double> values;
  for (const std::string& line : lines) {
    auto reading = parse_data_line(line);
    // Lines of the other type are checked as well; a malformed one fails the test but does not
    // stop the count.
    EXPECT_TRUE(reading) << "not a DATA line: " << line;
    if (reading && reading->type == type) values.push_back(reading->value);
  }
  return values;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  // An empty list gives 0.0 instead of a division by zero, so a caller that divides by the mean
  // has to check it first.
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

class BoardSimTest : public ::testing::Test {
 protected:
  void open_board(ZamrelBoardSimOptions options = {}) {
    // The old board goes away here while the old host port is still open; that port is closed when
    // host_ is replaced below.
    board_ = std::make_unique<ZamrelBoardSim>(std::move(options));
    std::string error;
    ASSERT_TRUE(board_->start(&error)) << error;
    host_ = std::make_unique<HostPort>(board_->device_path());
    ASSERT_TRUE(host_->is_open()) << board_->device_path();
  }

  // A board whose time stands at 0 until the test runs it on with clock_:
  // what it makes in a stretch of its time is then exact.
  void open_board_on_fake_clock(ZamrelBoardSimOptions options = {}) {
    clock_ = std::make_shared<FakeSimClock>();
    options.clock = clock_;
    open_board(std::move(options));
  }

  std::shared_ptr<FakeSimClock> clock_;
  // Members are destroyed in reverse order, so the host's port closes before the board goes.
  std::unique_ptr<ZamrelBoardSim> board_;
  std::unique_ptr<HostPort> host_;
};

TEST_F(BoardSimTest, DiscoverAnswersWithTheInitLineTheOptionsDescribe) {
  struct Case {
    const char* name;
    ZamrelBoardSimOptions options;
    std::string expected;
  };
  ZamrelBoardSimOptions crlf;
  crlf.crlf = true;
  ZamrelBoardSimOptions no_units;
  no_units.units.clear();
  ZamrelBoardSimOptions voltage_in_millivolts;
  voltage_in_millivolts.uuid = "A1";
  voltage_in_millivolts.types = {"Voltage"};
  voltage_in_millivolts.units = {"mV"};
  ZamrelBoardSimOptions as_written;
  as_written.units = {"kV", "\xc2\xb5" "A"};
  as_written.units_as_written = true;
  ZamrelBoardSimOptions override_line;
  override_line.init_line_override = "I;T:Voltage;caf\xc3\xa9!";
  const std::vector<Case> cases = {
      {"default", {}, "I;UUID:B7E2;T:Voltage,Current;U:V,mA!\n"},
      {"crlf", crlf, "I;UUID:B7E2;T:Voltage,Current;U:V,mA!\r\n"},
      {"no units", no_units, "I;UUID:B7E2;T:Voltage,Current!\n"},
      {"voltage only", voltage_in_millivolts, "I;UUID:A1;T:Voltage;U:mV!\n"},
      {"override", override_line, "I;T:Voltage;caf\xc3\xa9!\n"},
      {"units as written", as_written, "I;UUID:B7E2;T:Voltage,Current;U:kV,\xc2\xb5" "A!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_board(c.options);
    host_->send("DISCOVER!");
    EXPECT_EQ(host_->read_line(milliseconds(10000)), c.expected);
    host_->send("ACK!");
    ASSERT_TRUE(board_->wait_for_command("ACK!", 10.0));
    EXPECT_EQ(host_->read_line(milliseconds(150)), std::nullopt) << "ACK must get no answer";
    EXPECT_EQ(board_->received_commands(), (std::vector<std::string>{"DISCOVER!", "ACK!"}));
  }
}

TEST_F(BoardSimTest, AnswersFromTheNthDiscoverOn) {
  ZamrelBoardSimOptions options;
  options.answer_from_discover = 3;
  open_board(options);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    host_->send("DISCOVER!");
    ASSERT_TRUE(board_->wait_for_command("DISCOVER!", 10.0, attempt));
    // An answer is waited for; no answer, a while.
    auto line = host_->read_line(milliseconds(attempt < 3 ? 200 : 10000));
    if (attempt < 3) {
      EXPECT_EQ(line, std::nullopt);
    } else {
      EXPECT_EQ(line, "I;UUID:B7E2;T:Voltage,Current;U:V,mA!\n");
    }
  }
  EXPECT_EQ(board_->discover_count(), 4);
  EXPECT_EQ(board_->init_lines_sent(), 2);
}

TEST_F(BoardSimTest, AnswersOnlyOnceTheBoardItFollowsHasItsAck) {
  open_board();
  ZamrelBoardSimOptions options;
  options.uuid = "C0FFEE";
  // A bare pointer to the fixture's board, which must outlive this one; it does, since the local
  // board is destroyed before the fixture's members.
  options.answer_after = board_.get();
  ZamrelBoardSim second(options);
  ASSERT_TRUE(second.start());
  HostPort second_host(second.device_path());
  ASSERT_TRUE(second_host.is_open());

  second_host.send("DISCOVER!");
  ASSERT_TRUE(second.wait_for_command("DISCOVER!", 5.0));
  EXPECT_EQ(second.init_lines_sent(), 0);
  host_->send("DISCOVER!");
  ASSERT_TRUE(board_->wait_for_command("DISCOVER!", 5.0));
  // There is no pause after the wait, so this relies on the board having counted its INIT by the
  // time it makes the command known.
  EXPECT_EQ(board_->init_lines_sent(), 1);
  second_host.send("DISCOVER!");
  ASSERT_TRUE(second.wait_for_command("DISCOVER!", 5.0, 2));
  EXPECT_EQ(second.init_lines_sent(), 0) << "an INIT of the first board is not enough";

  host_->send("ACK!");
  ASSERT_TRUE(board_->wait_for_command("ACK!", 5.0));
  // The same command as before; the ACK to the first board is all that has changed.
  second_host.send("DISCOVER!");
  EXPECT_EQ(second_host.read_line(milliseconds(5000)), "I;UUID:C0FFEE;T:Voltage,Current;U:V,mA!\n");
}

TEST_F(BoardSimTest, StartStreamsPlausibleReadingsAtTheFastRateUntilStop) {
  open_board_on_fake_clock();
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  // 25 readings in the second after START, the last one on its end, each
  // giving one line per sensor.
  ASSERT_TRUE(clock_->run_to(1.0));
  std::vector<std::string> lines = host_->lines_until(50, milliseconds(10000));
  std::vector<double> volts = values_of(lines, "Voltage");
  std::vector<double> milliamps = values_of(lines, "Current");
  EXPECT_EQ(volts.size(), 25u);
  EXPECT_EQ(milliamps.size(), 25u);
  EXPECT_EQ(board_->data_lines_sent(), 50);
  for (double v : volts) EXPECT_NEAR(v, 3.30, 0.05);
  for (double i : milliamps) EXPECT_NEAR(i, 120.0, 15.0);
  EXPECT_TRUE(board_->streaming());

  host_->send("STOP!");
  ASSERT_TRUE(board_->wait_for_command("STOP!", 10.0));
  ASSERT_TRUE(clock_->run_to(2.0));
  EXPECT_EQ(board_->data_lines_sent(), 50) << "a reading after STOP";
  EXPECT_TRUE(host_->lines_written().empty());
  EXPECT_FALSE(board_->streaming());
}

TEST_F(BoardSimTest, BalancedPresetSlowsTheReadings) {
  open_board_on_fake_clock();
  host_->send("RES:BALANCED!");
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  EXPECT_EQ(board_->resolution(), "BALANCED");
  // At 1.2 Hz a reading every 0.8333 s, the first one that long after START.
  ASSERT_TRUE(clock_->run_to(0.833));
  EXPECT_EQ(board_->data_lines_sent(), 0);
  EXPECT_TRUE(host_->lines_written().empty());
  ASSERT_TRUE(clock_->run_to(1.666));
  std::vector<std::string> lines = host_->lines_until(2, milliseconds(10000));
  EXPECT_EQ(values_of(lines, "Voltage").size(), 1u);
  EXPECT_EQ(values_of(lines, "Current").size(), 1u);
  EXPECT_EQ(board_->data_lines_sent(), 2);
  ASSERT_TRUE(clock_->run_to(1.667));
  EXPECT_EQ(board_->data_lines_sent(), 4);
}

TEST_F(BoardSimTest, RateOverridesEveryPreset) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 200;
  open_board_on_fake_clock(options);
  host_->send("RES:EXTREME!");
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  EXPECT_EQ(board_->resolution(), "EXTREME");
  // 200 readings a second instead of one every 13 s: 100 in half a second.
  ASSERT_TRUE(clock_->run_to(0.5));
  std::vector<std::string> lines = host_->lines_until(200, milliseconds(10000));
  EXPECT_EQ(values_of(lines, "Voltage").size(), 100u);
  EXPECT_EQ(values_of(lines, "Current").size(), 100u);
  EXPECT_EQ(board_->data_lines_sent(), 200);
}

// What the board says it sent is what the host receives, line for line and
// type by type; readings made while the host leaves the terminal full are
// counted apart, as dropped.
TEST_F(BoardSimTest, CountsTheDataLinesItSendsByTypeAndThoseItDrops) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 20000;
  open_board(options);
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  // Not reading until the terminal is full and a reading is dropped, however
  // long a slow machine takes to fill it at this rate.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (board_->data_lines_dropped() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  host_->send("STOP!");
  ASSERT_TRUE(board_->wait_for_command("STOP!", 10.0));
  // Read until the board has nothing left to write and the terminal is empty.
  std::vector<std::string> lines;
  const auto read_all_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool all_written = false; !all_written && std::chrono::steady_clock::now() < read_all_by;) {
    all_written = board_->bytes_unwritten() == 0;  // before the read, so that the read gets the last of it
    const std::vector<std::string> more = host_->lines_written();
    lines.insert(lines.end(), more.begin(), more.end());
    if (!all_written) std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_GT(board_->data_lines_dropped(), 0);
  EXPECT_EQ(board_->bytes_unwritten(), 0u);
  EXPECT_EQ(static_cast<int>(values_of(lines, "Voltage").size()), board_->data_lines_sent("Voltage"));
  EXPECT_EQ(static_cast<int>(values_of(lines, "Current").size()), board_->data_lines_sent("Current"));
  EXPECT_EQ(board_->data_lines_sent("Voltage") + board_->data_lines_sent("Current"), board_->data_lines_sent());
  EXPECT_EQ(board_->data_lines_sent("Power"), 0);
}

TEST_F(BoardSimTest, UnitCommandsRescaleLaterReadingsAndTheNextInitLine) {
  ZamrelBoardSimOptions options;
  options.noise = 0.5;
  open_board(options);
  host_->send("START!");
  std::vector<std::string> before = host_->lines_until(20, milliseconds(10000));

  host_->send("UNIT:MV!");
  host_->send("UNIT:A!");
  ASSERT_TRUE(board_->wait_for_command("UNIT:A!", 10.0));
  // Lines already in flight still carry the old units.
  host_->lines_written();
  std::vector<std::string> after = host_->lines_until(20, milliseconds(10000));

  double volts = mean(values_of(before, "Voltage"));
  double millivolts = mean(values_of(after, "Voltage"));
  double milliamps = mean(values_of(before, "Current"));
  double amps = mean(values_of(after, "Current"));
  ASSERT_GT(volts, 0.0);
  ASSERT_GT(amps, 0.0);
  EXPECT_NEAR(millivolts / volts, 1000.0, 10.0);
  EXPECT_NEAR(milliamps / amps, 1000.0, 30.0);
  EXPECT_EQ(board_->voltage_unit(), "mV");
  EXPECT_EQ(board_->current_unit(), "A");

  host_->send("STOP!");
  ASSERT_TRUE(board_->wait_for_command("STOP!", 10.0));
  host_->lines_written();  // readings made before STOP
  host_->send("DISCOVER!");
  EXPECT_EQ(host_->read_line(milliseconds(10000)), "I;UUID:B7E2;T:Voltage,Current;U:mV,A!\n");
}

TEST_F(BoardSimTest, ReadingsKeepTheDecimalPointUnderACommaLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name)) {
      switched = true;
      break;
    }
  }
  if (!switched) GTEST_SKIP() << "no comma-decimal locale installed";
  open_board();
  host_->send("START!");
  std::vector<std::string> lines = host_->lines_until(8, milliseconds(10000));
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.find(','), std::string::npos) << line;
  values_of(lines, "Voltage");
}

TEST_F(BoardSimTest, ButtonLinesOnDemandAndPeriodically) {
  open_board();
  ASSERT_TRUE(board_->press_button());
  EXPECT_EQ(host_->read_line(milliseconds(10000)), "BTN\n");

  // A press every 0.1 s from start(), the one on the hold's time included.
  ZamrelBoardSimOptions periodic;
  periodic.button_period_s = 0.1;
  periodic.crlf = true;
  open_board_on_fake_clock(periodic);
  ASSERT_TRUE(clock_->run_to(0.399));
  EXPECT_EQ(board_->button_lines_sent(), 3);
  ASSERT_TRUE(clock_->run_to(0.4));
  EXPECT_EQ(board_->button_lines_sent(), 4);
  std::vector<std::string> lines = host_->lines_until(4, milliseconds(10000));
  EXPECT_EQ(lines, std::vector<std::string>(4, "BTN\r\n"));
  EXPECT_TRUE(host_->lines_written().empty());
}

// At 2000 presses a second, half a second in which the board's thread got no
// processor: a stuck button sends the thousand presses it missed at once, so
// its count keeps up; a pressing hand sends one and carries on at its pace.
TEST_F(BoardSimTest, AStuckButtonMakesUpThePressesOfAStall) {
  struct Case {
    bool stuck;
    long after_stall;  // presses by 0.5 s
    long after_run;    // by 0.6 s, the 200 of the tenth of a second added
  };
  for (const Case& c : {Case{true, 1000, 1200}, Case{false, 1, 201}}) {
    SCOPED_TRACE(c.stuck ? "stuck" : "pressed");
    ZamrelBoardSimOptions options;
    options.button_period_s = 1.0 / 2000;
    options.button_stuck = c.stuck;
    open_board_on_fake_clock(options);
    ASSERT_TRUE(clock_->run_to(0.0));  // the first press is planned before the stall
    ASSERT_TRUE(clock_->stall_to(0.5));
    EXPECT_EQ(board_->button_lines_sent(), c.after_stall);
    ASSERT_TRUE(clock_->run_to(0.6));
    EXPECT_EQ(board_->button_lines_sent(), c.after_run);
    // However slowly the terminal takes them, every press arrives.
    const std::vector<std::string> lines = host_->lines_until(c.after_run, milliseconds(20000));
    EXPECT_EQ(lines, std::vector<std::string>(c.after_run, "BTN\n"));
    EXPECT_TRUE(host_->lines_written().empty());
  }
}

// A flooding board keeps the terminal full from its first START on, and
// STOP does not end it; nothing comes before START.
TEST_F(BoardSimTest, AFloodFillsTheTerminalFromStartWhateverStopSays) {
  struct Case {
    ZamrelBoardSimOptions::Flood flood;
    const char* prefix;
  };
  for (const Case& c : {Case{ZamrelBoardSimOptions::Flood::button, "BTN\n"}, Case{ZamrelBoardSimOptions::Flood::data, "D;T:"}}) {
    SCOPED_TRACE(c.prefix);
    ZamrelBoardSimOptions options;
    options.flood = c.flood;
    options.stream = false;
    open_board(options);
    EXPECT_EQ(host_->read_line(milliseconds(150)), std::nullopt);
    host_->send("START!");
    const std::vector<std::string> during = host_->lines_until(20000, milliseconds(20000));
    host_->send("STOP!");
    ASSERT_TRUE(board_->wait_for_command("STOP!", 10.0));
    host_->lines_written();
    const std::vector<std::string> after = host_->lines_until(20000, milliseconds(20000));
    for (const auto* lines : {&during, &after}) {
      ASSERT_EQ(lines->size(), 20000u);
      for (const std::string& line : *lines) ASSERT_EQ(line.rfind(c.prefix, 0), 0u) << line;
    }
    if (c.flood == ZamrelBoardSimOptions::Flood::button) {
      EXPECT_GE(board_->button_lines_sent(), 40000);
    } else {
      EXPECT_GE(board_->data_lines_sent("Voltage"), 20000);
      EXPECT_GE(board_->data_lines_sent("Current"), 20000);
    }
  }
}

TEST_F(BoardSimTest, InjectedBytesArriveUntouchedWhileStreamingIsOff) {
  ZamrelBoardSimOptions options;
  options.stream = false;
  open_board_on_fake_clock(options);
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  EXPECT_TRUE(board_->streaming());
  ASSERT_TRUE(clock_->run_to(1.0));
  EXPECT_EQ(board_->data_lines_sent(), 0);
  EXPECT_TRUE(host_->lines_written().empty());

  // A cooked terminal would turn the CR into a line feed or echo the bytes.
  const std::string raw =
      "\xff\xfe"
      "D;T:Voltage;V:1!\r\rX\n";
  ASSERT_TRUE(board_->send_raw(raw));
  EXPECT_EQ(host_->read_line(milliseconds(10000)), raw);
  EXPECT_EQ(board_->received_commands(), std::vector<std::string>{"START!"});
}

TEST_F(BoardSimTest, PortClosedBetweenScansKeepsTheBoardUntilItVanishes) {
  board_ = std::make_unique<ZamrelBoardSim>();
  ASSERT_TRUE(board_->start());
  // Before any host has set the port up, only the board's own settings
  // decide whether the terminal echoes its lines back to it as commands:
  // the line must be through the terminal's line discipline before the
  // first host opens the port and makes it raw.
  ASSERT_TRUE(board_->press_button());
  ASSERT_TRUE(terminal_holds_input(board_->device_path(), 4, milliseconds(10000)))
      << "the BTN line never reached the terminal's input";
  {
    HostPort first_scan(board_->device_path());
    ASSERT_TRUE(first_scan.is_open());
    EXPECT_EQ(first_scan.read_line(milliseconds(10000)), "BTN\n");
    first_scan.send("DISCOVER!");
    EXPECT_EQ(first_scan.read_line(milliseconds(10000)), "I;UUID:B7E2;T:Voltage,Current;U:V,mA!\n");
  }
  // A hang-up left by the close would reach the board at its next look at
  // the terminal, which a press makes it take before the next host opens.
  ASSERT_TRUE(board_->press_button()) << "the board took the host's close for a hang-up";
  HostPort second_scan(board_->device_path());
  ASSERT_TRUE(second_scan.is_open());
  EXPECT_EQ(second_scan.read_line(milliseconds(10000)), "BTN\n");
  second_scan.send("DISCOVER!");
  EXPECT_EQ(second_scan.read_line(milliseconds(10000)), "I;UUID:B7E2;T:Voltage,Current;U:V,mA!\n");
  EXPECT_EQ(board_->received_commands(), (std::vector<std::string>{"DISCOVER!", "DISCOVER!"}));

  board_->vanish();
  EXPECT_TRUE(board_->vanished());
  EXPECT_TRUE(second_scan.sees_hang_up(milliseconds(10000)));
  EXPECT_FALSE(board_->press_button());
}

// A host that probes a vanished board's name again, after closing its port
// (a rescan), must find nothing there: neither the old board nor another
// board made since, in this program or one running beside it.
TEST_F(BoardSimTest, AVanishedBoardsNameGoesToNoOtherBoardWhileItLives) {
  open_board();
  const std::string name = board_->device_path();
  board_->vanish();
  ASSERT_TRUE(host_->sees_hang_up(milliseconds(10000)));
  host_->close();

  EXPECT_LT(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
  EXPECT_EQ(errno, ENOENT);
  ZamrelBoardSim next;
  ASSERT_TRUE(next.start());
  EXPECT_NE(next.device_path(), name);
}

TEST_F(BoardSimTest, VanishesTheSetTimeAfterStart) {
  ZamrelBoardSimOptions options;
  options.vanish_after_s = 0.3;
  open_board_on_fake_clock(options);
  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  // Seven readings, at 40 to 280 ms, before the board goes.
  ASSERT_TRUE(clock_->run_to(0.299));
  EXPECT_FALSE(board_->vanished());
  EXPECT_TRUE(board_->streaming());
  EXPECT_EQ(host_->lines_until(14, milliseconds(10000)).size(), 14u);

  clock_->hold_at(0.3);
  EXPECT_TRUE(host_->sees_hang_up(milliseconds(10000)));
  EXPECT_TRUE(board_->vanished());
  EXPECT_FALSE(board_->streaming());
  EXPECT_EQ(board_->data_lines_sent(), 14);
}

}  // namespace

namespace {

TEST(SimCircuit, VoltageFallsAlongTheSourceLineAsTheLoadSwings) {
  ZamrelSimCircuitOptions options;
  options.period_s = 8.0;
  const ZamrelSimCircuit circuit(options);
  double lowest = 1e9, highest = 0;
  // 32 samples, 0.25 s apart, cover one full period.
  for (double t = 0; t < 8.0; t += 0.25) {
    const ZamrelSimCircuit::Reading r = circuit.at(t);
    const double load = circuit.load_ohm(t);
    EXPECT_GE(load, options.load_min_ohm - 1e-9);
    EXPECT_LE(load, options.load_max_ohm + 1e-9);
    // The source's internal resistance takes its share of the voltage: at 340 mA, 4.7 ohm drop 1.6
    // V and leave 3.4 V of 5 V. The same 340 mA through a 10 ohm load also give 3.4 V, as the next
    // check demands.
    EXPECT_NEAR(r.volts, options.emf_v - options.internal_ohm * r.milliamps / 1000.0, 1e-12);
    EXPECT_NEAR(r.volts, r.milliamps / 1000.0 * load, 1e-12);  // Ohm's law at the load
    lowest = std::min(lowest, r.milliamps);
    highest = std::max(highest, r.milliamps);
  }
  // One swing sweeps the current from about 80 mA to about 394 mA.
  EXPECT_LT(lowest, 5.0 / (4.7 + 55.0) * 1000.0);
  // Loads of 55 and 10 ohm draw 5 / 59.7 = 84 mA and 5 / 14.7 = 340 mA. The samples need not hit
  // the ends of the swing, so these limits lie inside it.
  EXPECT_GT(highest, 5.0 / (4.7 + 10.0) * 1000.0);
}

TEST_F(BoardSimTest, BoardsOnOneCircuitReadIt) {
  ZamrelSimCircuitOptions circuit_options;
  circuit_options.period_s = 2.0;
  ZamrelBoardSimOptions options;
  options.noise = 0;
  options.circuit = std::make_shared<const ZamrelSimCircuit>(circuit_options);
  open_board(options);
  host_->send("START!");
  // A second of the circuit's time: 25 readings of each.
  const std::vector<std::string> lines = host_->lines_until(50, milliseconds(10000));
  const std::vector<double> volts = values_of(lines, "Voltage");
  const std::vector<double> milliamps = values_of(lines, "Current");
  ASSERT_GE(volts.size(), 10u);
  ASSERT_GE(milliamps.size(), volts.size() - 1);
  double lowest = 1e9, highest = 0;
  for (std::size_t k = 0; k + 1 < volts.size() && k < milliamps.size(); ++k) {
    // Each reading's pair lies on the source line, up to the printed digits.
    EXPECT_NEAR(volts[k], 5.0 - 4.7 * milliamps[k] / 1000.0, 2e-4) << k;
    lowest = std::min(lowest, milliamps[k]);
    highest = std::max(highest, milliamps[k]);
  }
  EXPECT_GT(highest - lowest, 20.0);  // the load moved during the second
}

}  // namespace

namespace {

TEST(SimLoadSteps, ParsesSchedulesAndRefusesWhatIsNotOne) {
  struct Case {
    const char* text;
    std::vector<ZamrelSimLoadStep> steps;  // empty: refused
  };
  const Case cases[] = {
      {"100:2,500:2", {{100, 2}, {500, 2}}},
      {"0:0.5", {{0, 0.5}}},
      {"1200.5:0.25,0:1,300:3", {{1200.5, 0.25}, {0, 1}, {300, 3}}},
      {"", {}},
      {"100", {}},
      {"100:", {}},
      {":2", {}},
      {"100:2,", {}},
      {"-5:2", {}},
      {"100:0", {}},
      {"100:-1", {}},
      {"100000.1:1", {}},
      {"nan:1", {}},
      {"100:inf", {}},
      {"100:2;500:2", {}},
      {"1e2:2", {{100, 2}}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<ZamrelSimLoadSteps> load = ZamrelSimLoadSteps::parse(c.text, &error);
    if (c.steps.empty()) {
      EXPECT_FALSE(load) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(load) << c.text << ": " << error;
    ASSERT_EQ(load->steps().size(), c.steps.size()) << c.text;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(load->steps()[k].milliamps, c.steps[k].milliamps) << c.text;
      EXPECT_EQ(load->steps()[k].seconds, c.steps[k].seconds) << c.text;
    }
  }
  std::string many;
  for (int k = 0; k < 1001; ++k) many += (k ? ",1:1" : "1:1");
  EXPECT_FALSE(ZamrelSimLoadSteps::parse(many));
}

TEST(SimCell, TheOpenCircuitVoltageFallsFromFullToEmptyThroughItsKnee) {
  EXPECT_DOUBLE_EQ(ZamrelSimCell::open_circuit_volts(0.0), 4.2);
  EXPECT_DOUBLE_EQ(ZamrelSimCell::open_circuit_volts(1.0), 3.0);
  EXPECT_DOUBLE_EQ(ZamrelSimCell::open_circuit_volts(-1.0), 4.2);
  EXPECT_DOUBLE_EQ(ZamrelSimCell::open_circuit_volts(2.0), 3.0);
  double before = 5.0;
  for (int k = 0; k <= 1000; ++k) {
    const double v = ZamrelSimCell::open_circuit_volts(k / 1000.0);
    EXPECT_LT(v, before) << k;
    before = v;
  }
  // The knee: the last tenth falls five times as steeply as the middle half.
  const double middle = ZamrelSimCell::open_circuit_volts(0.25) - ZamrelSimCell::open_circuit_volts(0.75);
  const double last = ZamrelSimCell::open_circuit_volts(0.9) - ZamrelSimCell::open_circuit_volts(1.0);
  EXPECT_GT(last / 0.1, 5 * middle / 0.5);
}

// A cell at a steady load: the charge is the current times the time until it
// is empty, the energy the area under the terminal voltage, and then nothing.
TEST(SimCell, DeliversItsCapacityAndThenNoCurrent) {
  ZamrelSimCellOptions options;
  options.capacity_mah = 5.0;
  options.internal_ohm = 0.1;
  options.load = ZamrelSimLoadSteps({{500, 1}});
  ZamrelSimCell cell(options);
  EXPECT_NEAR(cell.reading().volts, 4.2 - 0.05, 1e-12);
  EXPECT_EQ(cell.reading().milliamps, 500);

  // In slices that do not meet the steps' edges, as a board's readings fall.
  double mwh_walk = 0.0;
  double v_before = cell.reading().volts;
  for (int k = 0; k < 1000; ++k) {
    cell.run_for(0.0173);
    if (cell.empty()) break;
    mwh_walk += 0.5 * (v_before + cell.reading().volts) * 500 * 0.0173 / 3600.0;
    v_before = cell.reading().volts;
  }
  ASSERT_FALSE(cell.empty());
  EXPECT_NEAR(cell.delivered().mah, 500 * 17.3 / 3600.0, 1e-9);
  EXPECT_NEAR(cell.delivered().mwh, mwh_walk, 1e-4 * mwh_walk);

  cell.run_for(100.0);  // 36 s empties it
  EXPECT_TRUE(cell.empty());
  EXPECT_NEAR(cell.delivered().mah, 5.0, 1e-9);
  EXPECT_NEAR(cell.delivered().seconds, 117.3, 1e-6);
  EXPECT_EQ(cell.reading().milliamps, 0);
  EXPECT_DOUBLE_EQ(cell.reading().volts, 3.0);
  // The mean of the curve (about 3.68 V) less the drop of 50 mV.
  const double mean_volts = cell.delivered().mwh / cell.delivered().mah;
  EXPECT_GT(mean_volts, 3.6);
  EXPECT_LT(mean_volts, 3.7);
}

TEST(SimCell, ASteadySourceKeepsItsVoltageAlongTheStepsAndNeverEmpties) {
  ZamrelSimCellOptions options;
  options.emf_v = 5.0;
  options.internal_ohm = 4.7;
  options.load = ZamrelSimLoadSteps({{100, 1}, {300, 1}});
  ZamrelSimCell cell(options);
  EXPECT_NEAR(cell.reading().volts, 5.0 - 0.47, 1e-12);
  cell.run_for(1.5);
  EXPECT_EQ(cell.reading().milliamps, 300);
  EXPECT_NEAR(cell.reading().volts, 5.0 - 1.41, 1e-12);
  cell.run_for(998.5);  // 500 periods of 2 s
  EXPECT_FALSE(cell.empty());
  EXPECT_NEAR(cell.delivered().mah, 200.0 * 1000 / 3600.0, 1e-6);
  const double mws = 500 * ((5.0 - 0.47) * 100 + (5.0 - 1.41) * 300);
  EXPECT_NEAR(cell.delivered().mwh, mws / 3600.0, 1e-6);
}

// The load runs from START to STOP only, and the readings are the cell's at
// the schedule's time.
TEST_F(BoardSimTest, ACellsLoadRunsFromStartToStop) {
  ZamrelBoardSimOptions options;
  options.noise = 0;
  options.rate_hz = 10;
  ZamrelSimCellOptions cell;
  cell.capacity_mah = 1000.0;
  cell.internal_ohm = 0.2;
  cell.load = ZamrelSimLoadSteps({{100, 0.23}, {600, 0.4}});
  options.cell = cell;
  open_board_on_fake_clock(options);
  ASSERT_TRUE(clock_->run_to(5.0));  // at rest before START
  EXPECT_EQ(board_->delivered().seconds, 0.0);

  host_->send("START!");
  ASSERT_TRUE(board_->wait_for_command("START!", 10.0));
  ASSERT_TRUE(clock_->run_to(6.0));
  // Ten readings, at 0.1 to 1.0 s of the load: 100 mA until 0.23 s, 600
  // until 0.63, 100 until 0.86, then 600 again.
  const std::vector<std::string> lines = host_->lines_until(20, milliseconds(10000));
  const std::vector<double> volts = values_of(lines, "Voltage");
  const std::vector<double> milliamps = values_of(lines, "Current");
  ASSERT_EQ(milliamps.size(), 10u);
  ASSERT_EQ(volts.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    const double expected = k < 2 ? 100 : k < 6 ? 600 : k < 8 ? 100 : 600;
    EXPECT_NEAR(milliamps[k], expected, 0.005) << k;
    EXPECT_NEAR(volts[k], 4.2 - 0.2 * expected / 1000.0, 5e-4) << k;
  }
  EXPECT_NEAR(board_->delivered().seconds, 1.0, 1e-6);

  host_->send("STOP!");
  ASSERT_TRUE(board_->wait_for_command("STOP!", 10.0));
  ASSERT_TRUE(clock_->run_to(9.0));
  const ZamrelSimCell::Delivered delivered = board_->delivered();
  EXPECT_NEAR(delivered.seconds, 1.0, 1e-6);
  EXPECT_NEAR(delivered.mah, (100 * 0.23 + 600 * 0.4 + 100 * 0.23 + 600 * 0.14) / 3600.0, 1e-9);
}

}  // namespace
