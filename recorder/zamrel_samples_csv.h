#pragma once

#include <string>
#include <vector>

#include "sensors/zamrel_sensor.h"
#include "export/zamrel_workbook_writer.h"

// One sensor's samples for the CSV file, with the unit its values are in.
struct ZamrelCsvSeries {
  std::string id;
  std::string unit;
  DataHistory history;
};

// Writes "Sensor,Time (s),Value,Unit" and one line per sample, sensor by
// sensor in history order, numbers with 17 significant digits. The target
// is replaced only when the file is complete.
ZamrelWriteOutcome write_samples_csv(const std::vector<ZamrelCsvSeries>& series, const std::string& target);
