// Boards that name their units in every way a board may, through the whole
// road of a reading: discovery, the registry, the histories, the live panel,
// the workbook and the MQTT publication. A unit the link knows is stored in
// volts and milliamperes; any other is never stored under them.
#include <QLabel>
#include <QPushButton>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/mosquitto_broker.h"
#include "support/scratch_folder.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"

namespace {

// One sensor of the board: the unit the INIT line gives it (none: the line
// has no U field), as the registry keeps it, and what a stored sample reads.
struct BoardSensorUnit {
  std::optional<std::string> registered;
  std::optional<double> stored;  // none: the unit is unknown and nothing is stored
};

struct BoardUnitCase {
  const char* name;
  std::vector<std::string> units;  // as the board writes them, Voltage then Current
  BoardSensorUnit voltage, current;
};

void PrintTo(const BoardUnitCase& c, std::ostream* os) { *os << c.name; }

// The simulated board reads 3.30 V and 120 mA, written in millivolts when
// its unit is mV and in amperes when it is A, in any case.
const BoardUnitCase kBoardUnitCases[] = {
    {"KilovoltsAndMicroamperes", {"kV", "uA"}, {"kV", std::nullopt}, {"uA", std::nullopt}},
    {"MicrovoltsLoseTheirMicroInDiscovery", {"\xc2\xb5V", "mA"}, {"\xc2\xb5V", std::nullopt}, {"mA", 120}},
    {"AWordForTheUnit", {"Volts", "mA"}, {"Volts", std::nullopt}, {"mA", 120}},
    {"EmptyUnitsAreTheStoredOnes", {"", ""}, {"", 3.30}, {"", 120}},
    {"NoUnitsAreTheStoredOnes", {}, {std::nullopt, 3.30}, {std::nullopt, 120}},
    {"UnitsInAnyCase", {"mv", "MA"}, {"mv", 3.30}, {"MA", 120}},
    {"AUnitThatLostAByte", {"V", "m\xff" "A"}, {"V", 3.30}, {"m\xef\xbf\xbd" "A", std::nullopt}},
};

class UnknownUnits : public WindowTest, public ::testing::WithParamInterface<BoardUnitCase> {
 protected:
  std::size_t samples(const SensorPtr& sensor) { return win->history(sensor).value.size(); }

  ScratchFolder folder;
};

TEST_P(UnknownUnits, NoReadingIsStoredUnderAUnitItIsNotIn) {
  const BoardUnitCase& c = GetParam();
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/units/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  TempSettings settings;
  settings.write(R"({"language": "en", "mqtt": {"host": "127.0.0.1", "port": )" + std::to_string(broker.port()) +
                 R"(, "topic": "lab/units"}})");

  ZamrelBoardSimOptions options;
  options.units = c.units;
  options.units_as_written = true;
  options.rate_hz = 100;
  auto board = start_board(options);
  make_app({board->device_path()});
  auto w = win->widgets();
  scan_and_wait();

  // Discovery: both sensors registered, each with its unit as written.
  const SensorPtr voltage = win->voltage_sensor();
  const SensorPtr current = win->current_sensor();
  ASSERT_TRUE(voltage && current);
  EXPECT_EQ(win->units(voltage), c.voltage.registered);
  EXPECT_EQ(win->units(current), c.current.registered);
  const QStringList said = win->messages();
  for (const auto& [type, sensor] : {std::pair{"Voltage", c.voltage}, std::pair{"Current", c.current}}) {
    const QString warning = QStringLiteral("[WARNING] %1 sensor of B7E2 on %2 reports in an unknown unit")
                                .arg(type, QString::fromStdString(board->device_path()));
    const bool warned = std::any_of(said.begin(), said.end(), [&](const QString& l) { return l.startsWith(warning); });
    EXPECT_EQ(warned, !sensor.stored.has_value()) << type;
  }

  // A run: what is known becomes samples, what is not only says so.
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  auto shown = [&](QLabel* value, const BoardSensorUnit& unit) {
    return unit.stored ? !value->text().isEmpty() && value->text() != "--" : value->text() == "unit unknown";
  };
  ASSERT_TRUE(wait_until(
      [&] {
        return shown(w.voltage_value_label, c.voltage) && shown(w.current_value_label, c.current) &&
               (!c.voltage.stored || samples(voltage) >= 30) && (!c.current.stored || samples(current) >= 30);
      },
      20000))
      << w.voltage_value_label->text().toStdString() << " / " << w.current_value_label->text().toStdString();
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());

  for (const auto& [sensor, unit] : {std::pair{voltage, c.voltage}, std::pair{current, c.current}}) {
    const DataHistory h = win->history(sensor);
    if (!unit.stored) {
      EXPECT_EQ(h.value.size(), 0u) << sensor->uid;
      continue;
    }
    ASSERT_GE(h.value.size(), 30u) << sensor->uid;
    for (double v : h.value) ASSERT_NEAR(v, *unit.stored, *unit.stored * 0.05) << sensor->uid;
  }
  if (c.voltage.stored) {
    EXPECT_NEAR(w.voltage_value_label->text().toDouble(), c.units.empty() || c.units[0] != "mv" ? 3.30 : 3300, 50)
        << w.voltage_value_label->text().toStdString();
  }

  // The workbook: a row per voltage sample, and no number of an unknown unit.
  const std::string path = folder.file("run.xlsx");
  win->dialogs().save_answer = QString::fromStdString(path);
  w.export_btn->click();
  const auto sheets = read_xlsx(path);
  // The board's table, then the run's facts.
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1].name, "Run");
  const nlohmann::json& rows = sheets[0].rows;
  EXPECT_EQ(rows.size(), samples(voltage) + 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_NEAR(rows[r][1].get<double>(), 3.30, 0.2) << "row " << r;
    if (c.current.stored) {
      ASSERT_NEAR(rows[r][2].get<double>(), 120, 12) << "row " << r;
    } else {
      ASSERT_TRUE(rows[r][2].is_null()) << "row " << r;
    }
  }

  // MQTT: every stored sample is published, nothing of an unknown unit.
  ASSERT_TRUE(subscriber.wait_for(
      [](const std::vector<MqttSubscriber::Message>& messages) {
        return std::any_of(messages.begin(), messages.end(), [](const MqttSubscriber::Message& m) {
          return m.topic == "lab/units/status" && nlohmann::json::parse(m.payload).value("state", "") == "offline";
        });
      },
      30));
  std::map<std::string, std::size_t> published;
  for (const auto& m : subscriber.messages()) {
    if (m.topic != "lab/units/status") ++published[m.topic];
  }
  // QoS 1 delivers at least once.
  EXPECT_GE(published["lab/units/B7E2/Voltage"], c.voltage.stored ? samples(voltage) : 0);
  EXPECT_GE(published["lab/units/B7E2/Current"], c.current.stored ? samples(current) : 0);
  if (!c.voltage.stored) EXPECT_EQ(published["lab/units/B7E2/Voltage"], 0u);
  if (!c.current.stored) EXPECT_EQ(published["lab/units/B7E2/Current"], 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, UnknownUnits, ::testing::ValuesIn(kBoardUnitCases),
                         [](const ::testing::TestParamInfo<BoardUnitCase>& info) { return std::string(info.param.name); });

}  // namespace
