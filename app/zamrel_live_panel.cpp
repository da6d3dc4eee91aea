#include "app/zamrel_live_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "app/zamrel_live_row.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_board_look.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"

namespace {

const QString kNoValue = QStringLiteral("--");

}  // namespace

ZamrelLivePanel::ZamrelLivePanel(ZamrelLinkReader& link, const ZamrelBoardLook& look, Log log)
    : link_(link), look_(look), log_(std::move(log)) {
  build();
}

ZamrelLivePanel::~ZamrelLivePanel() = default;

void ZamrelLivePanel::build() {
  live_frame_ = labelled_frame("live_values");
  grid_ = new QGridLayout(live_frame_);
  grid_->setContentsMargins(10, 10, 10, 10);
  grid_->setHorizontalSpacing(0);
  grid_->setVerticalSpacing(0);

  rows_.push_back(std::make_unique<ZamrelLiveRow>());
  grid_->addWidget(rows_[0]->widget(), 0, 0);

  // The separator runs the panel's full height, beside every row.
  separator_ = new QWidget;
  auto* separator_layout = new QHBoxLayout(separator_);
  separator_layout->setContentsMargins(0, 0, 0, 0);
  separator_layout->setSpacing(0);
  add_padded(separator_layout, vertical_separator(), 15, 15);
  grid_->addWidget(separator_, 0, 1);

  auto* resolution = new QWidget;
  auto* resolution_layout = new QHBoxLayout(resolution);
  resolution_layout->setContentsMargins(0, 0, 0, 0);
  resolution_layout->setSpacing(0);
  auto* resolution_group = new QWidget;
  resolution_place_ = new QHBoxLayout(resolution_group);
  resolution_place_->setContentsMargins(0, 0, 0, 0);
  resolution_place_->setSpacing(0);
  add_padded(resolution_layout, resolution_group, 10, 10);
  grid_->addWidget(resolution, 0, 2);
  grid_->setColumnStretch(3, 1);
  show_row(0);
}

void ZamrelLivePanel::update_live_value(const std::string& uuid, ZamrelSensorKind sensor_type, double reading,
                                        double stored) {
  Shown* board = shown_of(uuid);
  if (!board) return;
  const QString text = format_live_value(reading);
  // A reading is the board back.
  const bool was_lost = static_cast<bool>(board->lost_since);
  board->lost_since.reset();
  if (sensor_type == ZamrelSensorKind::voltage) {
    board->voltage = text;
    board->stored_voltage = stored;
  } else {
    board->current = text;
    board->stored_current = stored;
  }
  const std::optional<std::size_t> at = row_of(uuid);
  if (!at) {
    // The one row of an empty bench shows what comes, as it always did.
    if (shown_.front().empty()) show_row(0);
    return;
  }
  ZamrelLiveRow& row = *rows_[*at];
  if (was_lost) row.show_lost_since(std::nullopt);
  if (sensor_type == ZamrelSensorKind::voltage) {
    row.show_voltage(text);
  } else {
    row.show_current(text);
  }
  row.show_power(power_text(*board));
}

void ZamrelLivePanel::update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind sensor_type) {
  Shown* board = shown_of(uuid);
  if (!board) return;
  // Nothing was stored: the power has no voltage or no current to come of.
  if (sensor_type == ZamrelSensorKind::voltage) {
    board->voltage = get_qtext("unit_unknown");
    board->stored_voltage.reset();
  } else {
    board->current = get_qtext("unit_unknown");
    board->stored_current.reset();
  }
  const std::optional<std::size_t> at = row_of(uuid);
  show_row(at.value_or(0));
}

void ZamrelLivePanel::update_sensor_dropdowns() {
  show_boards(link_.boards());
  log_(get_text("sensors_ready"));
}

void ZamrelLivePanel::on_port_lost(const std::string& port_name, const std::string& uuid) {
  const auto known = boards_.find(uuid);
  if (known == boards_.end()) return;
  // A scan may have found the board on another port since this one was
  // lost: then it is not lost.
  const std::optional<ZamrelBoard> board = link_.board(uuid);
  if (board && board->port != port_name && !board->port_lost) return;
  show_lost(known->second, board ? board->lost_since() : std::nullopt);
  if (const std::optional<std::size_t> at = row_of(uuid)) show_row(*at);
}

void ZamrelLivePanel::show_names() {
  for (std::size_t k = 0; k < rows_.size(); ++k) show_row(k);
}

void ZamrelLivePanel::show_counters(const std::string& uuid, const QString& elapsed, std::optional<double> charge_mah,
                                    std::optional<double> energy_mwh) {
  Shown* board = shown_of(uuid);
  if (!board) return;
  board->elapsed = elapsed;
  board->charge = charge_mah ? format_number(*charge_mah, 3) : kNoValue;
  board->energy = energy_mwh ? format_number(*energy_mwh, 3) : kNoValue;
  if (const std::optional<std::size_t> at = row_of(uuid)) {
    rows_[*at]->show_counters(board->elapsed, board->charge, board->energy);
  }
}

void ZamrelLivePanel::show_opened_run(std::shared_ptr<const ZamrelOpenedRun> run) {
  if (run) {
    for (const ZamrelBoard& board : run->boards()) boards_[board.uuid] = Shown{};
  }
  link_.show_run(std::move(run));
  show_boards(link_.boards());
}

void ZamrelLivePanel::show_boards(const std::vector<ZamrelBoard>& boards) {
  std::vector<std::string> uuids;
  for (const ZamrelBoard& board : boards) uuids.push_back(board.uuid);
  if (uuids.empty()) uuids.emplace_back();
  // The first board on a bench that had none takes on what the panel
  // showed, and a bench that has none left keeps what its first board
  // showed: with one board, a scan clears nothing, as it never did.
  if (shown_.front().empty() && !uuids.front().empty() && !boards_.count(uuids.front())) {
    boards_[uuids.front()] = boards_[std::string()];
  } else if (uuids.front().empty() && !shown_.front().empty()) {
    boards_[std::string()] = boards_[shown_.front()];
  }
  std::map<std::string, Shown> kept;
  for (const std::string& uuid : uuids) kept[uuid] = boards_[uuid];
  boards_ = std::move(kept);
  for (const ZamrelBoard& board : boards) {
    Shown& shown = boards_[board.uuid];
    // A board names its units itself: shown as written, never as something
    // else; a sensor without one leaves the unit as it was. A port a scan
    // has closed and not probed yet is no lost board: only the link's word
    // that a board was lost in a run takes its values away.
    if (const ZamrelChannel* v = board.channel(ZamrelSensorKind::voltage); v && v->units && !v->units->empty()) {
      shown.voltage_unit = QString::fromStdString(visible_text(*v->units));
    }
    if (const ZamrelChannel* i = board.channel(ZamrelSensorKind::current); i && i->units && !i->units->empty()) {
      shown.current_unit = QString::fromStdString(visible_text(*i->units));
    }
    // Registered again, it is back; still lost, it stays so since its loss.
    shown.lost_since = board.lost_since();
  }

  const bool rows_change = uuids.size() != rows_.size();
  while (rows_.size() > uuids.size()) {
    delete rows_.back()->widget();
    rows_.pop_back();
  }
  while (rows_.size() < uuids.size()) {
    rows_.push_back(std::make_unique<ZamrelLiveRow>());
    grid_->addWidget(rows_.back()->widget(), static_cast<int>(rows_.size()) - 1, 0);
  }
  if (rows_change) {
    grid_->removeWidget(separator_);
    grid_->addWidget(separator_, 0, 1, static_cast<int>(rows_.size()), 1);
  }
  shown_ = std::move(uuids);
  for (std::size_t k = 0; k < rows_.size(); ++k) show_row(k);
  align_units();
  if (rows_change && rows_changed_) rows_changed_();
}

void ZamrelLivePanel::show_row(std::size_t index) {
  const std::string& uuid = shown_.at(index);
  const Shown& board = boards_[uuid];
  ZamrelLiveRow& row = *rows_.at(index);
  row.show_voltage(board.voltage);
  row.show_current(board.current);
  row.show_voltage_unit(board.voltage_unit);
  row.show_current_unit(board.current_unit);
  row.show_power(power_text(board));
  row.show_lost_since(board.lost_since);
  row.show_counters(board.elapsed, board.charge, board.energy);
  // The rows are in UUID order: a row's place is its board's colour.
  row.show_colours(ZamrelBoardLook::colours(index));
  row.show_board(QString::fromStdString(visible_text(look_.caption(uuid))));
  row.show_warning(board.warning);
}

void ZamrelLivePanel::mark_warning(const std::string& uuid, const QString& note) {
  const auto known = boards_.find(uuid);
  if (known == boards_.end()) return;
  known->second.warning = note;
  if (const std::optional<std::size_t> at = row_of(uuid)) show_row(*at);
}

void ZamrelLivePanel::clear_warnings() {
  for (auto& entry : boards_) entry.second.warning.clear();
  for (std::size_t k = 0; k < rows_.size(); ++k) show_row(k);
}

ZamrelLivePanel::Shown* ZamrelLivePanel::shown_of(const std::string& uuid) {
  const auto it = boards_.find(uuid);
  if (it != boards_.end()) return &it->second;
  // A reading of a board the panel does not show: on an empty bench the one
  // row takes it, as it always did; else it belongs to no row.
  if (shown_.front().empty()) return &boards_[std::string()];
  return nullptr;
}

std::optional<std::size_t> ZamrelLivePanel::row_of(const std::string& uuid) const {
  const auto at = std::find(shown_.begin(), shown_.end(), uuid);
  if (at == shown_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - shown_.begin());
}

void ZamrelLivePanel::show_lost(Shown& board, std::optional<double> since) {
  board.lost_since = since;
  board.voltage = kNoValue;
  board.current = kNoValue;
  // Its power comes again with its next voltage and current, not one of each
  // from either side of the gap.
  board.stored_voltage.reset();
  board.stored_current.reset();
}

QString ZamrelLivePanel::power_text(const Shown& board) {
  if (!board.stored_voltage || !board.stored_current) return kNoValue;
  // Volts times milliamperes are milliwatts.
  return format_live_value(*board.stored_voltage * *board.stored_current);
}

QString ZamrelLivePanel::voltage_unit_var(const std::string& uuid) const {
  const auto it = boards_.find(uuid);
  return it == boards_.end() ? voltage_unit_var() : it->second.voltage_unit;
}

QString ZamrelLivePanel::current_unit_var(const std::string& uuid) const {
  const auto it = boards_.find(uuid);
  return it == boards_.end() ? current_unit_var() : it->second.current_unit;
}

void ZamrelLivePanel::show_voltage_unit(const std::string& uuid, const QString& unit) {
  Shown* board = shown_of(uuid);
  if (!board) return;
  board->voltage_unit = unit;
  show_row(row_of(uuid).value_or(0));
  align_units();
}

void ZamrelLivePanel::show_current_unit(const std::string& uuid, const QString& unit) {
  Shown* board = shown_of(uuid);
  if (!board) return;
  board->current_unit = unit;
  show_row(row_of(uuid).value_or(0));
  align_units();
}

void ZamrelLivePanel::align_units() {
  // The rows' captions and values have fixed widths; only a unit is as wide
  // as its text. Each unit takes the width of the widest in its column, so
  // that the rows stand aligned, and a row alone is as it always was.
  auto align = [this](QLabel* (ZamrelLiveRow::*label)() const) {
    int widest = 0;
    for (const auto& row : rows_) {
      QLabel* unit = (*row.*label)();
      widest = std::max(widest, std::min(unit->sizeHint().width(), unit->maximumWidth()));
    }
    for (const auto& row : rows_) {
      QLabel* unit = (*row.*label)();
      if (unit->minimumWidth() != widest) unit->setMinimumWidth(widest);
    }
  };
  align(&ZamrelLiveRow::voltage_unit_label);
  align(&ZamrelLiveRow::current_unit_label);
}

const QString& ZamrelLivePanel::voltage_unit_var() const { return rows_.front()->voltage_unit(); }
const QString& ZamrelLivePanel::current_unit_var() const { return rows_.front()->current_unit(); }
void ZamrelLivePanel::show_voltage_unit(const QString& unit) { show_voltage_unit(shown_.front(), unit); }
void ZamrelLivePanel::show_current_unit(const QString& unit) { show_current_unit(shown_.front(), unit); }
const QString& ZamrelLivePanel::live_voltage() const { return rows_.front()->voltage(); }
const QString& ZamrelLivePanel::live_current() const { return rows_.front()->current(); }

QLabel* ZamrelLivePanel::voltage_label() const { return rows_.front()->voltage_label(); }
QLabel* ZamrelLivePanel::voltage_value_label() const { return rows_.front()->voltage_value_label(); }
QLabel* ZamrelLivePanel::voltage_unit_label() const { return rows_.front()->voltage_unit_label(); }
QLabel* ZamrelLivePanel::current_label() const { return rows_.front()->current_label(); }
QLabel* ZamrelLivePanel::current_value_label() const { return rows_.front()->current_value_label(); }
QLabel* ZamrelLivePanel::current_unit_label() const { return rows_.front()->current_unit_label(); }
