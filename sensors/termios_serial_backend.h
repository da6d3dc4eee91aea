#pragma once

#include "sensors/serial_port.h"

// The production port source. The list is the platform's serial ports
// followed by the device paths in ZAMREL_EXTRA_PORTS (separated by ':'), in
// that order; ZAMREL_SYSTEM_PORTS=0 leaves the platform's list out. The
// environment is read at every listing, so a demo or a test can add its
// pseudo-terminals after start-up.
class TermiosSerialBackend : public SerialBackend {
 public:
  std::vector<std::string> list_ports() override;
  SerialPortPtr open(const std::string& port_name) override;
};

// The platform's serial ports by device name, in the platform's order; empty
// when they cannot be listed.
std::vector<std::string> list_system_ports();
// ZAMREL_EXTRA_PORTS split at ':', empty entries left out.
std::vector<std::string> list_extra_ports();
