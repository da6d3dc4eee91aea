#pragma once

#include <optional>
#include <string>
#include <vector>

// One stretch of a stepping load: this current for this long.
struct ZamrelSimLoadStep {
  double milliamps = 0.0;
  double seconds = 0.0;
};

// A constant-current load that steps between currents on a schedule which
// repeats from its first step: the electronic load of a battery test. Plain
// data, so any thread may read it.
class ZamrelSimLoadSteps {
 public:
  // "MA:S,MA:S,..." (e.g. "100:2,500:2"): each step's current in mA (0 to
  // 100000) and its length in seconds (0.001 to 1000000), at most 1000 steps.
  // None, with the reason in `error`, for anything else.
  static std::optional<ZamrelSimLoadSteps> parse(const std::string& text, std::string* error = nullptr);

  // The steps must hold what parse() accepts; an empty list is a steady 0 mA.
  explicit ZamrelSimLoadSteps(std::vector<ZamrelSimLoadStep> steps);

  const std::vector<ZamrelSimLoadStep>& steps() const { return steps_; }

 private:
  std::vector<ZamrelSimLoadStep> steps_;
};
