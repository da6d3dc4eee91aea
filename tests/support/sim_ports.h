#pragma once

#include <memory>
#include <mutex>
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

// Real ports from a list that the test changes as boards come and go.
class ChangingPorts : public SerialBackend {
 public:
  void set(std::vector<std::string> ports) {
    std::lock_guard<std::mutex> guard(mutex_);
    ports_ = std::move(ports);
  }
  std::vector<std::string> list_ports() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return ports_;
  }
  SerialPortPtr open(const std::string& port_name) override { return std::make_shared<TermiosSerialPort>(port_name); }

 private:
  std::mutex mutex_;
  std::vector<std::string> ports_;
};

// Starts a simulated board or fails the test.
inline std::unique_ptr<ZamrelBoardSim> start_board(ZamrelBoardSimOptions options = {}) {
  auto board = std::make_unique<ZamrelBoardSim>(std::move(options));
  std::string error;
  if (!board->start(&error)) throw std::runtime_error("board simulator: " + error);
  return board;
}

// Sends START to a board as a program before this one did, and leaves it
// streaming.
inline void start_streaming(ZamrelBoardSim& board) {
  TermiosSerialPort port(board.device_path());
  port.write("START!\n");
  port.flush();
  if (!board.wait_for_command("START!", 10.0)) throw std::runtime_error("the board did not get START");
  port.close();
}
