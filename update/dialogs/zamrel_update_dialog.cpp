/*
 * Builds the modal window that offers a newer release and, on request, passes its address on. The
 * version and the notes go through visible_text before display, while the download address is kept
 * as received and checked only when the button is pressed.
 */
#include "update/dialogs/zamrel_update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "sensors/zamrel_visible_text.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_texts.h"
#include "update/version.h"
#include "update/zamrel_update_feed.h"

namespace {

// A QLabel guesses the format by default, so a text like "<b>2.0</b>" would be rendered as markup
// without this setting.
QLabel* plain_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

ZamrelUpdateDialog::ZamrelUpdateDialog(QWidget* parent, const QString& new_version, const QString& release_notes,
                                       const QString& download_url, std::function<void(const QString&)> open_address)
    : QDialog(parent), download_url_(download_url), open_address_(std::move(open_address)) {
  QVBoxLayout* column = make_modal_dialog(this, get_qtext("update_available"), QSize(450, 350));

  new_version_label =
      plain_label(QString::fromStdString(format_text(get_text("new_version"), visible_text(new_version.toStdString()))));
  new_version_label->setFont(app_font(12, true));
  new_version_label->setAlignment(Qt::AlignCenter);
  column->addWidget(new_version_label);
  column->addSpacing(10);

  // APP_VERSION is a constant of the program, not feed text, so it goes in without visible_text.
  current_version_label = plain_label(QString::fromStdString(format_text(get_text("current_version"), APP_VERSION)));
  current_version_label->setAlignment(Qt::AlignCenter);
  column->addWidget(current_version_label);

  column->addSpacing(15);
  whats_new_label = plain_label(get_qtext("whats_new"));
  whats_new_label->setFont(app_font(10, true));
  // Held at the left edge: a right-to-left text would otherwise align right.
  column->addWidget(whats_new_label, 0, Qt::AlignLeft);
  column->addSpacing(5);

  notes_text = new QPlainTextEdit;
  notes_text->setPlainText(QString::fromStdString(visible_text(release_notes.toStdString(), true)));
  notes_text->setReadOnly(true);
  notes_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notes_text->setWordWrapMode(QTextOption::WordWrap);
  notes_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The stretch factor of 1 gives the notes the height the other rows leave over.
  column->addWidget(notes_text, 1);
  column->addSpacing(15);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  download_btn = new QPushButton(get_qtext("download_update"));
  set_button_style(download_btn, "success");
  later_btn = new QPushButton(get_qtext("later"));
  buttons->addWidget(download_btn);
  buttons->addSpacing(10);
  buttons->addWidget(later_btn);
  buttons->addStretch(1);
  column->addLayout(buttons);

  connect(download_btn, &QPushButton::clicked, this, [this] { _download(); });
  connect(later_btn, &QPushButton::clicked, this, &QDialog::close);
}

// The dialog closes even when the address is then rejected, and nothing is opened in that case.
void ZamrelUpdateDialog::_download() {
  // Both members are copied first because closing can lead to the dialog's deletion; after close()
  // only the local copies may be used.
  const QString address = download_url_;
  auto open_address = open_address_;
  close();
  if (!address.isEmpty() && is_web_address(address.toStdString()) && open_address) open_address(address);
}
