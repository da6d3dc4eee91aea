#pragma once

#include "samples/zamrel_history_cursor.h"
#include "sensors/zamrel_serial_manager.h"

// What one pass of the plot refresh takes from the sensor link, in one hold.
struct ZamrelRefreshCopy {
  SensorPtr voltage_sensor;  // the first Voltage record, or none
  SensorPtr current_sensor;  // the first Current record, or none
  SeriesChunk voltage;
  SeriesChunk current;
};
