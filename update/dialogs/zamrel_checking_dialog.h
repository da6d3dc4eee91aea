#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

// Shown while a manual update check waits on the network: a busy bar under
// the title of the check, and a Cancel button. Cancel, Escape and the title
// bar's close all reject it, which ends the check; its owner hides it when
// the answer is in.
class ZamrelCheckingDialog : public QDialog {
 public:
  explicit ZamrelCheckingDialog(QWidget* parent);

  QProgressBar* busy_bar = nullptr;
  QPushButton* cancel_btn = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
