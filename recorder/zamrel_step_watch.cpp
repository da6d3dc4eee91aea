/*
 * Finds load steps by feeding each board's voltages and currents, merged in time order, to a
 * finder of its own. A live run calls start, then pass repeatedly, then finish; steps_of does the
 * same work in one go over complete histories.
 */
#include "recorder/zamrel_step_watch.h"

#include "samples/zamrel_link_reader.h"

namespace {

// `each` over the samples of both lines from `v` and `i` on, in time order,
// a voltage before a current of the same time.
template <class Each>
void in_time_order(const DataHistory* voltage, std::size_t v, const DataHistory* current, std::size_t i, Each&& each) {
  const std::size_t nv = voltage ? voltage->time.size() : 0;
  const std::size_t ni = current ? current->time.size() : 0;
  while (v < nv || i < ni) {
    // Times 1 and 2 for voltage and 1 and 3 for current come out as V1, I1, V2, I3. When one line
    // runs out, the other is drained.
    if (v < nv && (i >= ni || voltage->time[v] <= current->time[i])) {
      each(true, voltage->time[v], voltage->value[v]);
      ++v;
    } else {
      each(false, current->time[i], current->value[i]);
      ++i;
    }
  }
}

}  // namespace

void ZamrelStepWatch::start() {
  // Cursors and finders go together: with old cursors, new finders would miss the samples already
  // read.
  cursors_.clear();
  boards_.clear();
}

void ZamrelStepWatch::feed(const ZamrelBoardCopy& copy, Board& board) {
  // A restart of either line discards the finder with both lines' state. `handed_until` stays in
  // the board, so steps found again are not handed out twice.
  if (copy.voltage.restart || copy.current.restart) board.finder = ZamrelStepFinder(rules_);
  const std::vector<ZamrelGap>& gaps = copy.board.gaps;
  in_time_order(copy.voltage.has_samples ? &copy.voltage.history : nullptr, copy.voltage.first_new,
                copy.current.has_samples ? &copy.current.history : nullptr, copy.current.first_new,
                [&](bool is_voltage, double t, double value) {
                  if (is_voltage) {
                    board.finder.add_voltage(t, value, gaps);
                  } else {
                    board.finder.add_current(t, value, gaps);
                  }
                });
}

void ZamrelStepWatch::hand_out(const std::string& uuid, Board& board, std::vector<ZamrelBoardStep>& out) {
  for (const ZamrelLoadStep& step : board.finder.take_new()) {
    if (step.time <= board.handed_until) continue;
    board.handed_until = step.time;
    out.push_back({uuid, step});
  }
}

std::vector<ZamrelBoardStep> ZamrelStepWatch::pass(ZamrelLinkReader& link) {
  const std::vector<ZamrelBoardCopy> fresh = link.copy_new(cursors_);
  std::vector<ZamrelBoardStep> out;
  for (const ZamrelBoardCopy& copy : fresh) {
    Board& board = boards_.try_emplace(copy.board.uuid, Board{ZamrelStepFinder(rules_)}).first->second;
    feed(copy, board);
    hand_out(copy.board.uuid, board, out);
  }
  return out;
}

std::vector<ZamrelBoardStep> ZamrelStepWatch::finish(ZamrelLinkReader& link) {
  // The last samples must reach the finders before they are closed. The loop then covers all
  // boards, also those with nothing new.
  std::vector<ZamrelBoardStep> out = pass(link);
  for (auto& [uuid, board] : boards_) {
    board.finder.finish();
    hand_out(uuid, board, out);
  }
  return out;
}

std::map<std::string, std::vector<ZamrelLoadStep>> ZamrelStepWatch::steps_now() const {
  std::map<std::string, std::vector<ZamrelLoadStep>> out;
  for (const auto& [uuid, board] : boards_) {
    // Finishing a copy shows the steps so far while the live finder can go on taking samples.
    ZamrelStepFinder ended = board.finder;
    ended.finish();
    out[uuid] = ended.steps();
  }
  return out;
}

std::vector<ZamrelLoadStep> ZamrelStepWatch::steps_of(const DataHistory* voltage, const DataHistory* current,
                                                      const std::vector<ZamrelGap>& gaps, ZamrelStepRules rules) {
  ZamrelStepFinder finder(rules);
  in_time_order(voltage, 0, current, 0, [&](bool is_voltage, double t, double value) {
    if (is_voltage) {
      finder.add_voltage(t, value, gaps);
    } else {
      finder.add_current(t, value, gaps);
    }
  });
  finder.finish();
  return finder.steps();
}
