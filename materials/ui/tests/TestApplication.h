#pragma once
// The application object that the material window tests make for each test.

#include <QApplication>

namespace telvo::testing {

struct TApp {
  int Argc = 1;
  char Name[18] = "materials_ui_test";
  char* Argv[1] = {Name};
  QApplication App{Argc, Argv};
};

}  // namespace telvo::testing
