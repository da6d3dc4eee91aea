#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "runfile/zamrel_run_file_writer.h"

// A run file of version 2 with the samples that write_journal_file
// (support/journal_writer.h) gives a journal of version 1: one board, `pairs`
// readings of Voltage and Current at 25 Hz, sealed every half second as the
// run journal seals them. Written straight to disk. Returns its size in bytes.
inline std::uint64_t write_run_file(const std::string& path, std::uint64_t pairs, const std::string& uuid = "B7E2",
                                    bool ended_cleanly = false) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + path);
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel-test", "1.0"});
  const std::size_t v = writer.sensor({uuid, "Voltage", "/dev/ttyUSB0", "V", "V"});
  const std::size_t i = writer.sensor({uuid, "Current", "/dev/ttyUSB0", "mA", "mA"});
  std::uint64_t size = 0;
  const auto put = [&] {
    const std::string bytes = writer.take();
    size += std::fwrite(bytes.data(), 1, bytes.size(), out);
  };
  for (std::uint64_t k = 0; k < pairs; ++k) {
    const double t = static_cast<double>(k) * 0.04;
    const double volts = 3.3 + static_cast<double>(k % 97) * 1e-4;
    const double milliamps = 12.5 + static_cast<double>(k % 89) * 1e-3;
    const double current_time = t + 0.001;
    writer.samples(v, &t, &volts, 1);
    writer.samples(i, &current_time, &milliamps, 1);
    if (k % 12 == 11) {
      writer.seal();
      put();
    }
  }
  if (ended_cleanly) {
    writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
  } else {
    writer.seal();
  }
  put();
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
  return size;
}
