/*
 * Keeps the records of a recorded run and groups them into boards on request, as the link reader
 * does for the registry. Histories are written and read under the run's own lock, while the
 * channel and event lists are read without it.
 */
#include "samples/zamrel_opened_run.h"

#include <map>
#include <memory>

#include "analysis/zamrel_gaps.h"

void ZamrelOpenedRun::add_sensor(const std::string& uuid, ZamrelSensorKind kind, const std::string& port,
                                 std::optional<std::string> units, DataHistory history) {
  // The id joins the UUID and the kind's name. The unit is copied here because it is moved into
  // the channel below.
  auto sensor = std::make_shared<ZamrelSensor>(port, uuid + "_" + sensor_kind_name(kind), kind, nullptr, units);
  {
    ZamrelLinkLock hold(lock_);
    sensor->data_history = std::move(history);
  }
  channels_.push_back({uuid, port, {std::move(sensor), std::move(units)}});
}

std::vector<ZamrelBoardCopy> ZamrelOpenedRun::copies() const {
  std::vector<ZamrelBoardCopy> out;
  std::vector<ZamrelBoard> all = boards();
  ZamrelLinkLock hold(lock_);
  for (ZamrelBoard& board : all) {
    ZamrelBoardCopy& copy = out.emplace_back();
    // New cursors recognise no record, so each chunk holds the whole history from 0.
    ZamrelBoardCursors cursors;
    cursors.voltage.copy_new(board.voltage_sensor(), copy.voltage);
    cursors.current.copy_new(board.current_sensor(), copy.current);
    copy.board = std::move(board);
  }
  return out;
}

std::vector<ZamrelBoard> ZamrelOpenedRun::boards() const {
  std::map<std::string, ZamrelBoard> by_uuid;
  for (const Channel& c : channels_) {
    auto [place, added] = by_uuid.try_emplace(c.uuid);
    ZamrelBoard& board = place->second;
    if (added) {
      board.uuid = c.uuid;
      board.port = c.port;
      // port_lost stays false, so lost_since() is empty even when the last gap is open.
      board.gaps = gaps_of(events_, c.uuid);
    }
    board.channels.push_back(c.channel);
  }
  std::vector<ZamrelBoard> boards;
  boards.reserve(by_uuid.size());
  for (auto& entry : by_uuid) boards.push_back(std::move(entry.second));
  return boards;
}
