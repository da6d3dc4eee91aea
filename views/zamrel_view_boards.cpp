/*
 * Keeps one sorted list of board UUIDs without duplicates, from which membership, place and
 * colours are worked out. A note merges boards into the list and a reset replaces it. The hidden
 * set and the table's choice are stored apart and matched with the list when read, so both outlast
 * a reset.
 */
#include "views/zamrel_view_boards.h"

#include <algorithm>

#include "texts/zamrel_board_look.h"

ZamrelBoardInk zamrel_board_ink(std::size_t place, bool alone) {
  // A board alone is drawn as the window always drew it: a plain blue
  // voltage line and green points.
  if (alone) return {QColor(0x00, 0x00, 0xff), QColor(0xff, 0x7f, 0x0e), QColor(0x00, 0x80, 0x00)};
  // Of several, each in the pair the window gives its place, as its live row.
  const ZamrelBoardColours pair = ZamrelBoardLook::colours(place);
  return {QColor(pair.voltage), QColor(pair.current), QColor(pair.voltage)};
}

bool ZamrelViewBoards::note(const std::vector<std::string>& uuids) {
  bool changed = false;
  for (const std::string& uuid : uuids) {
    // The insertion point keeps the order: "b" noted into {"a", "c"} lands at 1 and moves "c" to
    // place 2, which changes its colours.
    const auto at = std::lower_bound(uuids_.begin(), uuids_.end(), uuid);
    if (at != uuids_.end() && *at == uuid) continue;
    uuids_.insert(at, uuid);
    changed = true;
  }
  return changed;
}

bool ZamrelViewBoards::reset_to(std::vector<std::string> uuids) {
  std::sort(uuids.begin(), uuids.end());
  // Only neighbouring equals are dropped, so the sort must come first.
  uuids.erase(std::unique(uuids.begin(), uuids.end()), uuids.end());
  if (uuids == uuids_) return false;
  uuids_ = std::move(uuids);
  return true;
}

bool ZamrelViewBoards::knows(const std::string& uuid) const {
  return std::binary_search(uuids_.begin(), uuids_.end(), uuid);
}

std::size_t ZamrelViewBoards::place(const std::string& uuid) const {
  const auto at = std::lower_bound(uuids_.begin(), uuids_.end(), uuid);
  // 0 is also the first board's place; knows() tells the two apart.
  if (at == uuids_.end() || *at != uuid) return 0;
  return static_cast<std::size_t>(at - uuids_.begin());
}

ZamrelBoardInk ZamrelViewBoards::ink(const std::string& uuid) const { return zamrel_board_ink(place(uuid), !several()); }

std::string ZamrelViewBoards::caption(const std::string& uuid) const {
  if (caption_) {
    std::string name = caption_(uuid);
    if (!name.empty()) return name;
  }
  return uuid;
}

void ZamrelViewBoards::set_drawn(const std::string& uuid, bool drawn) {
  if (drawn) {
    // An unknown UUID is accepted too, and counts once its board is noted.
    hidden_.erase(uuid);
  } else {
    hidden_.insert(uuid);
  }
}

std::vector<std::string> ZamrelViewBoards::drawn_uuids() const {
  std::vector<std::string> out;
  for (const std::string& uuid : uuids_) {
    if (drawn(uuid)) out.push_back(uuid);
  }
  return out;
}

std::string ZamrelViewBoards::table_board() const {
  // A choice whose board has left is kept, and holds again when that board returns.
  if (knows(chosen_)) return chosen_;
  return uuids_.empty() ? std::string() : uuids_.front();
}

void ZamrelViewBoards::set_table_board(const std::string& uuid) {
  if (knows(uuid)) chosen_ = uuid;
}
