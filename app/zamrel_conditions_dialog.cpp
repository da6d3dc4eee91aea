/*
 * Turns stop conditions into rows of widgets and, on request, the rows back into conditions. The
 * constructor and the Add button both go through add_row, which wires each row's own signals;
 * show_kind then fits the row to its selected kind. Between filling and reading, the widgets hold
 * the only copy of the user's edits. conditions() parses and checks the rows from the top and
 * hands back either the whole list or nothing, so a caller never gets half an edit.
 */
#include "app/zamrel_conditions_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/zamrel_condition_settings.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

using Kind = ZamrelStopCondition::Kind;


// show_kind and conditions() both ask here, so the sample count is taken from a row exactly when
// its spin box is offered.
bool counts_samples(Kind kind) {
  return kind == Kind::voltage_below || kind == Kind::voltage_above || kind == Kind::current_below;
}

}  // namespace

ZamrelConditionsDialog::ZamrelConditionsDialog(QWidget* parent, const std::vector<ZamrelStopCondition>& conditions,
                                               std::vector<std::pair<std::string, QString>> boards)
    : QDialog(parent), boards_(std::move(boards)) {
  // Closing deletes the object, so it has to live on the heap, and whoever keeps a pointer to it
  // needs one that notices, such as a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(get_qtext("conditions_title"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  rows_layout_ = new QVBoxLayout;
  column->addLayout(rows_layout_);
  auto* buttons = new QHBoxLayout;
  add_btn = new QPushButton(get_qtext("cond_add"));
  set_button_style(add_btn, "primary-outline");
  buttons->addWidget(add_btn);
  buttons->addStretch(1);
  // Not connected here: the window decides whether the dialog may close, because a row that does
  // not read keeps it open.
  close_btn = new QPushButton(get_qtext("close"));
  set_button_style(close_btn, "secondary");
  buttons->addWidget(close_btn);
  column->addSpacing(10);
  column->addLayout(buttons);
  // A condition's board that is no longer on the bench stays offered.
  for (const ZamrelStopCondition& c : conditions) {
    // boards_ grows during this loop, so two conditions naming the same absent board add it once.
    // Its UUID also serves as its caption.
    const bool known = std::any_of(boards_.begin(), boards_.end(), [&](const auto& b) { return b.first == c.board; });
    if (!c.board.empty() && !known) boards_.emplace_back(c.board, QString::fromStdString(c.board));
  }
  // Only after boards_ is complete: add_row copies it into the row's combo box, and entries added
  // later would not reach rows already built.
  for (const ZamrelStopCondition& c : conditions) add_row(c);
  QObject::connect(add_btn, &QPushButton::clicked, this, [this] { add_row({}); });
}

void ZamrelConditionsDialog::add_row(const ZamrelStopCondition& condition) {
  Row row;
  row.widget = new QWidget;
  auto* line = new QHBoxLayout(row.widget);
  line->setContentsMargins(0, 2, 0, 2);
  row.kind = new QComboBox;
  for (const Kind kind : condition_kinds()) row.kind->addItem(get_qtext(condition_kind_text_key(kind)), static_cast<int>(kind));
  row.kind->setCurrentIndex(row.kind->findData(static_cast<int>(condition.kind)));
  line->addWidget(row.kind);
  row.level = new QLineEdit;
  row.level->setMinimumWidth(80);
  row.level->setMaximumWidth(110);
  // Twelve significant digits hide binary rounding: 0.1 + 0.2 reads 0.3. QString::number ignores
  // the locale, so conditions() can read the text back.
  row.level->setText(condition.kind == Kind::clock ? QString::fromStdString(clock_text(condition.clock_minutes))
                                                   : QString::number(condition.level, 'g', 12));
  line->addWidget(row.level);
  row.samples_label = new QLabel(get_qtext("cond_samples"));
  line->addWidget(row.samples_label);
  row.samples = new QSpinBox;
  row.samples->setRange(1, 1000000);
  // Clamped before the narrowing to int, so a huge count becomes 1000000 instead of wrapping, and
  // 0 becomes 1.
  row.samples->setValue(static_cast<int>(std::clamp<std::size_t>(condition.samples, 1, 1000000)));
  line->addWidget(row.samples);
  row.board = new QComboBox;
  row.board->addItem(get_qtext("cond_any_board"), QString());
  for (const auto& [uuid, caption] : boards_) row.board->addItem(caption, QString::fromStdString(uuid));
  // findData gives -1 for a board that is not offered; max turns that into 0, the entry for any
  // board.
  row.board->setCurrentIndex(std::max(0, row.board->findData(QString::fromStdString(condition.board))));
  line->addWidget(row.board);
  row.warn_only = new QCheckBox(get_qtext("cond_warn_only"));
  row.warn_only->setChecked(condition.warn_only);
  line->addWidget(row.warn_only);
  row.remove = new QPushButton(get_qtext("cond_remove"));
  set_button_style(row.remove, "danger-outline");
  line->addWidget(row.remove);
  rows_layout_->addWidget(row.widget);
  rows_.push_back(row);
  // Called by hand because the kind was selected before its signal is connected below.
  show_kind(rows_.back());
  // The dialog grows with its rows.
  if (isVisible()) adjustSize();
  // The handlers remember the widget, not an index or a Row reference: adding rows can move the
  // vector's elements and removing one shifts those after it.
  QWidget* widget = row.widget;
  QObject::connect(row.kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, widget] {
    for (Row& r : rows_) {
      if (r.widget == widget) show_kind(r);
    }
  });
  QObject::connect(row.remove, &QPushButton::clicked, this, [this, widget] {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      // Returns at once, since remove_row has changed the vector being walked.
      if (rows_[k].widget == widget) return remove_row(k);
    }
  });
}

void ZamrelConditionsDialog::remove_row(std::size_t index) {
  if (index >= rows_.size()) return;
  // Deletion waits for the event loop because this usually runs inside the click of a button that
  // the widget owns. Hiding takes the row off the screen meanwhile.
  rows_[index].widget->deleteLater();
  rows_[index].widget->hide();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Only visibility and the hint change: the typed level and the count stay, so switching the kind
// away and back loses nothing. The hint shows only while the level is empty.
void ZamrelConditionsDialog::show_kind(Row& row) {
  // The clock kind takes a time; only the level kinds count samples.
  const auto kind = static_cast<Kind>(row.kind->currentData().toInt());
  row.samples_label->setVisible(counts_samples(kind));
  row.samples->setVisible(counts_samples(kind));
  row.level->setPlaceholderText(kind == Kind::clock ? QStringLiteral("HH:MM") : QString());
}

// Stops at the first row that fails, so `bad` names the topmost one; on success it is left
// untouched. No rows give an empty list, which is a valid answer and differs from nullopt.
std::optional<std::vector<ZamrelStopCondition>> ZamrelConditionsDialog::conditions(QString& bad) const {
  std::vector<ZamrelStopCondition> out;
  for (const Row& row : rows_) {
    ZamrelStopCondition c;
    c.kind = static_cast<Kind>(row.kind->currentData().toInt());
    const QString text = row.level->text().trimmed();
    bool read = true;
    if (c.kind == Kind::clock) {
      const std::optional<int> minutes = parse_clock_minutes(text.toStdString());
      read = minutes.has_value();
      c.clock_minutes = minutes.value_or(0);
    } else {
      // Independent of the user's locale: "3.3", never "3,3".
      c.level = text.toDouble(&read);
    }
    // Other kinds get a fixed 5, whatever their hidden spin box still holds.
    c.samples = counts_samples(c.kind) ? static_cast<std::size_t>(row.samples->value()) : 5;
    c.board = row.board->currentData().toString().toStdString();
    c.warn_only = row.warn_only->isChecked();
    // Refuses both text that does not parse and a parsed value its kind cannot take. An empty
    // level field leaves `bad` empty too.
    if (!read || !condition_valid(c)) {
      bad = text;
      return std::nullopt;
    }
    out.push_back(c);
  }
  return out;
}
