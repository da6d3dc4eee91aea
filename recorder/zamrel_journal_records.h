#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_stream.h"
#include "runfile/zamrel_run_source.h"

// The records of a run journal of version 1, the CSV file that
// recorder/zamrel_journal_format.h describes, from a stream of its lines:
// each sample line is a samples record of one sample, in volts or milliamps
// whatever unit line came before it. Lines that are not what a journal holds
// (a half-written last line above all, which a crash leaves) are skipped and
// counted, never taken for samples. The stream must outlive this.
class ZamrelJournalRecords : public ZamrelRunSource {
 public:
  // Reads up to the start line. Throws std::runtime_error with the reason
  // when the stream is no run journal or cannot be read.
  explicit ZamrelJournalRecords(ZamrelJournalStream& stream);

  const Header& header() const override { return header_; }
  Next next(ZamrelRunRecord& record, bool decode_samples) override;
  const std::optional<ZamrelRunCut>& cut() const override { return cut_; }
  int read_error() const override { return stream_.read_error(); }
  std::uint64_t skipped_lines() const override { return skipped_ + stream_.skipped_lines(); }

 private:
  // The next line's fields into f_; false at the end, stopped or failed (in last_).
  bool line();

  ZamrelJournalStream& stream_;
  Header header_;
  std::vector<std::string> f_;
  ZamrelJournalStream::Next last_ = ZamrelJournalStream::Next::record;
  bool pending_ = false;  // f_ holds a line read ahead and not yet taken
  std::map<std::string, std::size_t> numbers_;  // sensor id to its number
  std::map<std::string, std::string> units_;    // sensor id to the unit of its next values
  std::uint64_t skipped_ = 0;
  std::optional<ZamrelRunCut> cut_;  // a journal is never cut: its lines stand alone
};

// A value in `unit` in the unit the histories and workbooks use (V for a
// Voltage sensor, mA for a Current sensor); nullopt for a unit it does not know.
std::optional<double> to_standard_unit(double value, const std::string& unit);
