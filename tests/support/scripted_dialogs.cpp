/*
 * Stands in for the user: no window opens, and each request is appended to `shown` and answered
 * with what the test has set. Message and choice boxes go through record(), which also runs the
 * test's `while_open` hook; file dialogs, links and progress dialogs do not. Progress dialogs
 * report back into the same ScriptedDialogs.
 */
#include "support/scripted_dialogs.h"

namespace {

class ScriptedProgress : public ZamrelProgressDialog {
 public:
  explicit ScriptedProgress(ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
  void set_progress(std::uint64_t done, std::uint64_t total) override {
    // Stored before the hook runs, so `on_progress` can look at this update and set
    // `cancel_progress` for the next was_cancelled().
    dialogs_.progress.emplace_back(done, total);
    if (dialogs_.on_progress) dialogs_.on_progress();
  }
  bool was_cancelled() override { return dialogs_.cancel_progress; }

 private:
  // A reference, so the ScriptedDialogs must outlive the progress dialogs it hands out.
  ScriptedDialogs& dialogs_;
};

void record(ScriptedDialogs& d, const char* kind, const QString& title, const QString& message) {
  // Stored first, so the hook finds its own box as the last entry.
  d.shown.push_back({QString::fromLatin1(kind), title, message});
  if (d.while_open) d.while_open();
}
}  // namespace

void ScriptedDialogs::show_info(QWidget*, const QString& title, const QString& message) {
  record(*this, "info", title, message);
}
void ScriptedDialogs::show_warning(QWidget*, const QString& title, const QString& message) {
  record(*this, "warning", title, message);
}
void ScriptedDialogs::show_error(QWidget*, const QString& title, const QString& message) {
  record(*this, "error", title, message);
}
QString ScriptedDialogs::ask_save_file(QWidget*, const QString& title, const QStringList& filters,
                                       const QString& default_suffix, const QString& initial_name,
                                       const QString& start_folder) {
  save_folders.push_back(start_folder);
  // Filters "A" and "B", suffix "csv" and name "run" become "A;B|csv|run".
  shown.push_back({QStringLiteral("save"), title, filters.join(';') + '|' + default_suffix + '|' + initial_name});
  return save_answer;
}
QString ScriptedDialogs::ask_open_file(QWidget*, const QString& title, const QStringList& filters,
                                       const QString& start_folder) {
  shown.push_back({QStringLiteral("open"), title, filters.join(';') + '|' + start_folder});
  return open_answer;
}
int ScriptedDialogs::ask_choice(QWidget*, const QString& title, const QString& message, const QStringList& offered) {
  choices.push_back(offered);
  record(*this, "choice", title, message);
  // Read after the hook has run, so `while_open` can still set the answer.
  return choice_answer;
}
bool ScriptedDialogs::open_url(const QString& url) {
  shown.push_back({QStringLiteral("url"), url, {}});
  return true;
}
std::unique_ptr<ZamrelProgressDialog> ScriptedDialogs::open_progress(QWidget*, const QString& title) {
  shown.push_back({QStringLiteral("progress"), title, {}});
  return std::make_unique<ScriptedProgress>(*this);
}
