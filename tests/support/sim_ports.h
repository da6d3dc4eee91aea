#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sensors/serial_port.h"
#include "sensors/termios_serial_port.h"
#include "sim/zamrel_board_sim.h"

// Real ports, a fixed list: the production termios port over the given
// device paths, so tests in one process never share the environment.
class FixedPortsBackend : public SerialBackend {
 public:
  explicit FixedPortsBackend(std::vector<std::string> ports) : ports_(std::move(ports)) {}
  std::vector<std::string> list_ports() override { return ports_; }
  SerialPortPtr open(const std::string& port_name) override { return std::make_shared<TermiosSerialPort>(port_name); }

 private:
  std::vector<std::string> ports_;
};

// Starts a simulated board or fails the test.
inline std::unique_ptr<ZamrelBoardSim> start_board(ZamrelBoardSimOptions options = {}) {
  auto board = std::make_unique<ZamrelBoardSim>(std::move(options));
  std::string error;
  if (!board->start(&error)) throw std::runtime_error("board simulator: " + error);
  return board;
}
