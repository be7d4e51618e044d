// The source-to-source matrix command on the example shoebox: what it refuses, the tracing and
// calculation it starts and their windows, the stored matrix it shows at once, the windows it
// raises instead of starting again; and the one source-power window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/ui/CTStatus.h"
#include "calc/ui/SouToSouResponseForm.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class MatrixCommands : public testing::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    SetupStrings.MaterialDirectory = TELVO_EXAMPLES;
  }
  void TearDown() override {
    MainWindow::TearDown();
    SetupStrings = SavedSetup;
  }

  // The example shoebox with all its files, opened with its first point source alone (the talker
  // on the stage; the omni source of its last job taken out), with few rays and a short response
  // so that tracing and calculating take moments.
  void OpenShoebox() {
    const std::string Key = Rooms / "Shoebox";
    for (const char* Ext : {".Par", ".PcS", ".PcR", ".Pck", ".Mat", ".PcJ"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / ("Shoebox" + std::string(Ext)), Key + Ext);
    CreateMain();
    Main->MRUFilesClick(Key);
    ASSERT_TRUE(Opened(Key));
    ASSERT_TRUE(RoomData->AllWallsHaveMaterials);
    while (SourceList->GetCount() > 1) SourceList->DeleteIdx(SourceList->GetCount() - 1);
    ASSERT_TRUE(SourceList->Save());
    RoomSetup->NumberOfRays = 400;
    RoomSetup->ImpulseResponseLength = 400;
    Rec->Messages.clear();  // the room's own remarks on opening
  }

  TPointSourceObj& AddPointSource(int32_t Number, const TPt3D& P, const std::string& Directivity) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    S->AbsPosition = P;
    S->SourceType = Directivity;
    TPointSourceObj& Ref = *S;
    SourceList->AddNumberedItem("", std::move(S));
    return Ref;
  }

  // The open (not hidden) child windows of a class.
  std::vector<QMdiSubWindow*> Children(const char* ClassName) const {
    std::vector<QMdiSubWindow*> Found;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      if (IsWindowOfClass(Sub->widget(), ClassName) && !Sub->isHidden()) Found.push_back(Sub);
    return Found;
  }
  bool IsInFront(QMdiSubWindow* Sub) const {
    return !Sub->isMinimized() && Main->MdiArea->activeSubWindow() == Sub;
  }

  void Matrix() {
    ASSERT_TRUE(Main->Actions.MatrixAction->isEnabled());
    Main->Actions.MatrixAction->trigger();
  }

  const TSetupStrings SavedSetup = SetupStrings;
};

TEST_F(MatrixCommands, TooFewPointSourcesOrAMissingDirectivityFileStopTheCommand) {
  OpenShoebox();
  const int Before = OpenWindows();
  Matrix();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"There must be at least 2 active point sources!"});
  EXPECT_EQ(OpenWindows(), Before);

  Rec->Messages.clear();
  TPointSourceObj& Second = AddPointSource(2, TPt3D(14, 5, 1.6), "Missing.So8");
  Matrix();
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts().front().rfind("Matrix tool cannot run!\r\n", 0), 0u) << Rec->Texts().front();
  EXPECT_EQ(OpenWindows(), Before);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));

  // A room that cannot run says so once; nothing is traced or calculated.
  Rec->Messages.clear();
  Second.SourceType = "Talker.So8";
  RoomData->AllWallsHaveMaterials = false;
  Matrix();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Materials not assigned to all surfaces!"});
  EXPECT_EQ(OpenWindows(), Before);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
}

// Without ray files the sources are traced in the tracing window, inside a run; its end starts
// the calculation, whose end opens the matrix view. Later the stored matrix shows at once, and
// an open calculation window is raised instead of a second calculation.
TEST_F(MatrixCommands, MissingRayFilesAreTracedFirstAndTheMatrixFollows) {
  OpenShoebox();
  TPointSourceObj& Second = AddPointSource(2, TPt3D(14, 5, 1.6), "Talker.So8");
  ASSERT_TRUE(SourceList->AnyThingToTraceThisJob(AllSourcesJob));
  // The windows that come up, in order.
  std::vector<std::string> Shown;
  QList<QMdiSubWindow*> Seen = Main->MdiArea->subWindowList();
  QObject::connect(Main->MdiArea, &QMdiArea::subWindowActivated, Main.get(),
                   [&](QMdiSubWindow* Sub) {
                     if (!Sub || !Sub->widget() || Seen.contains(Sub)) return;
                     Seen.push_back(Sub);
                     Shown.push_back(Sub->widget()->metaObject()->className());
                   });
  Matrix();
  // The command has returned while the tracing goes on.
  EXPECT_EQ(Children("TCTStatus1").size(), 1u);
  EXPECT_TRUE(Children("TMultiThreadedSouToSouDirtyResponseForm").empty());
  EXPECT_EQ(Main->GetnumberOfRunners(), 1);
  EXPECT_FALSE(Main->Actions.JobListAction->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Children("T_3DGridMatrixView").size() == 1; }, 120000));
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
  EXPECT_FALSE(SourceList->AnyThingToTraceThisJob(AllSourcesJob));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  EXPECT_EQ(Shown, (std::vector<std::string>{"telvo::TCTStatus1",
                                             "telvo::TMultiThreadedSouToSouDirtyResponseForm",
                                             "telvo::T_3DGridMatrixView"}));
  // Both runs have ended and their windows have gone, frames and all.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->GetnumberOfRunners() == 0; }, 10000));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Children("TCTStatus1").empty());
  EXPECT_TRUE(Children("TMultiThreadedSouToSouDirtyResponseForm").empty());
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) EXPECT_NE(Sub->widget(), nullptr);
  EXPECT_TRUE(Main->Actions.JobListAction->isEnabled());
  EXPECT_TRUE(Main->Actions.MatrixAction->isEnabled());

  // The view again: raised, not doubled.
  QMdiSubWindow* View = Children("T_3DGridMatrixView").front();
  View->showMinimized();
  Matrix();
  ASSERT_EQ(Children("T_3DGridMatrixView").size(), 1u);
  EXPECT_TRUE(IsInFront(View));
  // Sources changed since (one moved, even without its directivity file): the stored matrix is
  // shown at once, nothing is asked, traced or calculated.
  View->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Second.AbsPosition = TPt3D(12, 7, 2.0);
  Second.SourceType = "Missing.So8";
  Matrix();
  EXPECT_EQ(Children("T_3DGridMatrixView").size(), 1u);
  EXPECT_TRUE(Children("TCTStatus1").empty());
  EXPECT_TRUE(Children("TMultiThreadedSouToSouDirtyResponseForm").empty());
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  // A third source: the view refuses the matrix with its message and goes, frame and all.
  Children("T_3DGridMatrixView").front()->close();
  AddPointSource(3, TPt3D(6, 3, 1.2), "Talker.So8");
  Matrix();
  EXPECT_EQ(Rec->Texts().size(), 1u);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Children("T_3DGridMatrixView").empty());
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) EXPECT_NE(Sub->widget(), nullptr);
  SourceList->DeleteIdx(2);
  Rec->Messages.clear();

  // Without the matrix, an open calculation window is raised and nothing starts.
  Second.SourceType = "Talker.So8";
  ASSERT_TRUE(fs::remove(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  auto* Idle = new TMultiThreadedSouToSouDirtyResponseForm();
  QMdiSubWindow* Calculation = AddChild(Idle);
  Calculation->showMinimized();
  Matrix();
  ASSERT_EQ(Children("TMultiThreadedSouToSouDirtyResponseForm").size(), 1u);
  EXPECT_TRUE(IsInFront(Calculation));
  EXPECT_EQ(Idle->Run(), nullptr);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  QTest::qWait(50);
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

// The job list goes first; a tracing window already open is raised, and nothing is traced or
// calculated.
TEST_F(MatrixCommands, AnOpenTracingWindowIsRaisedInstead) {
  OpenShoebox();
  AddPointSource(2, TPt3D(14, 5, 1.6), "Talker.So8");
  Main->Actions.JobListAction->trigger();
  ASSERT_EQ(Children("TJobListForm").size(), 1u);
  QMdiSubWindow* Tracing = AddChild(new TCTStatus1());
  Tracing->move(0, 0);
  Tracing->showMinimized();
  Matrix();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Children("TJobListForm").empty());
  ASSERT_EQ(Children("TCTStatus1").size(), 1u);
  EXPECT_TRUE(IsInFront(Tracing));
  // Back in its normal state, in the middle of the area.
  EXPECT_FALSE(Tracing->isMinimized());
  const QPoint Offset = Tracing->geometry().center() - Main->MdiArea->viewport()->rect().center();
  EXPECT_LE(Offset.manhattanLength(), 2) << Offset.x() << ", " << Offset.y();
  EXPECT_TRUE(Children("TMultiThreadedSouToSouDirtyResponseForm").empty());
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_TRUE(SourceList->AnyThingToTraceThisJob(AllSourcesJob));
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

// A cancelled tracing ends its run and calculates nothing; its window stays until then.
TEST_F(MatrixCommands, ACancelledTracingCalculatesNothing) {
  OpenShoebox();
  AddPointSource(2, TPt3D(14, 5, 1.6), "Talker.So8");
  Matrix();
  ASSERT_EQ(Children("TCTStatus1").size(), 1u);
  QMdiSubWindow* Tracing = Children("TCTStatus1").front();
  // Closing asks; No goes on, Yes cancels, and the window stays until the run has ended.
  Rec->Answers = {mrNo, mrYes};
  Tracing->close();
  Tracing->close();
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{"Cancel ray tracing", "Cancel ray tracing"}));
  EXPECT_EQ(Children("TCTStatus1").size(), 1u);
  EXPECT_TRUE(Tracing->widget()->isVisible());
  EXPECT_EQ(Main->GetnumberOfRunners(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->GetnumberOfRunners() == 0; }, 60000));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Children("TCTStatus1").empty());
  EXPECT_TRUE(Children("TMultiThreadedSouToSouDirtyResponseForm").empty());
  EXPECT_TRUE(Main->Actions.JobListAction->isEnabled());
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::_3DMatrix, 0)));
}

TEST_F(MatrixCommands, TheSourcePowerCommandKeepsOneWindowAndRaisesIt) {
  OpenShoebox();
  QAction* Command = Main->Actions.EstimateSourcePoversAction;
  ASSERT_TRUE(Command->isEnabled());
  Command->trigger();
  ASSERT_EQ(Children("TSourcePowerEstimateForm").size(), 1u);
  QMdiSubWindow* Window = Children("TSourcePowerEstimateForm").front();
  EXPECT_EQ(Window->widget()->windowTitle().toStdString(), "Source power estimation");
  Window->showMinimized();
  Command->trigger();
  ASSERT_EQ(Children("TSourcePowerEstimateForm").size(), 1u);
  EXPECT_TRUE(IsInFront(Window));
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
}

}  // namespace
}  // namespace telvo
