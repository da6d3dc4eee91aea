#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sensors/zamrel_sensor_kind.h"

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QWidget;
class ZamrelBoardLook;
class ZamrelLinkReader;
class ZamrelLiveRow;
class ZamrelOpenedRun;
struct ZamrelBoard;

// The live-value panel: one row per board of the registry, in UUID order,
// with its newest voltage and current reading, each beside the board's own
// unit, and its power V·I from the newest stored voltage and current; at
// the first row's end, a place for the resolution presets, which run
// control makes and owns. With no board it is the one row it always was. A
// value keeps its last text until the board's next reading, or "--" once
// the board's port is lost; the power is "--" while either stored value is
// missing. A row never shows another board's value or unit: what a board
// shows is kept by its UUID, whichever row it is in.
class ZamrelLivePanel {
 public:
  using Log = std::function<void(const std::string&)>;

  // Builds the panel's widgets; the window owns them once it places
  // live_frame(). The boards and their units are read through `link`, their
  // names and colours from `look`, which outlives the panel.
  ZamrelLivePanel(ZamrelLinkReader& link, const ZamrelBoardLook& look, Log log);
  ~ZamrelLivePanel();
  ZamrelLivePanel(const ZamrelLivePanel&) = delete;
  ZamrelLivePanel& operator=(const ZamrelLivePanel&) = delete;

  // What the link reports: a board's reading, as sent and as stored; one in
  // a unit the link does not know; the boards just registered, whose units
  // come with the line that says they are ready; a board's port gone.
  void update_live_value(const std::string& uuid, ZamrelSensorKind sensor_type, double reading, double stored);
  void update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind sensor_type);
  void update_sensor_dropdowns();
  void on_port_lost(const std::string& port_name, const std::string& uuid);
  // The boards' names have changed.
  void show_names();
  // The run's counters of the board `uuid`: the elapsed time ("0:01:05"),
  // its charge (mAh) and energy (mWh) since Start, "--" for one it lacks.
  // They stay as they are when the board is lost and when the run stops.
  void show_counters(const std::string& uuid, const QString& elapsed, std::optional<double> charge_mah,
                     std::optional<double> energy_mwh);
  // A stop condition warned of the board `uuid`: its row is marked, with
  // `note` (what the condition said), until clear_warnings (a new run).
  void mark_warning(const std::string& uuid, const QString& note);
  void clear_warnings();
  // The rows follow the boards of `run`, a run read back from its file,
  // until it is closed (null): then the registry's again. What the rows
  // showed of a board of the run is not its: they start from "--".
  void show_opened_run(std::shared_ptr<const ZamrelOpenedRun> run);
  // Called after the rows came or went, once the panel is laid out anew.
  void on_rows_changed(std::function<void()> fn) { rows_changed_ = std::move(fn); }

  // The units shown for the board `uuid` (the first row's while it shows no
  // board); the settings dialog chooses them too.
  QString voltage_unit_var(const std::string& uuid) const;
  QString current_unit_var(const std::string& uuid) const;
  void show_voltage_unit(const std::string& uuid, const QString& unit);
  void show_current_unit(const std::string& uuid, const QString& unit);

  // The first row, as the panel's one row was read and set.
  const QString& voltage_unit_var() const;
  const QString& current_unit_var() const;
  void show_voltage_unit(const QString& unit);
  void show_current_unit(const QString& unit);
  const QString& live_voltage() const;
  const QString& live_current() const;

  // The rows, top to bottom, and the board each shows (empty: none).
  std::size_t row_count() const { return rows_.size(); }
  const ZamrelLiveRow& row(std::size_t index) const { return *rows_.at(index); }
  const std::vector<std::string>& shown_boards() const { return shown_; }

  QGroupBox* live_frame() const { return live_frame_; }
  // Where the resolution presets go: after the separator, 10 px each side.
  QHBoxLayout* resolution_place() const { return resolution_place_; }
  QLabel* voltage_label() const;
  QLabel* voltage_value_label() const;
  QLabel* voltage_unit_label() const;
  QLabel* current_label() const;
  QLabel* current_value_label() const;
  QLabel* current_unit_label() const;

 private:
  // What one board shows, kept by its UUID.
  struct Shown {
    QString voltage{QStringLiteral("--")};
    QString current{QStringLiteral("--")};
    QString voltage_unit{QStringLiteral("V")};
    QString current_unit{QStringLiteral("mA")};
    std::optional<double> stored_voltage, stored_current;
    // The run time it was lost at, while it is.
    std::optional<double> lost_since;
    QString elapsed{QStringLiteral("--")};
    QString charge{QStringLiteral("--")};
    QString energy{QStringLiteral("--")};
    QString warning;  // empty: no condition warned of it
  };

  void build();
  // The rows follow `boards`, in their order.
  void show_boards(const std::vector<ZamrelBoard>& boards);
  void show_row(std::size_t index);
  // The state the reading of `uuid` goes to, or null for a board the panel
  // does not show.
  Shown* shown_of(const std::string& uuid);
  // The row that shows `uuid`, or none.
  std::optional<std::size_t> row_of(const std::string& uuid) const;
  void show_lost(Shown& board, std::optional<double> since);
  void align_units();
  static QString power_text(const Shown& board);

  ZamrelLinkReader& link_;
  const ZamrelBoardLook& look_;
  Log log_;
  std::function<void()> rows_changed_;

  // The UUID each row shows, in UUID order; one empty entry while the
  // registry has no board.
  std::vector<std::string> shown_{std::string()};
  std::map<std::string, Shown> boards_{{std::string(), Shown{}}};

  QGroupBox* live_frame_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* separator_ = nullptr;
  QHBoxLayout* resolution_place_ = nullptr;
  std::vector<std::unique_ptr<ZamrelLiveRow>> rows_;
};
