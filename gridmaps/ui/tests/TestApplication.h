#pragma once
// One application for the life of a test of the grid windows, made before the windows.

#include <QApplication>

namespace telvo::testing {

struct TGridTestApplication {
  int Argc = 1;
  char Name[18] = "gridmaps_ui_tests";
  char* Argv[1] = {Name};
  QApplication App{Argc, Argv};
  // Events a test's clicks left queued would reach the next test's application, whose input
  // devices are new: they are handled while this one still lives.
  ~TGridTestApplication() { QApplication::processEvents(); }
};

}  // namespace telvo::testing
