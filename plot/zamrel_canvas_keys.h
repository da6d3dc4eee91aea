#pragma once

#include <QObject>
#include <functional>
#include <map>

class QWidget;

// Keys of the plot canvas with a meaning of their own (Home for the whole
// history, for instance), taken while the canvas has the keyboard; a key
// without a handler goes on as if this were not there. A click gives the
// canvas the keyboard.
class ZamrelCanvasKeys : public QObject {
  Q_OBJECT

 public:
  // Lives as long as `owner`, the object whose handlers these are.
  ZamrelCanvasKeys(QWidget* canvas, QObject* owner);

  // Runs `handler` when `key` is pressed, whatever modifiers are held.
  void on(int key, std::function<void()> handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* canvas_;
  std::map<int, std::function<void()>> handlers_;
};
