// Closing the window while a board floods its port ends the program, as
// without the flood: the window keeps answering, so the close is handled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>

#include "app/zamrel_main.h"
#include "support/driver/window_driver.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"

namespace {

struct FloodExitCase {
  const char* name;
  ZamrelBoardSimOptions::Flood flood;
};

void PrintTo(const FloodExitCase& c, std::ostream* os) { *os << c.name; }

// The program, as main runs it, with one board that floods from Start on:
// scan, Button mode for presses, Start; once the board has sent 200,000
// lines, close.
[[noreturn]] void run_flooded(ZamrelBoardSimOptions::Flood flood) {
  ZamrelBoardSimOptions options;
  options.flood = flood;
  options.rate_hz = 200;
  auto board = start_board(options);
  ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
  static char name[] = "zamrel";
  char* argv[] = {name, nullptr};
  ZamrelBoardSim* flooding = board.release();  // ends with the process
  run_zamrel(1, argv, [flooding, flood](ZamrelApp& app) {
    // Owned by nobody, as the window: the process ends without destructors.
    auto* win = new ZamrelWindowDriver(app);
    win->widgets().scan_btn->click();
    auto* poll = new QTimer(win->window());
    QObject::connect(poll, &QTimer::timeout, win->window(), [win, poll, flooding, flood] {
      if (!win->is_running()) {
        if (!win->widgets().scan_btn->isEnabled()) return;
        if (flood == ZamrelBoardSimOptions::Flood::button) win->widgets().button_rb->click();
        win->widgets().start_btn->click();
        if (!win->is_running()) std::_Exit(3);
        return;
      }
      if (flooding->button_lines_sent() < 200000 && flooding->data_lines_sent() < 200000) return;
      poll->stop();
      win->window()->close();
    });
    poll->start(20);
  });
}

class FloodExit : public ::testing::TestWithParam<FloodExitCase> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  }
};

TEST_P(FloodExit, ClosingTheWindowDuringAFloodEndsWithStatusZero) {
  const FloodExitCase& c = GetParam();
  const ScratchFolder appdata;
  ::setenv("APPDATA", appdata.path().c_str(), 1);
  EXPECT_EXIT(run_flooded(c.flood), ::testing::ExitedWithCode(0),
      ::testing::Not(::testing::AnyOf(::testing::HasSubstr("Sanitizer"), ::testing::HasSubstr("runtime error"))));
}

INSTANTIATE_TEST_SUITE_P(Boards, FloodExit,
                         ::testing::Values(FloodExitCase{"Presses", ZamrelBoardSimOptions::Flood::button},
                                           FloodExitCase{"Readings", ZamrelBoardSimOptions::Flood::data}),
                         [](const ::testing::TestParamInfo<FloodExitCase>& info) { return std::string(info.param.name); });

}  // namespace
