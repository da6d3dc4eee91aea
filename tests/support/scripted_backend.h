#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sensors/serial_port.h"
#include "support/scripted_serial_port.h"

// The port list of scripted devices, in the order they were added; a name
// that was not added, or was added without a device, cannot be opened, as a
// missing device.
class ScriptedBackend : public SerialBackend {
 public:
  void add(std::string name, std::shared_ptr<ScriptedSerialPort> port) {
    ports_.emplace_back(std::move(name), std::move(port));
  }
  std::vector<std::string> list_ports() override {
    std::vector<std::string> names;
    for (const auto& entry : ports_) names.push_back(entry.first);
    return names;
  }
  SerialPortPtr open(const std::string& name) override {
    for (const auto& entry : ports_) {
      if (entry.first == name && entry.second) return entry.second;
    }
    throw SerialError("no such device: " + name);
  }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<ScriptedSerialPort>>> ports_;
};

// What a scripted device wrote back: one line at once, as a board answers.
inline PortAnswer answer_with_line(const std::string& line) { return {PortStep{PortStep::Kind::bytes, 0.0, line + "\n"}}; }

// How often the link wrote `bytes` to the port, and whether it closed it.
inline int count_writes(ScriptedSerialPort& port, const std::string& bytes) {
  int n = 0;
  for (const auto& event : port.events()) n += event.kind == ScriptedSerialPort::Event::Kind::write && event.bytes == bytes;
  return n;
}
inline bool was_closed(ScriptedSerialPort& port) {
  for (const auto& event : port.events()) {
    if (event.kind == ScriptedSerialPort::Event::Kind::close) return true;
  }
  return false;
}
