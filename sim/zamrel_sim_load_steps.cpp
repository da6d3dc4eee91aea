/*
 * Turns the text of a load schedule into checked steps, or into nothing and a reason. parse() cuts
 * the text at commas and each item at its first colon, and gives up at the first item that breaks
 * a limit.
 */
#include "sim/zamrel_sim_load_steps.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace {

// The error messages in parse() spell these limits out, so change both together.
constexpr std::size_t kMaxSteps = 1000;
constexpr double kMaxMilliamps = 100000.0;
constexpr double kMinSeconds = 0.001;
constexpr double kMaxSeconds = 1000000.0;

bool parse_double(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, out);
  // from_chars accepts "inf" and "nan" and stops without an error before trailing text; the last
  // two tests reject those.
  return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

}  // namespace

std::optional<ZamrelSimLoadSteps> ZamrelSimLoadSteps::parse(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ZamrelSimLoadSteps> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<ZamrelSimLoadStep> steps;
  std::size_t begin = 0;
  // With `<=`, an empty text or a trailing comma yields an empty item, which fails for want of a
  // colon. "100:2" ends the loop with `begin` at 6, past its size of 5.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(begin, end - begin);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return fail("a step is MA:SECONDS, not \"" + item + "\"");
    ZamrelSimLoadStep step;
    if (!parse_double(item.substr(0, colon), step.milliamps) || step.milliamps < 0 || step.milliamps > kMaxMilliamps) {
      return fail("a step's current is 0 to 100000 mA, not \"" + item.substr(0, colon) + "\"");
    }
    if (!parse_double(item.substr(colon + 1), step.seconds) || step.seconds < kMinSeconds ||
        step.seconds > kMaxSeconds) {
      return fail("a step lasts 0.001 to 1000000 s, not \"" + item.substr(colon + 1) + "\"");
    }
    steps.push_back(step);
    if (steps.size() > kMaxSteps) return fail("at most 1000 steps");
    begin = end + 1;
  }
  return ZamrelSimLoadSteps(std::move(steps));
}

ZamrelSimLoadSteps::ZamrelSimLoadSteps(std::vector<ZamrelSimLoadStep> steps) : steps_(std::move(steps)) {}
