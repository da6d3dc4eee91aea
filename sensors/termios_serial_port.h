#pragma once

#include <mutex>

#include "sensors/serial_port.h"

// A serial port on POSIX termios: raw 115200 8N1, reads bounded by poll().
// Works the same on real ports and pseudo-terminals. An internal mutex makes
// close() safe against a concurrent operation on another thread, so a closed
// descriptor number is never reused by mistake.
class TermiosSerialPort : public SerialPort {
 public:
  // Throws SerialError when the device cannot be opened or configured, and
  // SerialBusy when another program holds it (TIOCEXCL or flock); while open,
  // the port holds an exclusive flock of its own.
  explicit TermiosSerialPort(const std::string& device, int read_timeout_ms = 100);
  ~TermiosSerialPort() override;

  std::size_t in_waiting() override;
  std::string read(std::size_t count) override;
  std::string read_available(std::size_t limit) override;
  void reset_input_buffer() override;
  void write(const std::string& bytes) override;
  void flush() override;
  void close() override;

 private:
  int checked_fd() const;  // caller holds mutex_

  std::string device_;
  int read_timeout_ms_;
  mutable std::mutex mutex_;
  int fd_ = -1;  // guarded by mutex_
};
