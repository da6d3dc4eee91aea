// Any body as the update feed, judged against any own version, and the
// version comparison on the two versions. The verdict never throws and
// agrees with the feed: newer only for a "latest" string that compares
// above the own version, and with that version; up to date only for one
// that does not; a byte-order mark, a body that is no JSON object or one
// nested too deeply always fails. The comparison is an order: equal to
// itself, reversed when its arguments are, failing for one argument
// whichever side it is on, and for numbers that fit a machine word the same
// as comparing the numbers. A "latest" that is not digits in pieces between
// single dots, at most 64 characters, always fails.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "texts/zamrel_json_depth.h"
#include "update/zamrel_update_feed.h"

namespace {

std::optional<int> compare(const std::string& a, const std::string& b) {
  try {
    return compare_versions(a, b);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// The pieces as numbers when each is blanks, an optional sign, one to
// eighteen digits and blanks; nothing when any piece is not like that.
std::optional<std::vector<long long>> small_numbers(const std::string& version) {
  std::vector<long long> numbers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const std::string piece = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::size_t at = 0, end = piece.size();
    while (at < end && std::isspace(static_cast<unsigned char>(piece[at]))) ++at;
    while (end > at && std::isspace(static_cast<unsigned char>(piece[end - 1]))) --end;
    const std::string core = piece.substr(at, end - at);
    std::size_t digits_from = !core.empty() && (core[0] == '+' || core[0] == '-') ? 1 : 0;
    const std::size_t digits = core.size() - digits_from;
    if (digits == 0 || digits > 18) return std::nullopt;
    for (std::size_t k = digits_from; k < core.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(core[k]))) return std::nullopt;
    }
    numbers.push_back(std::stoll(core));
    if (dot == std::string::npos) return numbers;
    start = dot + 1;
  }
}

bool plain_version(const std::string& version) {
  if (version.empty() || version.size() > 64 || version.front() == '.' || version.back() == '.') return false;
  if (version.find("..") != std::string::npos) return false;
  return version.find_first_not_of("0123456789.") == std::string::npos;
}

int reference_compare(std::vector<long long> a, std::vector<long long> b) {
  a.resize(std::max(a.size(), b.size()), 0);
  b.resize(a.size(), 0);
  return a < b ? -1 : (b < a ? 1 : 0);
}

void check_order(const std::string& a, const std::string& b) {
  const std::optional<int> ab = compare(a, b), ba = compare(b, a);
  check(ab.has_value() == ba.has_value());
  if (ab) check(*ab == -*ba && (*ab == -1 || *ab == 0 || *ab == 1));
  check(compare(a, a) == (compare(a, "0") ? std::optional<int>(0) : std::nullopt));
  const auto na = small_numbers(a), nb = small_numbers(b);
  if (na && nb) check(ab == reference_compare(*na, *nb));
  if (na) check(compare(a, "0").has_value());
}

}  // namespace

// The input up to its first line feed is the own version, the rest the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string own = newline == std::string::npos ? "1.0.1" : input.substr(0, newline);
  const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);

  const UpdateVerdict verdict = judge_update_feed(body, own);
  using Kind = UpdateVerdict::Kind;
  bool too_deep = false;
  const nlohmann::ordered_json feed = nlohmann::ordered_json::parse(body, json_depth_limit(too_deep), false);
  const bool bom = body.rfind("\xEF\xBB\xBF", 0) == 0;
  if (bom || too_deep || feed.is_discarded() || !feed.is_object()) check(verdict.kind == Kind::failed);
  if (verdict.kind == Kind::failed) check(!verdict.description.empty());
  check(verdict.kind != Kind::connection_failed);

  std::optional<std::string> latest;
  if (!too_deep && !feed.is_discarded() && feed.is_object()) {
    const auto member = feed.find("latest");
    if (member != feed.end() && member->is_string()) latest = member->get<std::string>();
  }
  if (verdict.kind == Kind::newer) {
    check(latest && plain_version(*latest) && verdict.version == *latest && compare(*latest, own) == 1);
    is_web_address(verdict.download_url);
  }
  if (verdict.kind == Kind::up_to_date) check(latest && plain_version(*latest) && compare(*latest, own) <= 0);
  if (latest && !latest->empty() && !bom) {
    const std::optional<int> order = compare(*latest, own);
    if (!order || !plain_version(*latest)) check(verdict.kind == Kind::failed);
    if (order && *order <= 0 && plain_version(*latest)) check(verdict.kind == Kind::up_to_date);
  }
  check_order(own, latest.value_or(body.substr(0, 64)));
  return 0;
}
