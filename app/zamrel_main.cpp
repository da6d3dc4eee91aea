#include "app/zamrel_main.h"

#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_command_line.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_update_control.h"
#include "widgets/zamrel_theme.h"
#include "sim/zamrel_board_sim.h"
#include "texts/zamrel_settings.h"

namespace {

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

// Seconds between the presses of the first demo board's button.
constexpr double kDemoButtonPeriod = 3.0;
// The demo cell: 30 mAh at a mean of 600 mA lasts 180 s of a run. Its
// voltage falls all the while, and a step's resistance compares the means of
// the stretches on either side: steps of a second keep that fall to a few
// per cent of the step's own drop. At 300 mA and more the readings' noise
// stays well inside a settled stretch's band, so no step is lost to it.
constexpr double kDemoCellMah = 30.0;
constexpr double kDemoCellOhm = 0.4;
constexpr double kDemoLowMa = 300.0;
constexpr double kDemoHighMa = 900.0;
constexpr double kDemoStepSeconds = 1.0;

ZamrelSimCellOptions demo_cell() {
  ZamrelSimCellOptions cell;
  cell.capacity_mah = kDemoCellMah;
  cell.internal_ohm = kDemoCellOhm;
  cell.load = ZamrelSimLoadSteps({{kDemoLowMa, kDemoStepSeconds}, {kDemoHighMa, kDemoStepSeconds}});
  return cell;
}

// Two simulated boards whose ports the next scan finds. The first is wired
// to a source with an internal resistance and a slowly changing load, and
// presses its button every few seconds, so that Button mode gathers points
// along a falling line whose slope is that resistance. The second is a small
// cell under a load stepping between two currents, which a run empties in
// about three minutes: a whole discharge test, its steps and its knee.
// A first look never writes to the machine's own serial ports: the demo
// probes only its boards, unless ZAMREL_SYSTEM_PORTS=1 asks for the
// platform's ports and the ZAMREL_EXTRA_PORTS too.
std::vector<std::unique_ptr<ZamrelBoardSim>> start_demo_boards() {
  std::vector<std::unique_ptr<ZamrelBoardSim>> boards;
  const char* uuids[] = {"DEMO01", "DEMO02"};
  const auto circuit = std::make_shared<const ZamrelSimCircuit>();
  std::string extra;
  const char* system = std::getenv("ZAMREL_SYSTEM_PORTS");
  const bool with_machine_ports = system && std::strcmp(system, "1") == 0;
  if (!with_machine_ports) ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  if (const char* existing = std::getenv("ZAMREL_EXTRA_PORTS"); with_machine_ports && existing && *existing) {
    extra = existing;
  }
  for (unsigned i = 0; i < 2; ++i) {
    ZamrelBoardSimOptions options;
    options.uuid = uuids[i];
    options.seed = 1000 + i;
    if (i == 0) {
      options.circuit = circuit;
      options.button_period_s = kDemoButtonPeriod;
    } else {
      options.cell = demo_cell();
    }
    auto board = std::make_unique<ZamrelBoardSim>(options);
    std::string error;
    if (!board->start(&error)) {
      std::fprintf(stderr, "demo board could not start: %s\n", error.c_str());
      continue;
    }
    if (!extra.empty()) extra += ':';
    extra += board->device_path();
    boards.push_back(std::move(board));
  }
  ::setenv("ZAMREL_EXTRA_PORTS", extra.c_str(), 1);
  return boards;
}

}  // namespace

void run_zamrel(int argc, char** argv, const std::function<void(ZamrelApp&)>& after_start) {
  // The language is chosen once, before any window exists.
  load_startup_language();

  // Owned by nobody on purpose: the process ends without destructors.
  auto* demo_boards = new std::vector<std::unique_ptr<ZamrelBoardSim>>;
  if (has_flag(argc, argv, "--demo")) *demo_boards = start_demo_boards();

  auto* application = new QApplication(argc, argv);
  // QApplication took the C library's locale from the environment; numbers
  // are read and written in the C locale whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");

  auto* window = new QMainWindow;
  install_fonts();
  application->setStyleSheet(zamrel_style_sheet());
  auto* app = new ZamrelApp(window);
  app->update_control().check_for_updates_on_startup();
  window->show();
  // The run is read once the event loop turns, so its progress shows.
  if (const std::string path = ZamrelCommandLine::parse(argc, argv).open_path; !path.empty()) {
    QTimer::singleShot(0, app->receiver.get(), [app, path] { app->open_run_control().open(path); });
  }
  if (after_start) after_start(*app);

  const int status = application->exec();
  // Closed during a run, the window leaves the run's journal as a Stop does.
  app->run_control().end_on_close();
  // The journal of a run still going is ended and on the disk before the
  // process ends; a disk that takes longer than this loses at most its end.
  app->run_recorder->finish(5.0);
  // ZAMREL_REPORT_POST_WAITS=1: how long the posted calls waited, for a run
  // measured from outside (bench/e2e_monitor.sh).
  if (const char* report = std::getenv("ZAMREL_REPORT_POST_WAITS"); report && std::strcmp(report, "1") == 0) {
    std::fprintf(stderr, "%s\n", app->post_waits.summary().c_str());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
