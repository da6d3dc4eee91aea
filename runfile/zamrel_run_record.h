#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a run file holds, record by record, as any version of it reads.

// One sensor of a board as the run declared it. A board is the sensors of
// one UUID.
struct ZamrelRunSensor {
  std::string uuid;
  std::string type;        // "Voltage", "Current", or what the board named
  std::string port;        // where the board was when declared
  std::string unit;        // of the values: V or mA, whatever the board reports in
  std::string board_unit;  // what the board reported in when declared; empty when not said
  // "<uuid>_<type>", the sensor's name in the link, the journals and the CSV.
  std::string id() const { return uuid + "_" + type; }
};

// A board lost (its port went away) or found again, at a run time.
struct ZamrelRunEvent {
  bool found = false;
  double time = 0;  // seconds since the start of the run
  std::string uuid;
  std::string port;
};

// A Button-mode point: the means of a board's latest readings.
struct ZamrelRunCapture {
  double time = 0;
  std::string uuid;
  double voltage = 0;  // V
  double current = 0;  // mA
};

// A note the user put on the run.
struct ZamrelRunMark {
  double time = 0;
  std::string text;
};

// The run's last record, written only when it ended cleanly.
struct ZamrelRunEnd {
  std::string time;  // local date and time with its UTC offset
  std::string how;   // how it ended, a fixed English text ("stopped", "stopped by SIGTERM"); may be empty
};

// One board's figures when the run ended, written just before the end.
struct ZamrelRunTotals {
  std::string uuid;
  double elapsed = 0;     // seconds from Start to the end
  std::optional<double> charge;  // mAh since Start, signed as the current; none without a current
  std::optional<double> energy;  // mWh since Start; none without a voltage to pair with
  // mAh when a condition on this board ended the run; none otherwise.
  std::optional<double> charge_at_condition;
};

// A resolution preset sent to the boards during the run.
struct ZamrelRunResolution {
  std::string uuid;    // the board; empty: every board
  std::string preset;  // "FAST", "BALANCED", ...
};

// Where a file stops being readable: every record before `offset` was
// given, none from it on.
struct ZamrelRunCut {
  std::uint64_t offset = 0;
  // "torn": a block runs past the end of the file, as a crash during a write
  // leaves it; "damaged": a block fails its check or does not read as one.
  std::string reason;
};

// One record. `kind` says which members hold it; the others are left as
// they were, so a reader can keep one record and its storage for a whole file.
struct ZamrelRunRecord {
  enum class Kind { sensor, board_unit, samples, resolution, event, capture, mark, totals, end };
  Kind kind = Kind::samples;
  // sensor, board_unit, samples: the sensor's number, 0, 1, ... in the order
  // of first declaration. A sensor record with a number already seen
  // declares that sensor again (its board came back on another port).
  std::size_t sensor = 0;
  ZamrelRunSensor declared;  // sensor
  std::string board_unit;    // board_unit: the board reports in it from the next sample of `sensor` on
  // sensor, board_unit: the sensor's samples before the one the unit holds
  // from, where the file says it (version 3); else the samples read so far.
  bool has_from = false;
  std::uint64_t from = 0;
  // samples: the next `count` samples of `sensor`, in order. A walk that
  // counts without decoding leaves the vectors empty and sets only `count`.
  std::size_t count = 0;
  std::vector<double> time;   // seconds since the start of the run
  std::vector<double> value;  // in the sensor's unit
  // samples kept in place (version 3, when the reader is asked to leave
  // them there): where they lie in the file. `capacity` is 0 otherwise.
  struct InPlace {
    std::uint64_t room = 0;    // offset of the first time; the values follow `capacity` times on
    std::size_t capacity = 0;
    std::uint64_t first = 0;   // the sensor's index of the first sample
    // Candidates for how far the room is filled, the newest first; the
    // count above is the first one's, its check not yet made.
    struct Fill {
      std::size_t count = 0;
      std::uint32_t time_check = 0;
      std::uint32_t value_check = 0;
    };
    std::vector<Fill> fills;
  } in_place;
  ZamrelRunResolution resolution;
  ZamrelRunEvent event;
  ZamrelRunCapture capture;
  ZamrelRunMark mark;
  ZamrelRunTotals totals;
  ZamrelRunEnd end;
};
