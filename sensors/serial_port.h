#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Any failure of a serial operation: the port is missing, busy, gone or closed.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another program holds the port (TIOCEXCL or flock): it was left as it was.
class SerialBusy : public SerialError {
 public:
  using SerialError::SerialError;
};

// The device is gone: the other side hung up or the device was removed.
// Every later read fails the same way.
class SerialHangup : public SerialError {
 public:
  using SerialError::SerialError;
};

// One open serial port, shared by the scan worker that opened it, the data
// thread and the UI thread. Every operation throws SerialError on failure,
// including any use after close(); reads throw SerialHangup once the device
// is gone.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Number of received bytes waiting to be read.
  virtual std::size_t in_waiting() = 0;
  // Up to `count` bytes; waits at most the port's read time-out for them.
  virtual std::string read(std::size_t count) = 0;
  // Everything received so far, up to `limit` bytes, without waiting. The
  // driver may hold more than it counts as waiting (a terminal's line
  // discipline counts only its own buffer), so this drains the port.
  virtual std::string read_available(std::size_t limit) = 0;
  // Discards received bytes not yet read.
  virtual void reset_input_buffer() = 0;
  virtual void write(const std::string& bytes) = 0;
  // Waits until everything written has left the port.
  virtual void flush() = 0;
  // Idempotent; later operations fail.
  virtual void close() = 0;
};

using SerialPortPtr = std::shared_ptr<SerialPort>;

// Where ports come from: the list of device names and a way to open one.
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  virtual std::vector<std::string> list_ports() = 0;
  // Opens at 115200 baud with a read time-out of 0.1 s; throws SerialError.
  virtual SerialPortPtr open(const std::string& port_name) = 0;
};
