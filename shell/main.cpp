// Telvo: the room-acoustics program.

#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/ui/MessageDialogs.h"
#include "shell/BugWindow.h"
#include "shell/InstanceHandOver.h"
#include "shell/StartUp.h"

int main(int argc, char* argv[]) {
  using namespace telvo;
  TTelvoApplication App(argc, argv);
  InstallQtMessageHandler();
  ProgramStartUp();

  // One instance per room: a start on a room that another instance holds hands it over and ends.
  TInstanceHandOver HandOver;
  SetProgramHandOver(&HandOver);
  if (!parseStartupRoomArgument(HandOver, QApplication::arguments())) return 0;

  // Not yet: the main window (TMainForm), which opens the handed-over rooms in OnHandOver.
  QMainWindow MainWindow;
  MainWindow.setWindowTitle(QStringLiteral("TELVO"));
  auto* Bugs = new TBugWindowHost(&MainWindow);
  HandOver.OnHandOver = [&MainWindow](const std::string&) {
    MainWindow.showNormal();
    MainWindow.raise();
    MainWindow.activateWindow();
  };
  // A later room change that finds its room held elsewhere ends this process at once.
  HandOver.EndProcess = [Bugs] {
    try {
      Bugs->SaveNow();
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s\n", E.what());
    }
    std::fflush(nullptr);
    std::_Exit(0);
  };
  MainWindow.resize(1024, 720);
  MainWindow.show();
  return QApplication::exec();
}
