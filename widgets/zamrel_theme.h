#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QDialog;
class QSize;
class QVBoxLayout;
class QWidget;

// The application's one fixed theme: a style sheet with semantic button
// styles. A style is one of info, success, danger, warning, primary,
// secondary, optionally followed by "-outline".
QString zamrel_style_sheet();

// The colour behind the window's panels.
inline const char* const kWindowBackground = "#f8f9fa";

// Makes Arial, or the closest installed family, the application's font.
void install_fonts();

// Gives a button a semantic style; takes effect at once, also at run time.
void set_button_style(QAbstractButton* button, const QString& style);

// The style last given to the button ("" when none).
QString button_style(const QAbstractButton* button);

// Arial (or its stand-in) at `points`, bold when asked.
QFont app_font(int points, bool bold = false);

// Moves a dialog whose size is settled to the middle of the screen.
void center_on_screen(QWidget* dialog);

// Makes `dialog` a fixed-size modal window of its parent that deletes itself
// when closed; returns its column, with the inner margin of 20 on every side.
QVBoxLayout* make_modal_dialog(QDialog* dialog, const QString& title, const QSize& size);
