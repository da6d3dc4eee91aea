#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runfile/zamrel_run_record.h"

// A run as a walk over its records tells it, without its samples: the
// sensors and boards, how many samples each sensor has, its unit changes,
// the events, captures, marks and how it ended.
struct ZamrelRunSummary {
  struct BoardUnit {
    std::uint64_t from;  // the sensor's sample index the unit holds from
    std::string unit;
  };
  struct Sensor {
    ZamrelRunSensor sensor;  // as last declared
    std::uint64_t samples = 0;
    std::vector<BoardUnit> board_units;  // in the order of the file
  };
  struct Board {
    std::string uuid;
    std::string port;                  // where its last sensor was last declared
    std::vector<std::size_t> sensors;  // indexes into `sensors`
  };

  int version = 0;
  std::string start;  // local date and time with its UTC offset, as written
  std::string program;
  std::string program_version;
  std::vector<Sensor> sensors;  // by sensor number
  std::vector<ZamrelRunResolution> resolutions;
  std::vector<ZamrelRunEvent> events;
  std::vector<ZamrelRunCapture> captures;
  std::vector<ZamrelRunMark> marks;
  std::vector<ZamrelRunTotals> totals;  // each board's figures at the end
  std::optional<ZamrelRunEnd> end;  // set only when the run ended cleanly
  std::uint64_t samples = 0;
  std::optional<ZamrelRunCut> cut;
  std::uint64_t skipped_lines = 0;  // version 1: lines that were not what a journal holds

  // Takes in the next record of the walk.
  void add(const ZamrelRunRecord& record);
  // The boards, in the order their first sensor was declared.
  std::vector<Board> boards() const;
};
