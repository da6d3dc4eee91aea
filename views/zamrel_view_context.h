#pragma once

#include <functional>
#include <string>

class QObject;
class ZamrelPlotSurface;
class ZamrelSampleTable;
class ZamrelLinkReader;
class ZamrelTableModel;

// What a view is given of the window: the plot surface, the data table and
// its model, the sensor link to read samples from, and the log panel. The
// window fills it in as it builds its widgets; a view uses it only after.
struct ZamrelViewContext {
  ZamrelPlotSurface* plot = nullptr;
  ZamrelTableModel* table_model = nullptr;
  ZamrelSampleTable* data_table = nullptr;
  ZamrelLinkReader* link = nullptr;
  std::function<void(const std::string&)> log;
  // The context of the views' connections: they go when the window's object goes.
  QObject* receiver = nullptr;
};
