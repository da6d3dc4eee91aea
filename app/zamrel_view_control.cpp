#include "app/zamrel_view_control.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "plot/zamrel_canvas_keys.h"
#include "plot/zamrel_canvas_mouse.h"
#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

// The plot's layout follows the mode; the views draw into it. The handlers
// under the names the window has always given them hand on to the views.

namespace {

constexpr int kRefreshMs = 100;

}  // namespace

ZamrelViewControl::ZamrelViewControl(QMainWindow* master, QObject* receiver, ZamrelLinkReader& link, Log log,
                                     std::function<bool()> is_running)
    : master_(master), receiver_(receiver), is_running_(std::move(is_running)) {
  view_context_.link = &link;
  view_context_.boards = &boards_;
  view_context_.log = std::move(log);
  view_context_.receiver = receiver;
  view_context_.boards_changed = [this](const std::string& table_board_before) { on_boards_changed(table_board_before); };
  view_context_.show_table_board = [this](const std::string& uuid) { show_table_board(uuid); };
  view_context_.key_of_time = [this](double t) { return monitor_view_.key_of_time(t); };
  view_context_.compared_caption = [this](const std::string& key) -> std::optional<std::string> {
    for (const ZamrelComparedBoard& board : monitor_view_.compared()) {
      if (board.key == key) return monitor_view_.compared_caption(board);
    }
    return std::nullopt;
  };
  build_mode_controls();
  // The plot surface comes before the table: point inspection and the
  // first layout need no table yet.
  build_graph();
  build_table();
}

ZamrelViewControl::~ZamrelViewControl() = default;

void ZamrelViewControl::build_mode_controls() {
  mode_label_ = new QLabel(get_qtext("mode"));
  monitor_rb_ = new QRadioButton(get_qtext("monitor"));
  button_rb_ = new QRadioButton(get_qtext("button"));
  auto* mode_group = new QButtonGroup(master_);
  mode_group->addButton(monitor_rb_);
  mode_group->addButton(button_rb_);
  monitor_rb_->setChecked(mode_ == ZamrelMode::monitor);
  button_rb_->setChecked(mode_ == ZamrelMode::button);
  // Like a bound radio button, a click runs the handler even on the chosen one.
  QObject::connect(monitor_rb_, &QRadioButton::clicked, receiver_, [this] {
    set_mode(ZamrelMode::monitor);
    on_mode_change();
  });
  QObject::connect(button_rb_, &QRadioButton::clicked, receiver_, [this] {
    set_mode(ZamrelMode::button);
    on_mode_change();
  });

  // Its 10 px on the left live inside the frame, so that hiding it leaves
  // the separator right after the Button radio button.
  button_mode_frame_ = new QFrame;
  auto* group = new QHBoxLayout(button_mode_frame_);
  group->setContentsMargins(10, 0, 0, 0);
  group->setSpacing(0);
  swap_axes_cb_ = new QCheckBox(get_qtext("swap_axes"));
  swap_axes_cb_->setChecked(vi_view_.swap_axes());
  QObject::connect(swap_axes_cb_, &QCheckBox::toggled, receiver_, [this](bool on) {
    vi_view_.set_swap_axes(on);
    _on_swap_axes_change();
  });
  add_padded(group, swap_axes_cb_, 0, 5);
  linear_fit_btn_ = new QPushButton(get_qtext("linear_fit"));
  set_button_style(linear_fit_btn_, "warning-outline");
  QObject::connect(linear_fit_btn_, &QPushButton::clicked, receiver_, [this] { _toggle_linear_fit(); });
  add_padded(group, linear_fit_btn_, 5, 0);
  // Shown in Button mode only.
  button_mode_frame_->hide();
}

void ZamrelViewControl::build_graph() {
  graph_frame_ = labelled_frame("graph");
  auto* graph_layout = new QVBoxLayout(graph_frame_);
  graph_layout->setContentsMargins(5, 5, 5, 5);
  // What the horizontal axis counts, in Monitor mode.
  key_axis_bar_ = new QWidget;
  auto* axis_row = new QHBoxLayout(key_axis_bar_);
  axis_row->setContentsMargins(0, 0, 0, 0);
  // Its entries name the axis; the row above the graph has no room for a
  // caption beside several boards' check boxes.
  key_axis_box_ = new QComboBox;
  key_axis_box_->setAccessibleName(get_qtext("x_axis"));
  key_axis_box_->setToolTip(get_qtext("x_axis"));
  key_axis_box_->addItem(get_qtext("time_s"), static_cast<int>(ZamrelKeyAxis::time));
  key_axis_box_->addItem(get_qtext("charge_mah"), static_cast<int>(ZamrelKeyAxis::charge));
  key_axis_box_->addItem(get_qtext("energy_mwh"), static_cast<int>(ZamrelKeyAxis::energy));
  axis_row->addWidget(key_axis_box_);
  QObject::connect(key_axis_box_, QOverload<int>::of(&QComboBox::activated), receiver_, [this](int index) {
    if (index >= 0) set_key_axis(static_cast<ZamrelKeyAxis>(key_axis_box_->itemData(index).toInt()));
  });
  // One check box per board, shown once there are several.
  boards_bar_ = new QWidget;
  boards_row_ = new QHBoxLayout(boards_bar_);
  boards_row_->setContentsMargins(0, 0, 0, 0);
  boards_row_->addWidget(new QLabel(get_qtext("boards_drawn")));
  boards_row_->addStretch(1);
  boards_bar_->hide();
  // The boards' check boxes have a line of their own above the graph's
  // other controls: beside the axis's choice and the run files' buttons,
  // four boards' boxes would squeeze the buttons' texts, in Hebrew even
  // two boards', at the window's least width. A board alone shows no line.
  graph_layout->addWidget(boards_bar_);
  // The axis's choice on the left, the run files' buttons on the right.
  auto* graph_bar = new QHBoxLayout;
  graph_bar->setContentsMargins(0, 0, 0, 0);
  graph_bar->addWidget(key_axis_bar_);
  run_files_row_ = new QHBoxLayout;
  run_files_row_->setContentsMargins(0, 0, 0, 0);
  run_files_row_->setSpacing(0);
  graph_bar->addLayout(run_files_row_, 1);
  graph_layout->addLayout(graph_bar);
  plot_ = std::make_unique<ZamrelPlotSurface>(graph_frame_);
  canvas_ = plot_->canvas;
  view_context_.plot = plot_.get();
  graph_layout->addWidget(canvas_, 1);
  _clear_point_selection();
  ZamrelCanvasMouse::Handlers mouse;
  mouse.on_press = [this](const ZamrelPlotEvent& event) { _on_plot_press(event); };
  mouse.on_release = [this](const ZamrelPlotEvent& event) { _on_plot_release(event); };
  mouse.on_move = [this](const ZamrelPlotEvent& event) { _on_plot_move(event); };
  mouse.on_wheel = [this](const ZamrelPlotEvent& event) { _on_plot_wheel(event); };
  mouse.on_double_click = [this](const ZamrelPlotEvent& event) { _on_plot_double_click(event); };
  new ZamrelCanvasMouse(canvas_, receiver_, std::move(mouse));
  // Home returns the graph to the whole history once a click has given it
  // the keyboard; elsewhere the key keeps its meaning (the table's first row).
  canvas_keys_ = new ZamrelCanvasKeys(canvas_, receiver_);
  canvas_keys_->on(Qt::Key_Home, [this] { _show_whole_history(); });
  // The point indexes follow the lines' data before every replot, so a
  // click finds them current.
  QObject::connect(canvas_, &QCustomPlot::beforeReplot, receiver_, [this] { point_inspection_.update_point_indexes(); });
  // Escape anywhere in the window takes a marked stretch away.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), master_);
  QObject::connect(escape, &QShortcut::activated, receiver_, [this] { stretch_view_.clear(); });
  _init_plot();
}

void ZamrelViewControl::build_table() {
  table_frame_ = labelled_frame("data_table");
  table_frame_->setFixedWidth(300);
  auto* table_layout = new QVBoxLayout(table_frame_);
  table_layout->setContentsMargins(5, 5, 5, 5);
  // The board whose rows the table shows, chosen once there are several.
  table_board_bar_ = new QWidget;
  auto* board_row = new QHBoxLayout(table_board_bar_);
  board_row->setContentsMargins(0, 0, 0, 0);
  board_row->addWidget(new QLabel(get_qtext("board")));
  table_board_box_ = new QComboBox;
  table_board_box_->setAccessibleName(get_qtext("board"));
  board_row->addWidget(table_board_box_, 1);
  QObject::connect(table_board_box_, QOverload<int>::of(&QComboBox::activated), receiver_, [this](int index) {
    if (index < 0) return;
    _clear_point_selection();
    show_table_board(table_board_box_->itemData(index).toString().toStdString());
  });
  table_board_bar_->hide();
  table_layout->addWidget(table_board_bar_);
  table_model_ = new ZamrelTableModel({get_qtext("time_s"), get_qtext("voltage_v"), get_qtext("current_ma")}, master_);
  data_table_ = new ZamrelSampleTable;
  data_table_->setAccessibleName(get_qtext("data_table"));
  data_table_->setModel(table_model_);
  view_context_.table_model = table_model_;
  view_context_.data_table = data_table_;
  data_table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  data_table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  data_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  data_table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  data_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {80, 90, 90};
  for (int c = 0; c < 3; ++c) data_table_->setColumnWidth(c, widths[c]);
  data_table_->set_row_height(data_table_->fontMetrics().height() + 6);
  data_table_->setMinimumHeight(data_table_->horizontalHeader()->sizeHint().height() + 20 * data_table_->row_height());
  table_layout->addWidget(data_table_);
  // The program's own selection changes detach it meanwhile.
  point_inspection_.attach_table_select();
}

void ZamrelViewControl::_init_plot() {
  plot_->clear();
  if (mode_ == ZamrelMode::monitor) {
    // A new layout shows the whole history again.
    monitor_view_.viewport().reset();
    plot_->make_monitor_layout();
    plot_->show_key_axis(view_context_.key_axis);
    monitor_view_.show_boards();
    marks_view_.draw();
  } else {
    plot_->make_button_layout(vi_view_.swap_axes());
  }
  plot_->draw_now();
}

void ZamrelViewControl::on_mode_change() {
  if (mode_ == ZamrelMode::button) {
    button_mode_frame_->show();
  } else {
    button_mode_frame_->hide();
  }
  boards_bar_->setVisible(boards_.several() && mode_ == ZamrelMode::monitor);
  key_axis_bar_->setVisible(mode_ == ZamrelMode::monitor);
  vi_view_.forget_fit();
  set_button_style(linear_fit_btn_, "warning-outline");
  _clear_point_selection();
  stretch_view_.clear();
  _init_plot();
  _show_mode_rows();
  view_context_.log(format_text(get_text("mode_changed"), mode_log_name(mode_)));
}

void ZamrelViewControl::_show_mode_rows() {
  // Point k selects row k, so the table holds one mode's rows only, of one
  // board; the other mode's points stay where they are kept and come back
  // with it.
  table_model_->clear();
  if (mode_ == ZamrelMode::button) {
    show_board_rows();
  } else {
    _refresh_monitor();
  }
}

void ZamrelViewControl::show_board_rows() {
  table_model_->clear();
  if (mode_ == ZamrelMode::monitor) {
    // The readings as the last pass left them; the next pass goes on from there.
    monitor_view_.update_table();
    return;
  }
  std::vector<ZamrelTableModel::Row> rows;
  const ViData& points = vi_view_.points_of(boards_.table_board());
  rows.reserve(points.voltage.size());
  for (std::size_t k = 0; k < points.voltage.size(); ++k) {
    rows.push_back({points.time[k], points.voltage[k], points.current[k]});
  }
  table_model_->append_rows(rows);
}

void ZamrelViewControl::forget_run() {
  vi_view_.reset();
  marks_view_.clear();
  _clear_point_selection();
  stretch_view_.clear();
  set_button_style(linear_fit_btn_, "warning-outline");
  table_model_->clear();
}

void ZamrelViewControl::lay_out_new_run() {
  monitor_view_.reset();
  // A new run shows the boards of the link, and those alone.
  std::vector<std::string> uuids;
  for (const ZamrelBoard& board : view_context_.link->boards()) uuids.push_back(board.uuid);
  if (boards_.reset_to(std::move(uuids))) rebuild_board_controls();
  _init_plot();
}

void ZamrelViewControl::note_link_boards() {
  std::vector<std::string> uuids;
  for (const ZamrelBoard& board : view_context_.link->boards()) uuids.push_back(board.uuid);
  const std::string table_board = boards_.table_board();
  if (boards_.note(uuids)) on_boards_changed(table_board);
}

void ZamrelViewControl::set_board_caption(ZamrelViewBoards::Caption caption) {
  boards_.set_caption(std::move(caption));
  show_board_names();
}

void ZamrelViewControl::show_board_names() { on_boards_changed(boards_.table_board()); }

void ZamrelViewControl::on_boards_changed(const std::string& table_board_before) {
  rebuild_board_controls();
  // A board before the one the table showed by default is the first now.
  // Before the first board the table showed no board's rows: what it holds
  // stays, and the board's rows follow it.
  if (!table_board_before.empty() && boards_.table_board() != table_board_before) show_board_rows();
  if (plot_->ax2) {
    monitor_view_.show_boards();
  } else {
    // A press may have told of the board: the presses of the turn go first.
    vi_view_.update_plot_later();
  }
}

void ZamrelViewControl::rebuild_board_controls() {
  for (auto& entry : board_boxes_) delete entry.second;
  board_boxes_.clear();
  if (!boards_.several()) {
    // A board alone is all there is to draw and to list: no controls.
    boards_bar_->hide();
    table_board_bar_->hide();
    if (table_board_box_->count() > 0) {
      const QSignalBlocker quiet(table_board_box_);
      table_board_box_->clear();
    }
    return;
  }
  int at = 1;  // after the caption
  for (const std::string& uuid : boards_.uuids()) {
    auto* box = new QCheckBox(QString::fromStdString(boards_.caption(uuid)));
    box->setChecked(boards_.drawn(uuid));
    QObject::connect(box, &QCheckBox::toggled, receiver_, [this, uuid](bool on) { set_board_drawn(uuid, on); });
    boards_row_->insertWidget(at++, box);
    board_boxes_.emplace_back(uuid, box);
  }
  // They choose the boards of the Monitor graph.
  boards_bar_->setVisible(boards_.several() && mode_ == ZamrelMode::monitor);

  const QSignalBlocker quiet(table_board_box_);
  table_board_box_->clear();
  for (const std::string& uuid : boards_.uuids()) {
    table_board_box_->addItem(QString::fromStdString(boards_.caption(uuid)), QString::fromStdString(uuid));
  }
  table_board_box_->setCurrentIndex(static_cast<int>(boards_.place(boards_.table_board())));
  table_board_bar_->setVisible(boards_.several());
}

QCheckBox* ZamrelViewControl::board_check_box(const std::string& uuid) const {
  for (const auto& entry : board_boxes_) {
    if (entry.first == uuid) return entry.second;
  }
  return nullptr;
}

void ZamrelViewControl::set_board_drawn(const std::string& uuid, bool drawn) {
  if (boards_.drawn(uuid) == drawn) return;
  boards_.set_drawn(uuid, drawn);
  if (QCheckBox* box = board_check_box(uuid); box && box->isChecked() != drawn) {
    const QSignalBlocker quiet(box);
    box->setChecked(drawn);
  }
  // The marks of a point may be on lines that go.
  _clear_point_selection();
  if (plot_->ax2) monitor_view_.show_boards();
}

void ZamrelViewControl::show_table_board(const std::string& uuid) {
  if (!boards_.knows(uuid)) return;
  boards_.set_table_board(uuid);
  {
    const QSignalBlocker quiet(table_board_box_);
    table_board_box_->setCurrentIndex(static_cast<int>(boards_.place(uuid)));
  }
  show_board_rows();
  // The fit is over the table's board's points.
  if (mode_ == ZamrelMode::button && vi_view_.show_linear_fit()) vi_view_.update_plot();
}

void ZamrelViewControl::show_last_samples() {
  if (mode_ == ZamrelMode::monitor) _refresh_monitor();
  show_new_marks();
}

void ZamrelViewControl::show_captured(ViData points) {
  vi_view_.replace_points(std::move(points));
  if (mode_ != ZamrelMode::button) return;
  _update_button_plot();
  show_board_rows();
}

void ZamrelViewControl::show_new_marks() {
  marks_view_.add(view_context_.link->marks(marks_view_.marks().size()));
}

void ZamrelViewControl::set_key_axis(ZamrelKeyAxis axis) {
  if (const int index = key_axis_box_->findData(static_cast<int>(axis)); index != key_axis_box_->currentIndex()) {
    const QSignalBlocker quiet(key_axis_box_);
    key_axis_box_->setCurrentIndex(index);
  }
  if (axis == view_context_.key_axis) return;
  view_context_.key_axis = axis;
  // Marks and a stretch stand at places of the axis that was.
  _clear_point_selection();
  stretch_view_.clear();
  if (mode_ == ZamrelMode::monitor) _init_plot();
}

void ZamrelViewControl::_update_plot() {
  _plot_refresh_pass();
  QTimer::singleShot(kRefreshMs, receiver_, [this] { _update_plot(); });
}

void ZamrelViewControl::_plot_refresh_pass() {
  if (!is_running_()) return;
  // What the link marked itself (a board lost or found) shows with the samples.
  show_new_marks();
  if (mode_ == ZamrelMode::monitor) {
    monitor_view_.refresh();
    // A mark on a charge or energy axis waits for its board's keys.
    if (view_context_.key_axis != ZamrelKeyAxis::time) marks_view_.draw();
  }
}

void ZamrelViewControl::_refresh_monitor() { monitor_view_.refresh(); }

std::optional<ZamrelViView::Captured> ZamrelViewControl::on_button_press(const std::string& uuid) {
  // A press still queued when the run ended belongs to no run.
  if (mode_ != ZamrelMode::button || !is_running_()) return std::nullopt;
  return vi_view_.capture(uuid);
}

void ZamrelViewControl::_update_button_plot() { vi_view_.update_plot(); }

void ZamrelViewControl::_on_swap_axes_change() {
  point_inspection_.clear_selection();
  vi_view_.remove_fit_line();
  _init_plot();
  vi_view_.update_plot();
}

void ZamrelViewControl::_toggle_linear_fit() {
  if (mode_ != ZamrelMode::button) return;
  if (vi_view_.toggle_linear_fit()) {
    set_button_style(linear_fit_btn_, vi_view_.show_linear_fit() ? "warning" : "warning-outline");
  }
}

void ZamrelViewControl::_update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data) {
  vi_view_.update_linear_fit(x_data, y_data);
}

void ZamrelViewControl::_on_plot_press(const ZamrelPlotEvent& event) {
  stretch_view_.on_plot_press(event);
  point_inspection_.on_plot_press(event);
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().on_press(event);
}

void ZamrelViewControl::_on_plot_release(const ZamrelPlotEvent& event) {
  // A stretch's drag is a drag to point inspection too, which leaves it be.
  stretch_view_.on_plot_release(event);
  if (point_inspection_.on_plot_release(event)) stretch_view_.clear();
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().on_release(event);
}

void ZamrelViewControl::_on_plot_move(const ZamrelPlotEvent& event) {
  stretch_view_.on_plot_move(event);
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().on_move(event);
}

void ZamrelViewControl::_on_plot_wheel(const ZamrelPlotEvent& event) {
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().on_wheel(event);
}

void ZamrelViewControl::_on_plot_double_click(const ZamrelPlotEvent& event) {
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().on_double_click(event);
}

void ZamrelViewControl::_show_whole_history() {
  if (mode_ == ZamrelMode::monitor) monitor_view_.viewport().show_whole();
}

void ZamrelViewControl::_select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx) {
  point_inspection_.select_point(point, line, ax, idx);
}

void ZamrelViewControl::_clear_point_selection() { point_inspection_.clear_selection(); }

void ZamrelViewControl::_select_table_row(int idx) { point_inspection_.select_table_row(idx); }

void ZamrelViewControl::_on_table_select() { point_inspection_.on_table_select(); }
