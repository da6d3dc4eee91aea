#include "app/zamrel_mark_control.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>

#include "recorder/zamrel_run_recorder.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

// Room for a few words; a longer note belongs in a notebook, not on the graph.
constexpr int kNoteLength = 80;

}  // namespace

ZamrelMarkControl::ZamrelMarkControl(QMainWindow* master, QObject* receiver, ZamrelRunRecorder& recorder, Log log,
                                     std::function<void()> shown)
    : recorder_(recorder), log_(std::move(log)), shown_(std::move(shown)) {
  note_field_ = new QLineEdit;
  note_field_->setPlaceholderText(get_qtext("mark_note"));
  note_field_->setAccessibleName(get_qtext("mark_note"));
  note_field_->setMaxLength(kNoteLength);
  note_field_->setFixedWidth(110);
  QObject::connect(note_field_, &QLineEdit::returnPressed, receiver, [this] { mark_now(); });

  mark_btn_ = new QPushButton(get_qtext("mark"));
  set_button_style(mark_btn_, "secondary-outline");
  QObject::connect(mark_btn_, &QPushButton::clicked, receiver, [this] { mark_now(); });

  mark_frame_ = new QFrame;
  auto* group = new QHBoxLayout(mark_frame_);
  group->setContentsMargins(10, 0, 0, 0);
  group->setSpacing(0);
  add_padded(group, note_field_, 0, 2);
  add_padded(group, mark_btn_, 2, 0);

  // A text field that has the keyboard takes the key as a letter first.
  key_ = new QShortcut(QKeySequence(Qt::Key_M), master);
  QObject::connect(key_, &QShortcut::activated, receiver, [this] { mark_now(); });
  set_running(false);
}

void ZamrelMarkControl::set_running(bool running) {
  running_ = running;
  mark_btn_->setEnabled(running);
  key_->setEnabled(running);
}

void ZamrelMarkControl::mark_now() {
  if (!running_) return;
  const std::string text = note_field_->text().trimmed().toStdString();
  const std::optional<ZamrelMark> made = recorder_.mark(text);
  if (!made) return;
  note_field_->clear();
  shown_();
  // In a right-to-left line the time with its unit is a left-to-right
  // isolate, and the note one whose direction is its own: else "12.5 s"
  // reads "s 12.5" and a Latin note lands before the time.
  const bool hebrew = current_language == "he";
  const std::string when = format_number(made->time, 3).toStdString() + " s";
  const std::string shown_when = hebrew ? "\u2066" + when + "\u2069" : when;
  const std::string shown_text = hebrew ? "\u2068" + text + "\u2069" : text;
  log_(format_text(get_text("mark_made"), text.empty() ? shown_when : shown_when + ": " + shown_text));
}
