// The OpenGL walk-through on an example room, under Xvfb: the picture, the captions, reusing the
// window of a shown job, printing, the colour commands and a machine without OpenGL.

#include "views/ui/RenderForm3D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QTest>

#include <set>
#include <string>

#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "report/ui/tests/PdfText.h"
#include "jobs/JobList.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"
#include "views/ui/tests/WalkThroughTestRoom.h"

namespace telvo {
namespace {

// Distinct colours in the picture: a blank frame has one.
std::size_t ColoursIn(const QImage& Image) {
  std::set<QRgb> Seen;
  for (int y = 0; y < Image.height(); y += 4)
    for (int x = 0; x < Image.width(); x += 4) Seen.insert(Image.pixel(x, y));
  return Seen.size();
}

class RenderForm3DTest : public testing::TWalkThroughTestRoom {
 protected:
  RenderForm3DTest() : TWalkThroughTestRoom("telvo-gl") {}

  static QImage Frame(TRenderForm3D* W) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(W));
    QApplication::processEvents();
    return W->GrabFrame();
  }
};

TEST_F(RenderForm3DTest, TheRoomRendersAndPrints) {
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL ");
  W->parentWidget()->resize(1000, 700);
  const QImage Picture = Frame(W);
  ASSERT_FALSE(Picture.isNull());
  EXPECT_GT(ColoursIn(Picture), 20u);
  testing::SaveShot(W, "opengl-walk-through.png");

  // Turning touches the projection only; the picture changes.
  W->Action(QStringLiteral("RotateLeft"))->trigger();
  W->Action(QStringLiteral("RotateLeft"))->trigger();
  EXPECT_NE(Frame(W), Picture);

  const std::string Pdf = Dir / "walk.pdf";
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(QString::fromStdString(Pdf));
  ASSERT_TRUE(W->PrintOn(Printer));
  EXPECT_EQ(testing::PdfPageCount(Pdf), 1);

  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphBitmap;
  W->CopytoClipboard();
  EXPECT_EQ(QApplication::clipboard()->image().size(), Picture.size());
  for (const std::string& T : Rec->Texts()) ADD_FAILURE() << T;
}

// The four model rotations are not in the menu, but their keys (Ctrl and an arrow) work: inside
// the room they turn the view as the rotations do.
TEST_F(RenderForm3DTest, HiddenModelRotationsAnswerTheirKeys) {
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  Frame(W);
  QMenu* Menu = W->findChild<QMenu*>();
  ASSERT_NE(Menu, nullptr);
  Area->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Area.get()));
  W->GLView()->setFocus();
  TWalkThroughCamera& Cam = W->Camera();
  ASSERT_EQ(Cam.FViewMode, TViewMode::InsideModel);
  // A shown item's key, as a check of the way the keys are sent.
  const float a0 = Cam.OpenGLView.RotateLeftRight;
  QTest::keyClick(W->GLView(), Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_FLOAT_EQ(Cam.OpenGLView.RotateLeftRight, a0 + 5);
  struct Case {
    const char* Name;
    Qt::Key Key;
    float Azimuth, Elevation;  // change of the view's angles
  };
  for (const Case& C : {Case{"Rotatemodelleft1", Qt::Key_Left, 5, 0}, Case{"Rotatemodelright1", Qt::Key_Right, -5, 0},
                        Case{"RotateModelUp1", Qt::Key_Up, 0, -5}, Case{"RotateModelDown1", Qt::Key_Down, 0, 5}}) {
    QAction* A = W->Action(QString::fromLatin1(C.Name));
    ASSERT_NE(A, nullptr) << C.Name;
    EXPECT_FALSE(Menu->actions().contains(A)) << C.Name;
    const float a = Cam.OpenGLView.RotateLeftRight, e = Cam.OpenGLView.RotateUpDown;
    QTest::keyClick(W->GLView(), C.Key, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(Cam.OpenGLView.RotateLeftRight, a + C.Azimuth) << C.Name;
    EXPECT_FLOAT_EQ(Cam.OpenGLView.RotateUpDown, e + C.Elevation) << C.Name;
  }
}

// Opened from the menu, the window takes the keys at once: J shows every source and receiver
// without a click into the picture first.
TEST_F(RenderForm3DTest, TheOpenedWindowTakesTheKeysAtOnce) {
  Area->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Area.get()));
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  Frame(W);
  QWidget* Focus = QApplication::focusWidget();
  ASSERT_NE(Focus, nullptr);
  EXPECT_EQ(Focus, W->GLView());
  QTest::keyClick(Focus, Qt::Key_J);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL  - All sources and receiver displayed");
}

TEST_F(RenderForm3DTest, JobWindowReusesTheWindowOfAShownJob) {
  TRenderForm3D* W = ShowJobInRenderForm3D(Area.get(), 3);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL Job 3");
  // The eye at the job's receiver, looking towards its aiming source when it has one.
  const int Receiver = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(3));
  ASSERT_GE(Receiver, 0);
  const TPt3D Eye = ReceiverList->Receiver(Receiver)->GetDrawInfo().RelPosition - WalkRoomCentre();
  EXPECT_NEAR(VectorLength(W->Camera().OpenGLView.Eye - Eye), 0, 1e-6);
  W->Camera().Command(TWalkCommand::MoveBackwards);
  EXPECT_GT(VectorLength(W->Camera().OpenGLView.Eye - Eye), 0.01);
  // A second request restores the window and its view.
  EXPECT_EQ(ShowJobInRenderForm3D(Area.get(), 3), W);
  EXPECT_NEAR(VectorLength(W->Camera().OpenGLView.Eye - Eye), 0, 1e-6);
  EXPECT_EQ(Area->subWindowList().size(), 1);
  EXPECT_NE(ShowJobInRenderForm3D(Area.get(), 4), W);
  EXPECT_EQ(Area->subWindowList().size(), 2);
  EXPECT_GT(ColoursIn(Frame(W)), 20u);
  // Select Next Job steps through the jobs and keeps the caption.
  W->Action(QStringLiteral("SelectNextJob"))->trigger();
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL Job 4");
}

TEST_F(RenderForm3DTest, LeavingTheRoomTurnsTheViewOnATimer) {
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  Frame(W);
  TWalkThroughCamera& Cam = W->Camera();
  Cam.OpenGLView.RotateLeftRight = 90;
  // Sideways out of the room: the view turns from looking along -y to looking at the centre.
  for (int i = 0; i < 1000 && Cam.FViewMode == TViewMode::InsideModel; ++i)
    W->Action(QStringLiteral("LeftMenu"))->trigger();
  ASSERT_EQ(Cam.FViewMode, TViewMode::OutsideModel);
  ASSERT_TRUE(Cam.VideoOn());
  // Commands wait for the animation; the collision item is hidden outside.
  const float Zoom = Cam.OpenGLView.PerspectiveAngle;
  W->Action(QStringLiteral("ZoomIn"))->trigger();
  EXPECT_EQ(Cam.OpenGLView.PerspectiveAngle, Zoom);
  EXPECT_FALSE(W->Action(QStringLiteral("CollisionDetectionMenuItem"))->isVisible());
  // So do the other commands: one chosen during the turn changes no mark and shows no message.
  const std::size_t Messages = Rec->Texts().size();
  for (const char* Name : {"SmallStepsMenuItem", "AntialisingMenuItem", "Randomcolours1", "Setlayers1",
                           "OptimizecolourspanMenuItem"}) {
    QAction* A = W->Action(QString::fromLatin1(Name));
    const bool Was = A->isChecked();
    A->trigger();
    EXPECT_EQ(A->isChecked(), Was) << Name;
  }
  EXPECT_EQ(Rec->Texts().size(), Messages);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Cam.VideoOn(); }, 5000));
  W->Action(QStringLiteral("ZoomIn"))->trigger();
  EXPECT_EQ(Cam.OpenGLView.PerspectiveAngle, Zoom - 5);
  // Once the turn has ended they act again.
  QAction* Small = W->Action(QStringLiteral("SmallStepsMenuItem"));
  Small->trigger();
  EXPECT_TRUE(Small->isChecked());
}

TEST_F(RenderForm3DTest, ColourCommands) {
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  QAction* Random = W->Action(QStringLiteral("Randomcolours1"));
  QAction* Layers = W->Action(QStringLiteral("Setlayers1"));
  if (RoomData->AllWallsHaveMaterials) {
    EXPECT_FALSE(Random->isChecked());
    Random->trigger();
    Random->trigger();
    // Toggled twice: colours by layer, not by material.
    EXPECT_FALSE(Random->isChecked());
    EXPECT_TRUE(Layers->isChecked());
  } else {
    EXPECT_TRUE(Random->isChecked());
    Random->trigger();
    EXPECT_TRUE(Random->isChecked());
    EXPECT_EQ(Rec->Texts().back(), "Materials not assigned to all surfaces - can't show material colours!");
  }
  EXPECT_GT(ColoursIn(Frame(W)), 20u);
}

// Coming back to the walk-through among the other windows builds its scene again: random colours
// change.
TEST_F(RenderForm3DTest, ActivationBuildsTheSceneAgain) {
  TRenderForm3D* W = OpenRenderForm3D(Area.get(), -1);
  TRenderForm3D* Other = OpenRenderForm3D(Area.get(), -1);
  ASSERT_NE(W, nullptr);
  ASSERT_NE(Other, nullptr);
  QAction* Random = W->Action(QStringLiteral("Randomcolours1"));
  if (!Random->isChecked()) Random->trigger();
  ASSERT_TRUE(Random->isChecked());
  auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget());
  Area->setActiveSubWindow(Sub);
  const QImage Before = Frame(W);
  ASSERT_EQ(Frame(W), Before);
  Area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Other->parentWidget()));
  QApplication::processEvents();
  Area->setActiveSubWindow(Sub);
  EXPECT_NE(Frame(W), Before);
}

TEST_F(RenderForm3DTest, WithoutOpenGLTheWindowSaysSoAndCloses) {
  const auto Previous = TRenderForm3D::SetOpenGLProbe([] { return false; });
  EXPECT_EQ(OpenRenderForm3D(Area.get(), -1), nullptr);
  TRenderForm3D::SetOpenGLProbe(Previous);
  EXPECT_TRUE(Area->subWindowList().isEmpty());
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0],
            "Can not run the rendering display - unable to load OpenGL,\r\nmaybe OpengGL is not installed on this "
            "computer!");
}

}  // namespace
}  // namespace telvo
