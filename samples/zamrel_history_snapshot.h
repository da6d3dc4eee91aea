#pragma once

#include <optional>

#include "sensors/zamrel_data_history.h"

// The two histories that a Monitor export writes, taken in one hold so that
// they end at the same pass; a missing sensor has none.
struct ZamrelHistorySnapshot {
  std::optional<DataHistory> voltage;
  std::optional<DataHistory> current;
};
