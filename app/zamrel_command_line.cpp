/*
 * Sorts the arguments into one ZamrelCommandLine and answers the ones that need no window. parse()
 * walks argv once, left to right, and returns at the first mistake, so an error overrides an
 * action chosen earlier. qt_option() recognises Qt's options only so that they can be stepped
 * over: nothing of them is stored, and argv stays as it was. answer() prints what the resulting
 * action calls for, with the text of zamrel_usage().
 */
#include "app/zamrel_command_line.h"

#include <cstring>
#include <iterator>

#include "update/version.h"

namespace {

struct QtOption {
  const char* name;
  // When true, the next argument belongs to the option unless the value was joined to it with '='.
  bool takes_value;
};

// The options that QGuiApplication and QApplication take themselves.
constexpr QtOption kQtOptions[] = {
    {"-platform", true},   {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true},   {"-qwindowtitle", true},  {"-session", true},
    {"-display", true},    {"-geometry", true},           {"-style", true},         {"-stylesheet", true},
    {"-qmljsdebugger", true}, {"-reverse", false},        {"-widgetcount", false},
};

// The Qt option that `arg` is, written "-name", "-name value" or "-name=value".
const QtOption* qt_option(const std::string& arg, bool* inline_value) {
  for (const QtOption& option : kQtOptions) {
    const std::size_t length = std::strlen(option.name);
    // This tests only the beginning, and some names begin others: "-platformtheme" passes it for
    // "-platform". The length and '=' tests below then turn that entry down, and the loop goes on
    // to the longer name.
    if (arg.compare(0, length, option.name) != 0) continue;
    if (arg.size() == length) {
      *inline_value = false;
      return &option;
    }
    // The beginning matched and the lengths differ, so arg[length] exists. "-reverse=1" is not
    // accepted here, as "-reverse" takes no value, and parse() reports it as unknown.
    if (option.takes_value && arg[length] == '=') {
      *inline_value = true;
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

ZamrelCommandLine ZamrelCommandLine::parse(int argc, const char* const* argv) {
  ZamrelCommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool inline_value = false;
    if (arg == "--help" || arg == "-h") {
      line.action = Action::help;
    } else if (arg == "--version") {
      // Help wins over the version in either order: it sets the action outright, while this sets
      // it only if none was chosen yet.
      if (line.action == Action::run) line.action = Action::version;
    } else if (arg == "--demo") {
      line.demo = true;
    } else if (arg == "--open" || arg.rfind("--open=", 0) == 0) {
      // The index moves only for the separate form, as && skips ++i when the path is joined by
      // '='.
      if (arg == "--open" && ++i >= argc) {
        line.action = Action::error;
        line.error = "--open needs a file";
        return line;
      }
      // The joined path starts after the 7 characters of "--open=". Either form can give an empty
      // path, refused next; a later --open replaces an earlier one.
      line.open_path = arg == "--open" ? argv[i] : arg.substr(7);
      if (line.open_path.empty()) {
        line.action = Action::error;
        line.error = "--open needs a file";
        return line;
      }
    } else if (const QtOption* option = qt_option(arg, &inline_value)) {
      // Steps over a separate value so that the loop does not meet it: else "offscreen" in
      // "-platform offscreen" would be reported as unexpected.
      if (option->takes_value && !inline_value && ++i >= argc) {
        line.action = Action::error;
        line.error = arg + " needs a value";
        return line;
      }
    } else {
      line.action = Action::error;
      line.error = (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg;
      return line;
    }
  }
  return line;
}

int ZamrelCommandLine::answer(std::FILE* out, std::FILE* err) const {
  switch (action) {
    case Action::help:
      std::fputs(zamrel_usage().c_str(), out);
      return 0;
    case Action::version:
      std::fprintf(out, "zamrel %s\n", APP_VERSION);
      return 0;
    case Action::error:
      // The error holds text typed by the user, so it is passed as an argument and not as the
      // format: a '%' in it prints as it is.
      std::fprintf(err, "zamrel: %s\n\n%s", error.c_str(), zamrel_usage().c_str());
      return 2;
    case Action::run:
      break;
  }
  return 0;
}

std::string zamrel_usage() {
  std::string text =
      "Usage: zamrel [--demo] [--open FILE] [Qt options]\n"
      "Measures with voltage and current sensor boards on serial ports.\n"
      "\n"
      "  --demo        start two simulated boards and probe only their ports\n"
      "  --open FILE   show the recorded run in FILE (a .zrun run file or a CSV\n"
      "                journal) once the window is up\n"
      "  --version     print the version and exit\n"
      "  --help, -h    show this text and exit\n"
      "\n"
      "Qt's own options pass to Qt, for example -platform offscreen or -display :1.\n"
      "\n"
      "Environment:\n"
      "  ZAMREL_SYSTEM_PORTS      0: leave the machine's own serial ports out of a scan\n"
      "                           (the demo leaves them out unless this is 1)\n"
      "  ZAMREL_EXTRA_PORTS       device paths to probe as well, separated by ':'\n"
      "                           (a simulated board's pseudo-terminal, say)\n"
      "  ZAMREL_UPDATE_URL        the update feed's address, HTTPS only (default\n"
      "                           ";
  text += UPDATE_URL;
  text +=
      ")\n"
      "  ZAMREL_UPDATE_CA_FILE    a certificate file to trust for the update check\n"
      "                           instead of the system's\n"
      "  ZAMREL_UPDATE_TIMEOUT_S  seconds for connecting to the update feed and for\n"
      "                           each wait on its answer (default 10)\n"
      "  ZAMREL_UPDATE_TOTAL_S    seconds for the whole update check (default 30)\n"
      "  ZAMREL_MQTT_USERNAME     the user name to log in to the settings' MQTT broker\n"
      "  ZAMREL_MQTT_PASSWORD     its password, used only with ZAMREL_MQTT_USERNAME\n"
      "  APPDATA                  the settings are in APPDATA/ZamrelApp/settings.json;\n"
      "                           without it, in ZamrelApp/ under HOME\n"
      "  HOME                     the home folder: settings, and where the save\n"
      "                           dialogs first open\n"
      "  ZAMREL_RESOURCE_DIR      the folder of icon.ico (default: resources/ beside\n"
      "                           the program)\n"
      "  ZAMREL_REPORT_POST_WAITS 1: print how long the calls posted to the window\n"
      "                           waited, on standard error, when it closes\n";
  return text;
}
