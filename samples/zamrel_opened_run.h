#pragma once

#include <optional>
#include <string>
#include <vector>

#include "samples/zamrel_board.h"
#include "samples/zamrel_board_copy.h"
#include "sensors/zamrel_board_event.h"
#include "sensors/zamrel_data_history.h"
#include "sensors/zamrel_mark.h"
#include "sensors/zamrel_mutex.h"
#include "sensors/zamrel_sensor_kind.h"

// A recorded run read back from its file, as the views read it through the
// link reader in place of the registry's boards while it is shown. Its
// records are its own and in no registry, so a scan or a new run never
// reaches them. Filled by add_sensor() and add_event() before it is shown,
// then only read, from any thread. Its lock stands for the registry's: a
// record's history is written and read under it.
class ZamrelOpenedRun {
 public:
  explicit ZamrelOpenedRun(std::string path) : path_(std::move(path)) {}
  ZamrelOpenedRun(const ZamrelOpenedRun&) = delete;
  ZamrelOpenedRun& operator=(const ZamrelOpenedRun&) = delete;

  // A sensor of the board `uuid` with its samples; `units`, the unit its
  // board reported in at the end of the run (none: not said).
  void add_sensor(const std::string& uuid, ZamrelSensorKind kind, const std::string& port,
                  std::optional<std::string> units, DataHistory history) EXCLUDES(zamrel_link_lock);
  // A board lost or found during the run, in the order it happened.
  void add_event(ZamrelBoardEvent event) { events_.push_back(std::move(event)); }
  // A mark of the run, in the order the file gives them.
  void add_mark(ZamrelMark mark) { marks_.push_back(std::move(mark)); }

  // The file it was read from.
  const std::string& path() const { return path_; }
  // Its boards in UUID order, each with its sensors in the order added and
  // its gaps from the events.
  std::vector<ZamrelBoard> boards() const;
  const std::vector<ZamrelBoardEvent>& events() const { return events_; }
  // Every board's whole histories, as a first copy of them: for lines of
  // their own beside those of the run shown.
  std::vector<ZamrelBoardCopy> copies() const EXCLUDES(zamrel_link_lock);
  const std::vector<ZamrelMark>& marks() const { return marks_; }
  // Held while a record's history is read.
  ZamrelLinkMutex& lock() const { return lock_; }

 private:
  struct Channel {
    std::string uuid;
    std::string port;
    ZamrelChannel channel;
  };
  std::string path_;
  std::vector<Channel> channels_;
  std::vector<ZamrelBoardEvent> events_;
  std::vector<ZamrelMark> marks_;
  mutable ZamrelLinkMutex lock_;
};
