/*
 * Writes the samples of a run to a text file while the run goes on. The constructor creates the
 * file, writes the header and a first pass of samples, then starts a detached thread. At each
 * interval that thread takes a pass from the tap under the mutex, and formats and writes it after
 * letting the mutex go. end() takes the last pass itself and leaves it in the shared state; the
 * thread writes it, closes the file and sets closed, which the destructor waits for.
 */
#include "recorder/zamrel_run_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recorder/zamrel_journal_format.h"

namespace {

std::timespec wall_clock_now() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// write may take fewer bytes than asked, so the loop goes on from what was sent; a signal that
// interrupts it (EINTR) is no failure.
bool write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Declarations and unit changes go out ahead of the samples, so a reader going from top to bottom
// knows a sensor before its first value in the pass.
void append_pass(std::string& out, const ZamrelTapPass& pass) {
  using namespace zamrel_journal;
  for (const auto& d : pass.declared) {
    out += "sensor," + field(d.id) + ',' + field(d.port) + ',' + field(d.unit) + '\n';
    out += "board unit," + field(d.id) + ',' + field(d.board_unit) + '\n';
  }
  for (const auto& u : pass.unit_changes) out += "board unit," + field(u.id) + ',' + field(u.board_unit) + '\n';
  for (const auto& s : pass.samples) {
    const std::string id = field(s.id) + ',';
    for (std::size_t i = 0; i < s.time.size(); ++i) {
      out += id;
      out += number(s.time[i]);
      out += ',';
      out += number(s.value[i]);
      out += '\n';
    }
  }
}

}  // namespace

// Shared by the journal object and its thread. log, fd and timing need no mutex, as they are set
// before the thread starts and not changed afterwards.
struct ZamrelRunJournal::State {
  State(ZamrelSerialManager& manager, Timing t) : tap(manager), timing(t) {}
  std::mutex mutex;
  std::condition_variable changed;
  ZamrelSampleTap tap;        // guarded by mutex
  bool ending = false;        // guarded by mutex
  bool closed = false;        // guarded by mutex
  ZamrelTapPass final_pass;   // guarded by mutex: what end() took
  std::uint64_t copied = 0;   // guarded by mutex
  std::function<void(std::string)> log;
  int fd = -1;
  Timing timing;
};

ZamrelRunJournal::ZamrelRunJournal(ZamrelSerialManager& manager, const std::string& folder,
                                   std::function<void(std::string)> log, Timing timing)
    : state_(std::make_shared<State>(manager, timing)) {
  state_->log = std::move(log);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::timespec start = wall_clock_now();
  const std::string stem = (std::filesystem::path(folder) / zamrel_journal::file_stamp(start)).string();
  int fd = -1;
  // O_EXCL makes open fail on a name that exists, so no earlier journal is overwritten: the stem
  // is tried plain, then with "_2" up to "_999". An error other than EEXIST would meet every name,
  // so it ends the search.
  for (int n = 1; n < 1000 && fd < 0; ++n) {
    path_ = stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".csv";
    fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error("Cannot create the run journal " + path_ + ": " + std::strerror(errno));
  ::flock(fd, LOCK_EX | LOCK_NB);
  const std::string header =
      zamrel_journal::first_line() + "start," + zamrel_journal::iso_local_time(start) + '\n';
  if (!write_all(fd, header)) {
    // Kept before close, which may change errno.
    const int err = errno;
    ::close(fd);
    throw std::runtime_error("Cannot write the run journal " + path_ + ": " + std::strerror(err));
  }
  state_->fd = fd;
  // The sensors of the run and the column headings come before any sample.
  ZamrelTapPass first = state_->tap.pass();
  std::string text;
  append_pass(text, first);
  text += "sensor,time (s),value\n";
  state_->copied += first.sample_count();
  write_all(fd, text);
  // The lambda's own copy of state_ keeps the mutex alive until run() has released it, even if the
  // destructor has returned by then.
  std::thread([this, state = state_] { run(); }).detach();
}

ZamrelRunJournal::~ZamrelRunJournal() {
  end();
  std::unique_lock<std::mutex> guard(state_->mutex);
  state_->changed.wait(guard, [&] { return state_->closed; });
}

// The last pass is taken under the same mutex as the writer's passes, so a sample goes into one or
// the other; ending then stops the writer from taking another.
void ZamrelRunJournal::end() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->final_pass = state_->tap.pass();
  state_->copied += state_->final_pass.sample_count();
  state_->ending = true;
  state_->changed.notify_all();
}

bool ZamrelRunJournal::wait_closed(double timeout_s) {
  std::unique_lock<std::mutex> guard(state_->mutex);
  return state_->changed.wait_for(guard, std::chrono::duration<double>(timeout_s), [&] { return state_->closed; });
}

std::uint64_t ZamrelRunJournal::samples() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->copied;
}

void ZamrelRunJournal::run() {
  State& s = *state_;
  using clock = std::chrono::steady_clock;
  const auto pass_interval = std::chrono::duration<double>(s.timing.pass_interval_s);
  const auto sync_interval = std::chrono::duration<double>(s.timing.sync_interval_s);
  auto last_sync = clock::now();
  bool failed = false;
  std::string text;
  auto put = [&](bool sync) {
    if (failed) return;
    // The sync is tried only if the write went through, so errno below belongs to the step that
    // failed.
    if ((!text.empty() && !write_all(s.fd, text)) || (sync && ::fdatasync(s.fd) != 0)) {
      failed = true;
      // Said once: the run goes on in memory, the journal stops where it is.
      s.log("[ERROR] The run journal " + path_ + " cannot be written: " + std::strerror(errno));
    }
    text.clear();
  };
  while (true) {
    ZamrelTapPass pass;
    bool ending = false;
    {
      std::unique_lock<std::mutex> guard(s.mutex);
      // The predicate is tested before waiting, so an end() that came while the thread was writing
      // is not missed.
      s.changed.wait_for(guard, pass_interval, [&] { return s.ending; });
      ending = s.ending;
      if (ending) {
        pass = std::move(s.final_pass);
      } else {
        pass = s.tap.pass();
        s.copied += pass.sample_count();
      }
    }
    append_pass(text, pass);
    if (ending) {
      text += "end," + zamrel_journal::iso_local_time(wall_clock_now()) + '\n';
      put(true);
      break;
    }
    // Tested once per pass: with passes of 0.2 s and an interval of 0.5 s, the sync falls on about
    // the third pass.
    const bool sync = clock::now() - last_sync >= sync_interval;
    put(sync);
    if (sync) last_sync = clock::now();
  }
  ::close(s.fd);
  std::lock_guard<std::mutex> guard(s.mutex);
  s.closed = true;
  s.changed.notify_all();
}
