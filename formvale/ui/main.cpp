// Formvale: the extrusion modeller, which builds rooms from plan polygons and hands them to Telvo.

#include <QApplication>
#include <QStringList>

#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "formvale/GeometryExport.h"
#include "formvale/ModellerTexts.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "platform/Process.h"

int main(int argc, char* argv[]) {
  using namespace telvo;
  using namespace telvo::formvale;
  QApplication App(argc, argv);
  const auto Messages = InstallQtMessageHandler();
  // The hand-over starts the Telvo that lies beside this program.
  if (!platform::ProgramExists(TelvoProgramPath())) {
    ShowMessageDlg(NotBesideTelvoText, TMsgDlgType::mtError, mbOK);
    return 1;
  }
  TForm1 Main;
  const QStringList Args = QApplication::arguments();
  if (Args.size() > 1) Main.OpenFromCommandLine(Args.at(1).toStdString());
  Main.showMaximized();
  return QApplication::exec();
}
