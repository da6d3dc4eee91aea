// One scan worker against a scripted device on a fake clock: the device
// answers each DISCOVER with the bytes, delays and failures of the input.
// However it answers, the worker ends within the ten seconds of attempts
// and the last one's second, sends at most ten DISCOVERs, reads at most a
// line's bound a poll, and its verdict is sound: a board is registered
// exactly as the first accepted INIT line of its last attempt says, and only
// when that line names a Voltage or Current sensor and a UUID; otherwise its
// port is closed. A
// device that answers a DISCOVER at once with a valid INIT line and nothing
// else is always found, in that attempt.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fuzz_bytes.h"
#include "fuzz_check.h"
#include "support/scripted_serial_port.h"
#include "sensors/zamrel_init_line.h"
#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/link_seam.h"
#include "support/recording_app.h"

namespace {

const char kPort[] = "scripted";
constexpr std::size_t kLineBound = ZamrelLineBuffer::kMaxUnfinished;

class ScriptedBackend : public SerialBackend {
 public:
  ScriptedBackend(std::shared_ptr<ScriptedSerialPort> port, bool opens) : port_(std::move(port)), opens_(opens) {}
  std::vector<std::string> list_ports() override { return {kPort}; }
  SerialPortPtr open(const std::string&) override {
    if (!opens_) throw SerialError("busy");
    return port_;
  }

 private:
  std::shared_ptr<ScriptedSerialPort> port_;
  bool opens_;
};

bool accepted_init(const ParsedMessage& msg) {
  if (msg.kind != "INIT") return false;
  for (const std::string& type : msg.list("T")) {
    if (type == "Voltage" || type == "Current") return true;
  }
  return false;
}

// The attempt number (1-based) whose answer alone is sure to be found: the
// first answer with any step at all, when it is a plain valid INIT line that
// is complete well within its second and nothing failed before it.
std::optional<std::size_t> sure_find(const std::vector<PortAnswer>& script, std::string& uuid) {
  for (std::size_t n = 0; n < script.size() && n < 10; ++n) {
    if (script[n].empty()) continue;
    std::string line;
    for (const PortStep& step : script[n]) {
      if (step.kind != PortStep::Kind::bytes) return std::nullopt;
      line += step.bytes;
    }
    // One byte read every 10 ms from when the last piece came.
    if (script[n].back().at + 0.01 * static_cast<double>(line.size() + 2) > 0.9) return std::nullopt;
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) return std::nullopt;
    if (line.size() > kLineBound) return std::nullopt;
    for (unsigned char c : line) {
      if (c >= 0x80) return std::nullopt;
    }
    const ParsedMessage msg = parse_message(trim(line));
    const auto id = msg.text("UUID");
    if (trim(line).rfind("I;", 0) != 0 || !accepted_init(msg) || !id) return std::nullopt;
    uuid = *id;
    return n + 1;
  }
  return std::nullopt;
}

}  // namespace

// The first byte: bit 0 set makes the port fail to open. The rest is the
// script, one answer per DISCOVER.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const bool opens = !(in.byte() & 1);
  const std::vector<PortAnswer> script = read_port_script(in);

  auto clock = std::make_shared<FakeClock>();
  auto port = std::make_shared<ScriptedSerialPort>(*clock, "DISCOVER!", script);
  RecordingApp app;
  ZamrelSerialManager manager(app, std::make_shared<ScriptedBackend>(port, opens), clock);
  {
    ZamrelLinkSeam link(manager);
    link.active_scans() = 1;
  }
  manager.scan_port_progressive(kPort);
  app.pump();
  // The worker's last act ends the scan.
  check(app.scan_enables == 1);

  // The ten seconds of attempts, the last attempt's second, and one read's
  // time-out at most.
  check(clock->now() <= 11.2);

  int discovers = 0, acks = 0;
  bool closed = false;
  std::string attempt_bytes;  // read since the last DISCOVER
  std::optional<double> last_discover;
  std::size_t reads_in_attempt = 0;
  for (const auto& event : port->events()) {
    using Kind = ScriptedSerialPort::Event::Kind;
    if (event.kind == Kind::close) closed = true;
    if (event.kind == Kind::write && event.bytes == "DISCOVER!\n") {
      ++discovers;
      last_discover = event.at;
      attempt_bytes.clear();
      reads_in_attempt = 0;
    }
    if (event.kind == Kind::write && event.bytes == "ACK!\n") ++acks, check(discovers > 0);
    // Reads later than the attempt's second drain the port for the next one.
    if (event.kind == Kind::read && last_discover && event.at - *last_discover < 1.0) {
      check(event.bytes.size() <= kLineBound + 1);
      attempt_bytes += event.bytes;
      ++reads_in_attempt;
    }
    // A poll every 10 ms of the attempt's second.
    check(reads_in_attempt <= 101);
  }
  check(discovers <= 10);
  check(acks <= 1);

  ZamrelLinkReadGuard link(manager);
  const bool registered = link.port_connections().find(kPort) != nullptr;
  check(registered != closed || !opens);
  check(!registered || acks == 1);
  if (!opens) check(discovers == 0 && !registered);

  // The line the worker took: the first complete line of its last attempt,
  // within a line's bound, that is an INIT naming Voltage or Current.
  std::optional<ZamrelInitLine> taken;
  for (std::size_t begin = 0, end; !taken && (end = attempt_bytes.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    if (end - begin > kLineBound) continue;
    ZamrelInitLine line = read_init_line(attempt_bytes.substr(begin, end - begin));
    if (accepted_init(line.message)) taken = std::move(line);
  }
  const std::optional<ParsedMessage> last_line =
      taken ? std::optional<ParsedMessage>(taken->message) : std::optional<ParsedMessage>();
  if (acks == 1) {
    // ACK answers only an accepted INIT line.
    check(last_line && accepted_init(*last_line));
    const std::optional<std::string> uuid = last_line->text("UUID");
    check(registered == uuid.has_value());
  }
  if (registered) {
    const std::string uuid = *last_line->text("UUID");
    check(link.port_connections().find(kPort)->uuid == uuid);
    const std::vector<std::string>& units = taken->units;
    std::map<std::string, std::optional<std::string>> want;  // sensor id to unit; a later position wins
    const std::vector<std::string> types = last_line->list("T");
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i] != "Voltage" && types[i] != "Current") continue;
      want[uuid + "_" + types[i]] = i < units.size() ? std::optional<std::string>(units[i]) : std::nullopt;
    }
    check(link.sensors().size() == want.size());
    for (const auto& entry : link.sensors()) {
      auto w = want.find(entry.first);
      check(w != want.end());
      check(entry.second->uid == entry.first && entry.second->port_name == kPort);
      check(entry.first == uuid + "_" + sensor_kind_name(entry.second->sensor_type));
      check(entry.second->units == w->second);
      check(entry.second->serial_obj == port);
    }
  } else {
    check(link.sensors().empty() && link.port_connections().empty());
  }

  std::string uuid;
  if (opens) {
    if (auto attempt = sure_find(script, uuid)) {
      check(registered && static_cast<std::size_t>(discovers) == *attempt);
      check(link.port_connections().find(kPort)->uuid == uuid);
    }
  }
  return 0;
}
