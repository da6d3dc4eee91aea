// Arbitrary bytes, cut into arbitrary chunks, with read failures, empty
// reads and hang-ups, through the data thread's own loop on two scripted
// ports. Whatever arrives, every complete line that the protocol turns into
// a reading is a sample of the right sensor, in order; a port that hung up
// or kept failing is reported lost; nothing is held beyond the line buffer's
// bound. The window is away for the whole run (the posted calls run at its
// end), so what waits for it is bounded: one press of each board that
// pressed, and the newest live value of each sensor between two losses. The reference cuts the whole
// stream at once; the loop sees it piece by piece.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fuzz_bytes.h"
#include "fuzz_check.h"
#include "support/scripted_serial_port.h"
#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/link_seam.h"
#include "support/recording_app.h"

namespace {

struct Board {
  std::string port_name;
  std::string uuid;
  std::vector<std::string> types;
  std::shared_ptr<ScriptedSerialPort> port;
};

// What a port's whole stream should have become.
struct Expected {
  std::map<std::string, std::vector<double>> readings;  // by sensor type
  int presses = 0, lost_ports = 0;
};

Expected expected_from(const std::string& stream, const Board& board) {
  Expected out;
  const std::vector<std::string> pieces = split_text(decode_utf8_dropping_invalid(stream), '\n');
  // The last piece has no line feed yet.
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    if (pieces[k].size() > ZamrelLineBuffer::kMaxUnfinished) continue;
    const ParsedMessage msg = parse_message(trim(pieces[k]));
    if (msg.kind == "BUTTON") ++out.presses;
    if (msg.kind != "DATA") continue;
    double reading = 0.0;
    if (auto v = msg.text("V")) {
      auto parsed = parse_reading(*v);
      if (!parsed) continue;
      reading = *parsed;
    }
    auto type = msg.text("T");
    if (!type) continue;
    for (const std::string& t : board.types) {
      if (t == *type) out.readings[t].push_back(reading);
    }
  }
  return out;
}

}  // namespace

// The first byte chooses the sensors of the two boards and their order in
// the registry; the rest is the script, its first answer for board A's
// port and its second for board B's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t layout = in.byte();
  std::vector<PortAnswer> script = read_port_script(in);
  script.resize(2);
  // Ten seconds of a run are a thousand passes; longer scripts would only
  // make each input slower.
  for (PortAnswer& answer : script) {
    answer.erase(std::find_if(answer.begin(), answer.end(), [](const PortStep& s) { return s.at > 10.0; }),
                 answer.end());
  }

  auto clock = std::make_shared<FakeClock>();
  RecordingApp app;
  ZamrelSerialManager manager(app, nullptr, clock);
  std::vector<Board> boards(2);
  boards[0] = {"scripted-A", "A1", {}, nullptr};
  boards[1] = {"scripted-B", "B2", {}, nullptr};
  if (layout & 1) boards[0].types.push_back("Voltage");
  if (layout & 2) boards[0].types.push_back("Current");
  if (layout & 4) boards[1].types.push_back("Voltage");
  if (layout & 8) boards[1].types.push_back("Current");
  if (layout & 16) std::swap(boards[0].types, boards[1].types);
  double end = 0.0;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    boards[b].port = std::make_shared<ScriptedSerialPort>(*clock, "START!", std::vector<PortAnswer>{script[b]});
    if (!script[b].empty()) end = std::max(end, script[b].back().at);
  }
  const bool b_first = layout & 32;
  {
    ZamrelLinkSeam link(manager);
    for (std::size_t k = 0; k < boards.size(); ++k) {
      const Board& board = boards[b_first ? 1 - k : k];
      link.port_connections().set(board.port_name, PortConnection{board.port, {}, board.uuid});
      for (const std::string& type : board.types) {
        const std::string uid = board.uuid + "_" + type;
        link.sensors().set(uid, std::make_shared<ZamrelSensor>(board.port_name, uid, parse_sensor_kind(type).value(), board.port));
      }
    }
  }

  manager.start_data_collection();
  // Every step has happened, and the passes after it have read what came.
  clock->wait_until(end + 0.1);
  manager.running = false;
  manager.wait_for_background_threads();
  app.pump();

  int pressing_boards = 0, lost_ports = 0;
  std::size_t sensors_with_samples = 0;
  ZamrelLinkReadGuard link(manager);
  for (const Board& board : boards) {
    std::string stream;
    bool started = false;
    for (const auto& event : board.port->events()) {
      if (event.kind == ScriptedSerialPort::Event::Kind::write && event.bytes == "START!\n") started = true;
      // Nothing is read before START.
      if (event.kind == ScriptedSerialPort::Event::Kind::read) check(started), stream += event.bytes;
    }
    const Expected expected = expected_from(stream, board);
    pressing_boards += expected.presses > 0;
    for (const std::string& type : board.types) {
      const SensorPtr* sensor = link.sensors().find(board.uuid + "_" + type);
      check(sensor != nullptr);
      const DataHistory& h = (*sensor)->data_history;
      auto want = expected.readings.find(type);
      check(h.value == (want == expected.readings.end() ? std::vector<double>{} : want->second));
      check(h.time.size() == h.value.size());
      for (std::size_t k = 0; k < h.time.size(); ++k) {
        check(h.time[k] >= 0.0 && h.time[k] <= clock->now());
        check(k == 0 || h.time[k - 1] <= h.time[k]);
      }
    }
    const PortConnection* conn = link.port_connections().find(board.port_name);
    check(conn != nullptr);
    check(conn->buffer.text().size() <= ZamrelLineBuffer::kMaxUnfinished);
    // Lost when it hung up, or when its reads failed for a hundred passes
    // in a row, about a second.
    const bool lost = board.port->hung_up() || board.port->longest_failing_run() >= 100;
    check(conn->lost == lost);
    lost_ports += lost;
  }
  // Every sensor with a stored sample reaches the live values.
  for (const auto& entry : link.sensors()) {
    if (entry.second->data_history.value.empty()) continue;
    ++sensors_with_samples;
    const SensorPtr& sensor = entry.second;
    check(std::any_of(app.live.begin(), app.live.end(), [&](const RecordingApp::Live& l) {
      return l.uuid == sensor->board_uuid() && l.type == sensor->sensor_type;
    }));
  }
  check(app.button_presses == pressing_boards);
  check(app.live.size() <= sensors_with_samples * (1 + static_cast<std::size_t>(lost_ports)));
  check(static_cast<int>(app.lost_ports.size()) == lost_ports);
  return 0;
}
