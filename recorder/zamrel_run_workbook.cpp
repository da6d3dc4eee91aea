/*
 * Gathers a run's boards, facts and marks into the contents of an export workbook, either from the
 * live link or from a journal read back. Both routes build one entry per board, fill in the run's
 * facts and end by reducing a workbook without boards to a single table. After that an absent
 * `run` marks the single-table form, which the stretch cut and the Button workbook test before
 * they work board by board. ZamrelRunNotes supplies what has to be caught during a live run, so
 * its start, joins and end must be noted before the workbook is made.
 */
#include "recorder/zamrel_run_workbook.h"

#include <algorithm>
#include <cctype>

#include "analysis/zamrel_stop_conditions.h"
#include "export/zamrel_button_table.h"
#include "analysis/zamrel_stretch.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_resistance_sheet.h"
#include "export/zamrel_row_range.h"
#include "recorder/zamrel_journal_format.h"
#include "recorder/zamrel_sample_tap.h"
#include "recorder/zamrel_step_watch.h"
#include "samples/zamrel_link_reader.h"

namespace {

// The lambda takes unsigned char because std::toupper is undefined for most negative values, which
// a plain char can hold.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The currents of a board without a Voltage sensor, each on a row of its own.
class CurrentOnlyTable : public ZamrelExportTable {
 public:
  explicit CurrentOnlyTable(DataHistory current) : current_(std::move(current)) {}
  std::vector<std::string> headings() const override { return {"Time (s)", "Voltage (V)", "Current (mA)"}; }
  std::size_t row_count() const override { return current_.time.size(); }
  // `index` must be below row_count(). The assign also wipes what a reused `cells` held, so the
  // voltage cell stays empty: 12 mA read at 0.5 s gives 0.5, empty, 12.
  void row(std::size_t index, std::vector<std::optional<double>>& cells) override {
    cells.assign(3, std::nullopt);
    cells[0] = current_.time[index];
    cells[2] = current_.value[index];
  }

 private:
  DataHistory current_;
};

// Counts both lines together, a missing one as zero: 100 voltages and 80 currents make 180
// samples, though the table then has 100 rows.
std::size_t samples_of(const ZamrelHistorySnapshot& histories) {
  return (histories.voltage ? histories.voltage->value.size() : 0) +
         (histories.current ? histories.current->value.size() : 0);
}

// A run without boards writes the headings of one table, as a workbook of
// no samples always did, and nothing to say of its boards.
void keep_one_table(ZamrelWorkbookContents& contents) {
  // Must run after the facts and marks are filled in, as it takes them away again. The one entry
  // it adds has a table but no UUID, name or port.
  if (!contents.boards.empty()) return;
  contents.boards.emplace_back().table = monitor_table({});
  contents.run.reset();
  contents.marks.clear();
}

}  // namespace

// The old units have to be cleared before joined() runs, because joined() never overwrites an
// entry and would keep those of the previous run.
void ZamrelRunNotes::started(ZamrelLinkReader& link, const std::string& resolution) {
  units_at_start_.clear();
  totals_.clear();
  how_.clear();
  resolution_ = upper(resolution);
  joined(link);
}

void ZamrelRunNotes::joined(ZamrelLinkReader& link) {
  // try_emplace leaves a known UUID alone, so calling this again during a run adds only the new
  // boards. A board noted in V that has since changed to mV still counts as V at the start.
  for (const ZamrelBoard& board : link.boards()) units_at_start_.try_emplace(board.uuid, board_units(board));
}

// The pointer leads into the map. Later joins leave it valid, but the next started() clears the
// entry it points to.
const ZamrelBoardUnits* ZamrelRunNotes::units_at_start(const std::string& uuid) const {
  const auto it = units_at_start_.find(uuid);
  return it == units_at_start_.end() ? nullptr : &it->second;
}

// Gives the first entry with this UUID. The pointer lasts only until started() or ended() replaces
// the list.
const ZamrelRunTotals* ZamrelRunNotes::totals(const std::string& uuid) const {
  for (const ZamrelRunTotals& t : totals_) {
    if (t.uuid == uuid) return &t;
  }
  return nullptr;
}

std::vector<ZamrelRunColumn> totals_columns(const ZamrelRunTotals& totals) {
  // A missing figure becomes an empty cell and not a zero, so a measured 0 mAh can be told from no
  // measurement.
  auto figure = [](const std::optional<double>& value) -> ZamrelSheetCell {
    if (!value) return std::monostate{};
    return *value;
  };
  return {{"Elapsed (h:mm:ss)", elapsed_text(totals.elapsed)},
          {"Charge (mAh)", figure(totals.charge)},
          {"Energy (mWh)", figure(totals.energy)},
          {"Charge at condition (mAh)", figure(totals.charge_at_condition)}};
}

// board_unit falls back to the stored unit when the board named none, so a unit left empty here
// means that the sensor itself is absent.
ZamrelBoardUnits board_units(const ZamrelBoard& board) {
  ZamrelBoardUnits units;
  if (const ZamrelChannel* v = board.channel(ZamrelSensorKind::voltage))
    units.voltage = board_unit(*v->sensor, v->units);
  if (const ZamrelChannel* i = board.channel(ZamrelSensorKind::current))
    units.current = board_unit(*i->sensor, i->units);
  return units;
}

std::shared_ptr<ZamrelExportTable> monitor_table(ZamrelHistorySnapshot snapshot, std::vector<ZamrelGap> gaps) {
  // Only a board with currents and no voltages takes this path. With neither history the ordinary
  // table is built, which is how keep_one_table gets its headings.
  if (!snapshot.voltage && snapshot.current) return std::make_shared<CurrentOnlyTable>(std::move(*snapshot.current));
  return std::make_shared<ZamrelMonitorTable>(std::move(snapshot.voltage), std::move(snapshot.current),
                                              std::move(gaps));
}

// `histories` is only read, for the sample count, so a caller may move it into the table
// afterwards and set `table` then, as monitor_workbook does.
ZamrelWorkbookBoard workbook_board(const ZamrelBoard& board, const ZamrelHistorySnapshot& histories,
                                   const ZamrelRunNotes& notes, const ZamrelBoardLook& look,
                                   std::shared_ptr<ZamrelExportTable> table) {
  ZamrelWorkbookBoard out;
  out.uuid = board.uuid;
  out.name = look.name(board.uuid);
  out.port = board.port;
  out.units_at_end = board_units(board);
  // A board the notes missed joined after them: its units then are the
  // nearest known to those it joined with.
  const ZamrelBoardUnits* at_start = notes.units_at_start(board.uuid);
  out.units_at_start = at_start ? *at_start : out.units_at_end;
  out.resolution = notes.resolution();
  out.samples = samples_of(histories);
  // Without totals for the board, as while the run goes on, its run columns stay empty.
  if (const ZamrelRunTotals* totals = notes.totals(board.uuid)) out.run_columns = totals_columns(*totals);
  out.table = std::move(table);
  return out;
}

std::string run_start_text(ZamrelLinkReader& link) {
  const ZamrelRunStart start = link.run_start();
  // `monotonic` is set only once a run has started; testing it keeps a meaningless wall time out
  // of the workbook.
  return start.monotonic ? zamrel_journal::iso_local_time(start.wall) : std::string();
}

ZamrelWorkbookContents monitor_workbook(ZamrelLinkReader& link, const ZamrelRunNotes& notes,
                                        const ZamrelBoardLook& look, const std::string& program,
                                        const std::string& version, const std::string& ended) {
  ZamrelWorkbookContents contents;
  for (const ZamrelBoard& board : link.boards()) {
    // The rows are made after the copies, outside the mutex.
    ZamrelHistorySnapshot histories = link.snapshot(board.uuid);
    // The row is made first, with no table yet, because it counts the samples that the next line
    // moves away.
    ZamrelWorkbookBoard row = workbook_board(board, histories, notes, look, nullptr);
    row.table = monitor_table(std::move(histories), board.gaps);
    contents.boards.push_back(std::move(row));
  }
  ZamrelRunFacts facts;
  facts.start_time = run_start_text(link);
  facts.program = program;
  facts.version = version;
  facts.ended = ended;
  contents.run = std::move(facts);
  contents.marks = link.marks();
  // Comes last so that it can drop the facts and marks set above when the link has no board.
  keep_one_table(contents);
  return contents;
}

namespace {

ZamrelSheetCell figure(const std::optional<double>& value) {
  if (!value) return std::monostate{};
  return *value;
}

// A board's figures over the stretch, under the headings of the "Run" sheet.
std::vector<ZamrelRunColumn> stretch_columns(const ZamrelHistorySnapshot& histories, double t0, double t1) {
  const DataHistory none;
  const DataHistory& v = histories.voltage ? *histories.voltage : none;
  const DataHistory& i = histories.current ? *histories.current : none;
  const ZamrelStretchSummary s = summarize_stretch(ZamrelHistorySamples(v), ZamrelHistorySamples(i), t0, t1);
  // Picks one member out of a line's statistics if there are any. `*line.*member` reads as
  // `(*line).*member`. The standard deviation does not go through here, as it is itself optional.
  const auto stats = [](const std::optional<ZamrelLineStats>& line, double ZamrelLineStats::*member) {
    return line ? std::optional<double>(*line.*member) : std::nullopt;
  };
  std::vector<ZamrelRunColumn> columns = {
      {"Stretch samples", static_cast<double>((s.voltage ? s.voltage->count : 0) + (s.current ? s.current->count : 0))},
      {"Stretch voltage mean (V)", figure(stats(s.voltage, &ZamrelLineStats::mean))},
      {"Stretch voltage min (V)", figure(stats(s.voltage, &ZamrelLineStats::minimum))},
      {"Stretch voltage max (V)", figure(stats(s.voltage, &ZamrelLineStats::maximum))},
      {"Stretch voltage std dev (V)", figure(s.voltage ? s.voltage->std_dev : std::nullopt)},
      {"Stretch current mean (mA)", figure(stats(s.current, &ZamrelLineStats::mean))},
      {"Stretch current min (mA)", figure(stats(s.current, &ZamrelLineStats::minimum))},
      {"Stretch current max (mA)", figure(stats(s.current, &ZamrelLineStats::maximum))},
      {"Stretch current std dev (mA)", figure(s.current ? s.current->std_dev : std::nullopt)},
      {"Stretch charge (mAh)", figure(s.charge ? std::optional<double>(s.charge->milliamp_hours) : std::nullopt)},
      {"Stretch energy (mWh)", figure(s.energy ? std::optional<double>(s.energy->milliwatt_hours) : std::nullopt)},
  };
  return columns;
}

}  // namespace

ZamrelWorkbookContents stretch_workbook(ZamrelLinkReader& link, const ZamrelRunNotes& notes,
                                        const ZamrelBoardLook& look, const std::string& program,
                                        const std::string& version, const std::string& ended, double t0, double t1) {
  // The full workbook is built first and then cut, so each board's histories are copied from the
  // link twice, and the whole-run table and figures are replaced by those of the stretch.
  ZamrelWorkbookContents contents = monitor_workbook(link, notes, look, program, version, ended);
  cut_to_stretch(contents, [&](const std::string& uuid) { return link.snapshot(uuid); }, t0, t1);
  return contents;
}

void cut_to_stretch(ZamrelWorkbookContents& contents, const ZamrelHistoriesOf& histories, double t0, double t1) {
  // A single-table workbook has a placeholder board without a UUID, for which there are no
  // histories to ask.
  if (!contents.run) return;
  // Everything below relies on t0 <= t1: ends given as 30 and 10 become 10 and 30, also in the
  // facts.
  if (t1 < t0) std::swap(t0, t1);
  for (ZamrelWorkbookBoard& board : contents.boards) {
    ZamrelHistorySnapshot snapshot = histories(board.uuid);
    board.run_columns = stretch_columns(snapshot, t0, t1);
    // The table's rows are the voltage samples, else the current samples.
    const DataHistory none;
    // `keyed` has to be the line that monitor_table makes its rows from, so that sample n is row n
    // and a range of samples can serve as a range of rows.
    const DataHistory& keyed = snapshot.voltage ? *snapshot.voltage : snapshot.current ? *snapshot.current : none;
    // Worked out before the snapshot is moved into the table, since `keyed` refers into it. A
    // range that starts at sample 40 and holds 25 shows rows 40 to 64 of the full table.
    const ZamrelSampleRange range = samples_between(ZamrelHistorySamples(keyed), t0, t1);
    board.table = std::make_shared<ZamrelRowRange>(monitor_table(std::move(snapshot)), range.first, range.count());
  }
  contents.run->more.push_back({"Stretch from (s)", t0});
  contents.run->more.push_back({"Stretch to (s)", t1});
  std::vector<ZamrelMark> inside;
  for (const ZamrelMark& mark : contents.marks) {
    // Both ends belong to the stretch: from 10 to 30, marks at exactly 10 and 30 stay.
    if (mark.time >= t0 && mark.time <= t1) inside.push_back(mark);
  }
  contents.marks = std::move(inside);
}

ZamrelHistorySnapshot journal_histories(const ZamrelJournal& journal, const std::string& uuid) {
  ZamrelHistorySnapshot out;
  for (const ZamrelJournal::Sensor& sensor : journal.sensors) {
    if (sensor.uuid != uuid) continue;
    // Later sensors of the same kind are passed over, so the first in journal order wins;
    // journal_workbook keeps to the same choice.
    if (sensor.type == "Voltage" && !out.voltage) out.voltage = sensor.history;
    if (sensor.type == "Current" && !out.current) out.current = sensor.history;
  }
  return out;
}

ZamrelWorkbookContents journal_workbook(const ZamrelJournal& journal, const ZamrelBoardLook& look) {
  struct Board {
    std::string port;
    ZamrelBoardUnits at_start, at_end;
    ZamrelHistorySnapshot histories;
  };
  std::map<std::string, Board> boards;  // in UUID order
  for (const ZamrelJournal::Sensor& sensor : journal.sensors) {
    // Creates the board on its first sensor of whatever kind, so one with neither Voltage nor
    // Current still gets an entry. The port is overwritten each time and ends as the last one
    // declared.
    Board& board = boards[sensor.uuid];
    board.port = sensor.port;
    const bool voltage = sensor.type == "Voltage";
    if (!voltage && sensor.type != "Current") continue;
    // The first sensor of its kind is the board's, as on the link.
    std::optional<DataHistory>& history = voltage ? board.histories.voltage : board.histories.current;
    // Leaving here also protects the units: a second Voltage sensor changes neither the history
    // nor the units taken from the first.
    if (history) continue;
    history = sensor.history;
    // `board_units` lists the units in the order the board reported them: V then mV gives V at the
    // start and mV at the end. With none listed, both are the default of the sensor's type.
    const std::string first = sensor.board_units.empty() ? default_unit(sensor.type) : sensor.board_units.front().unit;
    const std::string last = sensor.board_units.empty() ? first : sensor.board_units.back().unit;
    (voltage ? board.at_start.voltage : board.at_start.current) = first;
    (voltage ? board.at_end.voltage : board.at_end.current) = last;
  }
  // The boards' gaps, for their steps and their tables' pairing.
  std::vector<ZamrelBoardEvent> events;
  // Turns the journal's events into the link's event type, so that gaps_of can derive the gaps for
  // a journal as well.
  for (const ZamrelRunEvent& e : journal.events) {
    events.push_back({e.found ? ZamrelBoardEvent::Kind::found : ZamrelBoardEvent::Kind::lost, e.time, e.uuid, e.port});
  }
  std::map<std::string, std::vector<ZamrelLoadStep>> steps;
  ZamrelWorkbookContents contents;
  for (auto& [uuid, board] : boards) {
    const ZamrelHistorySnapshot& h = board.histories;
    // The step search reads the histories by pointer, so it has to come before they are moved into
    // the table, as does the sample count below.
    steps[uuid] = ZamrelStepWatch::steps_of(h.voltage ? &*h.voltage : nullptr, h.current ? &*h.current : nullptr,
                                            gaps_of(events, uuid));
    ZamrelWorkbookBoard out;
    out.uuid = uuid;
    out.name = look.name(uuid);
    out.port = board.port;
    out.units_at_start = board.at_start;
    out.units_at_end = board.at_end;
    // The last preset the run sent to every board, or to this one.
    for (const ZamrelRunResolution& sent : journal.resolutions) {
      // An entry without a UUID applies to every board. Each match overwrites the one before:
      // "fast" for all and then "best" for this board gives "BEST", and a later one for all would
      // replace that.
      if (sent.uuid.empty() || sent.uuid == uuid) out.resolution = upper(sent.preset);
    }
    out.samples = samples_of(board.histories);
    for (const ZamrelRunTotals& totals : journal.totals) {
      if (totals.uuid == uuid) out.run_columns = totals_columns(totals);
    }
    out.table = monitor_table(std::move(board.histories), gaps_of(events, uuid));
    contents.boards.push_back(std::move(out));
  }
  ZamrelRunFacts facts;
  facts.start_time = journal.start;
  facts.program = journal.program;
  facts.version = journal.program_version;
  // An unclean end takes precedence over any reason given in `end`. A clean end without a reason
  // reads "stopped".
  if (!journal.ended_cleanly) {
    facts.ended = "did not end cleanly";
  } else {
    facts.ended = journal.end.how.empty() ? "stopped" : journal.end.how;
  }
  contents.run = std::move(facts);
  for (const ZamrelRunMark& mark : journal.marks) contents.marks.push_back({mark.time, mark.text});
  keep_one_table(contents);
  // Added after the reduction to one table; with no boards `steps` is empty too.
  add_resistance_sheet(contents, steps);
  return contents;
}

ZamrelWorkbookContents journal_button_workbook(const ZamrelJournal& journal, const ZamrelBoardLook& look) {
  // The Monitor workbook's boards and facts, each board's table then its captures.
  ZamrelWorkbookContents contents = journal_workbook(journal, look);
  // No board came from the journal's sensors, so all captures go into the one table in journal
  // order. boards[0] exists because keep_one_table has put it there.
  if (!contents.run) {
    std::vector<double> voltages, currents;
    for (const ZamrelRunCapture& c : journal.captures) {
      voltages.push_back(c.voltage);
      currents.push_back(c.current);
    }
    contents.boards[0].table = std::make_shared<ZamrelButtonTable>(std::move(voltages), std::move(currents));
    return contents;
  }
  // Adds boards that have captures but no sensor in the journal. Only UUID and name are known for
  // them, and the rest stays at its defaults.
  for (const ZamrelRunCapture& c : journal.captures) {
    const bool known = std::any_of(contents.boards.begin(), contents.boards.end(),
                                   [&](const ZamrelWorkbookBoard& b) { return b.uuid == c.uuid; });
    if (known) continue;
    ZamrelWorkbookBoard board;
    board.uuid = c.uuid;
    board.name = look.name(c.uuid);
    // upper_bound needs the boards sorted by UUID, which they are, as they come from a map.
    // Inserting in place keeps that true for the next capture: "b" lands between "a" and "c".
    contents.boards.insert(std::upper_bound(contents.boards.begin(), contents.boards.end(), board,
                                            [](const ZamrelWorkbookBoard& a, const ZamrelWorkbookBoard& b) {
                                              return a.uuid < b.uuid;
                                            }),
                           board);
  }
  // Replaces every Monitor table, also for a board without captures, which gets an empty Button
  // table. The run columns and units from journal_workbook stay.
  for (std::size_t b = 0; b < contents.boards.size(); ++b) {
    ZamrelWorkbookBoard& board = contents.boards[b];
    std::vector<double> voltages, currents;
    for (const ZamrelRunCapture& c : journal.captures) {
      if (c.uuid != board.uuid) continue;
      voltages.push_back(c.voltage);
      currents.push_back(c.current);
    }
    board.table = std::make_shared<ZamrelButtonTable>(std::move(voltages), std::move(currents));
  }
  return contents;
}

std::string button_workbook_path(const std::string& out) {
  const std::string suffix = ".xlsx";
  // Something other than a slash must stand before the suffix, so a file named just ".xlsx" counts
  // as having none: "out/.xlsx" gives "out/.xlsx_button.xlsx". The size test comes first, as it
  // keeps the subtractions from wrapping below zero. Case matters: "run.XLSX" gives
  // "run.XLSX_button.xlsx".
  const bool has_suffix = out.size() > suffix.size() &&
                          out.compare(out.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                          out[out.size() - suffix.size() - 1] != '/';
  return (has_suffix ? out.substr(0, out.size() - suffix.size()) : out) + "_button" + suffix;
}
