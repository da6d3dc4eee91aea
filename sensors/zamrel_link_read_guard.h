#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sensors/ordered_map.h"
#include "sensors/zamrel_serial_manager.h"
#include "sensors/zamrel_thread_annotations.h"

// Holds a manager's mutex for its scope, and with it the records' role
// zamrel_link_lock, and reads what the mutex guards. It holds them shared in
// the analysis's terms: within its scope a record's unit, latest value and
// history may be read, never changed, and the manager's own operations
// (which take the mutex) may not be called. The references it gives are
// valid for its scope only.
//
// The link reader of samples/ is the only room above that takes it; the
// other rooms read through that reader.
//
// The analysis cannot follow a capability through the member reference, so
// the bodies here, and only here, are left out of it: the constructor takes
// the mutex, the destructor lets it go, and in between the accessors' callers
// hold what the declarations say.
class SCOPED_CAPABILITY ZamrelLinkReadGuard {
 public:
  explicit ZamrelLinkReadGuard(ZamrelSerialManager& manager) ACQUIRE_SHARED(manager.lock, zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS : manager_(manager) {
    manager_.lock.lock();
  }
  ~ZamrelLinkReadGuard() RELEASE() NO_THREAD_SAFETY_ANALYSIS { manager_.lock.unlock(); }
  ZamrelLinkReadGuard(const ZamrelLinkReadGuard&) = delete;
  ZamrelLinkReadGuard& operator=(const ZamrelLinkReadGuard&) = delete;

  // The registry, by sensor id in registration order.
  const OrderedMap<std::string, SensorPtr>& sensors() const REQUIRES_SHARED(zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS {
    return manager_.sensors;
  }
  // The boards' port connections, by port name in registration order.
  const OrderedMap<std::string, PortConnection>& port_connections() const REQUIRES_SHARED(zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS {
    return manager_.port_connections;
  }
  // The latest run's origin on the link's clock, absent before the first.
  std::optional<double> experiment_start_time() const REQUIRES_SHARED(zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS {
    return manager_.experiment_start_time;
  }
  // The wall-clock time at that same instant.
  std::timespec experiment_start_wall() const REQUIRES_SHARED(zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS {
    return manager_.experiment_start_wall;
  }
  // The boards of the latest run that left and came back, in order.
  const std::vector<ZamrelBoardEvent>& board_events() const REQUIRES_SHARED(zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS {
    return manager_.board_events;
  }
  // The latest run's marks, in the order they were made.
  const std::vector<ZamrelMark>& marks() const REQUIRES_SHARED(zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS {
    return manager_.marks;
  }

 protected:
  // The same state to change, for a hold that does what discovery and the
  // data thread do; such a hold declares the role held exclusively.
  OrderedMap<std::string, SensorPtr>& writable_sensors() const REQUIRES(zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS {
    return manager_.sensors;
  }
  OrderedMap<std::string, PortConnection>& writable_port_connections() const REQUIRES(zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS {
    return manager_.port_connections;
  }
  std::optional<double>& writable_experiment_start_time() const REQUIRES(zamrel_link_lock)
      NO_THREAD_SAFETY_ANALYSIS {
    return manager_.experiment_start_time;
  }
  int& writable_active_scans() const REQUIRES(zamrel_link_lock) NO_THREAD_SAFETY_ANALYSIS {
    return manager_.active_scans;
  }
  // Whether the mutex is free at this moment: taken if it is, and let go at
  // once. The caller holds no hold of it.
  static bool mutex_free(ZamrelSerialManager& manager) NO_THREAD_SAFETY_ANALYSIS {
    if (!manager.lock.try_lock()) return false;
    manager.lock.unlock();
    return true;
  }

 private:
  ZamrelSerialManager& manager_;
};
