#include "update/dialogs/zamrel_checking_dialog.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

ZamrelCheckingDialog::ZamrelCheckingDialog(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(get_qtext("check_updates"));
  setFixedSize(300, 110);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 15);
  busy_bar = new QProgressBar;
  busy_bar->setRange(0, 0);  // no known end: the bar runs to and fro
  busy_bar->setTextVisible(false);
  column->addWidget(busy_bar);
  column->addSpacing(10);
  cancel_btn = new QPushButton(get_qtext("cancel"));
  column->addWidget(cancel_btn, 0, Qt::AlignRight);
  connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
}

void ZamrelCheckingDialog::closeEvent(QCloseEvent* event) {
  // Closed by hand, the dialog ends the check as Cancel does.
  event->ignore();
  reject();
}
