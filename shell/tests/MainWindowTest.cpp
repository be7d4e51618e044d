#include "shell/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLegend>
#include <QTabWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QDialog>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "assignment/RoomArchive.h"
#include "assignment/tests/AssignmentTestSupport.h"
#include "audio/effects/ui/BufferEditorForm.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "gridmaps/ui/GridMatrixView.h"
#include "jobs/WaveMatrix.h"
#include "jobs/ui/JobListForm.h"
#include "materials/ui/MaterialForm.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ui/StatisticsLoad.h"
#include "parameters/ui/RoomAcousticsParametersForm.h"
#include "results/ui/ParametersWindow.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/BugWindow.h"
#include "shell/InstanceHandOver.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "shell/StartUp.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "sources/SourceLists.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/SourceListDlg.h"
#include "testsupport/TestSupport.h"
#include "views/ui/ClickableSouRec.h"
#include "views/ui/RoomGeometryWindow.h"
#include "views/ui/SourceReceiverWindow.h"

namespace telvo {

// A window that will not close, as the status window of a running calculation.
class TBusyStatusWindow : public QWidget {
  Q_OBJECT

 protected:
  void closeEvent(QCloseEvent* Event) override { Event->ignore(); }
};

namespace {

namespace fs = std::filesystem;

// A window whose run asks before it stops and, told to stop, closes a moment later once the run
// has ended (as the global estimate does).
class TStoppingRunWindow : public QWidget {
 public:
  TStoppingRunWindow() { setAttribute(Qt::WA_DeleteOnClose); }

 protected:
  void closeEvent(QCloseEvent* Event) override {
    if (!FRunning) return;
    Event->ignore();
    if (ShowMessageDlg("Cancel estimate reverberation ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
      return;
    FRunning = false;
    QTimer::singleShot(200, this, &QWidget::close);
  }

 private:
  bool FRunning = true;
};

using testing::Contains;
using testing::FilesIn;
using testing::MainWindow;
using testing::ShoeboxSource;

class TEventThatFails : public QObject {
 public:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::User) throw Exception("Access violation in the job list");
    return QObject::event(Event);
  }
};

TEST_F(MainWindow, OpensTheCommandLineRoomAndNamesItsStages) {
  const std::string Key = MakeRoom("Shoebox");
  TInstanceHandOver HandOver;
  SetProgramHandOver(&HandOver);
  CreateMain();
  EXPECT_EQ(Main->windowTitle().toStdString(), "TELVO 17.10 Tuvan  -  <No Room Assigned>");
  EXPECT_FALSE(Main->Actions.MaterialAction->isEnabled());

  // As the program starts: the command line goes through the hand-over to the own receiver.
  ASSERT_TRUE(parseStartupRoomArgument(
      HandOver, {QStringLiteral("telvo"), QString::fromStdString(Key + ".Par")}));
  ASSERT_TRUE(Opened(Key)) << ::testing::PrintToString(Rec->Texts());

  for (const std::string& Stage :
       {"Loading room file  -  " + Key, "Preparing geometry for: " + Key,
        "Reading materials for: " + Key, "Building /loading list of free surfaces for: " + Key})
    EXPECT_TRUE(Contains(Captions, Stage)) << Stage;
  const std::string RoomCaption = "TELVO 17.10 Tuvan  -  " + Key + "      (Geometry type: .Par)";
  EXPECT_EQ(Captions.back(), RoomCaption);
  EXPECT_EQ(Main->windowTitle().toStdString(), RoomCaption);
  EXPECT_EQ(ApplicationTitle(), RoomCaption);
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();

  // The model: six walls of a 20 x 12 x 8 m box, ready for the calculation.
  EXPECT_EQ(RoomData->LastWallIndex, 5);
  EXPECT_NEAR(std::accumulate(WallAreas.begin(), WallAreas.end(), 0.0), 992.0, 1e-3);
  EXPECT_NE(GridSurfacesList, nullptr);
  EXPECT_EQ(HandOver.HeldKey(), Key);
  EXPECT_TRUE(Main->Actions.View3DAction->isEnabled());
  EXPECT_FALSE(Main->Actions.Showwavefiles1->isVisible());
  ASSERT_EQ(OpenWindows(), 1);
  EXPECT_EQ(Main->MdiArea->subWindowList().front()->windowTitle().toStdString(),
            "3D View - Interior/Exterior mode");
  EXPECT_TRUE(fs::exists(Key + ".JPG")) << "the snapshot of the open dialog";
  EXPECT_EQ(Main->MRUFiles->Files(), std::vector<std::string>{Key});
}

TEST_F(MainWindow, TheRaysStudyOpensANewWindowEachTimeWhileARoomIsAssigned) {
  const std::string Key = MakeRoom("Study");
  CreateMain();
  const TMainActions& A = Main->Actions;
  EXPECT_FALSE(A.TestTransitionOrderAndRaysAction->isEnabled());
  EXPECT_FALSE(A.InvestigateSimulationParametersAction->isEnabled());
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  ASSERT_TRUE(A.TestTransitionOrderAndRaysAction->isEnabled());
  ASSERT_TRUE(A.InvestigateSimulationParametersAction->isEnabled());
  RoomData->AllWallsHaveMaterials = true;  // else the run is refused
  A.TestTransitionOrderAndRaysAction->trigger();
  A.InvestigateSimulationParametersAction->trigger();
  QApplication::processEvents();
  std::vector<QMdiSubWindow*> Studies;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "TTestRaysAndTransitionOrderMultipleJobsForm")) Studies.push_back(Sub);
  ASSERT_EQ(Studies.size(), 2u);
  EXPECT_EQ(Main->RunCommands().GetnumberOfRunners(), 2);
  for (QMdiSubWindow* Sub : Studies) EXPECT_TRUE(Sub->close());
  QApplication::processEvents();
  EXPECT_EQ(Main->RunCommands().GetnumberOfRunners(), 0);
}

TEST_F(MainWindow, TheSourcesChangedNoticeReachesTheSourceReceiverWindows) {
  const std::string Room = MakeRoom("Notice");
  CreateMain();
  Main->MRUFilesClick(Room);
  ASSERT_TRUE(Opened(Room));
  T_3DSourceView* Window = OpenSourceReceiverWindow(nullptr);
  // The window shows the job its view holds once the notice makes it redraw.
  Window->View().FJobNumber = 3;
  NotifySourcesChanged();
  EXPECT_EQ(Window->windowTitle().toStdString(), "3D Source Receiver view - Job 3");
  Window->close();
}

TEST_F(MainWindow, ErasingTheMatrixFileClosesTheMatrixWindow) {
  const std::string Room = MakeRoom("Matrix");
  CreateMain();
  Main->MRUFilesClick(Room);
  ASSERT_TRUE(Opened(Room));
  std::ofstream(RoomFileNameOfKind(TFiles::_3DMatrix, 0)) << "matrix";
  QPointer<QMdiSubWindow> Sub = Main->MdiArea->addSubWindow(new T_3DGridMatrixView());
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  Sub->show();
  ASSERT_TRUE(SourceList->EraseTelvoFiles({TFiles::_3DMatrix}, 0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Sub.isNull());
}

TEST_F(MainWindow, WaveFilesOpenOneMeasuredResponseWindowEach) {
  CreateMain();
  TRealMatrix M = TRealMatrix::Zero(1, 4800);
  M(0, 480) = 1;
  const std::string A = Rooms / "a.wav", B = Rooms / "b.wav";
  WriteMatrixToWaveFile(A, M, false, 48000);
  WriteMatrixToWaveFile(B, M, false, 48000);
  // As "Load impulse response" and dropped files hand them over.
  emit Main->OpenMeasuredResponse(QString::fromStdString(A));
  emit Main->OpenMeasuredResponse(QString::fromStdString(B));
  QApplication::processEvents();
  std::vector<std::string> Shown;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (auto* W = qobject_cast<TShowWaveForm*>(Sub->widget())) Shown.push_back(W->Model.WaveFileName);
  EXPECT_EQ(Shown, (std::vector<std::string>{A, B}));
  // The engines' opener reaches the same windows.
  EXPECT_TRUE(OpenMeasuredResponse(A, ""));
  QApplication::processEvents();
  int N = 0;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) N += qobject_cast<TShowWaveForm*>(Sub->widget()) != nullptr;
  EXPECT_EQ(N, 3);
}

TEST_F(MainWindow, ASecondRoomOpensAfterTheFirstIsDeAssigned) {
  const std::string First = MakeRoom("First");
  const std::string Second = MakeRoom("Second");
  CreateMain();
  Main->MRUFilesClick(First);
  ASSERT_TRUE(Opened(First));

  // Cancelling the open dialog keeps the room in memory, its model and its view.
  const TRoomData* Model = RoomData;
  Rec->Answers = {mrYes};  // "Finish room in memory and load new room ?"
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_TRUE(RoomAssigned);
  EXPECT_EQ(RoomBaseName, First);
  EXPECT_EQ(RoomData, Model);
  EXPECT_EQ(OpenWindows(), 1);
  Dialogs.clear();
  Rec->Messages.clear();

  Rec->Answers = {mrYes};
  DialogAnswers = {Second + ".Par"};
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  ASSERT_TRUE(Opened(Second));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Finish room in memory and load new room ?"});
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Title, "Assign Room Name");
  EXPECT_EQ(Dialogs[0].Filter,
            "Geometry files (*.Sur) and (*.Par)|*.Sur;*.Par|Surface files (*.Sur)|*.Sur|"
            "Parametric files (*.Par)|*.Par");
  EXPECT_EQ(OpenWindows(), 1) << "the first room's view went with it";
  EXPECT_EQ(Main->MRUFiles->Files(), (std::vector<std::string>{Second, First}));
  EXPECT_EQ(Main->OpenRoomDialogFileName, Second + ".Par");

  // Closing the program with a room asks first; No keeps everything.
  Rec->Answers = {mrNo};
  EXPECT_FALSE(Main->close());
  EXPECT_TRUE(RoomAssigned);
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Main->close());
  EXPECT_FALSE(RoomAssigned);
  EXPECT_EQ(Rec->Texts().back(), "Leave TELVO ?");
  EXPECT_EQ(OpenWindows(), 0);
}

TEST_F(MainWindow, AWindowThatRefusesToCloseKeepsTheRoom) {
  const std::string First = MakeRoom("First");
  const std::string Second = MakeRoom("Second");
  CreateMain();
  Main->MRUFilesClick(First);
  ASSERT_TRUE(Opened(First));
  AddChild(new TBusyStatusWindow());
  const TRoomData* Model = RoomData;

  Rec->Answers = {mrYes};
  DialogAnswers = {Second + ".Par"};
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  EXPECT_EQ(Dialogs.size(), 1u) << "the room goes only once another is chosen";
  EXPECT_TRUE(RoomAssigned);
  EXPECT_EQ(RoomBaseName, First);
  EXPECT_EQ(RoomData, Model);
  EXPECT_EQ(RoomData->LastWallIndex, 5);

  // A hand-over of another room waits in vain too; the name of the room in memory stays.
  Main->ToFront(Second + ".Par");
  EXPECT_EQ(RoomBaseName, First);
  EXPECT_TRUE(RoomAssigned);

  // Nor does the program close under it.
  Rec->Answers = {mrYes};
  EXPECT_FALSE(Main->close());
  EXPECT_TRUE(RoomAssigned);
}

// Exit with a run that asks before it stops: Yes to leaving and Yes to stopping the run ends the
// program once the run's window has gone, without a second Exit or a second question; No to
// stopping keeps the program.
TEST_F(MainWindow, OneExitEndsTheProgramAfterTheRunAgreedToStop) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  // Shown as the program shows its windows: the frame closes with the window.
  ShowInMdiArea(Main->MdiArea, new TStoppingRunWindow());
  Rec->Answers = {mrYes, mrNo};
  Main->Actions.ExitAction->trigger();
  QTest::qWait(500);
  EXPECT_TRUE(Main->isVisible());
  EXPECT_TRUE(RoomAssigned);
  EXPECT_EQ(OpenWindows(), 1);

  // A later Exit asks again.
  Rec->Messages.clear();
  Rec->Answers = {mrYes, mrYes};
  Main->Actions.ExitAction->trigger();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->isVisible(); }, 5000));
  EXPECT_FALSE(RoomAssigned);
  EXPECT_EQ(Rec->Texts(),
            (std::vector<std::string>{"Leave TELVO ?", "Cancel estimate reverberation ?"}));
}

// The 3-D billiard closes a moment after it is asked (its step in progress ends first): one Exit
// ends the program with it open, too.
TEST_F(MainWindow, OneExitEndsTheProgramWithTheBilliardOpen) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  RoomData->AllWallsHaveMaterials = true;  // else the billiard's run is refused
  Main->Actions._3DBillardAction->trigger();
  ASSERT_EQ(Main->GetnumberOfRunners(), 1);
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  Main->Actions.ExitAction->trigger();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->isVisible(); }, 5000));
  EXPECT_FALSE(RoomAssigned);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Leave TELVO ?"});
}

TEST_F(MainWindow, ABrokenGeometryLeavesNoRoomAndTheNextOneOpens) {
  const std::string Bad = Rooms / "Bad";
  testing::WriteTextFile(Bad + ".Par",
                         "broken\r\n###\r\nPt 1 0 0 0\r\nPt 2 1 0 0\r\nPt 3 1 1 0\r\nSurf 1\r\n"
                         "1 2 9\r\n###\r\n");
  const std::string Good = MakeRoom("Good");
  CreateMain();
  Rec->Answers = {mrNo};  // not into the editor
  Main->MRUFilesClick(Bad);
  EXPECT_FALSE(RoomAssigned);
  ASSERT_FALSE(Rec->Texts().empty());
  EXPECT_NE(Rec->Texts().front().find("Corner number 9 in Surface 1 not defined."),
            std::string::npos);
  EXPECT_EQ(Main->windowTitle().toStdString(), "TELVO 17.10 Tuvan  -  <No Room Assigned>");
  EXPECT_TRUE(Main->MRUFiles->Files().empty()) << "a room that did not open is not remembered";

  Main->MRUFilesClick(Good);
  ASSERT_TRUE(Opened(Good));
  EXPECT_EQ(RoomData->LastWallIndex, 5);

  // A name without any room file.
  Rec->Answers = {mrYes};
  Main->MRUFilesClick(Rooms / "Missing");
  EXPECT_EQ(Rec->Texts().back(), "Invalid file name - no room loaded!\r\n  " + (Rooms / "Missing"));
  EXPECT_FALSE(RoomAssigned);
}

TEST_F(MainWindow, TheStatisticsRoomIsNeitherShownNorRememberedAndGoesWithItsFiles) {
  fs::create_directories(Rooms / "data");
  testing::TEnvScope Data("XDG_DATA_HOME", Rooms / "data");
  const std::string Key = StatisticsRoomBaseName();
  ASSERT_EQ(Key, Rooms / "data/Telvo/Statistics/Statistics");
  fs::copy_file(MakeRoom("Statistics") + ".Par", Key + ".Par");
  CreateMain();
  RoomBaseName = Key;
  ASSERT_TRUE(Main->AssignRoom(true, true));
  EXPECT_EQ(OpenWindows(), 0) << "no view of it";
  EXPECT_TRUE(Main->MRUFiles->Files().empty());
  EXPECT_FALSE(Main->Actions.View3DAction->isEnabled()) << "no cube table, no materials";
  ASSERT_TRUE(Main->DeAssignRoom());
  EXPECT_FALSE(fs::exists(Key + ".Par"));

  // Another room without a view is assigned the same way.
  const std::string Plain = MakeRoom("Plain");
  RoomBaseName = Plain;
  ASSERT_TRUE(Main->AssignRoom(false, false));
  EXPECT_EQ(OpenWindows(), 0);
  EXPECT_EQ(Main->MRUFiles->Files(), std::vector<std::string>{Plain});
  EXPECT_FALSE(Main->Actions.View3DAction->isEnabled());
  ASSERT_TRUE(Main->DeAssignRoom());
  EXPECT_TRUE(fs::exists(Plain + ".Par"));
}

// "Hall.TelvoZipArchive" in Folder: the room Source as "Hall.Par" and one more file of Name
// holding Data.
std::string HallArchiveWith(const std::string& Source, const fs::path& Folder, const std::string& Name,
                            const std::string& Data) {
  const std::string Archive = Folder / "Hall.TelvoZipArchive";
  TRoomArchiveWriter Writer(Archive);
  Writer.AddFile(Source + ".Par", "Hall.Par");
  Writer.AddData(Name, Data);
  Writer.Commit();
  return Archive;
}

TEST_F(MainWindow, AnArchiveOpensUnderTheChosenName) {
  const std::string Archive = HallArchiveWith(MakeRoom("Hall"), Rooms.Path(), "Hall.Notes", "A note on the hall");
  fs::create_directory(Rooms / "Unpacked");
  const std::string Target = Rooms / "Unpacked/Concert";
  CreateMain();
  DialogAnswers = {Archive, Target + ".par"};
  Main->OpenRoomClick(TOpenRoomSender::UnzipArchiveAction);
  ASSERT_TRUE(Opened(Target)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Dialogs[0].Title, "Assign Room Archive to decompress");
  EXPECT_EQ(Dialogs[1].Title, "Extract to....indicate file name");
  EXPECT_EQ(Dialogs[1].FileName, Rooms / "Hall.Par");
  EXPECT_TRUE(Contains(Captions, "Decompressing archive ... please wait!"));
  EXPECT_EQ(testing::ReadTextFile(Target + ".Notes"), "A note on the hall");
}

// An archive with an audio effects batch file offers to make the audio files; Yes opens the
// audio effects window on that batch file, No opens nothing.
TEST_F(MainWindow, AnArchiveWithAnAudioEffectsFileOffersItsBatch) {
  const std::string Archive = HallArchiveWith(MakeRoom("Hall"), Rooms.Path(), "Hall.Afx", "; a batch of audio effects\r\n");
  fs::create_directory(Rooms / "Unpacked");
  CreateMain();
  for (const bool Yes : {false, true}) {
    SCOPED_TRACE(Yes);
    const std::string Target = Rooms / (Yes ? "Unpacked/Yes" : "Unpacked/No");
    DialogAnswers = {Archive, Target + ".par"};
    Rec->Messages.clear();
    // The room of the first round is finished first.
    Rec->Answers = {Yes ? mrYes : mrNo};
    if (RoomAssigned) Rec->Answers.push_front(mrYes);
    std::vector<std::string> Offered;
    if (Yes)
      testing::WhenModalOpens([&Offered](QWidget* W) {
        if (auto* Files = qobject_cast<QFileDialog*>(W))
          for (const QString& F : Files->selectedFiles()) Offered.push_back(F.toStdString());
        W->close();
      });
    Main->OpenRoomClick(TOpenRoomSender::UnzipArchiveAction);
    ASSERT_TRUE(Opened(Target)) << ::testing::PrintToString(Rec->Texts());
    EXPECT_TRUE(Contains(Rec->Texts(), "This TelvoZipArchive contains an Audio effects file: \n\r  " +
                                           Target + ".Afx\n\r" +
                                           "  Create audio files needed for auralisations (this may "
                                           "take a while)?"));
    int Editors = 0;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      Editors += qobject_cast<TBufferEditorForm*>(Sub->widget()) != nullptr;
    if (Yes) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !Offered.empty(); }, 5000));
      EXPECT_EQ(fs::path(Offered.front()), fs::path(Target + ".Afx"));
      EXPECT_EQ(Editors, 1);
    } else {
      EXPECT_EQ(Editors, 0);
    }
  }
}

// The run bracketing over the window's document area with commands that all have their windows,
// as they will once every tool window exists; a room is assigned.
struct TAllCommands {
  explicit TAllCommands(QMdiArea* Area) : Runs(Area, A) {
    A.Create(&Owner);
    Runs.EnableControls();
  }
  QObject Owner;
  TMainActions A;
  TRunBracketing Runs;
};

TEST_F(MainWindow, RunsAreCountedAndSwitchTheCommands) {
  const std::string Key = MakeRoom("Runs");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  TAllCommands C(Main->MdiArea);
  const TMainActions& A = C.A;

  // Surfaces without materials: only copies and runs that need no room may start.
  for (TPrepRun K : {TPrepRun::prepRunOther, TPrepRun::preprunMaterial, TPrepRun::PrepRunJobs,
                     TPrepRun::preprunGenetics, TPrepRun::prepRunRoomSetup})
    EXPECT_FALSE(C.Runs.PrepareRun(K));
  EXPECT_EQ(Rec->Texts().back(), "Materials not assigned to all surfaces!");
  EXPECT_EQ(C.Runs.GetnumberOfRunners(), 0);
  EXPECT_TRUE(A.CopyFilesAction->isEnabled()) << "a refused run switches nothing off";

  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::prepCopyRoom));
  EXPECT_FALSE(A.CopyFilesAction->isEnabled());
  EXPECT_FALSE(A.MaterialAction->isEnabled());
  EXPECT_TRUE(A.JobListAction->isEnabled());
  // Overlapping runs: the first end leaves the commands off, the last brings them back.
  RoomData->AllWallsHaveMaterials = true;
  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::preprunGenetics));
  EXPECT_FALSE(A.JobListAction->isEnabled());
  EXPECT_EQ(C.Runs.GetnumberOfRunners(), 2);
  C.Runs.AfterRun();
  EXPECT_FALSE(A.CopyFilesAction->isEnabled());
  C.Runs.AfterRun();
  EXPECT_TRUE(A.CopyFilesAction->isEnabled());
  EXPECT_TRUE(A.JobListAction->isEnabled());
  EXPECT_TRUE(A.MaterialAction->isEnabled());
  EXPECT_EQ(C.Runs.GetnumberOfRunners(), 0);

  // Opening another room is refused while a run is counted, also one that needs no room; its
  // end brings the count back to zero, and an end too many changes nothing.
  ASSERT_TRUE(Main->PrepareRun(TPrepRun::PrepRunNotARoom));
  EXPECT_EQ(Main->GetnumberOfRunners(), 1);
  EXPECT_TRUE(Main->Actions.UnzipArchiveAction->isEnabled()) << "such a run switches nothing off";
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  EXPECT_EQ(Rec->Texts().back(),
            "Active processes!\r\n  please end these tasks before loading new room\r\n    "
            "(Press F1 for help!)");
  EXPECT_TRUE(RoomAssigned);
  Main->AfterRun();
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  Main->AfterRun();
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_TRUE(Main->Actions.View3DAction->isEnabled());

  // The computer stayed awake from the first run's start to the last run's end, each time.
  EXPECT_EQ(AwakeCalls, (std::vector<bool>{true, false, true, false, true, false, true, false, true,
                                           false, true, false, true, false}));
}

TEST_F(MainWindow, ARunClosesTheWindowsWhoseDataItUses) {
  const std::string Key = MakeRoom("Windows");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  RoomData->AllWallsHaveMaterials = true;
  TAllCommands C(Main->MdiArea);
  // The material list reads the library of the material folder.
  testing::TTempFolder Library{"telvo-library"};
  fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / "Materials" / "Material.Li8", Library / "Material.Li8");
  struct TFolderScope {
    std::string Saved = SetupStrings.MaterialDirectory;
    ~TFolderScope() { SetupStrings.MaterialDirectory = Saved; }
  } MaterialFolder;
  SetupStrings.MaterialDirectory = Library.Path();
  QPointer<QMdiSubWindow> Materials = AddChild(new TMaterialForm());
  QPointer<QMdiSubWindow> Jobs = AddChild(new TJobListForm(TJobListHooks{}));

  // A material run keeps the material list open and its command on.
  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::preprunMaterial));
  EXPECT_TRUE(Materials && !Materials->isHidden());
  EXPECT_TRUE(C.A.MaterialAction->isEnabled());
  C.Runs.AfterRun();

  // A job run closes it; a ray test closes the job list as well.
  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::PrepRunJobs));
  EXPECT_TRUE(!Materials || Materials->isHidden());
  EXPECT_TRUE(Jobs && !Jobs->isHidden());
  EXPECT_FALSE(C.A.MaterialAction->isEnabled());
  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::preprunTestRays));
  EXPECT_TRUE(!Jobs || Jobs->isHidden());
  C.Runs.AfterRun();
  C.Runs.AfterRun();

  // The source list closes its 3-D editing view with it, before the run reaches that window in
  // its list: the run goes on without touching the window that is gone.
  Main->Actions.SourceReceiverListAction->trigger();
  ASSERT_GE(OpenWindows(), 2);
  ASSERT_TRUE(C.Runs.PrepareRun(TPrepRun::prepRunOther));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    EXPECT_FALSE(IsWindowOfClass(Sub->widget(), "TSourceListDlg") && Sub->isVisible());
  C.Runs.AfterRun();
}

// Its key Ctrl+Shift+U shows the bug window once there is one; before the first error there is
// nothing to show and the key does nothing.
TEST_F(MainWindow, TheBugWindowCollectsAnEscapedExceptionAndSavesIt) {
  CreateMain();
  EXPECT_FALSE(Main->Actions.BugWindow->isVisible());
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Main->Bugs->ExceptionForm(), nullptr);
  TEventThatFails Failing;
  QEvent Event(QEvent::User);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&Failing, &Event));
  ASSERT_NE(Main->Bugs->ExceptionForm(), nullptr);
  EXPECT_TRUE(Main->Actions.BugWindow->isVisible());
  EXPECT_FALSE(Main->Bugs->ExceptionForm()->isVisible());
  QTest::keyClick(Main.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Main->Bugs->ExceptionForm()->isVisible());
  Main->Bugs->ExceptionForm()->hide();
  Main->Actions.BugWindow->trigger();
  EXPECT_TRUE(Main->Bugs->ExceptionForm()->isVisible());
  Main.reset();
  const std::string Saved = testing::ReadTextFile(BugFileName());
  EXPECT_NE(Saved.find(":\tAccess violation in the job list\n"), std::string::npos) << Saved;
}

TEST_F(MainWindow, TheFirstStartWelcomesAndReadsTheNotice) {
  QFile::remove(QString::fromStdString(WelcomeMarkerFileName()));
  QFile::remove(QString::fromStdString(NoticeFileName()));
  CreateMain();
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0].rfind("To learn using Telvo please refer to the Telvo "
                                  "Quick Start Guide.\n\r\n\r   ● To open the Quick Start Guide",
                                  0),
            0u);
  // It promises only what ships: no manual, context help, videos or other documents.
  for (const char* Promise : {"Shift+F1", "Alt+F1", "press F1", "ALL 4"})
    EXPECT_EQ(Rec->Texts()[0].find(Promise), std::string::npos) << Promise;
  // After OK, the guide it promises opens, in Telvo's own window.
  ASSERT_NE(GuideWindow(), nullptr);
  EXPECT_TRUE(GuideWindow()->isVisible());
  EXPECT_TRUE(OpenedUrls.empty());
  EXPECT_EQ(testing::ReadTextFile(WelcomeMarkerFileName()).rfind("Dialog was displayed on: ", 0),
            0u);
  // Nothing fetched: a notice that announces nothing newer.
  EXPECT_EQ(testing::ReadTextFile(NoticeFileName()), "-13532\r\n");
  EXPECT_TRUE(fs::exists(VersionMarkerFileName()));
  EXPECT_EQ(VersionMarkerFileName().substr(VersionMarkerFileName().size() - 20),
            "/TELVO.Version17.100");
  EXPECT_FALSE(Main->Actions.UpdateInfoAction->isEnabled());
  EXPECT_EQ(Main->Actions.UpdateInfoAction->toolTip().toStdString(), "TELVO is up to date");
  Main.reset();

  // A notice of a newer major version offers the update; the welcome is not shown again.
  testing::WriteTextFile(NoticeFileName(),
                         "18 \"https://example.org/telvo18\" \"TELVO 18 is out\"\r\nmore\r\n");
  CreateMain();
  EXPECT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(GuideWindow(), nullptr);
  EXPECT_TRUE(Main->Actions.UpdateInfoAction->isEnabled());
  EXPECT_EQ(Main->Actions.UpdateInfoAction->toolTip().toStdString(), "TELVO 18 is out");
  EXPECT_EQ(Main->MajorNewVersionBroadCastWebAddress, "https://example.org/telvo18");
  EXPECT_TRUE(Main->KillStringList.empty());
  Main.reset();

  // The same major version is no news.
  testing::WriteTextFile(NoticeFileName(), "17 \"https://example.org/telvo17\" \"old\"\r\n");
  CreateMain();
  EXPECT_FALSE(Main->Actions.UpdateInfoAction->isEnabled());
  EXPECT_TRUE(Main->MajorNewVersionBroadCastWebAddress.empty());
}

// Writing the default HRTF sets takes seconds at the first start: it happens once the window is
// on the screen, in a progress window that moves; a set whose source is missing is reported.
TEST_F(MainWindow, TheFirstStartWritesTheHRTFSetsBehindAVisibleWindowWithMovingProgress) {
  testing::TTempFolder Hrtf{"telvo-hrtf"};
  fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / "HeadAndPhones" / "EE" / "unity.ascii_hrtf",
                Hrtf / "unity.ascii_hrtf");
  const std::string Saved = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Hrtf.Path();
  struct TSample {
    bool MainVisible;
    int Value, Maximum;
  };
  std::vector<TSample> Samples;
  QTimer Sampler;
  QObject::connect(&Sampler, &QTimer::timeout, [&] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* P = qobject_cast<QProgressDialog*>(W); P && P->isVisible())
        Samples.push_back({Main && Main->isVisible(), P->value(), P->maximum()});
  });
  Sampler.start(0);
  CreateMain();
  Sampler.stop();
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Saved;
  EXPECT_TRUE(fs::exists(Hrtf / "unity_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF1.hrtfEx3"));
  ASSERT_GE(Samples.size(), 2u);
  for (const TSample& S : Samples) EXPECT_TRUE(S.MainVisible);
  EXPECT_LT(Samples.front().Value, Samples.back().Value);
  EXPECT_LE(Samples.back().Value, Samples.back().Maximum);
  // The two subject sets are not there: each is said once.
  ASSERT_EQ(Rec->Texts().size(), 2u);
  for (const std::string& T : Rec->Texts()) EXPECT_EQ(T.rfind("Unable to locate the file: ", 0), 0u);
  // The progress window has gone.
  for (QWidget* W : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(W) && W->isVisible());
}

// The guide that the welcome opens is what the user reads next: after the first start's other
// windows (the HRTF progress, the room's view) it is the window in front.
TEST_F(MainWindow, TheFirstStartLeavesTheGuideInFront) {
  QFile::remove(QString::fromStdString(WelcomeMarkerFileName()));
  testing::TTempFolder Hrtf{"telvo-hrtf-front"};
  fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / "HeadAndPhones" / "EE" / "unity.ascii_hrtf",
                Hrtf / "unity.ascii_hrtf");
  const std::string Saved = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Hrtf.Path();
  CreateMain();
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Saved;
  QTextBrowser* Guide = GuideWindow();
  ASSERT_NE(Guide, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([Guide] { return QApplication::activeWindow() == Guide; }, 2000));

  // The room of the command line arrives after the welcome and raises the main window; the
  // guide is raised above it (the offscreen platform keeps no stacking order: the raises are
  // recorded in the order they come).
  struct TRaises : QObject {
    std::vector<QObject*> Order;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() == QEvent::ZOrderChange) Order.push_back(Watched);
      return false;
    }
  } Raises;
  Main->installEventFilter(&Raises);
  Guide->installEventFilter(&Raises);
  const std::string Key = MakeRoom("GuideFront");
  Main->ToFront(Key + ".Par");
  ASSERT_TRUE(Opened(Key));
  ASSERT_FALSE(Raises.Order.empty());
  EXPECT_EQ(Raises.Order.back(), Guide);
  Main->removeEventFilter(&Raises);
  Guide->removeEventFilter(&Raises);
  Guide->close();
}

TEST_F(MainWindow, TheHelpCommandsOpenTheShippedGuide) {
  CreateMain();
  const TMainActions& A = Main->Actions;
  EXPECT_EQ(A.QuickStartGuideAction->shortcut(), QKeySequence("Ctrl+F1"));
  EXPECT_EQ(A.PaperManualAction->shortcut(), QKeySequence("Shift+F1"));
  QMenu* Help = nullptr;
  for (QAction* Item : Main->menuBar()->actions())
    if (Item->text() == QStringLiteral("&Help")) Help = Item->menu();
  ASSERT_NE(Help, nullptr);
  EXPECT_TRUE(Help->actions().contains(A.QuickStartGuideAction));
  EXPECT_TRUE(Help->actions().contains(Main->MenuItem("Viewmanual1")));

  // The guide shows in Telvo's own window from the HTML guide that ships beside the PDF, so no
  // PDF viewer is needed; the manual, until there is one, raises the same window.
  A.QuickStartGuideAction->trigger();
  QTextBrowser* Guide = GuideWindow();
  ASSERT_NE(Guide, nullptr);
  EXPECT_TRUE(Guide->isVisible());
  EXPECT_EQ(Guide->windowTitle(), "Telvo Quick Start Guide");
  EXPECT_TRUE(Guide->toPlainText().startsWith("Telvo Quick Start Guide"));
  EXPECT_GE(Guide->width(), 600);
  EXPECT_GE(Guide->height(), 400);
  A.PaperManualAction->trigger();
  EXPECT_EQ(GuideWindow(), Guide);
  EXPECT_TRUE(OpenedUrls.empty());
  EXPECT_TRUE(Rec->Texts().empty());
  Guide->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GuideWindow(), nullptr);

  // Without the HTML guide the desktop is asked to show the PDF that the build wrote.
  fs::remove(Installed / QuickStartGuideHtmlFileName);
  A.QuickStartGuideAction->trigger();
  A.PaperManualAction->trigger();
  ASSERT_EQ(OpenedUrls.size(), 2u);
  for (const QUrl& Url : OpenedUrls) {
    ASSERT_TRUE(Url.isLocalFile());
    const std::string File = Url.toLocalFile().toStdString();
    EXPECT_EQ(File, Installed / QuickStartGuideFileName);
    EXPECT_EQ(testing::ReadTextFile(File).rfind("%PDF-", 0), 0u);
  }
  EXPECT_TRUE(Rec->Texts().empty());

  // Nothing on the desktop shows PDF documents: said, not swallowed.
  DesktopOpens = false;
  A.QuickStartGuideAction->trigger();
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0].rfind(
                "Telvo could not display " + Installed / QuickStartGuideFileName + "\r\n", 0),
            0u);

  // No guide where the program's files are: said too, and nothing is handed to the desktop.
  fs::remove(Installed / QuickStartGuideFileName);
  A.QuickStartGuideAction->trigger();
  EXPECT_EQ(OpenedUrls.size(), 3u);
  EXPECT_EQ(Rec->Texts().back(), "Telvo could not locate " + Installed / QuickStartGuideFileName);
}

// A child with context help of its own: it takes F1 before the main window's short-cut does.
class THelpfulChild : public QLineEdit {
 public:
  int Asked = 0;

 protected:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F1) {
      Event->accept();
      return true;
    }
    return QLineEdit::event(Event);
  }
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() != Qt::Key_F1) return QLineEdit::keyPressEvent(Event);
    ++Asked;
    Event->accept();
  }
};

// F1 on a child without help of its own (the menu item, or the key in the child) shows the Quick
// Start Guide once, where it used to hand the key back and forth until the stack ran out; a child
// with its own help gets F1 once and no guide shows.
TEST_F(MainWindow, ContextHelpOnAChildWithoutHelpShowsTheGuide) {
  CreateMain();
  auto* Plain = new QLineEdit;
  Main->MdiArea->setActiveSubWindow(AddChild(Plain));
  Plain->setFocus();
  const auto GuideShown = [] {
    QTextBrowser* Guide = GuideWindow();
    if (Guide == nullptr || !Guide->isVisible()) return false;
    Guide->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
  };
  Main->MenuItem("ContextHelp1")->trigger();
  EXPECT_TRUE(GuideShown());
  Main->activateWindow();
  Main->MdiArea->setActiveSubWindow(Plain->parentWidget() ? qobject_cast<QMdiSubWindow*>(Plain->parentWidget()) : nullptr);
  Plain->setFocus();
  QTest::keyClick(Plain, Qt::Key_F1);
  EXPECT_TRUE(GuideShown());
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();

  auto* Helpful = new THelpfulChild;
  Main->MdiArea->setActiveSubWindow(AddChild(Helpful));
  Helpful->setFocus();
  Main->MenuItem("ContextHelp1")->trigger();
  EXPECT_EQ(Helpful->Asked, 1);
  EXPECT_EQ(GuideWindow(), nullptr);
}

// A key that the active child's command shares with the main window's (Ctrl+O: "Open Room" and
// the source list's "Source group editor") runs the child's command; where no child claims it the
// main window's command runs.
TEST_F(MainWindow, AKeySharedWithTheActiveChildGoesToTheChild) {
  const std::string Key = MakeRoom("Hall");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.SourceReceiverListAction->trigger();
  QMdiSubWindow* List = nullptr;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "TSourceListDlg") && Sub->isVisible()) List = Sub;
  ASSERT_NE(List, nullptr);
  Main->activateWindow();
  Main->MdiArea->setActiveSubWindow(List);
  auto* Grid = List->widget()->findChild<QWidget*>(QStringLiteral("SourceAdvStringGrid"));
  ASSERT_NE(Grid, nullptr);
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(Dialogs.empty()) << Dialogs.front().Title;
  EXPECT_TRUE(Contains(Rec->Texts(), "No sources defined - nothing to do for the source macro"));

  auto* Plain = new QLineEdit;
  Main->MdiArea->setActiveSubWindow(AddChild(Plain));
  Plain->setFocus();
  QTest::keyClick(Plain, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Dialogs.size(), 1u);
}

TEST_F(MainWindow, AStartOnANameThatIsNoRoomSaysSo) {
  fs::create_directory(Rooms / "Folder.Par");
  for (const std::string& Path : {Rooms / "Missing.Par", Rooms / "Folder.Par"}) {
    SCOPED_TRACE(Path);
    const std::size_t Before = Rec->Texts().size();
    TInstanceHandOver HandOver;
    SetProgramHandOver(&HandOver);
    CreateMain();
    ASSERT_TRUE(parseStartupRoomArgument(HandOver,
                                         {QStringLiteral("telvo"), QString::fromStdString(Path)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rec->Texts().size() > Before; }, 5000));
    EXPECT_EQ(Rec->Texts().back(), "Invalid file name - no room loaded!\r\n  " + Path);
    EXPECT_EQ(Rec->Texts().size(), Before + 1);
    EXPECT_FALSE(RoomAssigned);
    EXPECT_EQ(OpenWindows(), 0);
    Main.reset();
    SetProgramHandOver(nullptr);
  }
}

TEST_F(MainWindow, AFailedRoomShowsWhatWasReadAndLeavesNothingBesideIt) {
  // The shoebox with a fault halfway through: the corners and the first surfaces read, then the
  // error; and the shoebox read in full whose surface check fails.
  const std::vector<testing::TFaultyRoom> Cases =
      testing::FaultyShoeboxes(testing::ReadTextFile(ShoeboxSource()));
  struct TShown {
    std::size_t Walls;
    bool OpenGl;
  };
  const std::vector<TShown> Shown = {{3, true}, {6, false}};
  ASSERT_EQ(Cases.size(), Shown.size());
  CreateMain();
  const TMainActions& A = Main->Actions;
  QPointer<T_Form3d> Previous;
  for (std::size_t i = 0; i < Cases.size(); ++i) {
    const auto& Case = Cases[i];
    SCOPED_TRACE(Case.Name);
    const std::string Key = Rooms / Case.Name;
    testing::WriteTextFile(Key + ".Par", Case.Text);
    // A file the user keeps beside the room stays as it is.
    testing::WriteTextFile(Key + ".Notes", "my notes");
    const std::set<std::string> Files = FilesIn(Rooms.Path());
    const std::size_t Before = Rec->Texts().size();

    Rec->Answers = {mrNo};  // not into the editor
    DialogAnswers = {Key + ".Par"};
    A.OpenRoomAction->trigger();
    ASSERT_GT(Rec->Texts().size(), Before);
    EXPECT_NE(Rec->Texts()[Before].find(Case.Message), std::string::npos) << Rec->Texts()[Before];
    EXPECT_FALSE(RoomAssigned);
    EXPECT_EQ(Main->windowTitle().toStdString(), "TELVO 17.10 Tuvan  -  <No Room Assigned>");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Previous.isNull()) << "the room before went with its view";

    // What was read is drawn, whole walls only, to help find the error.
    EXPECT_EQ(OpenWindows(), 1);
    ASSERT_NE(Main->MdiArea->activeSubWindow(), nullptr);
    auto* View = qobject_cast<T_Form3d*>(Main->MdiArea->activeSubWindow()->widget());
    ASSERT_NE(View, nullptr);
    Previous = View;
    EXPECT_EQ(WallCornerNumbers.size(), Shown[i].Walls);
    for (const TWallCornerNumbers& Wall : WallCornerNumbers) EXPECT_EQ(Wall.size(), 4u);
    EXPECT_EQ(View->RowCount(), static_cast<int>(Shown[i].Walls));
    const QImage Picture = View->grab().toImage();
    EXPECT_FALSE(Picture.isNull());
    if (const char* Shots = std::getenv("TELVO_SHOTS"))
      Picture.save(
          QString::fromStdString(std::string(Shots) + "/failed-room-" + Case.Name + ".png"));
    if (Shown[i].OpenGl) {
      EXPECT_TRUE(A.View3DAction->isEnabled());
      EXPECT_TRUE(A.OpenGlAction->isEnabled());
      // The command opens another view of it.
      A.View3DAction->trigger();
      QApplication::processEvents();
      EXPECT_EQ(OpenWindows(), 2);
      EXPECT_FALSE(Main->MdiArea->activeSubWindow()->widget()->grab().isNull());
    }
    EXPECT_FALSE(A.MaterialAction->isEnabled()) << "the room's own commands stay off";
    EXPECT_EQ(FilesIn(Rooms.Path()), Files) << "no picture, view or cache file beside it";
    EXPECT_EQ(testing::ReadTextFile(Key + ".Notes"), "my notes");
  }

  // A good room takes its place: the views of the failed one close and what was read is freed.
  const std::string Good = MakeRoom("Good");
  DialogAnswers = {Good + ".Par"};
  A.OpenRoomAction->trigger();
  ASSERT_TRUE(Opened(Good));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Previous.isNull());
  EXPECT_EQ(OpenWindows(), 1);
  EXPECT_EQ(WallCornerNumbers.size(), 6u);
  EXPECT_EQ(WallMaterials.size(), 6u);

  // Nor when the program closes after a failed room.
  Rec->Answers = {mrYes, mrNo};  // the room in memory goes; not into the editor
  DialogAnswers = {Rooms / (std::string(Cases[0].Name) + ".Par")};
  A.OpenRoomAction->trigger();
  EXPECT_FALSE(RoomAssigned);
  EXPECT_EQ(WallCornerNumbers.size(), 3u);
  const std::set<std::string> Files = FilesIn(Rooms.Path());
  Main.reset();
  EXPECT_EQ(FilesIn(Rooms.Path()), Files);
  EXPECT_TRUE(Corners.empty() && WallCornerNumbers.empty()) << "what was read is freed";
}

// The room's small windows open once each; the global estimate of a room without sources says so,
// closes by itself and ends the run it was granted.
// The room reopened from its recent entry while the source list, a point-source editor, the job
// list and the estimates are open: closing one window takes others with it, and none of them may
// be reached after it is gone. A new point source shows in the list as soon as its editor closes
// and again after the reopening.
TEST_F(MainWindow, ReopeningARoomWithItsListAnEditorTheJobsAndTheEstimatesOpen) {
  // Freed memory is filled with a pattern meanwhile: a window reached after it has gone fails at
  // once instead of by chance.
  struct TFreedMemoryPattern {
    TFreedMemoryPattern() { mallopt(M_PERTURB, 0xA5); }
    ~TFreedMemoryPattern() { mallopt(M_PERTURB, 0); }
  } Pattern;
  const std::string Key = MakeRoom("Reopen");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const TMainActions& A = Main->Actions;
  const auto ListWindow = [this] {
    QApplication::processEvents();
    return QPointer<TSourceListDlg>(Main->MdiArea->findChild<TSourceListDlg*>());
  };
  const auto OpenEditor = [this] {
    QApplication::processEvents();
    for (TPointSourceEditDlg* E : Main->MdiArea->findChildren<TPointSourceEditDlg*>())
      if (E->isVisible()) return E;
    return static_cast<TPointSourceEditDlg*>(nullptr);
  };
  // The estimates first: their runs close the source list.
  RoomData->AllWallsHaveMaterials = true;
  A.GlobalEstimateAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->RunCommands().GetnumberOfRunners() == 0; }, 10000));
  A.EstimateSourcePoversAction->trigger();
  A.JobListAction->trigger();
  A.SourceReceiverListAction->trigger();
  QPointer<TSourceListDlg> List = ListWindow();
  ASSERT_FALSE(List.isNull());
  const int Before = SourceList->GetCount();
  Rec->Answers = {mrYes, mrYes};
  List->Action(QStringLiteral("NewPointSourceAction"))->trigger();
  TPointSourceEditDlg* Editor = OpenEditor();
  ASSERT_NE(Editor, nullptr);
  qobject_cast<QMdiSubWindow*>(Editor->parentWidget())->close();  // its X
  QApplication::processEvents();
  ASSERT_EQ(SourceList->GetCount(), Before + 1);
  const std::string NewNumber = std::to_string(SourceList->GetUserNo(Before));
  const auto ListShowsTheNewSource = [&](TSourceListDlg* L) {
    if (L->SourceAdvStringGrid->rowCount() != SourceList->GetCount()) return false;
    for (int R = 0; R < L->SourceAdvStringGrid->rowCount(); ++R)
      if (L->SourceAdvStringGrid->item(R, 0) && L->SourceAdvStringGrid->item(R, 0)->text().toStdString() == NewNumber)
        return true;
    return false;
  };
  ASSERT_FALSE(List.isNull());
  EXPECT_TRUE(ListShowsTheNewSource(List));

  List->Action(QStringLiteral("NewPointSourceAction"))->trigger();
  ASSERT_NE(OpenEditor(), nullptr);
  // Every question (the second new source kept too, the room finished) answered Yes.
  Rec->Answers.assign(10, mrYes);
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return List.isNull() && RoomAssigned && RoomBaseName == Key; }, 10000));
  EXPECT_EQ(SourceList->GetCount(), Before + 2);
  A.SourceReceiverListAction->trigger();
  List = ListWindow();
  ASSERT_FALSE(List.isNull());
  EXPECT_TRUE(ListShowsTheNewSource(List));
}

// After any dialog of the main window (the print dialog, a file dialog) the child window that had
// the keys has them again: the room window's one-key commands work without a click into it.
TEST_F(MainWindow, AChildWindowKeepsTheKeysAfterADialogOfTheMainWindow) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  QApplication::setActiveWindow(Main.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  QMdiSubWindow* Sub = Main->MdiArea->activeSubWindow();
  ASSERT_NE(Sub, nullptr);
  ASSERT_NE(qobject_cast<T_Form3d*>(Sub->widget()), nullptr);
  QWidget* Focus = QApplication::focusWidget();
  ASSERT_NE(Focus, nullptr);
  ASSERT_TRUE(Sub->isAncestorOf(Focus));

  QDialog Dialog(Main.get());
  QTimer::singleShot(50, &Dialog, &QDialog::reject);
  Dialog.exec();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Focus);
}

TEST_F(MainWindow, RoomWindowsOpenOnceAndTheEstimateBracketsItsRun) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const TMainActions& A = Main->Actions;
  const int Before = OpenWindows();
  for (QAction* Command : {A.RoomInformationAction, A.WarpAndOverlapAction, A.NotesOnTheRoomAction}) {
    Command->trigger();
    Command->trigger();
  }
  QApplication::processEvents();
  EXPECT_EQ(OpenWindows(), Before + 3);

  RoomData->AllWallsHaveMaterials = true;  // else the run is refused
  A.GlobalEstimateAction->trigger();
  EXPECT_EQ(Main->RunCommands().GetnumberOfRunners(), 1);
  QElapsedTimer T;
  T.start();
  while (Main->RunCommands().GetnumberOfRunners() != 0 && T.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Main->RunCommands().GetnumberOfRunners(), 0);
  bool Said = false;
  for (const std::string& Text : Rec->Texts())
    Said = Said || Text == "No sources defined, can't run \"Estimate RT\".";
  EXPECT_TRUE(Said);
}

TEST_F(MainWindow, CommandsWithoutTheirWindowsStayOff) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  const TMainActions& A = Main->Actions;
  const QAction* const NotYet[] = {A.OpenGifEditAction};
  const auto ExpectAllOff = [&](const char* When) {
    for (const QAction* Action : NotYet)
      EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString() << " " << When;
  };
  ExpectAllOff("without a room");

  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  EXPECT_TRUE(A.View3DAction->isEnabled()) << "the room commands came on";
  ExpectAllOff("with a room");

  RoomData->AllWallsHaveMaterials = true;
  ASSERT_TRUE(Main->PrepareRun(TPrepRun::prepRunOther));
  Main->AfterRun();
  ExpectAllOff("after a run");

  ASSERT_TRUE(Main->DeAssignRoom());
  ASSERT_TRUE(Main->PrepareRun(TPrepRun::PrepRunNotARoom));
  Main->AfterRun();
  ExpectAllOff("after a run without a room");
}

TEST_F(MainWindow, TheBackgroundRunsFromWhiteToBlue) {
  CreateMain();
  QImage Image(100, 300, QImage::Format_RGB32);
  {
    QPainter Painter(&Image);
    Main->MdiArea->PaintBackground(Painter, Image.width(), Image.height());
  }
  EXPECT_EQ(Image.pixelColor(50, 0), QColor(255, 255, 255));
  EXPECT_EQ(Image.pixelColor(50, 299), QColor(96, 153, 209));
  // The sine ramp: half way down (band 128) most of the way to the bottom colour already.
  const QColor Middle = Image.pixelColor(50, 150);
  EXPECT_LT(Middle.red(), 255 - 0.6 * (255 - 96));
}

TEST_F(MainWindow, OpenNotewellStartsTheEditorOnTheRoomsGeometryFile) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  std::vector<std::string> Argv;
  const TProgramLauncher Previous = SetEditorLauncher([&Argv](const std::vector<std::string>& A) {
    Argv = A;
    return true;
  });
  Main->Actions.OpenEditorAction->trigger();
  SetEditorLauncher(Previous);
  EXPECT_EQ(Argv, EditorCommandLine(Key + ".Par", -1, -1, ""));
}

// A response the measured-response window refuses (here a rate of 0) is reported and adds no
// receiver; the others still go into the statistics room.
TEST_F(MainWindow, ARefusedResponseAddsNoReceiverToTheStatisticsRoom) {
  fs::create_directories(Rooms / "data");
  testing::TEnvScope Data("XDG_DATA_HOME", Rooms / "data");
  CreateMain();
  std::vector<std::string> Files;
  for (const char* Name : {"front", "broken", "back"}) {
    TRealMatrix M = TRealMatrix::Zero(1, 24000);
    for (int i = 480; i < 24000; ++i)
      M(0, i) = std::exp(-(i - 480) / 2400.0) * ((i * 7919) % 13 - 6) / 6.0;
    M(0, 480) = 1;
    Files.push_back(Rooms / (std::string(Name) + ".wav"));
    WriteMatrixToWaveFile(Files.back(), M, false, 48000);
  }
  testing::PatchWaveSampleRate(Files[1], 0);
  Rec->Messages.clear();
  TParameters* Results =
      LoadImpulseResponses(Files, [this] { return Main->AssignRoom(true, true); });
  ASSERT_NE(Results, nullptr);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_NE(Rec->Texts()[0].find("no sample rate above 0"), std::string::npos) << Rec->Texts()[0];
  ASSERT_NE(ReceiverList, nullptr);
  ASSERT_EQ(ReceiverList->Count(), 2);
  EXPECT_EQ(ReceiverList->Receiver(0)->Description, "front #Job1");
  EXPECT_EQ(ReceiverList->Receiver(1)->Description, "back #Job1");
  EXPECT_EQ(ReceiverList->Receiver(1)->Number, 2);
}

TEST_F(MainWindow, SeveralResponsesWithoutARoomGoIntoTheStatisticsRoom) {
  fs::create_directories(Rooms / "data");
  testing::TEnvScope Data("XDG_DATA_HOME", Rooms / "data");
  CreateMain();
  std::vector<std::string> Files;
  for (const char* Name : {"front", "middle", "back"}) {
    TRealMatrix M = TRealMatrix::Zero(1, 24000);
    for (int i = 480; i < 24000; ++i) M(0, i) = std::exp(-(i - 480) / 2400.0) * ((i * 7919) % 13 - 6) / 6.0;
    M(0, 480) = 1;
    Files.push_back(Rooms / (std::string(Name) + ".wav"));
    WriteMatrixToWaveFile(Files.back(), M, false, 48000);
  }
  TParameters* Results = LoadImpulseResponses(Files, [this] { return Main->AssignRoom(true, true); });
  ASSERT_NE(Results, nullptr);
  EXPECT_TRUE(RoomAssigned);
  EXPECT_EQ(RoomBaseName, StatisticsRoomBaseName());
  ASSERT_NE(ReceiverList, nullptr);
  ASSERT_EQ(ReceiverList->Count(), 3);
  const char* Names[] = {"front #Job1", "middle #Job1", "back #Job1"};
  for (int r = 0; r < 3; ++r) {
    const auto* Receiver = ReceiverList->Receiver(r);
    EXPECT_EQ(Receiver->Number, r + 1);
    EXPECT_EQ(Receiver->Description, Names[r]);
    EXPECT_EQ(Receiver->AbsPosition.x, r + 1);
    EXPECT_EQ(Receiver->AbsPosition.z, 1.2);
    EXPECT_TRUE(Receiver->ActiveInReceiverLayer[0]);
    EXPECT_FALSE(Receiver->ActiveInReceiverLayer[1]);
  }
  // The box is 4 m long for the three receivers; their parameters are job 1's measured values.
  EXPECT_NE(testing::ReadTextFile(StatisticsRoomBaseName() + ".Par").find("Pt 3 4 -2 0"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::MeasuredEx, 1)));
  EXPECT_EQ(Results->windowTitle().toStdString(),
            "Statistics for 3 Wave files/Impulse responses: , front #Job1, middle #Job1, back #Job1");
  EXPECT_EQ(WaveStatisticsJobNumber(), 2);
  // Responses, not receivers in a room: no 3-D page, the receiver panel out of sight on the
  // notebook page, which shows, and the measured page named for them.
  EXPECT_FALSE(Results->PageVisible(TParameters::pg3D));
  EXPECT_EQ(Results->CurrentPage(), TParameters::pgNotebook);
  EXPECT_TRUE(Results->ActivateReceiversPanel->isHidden());
  EXPECT_FALSE(Results->ActivateReceiversPanel->isEnabled());
  EXPECT_EQ(Results->ActivateReceiversPanel->parentWidget(),
            Results->PageControl1->widget(TParameters::pgNotebook));
  EXPECT_EQ(Results->PageControl1->tabText(TParameters::pgMeasured), "Measured - Frequency/Receiver");
  EXPECT_FALSE(Results->MeasuredParameterAtAReceiverChart->chart()->legend()->isVisible());
  QStringList Boxes;
  for (const QGroupBox* B : Results->ActivateReceiversPanel->findChildren<QGroupBox*>()) Boxes << B->title();
  EXPECT_EQ(Boxes, (QStringList{"Active impulse responses", "Impulse response groups"}));
  if (const char* Shots = std::getenv("TELVO_SHOTS")) {
    Results->resize(1100, 700);
    QApplication::processEvents();
    Results->grab().save(QString::fromStdString(std::string(Shots) + "/statistics-window.png"));
  }

  // One response only opens its window.
  EXPECT_EQ(LoadImpulseResponses({Files[0]}, [this] { return Main->AssignRoom(true, true); }), nullptr);
  EXPECT_EQ(ReceiverList->Count(), 3);
}

}  // namespace
}  // namespace telvo

#include "MainWindowTest.moc"

namespace telvo {
namespace {

// Measured responses dropped on the main window (as "Load impulse response" hands them over)
// close the parameter definitions first, and open one window each.
TEST_F(MainWindow, LoadedResponsesCloseTheParameterDefinitionsFirst) {
  const std::string Key = MakeRoom("Definitions");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.DefineRoomAcousticsParametersAction->trigger();
  const auto Count = [this](auto* Kind) {
    int N = 0;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      N += qobject_cast<decltype(Kind)>(Sub->widget()) != nullptr && !Sub->isHidden();
    return N;
  };
  ASSERT_EQ(Count(static_cast<TRoomAcousticsParametersForm*>(nullptr)), 1);
  TRealMatrix M = TRealMatrix::Zero(1, 4800);
  M(0, 480) = 1;
  const std::string A = Rooms / "near.wav", B = Rooms / "far.wav";
  WriteMatrixToWaveFile(A, M, false, 48000);
  WriteMatrixToWaveFile(B, M, false, 48000);
  Main->DropFiles({A, B});
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(Count(static_cast<TRoomAcousticsParametersForm*>(nullptr)), 0);
  EXPECT_EQ(Count(static_cast<TShowWaveForm*>(nullptr)), 2);
  EXPECT_EQ(RoomBaseName, Key) << "an ordinary room stays open";
}

TEST_F(MainWindow, TheParameterListClosesTheResultWindowsFirst) {
  const std::string Key = MakeRoom("Parameters");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  QPointer<QMdiSubWindow> Results = AddChild(new TParameters());
  Main->resize(1800, 1000);
  QApplication::processEvents();
  Main->Actions.DefineRoomAcousticsParametersAction->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!Results || Results->isHidden());
  int Lists = 0;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    Lists += Sub->widget() && Sub->widget()->objectName() == "RoomAcousticsParametersForm";
  EXPECT_EQ(Lists, 1);
  // The list edits the room's parameter file, and opens as wide as the main window's client area
  // less 10 pixels.
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) {
    if (auto* Form = qobject_cast<TRoomAcousticsParametersForm*>(Sub->widget())) {
      EXPECT_EQ(Form->Editor().ParamFileName(), RoomFileNameOfKind(TFiles::PcEnergy, 0));
      EXPECT_EQ(Sub->width(), Main->MdiArea->width() - 10);
    }
  }
}

}  // namespace
}  // namespace telvo
