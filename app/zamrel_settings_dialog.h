#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The settings dialog's widgets and the three choices it holds while open.
// Nothing is applied here: the application reads the choices when its Close
// button is pressed; the title bar's close discards them. Deletes itself
// when closed.
class ZamrelSettingsDialog : public QDialog {
 public:
  // The unit presets are the unit labels' texts; a unit row is shown only
  // when its sensor was present at opening.
  ZamrelSettingsDialog(QWidget* parent, const std::string& language, const QString& voltage_unit,
                       const QString& current_unit, bool has_voltage, bool has_current);

  // "en" or "he", from the drop-down.
  std::string language_choice() const;
  // The unit picked, or the preset when no radio button was clicked.
  const QString& voltage_choice() const { return voltage_choice_; }
  const QString& current_choice() const { return current_choice_; }

  const bool had_voltage;
  const bool had_current;

  QComboBox* language_combo = nullptr;
  QLabel* sensor_units_label = nullptr;
  QRadioButton* volt_v_rb = nullptr;
  QRadioButton* volt_mv_rb = nullptr;
  QRadioButton* curr_a_rb = nullptr;
  QRadioButton* curr_ma_rb = nullptr;
  QPushButton* check_updates_btn = nullptr;
  QLabel* version_label = nullptr;
  QPushButton* close_btn = nullptr;

 private:
  QString voltage_choice_;
  QString current_choice_;
};
