/*
 * Folds the records of a run into per-sensor state and plain lists, one add() per record in file
 * order. Order matters: a sensor's running sample count dates its unit changes when the record
 * gives no index. boards() then groups the sensors by UUID, computed anew at each call.
 */
#include "runfile/zamrel_run_summary.h"

void ZamrelRunSummary::add(const ZamrelRunRecord& record) {
  using Kind = ZamrelRunRecord::Kind;
  switch (record.kind) {
    case Kind::sensor: {
      // A number that skips ahead leaves empty entries between, so the index stays the sensor
      // number.
      if (record.sensor >= sensors.size()) sensors.resize(record.sensor + 1);
      Sensor& s = sensors[record.sensor];
      s.sensor = record.declared;
      if (!record.declared.board_unit.empty()) {
        s.board_units.push_back({record.has_from ? record.from : s.samples, record.declared.board_unit});
      }
      break;
    }
    case Kind::board_unit:
      if (record.sensor < sensors.size()) {
        Sensor& s = sensors[record.sensor];
        s.board_units.push_back({record.has_from ? record.from : s.samples, record.board_unit});
        s.sensor.board_unit = record.board_unit;
      }
      break;
    case Kind::samples:
      if (record.sensor < sensors.size()) sensors[record.sensor].samples += record.count;
      // Counts samples of an undeclared sensor too, so this total can exceed the sum over
      // `sensors`.
      samples += record.count;
      break;
    case Kind::resolution:
      resolutions.push_back(record.resolution);
      break;
    case Kind::event:
      events.push_back(record.event);
      break;
    case Kind::capture:
      captures.push_back(record.capture);
      break;
    case Kind::mark:
      marks.push_back(record.mark);
      break;
    case Kind::totals:
      totals.push_back(record.totals);
      break;
    case Kind::end:
      end = record.end;
      break;
  }
}

std::vector<ZamrelRunSummary::Board> ZamrelRunSummary::boards() const {
  std::vector<Board> out;
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    const ZamrelRunSensor& s = sensors[i].sensor;
    // Looked up afresh for each sensor, as push_back may move the boards. Sensors of UUIDs A, B, A
    // give A with 0 and 2, then B with 1.
    Board* board = nullptr;
    for (Board& b : out) {
      if (b.uuid == s.uuid) board = &b;
    }
    if (!board) {
      out.push_back({s.uuid, {}, {}});
      board = &out.back();
    }
    board->port = s.port;
    board->sensors.push_back(i);
  }
  return out;
}
