#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_gaps.h"
#include "sensors/zamrel_serial_manager.h"

// One sensor of a board as a read of the link copied it: the record, and
// its unit at that moment (as its board reported it, or as last set).
struct ZamrelChannel {
  SensorPtr sensor;
  std::optional<std::string> units;
};

// A board as a read of the link copied it, in one hold of the mutex: its
// UUID, the port its records read from, whether that port is lost (it hung
// up or kept failing, or a scan closed it and has not found the board
// again), its sensors in registry order, and the gaps of the latest run in
// its histories. Each sensor is shared with the link; its history is read
// through ZamrelLinkReader only.
struct ZamrelBoard {
  std::string uuid;
  std::string port;
  bool port_lost = false;
  std::vector<ZamrelChannel> channels;
  // In time order; the last one is open while the board is lost in a run.
  std::vector<ZamrelGap> gaps;

  // The run time it was lost at, while it is lost in the run: no live port
  // and its last gap open. A port that a scan between runs closed and has
  // not probed yet is no loss.
  std::optional<double> lost_since() const {
    if (!port_lost || gaps.empty() || gaps.back().found) return std::nullopt;
    return gaps.back().lost;
  }

  // Its first sensor of `kind`, or null.
  const ZamrelChannel* channel(ZamrelSensorKind kind) const {
    for (const ZamrelChannel& c : channels) {
      if (c.sensor->sensor_type == kind) return &c;
    }
    return nullptr;
  }
  SensorPtr voltage_sensor() const {
    const ZamrelChannel* c = channel(ZamrelSensorKind::voltage);
    return c ? c->sensor : nullptr;
  }
  SensorPtr current_sensor() const {
    const ZamrelChannel* c = channel(ZamrelSensorKind::current);
    return c ? c->sensor : nullptr;
  }
};
