#include "recorder/zamrel_run_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recorder/zamrel_journal_format.h"
#include "runfile/zamrel_file_map.h"
#include "runfile/zamrel_run_file_format.h"
#include "runfile/zamrel_run_file_writer.h"

namespace {

std::timespec wall_clock_now() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool write_at(int fd, const ZamrelRunFileWriter::Write& w) {
  std::size_t sent = 0;
  while (sent < w.bytes.size()) {
    const ssize_t n = ::pwrite(fd, w.bytes.data() + sent, w.bytes.size() - sent, static_cast<off_t>(w.offset + sent));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the writes in order, syncing where a write must reach the disk
// before the next, and syncs at the end.
bool write_all(int fd, const std::vector<ZamrelRunFileWriter::Write>& writes) {
  for (const ZamrelRunFileWriter::Write& w : writes) {
    if (!write_at(fd, w)) return false;
    if (w.sync_after && ::fdatasync(fd) != 0) return false;
  }
  return ::fdatasync(fd) == 0;
}

// What the tap copied, as the writer's records: declarations and unit
// changes before the samples of the same pass, its lost and found events
// and marks after them.
void write_pass(ZamrelRunFileWriter& writer, std::map<std::string, std::size_t>& numbers, const ZamrelTapPass& pass) {
  for (const auto& d : pass.declared) {
    numbers[d.id] = writer.sensor(ZamrelRunSensor{d.uuid, d.type, d.port, d.unit, d.board_unit});
  }
  for (const auto& u : pass.unit_changes) writer.board_unit(numbers.at(u.id), u.board_unit);
  for (const auto& s : pass.samples) writer.samples(numbers.at(s.id), s.time.data(), s.value.data(), s.time.size());
  for (const auto& e : pass.events) {
    writer.event(ZamrelRunEvent{e.kind == ZamrelBoardEvent::Kind::found, e.time, e.uuid, e.port});
  }
  for (const ZamrelMark& m : pass.marks) writer.mark(ZamrelRunMark{m.time, m.text});
}

}  // namespace

struct ZamrelRunJournal::State {
  State(ZamrelSerialManager& m, Timing t) : manager(m), tap(m), timing(t) {}
  ZamrelSerialManager& manager;
  std::mutex mutex;
  std::condition_variable changed;
  ZamrelSampleTap tap;        // guarded by mutex
  bool ending = false;        // guarded by mutex
  bool closed = false;        // guarded by mutex
  std::string how;            // guarded by mutex: how the run ended
  std::vector<ZamrelRunTotals> totals;  // guarded by mutex: each board's figures at the end
  ZamrelTapPass final_pass;   // guarded by mutex: what end() took
  // Captures, marks and events not yet handed to the writer; guarded by mutex.
  std::vector<std::function<void(ZamrelRunFileWriter&)>> queued;
  bool pass_now = false;      // guarded by mutex: a pass is asked for before the next seal
  std::uint64_t copied = 0;   // guarded by mutex
  std::function<void(std::string)> log;
  int fd = -1;
  Timing timing;
  // The writer thread's own, once it runs.
  std::unique_ptr<ZamrelRunFileWriter> writer;
  std::map<std::string, std::size_t> numbers;  // sensor id to its number in the file
  std::uint64_t written = 0;                   // the end of the furthest write made
};

namespace {

// A full extent is a history block.
static_assert(zamrel_run_file::kExtentSamples == ZamrelBlockList<double>::kBlockSize);

std::uint64_t end_of(const std::vector<ZamrelRunFileWriter::Write>& writes, std::uint64_t end) {
  for (const ZamrelRunFileWriter::Write& w : writes) end = std::max<std::uint64_t>(end, w.offset + w.bytes.size());
  return end;
}

}  // namespace

ZamrelRunJournal::ZamrelRunJournal(ZamrelSerialManager& manager, const std::string& folder,
                                   std::function<void(std::string)> log, Timing timing)
    : state_(std::make_shared<State>(manager, timing)) {
  state_->log = std::move(log);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::timespec start = wall_clock_now();
  const std::string stem = (std::filesystem::path(folder) / zamrel_journal::file_stamp(start)).string();
  int fd = -1;
  for (int n = 1; n < 1000 && fd < 0; ++n) {
    path_ = stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + zamrel_run_file::kExtension;
    // Read as well as written: the histories map what it holds.
    fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error("Cannot create the run journal " + path_ + ": " + std::strerror(errno));
  ::flock(fd, LOCK_EX | LOCK_NB);
  state_->writer = std::make_unique<ZamrelRunFileWriter>(ZamrelRunFileWriter::Start{
      zamrel_journal::iso_local_time(start), program_invocation_short_name, ZAMREL_VERSION});
  // The sensors of the run come before any sample.
  ZamrelTapPass first = state_->tap.pass();
  write_pass(*state_->writer, state_->numbers, first);
  state_->writer->seal();
  state_->copied += first.sample_count();
  const std::vector<ZamrelRunFileWriter::Write> first_writes = state_->writer->take();
  state_->written = end_of(first_writes, 0);
  if (!write_all(fd, first_writes)) {
    const int err = errno;
    ::close(fd);
    throw std::runtime_error("Cannot write the run journal " + path_ + ": " + std::strerror(err));
  }
  state_->fd = fd;
  std::thread([this, state = state_] { run(); }).detach();
}

ZamrelRunJournal::~ZamrelRunJournal() {
  end();
  std::unique_lock<std::mutex> guard(state_->mutex);
  state_->changed.wait(guard, [&] { return state_->closed; });
}

void ZamrelRunJournal::capture(const ZamrelRunCapture& capture) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->queued.push_back([capture](ZamrelRunFileWriter& w) { w.capture(capture); });
  state_->changed.notify_all();
}

void ZamrelRunJournal::write_marks_now() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->pass_now = true;
  state_->changed.notify_all();
}

void ZamrelRunJournal::event(const ZamrelRunEvent& event) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->queued.push_back([event](ZamrelRunFileWriter& w) { w.event(event); });
  state_->changed.notify_all();
}

void ZamrelRunJournal::resolution(const ZamrelRunResolution& resolution) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->queued.push_back([resolution](ZamrelRunFileWriter& w) { w.resolution(resolution); });
  state_->changed.notify_all();
}

void ZamrelRunJournal::end(const std::string& how, std::vector<ZamrelRunTotals> totals) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->final_pass = state_->tap.pass();
  state_->copied += state_->final_pass.sample_count();
  state_->how = how;
  state_->totals = std::move(totals);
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
  ZamrelRunFileWriter& writer = *s.writer;
  using clock = std::chrono::steady_clock;
  const auto seal_interval = std::chrono::duration<double>(s.timing.seal_interval_s);
  // The histories read each extent that filled through a map of the file
  // from now on, once its bytes there hold their checks: the block then
  // leaves the process's own memory. A block the map cannot take stays where
  // it is.
  const auto hand_over = [&](const std::vector<ZamrelRunFileWriter::FullExtent>& full) {
    constexpr std::size_t n = zamrel_run_file::kExtentSamples;
    for (const ZamrelRunFileWriter::FullExtent& e : full) {
      std::string id;
      for (const auto& [sensor_id, number] : s.numbers) {
        if (number == e.sensor) id = sensor_id;
      }
      std::shared_ptr<const ZamrelFileMap> map = ZamrelFileMap::map(s.fd, e.room, 16 * n);
      if (!map) continue;
      const unsigned char* bytes = map->data();
      if (zamrel_run_file::crc32(0, bytes, 8 * n) != e.time_check ||
          zamrel_run_file::crc32(0, bytes + 8 * n, 8 * n) != e.value_check) {
        continue;
      }
      s.manager.keep_history_block(id, static_cast<std::size_t>(e.first / n), reinterpret_cast<const double*>(bytes),
                                   reinterpret_cast<const double*>(bytes + 8 * n), map);
    }
  };
  bool failed = false;
  const std::uint64_t faults_seen = ZamrelFileMap::faults();
  bool fault_said = false;
  auto next_seal = clock::now() + seal_interval;
  while (true) {
    ZamrelTapPass pass;
    std::vector<std::function<void(ZamrelRunFileWriter&)>> queued;
    bool ending = false;
    std::string how;
    std::vector<ZamrelRunTotals> totals;
    {
      std::unique_lock<std::mutex> guard(s.mutex);
      s.changed.wait_until(guard, next_seal, [&] { return s.ending || s.pass_now || !s.queued.empty(); });
      s.pass_now = false;
      ending = s.ending;
      queued.swap(s.queued);
      if (ending) {
        pass = std::move(s.final_pass);
        how = s.how;
        totals = s.totals;
      } else {
        pass = s.tap.pass();
        s.copied += pass.sample_count();
      }
    }
    next_seal = clock::now() + seal_interval;
    std::vector<ZamrelRunFileWriter::Write> bytes;
    std::string refused;
    // Once the file is given up, nothing more is encoded: the bytes would only pile up.
    if (!failed) {
      try {
        write_pass(writer, s.numbers, pass);
        for (const auto& put : queued) put(writer);
        if (ending) {
          for (const ZamrelRunTotals& t : totals) writer.totals(t);
          writer.end(ZamrelRunEnd{zamrel_journal::iso_local_time(wall_clock_now()), how});
        } else {
          writer.seal();
        }
        bytes = writer.take();
      } catch (const std::exception& e) {
        // A run the file cannot hold (more sensors than it numbers).
        refused = e.what();
      }
    }
    if (!failed && !refused.empty()) {
      failed = true;
      s.log("[ERROR] The run journal " + path_ + " stops here: " + refused);
    }
    struct stat status {};
    if (!failed && ::fstat(s.fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) < s.written) {
      // Another program cut the file: what it lost cannot come back, and
      // writing on would make holes look like samples.
      failed = true;
      s.log("[ERROR] The run journal " + path_ + " was cut by another program (" +
            std::to_string(status.st_size) + " of its " + std::to_string(s.written) +
            " bytes are left); it stops here, the run goes on in memory");
    }
    if (!failed && !write_all(s.fd, bytes)) {
      failed = true;
      // Said once: the run goes on in memory, the journal stops where it is.
      s.log("[ERROR] The run journal " + path_ + " cannot be written: " + std::strerror(errno));
    }
    if (!failed) {
      s.written = end_of(bytes, s.written);
      hand_over(writer.take_full_extents());
    }
    if (ZamrelFileMap::faults() != faults_seen && !fault_said) {
      fault_said = true;
      s.log("[ERROR] Samples that the histories read from a run file are gone from it (another program cut it): "
            "they read as missing, the run goes on");
    }
    if (ending) break;
  }
  ::close(s.fd);
  std::lock_guard<std::mutex> guard(s.mutex);
  s.closed = true;
  s.changed.notify_all();
}
