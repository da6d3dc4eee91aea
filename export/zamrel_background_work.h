#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Work that can take seconds, on a detached thread of its own. It shares only
// its progress and whether it has finished, so the thread that started it
// may poll, cancel or leave at any time: the work owns what it uses, and the
// shared state lives as long as either side holds it.
class ZamrelBackgroundWork {
 public:
  struct Progress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};  // 0: not known
    std::atomic<bool> cancelled{false};   // the work stops when it sees this
  };
  using Work = std::function<void(Progress&)>;

  // Starts the work at once. Throws std::system_error when no thread starts.
  explicit ZamrelBackgroundWork(Work work);

  Progress& progress() { return shared_->progress; }
  // True once the work has returned; what it wrote before is then visible.
  bool finished() const { return shared_->finished; }

 private:
  struct Shared {
    Progress progress;
    std::atomic<bool> finished{false};
  };
  std::shared_ptr<Shared> shared_;
};
