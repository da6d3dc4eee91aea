#include "recorder/zamrel_run_opener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "recorder/zamrel_run_file_reader.h"
#include "recorder/zamrel_run_watch.h"

namespace {

// Whether a writer holds the file's lock, as a run's writer does until it
// closes the file. False when that cannot be told.
bool held_by_writer(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace

std::shared_ptr<ZamrelOpenedRun> ZamrelRunOpener::run_of(const std::string& path, const ZamrelJournal& journal) {
  auto run = std::make_shared<ZamrelOpenedRun>(path);
  for (const ZamrelJournal::Sensor& sensor : journal.sensors) {
    const std::optional<ZamrelSensorKind> kind = parse_sensor_kind(sensor.type);
    // A sensor of another kind has no line to be drawn on.
    if (!kind) continue;
    std::optional<std::string> units;
    if (!sensor.board_units.empty()) units = sensor.board_units.back().unit;
    run->add_sensor(sensor.uuid, *kind, sensor.port, units, sensor.history);
  }
  for (const ZamrelRunEvent& event : journal.events) {
    run->add_event({event.found ? ZamrelBoardEvent::Kind::found : ZamrelBoardEvent::Kind::lost, event.time,
                    event.uuid, event.port});
  }
  for (const ZamrelRunMark& mark : journal.marks) run->add_mark({mark.time, mark.text});
  return run;
}

bool ZamrelRunOpener::count_missing_totals(ZamrelJournal& journal, const ZamrelOpenedRun& run) {
  if (!journal.totals.empty()) return false;
  // The counters a live run keeps, over the whole of it: the run's length
  // is its last sample or board event.
  ZamrelRunWatch watch;
  double end = 0;
  for (const ZamrelBoardCopy& copy : run.copies()) {
    watch.add(copy);
    for (const DataHistory* history : {&copy.voltage.history, &copy.current.history}) {
      const ZamrelHistorySamples samples(*history);
      if (samples.size() > 0) end = std::max(end, samples.time(samples.size() - 1));
    }
  }
  for (const ZamrelBoardEvent& event : run.events()) end = std::max(end, event.time);
  journal.totals = watch.totals(end);
  return !journal.totals.empty();
}

std::optional<ZamrelShownFile> ZamrelRunOpener::open(const std::string& path, const std::function<bool()>& stop,
                                                     const Progress& progress) {
  // A run file counts its samples from its block headers alone, so the bar
  // can say how far the reading got; a CSV journal would be read twice.
  std::uint64_t total = 0;
  {
    ZamrelRunFileReader counting(path, stop);
    if (counting.version() >= 2) {
      const std::optional<ZamrelRunSummary> summary = counting.summarize();
      if (!summary) return std::nullopt;
      total = summary->samples;
    }
  }
  const bool being_written = held_by_writer(path);
  ZamrelJournalReading how;
  how.stop = stop;
  how.samples_read = [&](std::uint64_t done) {
    if (progress) progress(done, total);
  };
  std::optional<ZamrelJournal> journal = read_journal(path, how);
  if (!journal) return std::nullopt;

  std::shared_ptr<ZamrelOpenedRun> run = run_of(path, *journal);
  std::set<std::string> uuids;
  for (const ZamrelJournal::Sensor& sensor : journal->sensors) {
    if (parse_sensor_kind(sensor.type)) uuids.insert(sensor.uuid);
  }
  ZamrelShownFile shown;
  shown.totals_counted = count_missing_totals(*journal, *run);
  shown.path = path;
  shown.boards = uuids.size();
  shown.samples = journal->samples;
  shown.being_written = being_written;
  shown.journal = std::make_shared<const ZamrelJournal>(std::move(*journal));
  shown.run = std::move(run);
  return shown;
}
