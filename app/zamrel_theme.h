#pragma once

#include <QString>

class QAbstractButton;

// The application's one fixed theme: a style sheet with semantic button
// styles. A style is one of info, success, danger, warning, primary,
// secondary, optionally followed by "-outline".
QString zamrel_style_sheet();

// Makes Arial, or the closest installed family, the application's font.
void install_fonts();

// Gives a button a semantic style; takes effect at once, also at run time.
void set_button_style(QAbstractButton* button, const QString& style);

// The style last given to the button ("" when none).
QString button_style(const QAbstractButton* button);
