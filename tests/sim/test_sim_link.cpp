#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The simulator program with a link of the test's, as a test bench starts a
// board it will unplug: standard input is not its lifeline here.
class SimProgram {
 public:
  SimProgram(const ScratchFolder& folder, const std::string& name, std::vector<std::string> args)
      : out_(folder.file(name + ".out")), err_(folder.file(name + ".err")) {
    args.push_back("--ignore-stdin");
    process_ = std::make_unique<ChildProcess>(ZAMREL_SIM_PROGRAM, args, std::map<std::string, std::string>{}, out_,
                                              err_);
  }

  // The terminal it printed, once it has; empty when it did not in time.
  std::string device_path() {
    poll_until([&] { return read_bytes(out_).find('\n') != std::string::npos; }, 30);
    const std::string out = read_bytes(out_);
    return out.substr(0, out.find('\n'));
  }
  bool running() { return process_->wait(0) == -1; }
  int end(int signal_number = SIGTERM) {
    process_->signal(signal_number);
    return process_->wait(30);
  }
  int status() { return process_->wait(30); }
  std::string error_text() const { return read_bytes(err_); }

 private:
  std::string out_;
  std::string err_;
  std::unique_ptr<ChildProcess> process_;
};

// What a host that opens `path` as a serial port and sends DISCOVER reads
// back: the first line, or nothing when none comes (or the port will not open).
std::optional<std::string> discover_through(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  const std::string command = "DISCOVER!\n";
  std::string line;
  if (::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 50) <= 0 || !(pfd.revents & POLLIN)) continue;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (line.find('\n') == std::string::npos) return std::nullopt;
  return line.substr(0, line.find('\n') + 1);
}

std::string link_target(const std::string& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

bool exists_at_all(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)) || fs::exists(path); }

TEST(SimLink, PointsAtTheBoardsTerminalUntilTheBoardEnds) {
  ScratchFolder folder;
  const std::string link = folder.file("bench-port-1");
  SimProgram board(folder, "a1", {"--uuid", "A1", "--units", "mV,A", "--link", link});
  const std::string device = board.device_path();
  ASSERT_FALSE(device.empty()) << board.error_text();
  EXPECT_EQ(link_target(link), device);
  EXPECT_EQ(discover_through(link), "I;UUID:A1;T:Voltage,Current;U:mV,A!\n");

  EXPECT_EQ(board.end(SIGTERM), 0) << board.error_text();
  EXPECT_FALSE(exists_at_all(link));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"a1.err", "a1.out"}));
}

// The adapter pulled mid-run: the board's name goes while the program lives on.
TEST(SimLink, GoesWhenTheBoardVanishes) {
  ScratchFolder folder;
  const std::string link = folder.file("bench-port-1");
  SimProgram board(folder, "a1", {"--uuid", "A1", "--vanish-after", "0", "--link", link});
  ASSERT_FALSE(board.device_path().empty()) << board.error_text();
  const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "START!\n", 7), 7);
  EXPECT_TRUE(poll_until([&] { return !exists_at_all(link); }, 30));
  ::close(fd);
  EXPECT_TRUE(board.running());
  EXPECT_EQ(board.end(SIGINT), 0);
}

// Unplugged and another board plugged in on the same name: while the first
// still runs, after it was killed (its link left behind), after it ended.
TEST(SimLink, ALaterBoardTakesTheNameOver) {
  ScratchFolder folder;
  const std::string link = folder.file("bench-port-1");
  auto first = std::make_unique<SimProgram>(folder, "a1", std::vector<std::string>{"--uuid", "A1", "--link", link});
  ASSERT_FALSE(first->device_path().empty()) << first->error_text();

  SimProgram second(folder, "b2", {"--uuid", "B2", "--types", "Voltage", "--units", "V", "--link", link});
  const std::string second_device = second.device_path();
  ASSERT_FALSE(second_device.empty()) << second.error_text();
  EXPECT_EQ(link_target(link), second_device);
  EXPECT_EQ(discover_through(link), "I;UUID:B2;T:Voltage;U:V!\n");
  // The first board's end leaves the name to the board that has it now.
  EXPECT_EQ(first->end(SIGTERM), 0);
  first.reset();
  EXPECT_EQ(link_target(link), second_device);
  EXPECT_EQ(discover_through(link), "I;UUID:B2;T:Voltage;U:V!\n");

  // Killed, a board cannot tidy up: its link stays, pointing at nothing.
  EXPECT_EQ(second.end(SIGKILL), 128 + SIGKILL);
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  SimProgram third(folder, "c3", {"--uuid", "C3", "--link", link});
  const std::string third_device = third.device_path();
  ASSERT_FALSE(third_device.empty()) << third.error_text();
  EXPECT_EQ(link_target(link), third_device);
  EXPECT_EQ(discover_through(link), "I;UUID:C3;T:Voltage,Current;U:V,mA!\n");
  EXPECT_EQ(third.end(SIGTERM), 0);
  EXPECT_FALSE(exists_at_all(link));

  SimProgram fourth(folder, "d4", {"--uuid", "D4", "--link", link});
  ASSERT_FALSE(fourth.device_path().empty()) << fourth.error_text();
  EXPECT_EQ(discover_through(link), "I;UUID:D4;T:Voltage,Current;U:V,mA!\n");
  EXPECT_EQ(fourth.end(SIGTERM), 0);
  EXPECT_FALSE(exists_at_all(link));
  // No link made beside the name was left behind.
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"a1.err", "a1.out", "b2.err", "b2.out", "c3.err", "c3.out", "d4.err", "d4.out"}));
}

// A file or a folder at the path is someone's: left as it was, the board not started.
TEST(SimLink, RefusesToReplaceAnythingButALink) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* named;
  };
  const Case cases[] = {
      {"a regular file", [](const std::string& path) { write_bytes(path, "notes"); }, "a regular file"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder.file("bench-port-1");
    c.make(path);
    SimProgram board(folder, "a1", {"--link", path});
    EXPECT_EQ(board.status(), 1);
    const std::string error = board.error_text();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    if (fs::is_regular_file(path)) EXPECT_EQ(read_bytes(path), "notes");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a1.err", "a1.out", "bench-port-1"}));
  }
}

}  // namespace

namespace {

// The program's cell, run by a host for a while: what it says it delivered
// is the load's current over the time between START and STOP.
TEST(SimProgramCell, ReportsWhatItsCellDelivered) {
  ScratchFolder folder;
  SimProgram sim(folder, "cell", {"--cell", "50", "--load-steps", "360:1", "--report-delivered", "--rate", "50"});
  const std::string path = sim.device_path();
  ASSERT_FALSE(path.empty()) << sim.error_text();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  auto send = [&](const std::string& command) {
    ASSERT_EQ(::write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
  };
  std::string received;
  auto read_some = [&] {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    return received;
  };
  send("START!\n");
  EXPECT_TRUE(poll_until([&] { return read_some().find("T:Current;V:360.") != std::string::npos; }, 30));
  send("STOP!\n");
  ::close(fd);
  ASSERT_EQ(sim.end(), 0);

  const std::string out = read_bytes(folder.file("cell.out"));
  const std::size_t at = out.find("delivered mAh:");
  ASSERT_NE(at, std::string::npos) << out;
  double mah = 0, mwh = 0, seconds = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "delivered mAh:%lf mWh:%lf s:%lf", &mah, &mwh, &seconds), 3) << out;
  EXPECT_GT(seconds, 0.02);
  EXPECT_NEAR(mah, 360 * seconds / 3600.0, 1e-6);
  EXPECT_GT(mwh, mah * (4.2 - 0.054 - 0.01));
  EXPECT_LT(mwh, mah * (4.2 - 0.054 + 0.001));
}

TEST(SimProgramCell, RefusesACellItCannotMake) {
  ScratchFolder folder;
  const std::vector<std::vector<std::string>> bad = {{"--cell", "0"},
                                                     {"--cell", "-5"},
                                                     {"--cell", "5", "--circuit"},
                                                     {"--cell-ohm", "0.1"},
                                                     {"--cell", "5", "--cell-ohm", "-1"},
                                                     {"--load-steps", "100:2,"},
                                                     {"--load-steps", "100"}};
  for (std::size_t k = 0; k < bad.size(); ++k) {
    SimProgram sim(folder, "bad" + std::to_string(k), bad[k]);
    EXPECT_EQ(sim.status(), 2) << bad[k][0];
    EXPECT_NE(sim.error_text().find("Usage"), std::string::npos) << bad[k][0];
  }
}

}  // namespace
