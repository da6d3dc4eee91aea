#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "recorder/zamrel_journal_format.h"

// A run journal of the recorder's own format written straight to disk, as
// large as a test wants without ever being held in memory: one board with a
// Voltage and a Current sensor, `pairs` readings of each at 25 Hz, the
// numbers as the recorder writes them. Returns the file's size in bytes.
inline std::uint64_t write_journal_file(const std::string& path, std::uint64_t pairs, const std::string& uuid = "B7E2",
                                        bool ended_cleanly = false) {
  using zamrel_journal::number;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + path);
  const std::string voltage = uuid + "_Voltage", current = uuid + "_Current";
  std::string text = zamrel_journal::first_line() + "start,2026-12-21T09:00:00.000+02:00\n" + "sensor," + voltage +
                     ",/dev/ttyUSB0,V\nsensor," + current + ",/dev/ttyUSB0,mA\nsensor,time (s),value\n";
  std::uint64_t size = 0;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const double t = static_cast<double>(i) * 0.04;
    text += voltage + ',' + number(t) + ',' + number(3.3 + static_cast<double>(i % 97) * 1e-4) + '\n';
    text += current + ',' + number(t + 0.001) + ',' + number(12.5 + static_cast<double>(i % 89) * 1e-3) + '\n';
    if (text.size() > (1 << 16) || i + 1 == pairs) {
      size += std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  if (ended_cleanly) text += "end,2026-12-21T10:00:00.000+02:00\n";
  size += std::fwrite(text.data(), 1, text.size(), out);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
  return size;
}
