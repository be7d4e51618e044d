// Telvo: the room-acoustics program.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "audio/ui/PlayWin.h"
#include "core/ui/MessageDialogs.h"
#include "platform/MemoryReuse.h"
#include "report/ui/ReportPrinter.h"
#include "shell/BugWindow.h"
#include "shell/InstanceHandOver.h"
#include "shell/MainWindow.h"
#include "shell/StartUp.h"

int main(int argc, char* argv[]) {
  using namespace telvo;
  platform::KeepFreedMemoryForReuse();
  // Exceptions that escape an event handler go to the bug window.
  TTelvoApplication App(argc, argv);
  InstallQtMessageHandler();
  ProgramStartUp();
  InstallPlayerWindow();
  InstallReportPrinting();

  // One instance per room: the command-line room goes to the instance that holds it (and this
  // start ends), or to this one's own receiver once the main window runs.
  TInstanceHandOver HandOver;
  SetProgramHandOver(&HandOver);
  if (!parseStartupRoomArgument(HandOver, QApplication::arguments())) return 0;

  auto MainWindow = std::make_unique<TMainForm>();
  // A later room change that finds its room held by another instance hands it over and ends
  // this one at once.
  HandOver.EndProcess = [Window = MainWindow.get()] {
    try {
      Window->Bugs->SaveNow();
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s\n", E.what());
    }
    std::fflush(nullptr);
    std::_Exit(0);
  };
  MainWindow->show();
  const int Result = QApplication::exec();
  MainWindow.reset();
  SetProgramHandOver(nullptr);
  return Result;
}
