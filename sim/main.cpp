/*
 * Runs one simulated board from the command line to its shutdown. The options are parsed and
 * checked as a whole before anything is opened, then the signal pipe and its handlers are set up,
 * and only then is the board started and its device path printed. From there a single poll loop
 * turns signal bytes and lines of standard input into button presses, reports or the end of the
 * run. Leaving the loop stops the board and prints the reports that were asked for.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/zamrel_board_sim.h"

namespace {

// The handlers only write the signal number here; the main loop does the work.
volatile std::sig_atomic_t signal_pipe_write = -1;

// Runs in signal context, so it makes no call but write(), which is async-signal-safe. errno is
// saved and put back because the interrupted code may be about to read its own value. The pipe
// does not block: when it is full the byte is dropped and the handler still returns.
extern "C" void on_signal(int signal_number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t ignored = ::write(signal_pipe_write, &byte, 1);
  errno = saved;
}

// Goes to standard output for --help and to standard error after a bad command line. The defaults
// in the text are written by hand, such as 0.15 for --cell-ohm, which is also set in
// parse_command_line, so the two have to change together.
constexpr const char* kUsage =
    "Usage: zamrel-board-sim [options]\n"
    "Simulates one sensor board on a pseudo-terminal and prints its device path.\n"
    "Runs until SIGINT, SIGTERM or the end of standard input. Type b and Enter,\n"
    "or send SIGUSR1, to press the board's button.\n"
    "\n"
    "  --uuid TEXT           identity in the INIT line (default B7E2)\n"
    "  --types LIST          sensor types, comma-separated (default Voltage,Current)\n"
    "  --units LIST          units aligned with the types (default V,mA; empty: no U field)\n"
    "  --units-as-written    send the units in the INIT line exactly as given (kV, mv,\n"
    "                        Volts) until a UNIT command sets them; readings are made\n"
    "                        in V unless the unit is mV, in mA unless it is A\n"
    "  --init-line TEXT      send this INIT line verbatim instead of the composed one\n"
    "  --answer-from N       ignore the first N-1 DISCOVER commands\n"
    "  --never-answer        never answer DISCOVER\n"
    "  --crlf                end lines with CR LF\n"
    "  --no-stream           accept START/STOP but send no readings\n"
    "  --noise SCALE         reading noise, 0 for steady readings (default 1)\n"
    "  --seed N              seed of the reading noise (default 1)\n"
    "  --vanish-after S      unplug S seconds after the first START\n"
    "  --button-period S     press the button every S seconds\n"
    "  --button-rate HZ      a stuck button: HZ presses a second, those missed\n"
    "                        while the board waited sent at once\n"
    "  --flood KIND          from the first START on, whatever STOP says, keep the\n"
    "                        terminal full of BTN lines (btn) or DATA lines (data)\n"
    "  --circuit             read a 5 V source with 4.7 ohm inside, its load\n"
    "                        swinging between 8 and 60 ohm once a minute\n"
    "  --cell MAH            read a lithium-ion cell of MAH capacity (full at 4.2 V,\n"
    "                        empty at 3.0 V) under a stepping load that runs from\n"
    "                        START to STOP; once empty it gives no current\n"
    "  --cell-ohm OHM        the cell's internal resistance (default 0.15)\n"
    "  --load-steps LIST     the load's currents and how long each lasts, as\n"
    "                        MA:SECONDS,... repeating from the first (default with\n"
    "                        --cell: 500:1, a steady 500 mA); without --cell, the\n"
    "                        load of a steady 5 V source with 4.7 ohm inside\n"
    "  --report-delivered    at the end, and on SIGUSR2, print on standard output\n"
    "                        the charge and energy the cell or source has given\n"
    "                        its load and for how long it ran, e.g.\n"
    "                        \"delivered mAh:4.998760 mWh:18.204422 s:36.000000\"\n"
    "  --rate HZ             readings per second, whatever the preset\n"
    "  --link PATH           make PATH a symbolic link to the terminal, replacing\n"
    "                        a link already there (never a file or a folder);\n"
    "                        removed when the board ends or vanishes, unless a\n"
    "                        later board has taken PATH over\n"
    "  --ignore-stdin        do not read standard input; run until a signal\n"
    "  --print-commands      print each command received, after the time it came\n"
    "                        (seconds since the epoch), on standard output\n"
    "  --report-sent         at the end, and on SIGUSR2, print on standard output\n"
    "                        how many DATA lines of each type were sent, e.g.\n"
    "                        \"sent Voltage:1500 Current:1500 dropped:0 unwritten:0\"\n"
    "                        (with a button period, rate or flood, BTN: the presses sent)\n"
    "                        (dropped: not made because the host left the terminal\n"
    "                        full; unwritten: bytes never taken by the terminal)\n"
    "  --version             print the version and exit\n"
    "  --help                show this text and exit\n";

// Empty items are kept, so that units stay aligned with their types: ",mA" gives "" and "mA", and
// "V," gives "V" and "". Only an entirely empty text gives no items at all, which is how an empty
// --units list is passed.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find(',', begin)) != std::string::npos; begin = end + 1) {
    items.push_back(text.substr(begin, end - begin));
  }
  // What follows the last comma, or the whole text when there is none.
  items.push_back(text.substr(begin));
  return items;
}

// The whole text must be the number: "5x", " 5", "+5" and "" all fail, because from_chars skips no
// blanks, takes no plus sign and must end at the last character. Ranges are left to the caller,
// since each option has its own.
template <typename Number>
bool parse_number(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

// The outcome of parsing. When error is not empty the other fields may be half filled, so main
// looks at error before it uses them.
struct CommandLine {
  ZamrelBoardSimOptions options;
  bool read_stdin = true;
  bool print_commands = false;
  bool report_sent = false;
  bool report_delivered = false;
  bool help = false;
  bool version = false;
  std::string error;
};

// Reads the arguments from left to right and returns at the first error. The cell, its resistance
// and the load are held in local variables and joined after the loop, so that --cell, --cell-ohm
// and --load-steps may come in any order.
CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  ZamrelBoardSimOptions& o = cl.options;
  // Zero means that no --cell was given, which is why the option itself refuses zero.
  double cell_mah = 0;
  double cell_ohm = 0.15;
  // Tells a resistance that was given from the default, even when both are 0.15, so that one given
  // without a cell can be refused.
  bool has_cell_ohm = false;
  std::optional<ZamrelSimLoadSteps> load;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_inline_value = false;
    // Splits "--seed=5" into option and value at the first equals sign, so the value may hold more
    // of them: "--init-line=A=B" gives "A=B".
    if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.erase(eq);
      has_inline_value = true;
    }
    // Uses the inline value if there is one, even an empty one as in "--units=", and otherwise
    // consumes the next argument by advancing i, whatever that argument looks like.
    auto take_value = [&]() -> bool {
      if (has_inline_value) return true;
      if (i + 1 >= argc) {
        cl.error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // Returns a copy of cl with the error set, so a branch can report and leave in one statement.
    auto bad_value = [&]() {
      cl.error = "bad value for " + arg + ": " + value;
      return cl;
    };

    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--never-answer") {
      o.never_answer = true;
    } else if (arg == "--units-as-written") {
      o.units_as_written = true;
    } else if (arg == "--crlf") {
      o.crlf = true;
    } else if (arg == "--no-stream") {
      o.stream = false;
    } else if (arg == "--circuit") {
      o.circuit = std::make_shared<ZamrelSimCircuit>();
    } else if (arg == "--ignore-stdin") {
      cl.read_stdin = false;
    } else if (arg == "--print-commands") {
      cl.print_commands = true;
    } else if (arg == "--report-sent") {
      cl.report_sent = true;
    } else if (arg == "--report-delivered") {
      cl.report_delivered = true;
    } else if (arg == "--uuid" || arg == "--types" || arg == "--units" || arg == "--init-line" ||
               arg == "--answer-from" || arg == "--noise" || arg == "--seed" || arg == "--vanish-after" ||
               arg == "--button-period" || arg == "--button-rate" || arg == "--rate" || arg == "--link" ||
               arg == "--flood" || arg == "--cell" || arg == "--cell-ohm" || arg == "--load-steps") {
      // Every name in the condition above needs its own branch below, or its value would be
      // consumed and have no effect. On failure take_value has already set the error.
      if (!take_value()) return cl;
      if (arg == "--uuid") {
        o.uuid = value;
      } else if (arg == "--types") {
        o.types = split_list(value);
      } else if (arg == "--units") {
        o.units = split_list(value);
      } else if (arg == "--init-line") {
        o.init_line_override = value;
      } else if (arg == "--answer-from") {
        if (!parse_number(value, o.answer_from_discover) || o.answer_from_discover < 1) return bad_value();
      } else if (arg == "--noise") {
        if (!parse_number(value, o.noise) || o.noise < 0) return bad_value();
      } else if (arg == "--seed") {
        if (!parse_number(value, o.seed)) return bad_value();
      } else if (arg == "--vanish-after") {
        if (!parse_number(value, o.vanish_after_s) || o.vanish_after_s < 0) return bad_value();
      } else if (arg == "--button-period") {
        if (!parse_number(value, o.button_period_s) || o.button_period_s <= 0) return bad_value();
      } else if (arg == "--button-rate") {
        double rate = 0;
        // Written as !(rate > 0) so that "nan", which from_chars accepts, is refused too; "inf"
        // fails the upper bound.
        if (!parse_number(value, rate) || !(rate > 0) || rate > 1e6) return bad_value();
        // Shares the field of --button-period: 50 presses a second become a period of 0.02 s.
        o.button_period_s = 1.0 / rate;
        o.button_stuck = true;
      } else if (arg == "--flood") {
        if (value == "btn") {
          o.flood = ZamrelBoardSimOptions::Flood::button;
        } else if (value == "data") {
          o.flood = ZamrelBoardSimOptions::Flood::data;
        } else {
          return bad_value();
        }
      } else if (arg == "--link") {
        if (value.empty()) return bad_value();
        o.link_path = value;
      } else if (arg == "--cell") {
        if (!parse_number(value, cell_mah) || !(cell_mah > 0) || cell_mah > 1e9) return bad_value();
      } else if (arg == "--cell-ohm") {
        if (!parse_number(value, cell_ohm) || !(cell_ohm >= 0) || cell_ohm > 1e6) return bad_value();
        has_cell_ohm = true;
      } else if (arg == "--load-steps") {
        std::string why;
        load = ZamrelSimLoadSteps::parse(value, &why);
        if (!load) {
          cl.error = "bad value for --load-steps: " + why;
          return cl;
        }
      } else if (arg == "--rate") {
        if (!parse_number(value, o.rate_hz) || !(o.rate_hz > 0) || o.rate_hz > 1e6) return bad_value();
      }
    } else {
      cl.error = "unknown option " + arg;
      return cl;
    }
  }
  // Either option alone leads to a cell in the options: --cell brings a battery, --load-steps
  // alone a steady source under that load.
  if (cell_mah > 0 || load) {
    if (cell_mah > 0 && o.circuit) {
      cl.error = "--cell and --circuit are two different sources: choose one";
      return cl;
    }
    // Reached with a load but no cell. The steady source brings its own resistance, so the given
    // one would be silently lost.
    if (cell_mah <= 0 && has_cell_ohm) {
      cl.error = "--cell-ohm needs --cell";
      return cl;
    }
    ZamrelSimCellOptions cell;
    // Stays 0 for the steady source, which has no capacity.
    cell.capacity_mah = cell_mah;
    if (cell_mah > 0) {
      cell.internal_ohm = cell_ohm;
    } else {
      // The steady source is the circuit's, with the stepping load in place
      // of its swinging resistance.
      const ZamrelSimCircuitOptions source;
      cell.emf_v = source.emf_v;
      cell.internal_ohm = source.internal_ohm;
      // --circuit together with --load-steps ends up here, and dropping the circuit leaves one
      // source in the options.
      o.circuit.reset();
    }
    // Without --load-steps the cell keeps the load it was constructed with.
    if (load) cell.load = *load;
    o.cell = cell;
  } else if (has_cell_ohm) {
    cl.error = "--cell-ohm needs --cell";
    return cl;
  }
  return cl;
}

// The descriptor is stored before the first sigaction call, because a handler may run as soon as
// it is installed. SA_RESTART resumes many interrupted calls, but poll() still fails with EINTR,
// which the main loop handles.
bool install_signal_handlers(int write_fd) {
  signal_pipe_write = write_fd;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal added here ends the program unless the main loop gets a branch for it, as SIGUSR1 and
  // SIGUSR2 have.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
    if (::sigaction(signal_number, &action, nullptr) != 0) return false;
  }
  return true;
}

// Prints one line with the types in the order of the options. BTN appears only once a press has
// been sent. The flush lets a reader on a pipe see the line at once.
void report_sent(const ZamrelBoardSim& board, const std::vector<std::string>& types) {
  std::string line = "sent";
  for (const std::string& type : types) line += " " + type + ":" + std::to_string(board.data_lines_sent(type));
  if (board.button_lines_sent() > 0) line += " BTN:" + std::to_string(board.button_lines_sent());
  line += " dropped:" + std::to_string(board.data_lines_dropped());
  line += " unwritten:" + std::to_string(board.bytes_unwritten());
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void report_delivered(const ZamrelBoardSim& board) {
  const ZamrelSimCell::Delivered delivered = board.delivered();
  std::printf("delivered mAh:%.6f mWh:%.6f s:%.6f\n", delivered.mah, delivered.mwh, delivered.seconds);
  std::fflush(stdout);
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the setup fails and 0 otherwise. An error is checked
// before --help and --version, so "--help --bogus" is an error.
int main(int argc, char** argv) {
  CommandLine cl = parse_command_line(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "zamrel-board-sim: %s\n\n%s", cl.error.c_str(), kUsage);
    return 2;
  }
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("zamrel-board-sim %s\n", ZAMREL_VERSION);
    return 0;
  }

  int signal_pipe[2];
  if (::pipe(signal_pipe) != 0) {
    std::fprintf(stderr, "zamrel-board-sim: pipe: %s\n", std::strerror(errno));
    return 1;
  }
  // The write end must not block inside the handler, and the read end must not hold up the loop.
  for (int fd : signal_pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Installed before the board starts, so that a signal arriving meanwhile waits in the pipe until
  // the loop reads it.
  if (!install_signal_handlers(signal_pipe[1])) {
    std::fprintf(stderr, "zamrel-board-sim: sigaction: %s\n", std::strerror(errno));
    return 1;
  }

  ZamrelBoardSim board(cl.options);
  std::string error;
  if (!board.start(&error)) {
    std::fprintf(stderr, "zamrel-board-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", board.device_path().c_str());
  // Standard output is buffered when it is a pipe, so without the flush a script waiting for the
  // path would not get it.
  std::fflush(stdout);

  std::string pending_input;
  // How many of the received commands have been printed; the list is taken to grow only at its
  // end.
  std::size_t printed = 0;
  bool running = true;
  while (running) {
    // poll() skips a negative descriptor and leaves its revents at zero, so with --ignore-stdin
    // the input branch below is never entered.
    pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {cl.read_stdin ? STDIN_FILENO : -1, POLLIN, 0}};
    // Printing looks for new commands every 5 ms, which bounds how late a
    // printed time can be.
    const int ready = ::poll(fds, 2, cl.print_commands ? 5 : -1);
    // Comes before ready is examined, so that commands are also printed after a timeout or an
    // interrupted poll. Those found in the same round share one time.
    if (cl.print_commands) {
      const std::vector<std::string> commands = board.received_commands();
      if (commands.size() > printed) {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        for (; printed < commands.size(); ++printed) std::printf("%.3f %s\n", now, commands[printed].c_str());
        std::fflush(stdout);
      }
    }
    if (ready < 0) {
      // The handler's byte is already in the pipe, so the next poll returns at once.
      if (errno == EINTR) continue;
      std::fprintf(stderr, "zamrel-board-sim: poll: %s\n", std::strerror(errno));
      break;
    }
    if (fds[0].revents & POLLIN) {
      unsigned char signals[64];
      // Takes up to 64 signals in one go; any left over make the next poll return again. A failed
      // read gives -1 and the loop below does nothing.
      ssize_t n = ::read(signal_pipe[0], signals, sizeof signals);
      for (ssize_t k = 0; k < n; ++k) {
        if (signals[k] == SIGUSR1) {
          board.press_button();
        } else if (signals[k] == SIGUSR2) {
          if (cl.report_sent) report_sent(board, cl.options.types);
          if (cl.report_delivered) report_delivered(board);
        } else {
          running = false;
        }
      }
    }
    // A closed pipe may report POLLHUP without POLLIN. Reading then gives 0, which ends the run.
    if (running && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[256];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // The end of input ends the run, and a last line without its line feed is not acted on.
      if (n <= 0) break;
      pending_input.append(buf, static_cast<std::size_t>(n));
      // A read can end in the middle of a line: "b\nb" presses once and keeps the second "b" until
      // its line feed comes.
      for (std::size_t end; (end = pending_input.find('\n')) != std::string::npos;) {
        std::string line = pending_input.substr(0, end);
        pending_input.erase(0, end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line == "b" || line == "B") board.press_button();
      }
    }
  }

  // The last reports are made after the board has stopped, while those for SIGUSR2 read it as it
  // runs.
  board.stop();
  if (cl.report_sent) report_sent(board, cl.options.types);
  if (cl.report_delivered) report_delivered(board);
  return 0;
}
