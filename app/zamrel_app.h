#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/zamrel_dialogs.h"
#include "app/zamrel_log_panel.h"
#include "widgets/zamrel_once_per_turn.h"
#include "app/zamrel_post_waits.h"
#include "recorder/zamrel_run_recorder.h"
#include "sensors/zamrel_app_interface.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "plot/zamrel_plot_event.h"
#include "plot/zamrel_plot_surface.h"
#include "views/zamrel_monitor_view.h"
#include "views/zamrel_point_inspection.h"
#include "views/zamrel_stretch_view.h"
#include "views/zamrel_series_feed.h"
#include "views/zamrel_view_context.h"
#include "views/zamrel_vi_view.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QTextEdit;
class QPushButton;
class QRadioButton;
class ZamrelSampleTable;
class QCustomPlot;
class QCPGraph;
class ZamrelAnnotationBox;
class ZamrelCanvasKeys;
class ZamrelTableModel;
class ZamrelExportControl;
class ZamrelLivePanel;
class ZamrelRunControl;
class ZamrelSettingsControl;
class ZamrelUpdateControl;

// The one application object: builds the main window, composes the views,
// shows what the sensor link finds and measures, and runs the measurement.
// Lives on the UI thread; other threads reach it only through post(). The
// views' methods and state keep their names here as forwarders and
// references; new code calls the views.
class ZamrelApp : public ZamrelAppInterface {
 public:
  // `backend` replaces the serial ports (nullptr: the system's), `dialogs`
  // the on-screen dialogs (nullptr: Qt's).
  explicit ZamrelApp(QMainWindow* master, std::shared_ptr<SerialBackend> backend = nullptr,
                     std::shared_ptr<ZamrelDialogs> dialogs = nullptr);
  ~ZamrelApp() override;
  ZamrelApp(const ZamrelApp&) = delete;
  ZamrelApp& operator=(const ZamrelApp&) = delete;

  // ZamrelAppInterface
  void post(std::function<void()> fn) override;
  void log(const std::string& message) override;
  void update_connection_status(bool connected, int voltage_count, int current_count) override;
  void update_sensor_dropdowns() override;
  void update_live_value(ZamrelSensorKind sensor_type, double value) override;
  void update_live_unit_unknown(ZamrelSensorKind sensor_type) override;
  void on_button_press() override;
  void set_scan_enabled(bool enabled) override;
  void on_port_lost(const std::string& port_name, const std::string& uuid) override;

  // Plot modes and the monitor view.
  void on_mode_change();
  void _init_plot();
  void _update_plot();
  // The work of one refresh pass, without scheduling the next one.
  void _plot_refresh_pass();
  // Brings the Monitor lines and the table up to the histories.
  void _refresh_monitor();
  // Fills the table with the rows of the current mode: the captured points
  // in Button mode, every sample pair so far in Monitor mode.
  void _show_mode_rows();

  // The V/I characteristic of Button mode. Captures bring the scatter, its
  // axes and the fit up to date once a turn of the event loop.
  void _update_button_plot();
  void _on_swap_axes_change();
  void _toggle_linear_fit();
  void _update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data);

  // Point inspection. `ax` is the value axis of `line`, idx the point's index in it.
  void _on_plot_press(const ZamrelPlotEvent& event);
  void _on_plot_release(const ZamrelPlotEvent& event);
  // Zoom and pan of the Monitor graph.
  void _on_plot_move(const ZamrelPlotEvent& event);
  void _on_plot_wheel(const ZamrelPlotEvent& event);
  void _on_plot_double_click(const ZamrelPlotEvent& event);
  void _show_whole_history();
  void _select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx);
  void _clear_point_selection();
  void _select_table_row(int idx);
  void _on_table_select();
  // Brings the point indexes of the two Monitor lines up to date with their
  // data; runs before every replot, so a click finds them current.
  void _update_point_indexes();

  // The window's controls, each with its own widgets and state.
  ZamrelRunControl& run_control() const { return *run_control_; }
  ZamrelLivePanel& live_panel() const { return *live_panel_; }
  ZamrelExportControl& export_control() const { return *export_control_; }
  ZamrelSettingsControl& settings_control() const { return *settings_control_; }
  ZamrelUpdateControl& update_control() const { return *update_control_; }

  // Detaches the table's selection handler, so that the program's own
  // selection changes do not run it, and attaches it again.
  void detach_table_select();
  void attach_table_select();

  QMainWindow* master;
  // The context of every connection, timer and posted call that reaches this
  // object: it goes first when this object goes, and they go with it.
  std::unique_ptr<QObject> receiver;
  // How long the calls given to post() waited for the UI thread.
  ZamrelPostWaits post_waits;
  std::unique_ptr<ZamrelSerialManager> serial_manager;
  // What the views read of the link.
  std::unique_ptr<ZamrelLinkReader> link_reader;
  // The run's journal; it reads the histories through serial_manager.
  std::unique_ptr<ZamrelRunRecorder> run_recorder;
  // The start-up look at the journals of earlier runs, off the UI thread.
  std::future<void> journal_check;
  // Set when the window goes: the look ends at its next read of a journal.
  std::atomic<bool> journal_check_stop{false};
  std::shared_ptr<ZamrelDialogs> dialogs;

  ZamrelMode mode = ZamrelMode::monitor;

  // The views, and what they are given of the window.
  ZamrelViewContext view_context;
  ZamrelMonitorView monitor_view{view_context};
  ZamrelViView vi_view{view_context};
  ZamrelPointInspection point_inspection{view_context, mode, vi_view};
  ZamrelStretchView stretch_view{view_context, mode, monitor_view};

  // Widgets.
  QLabel* mode_label = nullptr;
  QRadioButton* monitor_rb = nullptr;
  QRadioButton* button_rb = nullptr;
  QFrame* button_mode_frame = nullptr;
  QCheckBox* swap_axes_cb = nullptr;
  QPushButton* linear_fit_btn = nullptr;
  QGroupBox* graph_frame = nullptr;
  QGroupBox* table_frame = nullptr;
  ZamrelSampleTable* data_table = nullptr;
  ZamrelTableModel* table_model = nullptr;
  std::unique_ptr<ZamrelLogPanel> log_panel;
  // The plot surface: figure, axes, canvas and the drawn lines.
  std::unique_ptr<ZamrelPlotSurface> plot;
  QCustomPlot* canvas = nullptr;
  // The keys the canvas takes while it has the keyboard.
  ZamrelCanvasKeys* canvas_keys = nullptr;

 private:
  std::unique_ptr<ZamrelLivePanel> live_panel_;
  std::unique_ptr<ZamrelRunControl> run_control_;
  std::unique_ptr<ZamrelUpdateControl> update_control_;
  std::unique_ptr<ZamrelSettingsControl> settings_control_;
  std::unique_ptr<ZamrelExportControl> export_control_;

  void _build_ui();
  void _build_content();
  void _load_icon();
};
