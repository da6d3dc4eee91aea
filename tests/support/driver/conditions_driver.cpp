/*
 * Sets stop conditions through the real button and dialog widgets, then reads back the conditions,
 * the remaining text and the warning on a live row. The dialog is fetched anew for each step, so
 * add() and press_close() do nothing while there is none.
 */
#include "support/driver/conditions_driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>

#include "app/zamrel_app.h"
#include "app/zamrel_conditions_control.h"
#include "app/zamrel_conditions_dialog.h"
#include "app/zamrel_live_panel.h"
#include "app/zamrel_live_row.h"

QPushButton* ZamrelConditionsDriver::button() const { return app().conditions_control().conditions_btn(); }

ZamrelConditionsDialog* ZamrelConditionsDriver::open() {
  // click() runs the button's handlers before it returns, so the dialog can be asked for right
  // after.
  button()->click();
  return dialog();
}

ZamrelConditionsDialog* ZamrelConditionsDriver::dialog() const { return app().conditions_control().dialog(); }

void ZamrelConditionsDriver::add(ZamrelStopCondition::Kind kind, const QString& level, int samples,
                                 const std::string& board, bool warn_only) {
  ZamrelConditionsDialog* open = dialog();
  if (!open) return;
  open->add_btn->click();
  // The new row is taken to be the last one, so this must come after the press of Add.
  const ZamrelConditionsDialog::Row& row = open->rows().back();
  row.kind->setCurrentIndex(row.kind->findData(static_cast<int>(kind)));
  row.level->setText(level);
  row.samples->setValue(samples);
  // An unlisted board gives -1 from findData; raising it to 0 chooses the first entry instead of
  // none.
  row.board->setCurrentIndex(std::max(0, row.board->findData(QString::fromStdString(board))));
  row.warn_only->setChecked(warn_only);
}

void ZamrelConditionsDriver::press_close() {
  if (ZamrelConditionsDialog* open = dialog()) open->close_btn->click();
}

std::vector<ZamrelStopCondition> ZamrelConditionsDriver::conditions() const {
  return app().conditions_control().conditions();
}

QString ZamrelConditionsDriver::remaining() const { return app().conditions_control().remaining_label()->text(); }

bool ZamrelConditionsDriver::row_warned(const std::string& uuid) const {
  const ZamrelLivePanel& panel = app().live_panel();
  for (std::size_t k = 0; k < panel.row_count(); ++k) {
    if (panel.shown_boards()[k] == uuid) {
      // The flag and the sign on the label must both be there, so a warning that is set but not
      // drawn counts as false.
      return panel.row(k).warned() && panel.row(k).board_label()->text().startsWith(QStringLiteral("⚠"));
    }
  }
  return false;
}

QString ZamrelConditionsDriver::row_warning(const std::string& uuid) const {
  const ZamrelLivePanel& panel = app().live_panel();
  for (std::size_t k = 0; k < panel.row_count(); ++k) {
    if (panel.shown_boards()[k] == uuid) return panel.row(k).warning();
  }
  return {};
}
