#pragma once

#include <optional>
#include <string>

#include "sensors/zamrel_link_read_guard.h"

// A hold of a manager's mutex that changes what the mutex guards, as
// discovery and the data thread do: for a test or a benchmark that plays
// one of them (boards registered without a scan, samples stored without a
// board, a scan's pending workers set by hand) or that looks at a port
// connection's inner state. Whatever only reads goes through
// ZamrelLinkReader, as the rooms above the link do.
class SCOPED_CAPABILITY ZamrelLinkSeam : public ZamrelLinkReadGuard {
 public:
  explicit ZamrelLinkSeam(ZamrelSerialManager& manager) ACQUIRE(zamrel_link_lock) : ZamrelLinkReadGuard(manager) {}
  ~ZamrelLinkSeam() RELEASE() {}

  OrderedMap<std::string, SensorPtr>& sensors() const REQUIRES(zamrel_link_lock) { return writable_sensors(); }
  OrderedMap<std::string, PortConnection>& port_connections() const REQUIRES(zamrel_link_lock) {
    return writable_port_connections();
  }
  std::optional<double>& experiment_start_time() const REQUIRES(zamrel_link_lock) {
    return writable_experiment_start_time();
  }
  int& active_scans() const REQUIRES(zamrel_link_lock) { return writable_active_scans(); }

  // Whether the manager's mutex is free at this moment: taken if it is, and
  // let go at once.
  static bool mutex_free(ZamrelSerialManager& manager) { return ZamrelLinkReadGuard::mutex_free(manager); }
};
