#pragma once

class QHBoxLayout;
class ZamrelApp;

// Lays out the window's toolbar (scan, start, status, mode, the Button mode's
// controls, export, save graph, settings) and the resolution presets, in the
// place the live panel gives them. Every widget comes made and connected
// from its control (the run's, the views', export's and settings') and is
// only placed here. It is done once it has laid them out; the widgets stay
// with the window.
class ZamrelToolbar {
 public:
  explicit ZamrelToolbar(ZamrelApp& app) : app_(app) {}

  void build_toolbar(QHBoxLayout* toolbar);
  // The resolution presets, after the live values.
  void place_resolution_presets(QHBoxLayout* res_row);

 private:
  ZamrelApp& app_;
};
