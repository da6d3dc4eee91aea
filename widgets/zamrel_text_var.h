#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

// A changeable text shown by a label: setting it updates the label.
class ZamrelTextVar {
 public:
  explicit ZamrelTextVar(QString initial = {}) : value_(std::move(initial)) {}

  void bind(QLabel* label) {
    label_ = label;
    label_->setText(value_);
  }
  void set(const QString& value) {
    value_ = value;
    if (label_) label_->setText(value_);
  }
  const QString& get() const { return value_; }

 private:
  QString value_;
  QPointer<QLabel> label_;
};
