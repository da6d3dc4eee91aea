#pragma once

#include <QDialog>

class QProgressBar;

// Shown while a manual update check waits on the network: a busy bar under
// the title of the check. It cannot be closed; its owner hides it when the
// answer is in.
class ZamrelCheckingDialog : public QDialog {
 public:
  explicit ZamrelCheckingDialog(QWidget* parent);

  QProgressBar* busy_bar = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
