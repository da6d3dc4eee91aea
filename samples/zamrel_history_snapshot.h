#pragma once

#include <optional>

#include "sensors/zamrel_serial_manager.h"

// The two histories that a Monitor export writes; a missing sensor has none.
struct ZamrelHistorySnapshot {
  std::optional<DataHistory> voltage;
  std::optional<DataHistory> current;
};

// Finds the two sensors through the manager's getters and copies both
// histories in one hold of the manager's lock, so that they end at the same
// pass. The caller does not hold the lock.
ZamrelHistorySnapshot take_history_snapshot(ZamrelSerialManager& manager) EXCLUDES(manager.lock);
