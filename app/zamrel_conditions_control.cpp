/*
 * Keeps the list of stop conditions behind a button and shows, during a run, what is left until
 * they are met. The list comes from the settings at the start and from the dialog later, and both
 * ways hand it to the arm hook. running_changed() drives the rest: it locks the button and starts
 * the timer that calls show_remaining(), and undoes both when the run ends. The hooks are
 * optional, and each is tested before it is called.
 */
#include "app/zamrel_conditions_control.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/zamrel_condition_settings.h"
#include "app/zamrel_conditions_dialog.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

using Kind = ZamrelStopCondition::Kind;

constexpr int kWatchMs = 100;


// What is left of a condition, in its unit: a time as h:mm:ss.
std::string left_text(Kind kind, double left) {
  switch (kind) {
    case Kind::duration:
    case Kind::clock:
      return elapsed_text(left);
    case Kind::charge:
      return format_fixed(left, 3).toStdString() + " mAh";
    case Kind::energy:
      return format_fixed(left, 3).toStdString() + " mWh";
    default:
      return {};
  }
}


}  // namespace

ZamrelConditionsControl::ZamrelConditionsControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                                 QObject* receiver, Hooks hooks,
                                                 const Settings& settings)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      hooks_(std::move(hooks)),
      conditions_(conditions_from_settings(settings)) {
  // Arms the stored conditions at once, so they are in force even if the dialog is never opened.
  if (hooks_.arm) hooks_.arm(conditions_);
  conditions_btn_ = new QPushButton(get_qtext("conditions"));
  set_button_style(conditions_btn_, "secondary-outline");
  QObject::connect(conditions_btn_, &QPushButton::clicked, receiver, [this] { open_dialog(); });
  remaining_label_ = new QLabel;
  remaining_label_->setTextFormat(Qt::PlainText);
  remaining_label_->setFont(arial(10));
  // It never widens the window: a text cut short reads whole as its tip.
  remaining_label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  remaining_label_->setMinimumWidth(1);
  // The button is the timer's parent, so the timer goes when the button does.
  timer_ = new QTimer(conditions_btn_);
  timer_->setInterval(kWatchMs);
  QObject::connect(timer_, &QTimer::timeout, receiver, [this] { show_remaining(); });
}

ZamrelConditionsControl::~ZamrelConditionsControl() = default;

ZamrelConditionsDialog* ZamrelConditionsControl::dialog() const { return dialog_; }

void ZamrelConditionsControl::set_conditions(std::vector<ZamrelStopCondition> conditions) {
  conditions_ = std::move(conditions);
  if (hooks_.arm) hooks_.arm(conditions_);
  // Loaded afresh, so that members saved elsewhere in the meantime are kept. A failed save is only
  // logged: the new conditions have been armed already.
  Settings settings = load_settings();
  put_conditions(settings, conditions_);
  std::string error;
  if (!save_settings(settings, &error)) log_(format_text(get_text("settings_not_saved"), error));
}

void ZamrelConditionsControl::open_dialog() {
  // The run under way keeps the conditions it started with.
  if (running_) return;
  // One dialog at a time: a second press brings the open one to the front and keeps its entries.
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  dialog_ = new ZamrelConditionsDialog(master_, conditions_, hooks_.boards ? hooks_.boards() : std::vector<std::pair<std::string, QString>>{});
  QObject::connect(dialog_->close_btn, &QPushButton::clicked, dialog_, [this] { apply_dialog(); });
  dialog_->show();
}

void ZamrelConditionsControl::apply_dialog() {
  if (!dialog_) return;
  QString bad;
  std::optional<std::vector<ZamrelStopCondition>> chosen = dialog_->conditions(bad);
  // A level that cannot be used leaves the dialog open for correction, with nothing armed or
  // saved.
  if (!chosen) {
    dialogs_->show_error(dialog_, get_qtext("conditions_title"),
                         QString::fromStdString(format_text(get_text("cond_bad_level"), bad.toStdString())));
    return;
  }
  set_conditions(std::move(*chosen));
  // It goes at the next turn; it is closed now.
  dialog_->close();
  dialog_ = nullptr;
}

void ZamrelConditionsControl::running_changed(bool running) {
  // Set before show_remaining() is called below, which returns at once while this is false.
  running_ = running;
  conditions_btn_->setEnabled(!running);
  if (running) {
    // Closed without apply_dialog(), so choices not yet applied are not taken.
    if (dialog_) dialog_->close();
    dialog_ = nullptr;
    // Done at the start and not at the stop below, so that a run's warnings can still be read
    // after it.
    if (hooks_.clear_warnings) hooks_.clear_warnings();
    show_remaining();
    timer_->start();
    return;
  }
  timer_->stop();
  remaining_label_->clear();
  remaining_label_->setToolTip(QString());
}

void ZamrelConditionsControl::on_condition(const ZamrelConditionEvent& e) {
  // Only a warning that names a board marks one; other events have no effect here.
  if (e.kind == ZamrelConditionEvent::Kind::warn && !e.board.empty() && hooks_.warn_board) {
    hooks_.warn_board(e.board, QString::fromStdString(e.text));
  }
}

void ZamrelConditionsControl::show_remaining() {
  if (!running_ || !hooks_.watch || !hooks_.run_seconds) return;
  std::string text;
  const double now = hooks_.run_seconds();
  // The list is read from the judge and not from conditions_, so that index c means the same
  // condition in armed and in remaining().
  const ZamrelStopConditions& judged = hooks_.watch().conditions();
  const std::vector<ZamrelStopCondition>& armed = judged.conditions();
  for (std::size_t c = 0; c < armed.size(); ++c) {
    const std::optional<double> left = judged.remaining(c, now);
    if (!left) continue;
    if (!text.empty()) text += "  ·  ";
    // The unit says which kind it is; the tip and the dialog say more.
    text += format_text(get_text("cond_left"), left_text(armed[c].kind, *left));
  }
  const QString shown = QString::fromStdString(text);
  // The timer fires ten times a second; comparing first spares the label an update while the text
  // is the same.
  if (remaining_label_->text() != shown) {
    remaining_label_->setText(shown);
    remaining_label_->setToolTip(shown);
  }
}
