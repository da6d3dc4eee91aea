// The port of a board lost during a run is probed again every 2 s on the
// link's clock, here a fake one that the test holds at chosen times, until
// the board answers there.
#include <gtest/gtest.h>

#include <mutex>

#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/fake_clock.h"
#include "support/link_seam.h"
#include "support/poll_until.h"
#include "support/recording_app.h"
#include "support/scripted_backend.h"

namespace {

// The one port of the lost board: each opening noted with its time on the
// clock, failing as a missing device until a device is plugged in.
class LostBoardPort : public SerialBackend {
 public:
  explicit LostBoardPort(ZamrelClock& clock) : clock_(clock) {}
  std::vector<std::string> list_ports() override { return {}; }
  SerialPortPtr open(const std::string& name) override {
    std::lock_guard<std::mutex> guard(mutex_);
    opened_.push_back({name, clock_.now()});
    if (!device_) throw SerialError("no such device: " + name);
    return device_;
  }
  void plug(std::shared_ptr<ScriptedSerialPort> device) {
    std::lock_guard<std::mutex> guard(mutex_);
    device_ = std::move(device);
  }
  struct Opening {
    std::string name;
    double at;
  };
  std::vector<Opening> opened() {
    std::lock_guard<std::mutex> guard(mutex_);
    return opened_;
  }

 private:
  ZamrelClock& clock_;
  std::mutex mutex_;
  std::vector<Opening> opened_;               // guarded by mutex_
  std::shared_ptr<ScriptedSerialPort> device_;  // guarded by mutex_
};

TEST(Reprobe, ALostBoardsPortIsProbedEveryTwoSecondsUntilTheBoardAnswers) {
  auto clock = std::make_shared<FakeClock>();
  auto backend = std::make_shared<LostBoardPort>(*clock);
  RecordingApp app;
  ZamrelSerialManager manager(app, backend, clock);
  // A failed check ends the case early: the clock goes on, so that the
  // manager's threads, waiting on it, end and its destruction returns.
  struct ReleaseClock {
    FakeClock& clock;
    ~ReleaseClock() { clock.release(); }
  } release_clock{*clock};
  // Readings until 0.3 s after START, then unplugged.
  PortAnswer answer;
  for (int k = 1; k <= 15; ++k) answer.push_back({PortStep::Kind::bytes, 0.02 * k, "D;T:Voltage;V:1!\n"});
  answer.push_back({PortStep::Kind::hang_up, 0.35, {}});
  auto first = std::make_shared<ScriptedSerialPort>(*clock, "START!", std::vector<PortAnswer>{answer});
  const SensorPtr voltage = std::make_shared<ZamrelSensor>("bench-1", "A1_Voltage", ZamrelSensorKind::voltage, first);
  {
    ZamrelLinkSeam link(manager);
    link.port_connections().set("bench-1", PortConnection{first, {}, "A1"});
    link.sensors().set(voltage->uid, voltage);
  }
  manager.set_resolution("RES:BEST!");

  // Each hold stops the data thread at that time while the test looks.
  clock->hold_at(1.0);
  manager.clear_histories();
  manager.start_data_collection();
  clock->wait_until(1.0);
  ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 10));
  for (double at : {2.0, 4.0, 6.0}) {
    // Counted while the clock still stands at the last hold: the probe due
    // at `at` cannot have come yet, however soon the data thread gets there.
    const std::size_t before = backend->opened().size();
    clock->hold_at(at);
    ASSERT_TRUE(poll_until([&] { return backend->opened().size() > before; }, 10)) << "no probe by " << at << " s";
    const std::vector<LostBoardPort::Opening> opened = backend->opened();
    ASSERT_EQ(opened.size(), before + 1) << "one probe every 2 s";
    EXPECT_EQ(opened.back().name, "bench-1");
    EXPECT_NEAR(opened.back().at, at, 0.015);
  }

  // Plugged in again: the next probe finds it, and it joins the run.
  auto again = std::make_shared<ScriptedSerialPort>(
      *clock, "DISCOVER!", std::vector<PortAnswer>{answer_with_line("I;UUID:A1;T:Voltage;U:V!")});
  backend->plug(again);
  clock->hold_at(8.0);
  ASSERT_TRUE(poll_until([&] { return backend->opened().size() == 4; }, 10));
  EXPECT_NEAR(backend->opened().back().at, 8.0, 0.015);
  // The handshake's polls wait on the clock too.
  clock->release();
  ASSERT_TRUE(app.pump_until([&] { return !app.found_ports.empty(); }, 10));
  EXPECT_EQ(app.found_ports, std::vector<std::string>{"bench-1 A1"});
  EXPECT_EQ(backend->opened().size(), 4u) << "a found board is probed no more";
  std::vector<std::string> written;
  for (const auto& event : again->events()) {
    if (event.kind == ScriptedSerialPort::Event::Kind::write) written.push_back(event.bytes);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"DISCOVER!\n", "ACK!\n", "RES:BEST!\n", "START!\n"}));
  {
    ZamrelLinkReadGuard link(manager);
    ASSERT_EQ(link.board_events().size(), 2u);
    EXPECT_NEAR(link.board_events()[0].time, 0.35, 0.015);
    EXPECT_EQ(link.board_events()[1].kind, ZamrelBoardEvent::Kind::found);
    EXPECT_GE(link.board_events()[1].time, 8.0);
    EXPECT_EQ(voltage->port_name, "bench-1");
    EXPECT_EQ(voltage->data_history.value.size(), 15u);
  }
  manager.stop_data_collection();
  manager.running = false;
  manager.wait_for_background_threads();
}

}  // namespace
