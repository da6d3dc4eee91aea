#pragma once

#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plot/zamrel_plot_event.h"
#include "views/zamrel_marks_view.h"
#include "views/zamrel_mode.h"
#include "views/zamrel_monitor_view.h"
#include "views/zamrel_point_inspection.h"
#include "views/zamrel_stretch_view.h"
#include "views/zamrel_vi_view.h"
#include "views/zamrel_view_boards.h"
#include "views/zamrel_view_context.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QWidget;
class QCPAbstractPlottable;
class QCPAxis;
class QCustomPlot;
class QFrame;
class QGroupBox;
class QLabel;
class QMainWindow;
class QObject;
class QPushButton;
class QRadioButton;
class ZamrelCanvasKeys;
class ZamrelLinkReader;
class ZamrelPlotSurface;
class ZamrelSampleTable;
class ZamrelTableModel;

// The window's views and what they are shown on: the mode with its radio
// buttons and the Button mode's controls, the plot surface with the canvas's
// mouse and keys, and the data table. It composes the Monitor view, the V/I
// view, point inspection and the stretch, and hands them the canvas's
// events; the plot refresh runs every 100 ms for the life of the window and
// does work only in Monitor mode during a run. With more than one board it
// also shows a check box per board above the graph (the boards drawn) and a
// drop-down above the table (the board whose rows it shows); with one board
// neither is shown. All on the UI thread.
class ZamrelViewControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // The views read the link through `link` and log through `log`;
  // `is_running` tells whether a run is under way, for the refresh and the
  // capture. The widgets' handlers and the refresh run while `receiver`
  // lives; the mode buttons' group, the table's model and the Escape key
  // belong to `master`.
  ZamrelViewControl(QMainWindow* master, QObject* receiver, ZamrelLinkReader& link, Log log,
                    std::function<bool()> is_running);
  ZamrelViewControl(const ZamrelViewControl&) = delete;
  ZamrelViewControl& operator=(const ZamrelViewControl&) = delete;
  ~ZamrelViewControl();

  // The toolbar places the mode's caption, buttons and the Button mode's
  // group; the window places the graph's and the table's frames. The window
  // owns them once placed.
  QLabel* mode_label() const { return mode_label_; }
  QRadioButton* monitor_rb() const { return monitor_rb_; }
  QRadioButton* button_rb() const { return button_rb_; }
  QFrame* button_mode_frame() const { return button_mode_frame_; }
  QCheckBox* swap_axes_cb() const { return swap_axes_cb_; }
  QPushButton* linear_fit_btn() const { return linear_fit_btn_; }
  QGroupBox* graph_frame() const { return graph_frame_; }
  QGroupBox* table_frame() const { return table_frame_; }
  // Where the buttons of run files go: above the graph, on its right.
  QHBoxLayout* run_files_place() const { return run_files_row_; }
  ZamrelSampleTable* data_table() const { return data_table_; }
  ZamrelTableModel* table_model() const { return table_model_; }
  // The plot surface: figure, axes, canvas and the drawn lines.
  ZamrelPlotSurface& plot() const { return *plot_; }
  QCustomPlot* canvas() const { return canvas_; }
  // The keys the canvas takes while it has the keyboard.
  ZamrelCanvasKeys* canvas_keys() const { return canvas_keys_; }

  // The mode the views and the export read. The radio buttons set it and
  // then run on_mode_change; set alone it changes no layout.
  const ZamrelMode& mode() const { return mode_; }
  void set_mode(ZamrelMode mode) { mode_ = mode; }

  // The views, and what they are given of the window.
  const ZamrelViewContext& view_context() const { return view_context_; }
  ZamrelMonitorView& monitor_view() { return monitor_view_; }
  ZamrelViView& vi_view() { return vi_view_; }
  const ZamrelViView& vi_view() const { return vi_view_; }
  ZamrelPointInspection& point_inspection() { return point_inspection_; }
  ZamrelStretchView& stretch_view() { return stretch_view_; }
  const ZamrelStretchView& stretch_view() const { return stretch_view_; }
  // The run's marks on the Monitor graph.
  ZamrelMarksView& marks_view() { return marks_view_; }
  const ZamrelMarksView& marks_view() const { return marks_view_; }
  // The marks the link made since those shown, on the graph at once.
  void show_new_marks();
  // A run read back from its file: its captured points, as its presses left
  // them, in Button mode's scatter and table.
  void show_captured(ViData points);
  const ZamrelMonitorView& monitor_view() const { return monitor_view_; }

  // The boards the views show: which are drawn, whose rows the table shows.
  const ZamrelViewBoards& boards() const { return boards_; }
  // How the window names a board (its name, else its UUID); the views and
  // the board controls take the names anew.
  void set_board_caption(ZamrelViewBoards::Caption caption);
  void show_board_names();
  // The link registered boards (a scan): those not known yet join the views.
  void note_link_boards();
  // What the Monitor graph's horizontal axis counts, chosen beside the graph
  // (shown in Monitor mode): time, or each board's charge or energy. A
  // choice lays the graph out anew, showing the whole history.
  ZamrelKeyAxis key_axis() const { return view_context_.key_axis; }
  void set_key_axis(ZamrelKeyAxis axis);
  QComboBox* key_axis_box() const { return key_axis_box_; }
  // The board check boxes and the table's drop-down, while they are shown.
  QWidget* boards_bar() const { return boards_bar_; }
  QCheckBox* board_check_box(const std::string& uuid) const;
  QComboBox* table_board_box() const { return table_board_box_; }
  // Draws the board or takes it off the graph, as its check box does.
  void set_board_drawn(const std::string& uuid, bool drawn);
  // The table shows the rows of the board `uuid`, as its drop-down entry does.
  void show_table_board(const std::string& uuid);

  // Plot modes and the Monitor view.
  void on_mode_change();
  void _init_plot();
  // One pass of the plot refresh; it schedules the next one itself.
  void _update_plot();
  // The work of one refresh pass, without scheduling the next one.
  void _plot_refresh_pass();
  // Brings the Monitor lines and the table up to the histories.
  void _refresh_monitor();
  // Fills the table with the rows of the current mode: the captured points
  // in Button mode, every sample pair so far in Monitor mode.
  void _show_mode_rows();

  // What a run does to the views. Start's reset, before the histories go:
  // no captured points, no fit, no marks, no rows; once they went: the
  // layout of the mode anew, showing the whole (empty) history. At Stop: the
  // last samples, which the periodic refresh no longer takes.
  void forget_run();
  void lay_out_new_run();
  void show_last_samples();

  // The V/I characteristic of Button mode. A press of a board's button
  // captures a point in Button mode during a run, and says which; captures
  // bring the scatter, its axes and the fit up to date once a turn of the
  // event loop.
  std::optional<ZamrelViView::Captured> on_button_press(const std::string& uuid);
  void _update_button_plot();
  void _on_swap_axes_change();
  void _toggle_linear_fit();
  void _update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data);

  // Point inspection. `ax` is the value axis of `line`, idx the point's index in it.
  void _on_plot_press(const ZamrelPlotEvent& event);
  void _on_plot_release(const ZamrelPlotEvent& event);
  void _select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx);
  void _clear_point_selection();
  void _select_table_row(int idx);
  void _on_table_select();

 private:
  void build_mode_controls();
  void build_graph();
  void build_table();
  // Zoom and pan of the Monitor graph.
  void _on_plot_move(const ZamrelPlotEvent& event);
  void _on_plot_wheel(const ZamrelPlotEvent& event);
  void _on_plot_double_click(const ZamrelPlotEvent& event);
  void _show_whole_history();
  // The boards known changed: the board controls and the views follow.
  void on_boards_changed(const std::string& table_board_before);
  // The table anew with the rows of its board in the current mode.
  void show_board_rows();
  void rebuild_board_controls();

  QMainWindow* master_;
  QObject* receiver_;
  std::function<bool()> is_running_;
  ZamrelMode mode_ = ZamrelMode::monitor;

  ZamrelViewBoards boards_;
  ZamrelViewContext view_context_;
  ZamrelMonitorView monitor_view_{view_context_};
  ZamrelViView vi_view_{view_context_};
  ZamrelPointInspection point_inspection_{view_context_, mode_, vi_view_};
  ZamrelStretchView stretch_view_{view_context_, mode_, monitor_view_};
  ZamrelMarksView marks_view_{view_context_};

  QLabel* mode_label_ = nullptr;
  QRadioButton* monitor_rb_ = nullptr;
  QRadioButton* button_rb_ = nullptr;
  QFrame* button_mode_frame_ = nullptr;
  QCheckBox* swap_axes_cb_ = nullptr;
  QPushButton* linear_fit_btn_ = nullptr;
  QGroupBox* graph_frame_ = nullptr;
  QGroupBox* table_frame_ = nullptr;
  ZamrelSampleTable* data_table_ = nullptr;
  ZamrelTableModel* table_model_ = nullptr;
  std::unique_ptr<ZamrelPlotSurface> plot_;
  QCustomPlot* canvas_ = nullptr;
  ZamrelCanvasKeys* canvas_keys_ = nullptr;
  QWidget* key_axis_bar_ = nullptr;
  QComboBox* key_axis_box_ = nullptr;
  QWidget* boards_bar_ = nullptr;
  QHBoxLayout* boards_row_ = nullptr;
  QHBoxLayout* run_files_row_ = nullptr;
  std::vector<std::pair<std::string, QCheckBox*>> board_boxes_;
  QWidget* table_board_bar_ = nullptr;
  QComboBox* table_board_box_ = nullptr;
};
