#pragma once

class QHBoxLayout;
class ZamrelApp;

// Lays out the window's toolbar (scan, start, status, mode, the Button mode's
// controls, export, save graph, settings) and the live-value panel with the
// resolution presets. The export and settings buttons come made and
// connected from their controls and are only placed here; the others are
// built into the widget fields of `app` and connected to its handlers. It is
// done once it has laid them out; the widgets stay with the window.
class ZamrelToolbar {
 public:
  explicit ZamrelToolbar(ZamrelApp& app) : app_(app) {}

  void build_toolbar(QHBoxLayout* toolbar);
  // Sets app.live_frame.
  void build_live_panel();

 private:
  ZamrelApp& app_;
};
