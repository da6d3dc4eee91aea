#pragma once

#include "sensors/zamrel_serial_manager.h"
#include "samples/zamrel_history_cursor.h"

// What one pass of the plot refresh takes from the sensor link.
struct ZamrelRefreshCopy {
  SensorPtr voltage_sensor;  // the first Voltage record, or none
  SensorPtr current_sensor;  // the first Current record, or none
  SeriesChunk voltage;
  SeriesChunk current;
};

// Finds the two sensors through the manager's getters, then copies what each
// history gained since the cursor's last pass, both in one short hold of the
// manager's lock. The caller does not hold the lock.
ZamrelRefreshCopy copy_new_samples(ZamrelSerialManager& manager, ZamrelHistoryCursor& voltage,
                                   ZamrelHistoryCursor& current) EXCLUDES(manager.lock);
