#pragma once

class QHBoxLayout;
class ZamrelApp;

// Builds the window's toolbar (scan, start, status, mode, the Button mode's
// controls, export, save graph, settings) and the live-value panel with the
// resolution presets, into the widget fields of `app`, and connects them to
// its handlers. It is done once it has built them; the widgets stay with
// the window.
class ZamrelToolbar {
 public:
  explicit ZamrelToolbar(ZamrelApp& app) : app_(app) {}

  void build_toolbar(QHBoxLayout* toolbar);
  // Sets app.live_frame.
  void build_live_panel();

 private:
  ZamrelApp& app_;
};
