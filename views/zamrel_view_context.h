#pragma once

#include <functional>
#include <optional>
#include <optional>
#include <string>

#include "analysis/zamrel_key_axis.h"

class QObject;
class ZamrelPlotSurface;
class ZamrelSampleTable;
class ZamrelLinkReader;
class ZamrelTableModel;
class ZamrelViewBoards;

// What a view is given of the window: the plot surface, the data table and
// its model, the sensor link to read samples from, the boards the views
// show, and the log panel. The window fills it in as it builds its widgets;
// a view uses it only after.
struct ZamrelViewContext {
  ZamrelPlotSurface* plot = nullptr;
  ZamrelTableModel* table_model = nullptr;
  ZamrelSampleTable* data_table = nullptr;
  ZamrelLinkReader* link = nullptr;
  ZamrelViewBoards* boards = nullptr;
  // What the Monitor graph's horizontal axis counts; the window sets it
  // and lays the graph out anew.
  ZamrelKeyAxis key_axis = ZamrelKeyAxis::time;
  // Where run time `t` lies along that axis: the time itself, or what the
  // board whose rows the table shows (else the first board drawn) had
  // delivered by then; none while that is not known yet.
  std::function<std::optional<double>(double t)> key_of_time;
  std::function<void(const std::string&)> log;
  // The boards known changed (a view noted a new one; the table's board was
  // the one given): the window lays the views and its board controls out
  // for them.
  std::function<void(const std::string& table_board_before)> boards_changed;
  // The table is to show the rows of the board `uuid` (a click on one of its
  // points): the window chooses it and fills the table with its rows.
  std::function<void(const std::string& uuid)> show_table_board;
  // What the lines of `key` are called when they are a compared run's
  // board's (not a board the views show); none for a board's own.
  std::function<std::optional<std::string>(const std::string& key)> compared_caption;
  // The context of the views' connections: they go when the window's object goes.
  QObject* receiver = nullptr;
};
