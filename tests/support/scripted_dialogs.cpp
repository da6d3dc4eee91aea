#include "support/scripted_dialogs.h"

namespace {
void record(ScriptedDialogs& d, const char* kind, const QString& title, const QString& message) {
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
                                       const QString& default_suffix, const QString& initial_name) {
  shown.push_back({QStringLiteral("save"), title, filters.join(';') + '|' + default_suffix + '|' + initial_name});
  return save_answer;
}
bool ScriptedDialogs::open_url(const QString& url) {
  shown.push_back({QStringLiteral("url"), url, {}});
  return true;
}
