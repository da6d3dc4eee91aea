#pragma once

#include <QString>

// Where the next save dialog of each kind of file opens: the folder the last
// file of that kind was written to, and before that (or once that folder is
// gone) the user's home folder. Never the folder the program was started
// from, which is often the build tree or a system folder.
class ZamrelSaveFolders {
 public:
  enum class Kind { workbook, graph };

  QString folder_for(Kind kind) const;
  // `saved_path` is a file that was written.
  void remember(Kind kind, const QString& saved_path);

  // HOME, or the account's home folder when HOME is not set.
  static QString home_folder();

 private:
  QString last_[2];
};
