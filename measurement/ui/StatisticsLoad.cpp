/*
 * Loads response files into their own windows and, for a set of several, builds a room around them
 * so that the results window can compare them as receivers. Data passes through files: the room is
 * written and assigned, each loaded response adds a receiver and writes its parameter lines under
 * the current job, and the results window then reads that job back. RoomBaseName, RoomAssigned,
 * the receiver list and the job number are shared with the rest of the program, so the steps must
 * keep this order.
 */
#include "measurement/ui/StatisticsLoad.h"

#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLegend>
#include <QMdiArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "assignment/RoomFiles.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "measurement/MeasuredParametersFile.h"
#include "measurement/StatisticsRoom.h"
#include "measurement/ui/ShowWaveForm.h"
#include "results/ui/ParametersWindow.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace fs = std::filesystem;

namespace telvo {

namespace {

// The main window's child area (null without a main window: the windows open on their own).
QMdiArea* MainArea() {
  QWidget* Main = MainWindowWidget();
  return Main ? Main->findChild<QMdiArea*>() : nullptr;
}

// The results window made for measured responses: no room to look at in 3-D and no receivers
// to pick by hand, before it loads.
void PrepareStatisticsResultsWindow(TParameters& R) {
  R.PageControl1->setTabVisible(TParameters::pg3D, false);
  R.ActivateReceiversPanel->hide();
  R.ActivateReceiversPanel->setEnabled(false);
  R.PageControl1->setTabText(TParameters::pgMeasured, QStringLiteral("Measured - Frequency/Receiver"));
  R.MeasuredParameterAtAReceiverChart->chart()->legend()->hide();
}

// After the load: the receiver panel moves to the notebook page under the names of responses,
// and the notebook page shows.
void FinishStatisticsResultsWindow(TParameters& R) {
  QWidget* Notebook = R.PageControl1->widget(TParameters::pgNotebook);
  R.ActivateReceiversPanel->setParent(Notebook);
  if (auto* L = qobject_cast<QBoxLayout*>(Notebook->layout())) L->addWidget(R.ActivateReceiversPanel);
  R.ActivateReceiversPanel->hide();
  for (QGroupBox* Box : R.ActivateReceiversPanel->findChildren<QGroupBox*>()) {
    if (Box->title() == QStringLiteral("Active receivers")) Box->setTitle(QStringLiteral("Active impulse responses"));
    else if (Box->title() == QStringLiteral("Receiver Groups")) Box->setTitle(QStringLiteral("Impulse response groups"));
  }
  R.SetCurrentPage(TParameters::pgNotebook);
  R.PageControl1Change();
}

}  // namespace

// Returns a reference to the one counter, so callers both read and set it through this function.
// It starts at 1.
int& WaveStatisticsJobNumber() {
  static int Job = 1;
  return Job;
}

TParameters* LoadImpulseResponses(const std::vector<std::string>& Chosen,
                                  const std::function<bool()>& AssignRoom) {
  std::vector<std::string> Files;
  // Paths that do not exist are dropped before counting, so the choice below depends on the files
  // found: two chosen with one missing gives N = 1 and no statistics.
  for (const auto& F : Chosen)
    if (fs::exists(F)) Files.push_back(F);
  const int N = static_cast<int>(Files.size());
  const bool Statistics = N > 1 && (!RoomAssigned || IsStatisticsRoom(RoomBaseName));
  if (Statistics) {
    // A first set starts at job 1; with a statistics room already open the counter goes on from
    // the set before.
    if (!RoomAssigned) WaveStatisticsJobNumber() = 1;
    // The name must be set before AssignRoom runs, because that callback assigns whatever room
    // RoomBaseName names.
    RoomBaseName = StatisticsRoomBaseName();
    EraseRoomFiles(AllFileKinds);
    try {
      WriteStatisticsRoom(RoomBaseName, N);
    } catch (const std::exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
      return nullptr;
    }
    // A missing callback counts as a failed assignment: no response window is opened.
    if (!AssignRoom || !AssignRoom()) return nullptr;
    if (ReceiverList) ReceiverList->DeleteAll();
    if (SourceList) SourceList->DeleteAll();
  }
  std::string ParameterFile;
  int Group = 1, Next = 0;
  if (RoomAssigned) {
    ParameterFile = RoomFileNameOfKind(TFiles::PcEnergy, 0);
    // With an empty list Group stays 1 and Next stays 0, so the first response that loads becomes
    // receiver 1.
    if (ReceiverList && ReceiverList->Count() > 0) {
      Group = StatisticsGroupNumber(
          ReceiverList->GetBasicDescriptionString(ReceiverList->Count() - 1));
      Next = ReceiverList->Count();
    }
  }
  // A copy, so that storing and reading back use the same job although the counter moves on at the
  // end.
  const int Job = WaveStatisticsJobNumber();
  std::string ListText;
  TShowWaveForm* Last = nullptr;
  for (const auto& File : Files) {
    ++Next;
    auto* W = new TShowWaveForm;
    ShowInMdiArea(MainArea(), W);
    int Channels = 0;
    W->LoadFile(File, ParameterFile, GateNone, 0, 0, false, Channels, Statistics);
    // A file the window refused (it said why and closes) adds no receiver.
    if (Channels <= 0) {
      // Gives the number back so that the receivers stay numbered without gaps: if the second of
      // three files is refused, the third becomes receiver 2.
      --Next;
      continue;
    }
    Last = W;
    if (!Statistics || !ReceiverList) continue;
    auto Receiver = std::make_unique<TReceiverPositionObj>();
    Receiver->Number = Next;
    const auto P = StatisticsReceiverPosition(Next);
    Receiver->AbsPosition = TPt3D{P[0], P[1], P[2]};
    Receiver->ActiveInReceiverLayer.fill(false);
    // Group 1 is layer index 0. The clamp puts a group beyond the last layer into that last layer
    // instead of outside the array.
    Receiver->ActiveInReceiverLayer[static_cast<std::size_t>(
        std::clamp(Group - 1, 0, static_cast<int>(Receiver->ActiveInReceiverLayer.size()) - 1))] = true;
    const std::string Description = StatisticsReceiverDescription(File, Group);
    Receiver->Description = Description;
    ListText += ", " + Description;
    ReceiverList->AddNumberedItem(Description, std::move(Receiver));
    // A failed write is reported and the loop goes on; the receiver is already in the list by
    // then.
    try {
      AddToMeasurementFile(RoomFileNameOfKind(TFiles::MeasuredEx, Job), Next,
                           W->Model.CreateAsciiParameterLines());
    } catch (const std::exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
  }
  if (!Statistics) return nullptr;
  if (ReceiverList) ReceiverList->Save();
  auto* Results = new TParameters;
  ShowInMdiArea(MainArea(), Results);
  PrepareStatisticsResultsWindow(*Results);
  // The job is read back here, so the parameters of the whole set must be in the file before this
  // call.
  Results->LoadMultiPointParameters(Job, false);
  FinishStatisticsResultsWindow(*Results);
  Results->setWindowTitle(QString::fromStdString(
      "Statistics for " + std::to_string(Next) + " Wave files/Impulse responses: " + ListText));
  if (Last) Results->resize(Last->size());
  // Advanced only after the results window has loaded Job, so the next set gets another number.
  WaveStatisticsJobNumber() = NextStatisticsJob(Job);
  return Results;
}

}  // namespace telvo
