#pragma once

#include <functional>
#include <string>

class QFrame;
class QLineEdit;
class QMainWindow;
class QObject;
class QPushButton;
class QShortcut;
class ZamrelRunRecorder;

// The marks the user puts on a live run: a short field for a note, the
// "📌 Mark" button beside it, and the key M anywhere in the window while no
// text field has the keyboard. Either marks the run's current time at once
// with the field's text, which is then cleared; no dialog opens and the run
// goes on. The mark goes through the run's recorder (the link, the journal,
// the publication), `shown` puts it on the graph and the log names it.
// Outside a live run the field, the button and the key do nothing. The
// field and the button sit in a frame of their own, shown in Monitor mode,
// whose graph shows the marks; Button mode's controls take its place. It
// makes its widgets; the toolbar places them and the window owns them. UI
// thread.
class ZamrelMarkControl {
 public:
  using Log = std::function<void(const std::string&)>;

  ZamrelMarkControl(QMainWindow* master, QObject* receiver, ZamrelRunRecorder& recorder, Log log,
                    std::function<void()> shown);
  ZamrelMarkControl(const ZamrelMarkControl&) = delete;
  ZamrelMarkControl& operator=(const ZamrelMarkControl&) = delete;

  // The field and the button, with their 10 px on the left inside.
  QFrame* mark_frame() const { return mark_frame_; }
  QLineEdit* note_field() const { return note_field_; }
  QPushButton* mark_btn() const { return mark_btn_; }

  // A live run started (true) or stopped.
  void set_running(bool running);
  // Marks the run now with the field's text; nothing outside a live run.
  void mark_now();

 private:
  ZamrelRunRecorder& recorder_;
  Log log_;
  std::function<void()> shown_;
  bool running_ = false;
  QFrame* mark_frame_ = nullptr;
  QLineEdit* note_field_ = nullptr;
  QPushButton* mark_btn_ = nullptr;
  QShortcut* key_ = nullptr;
};
