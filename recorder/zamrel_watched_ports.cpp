/*
 * Passes each call on to the real ports and notes, under one lock, the ports that a scan finds
 * busy. The exception still reaches the scan, so the record changes nothing for the caller.
 */
#include "recorder/zamrel_watched_ports.h"

std::vector<std::string> ZamrelWatchedPorts::list_ports() {
  std::vector<std::string> names = ports_.list_ports();
  std::lock_guard<std::mutex> guard(mutex_);
  // Cleared only once the listing has returned: should it throw, the record of the scan before
  // stays whole.
  busy_.clear();
  listed_ = names.size();
  return names;
}

SerialPortPtr ZamrelWatchedPorts::open(const std::string& port_name) {
  try {
    return ports_.open(port_name);
  } catch (const SerialBusy& e) {
    std::lock_guard<std::mutex> guard(mutex_);
    busy_.push_back({port_name, e.what()});
    throw;
  }
}

std::vector<ZamrelWatchedPorts::Busy> ZamrelWatchedPorts::busy() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return busy_;
}

std::size_t ZamrelWatchedPorts::listed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return listed_;
}
