#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/zamrel_export_table.h"
#include "export/zamrel_workbook_contents.h"
#include "recorder/zamrel_journal_reader.h"
#include "runfile/zamrel_run_record.h"
#include "samples/zamrel_board.h"
#include "samples/zamrel_history_snapshot.h"
#include "texts/zamrel_board_look.h"

class ZamrelLinkReader;

// What a workbook says of a run beyond what the link still holds when it is
// written: each board's units when the run started (or when the board
// joined it) and the resolution of the run. Kept by the thread that starts
// and stops runs.
class ZamrelRunNotes {
 public:
  // A run has just started (or is about to): the boards' units now count as
  // their units at Start. `resolution` is the preset's name ("fast", ...;
  // empty when the boards keep theirs).
  void started(ZamrelLinkReader& link, const std::string& resolution);
  // Boards registered since the start: their units now are their units at
  // Start; those noted keep theirs.
  void joined(ZamrelLinkReader& link);

  // The run ended with these figures of its boards (the "Run" sheet's
  // columns of each), in the way `how` says ("stopped", "stopped by
  // condition: ..."; empty: not said).
  void ended(std::vector<ZamrelRunTotals> totals, std::string how = {}) {
    totals_ = std::move(totals);
    how_ = std::move(how);
  }
  const std::string& how() const { return how_; }
  // The board's figures at the end, or none (the run goes on, or it has none).
  const ZamrelRunTotals* totals(const std::string& uuid) const;

  // The units of the board at Start, or none when it was not noted.
  const ZamrelBoardUnits* units_at_start(const std::string& uuid) const;
  // "FAST", "BALANCED", "BEST" or "EXTREME"; empty when not known.
  const std::string& resolution() const { return resolution_; }

 private:
  std::map<std::string, ZamrelBoardUnits> units_at_start_;
  std::vector<ZamrelRunTotals> totals_;
  std::string how_;
  std::string resolution_;
};

// The units a board reports in now: "V" or "mV" for its Voltage sensor, "A"
// or "mA" for its Current sensor (a sensor that named none, the stored
// unit), empty for a sensor it does not have.
ZamrelBoardUnits board_units(const ZamrelBoard& board);

// The "Run" sheet's columns of a board's figures at the end: its elapsed
// time (h:mm:ss), charge (mAh) and energy (mWh), and the charge at which a
// condition on it ended the run; a figure it lacks, an empty cell.
std::vector<ZamrelRunColumn> totals_columns(const ZamrelRunTotals& totals);

// A board's Monitor table: one row per voltage sample with the current
// nearest in time on its side of the board's `gaps`; a board without a
// Voltage sensor, one row per current sample with its voltage cell empty, so
// that none of its readings is left out.
std::shared_ptr<ZamrelExportTable> monitor_table(ZamrelHistorySnapshot snapshot, std::vector<ZamrelGap> gaps = {});

// A board of the link as a workbook holds it, with `table` for its sheets.
ZamrelWorkbookBoard workbook_board(const ZamrelBoard& board, const ZamrelHistorySnapshot& histories,
                                   const ZamrelRunNotes& notes, const ZamrelBoardLook& look,
                                   std::shared_ptr<ZamrelExportTable> table);

// The workbook of every board of the link, in UUID order, each with its
// Monitor table from one copy of its histories, the run's marks, and the run's facts:
// `program` and `version`, the start of the latest run, and `ended`. With
// no board, the headings of one table alone, as such a workbook always was.
// The steps sheet is the caller's (add_resistance_sheet): a run's watch
// has its steps without another walk over the samples.
ZamrelWorkbookContents monitor_workbook(ZamrelLinkReader& link, const ZamrelRunNotes& notes,
                                        const ZamrelBoardLook& look, const std::string& program,
                                        const std::string& version, const std::string& ended);

// The Monitor workbook of the link cut to the stretch from t0 to t1
// (seconds, either order), as Export writes a stretch alone
// (cut_to_stretch).
ZamrelWorkbookContents stretch_workbook(ZamrelLinkReader& link, const ZamrelRunNotes& notes,
                                        const ZamrelBoardLook& look, const std::string& program,
                                        const std::string& version, const std::string& ended, double t0, double t1);
// Cuts a Monitor workbook to the stretch from t0 to t1 (seconds, either
// order): each board's rows whose time lies in it (its voltage samples', or
// a board without a Voltage sensor its current samples'), from `histories`
// of its UUID; the stretch's ends among the run's facts and each board's
// figures over it (as the stretch's table gives them) on its row of "Run";
// the marks within it. A workbook of one table alone (no "Run") is left as
// it is.
using ZamrelHistoriesOf = std::function<ZamrelHistorySnapshot(const std::string& uuid)>;
void cut_to_stretch(ZamrelWorkbookContents& contents, const ZamrelHistoriesOf& histories, double t0, double t1);

// The histories of the board `uuid` in a journal: its first Voltage and its
// first Current sensor's, as the journal's workbook pairs them.
ZamrelHistorySnapshot journal_histories(const ZamrelJournal& journal, const std::string& uuid);

// The workbook of a run read back from its journal: every board of it in
// UUID order with its Monitor table, its port as last declared, its units
// at the start and at the end of the run, the run's last resolution for it
// and its samples, the run's facts and marks as the journal gives them,
// then the boards' load steps over their samples ("Resistance", when there
// are any); with no board, the headings of one table alone.
ZamrelWorkbookContents journal_workbook(const ZamrelJournal& journal, const ZamrelBoardLook& look);
// The Button workbook of a run read back from its journal, as the window's
// Export writes it in Button mode: every board of the run in UUID order with
// its own captured points in the order they were made (a board that only
// captured is there too), and the run's facts and marks. With no board, the
// captures of one table alone.
ZamrelWorkbookContents journal_button_workbook(const ZamrelJournal& journal, const ZamrelBoardLook& look);

// Where the Button workbook goes beside the Monitor workbook `out`:
// "run.xlsx" gives "run_button.xlsx"; a name without ".xlsx" gets
// "_button.xlsx".
std::string button_workbook_path(const std::string& out);

// The start of the latest run on the link, local time with its UTC offset;
// empty when no run has started.
std::string run_start_text(ZamrelLinkReader& link);
