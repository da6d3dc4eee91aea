#pragma once

class QHBoxLayout;
class ZamrelCompareControl;
class ZamrelExportControl;
class ZamrelOpenRunControl;
class ZamrelMarkControl;
class ZamrelRunControl;
class ZamrelSettingsControl;
class ZamrelViewControl;

// Lays out the window's toolbar (scan, start, status, the mode with the
// marks' note and button or the Button mode's controls, mode, the Button mode's
// controls, export, save graph, settings), the resolution presets in the
// place the live panel gives them and the buttons of run files in the one
// the views give them. Every widget comes made and connected
// from its control and is only placed here, with its paddings and the
// separators between the groups. It is done once it has laid them out; the
// widgets stay with the window.
class ZamrelToolbar {
 public:
  ZamrelToolbar(const ZamrelRunControl& run, const ZamrelMarkControl& marks, const ZamrelViewControl& views,
                const ZamrelExportControl& exports, const ZamrelSettingsControl& settings,
                const ZamrelOpenRunControl& runs, const ZamrelCompareControl& compare)
      : run_(run), marks_(marks), views_(views), exports_(exports), settings_(settings), runs_(runs), compare_(compare) {}

  void build_toolbar(QHBoxLayout* toolbar) const;
  // The buttons of run files (open a run, compare with one, clear the
  // comparison), in the row above the graph:
  // the toolbar's row has no room left for them at the window's least width.
  void place_run_files(QHBoxLayout* row) const;
  // The resolution presets, after the live values.
  void place_resolution_presets(QHBoxLayout* res_row) const;

 private:
  const ZamrelRunControl& run_;
  const ZamrelMarkControl& marks_;
  const ZamrelViewControl& views_;
  const ZamrelExportControl& exports_;
  const ZamrelSettingsControl& settings_;
  const ZamrelOpenRunControl& runs_;
  const ZamrelCompareControl& compare_;
};
