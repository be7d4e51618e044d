#include "measurement/ui/StatisticsLoad.h"

#include <QMdiArea>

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

}  // namespace

int& WaveStatisticsJobNumber() {
  static int Job = 1;
  return Job;
}

TParameters* LoadImpulseResponses(const std::vector<std::string>& Chosen,
                                  const std::function<bool()>& AssignRoom) {
  std::vector<std::string> Files;
  for (const auto& F : Chosen)
    if (fs::exists(F)) Files.push_back(F);
  const int N = static_cast<int>(Files.size());
  const bool Statistics = N > 1 && (!RoomAssigned || IsStatisticsRoom(RoomBaseName));
  if (Statistics) {
    if (!RoomAssigned) WaveStatisticsJobNumber() = 1;
    RoomBaseName = StatisticsRoomBaseName();
    EraseRoomFiles(AllFileKinds);
    try {
      WriteStatisticsRoom(RoomBaseName, N);
    } catch (const std::exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
      return nullptr;
    }
    if (!AssignRoom || !AssignRoom()) return nullptr;
    if (ReceiverList) ReceiverList->DeleteAll();
    if (SourceList) SourceList->DeleteAll();
  }
  std::string ParameterFile;
  int Group = 1, Next = 0;
  if (RoomAssigned) {
    ParameterFile = RoomFileNameOfKind(TFiles::PcEnergy, 0);
    if (ReceiverList && ReceiverList->Count() > 0) {
      Group = StatisticsGroupNumber(
          ReceiverList->GetBasicDescriptionString(ReceiverList->Count() - 1));
      Next = ReceiverList->Count();
    }
  }
  const int Job = WaveStatisticsJobNumber();
  std::string ListText;
  TShowWaveForm* Last = nullptr;
  for (const auto& File : Files) {
    ++Next;
    auto* W = new TShowWaveForm;
    ShowInMdiArea(MainArea(), W);
    int Channels = 0;
    W->LoadFile(File, ParameterFile, GateNone, 0, 0, false, Channels, Statistics);
    Last = W;
    if (!Statistics || !ReceiverList) continue;
    auto Receiver = std::make_unique<TReceiverPositionObj>();
    Receiver->Number = Next;
    const auto P = StatisticsReceiverPosition(Next);
    Receiver->AbsPosition = TPt3D{P[0], P[1], P[2]};
    Receiver->ActiveInReceiverLayer.fill(false);
    Receiver->ActiveInReceiverLayer[static_cast<std::size_t>(
        std::clamp(Group - 1, 0, static_cast<int>(Receiver->ActiveInReceiverLayer.size()) - 1))] = true;
    const std::string Description = StatisticsReceiverDescription(File, Group);
    Receiver->Description = Description;
    ListText += ", " + Description;
    ReceiverList->AddNumberedItem(Description, std::move(Receiver));
    try {
      AddToMeasurementFile(RoomFileNameOfKind(TFiles::MeasuredEx, Job), Next,
                           W->Model.CreateAsciiParameterLines());
    } catch (const std::exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
  }
  if (!Statistics) return nullptr;
  if (ReceiverList) ReceiverList->Save();
  // Not yet: the statistics layout of the results window (first page and receivers panel
  // hidden, the "Energy parameters" page active, the measured page captioned "Measured -
  // Frequency/Receiver" without its legend, the boxes "Active impulse responses" and "Impulse
  // response groups").
  auto* Results = new TParameters;
  ShowInMdiArea(MainArea(), Results);
  Results->LoadMultiPointParameters(Job, false);
  Results->setWindowTitle(QString::fromStdString(
      "Statistics for " + std::to_string(Next) + " Wave files/Impulse responses: " + ListText));
  if (Last) Results->resize(Last->size());
  WaveStatisticsJobNumber() = NextStatisticsJob(Job);
  return Results;
}

}  // namespace telvo
