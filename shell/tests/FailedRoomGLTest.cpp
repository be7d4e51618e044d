// The OpenGL walk-through of a room whose geometry failed halfway, under Xvfb: it opens on the
// walls read so far and goes with the next room.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "assignment/tests/AssignmentTestSupport.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {
namespace {

using FailedRoomWalkThrough = testing::MainWindow;

// The walk-through is followed through a QPointer, which turns null by itself when the widget is
// destroyed, so the test can tell a closed view from one that is still alive.
TEST_F(FailedRoomWalkThrough, OpensOnTheWallsReadAndGoesWithTheNextRoom) {
  const testing::TFaultyRoom Case =
      testing::FaultyShoeboxes(testing::ReadTextFile(testing::ShoeboxSource())).front();
  const std::string Key = Rooms / Case.Name;
  testing::WriteTextFile(Key + ".Par", Case.Text);
  CreateMain();
  Rec->Answers = {mrNo};  // not into the editor
  DialogAnswers = {Key + ".Par"};
  Main->Actions.OpenRoomAction->trigger();
  ASSERT_FALSE(RoomAssigned);
  // The room is refused, yet the three walls read before the fault stay in memory for the view to
  // draw; the complete room at the end has six.
  ASSERT_EQ(WallCornerNumbers.size(), 3u);
  ASSERT_TRUE(Main->Actions.OpenGlAction->isEnabled());

  Main->Actions.OpenGlAction->trigger();
  QPointer<TRenderForm3D> Walk;
  // Other child windows may be open, and qobject_cast gives null for widgets of another class, so
  // Walk stays null unless the view really opened.
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (auto* W = qobject_cast<TRenderForm3D*>(Sub->widget())) Walk = W;
  ASSERT_FALSE(Walk.isNull()) << ::testing::PrintToString(Rec->Texts());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Walk));
  const QImage Picture = Walk->grab().toImage();
  EXPECT_FALSE(Picture.isNull());
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    Picture.save(QString::fromStdString(std::string(Shots) + "/failed-room-walk.png"));

  const std::string Good = MakeRoom("Good");
  DialogAnswers = {Good + ".Par"};
  Main->Actions.OpenRoomAction->trigger();
  ASSERT_TRUE(Opened(Good));
  // An object given to deleteLater goes only when its DeferredDelete event is delivered;
  // delivering it here settles the check below without waiting for an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Walk.isNull());
  EXPECT_EQ(WallCornerNumbers.size(), 6u);
}

}  // namespace
}  // namespace telvo
