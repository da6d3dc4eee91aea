/*
 * Builds a form over its own copy of the boards and writes each name or unit edit straight into
 * that copy. The index chosen_ ties the parts together: the edit handlers write to the board it
 * names, and show_board fills the widgets from that same board. A pick in the drop-down goes
 * through choose_board, which moves chosen_ first and refreshes the widgets after. The language is
 * read from its own drop-down when asked for.
 */
#include "app/zamrel_settings_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_board_look.h"
#include "texts/zamrel_texts.h"
#include "update/version.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

void add_separator(QVBoxLayout* column) {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addSpacing(10);
  column->addWidget(line);
  column->addSpacing(10);
}

// A caption and two radio buttons for the two units, in a row of their own
// that can be hidden; `on_choice` gets the clicked unit.
QWidget* add_unit_row(QDialog* dialog, QVBoxLayout* column, const char* key, const QString& first,
                      const QString& second, QRadioButton** first_rb, QRadioButton** second_rb,
                      const std::function<void(const QString&)>& on_choice) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 5, 0, 0);
  row->setSpacing(0);
  row->addWidget(new QLabel(get_qtext(key)));
  *first_rb = new QRadioButton(first);
  *second_rb = new QRadioButton(second);
  auto* group = new QButtonGroup(dialog);
  for (QRadioButton* rb : {*first_rb, *second_rb}) {
    group->addButton(rb);
    // It listens to clicked because setChecked in mark_unit does not emit it, so showing a board
    // writes no unit back. The button's text is itself the unit stored.
    QObject::connect(rb, &QRadioButton::clicked, dialog, [on_choice, rb] { on_choice(rb->text()); });
  }
  row->addSpacing(10);
  row->addWidget(*first_rb);
  row->addSpacing(5);
  row->addWidget(*second_rb);
  row->addStretch(1);
  column->addWidget(holder);
  return holder;
}

// Marks the button of `unit`; neither when the unit is another text.
void mark_unit(QRadioButton* first, QRadioButton* second, const QString& unit) {
  // Both pointers are null when no board had the sensor at opening, since the row was then not
  // built.
  if (!first) return;
  QButtonGroup* group = first->group();
  // An exclusive group never lets both go unmarked.
  group->setExclusive(false);
  // Unit "mV" clears "V" and marks "mV"; an empty unit clears both, and the board keeps it until a
  // button is clicked.
  first->setChecked(unit == first->text());
  second->setChecked(unit == second->text());
  group->setExclusive(true);
}

// A caption and a field beside it, 5 above.
void add_labelled_row(QVBoxLayout* column, const char* key, QWidget* field) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(new QLabel(get_qtext(key)));
  row->addSpacing(10);
  row->addWidget(field, 1);
  column->addSpacing(5);
  column->addLayout(row);
}

}  // namespace

// The two flags read the parameter before the move empties it. Members are initialised in the
// order the class declares them, so boards_ must stay declared after both.
ZamrelSettingsDialog::ZamrelSettingsDialog(QWidget* parent, const std::string& language,
                                           std::vector<ZamrelSettingsBoard> boards)
    : QDialog(parent),
      had_voltage(std::any_of(boards.begin(), boards.end(), [](const auto& b) { return b.has_voltage; })),
      had_current(std::any_of(boards.begin(), boards.end(), [](const auto& b) { return b.has_current; })),
      boards_(std::move(boards)) {
  QVBoxLayout* column = make_modal_dialog(this, get_qtext("settings_title"), QSize(350, 350));

  auto* language_row = new QHBoxLayout;
  language_row->setSpacing(0);
  auto* language_label = new QLabel(get_qtext("language"));
  language_label->setFont(app_font(11));
  language_row->addWidget(language_label);
  language_row->addSpacing(10);
  language_combo = new QComboBox;
  language_combo->addItems({QStringLiteral("English"), QStringLiteral("עברית (Hebrew)")});
  // Any code but "en" selects Hebrew. language_choice compares the entry's text, so "English" must
  // be spelled the same in both places.
  language_combo->setCurrentIndex(language == "en" ? 0 : 1);
  language_combo->setMinimumContentsLength(18);
  language_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  language_row->addWidget(language_combo);
  language_row->addStretch(1);
  column->addLayout(language_row);
  column->addSpacing(10);

  // One board with either sensor is enough to list all of them. Otherwise the board widgets stay
  // null, chosen_ stays -1 and the choice getters return null or empty text.
  if (had_voltage || had_current) {
    add_separator(column);
    board_combo = new QComboBox;
    for (const ZamrelSettingsBoard& board : boards_) board_combo->addItem(board_entry(board));
    add_labelled_row(column, "board", board_combo);
    name_edit = new QLineEdit;
    name_edit->setMaxLength(ZamrelBoardLook::kMaxNameChars);
    add_labelled_row(column, "board_name", name_edit);
    // Runs for typing and for the setText in show_board alike. It stores the text as typed, while
    // the entry shows the cleaned name; changing an entry's text does not switch boards.
    QObject::connect(name_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (chosen_ < 0) return;
      boards_[chosen_].name = text;
      board_combo->setItemText(chosen_, board_entry(boards_[chosen_]));
    });
    column->addSpacing(10);
    sensor_units_label = new QLabel(get_qtext("sensor_units"));
    sensor_units_label->setFont(app_font(11, true));
    // Held at the left edge: a right-to-left text would otherwise align right.
    column->addWidget(sensor_units_label, 0, Qt::AlignLeft);
  }
  if (had_voltage) {
    voltage_row = add_unit_row(this, column, "voltage_label", QStringLiteral("V"), QStringLiteral("mV"), &volt_v_rb,
                               &volt_mv_rb, [this](const QString& unit) {
                                 if (chosen_ >= 0) boards_[chosen_].voltage_unit = unit;
                               });
  }
  if (had_current) {
    current_row = add_unit_row(this, column, "current_label", QStringLiteral("A"), QStringLiteral("mA"), &curr_a_rb,
                               &curr_ma_rb, [this](const QString& unit) {
                                 if (chosen_ >= 0) boards_[chosen_].current_unit = unit;
                               });
  }
  add_separator(column);

  // Neither this button nor close_btn is connected in this class; the code that opens the dialog
  // has to do it.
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
  column->addStretch(1);

  // Connected after the entries are in: the first addItem makes index 0 current, and an earlier
  // connection would run choose_board while name_edit is still null.
  if (board_combo) {
    QObject::connect(board_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                     [this](int index) { choose_board(index); });
    // The drop-down already stands at 0, so no signal will come; this call sets chosen_ and fills
    // the widgets.
    choose_board(0);
  }
}

std::string ZamrelSettingsDialog::language_choice() const {
  return language_combo->currentText() == QLatin1String("English") ? "en" : "he";
}

// Points into boards_, which keeps its size after construction, so later edits show through the
// pointer while the dialog lives.
const ZamrelSettingsBoard* ZamrelSettingsDialog::chosen_board() const {
  return chosen_ < 0 ? nullptr : &boards_[chosen_];
}

QString ZamrelSettingsDialog::voltage_choice() const { return chosen_ < 0 ? QString() : boards_[chosen_].voltage_unit; }

QString ZamrelSettingsDialog::current_choice() const { return chosen_ < 0 ? QString() : boards_[chosen_].current_unit; }

void ZamrelSettingsDialog::choose_board(int index) {
  // A drop-down without a current entry reports -1; such an index leaves the former choice in
  // place.
  if (index < 0 || index >= static_cast<int>(boards_.size())) return;
  // Set before show_board, whose setText triggers the name handler: with the old index the new
  // board's name would overwrite that of the board just left.
  chosen_ = index;
  // On a call from code this emits currentIndexChanged and enters the method again; the indexes
  // then match, so it goes no deeper.
  if (board_combo->currentIndex() != index) board_combo->setCurrentIndex(index);
  show_board();
}

void ZamrelSettingsDialog::show_board() {
  const ZamrelSettingsBoard& board = boards_[chosen_];
  name_edit->setText(board.name);
  if (voltage_row) voltage_row->setVisible(board.has_voltage);
  if (current_row) current_row->setVisible(board.has_current);
  mark_unit(volt_v_rb, volt_mv_rb, board.voltage_unit);
  mark_unit(curr_a_rb, curr_ma_rb, board.current_unit);
}

QString ZamrelSettingsDialog::board_entry(const ZamrelSettingsBoard& board) {
  // The UUID is the board's own text: shown, never obeyed.
  const QString uuid = QString::fromStdString(visible_text(board.uuid));
  // UUID "A1" with the name "Pump" reads "A1 (Pump)"; a name that cleans to nothing leaves "A1".
  const QString name = QString::fromStdString(ZamrelBoardLook::clean_name(board.name.toStdString()));
  return name.isEmpty() ? uuid : uuid + QStringLiteral(" (") + name + ')';
}
