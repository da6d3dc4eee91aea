/*
 * Finds serial ports through libserialport and an environment variable, and opens a named one as a
 * termios port. The two lists are simply joined, so a device in both appears twice.
 */
#include "sensors/termios_serial_backend.h"

#include <libserialport.h>

#include <cstdlib>
#include <cstring>

#include "sensors/termios_serial_port.h"

std::vector<std::string> list_system_ports() {
  std::vector<std::string> names;
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK) return names;
  for (sp_port** p = ports; p && *p; ++p) {
    if (const char* name = sp_get_port_name(*p)) names.emplace_back(name);
  }
  // The names were copied into strings above, because the library's pointers do not outlive its
  // list.
  sp_free_port_list(ports);
  return names;
}

std::vector<std::string> list_extra_ports() {
  std::vector<std::string> names;
  const char* extra = std::getenv("ZAMREL_EXTRA_PORTS");
  if (!extra) return names;
  std::string all(extra);
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. "a::b" gives "a" and "b".
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) names.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::vector<std::string> TermiosSerialBackend::list_ports() {
  std::vector<std::string> names;
  const char* system = std::getenv("ZAMREL_SYSTEM_PORTS");
  // Only the exact value "0" turns the system list off; unset or different text keeps it.
  if (!(system && std::strcmp(system, "0") == 0)) names = list_system_ports();
  for (auto& extra : list_extra_ports()) names.push_back(std::move(extra));
  return names;
}

SerialPortPtr TermiosSerialBackend::open(const std::string& port_name) {
  return std::make_shared<TermiosSerialPort>(port_name);
}
