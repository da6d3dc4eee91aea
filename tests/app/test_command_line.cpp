/*
 * Checks command-line handling at two levels. The parsing tests call ZamrelCommandLine::parse
 * in-process on tables of argument lists, while the others run the built window program and the
 * board simulator as separate processes and compare exit status, standard output and standard
 * error. Each process run gets kNoDisplay, so an answer has to come before a window is needed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/zamrel_command_line.h"
#include "support/program_run.h"
#include "update/version.h"

namespace {

using ::testing::HasSubstr;
using Action = ZamrelCommandLine::Action;

// Without a display a program that opened a window would abort in Qt; an
// answer with its own status shows that none was opened.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// One row of the parsing table. The args leave out the program name, and an empty error means that
// parse must report none.
struct ParseCase {
  std::vector<const char*> args;
  Action action;
  bool demo;
  const char* error;
};

// The rows also fix which option wins: --help beats --version, and an unknown option beats --help.
// Qt's own options pass with the value joined or separate, as in -style=Fusion and -display :3,
// but a missing value, or one given to the plain switch -reverse, is an error.
TEST(CommandLine, ParsesOwnOptionsAndLeavesQtItsOwn) {
  const std::vector<ParseCase> cases = {
      {{}, Action::run, false, ""},
      {{"--demo"}, Action::run, true, ""},
      {{"--demo", "-platform", "offscreen"}, Action::run, true, ""},
      {{"-style=Fusion", "-reverse", "-display", ":3"}, Action::run, false, ""},
      {{"--version"}, Action::version, false, ""},
      {{"--version", "--help"}, Action::help, false, ""},
      {{"-h"}, Action::help, false, ""},
      {{"--dmeo"}, Action::error, false, "unknown option --dmeo"},
      {{"--demo", "--help", "-x"}, Action::error, true, "unknown option -x"},
      {{"-platform"}, Action::error, false, "-platform needs a value"},
      {{"-reverse=1"}, Action::error, false, "unknown option -reverse=1"},
      {{"ports.txt"}, Action::error, false, "unexpected argument ports.txt"},
  };
  for (const ParseCase& c : cases) {
    // Parsing expects the program name at index 0, so {"--demo"} is passed as a count of 2. No
    // null pointer follows the last argument, so parse must keep to the count.
    std::vector<const char*> argv = {"zamrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ZamrelCommandLine line = ZamrelCommandLine::parse(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" ") + arg;
    EXPECT_EQ(line.action, c.action) << shown;
    // Checked on error rows too: --demo --help -x ends in an error with demo still true, because
    // --demo was read before it.
    EXPECT_EQ(line.demo, c.demo) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

// The path may follow as the next argument or after an equals sign, and a space in it is kept. An
// empty value after the sign counts as a missing file.
TEST(CommandLine, OpenTakesTheFileOfARun) {
  const struct {
    std::vector<const char*> args;
    Action action;
    const char* open_path;
    const char* error;
  } cases[] = {
      {{"--open", "runs/a b.zrun"}, Action::run, "runs/a b.zrun", ""},
      {{"--open=j.csv", "--demo"}, Action::run, "j.csv", ""},
      {{"--open"}, Action::error, "", "--open needs a file"},
      {{"--open="}, Action::error, "", "--open needs a file"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"zamrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ZamrelCommandLine line = ZamrelCommandLine::parse(static_cast<int>(argv.size()), argv.data());
    // Every row needs at least one argument, since the failure message reads args[0].
    EXPECT_EQ(line.action, c.action) << c.args[0];
    EXPECT_EQ(line.open_path, c.open_path) << c.args[0];
    EXPECT_EQ(line.error, c.error) << c.args[0];
  }
}

TEST(CommandLine, HelpNamesTheOptionsAndEveryVariableTheProgramReads) {
  const ProgramRun run = run_program({ZAMREL_APP_PROGRAM, "--help"}, kNoDisplay);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, zamrel_usage());
  // The comparison with zamrel_usage() would still hold if a name vanished from the usage text
  // itself; this list catches that.
  for (const char* named : {"--demo", "--open", "--version", "--help", "ZAMREL_SYSTEM_PORTS", "ZAMREL_EXTRA_PORTS",
                            "ZAMREL_UPDATE_URL", "ZAMREL_UPDATE_CA_FILE", "ZAMREL_UPDATE_TIMEOUT_S", "ZAMREL_UPDATE_TOTAL_S",
                            "ZAMREL_MQTT_USERNAME", "ZAMREL_MQTT_PASSWORD", "APPDATA", "HOME",
                            "ZAMREL_RESOURCE_DIR", "ZAMREL_REPORT_POST_WAITS", UPDATE_URL}) {
    EXPECT_THAT(run.out, HasSubstr(named));
  }
}

TEST(CommandLine, VersionPrintsTheVersion) {
  const ProgramRun app = run_program({ZAMREL_APP_PROGRAM, "--version"}, kNoDisplay);
  EXPECT_EQ(app.status, 0) << app.err;
  EXPECT_EQ(app.out, std::string("zamrel ") + APP_VERSION + "\n");
  const ProgramRun sim = run_program({ZAMREL_SIM_PROGRAM, "--version"}, kNoDisplay);
  EXPECT_EQ(sim.status, 0) << sim.err;
  EXPECT_EQ(sim.out, std::string("zamrel-board-sim ") + APP_VERSION + "\n");
}

TEST(CommandLine, AMistypedOptionSaysWhatIsWrongAndTheUsageOnStandardErrorWithStatusTwo) {
  struct Case {
    const char* program;
    const char* usage;
  };
  for (const Case& c : {Case{ZAMREL_APP_PROGRAM, "Usage: zamrel [--demo]"},
                        Case{ZAMREL_SIM_PROGRAM, "Usage: zamrel-board-sim [options]"}}) {
    const ProgramRun run = run_program({c.program, "--dmeo"}, kNoDisplay);
    // A program that ignored the mistyped option and kept running would show here as a timeout.
    EXPECT_FALSE(run.timed_out) << c.program;
    EXPECT_EQ(run.status, 2) << c.program << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr("unknown option --dmeo")) << c.program;
    EXPECT_THAT(run.err, HasSubstr(c.usage)) << c.program;
    // Nothing on standard output: the simulator printed no device path.
    EXPECT_EQ(run.out, "") << c.program;
  }
}

TEST(CommandLine, SimulatorHelpListsItsOptions) {
  const ProgramRun run = run_program({ZAMREL_SIM_PROGRAM, "--help"}, kNoDisplay);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* named : {"--uuid", "--rate", "--report-sent", "--version", "--help"}) {
    EXPECT_THAT(run.out, HasSubstr(named));
  }
}

}  // namespace
