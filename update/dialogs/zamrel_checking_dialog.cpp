#include "update/dialogs/zamrel_checking_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

ZamrelCheckingDialog::ZamrelCheckingDialog(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(get_qtext("check_updates"));
  setFixedSize(300, 80);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  busy_bar = new QProgressBar;
  busy_bar->setRange(0, 0);  // no known end: the bar runs to and fro
  busy_bar->setTextVisible(false);
  column->addWidget(busy_bar);
}

void ZamrelCheckingDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

void ZamrelCheckingDialog::keyPressEvent(QKeyEvent* event) {
  // Escape would reject the dialog while the check still runs.
  if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
}
