/*
 * Plays a scripted device without a thread of its own. A write of the trigger puts the next
 * answer's steps into due_ with absolute clock times, and the calls that move data first run
 * advance(), which applies the steps that have come due to waiting_ and the failure flags. The
 * public methods take mutex_; the private helpers expect it to be held already.
 */
#include "support/scripted_serial_port.h"

#include <algorithm>

#include "sensors/line_protocol.h"

std::vector<PortAnswer> read_port_script(FuzzBytes& in) {
  // One answer exists from the start, so steps before the first kind 4 header have a place to go.
  std::vector<PortAnswer> answers(1);
  double at = 0.0;
  while (!in.empty()) {
    const std::uint8_t header = in.byte();
    // Delays add up within an answer: header 0x25 is kind 1 with delay 5, so a step after one at
    // 0.10 s lands at 0.15 s.
    at += (header & 0x1F) * 0.01;
    PortStep step;
    step.at = at;
    switch (header >> 5) {
      case 1:
        step.kind = PortStep::Kind::read_fails;
        break;
      case 2:
        step.kind = PortStep::Kind::write_fails;
        break;
      case 3:
        step.kind = PortStep::Kind::hang_up;
        break;
      case 4:
        answers.emplace_back();
        // Times count from each answer's own trigger; the delay in this header is dropped.
        at = 0.0;
        continue;
      case 5:
        step.kind = PortStep::Kind::empty_read;
        break;
      default:
        step.bytes = in.take(in.byte());
        break;
    }
    answers.back().push_back(std::move(step));
  }
  return answers;
}

// write() compares whole writes with the result of command_bytes, so a command split over two
// writes starts no answer.
ScriptedSerialPort::ScriptedSerialPort(ZamrelClock& clock, std::string trigger, std::vector<PortAnswer> answers)
    : clock_(clock), trigger_(command_bytes(trigger)), answers_(std::move(answers)) {}

void ScriptedSerialPort::advance() {
  const double now = clock_.now();
  std::size_t applied = 0;
  // Stopping at the first future step is right only because write() keeps due_ sorted by time.
  for (; applied < due_.size() && due_[applied].first <= now; ++applied) {
    const PortStep& step = due_[applied].second;
    switch (step.kind) {
      case PortStep::Kind::bytes:
        if (!hung_up_) waiting_ += step.bytes;
        break;
      case PortStep::Kind::read_fails:
        // A flag, not a count: two failures due before the next read make it throw once.
        read_fails_ = true;
        break;
      case PortStep::Kind::write_fails:
        write_fails_ = true;
        break;
      case PortStep::Kind::empty_read:
        empty_read_ = true;
        break;
      case PortStep::Kind::hang_up:
        hung_up_ = true;
        waiting_.clear();
        break;
    }
  }
  due_.erase(due_.begin(), due_.begin() + static_cast<std::ptrdiff_t>(applied));
}

// The lasting states come first; a read failure is used up by its throw, so the following call can
// succeed.
void ScriptedSerialPort::check_readable() {
  if (closed_) throw SerialError("closed");
  if (hung_up_) throw SerialHangup("hung up");
  if (read_fails_) {
    read_fails_ = false;
    throw SerialError("read failed");
  }
}

// An empty read leaves the waiting bytes in place and records no event. Otherwise "abcde" with
// count 3 gives "abc" and keeps "de".
std::string ScriptedSerialPort::hand_out(std::size_t count) {
  if (empty_read_) {
    empty_read_ = false;
    return {};
  }
  std::string bytes = waiting_.substr(0, count);
  waiting_.erase(0, bytes.size());
  events_.push_back({Event::Kind::read, clock_.now(), bytes});
  return bytes;
}

std::size_t ScriptedSerialPort::in_waiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  advance();
  // Must be worked out before check_readable(), which clears read_fails_ as it throws.
  const bool failing = read_fails_ && !closed_ && !hung_up_;
  failing_run_ = failing ? failing_run_ + 1 : 0;
  longest_failing_run_ = std::max(longest_failing_run_, failing_run_);
  check_readable();
  return waiting_.size();
}

std::string ScriptedSerialPort::read(std::size_t count) {
  std::lock_guard<std::mutex> guard(mutex_);
  advance();
  check_readable();
  // Like the real port, an empty input waits out the read time-out.
  if (waiting_.empty()) {
    clock_.sleep_for(std::chrono::milliseconds(100));
    // Bytes that arrived during the sleep are returned now; a read failure that came due then is
    // thrown by the next call.
    advance();
  }
  return hand_out(count);
}

std::string ScriptedSerialPort::read_available(std::size_t limit) {
  std::lock_guard<std::mutex> guard(mutex_);
  advance();
  check_readable();
  return hand_out(limit);
}

void ScriptedSerialPort::reset_input_buffer() {
  std::lock_guard<std::mutex> guard(mutex_);
  advance();
  if (closed_ || hung_up_) throw SerialError("gone");
  events_.push_back({Event::Kind::discard, clock_.now(), waiting_});
  waiting_.clear();
}

void ScriptedSerialPort::write(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  advance();
  if (closed_ || hung_up_) throw SerialError("gone");
  // A failed write is not recorded and does not use up an answer.
  if (write_fails_) {
    write_fails_ = false;
    throw SerialError("write failed");
  }
  const double now = clock_.now();
  events_.push_back({Event::Kind::write, now, bytes});
  if (bytes != trigger_ || answers_started_ >= answers_.size()) return;
  for (const PortStep& step : answers_[answers_started_]) due_.emplace_back(now + step.at, step);
  ++answers_started_;
  // Steps of an earlier answer may still be due, so the lists are merged by time; the stable sort
  // keeps script order for equal times.
  std::stable_sort(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Applies steps with no delay now, since flush() and hung_up() do not advance the script
  // themselves.
  advance();
}

void ScriptedSerialPort::flush() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (closed_ || hung_up_) throw SerialError("gone");
}

void ScriptedSerialPort::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!closed_) events_.push_back({Event::Kind::close, clock_.now(), {}});
  closed_ = true;
}

std::vector<ScriptedSerialPort::Event> ScriptedSerialPort::events() {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

bool ScriptedSerialPort::hung_up() {
  std::lock_guard<std::mutex> guard(mutex_);
  return hung_up_;
}

int ScriptedSerialPort::longest_failing_run() {
  std::lock_guard<std::mutex> guard(mutex_);
  return longest_failing_run_;
}
