/*
 * Sends synthetic Qt mouse and wheel events to a plot canvas and checks what ZamrelCanvasMouse
 * makes of them. The fixture lays the canvas out, hooks a counter to the canvas's own mouse
 * signals, and offers handlers that append what they receive to one list. A test installs the
 * watcher first and then sends events. Delivery is synchronous, so the list and the counter can be
 * read right after the last send. The counter has to stay at zero, with handlers or without.
 */
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "plot/zamrel_canvas_mouse.h"

namespace {

struct Seen {
  std::string handler;
  ZamrelPlotEvent event;
};

class CanvasMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas.resize(500, 300);
    canvas.replot(QCustomPlot::rpImmediateRefresh);  // lays the axes out
    // Taken after the replot, because the axis rectangle has its final place only once the layout
    // has run.
    inside = canvas.axisRect()->rect().center();
    // Every way the canvas would react to the mouse on its own.
    for (auto signal : {&QCustomPlot::mousePress, &QCustomPlot::mouseRelease, &QCustomPlot::mouseMove,
                        &QCustomPlot::mouseDoubleClick}) {
      QObject::connect(&canvas, signal, [this](QMouseEvent*) { ++canvas_saw; });
    }
    // Connected apart from the loop above, whose list needs signals of one type; this one carries
    // a QWheelEvent.
    QObject::connect(&canvas, &QCustomPlot::mouseWheel, [this](QWheelEvent*) { ++canvas_saw; });
  }
  ZamrelCanvasMouse::Handler record(const char* name) {
    // The name is captured as a pointer, so it has to outlive the watcher; the string literals
    // passed in watch() do.
    return [this, name](const ZamrelPlotEvent& event) { seen.push_back({name, event}); };
  }
  void watch() {
    new ZamrelCanvasMouse(&canvas, &owner,
                          {record("press"), record("release"), record("move"), record("wheel"), record("double")});
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, canvas.mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&canvas, &event);
  }
  // The angle is in eighths of a degree, 120 to a usual wheel notch, so -240 is expected as -2.0
  // steps and 60 as 0.5.
  void wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &event);
  }

  QCustomPlot canvas;
  QObject owner;
  QPointF inside;
  int canvas_saw = 0;
  std::vector<Seen> seen;
};

TEST_F(CanvasMouse, EveryEventReachesItsHandlerAndNoneTheCanvas) {
  watch();
  const QPointF margin(2, 2);  // outside the data area of the axes
  // A right-button drag with Ctrl; a hover move with no button between.
  mouse(QEvent::MouseButtonPress, inside, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
  mouse(QEvent::MouseMove, inside + QPointF(30, -4), Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, inside + QPointF(30, -4), Qt::RightButton, Qt::NoButton);
  // Has no row in the expected table: a move with no button held reaches no handler here.
  mouse(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
  // A double click, as Qt delivers it, in the margin.
  mouse(QEvent::MouseButtonPress, margin, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, margin, Qt::LeftButton, Qt::NoButton);
  // This one event gives two rows, "press" and then "double", both with Shift. With the hover move
  // giving none, ten events sent still make ten rows.
  mouse(QEvent::MouseButtonDblClick, margin, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseButtonRelease, margin, Qt::LeftButton, Qt::NoButton);
  // Two notches towards the user with Ctrl, half a notch away without.
  wheel(inside, -240, Qt::ControlModifier);
  wheel(margin, 60);

  struct Expected {
    const char* handler;
    // 1 for left, 3 for right, 0 for moves and wheel turns, where a held button shows only in the
    // next field.
    int button;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers modifiers;
    QPointF at;
    bool inaxes;
    double wheel_steps;
  };
  const Expected expected[] = {
      {"press", 3, Qt::RightButton, Qt::ControlModifier, inside, true, 0},
      {"move", 0, Qt::RightButton, Qt::ControlModifier, inside + QPointF(30, -4), true, 0},
      {"release", 3, Qt::NoButton, Qt::NoModifier, inside + QPointF(30, -4), true, 0},
      {"press", 1, Qt::LeftButton, Qt::NoModifier, margin, false, 0},
      {"release", 1, Qt::NoButton, Qt::NoModifier, margin, false, 0},
      {"press", 1, Qt::LeftButton, Qt::ShiftModifier, margin, false, 0},
      {"double", 1, Qt::LeftButton, Qt::ShiftModifier, margin, false, 0},
      {"release", 1, Qt::NoButton, Qt::NoModifier, margin, false, 0},
      {"wheel", 0, Qt::NoButton, Qt::ControlModifier, inside, true, -2.0},
      {"wheel", 0, Qt::NoButton, Qt::NoModifier, margin, false, 0.5},
  };
  // Stops the test on a mismatch, since the loop indexes the table by positions in the recorded
  // list.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t k = 0; k < seen.size(); ++k) {
    const ZamrelPlotEvent& got = seen[k].event;
    const Expected& want = expected[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(seen[k].handler, want.handler);
    EXPECT_EQ(got.button, want.button);
    EXPECT_EQ(got.held, want.held);
    EXPECT_EQ(got.modifiers, want.modifiers);
    // Fatal as well, because both coordinates are dereferenced on the next line.
    ASSERT_TRUE(got.x && got.y);
    EXPECT_EQ(QPointF(*got.x, *got.y), want.at);
    EXPECT_EQ(got.inaxes, want.inaxes ? canvas.axisRect() : nullptr);
    EXPECT_EQ(got.wheel_steps, want.wheel_steps);
  }
  EXPECT_EQ(canvas_saw, 0);
}

TEST_F(CanvasMouse, EventsWithoutAHandlerStillKeepOffTheCanvas) {
  // No handler is given, so a press, drag, release, double click and wheel turn have nowhere to go
  // and must still not reach the canvas.
  new ZamrelCanvasMouse(&canvas, &owner, {});
  mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, inside + QPointF(40, 0), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, inside + QPointF(40, 0), Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
  wheel(inside, 120);
  EXPECT_EQ(canvas_saw, 0);
}

}  // namespace
