#include "widgets/zamrel_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

struct Swatch {
  const char* name;
  const char* colour;
  const char* hover;
};

// Colours chosen for contrast on a light window, one per semantic style.
constexpr Swatch kSwatches[] = {
    {"info", "#17a2b8", "#138496"},    {"success", "#28a745", "#218838"}, {"danger", "#dc3545", "#c82333"},
    {"warning", "#f0ad4e", "#ec971f"}, {"primary", "#2c7be5", "#1a68d1"}, {"secondary", "#6c757d", "#5a6268"},
};

const char* kStyleProperty = "zamrelStyle";

}  // namespace

void install_fonts() {
  // Arial is not on every system; these have the same metrics, then Hebrew
  // and the symbols at the start of some texts.
  QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                                       QStringLiteral("Noto Color Emoji")});
  QFont font(QStringLiteral("Arial"), 10);
  QApplication::setFont(font);
}

QString zamrel_style_sheet() {
  QString css = QStringLiteral("QMainWindow, QDialog { background: %1; }\n").arg(QLatin1String(kWindowBackground));
  css += QStringLiteral(
      "QGroupBox { border: 1px solid #ced4da; border-radius: 4px; margin-top: 14px; padding-top: 4px; }\n"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: #343a40; }\n"
      // Plain buttons (message boxes, dialogs) have a visible frame; the
      // semantic styles below colour the toolbar's. Every button keeps a 2 px
      // border, so the focus mark changes its colour, not its size.
      "QPushButton { border: 2px solid #adb5bd; border-radius: 4px; padding: 4px 6px; background: #ffffff;"
      " color: #212529; min-width: 60px; }\n"
      "QPushButton:hover { background: #e9ecef; }\n"
      "QPushButton:pressed { background: #dee2e6; }\n"
      "ZamrelSampleTable { background: white; qproperty-gridColor: #dee2e6; selection-background-color: #2c7be5; }\n"
      "QHeaderView::section { background: #e9ecef; border: none; border-right: 1px solid #ced4da; padding: 3px; }\n"
      "QPlainTextEdit { background: white; border: 1px solid #ced4da; }\n");
  for (const Swatch& s : kSwatches) {
    css += QStringLiteral(
               "QPushButton[zamrelStyle=\"%1\"] { background: %2; border-color: %2; color: white; }\n"
               "QPushButton[zamrelStyle=\"%1\"]:hover { background: %3; border-color: %3; }\n"
               "QPushButton[zamrelStyle=\"%1-outline\"] { background: transparent; border-color: %2; color: %2; }\n"
               "QPushButton[zamrelStyle=\"%1-outline\"]:hover { background: %2; color: white; }\n")
               .arg(QLatin1String(s.name), QLatin1String(s.colour), QLatin1String(s.hover));
  }
  // Last, so that they win over the semantic styles and their hover.
  css += QStringLiteral(
      "QPushButton:disabled, QPushButton[zamrelStyle]:disabled { color: #f8f9fa; background: #adb5bd;"
      " border-color: #adb5bd; }\n"
      "QPushButton:focus, QPushButton[zamrelStyle]:focus { border-color: #212529; }\n");
  return css;
}

void set_button_style(QAbstractButton* button, const QString& style) {
  button->setProperty(kStyleProperty, style);
  // Property selectors are matched at polish time only.
  button->style()->unpolish(button);
  button->style()->polish(button);
  button->update();
}

QString button_style(const QAbstractButton* button) { return button->property(kStyleProperty).toString(); }

QFont app_font(int points, bool bold) {
  QFont font(QStringLiteral("Arial"), points);
  font.setBold(bold);
  return font;
}

void center_on_screen(QWidget* dialog) {
  const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  dialog->move(area.width() / 2 - dialog->width() / 2, area.height() / 2 - dialog->height() / 2);
}

QVBoxLayout* make_modal_dialog(QDialog* dialog, const QString& title, const QSize& size) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setWindowTitle(title);
  dialog->setFixedSize(size);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  return column;
}
