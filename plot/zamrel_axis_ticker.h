#pragma once

#include <qcustomplot.h>

#include <QString>
#include <QVector>

// Tick labels of one axis share one number of decimals: the fewest that tell
// every tick apart from its neighbours. Labels that would run past
// kMaxTickChars characters in fixed-point are written in exponent notation,
// so the axis can reserve a fixed width for them.
class ZamrelAxisTicker : public QCPAxisTicker {
 public:
  static constexpr int kMaxTickChars = 9;

 protected:
  QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar format_char,
                                     int precision) override;
};

// The labels for `ticks`, in order; independent of the user's locale. Pure.
QVector<QString> shared_decimal_labels(const QVector<double>& ticks);

// The widest tick label an axis with this font can show.
int widest_tick_label(const QFont& font);
