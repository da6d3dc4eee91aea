#include "plot/zamrel_plot_surface.h"

#include <qcustomplot.h>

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

  const double marker = points_to_pixels(4);
  line_voltage = new ZamrelDenseGraph(canvas->xAxis, canvas->yAxis);
  line_voltage->setLayer(QStringLiteral("main"));
  line_voltage->setName(plot_text("voltage_v"));
  line_voltage->setPen(QPen(kLineBlue, 1.5));
  line_voltage->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kLineBlue, kLineBlue, marker));
  line_voltage->setAdaptiveSampling(true);

  line_current = new ZamrelDenseGraph(canvas->xAxis, ax2);
  line_current->setLayer(twin_layer_);
  line_current->setName(plot_text("current_ma"));
  line_current->setPen(QPen(kCurrentColour, 1.5));
  line_current->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kCurrentColour, kCurrentColour, marker));
  line_current->setAdaptiveSampling(true);
  ZamrelDenseGraph::share_ink(line_voltage, line_current);
  ZamrelDenseGraph::pair_current(line_current, line_voltage);

  canvas->legend->setVisible(true);
  line_voltage->addToLegend();
  line_current->addToLegend();
  ax->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
}

void ZamrelPlotSurface::make_button_layout(bool swap_axes) {
  canvas->xAxis->setLabel(plot_text(swap_axes ? "current_ma" : "voltage_v"));
  canvas->yAxis->setLabel(plot_text(swap_axes ? "voltage_v" : "current_ma"));
  canvas->yAxis->setTickLabelColor(Qt::black);
  fix_side_margins(false);
  title->setText(plot_text("vi_char_title"));
  style_grid();

  scatter_vi = new ZamrelScatterCurve(canvas->xAxis, canvas->yAxis);
  scatter_vi->setLayer(QStringLiteral("main"));
  scatter_vi->setName(QStringLiteral("V/I"));
  scatter_vi->setLineStyle(QCPCurve::lsNone);
  const double marker = points_to_pixels(8);
  scatter_vi->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kScatterGreen, kScatterGreen, marker));

  canvas->legend->setVisible(true);
  scatter_vi->addToLegend();
  ax->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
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
      [queued = columns_queued_, canvas = canvas, voltage = line_voltage, current = line_current] {
        *queued = false;
        for (const ZamrelDenseGraph* line : {voltage.data(), current.data()}) {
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
