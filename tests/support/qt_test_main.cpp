#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "widgets/zamrel_theme.h"

// Widget tests need one application object for the whole process, made the
// way the program makes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Widget tests never need a screen; what a person sees is checked apart.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  return RUN_ALL_TESTS();
}
