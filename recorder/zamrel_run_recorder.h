#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_mqtt_publisher.h"
#include "recorder/zamrel_run_journal.h"
#include "sensors/zamrel_serial_manager.h"

// What a run leaves beyond the histories in memory: its journal, and its
// publication when a broker is set. The window
// and the command-line recorder drive it the same way, from one thread:
// begin() right after the run starts, end() once the data thread's last pass
// is done, finish() before the process ends.
class ZamrelRunRecorder {
 public:
  ZamrelRunRecorder(ZamrelSerialManager& manager, std::string folder, ZamrelMqttSettings mqtt = {});
  ~ZamrelRunRecorder();
  ZamrelRunRecorder(const ZamrelRunRecorder&) = delete;
  ZamrelRunRecorder& operator=(const ZamrelRunRecorder&) = delete;

  // Starts the run's journal and publication. One that cannot start is
  // logged; the run goes on without it.
  void begin();
  // Ends the run's journal (with each board's `totals` and saying `how` the
  // run ended) and publication
  // without waiting for the disk or the network.
  void end(const std::string& how = "stopped", std::vector<ZamrelRunTotals> totals = {});
  // Ends the run and waits, at most `timeout_s`, until every journal is on
  // the disk and closed and every publication has disconnected.
  bool finish(double timeout_s);
  // Waits, at most `timeout_s`, until every journal ended so far is on the
  // disk and closed, so that its file can be read whole; the current run's
  // goes on.
  bool wait_ended(double timeout_s);

  // Marks the run with `text` (the user's note, or a fixed English text of
  // what happened, such as the condition that ended it) at `time` (seconds
  // since Start; none: now) and has the journal write it at once; the
  // publication sends it with its next pass and the workbooks list it. Gives
  // the mark; nothing before the first run. A mark made after end() stays
  // with the link's run but reaches neither the journal nor the publication.
  std::optional<ZamrelMark> mark(const std::string& text, std::optional<double> time = std::nullopt);

  // After the histories were cleared (a run reset, a scan): the log line that
  // names the journal keeping the samples just cleared, when one holds
  // samples not named so before.
  std::optional<std::string> cleared_note();

  // The journal of the current run, or of the last one; empty before any.
  std::string journal_path() const;
  // The current run's journal while a run is going, or null.
  ZamrelRunJournal* journal() { return current_.get(); }
  // The current run's publication, or null.
  ZamrelMqttPublisher* publisher() { return publisher_.get(); }

 private:
  void prune_closed();

  ZamrelSerialManager& manager_;
  std::string folder_;
  ZamrelMqttSettings mqtt_;
  std::unique_ptr<ZamrelRunJournal> current_;
  std::unique_ptr<ZamrelMqttPublisher> publisher_;
  std::vector<std::unique_ptr<ZamrelMqttPublisher>> ending_publishers_;
  // Ended journals whose writer may still be at work.
  std::vector<std::unique_ptr<ZamrelRunJournal>> ending_;
  std::string last_path_;
  std::uint64_t last_samples_ = 0;  // what the last journal held when it ended
  std::uint64_t noted_samples_ = 0;
  std::string noted_path_;
};
