#include "texts/zamrel_board_look.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>

namespace {

// The first pair is the one a board alone has always had; the others keep a
// cool colour for voltage and a warm one for current, so the two lines of a
// board still read as voltage and current.
constexpr std::array<ZamrelBoardColours, 6> kPairs{{
    {"#1f77b4", "#ff7f0e"},
    {"#2ca02c", "#d62728"},
    {"#9467bd", "#8c564b"},
    {"#17becf", "#e377c2"},
    {"#393b79", "#bcbd22"},
    {"#7f7f7f", "#ad494a"},
}};

const char* const kNamesMember = "board_names";

}  // namespace

ZamrelBoardLook::ZamrelBoardLook(const Settings& settings) {
  const auto member = settings.find(kNamesMember);
  if (member == settings.end() || !member->is_object()) return;
  for (const auto& [uuid, name] : member->items()) {
    if (!name.is_string()) continue;
    const std::string kept = clean_name(name.get<std::string>());
    if (!kept.empty()) names_[uuid] = kept;
  }
}

ZamrelBoardColours ZamrelBoardLook::colours(std::size_t place) { return kPairs[place % kPairs.size()]; }

ZamrelBoardColours ZamrelBoardLook::colours(const std::string& uuid, const std::vector<std::string>& uuids) {
  // Its place in UUID order is the number of other boards that sort before it.
  std::vector<std::string> sorted(uuids);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), uuid);
  if (at == sorted.end() || *at != uuid) return kPairs[0];
  return colours(static_cast<std::size_t>(at - sorted.begin()));
}

std::size_t ZamrelBoardLook::colour_pairs() { return kPairs.size(); }

std::string ZamrelBoardLook::name(const std::string& uuid) const {
  const auto it = names_.find(uuid);
  return it == names_.end() ? std::string() : it->second;
}

std::string ZamrelBoardLook::caption(const std::string& uuid) const {
  const auto it = names_.find(uuid);
  return it == names_.end() ? uuid : it->second;
}

void ZamrelBoardLook::set_name(const std::string& uuid, const std::string& name) {
  const std::string kept = clean_name(name);
  if (kept.empty()) {
    names_.erase(uuid);
  } else {
    names_[uuid] = kept;
  }
}

void ZamrelBoardLook::store(Settings& settings) const {
  if (names_.empty()) {
    settings.erase(kNamesMember);
    return;
  }
  Settings names = Settings::object();
  for (const auto& [uuid, name] : names_) names[uuid] = name;
  // operator[] keeps a member where it stands and adds a new one at the end.
  settings[kNamesMember] = std::move(names);
}

std::string ZamrelBoardLook::clean_name(const std::string& name) {
  const QString text = QString::fromStdString(name);
  QString kept;
  for (const QChar c : text) {
    // A name is one line read left to right as typed: nothing in it may
    // break the line or reorder what stands around it.
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph) {
      continue;
    }
    kept += c;
  }
  kept = kept.trimmed();
  // Cut by characters, never inside one (a pair of surrogates is one).
  const auto chars = kept.toUcs4();
  if (chars.size() > kMaxNameChars) kept = QString::fromUcs4(chars.constData(), kMaxNameChars).trimmed();
  return kept.toStdString();
}
