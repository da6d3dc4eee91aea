#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The stop conditions of the next run, one row each: what it looks at with
// its level (a clock time for the clock kind), the consecutive samples of
// the level kinds, the board (or any board) and whether it only warns; Add
// puts a row below, each row's Remove takes it away. Nothing is applied
// here: the window reads the rows when Close is pressed. Deletes itself
// when closed.
class ZamrelConditionsDialog : public QDialog {
 public:
  // `boards`: the UUIDs offered, with how each reads; a condition's board
  // that is not among them is offered too.
  ZamrelConditionsDialog(QWidget* parent, const std::vector<ZamrelStopCondition>& conditions,
                         std::vector<std::pair<std::string, QString>> boards);

  struct Row {
    QWidget* widget = nullptr;
    QComboBox* kind = nullptr;
    QLineEdit* level = nullptr;
    QLabel* samples_label = nullptr;
    QSpinBox* samples = nullptr;
    QComboBox* board = nullptr;
    QCheckBox* warn_only = nullptr;
    QPushButton* remove = nullptr;
  };
  const std::vector<Row>& rows() const { return rows_; }
  void add_row(const ZamrelStopCondition& condition);
  void remove_row(std::size_t index);

  // The conditions as the rows hold them; none when a row's level does not
  // read as one its kind can take, with that level's text in `bad`.
  std::optional<std::vector<ZamrelStopCondition>> conditions(QString& bad) const;

  QPushButton* add_btn = nullptr;
  QPushButton* close_btn = nullptr;

 private:
  void show_kind(Row& row);

  std::vector<std::pair<std::string, QString>> boards_;
  QVBoxLayout* rows_layout_ = nullptr;
  std::vector<Row> rows_;
};
