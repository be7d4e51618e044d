// Notewell: the editor of room geometry files.

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include <string>
#include <vector>

#include "core/ui/MessageDialogs.h"
#include "notewell/CommandLine.h"
#include "notewell/ui/EditorDialogs.h"
#include "notewell/ui/EditorInstance.h"
#include "notewell/ui/MDIMain.h"

// Offers the command line as one text to an editor already running, and builds a window only when
// this process is the first instance. That window opens its own arguments, then whatever text the
// receiver is handed.
int main(int argc, char* argv[]) {
  using namespace telvo::notewell;
  QApplication App(argc, argv);
  const auto Messages = telvo::InstallQtMessageHandler();

  // The file as an absolute path: the running instance may work in another folder.
  std::vector<std::string> Arguments;
  const QStringList Args = QApplication::arguments();
  for (qsizetype I = 1; I < Args.size(); ++I) {
    QString A = Args.at(I);
    // Started in /rooms, Hall.Par becomes /rooms/Hall.Par if it exists there; a missing file and
    // later arguments stay as typed.
    if (I == 1 && !A.isEmpty() && QFileInfo::exists(A)) A = QFileInfo(A).absoluteFilePath();
    Arguments.push_back(A.toStdString());
  }

  TEditorInstance Instance;
  const std::string Text = HandOverCommandLine(Args.value(0).toStdString(), Arguments);
  if (Instance.Start(Text, EditorServerName()) != TEditorInstance::TStart::FirstInstance) return 0;

  // Declared before Main, which gets its address, so that it is destroyed after Main.
  TArrayDialogForm ArrayDialog;
  TMDIMain Main(&ArrayDialog);
  Instance.SetReceiver([&Main](const std::string& Received) { Main.OpenFromCommandLine(Received); });
  Main.show();
  Main.OpenStartupArguments(Arguments);
  return QApplication::exec();
}
