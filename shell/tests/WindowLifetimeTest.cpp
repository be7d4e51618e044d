// The paths where windows free each other, driven through the menus as a user would: every
// window that the menus open stays open while its room closes, while the room opens again, while
// another room takes its place and while the program ends; and the program ends while a
// calculation, an estimate and a measurement run.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jobs/ui/JobListForm.h"
#include "measurement/ui/SweepForm.h"
#include "platform/LoopbackAudio.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"
#include "shell/MainWindow.h"
#include "shell/RunBracketing.h"
#include "shell/tests/MainWindowTestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::MainWindow;

class WindowLifetime : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    // The material list reads the shipped library, the jobs the shipped directivity files
    // (the fixture gives the settings back at the end).
    SetupStrings.MaterialDirectory = (fs::path(TELVO_SHIPPED_DATA) / "Materials").string();
    SetupStrings.DirectivityDirectory = (fs::path(TELVO_SHIPPED_DATA) / "DirFiles").string();
  }
  void TearDown() override {
    Main.reset();
    TSweepForm::LoopbackFactory = nullptr;
    MainWindow::TearDown();
  }

  // The example shoebox with its materials, sources, receivers and jobs, under Name.
  std::string ExampleRoom(const std::string& Name) {
    const std::string Key = Rooms / Name;
    for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext,
                    fs::copy_options::overwrite_existing);
    return Key;
  }

  void OpenRoom(const std::string& Key) {
    // Every question on the way (finish the room in memory, keep what changed) answered Yes.
    Rec->Answers.assign(20, mrYes);
    Main->MRUFilesClick(Key);
    ASSERT_TRUE(Opened(Key));
    Rec->Answers.clear();
  }

  // Every command of the tool bar, tool, option and help menus that opens a window, in menu
  // order; each window stays open while the next ones open. A modal dialog on the way is
  // cancelled, a question gets its default answer.
  void OpenEveryWindow() {
    std::vector<QAction*> Items;
    const std::function<void(QMenu*)> Walk = [&](QMenu* M) {
      for (QAction* A : M->actions()) {
        if (A->isSeparator() || !A->isVisible() || !A->isEnabled()) continue;
        if (A->menu())
          Walk(A->menu());
        else
          Items.push_back(A);
      }
    };
    for (QAction* A : Main->menuBar()->actions())
      if (const QString T = A->text(); T == "Toolbar" || T == "Tools" || T == "Options" || T == "&Help")
        Walk(A->menu());
    // Not windows: the desktop's folders and documents, calculations that run at once, the
    // OpenGL view (none offscreen).
    static const std::set<std::string> NoWindow = {"OpenGlAction", "MatrixAction",
                                                   "SimulateAddedSPLs1"};
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [] {
      if (QWidget* M = QApplication::activeModalWidget()) {
        if (auto* D = qobject_cast<QDialog*>(M))
          D->reject();
        else
          M->close();
      }
    });
    Closer.start(20);
    for (QAction* A : Items) {
      const std::string Name =
          (A->objectName().isEmpty() ? A->text() : A->objectName()).toStdString();
      if (NoWindow.count(Name) || Name.rfind("Explore", 0) == 0) continue;
      // An earlier window's run may have switched the command off meanwhile.
      if (A->isEnabled()) A->trigger();
      QTest::qWait(20);
    }
    Closer.stop();
  }

  // Closes by their frames' X the windows whose runs keep another room from opening (the user is
  // told so): the estimate, the ray study and the ripple tank; the others stay open.
  void EndRuns() {
    const QList<QMdiSubWindow*> Children = Main->MdiArea->subWindowList();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      QPointer<QMdiSubWindow> Sub = *It;
      if (!Sub || !Sub->widget()) continue;
      for (const char* Class : {"TGlobalEstimateForm", "TTestRaysAndTransitionOrderMultipleJobsForm",
                                "T_FormRippleTank3d"})
        if (IsWindowOfClass(Sub->widget(), Class)) {
          Rec->Answers.assign(5, mrYes);
          Sub->close();
          break;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return Main->GetnumberOfRunners() == 0; }, 20000));
    Rec->Answers.clear();
  }

  // Ends the program as File > Exit does, answering Yes to every question; Exit again while the
  // program stays open (a window whose run cannot stop at once keeps it). The main window is then
  // freed as the program's end frees it.
  void Exit() {
    QElapsedTimer Waited;
    Waited.start();
    while (Main->isVisible() && Waited.elapsed() < 60000) {
      Rec->Answers.assign(20, mrYes);
      Main->Actions.ExitAction->trigger();
      QTest::qWait(200);
    }
    std::string Said;
    for (const std::string& Text : Rec->Texts()) Said += Text + "\n";
    EXPECT_FALSE(Main->isVisible()) << Said;
    Main.reset();
  }
};

TEST_F(WindowLifetime, EveryWindowGoesWithItsRoomTheNextRoomAndTheProgram) {
  const std::string Key = ExampleRoom("Room");
  const std::string Other = ExampleRoom("Other");
  CreateMain();
  OpenRoom(Key);
  OpenEveryWindow();
  ASSERT_GT(OpenWindows(), 10);
  EndRuns();

  // Close All, Yes: the room goes with every window.
  Rec->Answers = {mrYes};
  Main->MenuItem("CloseAll1")->trigger();
  EXPECT_FALSE(RoomAssigned);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenWindows(), 0);

  // The same room again, over its windows; then another room over them.
  OpenRoom(Key);
  OpenEveryWindow();
  EndRuns();
  OpenRoom(Key);
  OpenEveryWindow();
  EndRuns();
  OpenRoom(Other);
  OpenEveryWindow();
  // The program ends with every window open, the runs' windows too.
  Exit();
}

// The estimate, a calculation of a job and a measurement each keep running while the user ends
// the program.
TEST_F(WindowLifetime, TheProgramEndsWhileARunGoes) {
  const std::string Key = ExampleRoom("Room");
  CreateMain();
  OpenRoom(Key);
  Main->Actions.GlobalEstimateAction->trigger();
  ASSERT_EQ(Main->GetnumberOfRunners(), 1);
  Exit();

  CreateMain();
  OpenRoom(Key);
  // Single-point results without a binaural response: no HRTF set needed.
  RoomSetup->AuralisationSetup.DoBinaural = false;
  Main->Actions.JobListAction->trigger();
  QPointer<TJobListForm> Jobs = Main->MdiArea->findChild<TJobListForm*>();
  ASSERT_TRUE(Jobs);
  // The exit comes while the job runs; the run goes on inside the trigger.
  bool ExitedWhileRunning = false;
  QTimer During;
  QObject::connect(&During, &QTimer::timeout, [&] {
    if (!Jobs || !Jobs->Running()) return;
    During.stop();
    ExitedWhileRunning = true;
    Rec->Answers.assign(20, mrYes);
    Main->Actions.ExitAction->trigger();
  });
  During.start(1);
  Jobs->RunSelectedJobAction->trigger();
  During.stop();
  EXPECT_TRUE(ExitedWhileRunning) << (Rec->Texts().empty() ? "" : Rec->Texts().back());
  Exit();

  // The sweep measurement through the loopback sound card, in real time.
  TSweepForm::LoopbackFactory = [] {
    platform::TLoopbackRoom Room;
    Room.Responses = {{0.01}};
    return std::make_unique<platform::TLoopbackAudioDevice>(std::move(Room), true);
  };
  CreateMain();
  OpenRoom(Key);
  Main->Actions.MeasureIRSweepAction->trigger();
  QPointer<TSweepForm> Sweep = Main->MdiArea->findChild<TSweepForm*>();
  ASSERT_TRUE(Sweep);
  ASSERT_EQ(Sweep->InputDeviceComboBox->currentText(), "Loopback");
  QTest::mouseClick(Sweep->StartButton, Qt::LeftButton);
  ASSERT_NE(Sweep->TransportState(), TTransportState::tsIdle);
  Exit();
}

}  // namespace
}  // namespace telvo
