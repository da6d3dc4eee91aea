/*
 * Turns what the link gained since the last pass into declarations, unit changes, samples, events
 * and marks. The cursors and the two counters remember how far earlier passes got, and the
 * followed map remembers each sensor's last port and unit, so that only changes are told.
 */
#include "recorder/zamrel_sample_tap.h"

#include "sensors/zamrel_stored_units.h"

std::size_t ZamrelTapPass::sample_count() const {
  std::size_t count = 0;
  for (const Samples& s : samples) count += s.time.size();
  return count;
}

std::string default_unit(const std::string& sensor_type) { return sensor_type == "Current" ? "mA" : "V"; }

std::string stored_unit(const ZamrelSensor& sensor) { return ::stored_unit(sensor.sensor_type); }

std::string board_unit(const ZamrelSensor& sensor, const std::optional<std::string>& units) {
  return units.value_or(stored_unit(sensor));
}

ZamrelTapPass ZamrelSampleTap::pass() {
  ZamrelTapPass out;
  for (const ZamrelSensorRead& read : reader_.copy_new(cursors_)) {
    const SensorPtr& sensor = read.sensor;
    const SeriesChunk& chunk = read.chunk;
    const std::string unit = stored_unit(*sensor);
    const std::string type = sensor_kind_name(sensor->sensor_type);
    const std::string reported = board_unit(*sensor, read.units);
    // The UUID is the id up to its last underscore: "a_b_Voltage" gives "a_b".
    const std::string uuid = sensor->uid.substr(0, sensor->uid.rfind('_'));
    auto [place, added] = followed_.try_emplace(sensor->uid);
    Followed& followed = place->second;
    // A declaration carries the unit too, so a sensor that changes port and unit at once gets no
    // separate unit change.
    if (added || followed.port != read.port) {
      out.declared.push_back({sensor->uid, uuid, type, read.port, unit, reported});
      followed.port = read.port;
      followed.board_unit = reported;
    } else if (followed.board_unit != reported) {
      out.unit_changes.push_back({sensor->uid, reported});
      followed.board_unit = reported;
    }
    // Checked only now, so that a sensor without new samples is still declared.
    if (chunk.new_count() == 0) continue;
    const auto from = static_cast<std::ptrdiff_t>(chunk.first_new);
    out.samples.push_back({sensor->uid, uuid, type, unit,
                           std::vector<double>(chunk.history.time.begin() + from, chunk.history.time.end()),
                           std::vector<double>(chunk.history.value.begin() + from, chunk.history.value.end())});
  }
  // Each event carries its own run time, so it need not sit among the
  // samples of that time.
  out.events = reader_.board_events(events_taken_);
  // The counter doubles as the index of the next event to ask for.
  events_taken_ += out.events.size();
  out.marks = reader_.marks(marks_taken_);
  marks_taken_ += out.marks.size();
  return out;
}
