#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QWidget;

// The window's fonts are Arial (or its stand-in) at a size in points.
QFont arial(int points, bool bold = false);
// A label's text colour, by name or #rrggbb.
void set_colour(QLabel* label, const QString& colour);
// A widget with outer padding on its left and right; neighbouring paddings add up.
void add_padded(QBoxLayout* layout, QWidget* widget, int left, int right, int stretch = 0);
QFrame* vertical_separator();
// The width that the widest of `texts` needs in `font`.
int widest_text(const QFont& font, const QStringList& texts);
// A labelled frame whose caption is the text of `key`.
QGroupBox* labelled_frame(const char* key);
