/*
 * Turns copies of the boards' samples into running figures and, while judging is on, into input
 * for the stop conditions. add() merges a board's gaps with its samples by time, so the conditions
 * learn of a loss and a return before the samples that follow. Per-board state carries over from
 * one add() to the next, so copies must come in order. totals() and ended_how() then read the
 * result from the counters and the condition that ended the run.
 */
#include "recorder/zamrel_run_watch.h"

#include "texts/zamrel_number_format.h"

std::string totals_line(const ZamrelRunTotals& totals) {
  std::string line = "Board " + totals.uuid + ": " + elapsed_text(totals.elapsed) + ", charge ";
  line += totals.charge ? format_fixed(*totals.charge, 3).toStdString() + " mAh" : std::string("none");
  line += ", energy ";
  line += totals.energy ? format_fixed(*totals.energy, 3).toStdString() + " mWh" : std::string("none");
  return line;
}

// armed_ must stay declared before conditions_: members are initialised in declaration order, and
// the copy has to be made before the vector is moved from.
ZamrelRunWatch::ZamrelRunWatch(std::vector<ZamrelStopCondition> conditions)
    : armed_(conditions), conditions_(std::move(conditions)) {}

void ZamrelRunWatch::start(std::timespec wall) {
  // Rebuilt from the armed list, so nothing the conditions gathered in the previous run carries
  // over.
  conditions_ = ZamrelStopConditions(armed_);
  conditions_.set_start(wall);
  boards_.clear();
  judging_ = true;
}

void ZamrelRunWatch::add(const ZamrelBoardCopy& copy) {
  const std::string& uuid = copy.board.uuid;
  Board& b = boards_[uuid];
  const std::vector<ZamrelGap>& gaps = copy.board.gaps;
  // A copy that starts over (a scan made new records) holds the whole
  // history again: the counter counts it anew.
  const bool restart = copy.voltage.restart || copy.current.restart;
  if (restart) b.counter.reset();
  // Without samples first_new isn't used and the index falls back to 0.
  const std::size_t v_first = copy.voltage.has_samples ? copy.voltage.first_new : 0;
  const std::size_t i_first = copy.current.has_samples ? copy.current.first_new : 0;
  ZamrelHistorySamples voltage(copy.voltage.history), current(copy.current.history);
  // A gap that closed since the last copy goes to the conditions before the
  // first sample after it; one still open, after every sample (none lies
  // past its start).
  std::size_t g = b.gaps_seen;
  auto pass_gaps_before = [&](double t) {
    while (!judging_ && g < gaps.size()) ++g;
    // A gap from 10 s to 15 s is passed on before a sample at 15 s or later, but not before one at
    // 14 s.
    while (g < gaps.size() && gaps[g].found && *gaps[g].found <= t) {
      // b.lost tells that an earlier copy already reported this gap while it was open; then only
      // the return is due.
      if (!b.lost) conditions_.lost(uuid, gaps[g].lost);
      conditions_.found(uuid, *gaps[g].found);
      b.lost = false;
      ++g;
    }
  };
  feed_board(b.counter, voltage, v_first, current, i_first, gaps, [&](char kind, double t, double value) {
    pass_gaps_before(t);
    // After close() the sample has still gone through the counter; only the conditions are
    // skipped.
    if (!judging_) return;
    if (kind == 'V') {
      conditions_.voltage(uuid, t, value, b.counter.figures());
    } else {
      conditions_.current(uuid, t, value, b.counter.figures());
    }
  });
  // Takes the gaps that no sample followed. One lost at 20 s and still open is reported once and
  // the loop stops on it, so g keeps its index; when a later copy shows it found at 25 s, only
  // found() is called.
  for (; judging_ && g < gaps.size(); ++g) {
    if (!b.lost) conditions_.lost(uuid, gaps[g].lost);
    b.lost = true;
    if (!gaps[g].found) break;
    conditions_.found(uuid, *gaps[g].found);
    b.lost = false;
  }
  // An open gap stays to be looked at again once it closes.
  b.gaps_seen = g;
}

std::optional<ZamrelCounterFigures> ZamrelRunWatch::figures(const std::string& uuid) const {
  const auto at = boards_.find(uuid);
  if (at == boards_.end()) return std::nullopt;
  return at->second.counter.figures();
}

std::map<std::string, ZamrelCounterFigures> ZamrelRunWatch::all_figures() const {
  std::map<std::string, ZamrelCounterFigures> out;
  for (const auto& [uuid, b] : boards_) out.emplace(uuid, b.counter.figures());
  return out;
}

std::vector<ZamrelRunTotals> ZamrelRunWatch::totals(double elapsed) const {
  std::vector<ZamrelRunTotals> out;
  const std::optional<ZamrelConditionEvent>& ended = conditions_.ended();
  for (const auto& [uuid, b] : boards_) {
    const ZamrelCounterFigures figures = b.counter.figures();
    ZamrelRunTotals t;
    t.uuid = uuid;
    t.elapsed = elapsed;
    // Without a current sample the charge stays unset, which totals_line() prints as "none" rather
    // than as a measured 0.000 mAh.
    if (figures.current_samples > 0) t.charge = figures.milliamp_hours();
    t.energy = figures.milliwatt_hours();
    // Only the board named by the ending condition gets this figure; an event with an empty board
    // matches no board that has a UUID.
    if (ended && ended->board == uuid) t.charge_at_condition = ended->charge_mah;
    out.push_back(std::move(t));
  }
  return out;
}

std::string ZamrelRunWatch::ended_how() const {
  const std::optional<ZamrelConditionEvent>& ended = conditions_.ended();
  if (!ended) return {};
  std::string how = "stopped by condition: " + conditions_.conditions()[ended->condition].text();
  // The board is left out when the ending event names none.
  if (!ended->board.empty()) how += " on board " + ended->board;
  return how;
}
