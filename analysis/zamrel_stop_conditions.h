#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_running_counter.h"

// One condition that ends a run, or only warns, once it holds.
struct ZamrelStopCondition {
  enum class Kind {
    duration,       // the run has lasted `level` seconds
    clock,          // the wall clock reached `clock_minutes` after midnight (the first time after Start)
    voltage_below,  // `samples` consecutive voltage samples below `level` V
    voltage_above,  // `samples` consecutive voltage samples above `level` V
    current_below,  // `samples` consecutive current samples of magnitude below `level` mA
    charge,         // |charge since Start| reached `level` mAh
    energy,         // |energy since Start| reached `level` mWh
  };
  Kind kind = Kind::duration;
  double level = 0;
  int clock_minutes = 0;    // clock: hours * 60 + minutes, 0 to 1439
  std::size_t samples = 5;  // at least 1
  std::string board;        // the board's UUID; empty: any one board meeting it
  bool warn_only = false;   // log it and go on rather than stop the run

  // "voltage below 3.3 V for 5 samples", "after 90 s", "at 14:05": fixed English.
  std::string text() const;
  // Whether a board's samples are what it looks at (not the clock).
  bool per_board() const { return kind != Kind::duration && kind != Kind::clock; }
};

// Something the conditions did, in the order it happened; `text` is the log
// line and `mark` the short note put on the run, both fixed English.
struct ZamrelConditionEvent {
  enum class Kind {
    stop,       // a stopping condition held: the run is to end as Stop ends it
    warn,       // a warning condition held; the run goes on
    suspended,  // the board was lost: its conditions wait until it is back
    resumed,    // the board is back
  };
  Kind kind = Kind::stop;
  std::size_t condition = 0;  // its index, for stop and warn
  std::string board;          // the board that met it or was lost; empty for the clock kinds
  double time = 0;            // seconds since Start
  double value = 0;           // what met it, in the condition's unit (s, V, mA, mAh, mWh)
  double charge_mah = 0;      // the board's charge then (0 for the clock kinds)
  std::string text;
  std::string mark;
};

// Evaluates the conditions of one run over every sample of every board, in
// the order each board's samples came, not over a refresh's latest values:
// so that one noisy sample does not end a test, and a level passed between
// two refreshes is not missed. Without a board named a condition holds as
// soon as one board meets it, each board counted on its own. A lost board's
// samples are not counted across its gap: its runs of consecutive samples
// start again when it is back. Once a stopping condition held, nothing more
// is evaluated. A warning is given again only after the condition stopped
// holding for that board, or the board was lost and is back. No thread of its own; one caller at a time.
class ZamrelStopConditions {
 public:
  explicit ZamrelStopConditions(std::vector<ZamrelStopCondition> conditions = {});

  const std::vector<ZamrelStopCondition>& conditions() const { return conditions_; }

  // A board's samples, each line in time order; `figures` are its counter's
  // after the sample went in.
  void voltage(const std::string& uuid, double t, double volts, const ZamrelCounterFigures& figures);
  void current(const std::string& uuid, double t, double milliamps, const ZamrelCounterFigures& figures);
  // The run's time now, for the duration and the clock.
  void tick(double run_time);
  void lost(const std::string& uuid, double t);
  void found(const std::string& uuid, double t);

  // What happened since the last call, in order.
  std::vector<ZamrelConditionEvent> take_events();
  // The stopping condition that held first, once one did.
  const std::optional<ZamrelConditionEvent>& ended() const { return ended_; }

  // What is left before the condition holds: seconds for the duration and
  // the clock, mAh or mWh for the charge and the energy (of the board
  // nearest to it), none for the kinds that look at levels.
  std::optional<double> remaining(std::size_t condition, double run_time) const;

  // The run time at which the wall clock first shows `minutes` after
  // midnight, local time, after a run started at `start` (wall clock);
  // given to the clock kind with set_start().
  static double clock_run_time(std::timespec start, int minutes);
  // The wall clock at Start, for the clock kind (which never holds without it).
  void set_start(std::timespec start);

 private:
  struct BoardState {
    std::vector<std::size_t> run;  // consecutive samples meeting each condition
    std::vector<bool> warned;      // a warning given and the condition still holding
    bool lost = false;
    double charge_mah = 0;
    std::optional<double> energy_mwh;
  };
  BoardState& state(const std::string& uuid);
  bool applies(std::size_t c, const std::string& uuid) const;
  // The condition holds (`met`) or does not at this sample of the board.
  void judge(std::size_t c, const std::string& uuid, BoardState& s, bool met, double t, double value);
  void held(std::size_t c, const std::string& uuid, double t, double value, double charge_mah);
  // A board lost or back, said when a condition looks at it and the run goes on.
  void said_of_board(ZamrelConditionEvent::Kind kind, const std::string& uuid, double t, const BoardState& s,
                     std::string text);

  std::vector<ZamrelStopCondition> conditions_;
  std::vector<double> clock_at_;     // per condition: the clock kind's run time
  std::vector<bool> clock_warned_;   // per condition: the time kinds' warning given
  std::map<std::string, BoardState> boards_;
  std::vector<ZamrelConditionEvent> events_;
  std::optional<ZamrelConditionEvent> ended_;
};

// What the conditions' texts are written with: the unit of a kind's values
// ("s", "V", "mA", "mAh", "mWh"), the decimals its values are shown with,
// and the shortest text of a level as the user gave it ("3.3", "1800").
const char* condition_unit(ZamrelStopCondition::Kind kind);
int condition_decimals(ZamrelStopCondition::Kind kind);
std::string condition_level_text(double level);

// "0:01:05": seconds as h:mm:ss, whole seconds (cut, not rounded), hours
// without a bound.
std::string elapsed_text(double seconds);
