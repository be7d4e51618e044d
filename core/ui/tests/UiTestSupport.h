#pragma once
// What the window tests share: one application object for the whole test program, made by the
// first test that needs one; it lives until the program ends. Without a display platform named,
// the tests draw off screen. And a way to answer a modal dialog that a test opens.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "core/ui/tests/WhenModalOpens.h"

#include <functional>
#include <utility>

namespace telvo::testing {

inline void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "core_ui_tests";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

// Processes events until Pred holds; false when Ms milliseconds pass first.
template <typename P>
bool WaitFor(P Pred, int Ms = 60000) {
  QElapsedTimer T;
  T.start();
  while (!Pred()) {
    if (T.elapsed() > Ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace telvo::testing
