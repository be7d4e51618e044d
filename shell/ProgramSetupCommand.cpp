// "Program setup" (and "Set graphics options", which opens it at its graphics page): the windows
// that show set-up values close before, and a changed decimal separator or GIF option takes
// effect after.

#include <QMdiSubWindow>
#include <QPointer>

#include <vector>

#include "calc/ui/RoomSetupDlg.h"
#include "core/MessageDlg.h"
#include "gridmaps/ui/DefineGridWindow.h"
#include "measurement/ui/SweepForm.h"
#include "room/RoomModel.h"
#include "setup/GifFilm.h"
#include "setup/ProgramSetup.h"
#include "shell/DefaultSettingsDlg.h"
#include "shell/MainWindow.h"
#include "shell/StartUp.h"
#include "sources/ui/SourceListDlg.h"

namespace telvo {

namespace {

// Closes the children for which Pick holds, the last first.
template <typename Pick>
void CloseChildren(QMdiArea* Area, Pick Picked) {
  const QList<QMdiSubWindow*> Subs = Area->subWindowList();
  for (qsizetype I = Subs.size() - 1; I >= 0; --I)
    if (Picked(Subs[I]->widget())) Subs[I]->close();
}

}  // namespace

void TMainForm::DefaultSettingsClick(bool GraphicsPage) {
  if (RoomAssigned) {
    for (QMdiSubWindow* Sub : MdiArea->subWindowList())
      if (qobject_cast<TSourceListDlg*>(Sub->widget())) {
        Sub->close();
        break;
      }
  }
  QPointer<TDefaultSettingsDlg> Dlg = new TDefaultSettingsDlg(this);
  if (GraphicsPage) Dlg->ShowPage("Graphics exchange");
  CloseChildren(MdiArea, [](QWidget* W) {
    return qobject_cast<TDefineGridForm*>(W) || qobject_cast<TRoomSetupTabbedNotebookDlg*>(W);
  });
  const char16_t Old = SetupParameters.ProgramDecimalSeperator;
  Dlg->exec();
  delete Dlg;
  const char16_t New = SetupParameters.ProgramDecimalSeperator;
  if (New != Old) {
    CloseChildren(MdiArea, [](QWidget*) { return true; });
    if (New != u'*') {
      ApplyDecimalSeparator();
      ApplyProgramNumberLocale();
    }
    if (Old != u'*')
      SignalBeep("Display setting has been changed (decimal seperator) - closing all windows!");
  }
  if (!SameGifParameters(CurrentAnimatedGifParameters, SetupParameters.AnimatedGifParameters))
    SaveGIFAnimationandbeginnew1Click();
  CloseChildren(MdiArea, [](QWidget* W) { return qobject_cast<TSweepForm*>(W) != nullptr; });
}

}  // namespace telvo
