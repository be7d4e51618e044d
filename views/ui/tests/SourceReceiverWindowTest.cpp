// The source and receiver window on an example room, opened as the program opens it: its
// picture against the one kept in tests/data, stepping through the jobs, clicking sources on
// and off in a job (read back from the room's source list file), the requests of other windows,
// and the clickable receivers of the result windows.
//
// TELVO_UPDATE_PICTURES=1 writes the kept picture afresh (look at it before keeping it).

#include "views/ui/SourceReceiverWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"
#include "views/ui/ClickableSouRec.h"
#include "views/ui/tests/PictureCompare.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class SourceReceiverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / ("BalconyHall" + std::string(Ext)),
                    Dir / ("BalconyHall" + std::string(Ext)));
    RoomBaseName = Dir / "BalconyHall";
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
  }
  void TearDown() override {
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  std::string Caption(const QWidget& W) const { return W.windowTitle().toStdString(); }

  // A mouse event on the view at the device point of a stored-coordinate position.
  static void Mouse(T_3D& V, QEvent::Type Type, const TPt3D& At, int dx = 0, int dy = 0) {
    const TDevicePoint D = V.WorldToDevicePoint(TSPt3D(At));
    const QPointF P(D.X + dx, D.Y + dy);
    const Qt::MouseButton Button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent E(Type, P, V.mapToGlobal(P), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(&V, &E);
  }
  static void Click(T_3D& V, const TPt3D& At, int dx = 0, int dy = 0) {
    Mouse(V, QEvent::MouseButtonPress, At, dx, dy);
    Mouse(V, QEvent::MouseButtonRelease, At, dx, dy);
  }

  testing::TTempFolder Dir{"telvo-sourcereceiver"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
};

TEST_F(SourceReceiverWindowTest, TheExampleRoomWithItsSourcesAndReceiversLooksAsItsKeptPicture) {
  // As the main window opens it (clicking off, all sources), at the size of the room geometry
  // window's pictures.
  T_3DSourceView Window;
  EXPECT_EQ(Window.size(), QSize(427, 273));
  Window.View().SetAreClickableSources(false);
  Window.IncreaseJobNumber();
  Window.resize(720, 540);
  Window.show();
  QApplication::processEvents();
  EXPECT_EQ(Caption(Window), "3D Source Receiver view - All sources");
  const QImage Picture = Window.View().Picture();
  // The two talkers in the source colour, the five receivers filled in theirs.
  EXPECT_GT(testing::CountColour(Picture, qRgb(255, 0, 0)), 60);
  EXPECT_GT(testing::CountColour(Picture, qRgb(0, 0, 255)), 150);
  testing::ExpectLooksAsKeptPicture(Picture, "BalconyHallSources");
}

TEST_F(SourceReceiverWindowTest, JobNumbersStepAndWrap) {
  std::unique_ptr<T_3DSourceView> Window(OpenSourceReceiverWindow(nullptr));
  Window->setAttribute(Qt::WA_DeleteOnClose, false);
  QAction* Up = Window->Action(QStringLiteral("JobNo"));
  QAction* Down = Window->Action(QStringLiteral("DecreaseJobNumber1"));
  ASSERT_NE(Up, nullptr);
  ASSERT_NE(Down, nullptr);
  EXPECT_EQ(Up->shortcut(), QKeySequence(Qt::Key_J));
  EXPECT_EQ(Down->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_J));
  Window->ChangeJobNo(3, 999);
  const std::string Start = "3D Source Receiver view";
  const std::pair<QAction*, const char*> Steps[] = {{Up, " - Job 1000"},
                                                    {Up, " - All sources"},
                                                    {Up, " - Job 1"},
                                                    {Down, " - All sources"},
                                                    {Down, " - Job 1000"}};
  for (const auto& [Action, Suffix] : Steps) {
    Action->trigger();
    EXPECT_EQ(Caption(*Window), Start + Suffix);
  }
  EXPECT_EQ(Window->View().FSelectedReceiver, 3);
}

TEST_F(SourceReceiverWindowTest, ClickingASourceSwitchesItInTheJob) {
  // As the job list makes it: clicking on, the clicked source switched in its job.
  T_3DSourceView Window;
  Window.resize(720, 540);
  Window.show();
  T_3DClickableSou& V = Window.View();
  std::vector<int> Toggled;
  QObject::connect(&V, &T_3DClickableSou::ToggleActiveSource, &Window, [&](int Idx) {
    Toggled.push_back(Idx);
    SourceList->ToggleSourceONOFFThisJob(Idx, V.FJobNumber, false);
    Window.SourcesChanged();
  });
  Window.ShowJob(0, 1);
  V.Picture();
  ASSERT_TRUE(V.AreClickableSources());
  ASSERT_FALSE(SourceList->IsActive(1, 1));
  const TPt3D Second = SourceList->GetRelSourcePosition(1);
  // Over the source the hand becomes the arrow; a click switches source 2 on in job 1.
  Mouse(V, QEvent::MouseMove, Second, 3, 3);
  EXPECT_EQ(V.SourcesWithCursorOnTop(), 1);
  EXPECT_EQ(V.cursor().shape(), Qt::ArrowCursor);
  Click(V, Second, 3, 3);
  EXPECT_EQ(Toggled, std::vector<int>{1});
  TSourceList ReadBack;
  ReadBack.Read();
  ASSERT_EQ(ReadBack.GetCount(), SourceList->GetCount());
  EXPECT_TRUE(ReadBack.IsActive(1, 1));
  EXPECT_TRUE(ReadBack.IsActive(1, 0));
  // Off the source: the hand again, and a click does nothing.
  Mouse(V, QEvent::MouseMove, Second, 4, 4);
  EXPECT_EQ(V.SourcesWithCursorOnTop(), -1);
  EXPECT_EQ(V.cursor().shape(), Qt::PointingHandCursor);
  Click(V, Second, 4, 4);
  EXPECT_EQ(Toggled.size(), 1u);
  // With clicking off the cursor stays and clicks send nothing.
  V.SetAreClickableSources(false);
  EXPECT_FALSE(V.DoDrawInactiveSources());
  Mouse(V, QEvent::MouseMove, Second);
  EXPECT_EQ(V.cursor().shape(), Qt::PointingHandCursor);
  Click(V, Second);
  EXPECT_EQ(Toggled.size(), 1u);
}

// Opened from the main menu the window has its design's client area (427 x 273), not the few
// pixels of an empty frame, and the whole room is in its view.
TEST_F(SourceReceiverWindowTest, OpensAtItsDesignSizeWithTheWholeRoomInView) {
  // The first views zoom as for a wide screen.
  const int32_t SavedWidth = ViewScreenWidth;
  ViewScreenWidth = 1920;
  Views.Init(true);
  QMdiArea Area;
  Area.resize(1600, 1000);
  Area.show();
  T_3DSourceView* Window = OpenSourceReceiverWindow(&Area);
  QApplication::processEvents();
  EXPECT_GE(Window->width(), 427);
  EXPECT_GE(Window->height(), 273);
  T_3DClickableSou& V = Window->View();
  EXPECT_GE(V.width(), 400);
  EXPECT_GE(V.height(), 200);
  V.Picture();  // lays out the device mapping
  for (const TSPt3D& C : Corners) {
    const TDevicePoint P = V.WorldToDevicePoint(C);
    EXPECT_TRUE(P.X >= 0 && P.X <= V.width() && P.Y >= 0 && P.Y <= V.height())
        << P.X << ", " << P.Y << " in " << V.width() << " x " << V.height();
  }
  EXPECT_LT(V.ScreenZoomFac, 1);  // made smaller to fit
  ViewScreenWidth = SavedWidth;
}

TEST_F(SourceReceiverWindowTest, RequestsOfOtherWindows) {
  QMdiArea Area;
  Area.resize(804, 604);
  Area.show();
  T_3DSourceView* Window = OpenSourceReceiverWindow(&Area);
  T_3DClickableSou& V = Window->View();
  Window->SelectSourceReceiver(TSourceReceiverSelection{2, 1, 3});
  EXPECT_EQ(V.FSelectedTowardsPoint, 1);
  EXPECT_EQ(V.FSelectedReceiver, 3);
  Window->SelectSourceReceiver(2);
  EXPECT_EQ(V.FSelectedSource, 2);
  EXPECT_EQ(V.FSelectedTowardsPoint, 0);
  EXPECT_EQ(V.FSelectedReceiver, 0);
  Window->ShowJob(4, 7);
  Window->JobSourcesChanged(8);  // another job: nothing changes
  EXPECT_EQ(V.FJobNumber, 7);
  EXPECT_EQ(V.FSelectedReceiver, 4);
  Window->DrawSourcesOnOff(false);
  EXPECT_FALSE(V.DoDrawSources());
  // Brought to the front: the area's width and half its height, at its top left.
  auto* Sub = qobject_cast<QMdiSubWindow*>(Window->parentWidget());
  ASSERT_NE(Sub, nullptr);
  const QSize S = Area.viewport()->size();
  EXPECT_TRUE(Window->BringToFront());
  EXPECT_EQ(Sub->geometry(), QRect(0, 0, S.width() - 4, (S.height() - 4) / 2));
}

TEST_F(SourceReceiverWindowTest, ReceiversClickableForTheResultWindows) {
  T_3DClickableRec V;
  V.resize(720, 540);
  V.show();
  V.ActiveReceivers = {true, false, true, true, true};
  V.ChangeJobNo(1);
  EXPECT_FALSE(V.DoDrawInactiveReceivers());
  V.SetAreClickableReceivers(true);
  EXPECT_TRUE(V.DoDrawInactiveReceivers());
  V.Picture();
  std::vector<int> Clicked;
  QObject::connect(&V, &T_3DClickableRec::ReceiverClicked, &V, [&](int Idx) { Clicked.push_back(Idx); });
  TPt3D Second;
  ReceiverList->GetRelReceiverPosition(1, Second);
  // 4 pixels away picks the receiver, 5 pixels away does not.
  Click(V, Second, 4, 0);
  EXPECT_EQ(V.ReceiverWithCursorOnTop(), -1);  // no move yet: nothing under the cursor
  Mouse(V, QEvent::MouseMove, Second, 4, 0);
  EXPECT_EQ(V.ReceiverWithCursorOnTop(), 1);
  Click(V, Second, 4, 0);
  Mouse(V, QEvent::MouseMove, Second, 0, 5);
  EXPECT_EQ(V.ReceiverWithCursorOnTop(), -1);
  Click(V, Second, 0, 5);
  EXPECT_EQ(Clicked, std::vector<int>{1});
}

}  // namespace
}  // namespace telvo
