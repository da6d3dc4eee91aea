#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <clocale>

#include "widgets/zamrel_theme.h"

// Runs the registered benchmarks under an application object made the way
// the program makes it; offscreen unless a display is chosen.
inline int run_window_benchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
