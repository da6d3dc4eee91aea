#pragma once

#include <QString>
#include <optional>

#include "texts/zamrel_board_look.h"
#include "widgets/zamrel_text_var.h"

class QFont;
class QVBoxLayout;
class QLabel;
class QWidget;

// One board's row of the live panel: its voltage and its current, each
// beside the board's unit and in the board's colours, as the panel's one row
// always showed them, then a tag of two small lines: the board's name (or
// UUID) and its power, or since when it is lost; under them, a small line
// of the run's counters: the elapsed time, the charge and the energy since
// Start. A row shows what it is given; which board, and what of it, the
// panel decides.
class ZamrelLiveRow {
 public:
  // The row's widgets, in one widget that the panel places and owns.
  ZamrelLiveRow();
  ZamrelLiveRow(const ZamrelLiveRow&) = delete;
  ZamrelLiveRow& operator=(const ZamrelLiveRow&) = delete;

  QWidget* widget() const { return widget_; }

  void show_voltage(const QString& text) { voltage_.set(text); }
  void show_current(const QString& text) { current_.set(text); }
  void show_power(const QString& text) { power_.set(text); }
  // "0:01:05", "12.345", "45.678" (mAh, mWh); "--" for a figure not there.
  void show_counters(const QString& elapsed, const QString& charge, const QString& energy) {
    elapsed_.set(elapsed);
    charge_.set(charge);
    energy_.set(energy);
  }
  void show_voltage_unit(const QString& unit) { voltage_unit_.set(unit); }
  void show_current_unit(const QString& unit) { current_unit_.set(unit); }
  // The board lost since `run_time` (seconds of the run), said instead of
  // its power; none: the power again.
  void show_lost_since(std::optional<double> run_time);
  static QString lost_since_text(double run_time);
  // The board's name or UUID, shown as plain text; empty for no board.
  void show_board(const QString& caption);
  void show_colours(const ZamrelBoardColours& colours);
  // A stop condition only warned of this board: the tag's name is marked,
  // with what the condition said when the pointer rests on it; empty takes
  // the mark away.
  void show_warning(const QString& note);
  bool warned() const { return !warning_.isEmpty(); }
  const QString& warning() const { return warning_; }

  const QString& voltage() const { return voltage_.get(); }
  const QString& current() const { return current_.get(); }
  const QString& power() const { return power_.get(); }
  const QString& elapsed() const { return elapsed_.get(); }
  const QString& charge() const { return charge_.get(); }
  const QString& energy() const { return energy_.get(); }
  const QString& voltage_unit() const { return voltage_unit_.get(); }
  const QString& current_unit() const { return current_unit_.get(); }

  QLabel* voltage_label() const { return voltage_label_; }
  QLabel* voltage_value_label() const { return voltage_value_label_; }
  QLabel* voltage_unit_label() const { return voltage_unit_label_; }
  QLabel* current_label() const { return current_label_; }
  QLabel* current_value_label() const { return current_value_label_; }
  QLabel* current_unit_label() const { return current_unit_label_; }
  QLabel* board_label() const { return board_label_; }
  QLabel* power_label() const { return power_label_; }
  QLabel* power_value_label() const { return power_value_label_; }
  QLabel* power_unit_label() const { return power_unit_label_; }
  // Says since when the board is lost; hidden while it is not.
  QLabel* lost_label() const { return lost_label_; }
  QLabel* elapsed_label() const { return elapsed_label_; }
  QLabel* charge_label() const { return charge_label_; }
  QLabel* energy_label() const { return energy_label_; }

 private:
  ZamrelTextVar voltage_{QStringLiteral("--")};
  ZamrelTextVar current_{QStringLiteral("--")};
  ZamrelTextVar power_{QStringLiteral("--")};
  ZamrelTextVar elapsed_{QStringLiteral("--")};
  ZamrelTextVar charge_{QStringLiteral("--")};
  ZamrelTextVar energy_{QStringLiteral("--")};
  ZamrelTextVar voltage_unit_{QStringLiteral("V")};
  ZamrelTextVar current_unit_{QStringLiteral("mA")};

  void add_counters(QVBoxLayout* lines_of_row, const QFont& font, const QFont& value_font, int line_height);

  std::optional<ZamrelBoardColours> colours_;
  QWidget* widget_ = nullptr;
  QLabel* voltage_label_ = nullptr;
  QLabel* voltage_value_label_ = nullptr;
  QLabel* voltage_unit_label_ = nullptr;
  QLabel* current_label_ = nullptr;
  QLabel* current_value_label_ = nullptr;
  QLabel* current_unit_label_ = nullptr;
  QLabel* board_label_ = nullptr;
  QLabel* power_label_ = nullptr;
  QLabel* power_value_label_ = nullptr;
  QLabel* power_unit_label_ = nullptr;
  QWidget* power_widget_ = nullptr;
  QLabel* lost_label_ = nullptr;
  QLabel* elapsed_label_ = nullptr;
  QLabel* charge_label_ = nullptr;
  QLabel* energy_label_ = nullptr;
  QString caption_;
  QString warning_;
};
