#pragma once

#include <atomic>
#include <map>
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

// A real port that counts the bytes its reads have handed out, so that a
// test can tell when the link has taken in what a board sent.
class CountingPort : public SerialPort {
 public:
  CountingPort(SerialPortPtr port, std::shared_ptr<std::atomic<std::size_t>> taken)
      : port_(std::move(port)), taken_(std::move(taken)) {}
  std::size_t in_waiting() override { return port_->in_waiting(); }
  std::string read(std::size_t count) override { return counted(port_->read(count)); }
  std::string read_available(std::size_t limit) override { return counted(port_->read_available(limit)); }
  void reset_input_buffer() override { port_->reset_input_buffer(); }
  void write(const std::string& bytes) override { port_->write(bytes); }
  void flush() override { port_->flush(); }
  void close() override { port_->close(); }

 private:
  std::string counted(std::string bytes) {
    *taken_ += bytes.size();
    return bytes;
  }
  SerialPortPtr port_;
  std::shared_ptr<std::atomic<std::size_t>> taken_;
};

// The fixed list of real ports, counting per device the bytes read from it
// over every opening.
class CountingPortsBackend : public SerialBackend {
 public:
  explicit CountingPortsBackend(std::vector<std::string> ports) : ports_(std::move(ports)) {
    for (const std::string& name : ports_) taken_[name] = std::make_shared<std::atomic<std::size_t>>(0);
  }
  std::vector<std::string> list_ports() override { return ports_; }
  SerialPortPtr open(const std::string& port_name) override {
    return std::make_shared<CountingPort>(std::make_shared<TermiosSerialPort>(port_name), taken_.at(port_name));
  }
  // Any thread; the map itself never changes after construction.
  std::size_t bytes_read(const std::string& port_name) const { return *taken_.at(port_name); }

 private:
  std::vector<std::string> ports_;
  std::map<std::string, std::shared_ptr<std::atomic<std::size_t>>> taken_;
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
