/*
 * Copies the labels of the live panel's rows into plain values that a test can compare, and finds
 * rows by board. The position in the shown board list doubles as the row index, and indexes are
 * passed to the panel without a check here. The copied text is a snapshot, so it must be read
 * again after the panel changes.
 */
#include "support/driver/live_panel_driver.h"

#include <QLabel>

#include "app/zamrel_app.h"
#include "app/zamrel_live_panel.h"
#include "app/zamrel_live_row.h"

namespace {

QColor text_colour(QWidget* widget) {
  // Polishing applies the style and any style sheet, which Qt otherwise puts off until the widget
  // is first shown; the palette read before that could lack the colour.
  widget->ensurePolished();
  return widget->palette().color(QPalette::WindowText);
}

}  // namespace

std::size_t ZamrelLivePanelDriver::row_count() const { return app().live_panel().row_count(); }

ZamrelLiveRowText ZamrelLivePanelDriver::row(std::size_t index) const {
  const ZamrelLiveRow& row = app().live_panel().row(index);
  ZamrelLiveRowText text;
  text.board = row.board_label()->text();
  text.voltage = row.voltage_value_label()->text();
  text.voltage_unit = row.voltage_unit_label()->text();
  text.current = row.current_value_label()->text();
  text.current_unit = row.current_unit_label()->text();
  text.power = row.power_value_label()->text();
  // isHidden() looks at the label's own state, so this also works while the window is not on
  // screen. Otherwise the text stays empty.
  if (!row.lost_label()->isHidden()) text.lost = row.lost_label()->text();
  text.elapsed = row.elapsed_label()->text();
  text.charge = row.charge_label()->text();
  text.energy = row.energy_label()->text();
  text.voltage_colour = text_colour(row.voltage_value_label());
  text.current_colour = text_colour(row.current_value_label());
  return text;
}

std::vector<std::string> ZamrelLivePanelDriver::boards() const { return app().live_panel().shown_boards(); }

std::optional<ZamrelLiveRowText> ZamrelLivePanelDriver::row_of(const std::string& uuid) const {
  const std::vector<std::string> shown = boards();
  for (std::size_t k = 0; k < shown.size(); ++k) {
    // The first match wins, so a board listed twice gives its upper row.
    if (shown[k] == uuid) return row(k);
  }
  return std::nullopt;
}

QLabel* ZamrelLivePanelDriver::board_label(std::size_t index) const {
  return app().live_panel().row(index).board_label();
}
QLabel* ZamrelLivePanelDriver::power_value_label(std::size_t index) const {
  return app().live_panel().row(index).power_value_label();
}
QLabel* ZamrelLivePanelDriver::voltage_value_label(std::size_t index) const {
  return app().live_panel().row(index).voltage_value_label();
}
QLabel* ZamrelLivePanelDriver::current_value_label(std::size_t index) const {
  return app().live_panel().row(index).current_value_label();
}
