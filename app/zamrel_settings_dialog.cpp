/*
 * Builds the dialog as one column: language, unit rows for the sensors present, update button,
 * version and Close. A clicked unit button writes its text straight into the matching choice
 * member, which starts as the preset, while the language is read from the drop-down when asked
 * for. The update and Close buttons get no handler here; the code that opens the dialog connects
 * them.
 */
#include "app/zamrel_settings_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_texts.h"
#include "update/version.h"

namespace {

void add_separator(QVBoxLayout* column) {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addSpacing(10);
  column->addWidget(line);
  column->addSpacing(10);
}

// A caption and two radio buttons for the two units; `choice` follows the
// clicked button. Neither is marked when the preset is another text.
void add_unit_row(QDialog* dialog, QVBoxLayout* column, const char* key, const QString& first, const QString& second,
                  QString* choice, QRadioButton** first_rb, QRadioButton** second_rb) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(new QLabel(get_qtext(key)));
  *first_rb = new QRadioButton(first);
  *second_rb = new QRadioButton(second);
  // Both unit rows put their radio buttons into the same parent widget, where Qt would treat all
  // four as one exclusive set. A group per row lets a voltage and a current unit be marked
  // together.
  auto* group = new QButtonGroup(dialog);
  for (QRadioButton* rb : {*first_rb, *second_rb}) {
    group->addButton(rb);
    // The match is on the exact text: a preset of "mV" leaves "V" unmarked and marks "mV". Marking
    // from code does not emit clicked, so the choice is not written here.
    rb->setChecked(*choice == rb->text());
    // The pointer leads to a member of the dialog, which is also the context object, so the
    // handler cannot outlive what it writes to.
    QObject::connect(rb, &QRadioButton::clicked, dialog, [choice, rb] { *choice = rb->text(); });
  }
  row->addSpacing(10);
  row->addWidget(*first_rb);
  row->addSpacing(5);
  row->addWidget(*second_rb);
  row->addStretch(1);
  column->addSpacing(5);
  column->addLayout(row);
}

}  // namespace

ZamrelSettingsDialog::ZamrelSettingsDialog(QWidget* parent, const std::string& language, const QString& voltage_unit,
                                           const QString& current_unit, bool has_voltage, bool has_current)
    : QDialog(parent),
      had_voltage(has_voltage),
      had_current(has_current),
      voltage_choice_(voltage_unit),
      current_choice_(current_unit) {
  QVBoxLayout* column = make_modal_dialog(this, get_qtext("settings_title"), QSize(350, 350));

  auto* language_row = new QHBoxLayout;
  language_row->setSpacing(0);
  auto* language_label = new QLabel(get_qtext("language"));
  language_label->setFont(app_font(11));
  language_row->addWidget(language_label);
  language_row->addSpacing(10);
  language_combo = new QComboBox;
  language_combo->addItems({QStringLiteral("English"), QStringLiteral("עברית (Hebrew)")});
  // The index follows the order of the items added above; a code other than "en" selects the
  // second.
  language_combo->setCurrentIndex(language == "en" ? 0 : 1);
  language_combo->setMinimumContentsLength(18);
  // The width comes from the 18 characters set above, not from the longest item.
  language_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  language_row->addWidget(language_combo);
  language_row->addStretch(1);
  column->addLayout(language_row);
  column->addSpacing(10);

  // One heading serves both rows, so either sensor is enough for it; with neither, the separator
  // is left out as well and the label pointer stays null.
  if (has_voltage || has_current) {
    add_separator(column);
    sensor_units_label = new QLabel(get_qtext("sensor_units"));
    sensor_units_label->setFont(app_font(11, true));
    // Held at the left edge: a right-to-left text would otherwise align right.
    column->addWidget(sensor_units_label, 0, Qt::AlignLeft);
  }
  // Without the sensor its radio button pointers stay null, and the choice keeps the preset.
  if (has_voltage) {
    add_unit_row(this, column, "voltage_label", QStringLiteral("V"), QStringLiteral("mV"), &voltage_choice_, &volt_v_rb,
                 &volt_mv_rb);
  }
  if (has_current) {
    add_unit_row(this, column, "current_label", QStringLiteral("A"), QStringLiteral("mA"), &current_choice_, &curr_a_rb,
                 &curr_ma_rb);
  }
  add_separator(column);

  check_updates_btn = new QPushButton(get_qtext("check_updates"));
  set_button_style(check_updates_btn, "info");
  column->addWidget(check_updates_btn);
  column->addSpacing(10);

  version_label = new QLabel(QString::fromStdString(format_text(get_text("version_label"), APP_VERSION)));
  version_label->setStyleSheet(QStringLiteral("color: grey;"));
  version_label->setAlignment(Qt::AlignCenter);
  column->addWidget(version_label);
  column->addSpacing(10);

  auto* button_row = new QHBoxLayout;
  button_row->addStretch(1);
  close_btn = new QPushButton(get_qtext("close"));
  set_button_style(close_btn, "primary");
  button_row->addWidget(close_btn);
  column->addLayout(button_row);
  // Takes up the spare height, so the rows above stay together at the top.
  column->addStretch(1);
}

std::string ZamrelSettingsDialog::language_choice() const {
  // Compares with the item's text as added in the constructor: if that entry is reworded, this
  // literal must change with it, or English would be returned as "he".
  return language_combo->currentText() == QLatin1String("English") ? "en" : "he";
}
