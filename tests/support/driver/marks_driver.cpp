/*
 * Presses the Mark button and reports both the stored marks and what the graph draws of them.
 * Entries without a line are skipped by every drawing query, so their results match each other in
 * length and order but not necessarily the indexes of marks().
 */
#include "support/driver/marks_driver.h"

#include <qcustomplot.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/zamrel_app.h"
#include "app/zamrel_mark_control.h"
#include "app/zamrel_view_control.h"

QLineEdit* ZamrelMarksDriver::note_field() const { return app().mark_control().note_field(); }
QPushButton* ZamrelMarksDriver::mark_button() const { return app().mark_control().mark_btn(); }

void ZamrelMarksDriver::press_mark() { mark_button()->click(); }

std::vector<ZamrelMark> ZamrelMarksDriver::marks() const { return views().marks_view().marks(); }

std::size_t ZamrelMarksDriver::lines_drawn() const {
  std::size_t n = 0;
  // Three entries with the middle one null count as 2.
  for (const auto& line : views().marks_view().lines()) n += line ? 1 : 0;
  return n;
}

std::vector<QString> ZamrelMarksDriver::labels_drawn() const {
  std::vector<QString> texts;
  const auto& lines = views().marks_view().lines();
  const auto& labels = views().marks_view().labels();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A line without a label still adds an empty string, which keeps the texts in step with the
    // lines.
    if (lines[k]) texts.push_back(labels[k] ? labels[k]->text() : QString());
  }
  return texts;
}

std::vector<double> ZamrelMarksDriver::line_times() const {
  std::vector<double> times;
  for (const auto& line : views().marks_view().lines()) {
    if (line) times.push_back(line->point1->coords().x());
  }
  return times;
}
