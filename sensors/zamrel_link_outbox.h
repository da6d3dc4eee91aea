#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sensors/zamrel_app_interface.h"
#include "sensors/zamrel_mutex.h"
#include "sensors/zamrel_sensor_kind.h"

// What the sensor link hands to the UI thread, held here until the UI
// thread takes all of it in one call. However fast a board sends and however
// long the UI thread is away, what waits stays bounded: a live value replaces
// the one of the same board and kind still waiting, a board's press is
// refused while one of that board waits, and log lines past kMaxLogLines are
// counted instead and said in one line. Other calls (a port lost, what a scan found) come from
// events, not from what a board streams; they wait in order, with the rest.
// The box is fetched by one call at a time: fetch_due() says when to post it.
// Thread-safe.
class ZamrelLinkOutbox {
 public:
  static constexpr std::size_t kMaxLogLines = 200;

  void put_call(std::function<void()> fn) EXCLUDES(mutex_);
  void put_log(std::string line) EXCLUDES(mutex_);
  // A reading of the sensor of `kind` of the board `uuid`, and the number
  // stored for it; none stored: the reading's unit is not known.
  void put_live_value(const std::string& uuid, ZamrelSensorKind kind, double reading, std::optional<double> stored)
      EXCLUDES(mutex_);
  // A press of the board `uuid`. False, and nothing put, while one of that
  // board waits.
  bool put_press(const std::string& uuid) EXCLUDES(mutex_);

  // True once something waits and no fetch is on its way to the UI thread
  // yet: the caller then posts one call of run_all(). False until that call
  // has taken the box.
  bool fetch_due() EXCLUDES(mutex_);
  // The UI thread: takes everything that waits and runs it on `app`, in the
  // order it was put, live values and presses in the place of their first put.
  void run_all(ZamrelAppInterface& app) EXCLUDES(mutex_);

  // The most entries the box has held at once, for the benchmarks and the tests.
  std::size_t peak_entries() EXCLUDES(mutex_);

 private:
  struct Entry {
    enum class Kind { call, log, live, press } kind;
    std::function<void()> call;
    std::string text;  // a log line, or the board of a live value or a press
    ZamrelSensorKind sensor_type = ZamrelSensorKind::voltage;
    double reading = 0;
    std::optional<double> stored;
  };
  void add(Entry entry) REQUIRES(mutex_);

  ZamrelMutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  // Where the live value of each board and kind waits, until a call comes
  // after it: a later value replaces it there, so a value never passes a call.
  std::map<std::pair<std::string, ZamrelSensorKind>, std::size_t> live_at_ GUARDED_BY(mutex_);
  std::set<std::string> pressed_ GUARDED_BY(mutex_);  // boards with a press waiting
  std::size_t log_lines_ GUARDED_BY(mutex_) = 0;
  std::size_t logs_left_out_ GUARDED_BY(mutex_) = 0;
  bool fetch_posted_ GUARDED_BY(mutex_) = false;
  std::size_t peak_ GUARDED_BY(mutex_) = 0;
};
