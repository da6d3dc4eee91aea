/*
 * Turns tick positions into label texts of one shared precision. Fixed-point is tried first, with
 * more and more decimals until each label reads back close enough to its tick. If a label is then
 * too long, exponent notation is tried the same way. The ticker class only forwards to this
 * function.
 */
#include "plot/zamrel_axis_ticker.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

QVector<QString> labels_in(const QVector<double>& ticks, char format, int decimals) {
  QVector<QString> labels;
  labels.reserve(ticks.size());
  for (double t : ticks) {
    QString label = QString::number(t, format, decimals);
    // A tick a rounding error below zero is zero, without a sign.
    if (label.startsWith('-') && label.mid(1).toDouble() == 0.0) label.remove(0, 1);
    labels.push_back(label);
  }
  return labels;
}

bool exact_enough(const QVector<double>& ticks, const QVector<QString>& labels, double tolerance) {
  for (int k = 0; k < ticks.size(); ++k) {
    if (std::abs(labels[k].toDouble() - ticks[k]) > tolerance) return false;
  }
  return true;
}

bool fit(const QVector<QString>& labels) {
  return std::all_of(labels.begin(), labels.end(),
                     [](const QString& l) { return l.size() <= ZamrelAxisTicker::kMaxTickChars; });
}

}  // namespace

QVector<QString> shared_decimal_labels(const QVector<double>& ticks) {
  if (ticks.isEmpty()) return {};
  double step = 0, largest = 0;
  for (int k = 0; k < ticks.size(); ++k) {
    largest = std::max(largest, std::abs(ticks[k]));
    // Equal neighbours are skipped, since a gap of 0 would say nothing about the spacing.
    if (k > 0 && ticks[k] != ticks[k - 1]) {
      const double gap = std::abs(ticks[k] - ticks[k - 1]);
      step = step == 0 ? gap : std::min(step, gap);
    }
  }
  // A label may be off its tick by a thousandth of the spacing.
  const double tolerance = step > 0 ? step * 1e-3 : std::max(largest * 1e-9, 1e-300);
  // Ticks 0, 0.25, 0.5 have a tolerance of 0.00025: one decimal is off by 0.05 at 0.25, two are
  // exact, so the loop stops at 2.
  QVector<QString> labels;
  for (int decimals = 0; decimals <= 12; ++decimals) {
    labels = labels_in(ticks, 'f', decimals);
    if (exact_enough(ticks, labels, tolerance)) break;
  }
  // A finite label with 12 decimals has at least 14 characters, so a loop that ran out without a
  // match goes on to exponents.
  if (fit(labels)) return labels;
  for (int decimals = 0; decimals <= 6; ++decimals) {
    labels = labels_in(ticks, 'e', decimals);
    if (exact_enough(ticks, labels, tolerance)) break;
  }
  return labels;
}

QVector<QString> ZamrelAxisTicker::createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) {
  return shared_decimal_labels(ticks);
}

// Both samples are kMaxTickChars long; change them together with it.
int widest_tick_label(const QFont& font) {
  const QFontMetrics metrics(font);
  return std::max(metrics.horizontalAdvance(QStringLiteral("-8888.888")),
                  metrics.horizontalAdvance(QStringLiteral("-8.88e+88")));
}
