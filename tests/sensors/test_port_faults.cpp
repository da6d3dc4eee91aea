#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sensors/termios_serial_backend.h"
#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"

namespace {

// How another program claims a terminal for itself.
enum class Claim { tiocexcl, flock };

void PrintTo(Claim claim, std::ostream* os) { *os << (claim == Claim::tiocexcl ? "TIOCEXCL" : "flock"); }

// Another process that holds a terminal open and claims it, at 9600 baud of
// its own choosing. speed() asks it what its terminal is set to now.
class PortHolder {
 public:
  PortHolder(const std::string& path, Claim claim) {
    int ask[2], answer[2];
    if (::pipe(ask) != 0 || ::pipe(answer) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Only async-signal-safe calls from here: the parent has threads.
      ::close(ask[1]);
      ::close(answer[0]);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      termios tio{};
      const bool held = fd >= 0 && ::tcgetattr(fd, &tio) == 0 && ::cfsetispeed(&tio, B9600) == 0 &&
                        ::cfsetospeed(&tio, B9600) == 0 && ::tcsetattr(fd, TCSANOW, &tio) == 0 &&
                        (claim == Claim::tiocexcl ? ::ioctl(fd, TIOCEXCL) == 0 : ::flock(fd, LOCK_EX | LOCK_NB) == 0);
      char ready = held ? 'y' : 'n';
      if (::write(answer[1], &ready, 1) != 1 || !held) ::_exit(1);
      char byte;
      while (::read(ask[0], &byte, 1) == 1) {
        speed_t speed = ::tcgetattr(fd, &tio) == 0 ? ::cfgetispeed(&tio) : 0;
        if (::write(answer[1], &speed, sizeof speed) != static_cast<ssize_t>(sizeof speed)) break;
      }
      ::_exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
    char ready = 'n';
    if (::read(answer_, &ready, 1) != 1 || ready != 'y') throw std::runtime_error("the holder could not claim " + path);
  }
  ~PortHolder() {
    ::close(ask_);
    ::close(answer_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  speed_t speed() {
    char byte = '?';
    speed_t speed = 0;
    if (::write(ask_, &byte, 1) != 1 || ::read(answer_, &speed, sizeof speed) != static_cast<ssize_t>(sizeof speed)) {
      return 0;
    }
    return speed;
  }

 private:
  pid_t pid_ = -1;
  int ask_ = -1;
  int answer_ = -1;
};

// Scans through the production port list, as the application does: the
// platform's ports left out, the test's entries in ZAMREL_EXTRA_PORTS.
class PortFaults : public ::testing::Test {
 protected:
  // A new manager starts scanning the ports; the clock starts with it.
  ZamrelSerialManager& start_scan(const std::vector<std::string>& ports) {
    std::string extra;
    for (const auto& p : ports) extra += (extra.empty() ? "" : ":") + p;
    ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
    ::setenv("ZAMREL_EXTRA_PORTS", extra.c_str(), 1);
    managers.push_back(std::make_unique<ZamrelSerialManager>(app));
    app.scan_enables = 0;
    scan_start = monotonic_seconds();
    managers.back()->start_scan();
    return *managers.back();
  }
  // Seconds from the start of the scan to its end.
  double finish_scan() {
    EXPECT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30)) << "the scan did not finish";
    return monotonic_seconds() - scan_start;
  }
  double scan(const std::vector<std::string>& ports, ZamrelSerialManager*& into) {
    into = &start_scan(ports);
    return finish_scan();
  }
  double scan(const std::vector<std::string>& ports) { return scan(ports, manager); }

  std::vector<std::string> sensor_ids(ZamrelSerialManager& m) {
    std::vector<std::string> ids;
    for (const auto& s : m.get_sensors()) ids.push_back(s->uid);
    return ids;
  }

  void TearDown() override {
    for (auto& m : managers) m->wait_for_background_threads();
    ::unsetenv("ZAMREL_EXTRA_PORTS");
  }

  RecordingApp app;
  std::vector<std::unique_ptr<ZamrelSerialManager>> managers;
  ZamrelSerialManager* manager = nullptr;
  double scan_start = 0;
};

// A port that answers at once ends the scan within a second or two; one that
// is probed for the whole ten seconds keeps it going past 10 s.
constexpr double kWellBeforeTheSilentPortsTenSeconds = 8.0;

class BusyPort : public PortFaults, public ::testing::WithParamInterface<Claim> {};

// The claimed board is never probed: its holder's line settings stay as it
// set them, and it sees no DISCOVER. Root may open a terminal in spite of
// TIOCEXCL, so the claim has to be looked for, not left to open() to refuse.
TEST_P(BusyPort, IsSkippedAndTheOtherBoardsAreFound) {
  ZamrelBoardSimOptions held_options;
  held_options.uuid = "HELD";
  auto held = start_board(held_options);
  auto free = start_board();
  PortHolder holder(held->device_path(), GetParam());
  ASSERT_EQ(holder.speed(), B9600);

  const double took = scan({held->device_path(), free->device_path()});
  EXPECT_LT(took, kWellBeforeTheSilentPortsTenSeconds);
  EXPECT_EQ(sensor_ids(*manager), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"));
  EXPECT_EQ(held->discover_count(), 0);
  EXPECT_EQ(holder.speed(), B9600);
}

INSTANTIATE_TEST_SUITE_P(Claims, BusyPort, ::testing::Values(Claim::tiocexcl, Claim::flock),
                         [](const ::testing::TestParamInfo<Claim>& info) {
                           return std::string(info.param == Claim::tiocexcl ? "Tiocexcl" : "Flock");
                         });

// Two copies of the application on one machine: the second finds nothing of
// the first one's boards, so they never read each other's lines.
TEST_F(PortFaults, ASecondApplicationLeavesTheBoardsOfTheFirstAlone) {
  auto board = start_board();
  ZamrelSerialManager* first = nullptr;
  ZamrelSerialManager* second = nullptr;
  scan({board->device_path()}, first);
  ASSERT_EQ(sensor_ids(*first).size(), 2u);
  const double took = scan({board->device_path()}, second);
  EXPECT_LT(took, kWellBeforeTheSilentPortsTenSeconds);
  EXPECT_TRUE(sensor_ids(*second).empty());
  EXPECT_EQ(board->discover_count(), 1);

  // Once the first lets go (its next scan closes the port), the board is free.
  ZamrelSerialManager* third = nullptr;
  {
    ZamrelLinkReadGuard link(*first);
    for (const auto& entry : link.port_connections()) entry.second.serial->close();
  }
  scan({board->device_path()}, third);
  EXPECT_EQ(sensor_ids(*third).size(), 2u);
}

// Entries that are no terminal at all: each worker gives up at once, the
// board among them is found, and not one byte reaches the file or the FIFO.
TEST_F(PortFaults, EntriesThatAreNoTerminalAreNeverWrittenTo) {
  ScratchFolder folder;
  const std::string file = folder.file("regular");
  const std::string fifo = folder.file("fifo");
  const std::string dir = folder.file("dir");
  const std::string content = "a file that is no port\n";
  std::ofstream(file, std::ios::binary) << content;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::filesystem::create_directory(dir);
  // An mtime far in the past, so that any write would move it.
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, fifo.c_str(), long_ago, 0), 0);
  // A reader on the FIFO catches whatever would be written into it.
  const int fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo_reader, 0);
  auto board = start_board();

  const std::vector<std::string> ports = {file, fifo, dir, "/dev/zero", board->device_path()};
  const double took = scan(ports);
  EXPECT_LT(took, kWellBeforeTheSilentPortsTenSeconds);
  EXPECT_TRUE(
      app.has_log("Found 5 ports: " + file + ", " + fifo + ", " + dir + ", /dev/zero, " + board->device_path()));
  EXPECT_EQ(sensor_ids(*manager), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));

  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  for (const std::string& path : {file, fifo}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, long_ago[0].tv_sec) << path;
  }
  char byte;
  EXPECT_LE(::read(fifo_reader, &byte, 1), 0) << "something was written into the FIFO";
  ::close(fifo_reader);
}

// A board pulled out while its worker still waits for its INIT: the worker
// ends at the hang-up, and the scan ends with the other board.
TEST_F(PortFaults, BoardThatVanishesDuringTheScanEndsOnlyItsOwnWorker) {
  ZamrelBoardSimOptions late;
  late.uuid = "GONE";
  late.answer_from_discover = 3;
  auto leaving = start_board(late);
  auto staying = start_board();
  ZamrelSerialManager& m = start_scan({leaving->device_path(), staying->device_path()});
  ASSERT_TRUE(leaving->wait_for_command("DISCOVER!", 10.0));
  leaving->vanish();
  EXPECT_LT(finish_scan(), kWellBeforeTheSilentPortsTenSeconds);
  EXPECT_EQ(sensor_ids(m), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"));
}

}  // namespace
