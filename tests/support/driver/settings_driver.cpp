/*
 * Works the open settings dialog through its own widgets, asking the settings control for the
 * dialog anew on each call. Without a dialog or the widget they need, the methods that read it
 * answer with an empty list, an empty string or false, while the two that act on it throw, so that
 * a test cannot go on as if its input had arrived. A sensor's unit comes from the link, not from
 * the dialog.
 */
#include "support/driver/settings_driver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "app/zamrel_app.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_settings_dialog.h"

ZamrelSettingsDialog* ZamrelSettingsDriver::open() {
  driver().widgets().settings_btn->click();
  return dialog();
}

ZamrelSettingsDialog* ZamrelSettingsDriver::dialog() const { return app().settings_control().settings_dialog(); }

std::optional<std::string> ZamrelSettingsDriver::units_of(const SensorPtr& sensor) const {
  return ZamrelLinkReader(*app().serial_manager).units(sensor);
}

QStringList ZamrelSettingsDriver::board_entries() const {
  QStringList entries;
  const ZamrelSettingsDialog* d = dialog();
  if (!d || !d->board_combo) return entries;
  for (int k = 0; k < d->board_combo->count(); ++k) entries << d->board_combo->itemText(k);
  return entries;
}

std::string ZamrelSettingsDriver::chosen_board() const {
  const ZamrelSettingsDialog* d = dialog();
  const ZamrelSettingsBoard* board = d ? d->chosen_board() : nullptr;
  return board ? board->uuid : std::string();
}

void ZamrelSettingsDriver::choose_board(const std::string& uuid) {
  ZamrelSettingsDialog* d = dialog();
  if (!d || !d->board_combo) throw std::runtime_error("no board drop-down is open");
  // The index found in boards() is used as the index in the drop-down, so both must keep the same
  // order: boards()[1] is picked as entry 1.
  for (std::size_t k = 0; k < d->boards().size(); ++k) {
    if (d->boards()[k].uuid != uuid) continue;
    d->board_combo->setCurrentIndex(static_cast<int>(k));
    return;
  }
  throw std::runtime_error("the drop-down has no board " + uuid);
}

void ZamrelSettingsDriver::type_name(const QString& name) {
  ZamrelSettingsDialog* d = dialog();
  if (!d || !d->name_edit) throw std::runtime_error("no name field is open");
  // With the old name selected, insert() replaces it instead of adding to it, within the field's
  // validator and length limit.
  d->name_edit->selectAll();
  d->name_edit->insert(name);
}

bool ZamrelSettingsDriver::shows_voltage_row() const {
  const ZamrelSettingsDialog* d = dialog();
  return d && d->voltage_row && d->voltage_row->isVisibleTo(const_cast<ZamrelSettingsDialog*>(d));
}

bool ZamrelSettingsDriver::shows_current_row() const {
  const ZamrelSettingsDialog* d = dialog();
  return d && d->current_row && d->current_row->isVisibleTo(const_cast<ZamrelSettingsDialog*>(d));
}
