/*
 * Turns the command line of zamrel-record into one checked set of options, or into a sentence
 * saying what is wrong with it. parse_record_arguments first walks the arguments, checking values
 * as it meets them with the small parsers at the top, and then checks which flags go together, so
 * the order of the flags does not change the mode chosen. The first error found ends the work.
 */
#include "recorder/zamrel_record_options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "sensors/zamrel_resolution_presets.h"

namespace {

// The whole text has to be the number: from_chars stops at the first byte it cannot use, so "10s"
// leaves `ptr` short of `end` and is refused, as is empty text. isfinite is needed because
// from_chars also reads "inf" and "nan".
bool parse_seconds(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out) && out >= 0;
}

// Empty text fails, which is how "HOST:" with no port is refused. `out` may be changed even when
// the result is false.
bool parse_port(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && out > 0 && out < 65536;
}

// Unlike parse_seconds this lets negative numbers through; the caller refuses them where the level
// is a magnitude.
bool parse_level(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// "HH:MM", 00:00 to 23:59.
bool parse_clock(const std::string& text, int& minutes) {
  if (text.size() != 5 || text[2] != ':') return false;
  int h = 0, m = 0;
  const char* p = text.data();
  // Each half has to use up exactly its two characters, so "1x:30" ends here. A sign counts as a
  // character: "-1:30" passes with h = -1 and is left to the range check below.
  if (std::from_chars(p, p + 2, h).ptr != p + 2 || std::from_chars(p + 3, p + 5, m).ptr != p + 5) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59) return false;
  // Minutes since midnight, 0 to 1439: "07:30" gives 7 * 60 + 30 = 450.
  minutes = h * 60 + m;
  return true;
}

// Empty `options` is how the caller tells a refusal from a result.
ZamrelRecordArguments wrong(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

// The parser reads an empty result as an unknown name, so a preset with an empty command would be
// refused by --resolution.
std::string resolution_command(const std::string& name) {
  const ZamrelResolutionPreset* preset = find_resolution_preset(name);
  return preset ? std::string(preset->command) : std::string();
}

// Some figures repeat values set elsewhere and have to change with them: the default 5 of
// --samples is in parse_record_arguments, port 1883 in ZamrelRecordOptions, and statuses 2 to 6
// are the kExit constants.
std::string record_usage() {
  return "Usage:\n"
         "  zamrel-record --list\n"
         "  zamrel-record --seconds N [--out run.xlsx] [--csv run.csv] [--resolution fast|balanced|best|extreme]\n"
         "                [--mqtt HOST[:PORT] --topic PREFIX [--mqtt-cafile FILE]]\n"
         "                [--until-... LEVEL ... [--samples N] [--board UUID] [--warn-only]]\n"
         "                (at least one of --out, --csv and --mqtt)\n"
         "  zamrel-record --from-journal FILE [--out run.xlsx] [--csv run.csv]\n"
         "\n"
         "Records voltage and current sensor boards without a window.\n"
         "\n"
         "  --list              scan the serial ports and print the boards found: port, UUID, sensors and units\n"
         "  --seconds N         scan, start a run, record N seconds (SIGINT or SIGTERM end it early), stop;\n"
         "                      0 records until SIGINT, SIGTERM or a condition; optional with an --until flag\n"
         "  --out FILE          write the Monitor workbook (XLSX) of the run or the journal; a journal with\n"
         "                      Button-mode captures also gives their workbook, FILE's name with \"_button\"\n"
         "  --csv FILE          write every sample of every sensor as CSV: sensor, time (s), value, unit\n"
         "  --resolution NAME   set the boards' resolution before the run\n"
         "  --from-journal FILE the workbook or CSV of a run journal (the runs folder beside the settings file)\n"
         "  --mqtt HOST[:PORT]  publish every sample to an MQTT broker (port 1883 unless given)\n"
         "  --topic PREFIX      samples go to PREFIX/<uuid>/<type>, marks to PREFIX/marks, the run's status\n"
         "                      to PREFIX/status\n"
         "  --mqtt-cafile FILE  connect with TLS, trusting the certificates in FILE\n"
         "\n"
         "Conditions that end the run (as many as wanted; the first that holds ends it):\n"
         "  --until-clock HH:MM         at that local time (the next one after the start)\n"
         "  --until-voltage-below V     a board's voltage below V volts for --samples samples in a row\n"
         "  --until-voltage-above V     a board's voltage above V volts for --samples samples in a row\n"
         "  --until-current-below MA    a board's current below MA milliamperes by magnitude, --samples in a row\n"
         "  --until-charge MAH          a board's charge since the start reaching MAH mAh by magnitude\n"
         "  --until-energy MWH          a board's energy since the start reaching MWH mWh by magnitude\n"
         "  --samples N                 samples in a row for the voltage and current levels (default 5)\n"
         "  --board UUID                the conditions look at this board only (default: any one board)\n"
         "  --warn-only                 the conditions only warn in the log; the run goes on\n"
         "The reason the run ended is standard output's last line.\n"
         "\n"
         "  --version           print the version\n"
         "  --help              print this text\n"
         "\n"
         "Environment: ZAMREL_EXTRA_PORTS (more ports, separated by ':'), ZAMREL_SYSTEM_PORTS=0 (leave the\n"
         "platform's ports out), APPDATA (the settings folder's parent), ZAMREL_MQTT_USERNAME and\n"
         "ZAMREL_MQTT_PASSWORD (the broker's login).\n"
         "\n"
         "Exit status: 0 done (the duration, a condition or a signal ended the run), 2 bad arguments,\n"
         "3 no board answered, 4 a file could not be written, 5 the journal cannot be read,\n"
         "6 the board of --board did not answer.\n";
}

// Errors return from inside the loop, so a bad value is reported even when --help is also given.
ZamrelRecordArguments parse_record_arguments(int argc, const char* const* argv) {
  ZamrelRecordOptions o;
  bool list = false, help = false, version = false, have_seconds = false, warn_only = false;
  std::size_t samples = 5;
  std::string board;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the flag's value and moves `i` past it. One that starts with "--"
    // is taken for another flag, so "--out --csv x" is an error and not a file named "--csv"; a
    // single dash passes, which lets a voltage level of -5 through. An empty argument counts as no
    // value.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return false;
      into = argv[++i];
      return !into.empty();
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--seconds") {
      if (!value(text) || !parse_seconds(text, o.seconds))
        return wrong("--seconds wants a number of seconds, or 0 to record until SIGINT or SIGTERM");
      // Kept apart from o.seconds, because 0 is a valid duration and cannot show whether the flag
      // was given.
      have_seconds = true;
    } else if (arg.rfind("--until-", 0) == 0) {
      using K = ZamrelStopCondition::Kind;
      ZamrelStopCondition c;
      const std::string what = arg.substr(8);
      if (what == "clock") {
        c.kind = K::clock;
        if (!value(text) || !parse_clock(text, c.clock_minutes)) return wrong("--until-clock wants HH:MM, 00:00 to 23:59");
      } else {
        const char* unit = nullptr;
        if (what == "voltage-below") c.kind = K::voltage_below, unit = "volts";
        else if (what == "voltage-above") c.kind = K::voltage_above, unit = "volts";
        else if (what == "current-below") c.kind = K::current_below, unit = "milliamperes";
        else if (what == "charge") c.kind = K::charge, unit = "mAh";
        else if (what == "energy") c.kind = K::energy, unit = "mWh";
        else return wrong("unknown argument \"" + arg + "\"");
        // Voltage levels may be 0 or negative. The other levels are compared by magnitude, so they
        // have to be above 0.
        const bool signed_level = c.kind == K::voltage_below || c.kind == K::voltage_above;
        if (!value(text) || !parse_level(text, c.level) || (!signed_level && c.level <= 0))
          return wrong(arg + (signed_level ? " wants a number of " : " wants a number above 0 of ") + unit);
      }
      o.conditions.push_back(c);
    } else if (arg == "--samples") {
      // 0 stands for failure, so the one range check below covers it all: a missing value leaves
      // 0, "-1" is no number for an unsigned type, and "5x" first sets 5 but stops early and is
      // put back to 0.
      std::size_t n = 0;
      const char* end = nullptr;
      if (value(text)) {
        end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, n);
        if (result.ec != std::errc() || result.ptr != end) n = 0;
      }
      if (n < 1 || n > 1000000) return wrong("--samples wants a whole number of samples from 1 to 1000000");
      samples = n;
    } else if (arg == "--board") {
      if (!value(board)) return wrong("--board wants a board's UUID");
    } else if (arg == "--warn-only") {
      warn_only = true;
    } else if (arg == "--out") {
      if (!value(o.out)) return wrong("--out wants a file name");
    } else if (arg == "--csv") {
      if (!value(o.csv)) return wrong("--csv wants a file name");
    } else if (arg == "--resolution") {
      if (!value(o.resolution) || resolution_command(o.resolution).empty())
        return wrong("--resolution wants fast, balanced, best or extreme");
    } else if (arg == "--from-journal") {
      if (!value(o.journal)) return wrong("--from-journal wants a journal file");
    } else if (arg == "--mqtt") {
      if (!value(text)) return wrong("--mqtt wants HOST or HOST:PORT");
      // Without a colon substr takes the whole text and mqtt_port keeps its default. "broker:8883"
      // splits into "broker" and 8883; ":8883" has a good port and fails on the empty host.
      const std::size_t colon = text.rfind(':');
      o.mqtt_host = text.substr(0, colon);
      if (colon != std::string::npos && !parse_port(text.substr(colon + 1), o.mqtt_port))
        return wrong("--mqtt wants a port from 1 to 65535 after the colon");
      if (o.mqtt_host.empty()) return wrong("--mqtt wants a host name");
    } else if (arg == "--topic") {
      if (!value(o.topic)) return wrong("--topic wants a topic prefix");
      // Both are MQTT wildcards, allowed in subscriptions but not in a topic that is published to.
      if (o.topic.find_first_of("#+") != std::string::npos) return wrong("--topic may not hold '#' or '+'");
    } else if (arg == "--mqtt-cafile") {
      if (!value(o.mqtt_cafile)) return wrong("--mqtt-cafile wants a certificate file");
    } else {
      return wrong("unknown argument \"" + arg + "\"");
    }
  }
  if (help) {
    o.action = ZamrelRecordOptions::Action::help;
    return {o, {}};
  }
  if (version) {
    o.action = ZamrelRecordOptions::Action::version;
    return {o, {}};
  }
  const bool until = !o.conditions.empty();
  // `samples` shows that it was given by differing from its default, so this 5 has to match the
  // starting value above.
  if (!until && (warn_only || !board.empty() || samples != 5))
    return wrong("--samples, --board and --warn-only go with an --until flag");
  // Filled in after the loop, so that these flags reach every condition, whether they stand before
  // or after it on the command line.
  for (ZamrelStopCondition& c : o.conditions) {
    c.samples = samples;
    c.board = board;
    c.warn_only = warn_only;
  }
  // A run of conditions needs no duration: it lasts until one holds.
  if (until && !have_seconds && !list && o.journal.empty()) have_seconds = true;
  // Exactly one mode may be asked for. Conditions alone count as a recording, with o.seconds still
  // 0 for no time limit; beside --list or a journal they add nothing here, so that the checks
  // below can give the message that fits.
  const int actions = int(list) + int(have_seconds) + int(!o.journal.empty());
  if (actions != 1) return wrong("give one of --list, --seconds N and --from-journal FILE");
  const bool outputs = !o.out.empty() || !o.csv.empty();
  // One of the three is enough, so that --topic or --mqtt-cafile without a host is refused below
  // and not silently ignored.
  const bool mqtt = !o.mqtt_host.empty() || !o.topic.empty() || !o.mqtt_cafile.empty();
  if (list) {
    if (outputs || mqtt || !o.resolution.empty() || until) return wrong("--list takes no other argument");
    o.action = ZamrelRecordOptions::Action::list;
  } else if (have_seconds) {
    if (!outputs && !mqtt) return wrong("--seconds wants --out FILE, --csv FILE, --mqtt HOST --topic PREFIX or more");
    if (mqtt && (o.mqtt_host.empty() || o.topic.empty())) return wrong("--mqtt and --topic go together");
    o.action = ZamrelRecordOptions::Action::record;
  } else {
    if (!outputs) return wrong("--from-journal wants --out FILE, --csv FILE or both");
    if (mqtt || !o.resolution.empty() || until) return wrong("--from-journal takes only --out and --csv");
    o.action = ZamrelRecordOptions::Action::from_journal;
  }
  // Two empty names are equal as well, as in a run that only publishes, so the empty case has to
  // be let through.
  if (!o.out.empty() && o.out == o.csv) return wrong("--out and --csv name the same file");
  return {o, {}};
}
