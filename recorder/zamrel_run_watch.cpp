#include "recorder/zamrel_run_watch.h"

ZamrelRunWatch::ZamrelRunWatch(std::vector<ZamrelStopCondition> conditions)
    : armed_(conditions), conditions_(std::move(conditions)) {}

void ZamrelRunWatch::start(std::timespec wall) {
  conditions_ = ZamrelStopConditions(armed_);
  conditions_.set_start(wall);
  boards_.clear();
}

void ZamrelRunWatch::add(const ZamrelBoardCopy& copy) {
  const std::string& uuid = copy.board.uuid;
  Board& b = boards_[uuid];
  const std::vector<ZamrelGap>& gaps = copy.board.gaps;
  // A copy that starts over (a scan made new records) holds the whole
  // history again: the counter counts it anew.
  const bool restart = copy.voltage.restart || copy.current.restart;
  if (restart) b.counter.reset();
  const std::size_t v_first = copy.voltage.has_samples ? copy.voltage.first_new : 0;
  const std::size_t i_first = copy.current.has_samples ? copy.current.first_new : 0;
  ZamrelHistorySamples voltage(copy.voltage.history), current(copy.current.history);
  // A gap that closed since the last copy goes to the conditions before the
  // first sample after it; one still open, after every sample (none lies
  // past its start).
  std::size_t g = b.gaps_seen;
  auto pass_gaps_before = [&](double t) {
    while (g < gaps.size() && gaps[g].found && *gaps[g].found <= t) {
      if (!b.lost) conditions_.lost(uuid, gaps[g].lost);
      conditions_.found(uuid, *gaps[g].found);
      b.lost = false;
      ++g;
    }
  };
  feed_board(b.counter, voltage, v_first, current, i_first, gaps, [&](char kind, double t, double value) {
    pass_gaps_before(t);
    if (kind == 'V') {
      conditions_.voltage(uuid, t, value, b.counter.figures());
    } else {
      conditions_.current(uuid, t, value, b.counter.figures());
    }
  });
  for (; g < gaps.size(); ++g) {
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
