#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sensors/termios_serial_backend.h"

// The termios ports, remembering which of those the latest listing named
// were held by another program. A scan passes over a busy port without a
// word, as the window's must; a recorder that finds no board says why.
// Thread-safe: a scan opens its ports on threads of their own.
class ZamrelWatchedPorts : public SerialBackend {
 public:
  struct Busy {
    std::string port;
    std::string reason;  // "/dev/ttyUSB0 is locked by another program"
  };

  // Starts a new record: a listing is the start of a scan.
  std::vector<std::string> list_ports() override;
  SerialPortPtr open(const std::string& port_name) override;

  // The busy ports since the latest listing, in the order they were opened.
  std::vector<Busy> busy() const;
  // How many ports the latest listing named.
  std::size_t listed() const;

 private:
  TermiosSerialBackend ports_;
  mutable std::mutex mutex_;
  std::vector<Busy> busy_;  // guarded by mutex_
  std::size_t listed_ = 0;  // guarded by mutex_
};
