/*
 * Keeps one folder per kind of file in memory and checks it on disk again at each lookup. Without
 * a usable HOME or account entry, the fallback ends at the root folder.
 */
#include "app/zamrel_save_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

QString ZamrelSaveFolders::folder_for(Kind kind) const {
  const QString& last = last_[static_cast<int>(kind)];
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  return home_folder();
}

void ZamrelSaveFolders::remember(Kind kind, const QString& saved_path) {
  // Stores the folder alone, made absolute against the current directory.
  last_[static_cast<int>(kind)] = QFileInfo(saved_path).absolutePath();
}

QString ZamrelSaveFolders::home_folder() {
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    return QString::fromLocal8Bit(entry->pw_dir);
  }
  return QDir::rootPath();
}
