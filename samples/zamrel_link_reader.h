#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "samples/zamrel_board.h"
#include "samples/zamrel_board_copy.h"
#include "samples/zamrel_capture_point.h"
#include "samples/zamrel_history_cursor.h"
#include "samples/zamrel_history_snapshot.h"
#include "samples/zamrel_opened_run.h"
#include "samples/zamrel_refresh_copy.h"
#include "sensors/zamrel_serial_manager.h"

// One record as a read of every record copied it: where it reads from and
// its unit at that moment, and what its history gained since its cursor's
// last read.
struct ZamrelSensorRead {
  SensorPtr sensor;
  std::string port;
  std::optional<std::string> units;
  SeriesChunk chunk;
};

// One record's whole history as one hold copied it (block pointers, not
// samples).
struct ZamrelSensorHistory {
  SensorPtr sensor;
  DataHistory history;
};

// The latest run's origin: on the link's clock (absent before the first
// run), and on the wall clock at that same instant.
struct ZamrelRunStart {
  std::optional<double> monotonic;
  std::timespec wall{};
};

// How the rooms above the sensor link read it: the registry and its boards,
// the records' units and histories, and the copies that the views and the
// recorder take, each in one short hold of the manager's mutex that the
// reader takes and lets go itself. Nothing here starts, stops or commands a
// board, and nothing changes a record. No caller holds the mutex (none can:
// only the link's room names it). Copies of histories share their blocks and
// are read in place after the hold.
class ZamrelLinkReader {
 public:
  explicit ZamrelLinkReader(ZamrelSerialManager& manager) : manager_(manager) {}

  // The sensors the window shows: the first Voltage and the first Current
  // record in registry order, or null.
  SensorPtr voltage_sensor() EXCLUDES(zamrel_link_lock);
  SensorPtr current_sensor() EXCLUDES(zamrel_link_lock);
  // Every record, in registry order.
  std::vector<SensorPtr> sensors() EXCLUDES(zamrel_link_lock);
  // The unit `sensor` reports in or was last set to.
  std::optional<std::string> units(const SensorPtr& sensor) EXCLUDES(zamrel_link_lock);
  // A copy of the history of `sensor`; empty for none.
  DataHistory history(const SensorPtr& sensor) EXCLUDES(zamrel_link_lock);
  ZamrelRunStart run_start() EXCLUDES(zamrel_link_lock);

  // What the histories of the first Voltage and the first Current record
  // gained since the cursors' last pass.
  ZamrelRefreshCopy copy_new(ZamrelHistoryCursor& voltage, ZamrelHistoryCursor& current) EXCLUDES(zamrel_link_lock);
  // The averaged point of a button press from the latest samples of the two
  // sensors, which must both be given; empty with too few samples. Samples
  // from before a sensor's board left and came back are not averaged.
  std::optional<ZamrelCapturedPoint> capture(const SensorPtr& voltage, const SensorPtr& current)
      EXCLUDES(zamrel_link_lock);
  // The histories of the first Voltage and the first Current record.
  ZamrelHistorySnapshot snapshot() EXCLUDES(zamrel_link_lock);

  // Every record in registry order, each with what it gained since its
  // cursor's last read. `cursors` are by sensor id; a record read for the
  // first time gets one, and a cursor of a record that left stays.
  std::vector<ZamrelSensorRead> copy_new(std::map<std::string, ZamrelHistoryCursor>& cursors)
      EXCLUDES(zamrel_link_lock);
  // Every record's whole history, in registry order.
  std::vector<ZamrelSensorHistory> histories() EXCLUDES(zamrel_link_lock);
  // Every port connection, in the order its board registered, as a board:
  // the UUID its INIT line gave, and the records that read from that port.
  std::vector<ZamrelBoard> ports() EXCLUDES(zamrel_link_lock);

  // The boards of the registry, one per UUID, in UUID order whatever the
  // order in which they registered; a board's sensors are its records. Its
  // port is that of its records; it counts as lost when no live connection
  // of its UUID is there.
  std::vector<ZamrelBoard> boards() EXCLUDES(zamrel_link_lock);
  std::optional<ZamrelBoard> board(const std::string& uuid) EXCLUDES(zamrel_link_lock);
  // What each board's histories gained since its cursors' last copy, every
  // board in UUID order, in one hold. `cursors` are by UUID; a board copied
  // for the first time gets them, and those of a board that left stay.
  std::vector<ZamrelBoardCopy> copy_new(std::map<std::string, ZamrelBoardCursors>& cursors)
      EXCLUDES(zamrel_link_lock);
  // The same for one board; none once it is not in the registry (its
  // cursors are then left as they are).
  std::optional<ZamrelBoardCopy> copy_new(const std::string& uuid, ZamrelBoardCursors& cursors)
      EXCLUDES(zamrel_link_lock);
  // The averaged point of a press on the board `uuid`, from its own Voltage
  // and Current sensors since its last gap; empty when it lacks either, or
  // either has too few samples.
  std::optional<ZamrelCapturedPoint> capture(const std::string& uuid) EXCLUDES(zamrel_link_lock);
  // The histories of the board `uuid`; a sensor it lacks has none.
  ZamrelHistorySnapshot snapshot(const std::string& uuid) EXCLUDES(zamrel_link_lock);

  // The latest run's lost and found events from the `first` on, in the
  // order they happened: a writer that keeps how many it has taken gets
  // each once. The gaps of each board are in boards().
  std::vector<ZamrelBoardEvent> board_events(std::size_t first = 0) EXCLUDES(zamrel_link_lock);
  // The latest run's marks from the `first` on, in the order they were made.
  std::vector<ZamrelMark> marks(std::size_t first = 0) EXCLUDES(zamrel_link_lock);

  // A run read back from its file, shown in place of the registry's boards:
  // while one is set, boards(), board(), the copies and snapshots by board,
  // the run's start (0 on its own clock), its events and marks are the run's, and
  // a press of a board captures nothing. The registry's records, its ports
  // and the reads by record stay the link's. Null: the link's own again.
  // Set on the thread that reads through this reader.
  void show_run(std::shared_ptr<const ZamrelOpenedRun> run) { shown_ = std::move(run); }
  const std::shared_ptr<const ZamrelOpenedRun>& shown_run() const { return shown_; }

 private:
  ZamrelSerialManager& manager_;
  std::shared_ptr<const ZamrelOpenedRun> shown_;
};
