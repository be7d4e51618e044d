#pragma once
// What the shell tests share: one application object for the whole test program, made as the
// program makes it (a TTelvoApplication, whose event handling the bug window relies on), with
// private home, runtime, data and settings folders so that no test touches the user's own, and with no
// document or web page ever handed to the desktop.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "shell/BugWindow.h"
#include "shell/ProgramDocuments.h"

namespace telvo::testing {

// Makes the application on first use; later calls (from any test file) find it there.
inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static QTemporaryDir Root(QStringLiteral("/tmp/telvo-shell-XXXXXX"));
  for (const char* Sub : {"runtime", "data", "config", "home"}) QDir().mkpath(Root.filePath(Sub));
  QFile::setPermissions(Root.filePath("runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The user's documents folder lies below the home folder: the rooms and libraries go there.
  qputenv("HOME", QFile::encodeName(Root.filePath("home")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Root.filePath("runtime")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(Root.filePath("data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root.filePath("config")));
  static int Argc = 1;
  static char Name[] = "shell_tests";
  static char* Argv[] = {Name, nullptr};
  new TTelvoApplication(Argc, Argv);
  SetUrlOpener([](const QUrl&) { return true; });
}

// Saves W's picture as Name in the folder that TELVO_SHOTS names, for the documentation; nothing
// without it.
inline void SaveShot(QWidget* W, const QString& Name) {
  const QString Dir = qEnvironmentVariable("TELVO_SHOTS");
  if (Dir.isEmpty()) return;
  QDir().mkpath(Dir);
  W->grab().save(Dir + "/" + Name);
}

}  // namespace telvo::testing
