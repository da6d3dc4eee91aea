/*
 * Turns the figures of a measured stretch into text, as rows of table cells or as log lines. Both
 * forms take their numbers from cells(), which formats them with their units and puts a dash where
 * the summary has no figure, so table and log agree. For a list of boards, `named` decides the
 * form: without it only the first board is shown, with it each board adds a pair of columns to the
 * table or its own captioned lines to the log.
 */
#include "views/zamrel_stretch_report.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sensors/zamrel_stored_units.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_board_line.h"

namespace {

constexpr int kTimeDecimals = 3;
constexpr int kVoltDecimals = 4;
constexpr int kMilliampDecimals = 3;
// Significant digits, unlike the three constants above, which are digits after the decimal point.
constexpr int kIntegralDigits = 5;
const QString kMissing = QStringLiteral("\u2013");

QString text(const char* key) { return QString::fromStdString(get_text(key)); }

QString with_unit(double value, int decimals, const char* unit) {
  return format_quantity(value, decimals, QString::fromLatin1(unit));
}

// Charges and energies range from microjoules to kilojoules: five
// significant digits.
QString with_unit_significant(double value, const char* unit) {
  // Zero and non-finite values keep these 4 decimals, since their logarithm gives no magnitude
  // that could be cast to int.
  int decimals = kIntegralDigits - 1;
  if (std::isfinite(value) && value != 0) {
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // 421.05 has magnitude 2 and gets 4 - 2 = 2 decimals; 0.11696 has magnitude -1 and gets 5.
    // From 10000 upwards no decimals are left, and the lower bound stops the count going negative;
    // tiny values stop at 12.
    decimals = std::clamp(kIntegralDigits - 1 - magnitude, 0, 12);
  }
  return format_quantity(value, decimals, kIntegralDigits - 1, QString::fromLatin1(unit));
}

// One line's figures as cells: count, mean, min, max, p-p, σ.
struct LineCells {
  QString count, mean, minimum, maximum, peak_to_peak, std_dev;
};

// A line without statistics counts 0 samples and shows dashes for the rest. The standard deviation
// is optional by itself, so it can be a dash beside a valid mean.
LineCells line_cells(const std::optional<ZamrelLineStats>& stats, ZamrelSensorKind sensor_type, int decimals) {
  const char* unit = stored_unit(sensor_type);
  auto value = [&](double v) { return with_unit(v, decimals, unit); };
  if (!stats) return {QStringLiteral("0"), kMissing, kMissing, kMissing, kMissing, kMissing};
  return {QString::number(static_cast<qulonglong>(stats->count)), value(stats->mean), value(stats->minimum),
          value(stats->maximum), value(stats->peak_to_peak()), stats->std_dev ? value(*stats->std_dev) : kMissing};
}

struct Cells {
  QString start, end, duration;
  LineCells voltage, current;
  // These start as dashes and are overwritten only where the summary has the figure. Both units of
  // a charge, or of an energy, are set together, so testing one tells about the other.
  QString millicoulombs = kMissing, milliamp_hours = kMissing, millijoules = kMissing, milliwatt_hours = kMissing;
  QString mean_power = kMissing;
};

Cells cells(const ZamrelStretchSummary& s) {
  Cells c;
  c.start = with_unit(s.start, kTimeDecimals, "s");
  c.end = with_unit(s.end, kTimeDecimals, "s");
  c.duration = with_unit(s.duration(), kTimeDecimals, "s");
  c.voltage = line_cells(s.voltage, ZamrelSensorKind::voltage, kVoltDecimals);
  c.current = line_cells(s.current, ZamrelSensorKind::current, kMilliampDecimals);
  if (s.charge) {
    c.millicoulombs = with_unit_significant(s.charge->millicoulombs, "mC");
    c.milliamp_hours = with_unit_significant(s.charge->milliamp_hours, "mAh");
  }
  if (s.energy) {
    c.millijoules = with_unit_significant(s.energy->millijoules, "mJ");
    c.milliwatt_hours = with_unit_significant(s.energy->milliwatt_hours, "mWh");
  }
  if (const std::optional<double> power = s.mean_power_mw()) c.mean_power = with_unit_significant(*power, "mW");
  return c;
}

// In a right-to-left log line the bidirectional algorithm splits "4.4534 V"
// between Hebrew words into a number and a unit placed apart, and runs such
// as "5971.2 mJ, 1.6587 mWh" across the comma, so that a number is read
// beside another's unit. Each value with its unit becomes an isolate of its
// own, left to right.
QString isolated(const QString& value) {
  // The dash has to stay bare, because integral_log compares against kMissing to decide whether a
  // second value follows; wrapped, a missing charge would be logged as two dashes.
  if (value == kMissing || value == out_of_range_text()) return value;
  return QChar(0x2066) + value + QChar(0x2069);
}

// The count is left out: it carries no unit that could be parted from it.
void isolate_values(LineCells& l) {
  for (QString* v : {&l.mean, &l.minimum, &l.maximum, &l.peak_to_peak, &l.std_dev}) *v = isolated(*v);
}

void isolate_values(Cells& c) {
  for (QString* v : {&c.start, &c.end, &c.duration, &c.millicoulombs, &c.milliamp_hours, &c.millijoules,
                     &c.milliwatt_hours, &c.mean_power}) {
    *v = isolated(*v);
  }
  isolate_values(c.voltage);
  isolate_values(c.current);
}

std::string line_log(const char* key, const LineCells& l) {
  const QString sep = QStringLiteral(", ");
  const QString line = text(key) + QStringLiteral(": ") + text("stretch_samples") + QLatin1Char(' ') + l.count + sep +
                       text("stretch_mean") + QLatin1Char(' ') + l.mean + sep + text("stretch_min") + QLatin1Char(' ') +
                       l.minimum + sep + text("stretch_max") + QLatin1Char(' ') + l.maximum + sep + text("stretch_p2p") +
                       QLatin1Char(' ') + l.peak_to_peak + sep + text("stretch_sigma") + QLatin1Char(' ') + l.std_dev;
  return line.toStdString();
}

// "Charge: 421.05 mC, 0.11696 mAh", or "Charge: –".
std::string integral_log(const char* key, const QString& first, const QString& second) {
  QString line = text(key) + QStringLiteral(": ") + first;
  // The first value stands for both, as cells() fills them as a pair.
  if (first != kMissing) line += QStringLiteral(", ") + second;
  return line.toStdString();
}

}  // namespace

// Rows differ in length. In the charge and energy rows the two value cells are two units of one
// figure, not voltage and current as the heading row says for the rows under it.
std::vector<QStringList> stretch_table_rows(const ZamrelStretchSummary& summary) {
  const Cells c = cells(summary);
  return {
      {text("stretch"), c.start + QStringLiteral(" \u2013 ") + c.end},
      {text("stretch_duration"), c.duration},
      {QString(), text("stretch_voltage"), text("stretch_current")},
      {text("stretch_samples"), c.voltage.count, c.current.count},
      {text("stretch_mean"), c.voltage.mean, c.current.mean},
      {text("stretch_min"), c.voltage.minimum, c.current.minimum},
      {text("stretch_max"), c.voltage.maximum, c.current.maximum},
      {text("stretch_p2p"), c.voltage.peak_to_peak, c.current.peak_to_peak},
      {text("stretch_sigma"), c.voltage.std_dev, c.current.std_dev},
      {text("stretch_charge"), c.millicoulombs, c.milliamp_hours},
      {text("stretch_energy"), c.millijoules, c.milliwatt_hours},
      {text("stretch_power"), c.mean_power},
  };
}

// The start, end and duration are taken from the first board only, so the boards are expected to
// share one stretch. An empty list gives no rows.
std::vector<QStringList> stretch_table_rows(const std::vector<ZamrelBoardStretch>& boards, bool named) {
  if (boards.empty()) return {};
  if (!named) return stretch_table_rows(boards.front().summary);
  const Cells first = cells(boards.front().summary);
  std::vector<QStringList> rows = {
      {text("stretch"), first.start + QStringLiteral(" \u2013 ") + first.end},
      {text("stretch_duration"), first.duration},
      {QString()},
      {QString()},
      {text("stretch_samples")},
      {text("stretch_mean")},
      {text("stretch_min")},
      {text("stretch_max")},
      {text("stretch_p2p")},
      {text("stretch_sigma")},
      {text("stretch_charge")},
      {text("stretch_energy")},
      {text("stretch_power")},
  };
  // The row numbers below follow the order of the list above; a row inserted there shifts them
  // all. Every board appends exactly two cells to rows 2 to 12, with an empty one after the
  // caption and the mean power, so board k, counted from 0, fills columns 2k + 1 and 2k + 2.
  for (const ZamrelBoardStretch& board : boards) {
    const Cells c = cells(board.summary);
    rows[2] << QString::fromStdString(board.caption) << QString();
    rows[3] << text("stretch_voltage") << text("stretch_current");
    rows[4] << c.voltage.count << c.current.count;
    rows[5] << c.voltage.mean << c.current.mean;
    rows[6] << c.voltage.minimum << c.current.minimum;
    rows[7] << c.voltage.maximum << c.current.maximum;
    rows[8] << c.voltage.peak_to_peak << c.current.peak_to_peak;
    rows[9] << c.voltage.std_dev << c.current.std_dev;
    rows[10] << c.millicoulombs << c.milliamp_hours;
    rows[11] << c.millijoules << c.milliwatt_hours;
    rows[12] << c.mean_power << QString();
  }
  return rows;
}

// With `named`, the result is one stretch line and then five lines for each board: three boards
// give 1 + 3 * 5 = 16 lines.
std::vector<std::string> stretch_log_lines(const std::vector<ZamrelBoardStretch>& boards, bool named) {
  if (boards.empty()) return {};
  if (!named) return stretch_log_lines(boards.front().summary);
  std::vector<std::string> lines;
  for (const ZamrelBoardStretch& board : boards) {
    std::vector<std::string> own = stretch_log_lines(board.summary);
    // The stretch's own line is the same for every board: it comes once.
    if (lines.empty()) lines.push_back(own.front());
    // Starts at 1 because own[0] is the stretch line, which is already in the list or was dropped
    // as a repeat.
    for (std::size_t k = 1; k < own.size(); ++k) lines.push_back(line_naming_board(board.caption, own[k]));
  }
  return lines;
}

std::vector<std::string> stretch_log_lines(const ZamrelStretchSummary& summary) {
  Cells c = cells(summary);
  // Done on the separate values, before they are joined into sentences. The table rows are not
  // treated this way.
  if (current_language == "he") isolate_values(c);
  const QString stretch = text("stretch") + QStringLiteral(": ") + c.start + QStringLiteral(" \u2013 ") + c.end +
                          QStringLiteral(", ") + text("stretch_duration") + QLatin1Char(' ') + c.duration;
  // The stretch line must stay first, since the overload for several boards takes the front as the
  // shared line and captions everything after it.
  return {stretch.toStdString(), line_log("stretch_voltage", c.voltage), line_log("stretch_current", c.current),
          integral_log("stretch_charge", c.millicoulombs, c.milliamp_hours),
          integral_log("stretch_energy", c.millijoules, c.milliwatt_hours),
          (text("stretch_power") + QStringLiteral(": ") + c.mean_power).toStdString()};
}
