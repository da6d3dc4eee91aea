// A board that floods its port during a run, into the real window on a real
// pseudo-terminal: the window keeps answering, Stop reaches the board and
// ends the run, and a board's presses are taken once a refresh at most.
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

#include "support/driver/vi_driver.h"
#include "support/window_fixture.h"
#include "views/zamrel_vi_view.h"

namespace {

struct FloodCase {
  const char* name;
  ZamrelBoardSimOptions::Flood flood;
  ZamrelMode mode;
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class FloodIntoTheWindow : public WindowTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(FloodIntoTheWindow, TheWindowAnswersAndStopReachesTheBoard) {
  const FloodCase& c = GetParam();
  ZamrelBoardSimOptions options;
  options.uuid = "FLOOD1";
  options.flood = c.flood;
  options.rate_hz = 200;  // readings for the captures, besides the flood
  auto board = start_board(options);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  const ZamrelViDriver vi(*win);
  scan_and_wait();
  if (c.mode == ZamrelMode::button) w.button_rb->click();
  const int stops_before = board->command_count("STOP!");  // a scan ends with one
  QElapsedTimer run;
  run.start();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  const SensorPtr voltage = win->voltage_sensor();
  ASSERT_TRUE(wait_until(
      [&] {
        return c.flood == ZamrelBoardSimOptions::Flood::button
                   ? board->button_lines_sent() >= 300000 && vi.points().voltage.size() >= 3
                   : win->history(voltage).value.size() >= 300000;
      },
      60000))
      << board->button_lines_sent() << " presses sent, " << vi.points().voltage.size() << " points";

  // The window answers: a call handed to it now runs, behind whatever waits.
  bool answered = false;
  win->link_post([&] { answered = true; });
  ASSERT_TRUE(wait_until([&] { return answered; }, 20000));

  w.start_btn->click();
  const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
  EXPECT_FALSE(win->is_running());
  EXPECT_TRUE(board->wait_for_command("STOP!", 20.0, stops_before + 1));
  EXPECT_LE(static_cast<double>(vi.points().voltage.size()), seconds / 0.1 + 1);
  // What Stop logged is handed over before a call handed over after it.
  bool settled = false;
  win->link_post([&] { settled = true; });
  ASSERT_TRUE(wait_until([&] { return settled; }, 20000));
  const QStringList left_out = log_lines().filter(QStringLiteral(" button presses of FLOOD1 were left out: "));
  EXPECT_EQ(left_out.size(), c.flood == ZamrelBoardSimOptions::Flood::button ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, FloodIntoTheWindow,
                         ::testing::Values(FloodCase{"PressesInButtonMode", ZamrelBoardSimOptions::Flood::button,
                                                     ZamrelMode::button},
                                           FloodCase{"ReadingsInMonitorMode", ZamrelBoardSimOptions::Flood::data,
                                                     ZamrelMode::monitor}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

}  // namespace
