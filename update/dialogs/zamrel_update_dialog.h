#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Offers a newer release: its version, the running version, the release
// notes and a button that hands the download address to the browser. Every
// text from the feed is shown as plain text. Deletes itself when closed.
class ZamrelUpdateDialog : public QDialog {
 public:
  // `open_address` is called after the dialog has closed, and only for an
  // http: or https: address.
  ZamrelUpdateDialog(QWidget* parent, const QString& new_version, const QString& release_notes,
                     const QString& download_url, std::function<void(const QString&)> open_address);

  QLabel* new_version_label = nullptr;
  QLabel* current_version_label = nullptr;
  QLabel* whats_new_label = nullptr;
  QPlainTextEdit* notes_text = nullptr;
  QPushButton* download_btn = nullptr;
  QPushButton* later_btn = nullptr;

 private:
  void _download();

  QString download_url_;
  std::function<void(const QString&)> open_address_;
};
