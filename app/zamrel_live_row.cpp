#include "app/zamrel_live_row.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "texts/zamrel_number_format.h"
#include "widgets/zamrel_elided_label.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "widgets/zamrel_value_label.h"

namespace {

// The tag's font: two of its lines stand in the height of one reading.
constexpr int kTagPoints = 9;
constexpr const char* kWarningColour = "#e07000";

// A caption, a reading and the board's unit, 20 px each side.
void add_value_group(QHBoxLayout* row, QLabel*& caption, const char* key, ZamrelTextVar& value, QLabel*& value_label,
                     ZamrelTextVar& unit, QLabel*& unit_label) {
  auto* group = new QWidget;
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  caption = new QLabel(get_qtext(key));
  caption->setFont(arial(12));
  layout->addWidget(caption);
  value_label = new ZamrelValueLabel(QColor(kWindowBackground));
  value_label->setFont(arial(18, true));
  // Room for the longest value, numbers flush right: a reading never moves
  // the unit beside it nor resizes the window. A fixed height too, so that
  // a new reading does not lay the whole window out again.
  value_label->setFixedWidth(widest_text(value_label->font(), {QString(kLiveValueChars - 1, '8') + '-'}));
  value_label->setFixedHeight(value_label->sizeHint().height());
  value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value.bind(value_label);
  add_padded(layout, value_label, 5, 5);
  // A board names its own unit: a long name is cut short, never the panel's buttons.
  unit_label = new ZamrelElidedLabel(widest_text(arial(12), {QStringLiteral("MMMM")}));
  unit_label->setFont(arial(12));
  unit.bind(unit_label);
  layout->addWidget(unit_label);
  add_padded(row, group, 20, 20);
}

}  // namespace

ZamrelLiveRow::ZamrelLiveRow() {
  widget_ = new QWidget;
  auto* lines_of_row = new QVBoxLayout(widget_);
  lines_of_row->setContentsMargins(0, 0, 0, 0);
  lines_of_row->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  lines_of_row->addLayout(row);
  add_value_group(row, voltage_label_, "voltage", voltage_, voltage_value_label_, voltage_unit_, voltage_unit_label_);
  add_value_group(row, current_label_, "current", current_, current_value_label_, current_unit_, current_unit_label_);

  // The tag: who the board is, over V·I. Narrow, so that the resolution
  // presets keep their place beside the first row.
  const QFont tag_font = arial(kTagPoints);
  const QFont tag_value_font = arial(kTagPoints, true);
  auto* tag = new QWidget;
  auto* lines = new QVBoxLayout(tag);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  power_label_ = new QLabel(QStringLiteral("P"));
  power_label_->setFont(tag_font);
  power_value_label_ = new ZamrelValueLabel(QColor(kWindowBackground));
  power_value_label_->setFont(tag_value_font);
  // Room for tens of watts in milliwatts; a longer value is drawn smaller.
  power_value_label_->setFixedWidth(widest_text(tag_value_font, {QString(5, '8') + QStringLiteral(".88")}));
  // Both lines in the height of a reading: the tag never makes a row taller.
  const int line_height = voltage_value_label_->maximumHeight() / 2;
  power_value_label_->setFixedHeight(line_height);
  power_value_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  power_.bind(power_value_label_);
  power_unit_label_ = new QLabel(QStringLiteral("mW"));
  power_unit_label_->setFont(tag_font);
  power_widget_ = new QWidget;
  auto* power_line = new QHBoxLayout(power_widget_);
  power_line->setContentsMargins(0, 0, 0, 0);
  power_line->setSpacing(3);
  power_line->addWidget(power_label_);
  power_line->addWidget(power_value_label_);
  power_line->addWidget(power_unit_label_);
  power_line->addStretch(1);
  power_widget_->setFixedHeight(line_height);
  // A lost board has no power to show: the line says since when it is lost
  // instead, in the colour of a partial bench. The tag has room for it up to
  // 9999.99 s, so that a loss does not move the panel's other widgets.
  lost_label_ = new QLabel;
  lost_label_->setTextFormat(Qt::PlainText);
  lost_label_->setFont(tag_font);
  lost_label_->setFixedHeight(line_height);
  set_colour(lost_label_, QStringLiteral("orange"));
  lost_label_->hide();
  const int tag_width = std::max(power_label_->sizeHint().width() + power_value_label_->width() +
                                     power_unit_label_->sizeHint().width() + 2 * power_line->spacing(),
                                 widest_text(tag_font, {lost_since_text(8888.88)}));
  board_label_ = new ZamrelElidedLabel(tag_width);
  board_label_->setFont(arial(kTagPoints, true));
  board_label_->setFixedHeight(line_height);
  lines->addWidget(board_label_);
  lines->addWidget(power_widget_);
  lines->addWidget(lost_label_);
  tag->setFixedSize(tag_width, 2 * line_height);
  row->addWidget(tag);
  add_counters(lines_of_row, tag_font, tag_value_font, line_height);
}

void ZamrelLiveRow::add_counters(QVBoxLayout* lines_of_row, const QFont& font, const QFont& value_font,
                                 int line_height) {
  // A line of their own under the readings: the panel is as wide as the
  // window's narrowest size allows already, and rows may take height, never
  // width. Fixed widths, numbers flush right: a counter that grows never
  // moves what follows it nor lays the window out again.
  auto value = [&](ZamrelTextVar& var, const QString& widest) {
    auto* label = new ZamrelValueLabel(QColor(kWindowBackground));
    label->setFont(value_font);
    label->setFixedWidth(widest_text(value_font, {widest}));
    label->setFixedHeight(line_height);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    var.bind(label);
    return label;
  };
  auto unit = [&](const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setFont(font);
    return label;
  };
  auto* line = new QHBoxLayout;
  line->setContentsMargins(20, 0, 0, 0);
  line->setSpacing(3);
  elapsed_label_ = value(elapsed_, QStringLiteral("8888:88:88"));
  charge_label_ = value(charge_, QStringLiteral("-88888.888"));
  energy_label_ = value(energy_, QStringLiteral("-88888.888"));
  line->addWidget(elapsed_label_);
  line->addSpacing(12);
  line->addWidget(charge_label_);
  line->addWidget(unit("mAh"));
  line->addSpacing(12);
  line->addWidget(energy_label_);
  line->addWidget(unit("mWh"));
  line->addStretch(1);
  lines_of_row->addLayout(line);
}

QString ZamrelLiveRow::lost_since_text(double run_time) {
  return QString::fromStdString(format_text(get_text("lost_since"), format_fixed(run_time, 2).toStdString()));
}

void ZamrelLiveRow::show_lost_since(std::optional<double> run_time) {
  const QString text = run_time ? lost_since_text(*run_time) : QString();
  if (lost_label_->text() == text) return;
  lost_label_->setText(text);
  power_widget_->setVisible(!run_time);
  lost_label_->setVisible(static_cast<bool>(run_time));
}

void ZamrelLiveRow::show_warning(const QString& note) {
  if (note == warning_) return;
  warning_ = note;
  // The tag's own line: a row never grows wider than the panel was laid out.
  widget_->setToolTip(note);
  show_board(caption_);
  if (colours_) set_colour(board_label_, warned() ? QString::fromLatin1(kWarningColour) : QString::fromLatin1(colours_->voltage));
}

void ZamrelLiveRow::show_board(const QString& caption) {
  caption_ = caption;
  const QString text = warned() && !caption.isEmpty() ? QStringLiteral("⚠ ") + caption : caption;
  if (board_label_->text() != text) board_label_->setText(text);
}

void ZamrelLiveRow::show_colours(const ZamrelBoardColours& colours) {
  // A style sheet is parsed again at each setting: only a change is set.
  if (colours_ && QLatin1String(colours_->voltage) == QLatin1String(colours.voltage) &&
      QLatin1String(colours_->current) == QLatin1String(colours.current)) {
    return;
  }
  colours_ = colours;
  set_colour(voltage_value_label_, QString::fromLatin1(colours.voltage));
  set_colour(current_value_label_, QString::fromLatin1(colours.current));
  // The tag names the board in its voltage colour: its lines are found by
  // it; a warning's mark in the warning's colour.
  set_colour(board_label_, warned() ? QString::fromLatin1(kWarningColour) : QString::fromLatin1(colours.voltage));
}
