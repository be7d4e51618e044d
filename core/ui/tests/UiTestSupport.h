#pragma once
// What the window tests of the core share: one application object for the whole test program,
// made by the first test that needs one; it lives until the program ends. Without a display
// platform named, the tests draw off screen.

#include <QApplication>

namespace telvo::testing {

inline void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "core_ui_tests";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

}  // namespace telvo::testing
