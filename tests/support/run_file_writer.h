#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "runfile/zamrel_run_file_writer.h"

// Makes the writer's writes in the file `fd`, as the run journal makes them.
inline void write_to(int fd, const std::vector<ZamrelRunFileWriter::Write>& writes) {
  for (const ZamrelRunFileWriter::Write& w : writes) {
    if (::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)) !=
        static_cast<ssize_t>(w.bytes.size())) {
      throw std::runtime_error("cannot write a run file");
    }
  }
}

// The bytes of writes that only append, as version 2 makes them.
inline std::string appended(const std::vector<ZamrelRunFileWriter::Write>& writes) {
  std::string bytes;
  apply_writes(bytes, writes);
  return bytes;
}

// A run file with the samples that write_journal_file
// (support/journal_writer.h) gives a journal of version 1: one board, `pairs`
// readings of Voltage and Current at 25 Hz, sealed every half second as the
// run journal seals them. Written straight to disk. Returns its size in bytes.
inline std::uint64_t write_run_file(const std::string& path, std::uint64_t pairs, const std::string& uuid = "B7E2",
                                    bool ended_cleanly = false, std::uint32_t version = zamrel_run_file::kVersion) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel-test", "1.0", version});
  const std::size_t v = writer.sensor({uuid, "Voltage", "/dev/ttyUSB0", "V", "V"});
  const std::size_t i = writer.sensor({uuid, "Current", "/dev/ttyUSB0", "mA", "mA"});
  const auto put = [&] { write_to(fd, writer.take()); };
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
  const std::uint64_t size = writer.file_end();
  if (::close(fd) != 0) throw std::runtime_error("cannot write " + path);
  return size;
}
