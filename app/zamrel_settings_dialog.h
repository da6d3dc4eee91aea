#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// One board as the settings dialog offers it, and what the dialog holds for
// it: its units (preset: the units its live row shows) and its name.
struct ZamrelSettingsBoard {
  std::string uuid;
  bool has_voltage = false;
  bool has_current = false;
  QString voltage_unit;
  QString current_unit;
  QString name;
};

// The settings dialog's widgets and the choices it holds while open: the
// language, and for each board its units and its name. A drop-down chooses
// the board whose units and name the dialog shows (the first by default);
// what was chosen for the others is kept while another is shown. Nothing is
// applied here: the application reads the choices when its Close button is
// pressed; the title bar's close discards them. Deletes itself when closed.
class ZamrelSettingsDialog : public QDialog {
 public:
  // `boards` in the order the drop-down lists them; a unit row is shown
  // only for a sensor that some board had at opening, and only while the
  // board shown has it.
  ZamrelSettingsDialog(QWidget* parent, const std::string& language, std::vector<ZamrelSettingsBoard> boards);

  // "en" or "he", from the drop-down.
  std::string language_choice() const;
  // Every board with what was chosen for it, in the drop-down's order.
  const std::vector<ZamrelSettingsBoard>& boards() const { return boards_; }
  // The board shown, and what was chosen for it; the unit picked is the
  // preset when no radio button was clicked.
  const ZamrelSettingsBoard* chosen_board() const;
  QString voltage_choice() const;
  QString current_choice() const;
  // Shows the board at `index` of the drop-down.
  void choose_board(int index);

  // Whether a board with a Voltage, or with a Current sensor, was present at opening.
  const bool had_voltage;
  const bool had_current;

  QComboBox* language_combo = nullptr;
  QComboBox* board_combo = nullptr;
  QLineEdit* name_edit = nullptr;
  QLabel* sensor_units_label = nullptr;
  QWidget* voltage_row = nullptr;
  QWidget* current_row = nullptr;
  QRadioButton* volt_v_rb = nullptr;
  QRadioButton* volt_mv_rb = nullptr;
  QRadioButton* curr_a_rb = nullptr;
  QRadioButton* curr_ma_rb = nullptr;
  QPushButton* check_updates_btn = nullptr;
  QLabel* version_label = nullptr;
  QPushButton* close_btn = nullptr;

  // How a board reads in the drop-down: its UUID, and its name beside it.
  static QString board_entry(const ZamrelSettingsBoard& board);

 private:
  void show_board();

  std::vector<ZamrelSettingsBoard> boards_;
  int chosen_ = -1;
};
