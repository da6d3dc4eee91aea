/*
 * Drives a run's journal and its optional MQTT publication through the same life: begin() opens
 * both, end() hands them to lists of ending ones, and finish() waits for those lists to close.
 * Because end() only moves the objects, a new run can start while the writers of earlier runs are
 * still at work. The path and sample count of the last journal outlive it, so that cleared_note()
 * and journal_path() can answer between runs.
 */
#include "recorder/zamrel_run_recorder.h"

#include <chrono>
#include <stdexcept>

#include "samples/zamrel_link_reader.h"

ZamrelRunRecorder::ZamrelRunRecorder(ZamrelSerialManager& manager, std::string folder, ZamrelMqttSettings mqtt)
    : manager_(manager), folder_(std::move(folder)), mqtt_(std::move(mqtt)) {}

// The long limit, 1e6 s or about 11 days, makes destruction wait for the writers in practice.
ZamrelRunRecorder::~ZamrelRunRecorder() { finish(1e6); }

// A run still going is ended first, so two begin() calls in a row leave the first journal in the
// ending list.
void ZamrelRunRecorder::begin() {
  end();
  prune_closed();
  try {
    ZamrelSerialManager* manager = &manager_;
    // The log callback captures the manager's pointer, not this recorder, so the manager must
    // outlive the writers.
    current_ = std::make_unique<ZamrelRunJournal>(manager_, folder_,
                                                  [manager](std::string line) { manager->log(line); });
    last_path_ = current_->path();
    last_samples_ = 0;
  } catch (const std::exception& e) {
    manager_.log(std::string("[ERROR] ") + e.what() + "; the run is kept in memory only");
  }
  if (mqtt_.host.empty()) return;
  // A separate try block: a journal that failed to start doesn't keep the run from being
  // published, nor the reverse.
  try {
    ZamrelSerialManager* manager = &manager_;
    const std::timespec start = ZamrelLinkReader(manager_).run_start().wall;
    publisher_ = std::make_unique<ZamrelMqttPublisher>(manager_, mqtt_, start,
                                                       [manager](std::string line) { manager->log(line); });
  } catch (const std::exception& e) {
    manager_.log(std::string("[ERROR] ") + e.what() + "; the run is not published");
  }
}

void ZamrelRunRecorder::end(const std::string& how, std::vector<ZamrelRunTotals> totals) {
  // The publisher goes first because the return below would skip it when the run has no journal.
  if (publisher_) {
    publisher_->end();
    ending_publishers_.push_back(std::move(publisher_));
  }
  if (!current_) return;
  current_->end(how, std::move(totals));
  // Read only after the journal's end(), which still takes in samples not yet copied.
  last_samples_ = current_->samples();
  ending_.push_back(std::move(current_));
}

bool ZamrelRunRecorder::finish(double timeout_s) {
  end();
  // One deadline serves the whole call: with 5 s given and 3 s spent on the first journal, 2 s
  // remain for the others.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  bool all = true;
  for (auto& journal : ending_) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // The wait stands before `&& all`, so a journal that timed out doesn't stop the later ones
    // from being asked; with no time left they are polled with 0.
    all = journal->wait_closed(left > 0 ? left : 0) && all;
  }
  for (auto& publisher : ending_publishers_) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    all = publisher->wait_closed(left > 0 ? left : 0) && all;
  }
  // After a timeout both lists stay whole, so a later finish() can wait for the same writers
  // again.
  if (all) {
    ending_.clear();
    ending_publishers_.clear();
  }
  return all;
}

bool ZamrelRunRecorder::wait_ended(double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  bool all = true;
  for (auto& journal : ending_) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    all = journal->wait_closed(left > 0 ? left : 0) && all;
  }
  return all;
}

std::optional<ZamrelMark> ZamrelRunRecorder::mark(const std::string& text, std::optional<double> time) {
  std::optional<ZamrelMark> made = manager_.mark(text, time);
  if (made && current_) current_->write_marks_now();
  return made;
}

std::optional<std::string> ZamrelRunRecorder::cleared_note() {
  const std::uint64_t held = current_ ? current_->samples() : last_samples_;
  // A journal is named again only if it has grown: noted at 500 samples, it stays silent at 500
  // and is named at 800.
  if (last_path_.empty() || held == 0 || (noted_path_ == last_path_ && noted_samples_ >= held)) return std::nullopt;
  noted_path_ = last_path_;
  noted_samples_ = held;
  return "The run just cleared is kept in its journal: " + last_path_;
}

std::string ZamrelRunRecorder::journal_path() const { return last_path_; }

// Polls with a zero timeout and keeps what is still open; the closed ones are destroyed when the
// lists are replaced.
void ZamrelRunRecorder::prune_closed() {
  std::vector<std::unique_ptr<ZamrelRunJournal>> open;
  for (auto& journal : ending_) {
    if (!journal->wait_closed(0)) open.push_back(std::move(journal));
  }
  ending_ = std::move(open);
  std::vector<std::unique_ptr<ZamrelMqttPublisher>> connected;
  for (auto& publisher : ending_publishers_) {
    if (!publisher->wait_closed(0)) connected.push_back(std::move(publisher));
  }
  ending_publishers_ = std::move(connected);
}
