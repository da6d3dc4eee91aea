#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sensors/zamrel_serial_manager.h"
#include "samples/zamrel_history_cursor.h"
#include "samples/zamrel_link_reader.h"

// What a tap took from the sensor link in one read of every record, in the
// order of the registry.
struct ZamrelTapPass {
  // A sensor seen for the first time, or whose record now sits on another
  // port (a scan found it again): what a reader needs to know of it.
  struct Declared {
    std::string id;
    std::string uuid;
    std::string type;
    std::string port;
    std::string unit;        // of the stored values: V or mA
    std::string board_unit;  // what the board reports in
  };
  // The board reports in another unit from here on; the stored values stay
  // in V or mA.
  struct UnitChange {
    std::string id;
    std::string board_unit;
  };
  // New samples of one sensor, in history order, after its declarations and
  // unit changes of the same pass.
  struct Samples {
    std::string id;
    std::string uuid;
    std::string type;
    std::string unit;
    std::vector<double> time;
    std::vector<double> value;
  };
  std::vector<Declared> declared;
  std::vector<UnitChange> unit_changes;
  std::vector<Samples> samples;
  // Boards lost or found since the last pass, in the order it happened.
  std::vector<ZamrelBoardEvent> events;
  // The run's marks made since the last pass, in the order they were made.
  std::vector<ZamrelMark> marks;
  std::size_t sample_count() const;
};

// Follows every sensor of a manager through a run: each pass copies what the
// histories gained since the last one (nothing is copied twice, whatever a
// scan does to the records), in one short hold of the link, and the boards'
// lost and found events and its marks since then. One thread at a time.
class ZamrelSampleTap {
 public:
  explicit ZamrelSampleTap(ZamrelSerialManager& manager) : reader_(manager) {}

  ZamrelTapPass pass();

 private:
  struct Followed {
    std::string port;
    std::string board_unit;
  };
  ZamrelLinkReader reader_;
  std::map<std::string, ZamrelHistoryCursor> cursors_;  // by sensor id
  std::map<std::string, Followed> followed_;            // by sensor id
  std::size_t events_taken_ = 0;                        // of the run's lost and found events
  std::size_t marks_taken_ = 0;                         // of the run's marks
};

// The unit a sensor's readings are in when its board named none.
std::string default_unit(const std::string& sensor_type);
// The unit of the values a sensor's history holds (V or mA, whatever the
// board reports in).
std::string stored_unit(const ZamrelSensor& sensor);
// The unit the board reports in, from the `units` a read of the link copied.
std::string board_unit(const ZamrelSensor& sensor, const std::optional<std::string>& units);
