#include "plot/zamrel_plot_surface.h"

#include <qcustomplot.h>

#include <algorithm>
#include <optional>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "plot/zamrel_axis_range.h"
#include "plot/zamrel_axis_ticker.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_scatter_curve.h"

namespace {

const QColor kVoltageColour(0x1f, 0x77, 0xb4);
const QColor kCurrentColour(0xff, 0x7f, 0x0e);
const QColor kLineBlue(0x00, 0x00, 0xff);
const QColor kScatterGreen(0x00, 0x80, 0x00);
// The grid's colour at alpha 0.3.
const QColor kGridColour(0xb0, 0xb0, 0xb0, 77);
const QColor kNoteColour(0xb0, 0x00, 0x00);

void set_axis_colour(QCPAxis* axis, const QColor& colour) {
  axis->setLabelColor(colour);
  axis->setTickLabelColor(colour);
}

// The room a y axis needs beside the plot with its widest tick label, as
// QCustomPlot adds it up, so that the plot keeps its place while tick
// labels change.
int fixed_axis_margin(const QCPAxis* axis) {
  return axis->padding() + axis->tickLengthOut() + axis->tickLabelPadding() + widest_tick_label(axis->tickLabelFont()) +
         axis->labelPadding() + QFontMetrics(axis->labelFont()).height() + axis->offset();
}

}  // namespace

ZamrelPlotSurface::ZamrelPlotSurface(QWidget* parent) {
  canvas = new QCustomPlot(parent);
  canvas->resize(static_cast<int>(figure.width_inches * figure.dpi),
                 static_cast<int>(figure.height_inches * figure.dpi));
  canvas->setAutoAddPlottableToLegend(false);
  canvas->setBackground(Qt::white);
  ax = canvas->axisRect();
  for (QCPAxis* axis : {canvas->xAxis, canvas->yAxis, canvas->yAxis2}) {
    axis->setTicker(QSharedPointer<ZamrelAxisTicker>::create());
  }
  title = new QCPTextElement(canvas, QString(), QFont(QStringLiteral("Arial"), 12, QFont::Bold));
  canvas->plotLayout()->insertRow(0);
  canvas->plotLayout()->addElement(0, 0, title);
  // The current line lies above the voltage line, and both above the grid.
  canvas->addLayer(QStringLiteral("twin"), canvas->layer(QStringLiteral("main")), QCustomPlot::limAbove);
  twin_layer_ = canvas->layer(QStringLiteral("twin"));
  // One paint buffer for all layers: nothing here redraws a single layer, and
  // every further buffer is cleared and laid over the canvas at each replot.
  canvas->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  // A queued replot draws the buffers and leaves the painting to the window's
  // next update, with the other widgets' and in a turn of its own: drawing and
  // painting in one go held the event loop for both, and for the wait on the
  // display server that painting can take.
  canvas->setPlottingHint(QCP::phImmediateRefresh, false);
  hooks_ = std::make_unique<QObject>();
  QObject::connect(canvas, &QCustomPlot::beforeReplot, hooks_.get(), [this] { note_off_scale(); });
}

ZamrelPlotSurface::~ZamrelPlotSurface() = default;

QString ZamrelPlotSurface::plot_text(const char* key) { return plot_string(get_text(key)); }

QString ZamrelPlotSurface::plot_string(const std::string& logical) {
  const QString text =
      QString::fromStdString(current_language == "he" && HAS_BIDI ? reorder_visual(logical) : logical);
  // Qt runs the bidirectional algorithm itself when it draws; an override
  // makes it draw text already in visual order exactly as it stands.
  if (current_language == "he" && HAS_BIDI) return QChar(0x202D) + text + QChar(0x202C);
  return text;
}

void ZamrelPlotSurface::clear() {
  ax2 = nullptr;
  canvas->yAxis2->setVisible(false);
  canvas->clearPlottables();
  canvas->clearItems();
  board_lines.clear();
  board_points.clear();
  canvas->legend->clearItems();
  canvas->legend->setVisible(false);
  canvas->xAxis->setLabel(QString());
  canvas->yAxis->setLabel(QString());
  canvas->yAxis2->setLabel(QString());
  set_axis_colour(canvas->xAxis, Qt::black);
  set_axis_colour(canvas->yAxis, Qt::black);
  // Empty axes span 0 to 1 until data rescales them.
  for (QCPAxis* axis : {canvas->xAxis, canvas->yAxis, canvas->yAxis2}) axis->setRange(0, 1);
  title->setText(QString());
}

void ZamrelPlotSurface::style_grid() {
  for (QCPAxis* axis : {canvas->xAxis, canvas->yAxis}) {
    axis->grid()->setVisible(true);
    axis->grid()->setPen(QPen(kGridColour, 0, Qt::SolidLine));
  }
  canvas->yAxis2->grid()->setVisible(false);
}

void ZamrelPlotSurface::make_monitor_layout() {
  canvas->xAxis->setLabel(plot_text("time_s"));
  canvas->yAxis->setLabel(plot_text("voltage_v"));
  set_axis_colour(canvas->yAxis, kVoltageColour);
  title->setText(plot_text("vi_title"));
  style_grid();

  ax2 = canvas->yAxis2;
  ax2->setVisible(true);
  ax2->setTickLabels(true);
  ax2->setLabel(plot_text("current_ma"));
  set_axis_colour(ax2, kCurrentColour);
  fix_side_margins(true);

  canvas->legend->setVisible(true);
  set_board_lines({{std::string(), plot_text("voltage_v"), plot_text("current_ma"), kLineBlue, kCurrentColour}}, false);
}

void ZamrelPlotSurface::show_key_axis(ZamrelKeyAxis axis) {
  const char* label = axis == ZamrelKeyAxis::charge ? "charge_mah" : axis == ZamrelKeyAxis::energy ? "energy_mwh" : "time_s";
  const char* heading =
      axis == ZamrelKeyAxis::charge ? "vi_charge_title" : axis == ZamrelKeyAxis::energy ? "vi_energy_title" : "vi_title";
  canvas->xAxis->setLabel(plot_text(label));
  title->setText(plot_text(heading));
}

ZamrelBoardLines ZamrelPlotSurface::make_lines(const std::string& uuid) {
  ZamrelBoardLines lines;
  lines.uuid = uuid;
  lines.voltage = new ZamrelDenseGraph(canvas->xAxis, canvas->yAxis);
  lines.voltage->setLayer(QStringLiteral("main"));
  lines.voltage->setAdaptiveSampling(true);
  lines.current = new ZamrelDenseGraph(canvas->xAxis, ax2);
  lines.current->setLayer(twin_layer_);
  lines.current->setAdaptiveSampling(true);
  return lines;
}

void ZamrelPlotSurface::set_board_lines(const std::vector<ZamrelLineLook>& looks, bool below) {
  if (!ax2) return;
  std::vector<ZamrelBoardLines> kept;
  std::vector<ZamrelBoardLines> old = std::move(board_lines);
  board_lines.clear();
  const auto take = [&](const std::string& uuid) -> std::optional<ZamrelBoardLines> {
    for (auto it = old.begin(); it != old.end(); ++it) {
      if (it->uuid == uuid && it->voltage && it->current) {
        ZamrelBoardLines found = *it;
        old.erase(it);
        return found;
      }
    }
    return std::nullopt;
  };
  for (const ZamrelLineLook& look : looks) {
    std::optional<ZamrelBoardLines> lines = take(look.uuid);
    // The lines for no board in particular are the first new board's: a
    // board alone keeps the lines the window started with.
    if (!lines) lines = take(std::string());
    if (!lines) lines = make_lines(look.uuid);
    lines->uuid = look.uuid;
    board_lines.push_back(*lines);
  }
  for (const ZamrelBoardLines& gone : old) {
    if (gone.voltage) canvas->removePlottable(gone.voltage.data());
    if (gone.current) canvas->removePlottable(gone.current.data());
  }
  // Drawn in UUID order: the main layer's children, then the twin's, in
  // the order they were put on them.
  for (const ZamrelBoardLines& lines : board_lines) {
    lines.voltage->setLayer(twin_layer_);
    lines.voltage->setLayer(QStringLiteral("main"));
  }
  for (const ZamrelBoardLines& lines : board_lines) {
    lines.current->setLayer(QStringLiteral("main"));
    lines.current->setLayer(twin_layer_);
  }
  const double marker = points_to_pixels(4);
  canvas->legend->clearItems();
  for (std::size_t k = 0; k < board_lines.size(); ++k) {
    const ZamrelLineLook& look = looks[k];
    const ZamrelBoardLines& lines = board_lines[k];
    lines.voltage->setName(look.voltage_name);
    lines.voltage->setPen(QPen(look.voltage, 1.5));
    lines.voltage->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, look.voltage, look.voltage, marker));
    lines.current->setName(look.current_name);
    lines.current->setPen(QPen(look.current, 1.5));
    lines.current->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, look.current, look.current, marker));
  }
  if (below) {
    put_legend_below();
  } else {
    put_legend_inside(Qt::AlignTop | Qt::AlignLeft);
  }
  for (std::size_t k = 0; k < board_lines.size(); ++k) {
    const ZamrelBoardLines& lines = board_lines[k];
    lines.voltage->setVisible(looks[k].has_voltage);
    lines.current->setVisible(looks[k].has_current);
    if (looks[k].has_voltage) lines.voltage->addToLegend();
    if (looks[k].has_current) lines.current->addToLegend();
  }
  if (legend_row_) {
    // Its row is exactly as high and its cell as wide as its entries: the
    // bound is on the box with its margins, which the hint includes; on the
    // inside it would leave the margins' worth of box below the entries.
    canvas->legend->setSizeConstraintRect(QCPLayoutElement::scrOuterRect);
    canvas->legend->setMaximumSize(canvas->legend->minimumOuterSizeHint());
  }
  chain_lines();
}

void ZamrelPlotSurface::chain_lines() {
  std::vector<ZamrelDenseGraph*> order;
  for (const ZamrelBoardLines& lines : board_lines) order.push_back(lines.voltage);
  for (const ZamrelBoardLines& lines : board_lines) order.push_back(lines.current);
  for (ZamrelDenseGraph* line : order) ZamrelDenseGraph::own_ink(line);
  for (std::size_t k = 1; k < order.size(); ++k) ZamrelDenseGraph::share_ink(order[k - 1], order[k]);
  for (const ZamrelBoardLines& lines : board_lines) ZamrelDenseGraph::pair_current(lines.current, lines.voltage);
}

void ZamrelPlotSurface::put_legend_inside(Qt::Alignment alignment) {
  QCPLegend* legend = canvas->legend;
  if (legend_row_) {
    legend_row_->take(legend);
    canvas->plotLayout()->remove(legend_row_.data());
    canvas->plotLayout()->simplify();
    legend_row_ = nullptr;
    ax->insetLayout()->addElement(legend, alignment);
  }
  legend->setSizeConstraintRect(QCPLayoutElement::scrInnerRect);
  legend->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  legend->setWrap(0);
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, false);
  ax->insetLayout()->setInsetAlignment(0, alignment);
}

void ZamrelPlotSurface::put_legend_below() {
  QCPLegend* legend = canvas->legend;
  if (!legend_row_) {
    ax->insetLayout()->take(legend);
    ax->insetLayout()->simplify();
    // Centred: the empty cells on either side take what the legend leaves.
    auto* row = new QCPLayoutGrid;
    canvas->plotLayout()->addElement(canvas->plotLayout()->rowCount(), 0, row);
    row->expandTo(1, 3);
    row->addElement(0, 1, legend);
    row->setColumnStretchFactors({1, 1, 1});
    // Room for its frame at the canvas's foot.
    row->setMargins(QMargins(0, 0, 0, 6));
    legend_row_ = row;
  }
  // Two boards to a row: each row reads voltage, current, voltage, current
  // (a row is filled across before the next one starts).
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, false);
  legend->setWrap(4);
}

void ZamrelPlotSurface::make_button_layout(bool swap_axes) {
  canvas->xAxis->setLabel(plot_text(swap_axes ? "current_ma" : "voltage_v"));
  canvas->yAxis->setLabel(plot_text(swap_axes ? "voltage_v" : "current_ma"));
  canvas->yAxis->setTickLabelColor(Qt::black);
  fix_side_margins(false);
  title->setText(plot_text("vi_char_title"));
  style_grid();

  canvas->legend->setVisible(true);
  put_legend_inside(Qt::AlignTop | Qt::AlignRight);
  set_board_points({{std::string(), QStringLiteral("V/I"), kScatterGreen}});
}

void ZamrelPlotSurface::set_board_points(const std::vector<ZamrelPointsLook>& looks) {
  std::vector<ZamrelBoardPoints> old = std::move(board_points);
  board_points.clear();
  const auto take = [&](const std::string& uuid) -> QPointer<QCPCurve> {
    for (auto it = old.begin(); it != old.end(); ++it) {
      if (it->uuid == uuid && it->curve) {
        QPointer<QCPCurve> found = it->curve;
        old.erase(it);
        return found;
      }
    }
    return nullptr;
  };
  const double marker = points_to_pixels(8);
  for (const ZamrelPointsLook& look : looks) {
    QPointer<QCPCurve> curve = take(look.uuid);
    if (!curve) curve = take(std::string());
    if (!curve) {
      curve = new ZamrelScatterCurve(canvas->xAxis, canvas->yAxis);
      curve->setLayer(QStringLiteral("main"));
      curve->setLineStyle(QCPCurve::lsNone);
    }
    curve->setName(look.name);
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, look.colour, look.colour, marker));
    board_points.push_back({look.uuid, curve});
  }
  for (const ZamrelBoardPoints& gone : old) {
    if (gone.curve) canvas->removePlottable(gone.curve.data());
  }
  // The boards' entries first, in order, then whatever else the legend
  // listed (the fit), as it was.
  QCPLegend* legend = canvas->legend;
  std::vector<QCPAbstractPlottable*> others;
  for (int k = 0; k < legend->itemCount(); ++k) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(k));
    if (!item) continue;
    const bool ours = std::any_of(board_points.begin(), board_points.end(),
                                  [&](const ZamrelBoardPoints& points) { return points.curve == item->plottable(); });
    if (!ours) others.push_back(item->plottable());
  }
  legend->clearItems();
  for (const ZamrelBoardPoints& points : board_points) points.curve->addToLegend();
  for (QCPAbstractPlottable* other : others) other->addToLegend();
}

const ZamrelBoardLines* ZamrelPlotSurface::lines_of(const std::string& uuid) const {
  for (const ZamrelBoardLines& lines : board_lines) {
    if (lines.uuid == uuid) return &lines;
  }
  return nullptr;
}

QCPCurve* ZamrelPlotSurface::points_of(const std::string& uuid) const {
  for (const ZamrelBoardPoints& points : board_points) {
    if (points.uuid == uuid) return points.curve;
  }
  return nullptr;
}

void ZamrelPlotSurface::fix_side_margins(bool twin) {
  QCP::MarginSides automatic = QCP::msTop | QCP::msBottom;
  if (!twin) automatic |= QCP::msRight;
  ax->setAutoMargins(automatic);
  QMargins margins = ax->margins();
  margins.setLeft(fixed_axis_margin(canvas->yAxis));
  if (twin) margins.setRight(fixed_axis_margin(canvas->yAxis2));
  ax->setMargins(margins);
}

void ZamrelPlotSurface::draw_now() { canvas->replot(QCustomPlot::rpImmediateRefresh); }

void ZamrelPlotSurface::request_redraw() {
  // A frame takes three turns of the event loop: the lines' columns for the
  // axes as they are then, the replot drawing the canvas's buffers from
  // them, and the window's paint. At millions of samples the columns are
  // about half of a replot's work; in a turn of their own, no turn holds the
  // UI thread for a whole frame, and input and posted calls get in between.
  // Requests made before the columns' turn make one frame.
  if (*columns_queued_) return;
  *columns_queued_ = true;
  QMetaObject::invokeMethod(
      canvas,
      [queued = columns_queued_, canvas = canvas] {
        *queued = false;
        // The lines as they are in this turn, whatever the boards drawn.
        for (int k = 0; k < canvas->plottableCount(); ++k) {
          const auto* line = qobject_cast<const ZamrelDenseGraph*>(canvas->plottable(k));
          if (line && line->realVisibility()) line->pixel_columns();
        }
        canvas->replot(QCustomPlot::rpQueuedReplot);
      },
      Qt::QueuedConnection);
}

bool ZamrelPlotSurface::anything_off_scale() const {
  for (int k = 0; k < canvas->plottableCount(); ++k) {
    const QCPAbstractPlottable* object = canvas->plottable(k);
    if (!object->realVisibility()) continue;
    if (const auto* dense = qobject_cast<const ZamrelDenseGraph*>(object)) {
      // Its own container is empty; its samples hold the values.
      if (dense->sample_count() == 0) continue;
      const auto& times = dense->samples()->time;
      const ZamrelExtent values = dense->value_extent({times[0], times[times.size() - 1]});
      if (values && beyond_axis_limit(values->lower, values->upper)) return true;
      continue;
    }
    bool found = false;
    const QCPRange keys = object->getKeyRange(found);
    if (found && beyond_axis_limit(keys.lower, keys.upper)) return true;
    const QCPRange values = object->getValueRange(found);
    if (found && beyond_axis_limit(values.lower, values.upper)) return true;
  }
  return false;
}

void ZamrelPlotSurface::note_off_scale() {
  const bool off = anything_off_scale();
  if (!off_scale_note_) {
    if (!off) return;
    auto* note = new QCPItemText(canvas);
    note->setLayer(canvas->layer(canvas->layerCount() - 1));
    note->setClipToAxisRect(true);
    note->setClipAxisRect(ax);
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    note->position->setAxisRect(ax);
    note->position->setCoords(0.5, 1.0);
    note->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    note->setPadding(QMargins(4, 2, 4, 4));
    note->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    note->setColor(kNoteColour);
    note->setSelectable(false);
    const std::string limit = format_number(zamrel_axis_limit(), 1).toStdString();
    note->setText(plot_string(format_text(get_text("off_scale"), limit)));
    off_scale_note_ = note;
  }
  off_scale_note_->setVisible(off);
}
