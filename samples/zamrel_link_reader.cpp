/*
 * Answers reads of sensors, boards, histories, events and marks from one of two sources: the live
 * link, or an opened run while shown_ is set. A link read takes the guard, copies what it needs
 * and lets go on return, so one answer comes from a single hold. The boards are regrouped from the
 * registry's records on each call, and the helpers for one board, for cursors and for the latest
 * values run under the caller's guard. A shown run builds its own boards, and its own lock covers
 * their histories. Reads by record do not look at shown_.
 */
#include "samples/zamrel_link_reader.h"

#include <algorithm>
#include <utility>

#include "analysis/zamrel_capture.h"
#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_steady_clock.h"

namespace {

SensorPtr first_of(const ZamrelLinkReadGuard& link, ZamrelSensorKind kind) REQUIRES_SHARED(zamrel_link_lock) {
  for (const auto& entry : link.sensors()) {
    if (entry.second->sensor_type == kind) return entry.second;
  }
  return nullptr;
}

// The registry's records grouped by board: std::map keeps the UUIDs in
// order, and each board's records keep the registry's.
std::vector<ZamrelBoard> boards_of(const ZamrelLinkReadGuard& link) REQUIRES_SHARED(zamrel_link_lock) {
  // References into a std::map stay valid as others are added, so a board can be filled over
  // several records whose boards are interleaved in the registry.
  std::map<std::string, ZamrelBoard> by_uuid;
  for (const auto& entry : link.sensors()) {
    const SensorPtr& sensor = entry.second;
    // Only the first record of a UUID creates the board, so the port, the lost flag and the gaps
    // are worked out once, from that record.
    auto [place, added] = by_uuid.try_emplace(sensor->board_uuid());
    ZamrelBoard& board = place->second;
    if (added) {
      board.uuid = place->first;
      board.port = sensor->port_name;
      const PortConnection* conn = link.port_connections().find(board.port);
      // The port also counts as lost when its connection now carries another UUID: if board A was
      // on a port where B has since registered, that connection is live for B, not for A.
      board.port_lost = !conn || conn->lost || conn->uuid != board.uuid;
      board.gaps = gaps_of(link.board_events(), board.uuid);
    }
    // The unit is copied here because the record's own may change after the hold, while this copy
    // does not.
    board.channels.push_back({sensor, sensor->units});
  }
  std::vector<ZamrelBoard> boards;
  boards.reserve(by_uuid.size());
  for (auto& entry : by_uuid) boards.push_back(std::move(entry.second));
  return boards;
}

// Groups the whole registry and picks one board out of it; empty when no record has this UUID. The
// list is a temporary that lives until the loop ends, so moving the board out of it touches
// nothing shared.
std::optional<ZamrelBoard> board_of(const ZamrelLinkReadGuard& link, const std::string& uuid)
    REQUIRES_SHARED(zamrel_link_lock) {
  for (ZamrelBoard& board : boards_of(link)) {
    if (board.uuid == uuid) return std::move(board);
  }
  return std::nullopt;
}

// Advances both cursors and pairs the chunks with their board. The caller holds the lock that
// covers the histories: the registry's, or that of the shown run.
ZamrelBoardCopy copy_of(ZamrelBoard board, ZamrelBoardCursors& cursors) REQUIRES_SHARED(zamrel_link_lock) {
  ZamrelBoardCopy copy;
  cursors.voltage.copy_new(board.voltage_sensor(), copy.voltage);
  cursors.current.copy_new(board.current_sensor(), copy.current);
  // Moved last, because the two lookups above still search the board's channels.
  copy.board = std::move(board);
  return copy;
}

// The latest values of `sensor`, `count` at most, none from before the last
// gap of its board: a press never averages what came before the board left
// with what came after it returned.
std::vector<double> latest_values(const ZamrelLinkReadGuard& link, const ZamrelSensor& sensor, std::size_t count)
    REQUIRES_SHARED(zamrel_link_lock) {
  const DataHistory& history = sensor.data_history;
  std::size_t first = 0;
  // Without such a time, first stays 0 and only count limits the result.
  if (const std::optional<double> since = since_last_gap(gaps_of(link.board_events(), sensor.board_uuid()))) {
    // The binary search needs ascending times and finds the first sample at or after the board's
    // return. With no sample since then, first is the history's size and the result is empty.
    first = static_cast<std::size_t>(std::lower_bound(history.time.begin(), history.time.end(), *since) -
                                     history.time.begin());
  }
  // The later of the two limits wins. With 10 values and a count of 4, the count alone starts at
  // 6; if the board returned at index 8, the start is 8 and two values come back. The inner min
  // keeps the subtraction from wrapping when there are fewer values than count.
  const std::size_t start = std::max(first, history.value.size() - std::min(count, history.value.size()));
  std::vector<double> values;
  values.reserve(history.value.size() - start);
  for (std::size_t k = start; k < history.value.size(); ++k) values.push_back(history.value[k]);
  return values;
}

// run.boards() builds a new list on each call, so the board is moved out of that copy and the run
// stays as it is. No lock is needed, since no history is read.
std::optional<ZamrelBoard> shown_board(const ZamrelOpenedRun& run, const std::string& uuid) {
  for (ZamrelBoard& board : run.boards()) {
    if (board.uuid == uuid) return std::move(board);
  }
  return std::nullopt;
}

}  // namespace

SensorPtr ZamrelLinkReader::voltage_sensor() {
  ZamrelLinkReadGuard link(manager_);
  return first_of(link, ZamrelSensorKind::voltage);
}

SensorPtr ZamrelLinkReader::current_sensor() {
  ZamrelLinkReadGuard link(manager_);
  return first_of(link, ZamrelSensorKind::current);
}

std::vector<SensorPtr> ZamrelLinkReader::sensors() {
  std::vector<SensorPtr> all;
  ZamrelLinkReadGuard link(manager_);
  for (const auto& entry : link.sensors()) all.push_back(entry.second);
  return all;
}

// The sensor must not be null here, unlike in history(), which checks for it.
std::optional<std::string> ZamrelLinkReader::units(const SensorPtr& sensor) {
  ZamrelLinkReadGuard link(manager_);
  return sensor->units;
}

DataHistory ZamrelLinkReader::history(const SensorPtr& sensor) {
  if (!sensor) return {};
  ZamrelLinkReadGuard link(manager_);
  return sensor->data_history;
}

// A shown run counts from 0 on its own clock, and its wall time is left zeroed.
ZamrelRunStart ZamrelLinkReader::run_start() {
  if (shown_) return {0.0, {}};
  ZamrelLinkReadGuard link(manager_);
  return {link.experiment_start_time(), link.experiment_start_wall()};
}

// Both cursors move on in the same hold, so the two chunks end at the same state of the link and
// the next call continues both from there.
ZamrelRefreshCopy ZamrelLinkReader::copy_new(ZamrelHistoryCursor& voltage, ZamrelHistoryCursor& current) {
  ZamrelRefreshCopy copy;
  ZamrelLinkReadGuard link(manager_);
  copy.voltage_sensor = first_of(link, ZamrelSensorKind::voltage);
  copy.current_sensor = first_of(link, ZamrelSensorKind::current);
  voltage.copy_new(copy.voltage_sensor, copy.voltage);
  current.copy_new(copy.current_sensor, copy.current);
  return copy;
}

// The values and the run's start are copied in one hold, and the averaging is done after it to
// keep the hold short. Both sensors are dereferenced, so neither may be null.
std::optional<ZamrelCapturedPoint> ZamrelLinkReader::capture(const SensorPtr& voltage, const SensorPtr& current) {
  std::vector<double> voltages, currents;
  std::optional<double> start;
  {
    ZamrelLinkReadGuard link(manager_);
    voltages = latest_values(link, *voltage, kCaptureSamples);
    currents = latest_values(link, *current, kCaptureSamples);
    start = link.experiment_start_time();
  }
  return average_capture(voltages, currents, start, monotonic_seconds());
}

ZamrelHistorySnapshot ZamrelLinkReader::snapshot() {
  ZamrelHistorySnapshot snapshot;
  ZamrelLinkReadGuard link(manager_);
  if (SensorPtr voltage = first_of(link, ZamrelSensorKind::voltage)) snapshot.voltage = voltage->data_history;
  if (SensorPtr current = first_of(link, ZamrelSensorKind::current)) snapshot.current = current->data_history;
  return snapshot;
}

std::vector<ZamrelSensorRead> ZamrelLinkReader::copy_new(std::map<std::string, ZamrelHistoryCursor>& cursors) {
  std::vector<ZamrelSensorRead> reads;
  ZamrelLinkReadGuard link(manager_);
  reads.reserve(link.sensors().size());
  for (const auto& entry : link.sensors()) {
    const SensorPtr& sensor = entry.second;
    ZamrelSensorRead& read = reads.emplace_back();
    read.sensor = sensor;
    read.port = sensor->port_name;
    read.units = sensor->units;
    // A missing key creates an empty cursor, which matches no record, so a first read is marked as
    // a restart with first_new at 0.
    cursors[sensor->uid].copy_new(sensor, read.chunk);
  }
  return reads;
}

std::vector<ZamrelSensorHistory> ZamrelLinkReader::histories() {
  std::vector<ZamrelSensorHistory> all;
  ZamrelLinkReadGuard link(manager_);
  for (const auto& entry : link.sensors()) all.push_back({entry.second, entry.second->data_history});
  return all;
}

// Groups by connection, not by UUID: two connections that gave the same UUID make two entries. The
// gaps are not filled in, so lost_since() on these boards is always empty.
std::vector<ZamrelBoard> ZamrelLinkReader::ports() {
  std::vector<ZamrelBoard> boards;
  ZamrelLinkReadGuard link(manager_);
  for (const auto& connection : link.port_connections()) {
    ZamrelBoard& board = boards.emplace_back();
    board.uuid = connection.second.uuid;
    board.port = connection.first;
    board.port_lost = connection.second.lost;
    for (const auto& entry : link.sensors()) {
      // A connection with no matching record still yields a board, with no channels.
      if (entry.second->port_name == connection.first) board.channels.push_back({entry.second, entry.second->units});
    }
  }
  return boards;
}

std::vector<ZamrelBoard> ZamrelLinkReader::boards() {
  if (shown_) return shown_->boards();
  ZamrelLinkReadGuard link(manager_);
  return boards_of(link);
}

std::optional<ZamrelBoard> ZamrelLinkReader::board(const std::string& uuid) {
  if (shown_) return shown_board(*shown_, uuid);
  ZamrelLinkReadGuard link(manager_);
  return board_of(link, uuid);
}

// The same cursors serve the link and a shown run. Their records are different objects, so after a
// switch between the two a cursor no longer recognises its source and starts over at 0.
std::vector<ZamrelBoardCopy> ZamrelLinkReader::copy_new(std::map<std::string, ZamrelBoardCursors>& cursors) {
  std::vector<ZamrelBoardCopy> copies;
  if (shown_) {
    std::vector<ZamrelBoard> boards = shown_->boards();
    // Taken only once the boards are built: the lock is for the histories that copy_of reads, not
    // for the run's list of boards.
    ZamrelLinkLock hold(shown_->lock());
    for (ZamrelBoard& board : boards) {
      // The cursors are looked up before the call that moves the board, because its UUID is the
      // key and would go with it.
      ZamrelBoardCursors& own = cursors[board.uuid];
      copies.push_back(copy_of(std::move(board), own));
    }
    return copies;
  }
  ZamrelLinkReadGuard link(manager_);
  for (ZamrelBoard& board : boards_of(link)) {
    ZamrelBoardCursors& own = cursors[board.uuid];
    copies.push_back(copy_of(std::move(board), own));
  }
  return copies;
}

std::optional<ZamrelBoardCopy> ZamrelLinkReader::copy_new(const std::string& uuid, ZamrelBoardCursors& cursors) {
  if (shown_) {
    std::optional<ZamrelBoard> board = shown_board(*shown_, uuid);
    // Leaving before copy_of keeps the cursors where they were.
    if (!board) return std::nullopt;
    ZamrelLinkLock hold(shown_->lock());
    return copy_of(std::move(*board), cursors);
  }
  ZamrelLinkReadGuard link(manager_);
  std::optional<ZamrelBoard> board = board_of(link, uuid);
  if (!board) return std::nullopt;
  return copy_of(std::move(*board), cursors);
}

std::optional<ZamrelCapturedPoint> ZamrelLinkReader::capture(const std::string& uuid) {
  // A run read from a file has no live samples to average.
  if (shown_) return std::nullopt;
  std::vector<double> voltages, currents;
  std::optional<double> start;
  {
    ZamrelLinkReadGuard link(manager_);
    const std::optional<ZamrelBoard> board = board_of(link, uuid);
    // Checked in the same hold that reads the values, so the sensors dereferenced below are those
    // found here.
    if (!board || !board->voltage_sensor() || !board->current_sensor()) return std::nullopt;
    voltages = latest_values(link, *board->voltage_sensor(), kCaptureSamples);
    currents = latest_values(link, *board->current_sensor(), kCaptureSamples);
    start = link.experiment_start_time();
  }
  return average_capture(voltages, currents, start, monotonic_seconds());
}

// An unknown UUID gives a snapshot with both histories absent, the same as a board with neither
// sensor.
ZamrelHistorySnapshot ZamrelLinkReader::snapshot(const std::string& uuid) {
  ZamrelHistorySnapshot snapshot;
  if (shown_) {
    if (const std::optional<ZamrelBoard> board = shown_board(*shown_, uuid)) {
      ZamrelLinkLock hold(shown_->lock());
      if (SensorPtr voltage = board->voltage_sensor()) snapshot.voltage = voltage->data_history;
      if (SensorPtr current = board->current_sensor()) snapshot.current = current->data_history;
    }
    return snapshot;
  }
  ZamrelLinkReadGuard link(manager_);
  if (const std::optional<ZamrelBoard> board = board_of(link, uuid)) {
    if (SensorPtr voltage = board->voltage_sensor()) snapshot.voltage = voltage->data_history;
    if (SensorPtr current = board->current_sensor()) snapshot.current = current->data_history;
  }
  return snapshot;
}

std::vector<ZamrelBoardEvent> ZamrelLinkReader::board_events(std::size_t first) {
  if (shown_) {
    const std::vector<ZamrelBoardEvent>& all = shown_->events();
    // With 5 events, a first of 3 gives the last two and a first of 5 gives none. The check also
    // covers a count kept from a longer run, which would put the start past the end.
    if (first >= all.size()) return {};
    return std::vector<ZamrelBoardEvent>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }
  ZamrelLinkReadGuard link(manager_);
  const std::vector<ZamrelBoardEvent>& all = link.board_events();
  if (first >= all.size()) return {};
  return std::vector<ZamrelBoardEvent>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

std::vector<ZamrelMark> ZamrelLinkReader::marks(std::size_t first) {
  const auto from = [first](const std::vector<ZamrelMark>& all) {
    if (first >= all.size()) return std::vector<ZamrelMark>();
    return std::vector<ZamrelMark>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  };
  if (shown_) return from(shown_->marks());
  ZamrelLinkReadGuard link(manager_);
  // The copy is made before the guard is released at the end of the function.
  return from(link.marks());
}
