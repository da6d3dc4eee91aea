#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QColor>

// The colours a board is drawn in: its voltage line, its current line and
// its captured points.
struct ZamrelBoardInk {
  QColor voltage;
  QColor current;
  QColor points;
};

// The boards the views show, in UUID order: those the link has, and those
// whose readings the views still hold from earlier in the run. Each is
// drawn on the Monitor graph unless the user took it off (remembered by
// UUID for the window's life, across scans and runs); one of them is the
// table's, the first unless the user chose another. A board's colours
// follow its place in UUID order; its caption is what the window names it
// by (its name, else its UUID). All on the UI thread.
class ZamrelViewBoards {
 public:
  using Caption = std::function<std::string(const std::string& uuid)>;

  // Adds the boards not known yet; true when the list changed.
  bool note(const std::vector<std::string>& uuids);
  // A run reset: the boards known are `uuids` (the link's) alone; true when
  // the list changed.
  bool reset_to(std::vector<std::string> uuids);

  const std::vector<std::string>& uuids() const { return uuids_; }
  bool knows(const std::string& uuid) const;
  // More than one board: the views then name each board they show.
  bool several() const { return uuids_.size() > 1; }

  // Where the board stands in UUID order; 0 for a board not known.
  std::size_t place(const std::string& uuid) const;
  ZamrelBoardInk ink(const std::string& uuid) const;
  // What names the board to a person; the UUID until the window gives names.
  std::string caption(const std::string& uuid) const;
  void set_caption(Caption caption) { caption_ = std::move(caption); }

  bool drawn(const std::string& uuid) const { return hidden_.count(uuid) == 0; }
  void set_drawn(const std::string& uuid, bool drawn);
  // The boards known and drawn, in UUID order.
  std::vector<std::string> drawn_uuids() const;

  // The board whose rows the table shows: the one chosen while it is known,
  // else the first board; empty while none is known.
  std::string table_board() const;
  // Chooses a board for the table; one not known is ignored.
  void set_table_board(const std::string& uuid);

 private:
  std::vector<std::string> uuids_;
  std::set<std::string> hidden_;
  std::string chosen_;
  Caption caption_;
};

// The colours of the board at `place` in UUID order; `alone`: it is the
// only board, drawn as a single board always was.
ZamrelBoardInk zamrel_board_ink(std::size_t place, bool alone);
