// The walk-through opened from the point source, array and receiver editors, under Xvfb: it opens
// once in the editor's area, looks from the item and follows the fields, comes back to the front
// when asked again, and closes with the editor.

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <numbers>
#include <memory>
#include <vector>

#include "core/PointCoord.h"
#include "core/ui/QzrSpinEdit.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/tests/SourceListTestFixture.h"
#include "views/WalkThroughScene.h"
#include "views/ui/RenderForm3D.h"
#include "views/ui/tests/WalkThroughTestRoom.h"

namespace telvo {
namespace {

class EditorWalkThroughTest : public SourceListDlgTest {
 protected:
  void SetUp() override {
    SourceListDlgTest::SetUp();
    if (HasFatalFailure()) return;
    // The list, its 3-D view and the editors in a child area, as the main window has them.
    Dlg->close();
    Settle();
    Area = std::make_unique<QMdiArea>();
    Area->resize(1200, 900);
    Area->show();
    Dlg = OpenSourceListDlg(Area.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    if (Area) Area->closeAllSubWindows();
    Settle();
    SourceListDlgTest::TearDown();
    Area.reset();
  }

  std::vector<TRenderForm3D*> WalkThroughs() const { return testing::WalkThroughsIn(*Area); }

  void Edit(QTableWidget* Grid, int32_t Number) {
    Dlg->ActivateGrid(Grid);
    for (int r = 0; r < Grid->rowCount(); ++r)
      if (Grid->item(r, 0)->text().toInt() == Number) Grid->setCurrentCell(r, 0);
    Dlg->EditSourceReceiver();
    QApplication::processEvents();
  }

  // The eye stands at the item and looks along its direction.
  static void ExpectViewFrom(TRenderForm3D* W, const TPt3D& RelPosition, const TPt3D& Orientation) {
    const TOpenGLView& V = W->Camera().OpenGLView;
    EXPECT_NEAR(VectorLength(V.Eye - (RelPosition - WalkRoomCentre())), 0, 1e-5);
    float Az = 0, El = 0;
    VectorToAngles(Orientation, Az, El);
    const double Deg = 180 / std::numbers::pi;
    EXPECT_NEAR(std::remainder(V.RotateLeftRight - (Az * Deg + 180), 360.0), 0, 1e-3);
    EXPECT_NEAR(V.RotateUpDown, -El * Deg, 1e-3);
  }

  // The middle of the room box on one axis, as the position fields show it (the example room is
  // in metres).
  static double MiddleOfRoom(int Axis) {
    return RoundToUserUnits((PointCoord(RoomData->RoomBoxMin, Axis) + PointCoord(RoomData->RoomBoxMax, Axis)) / 2);
  }

  std::unique_ptr<QMdiArea> Area;
};

TEST_F(EditorWalkThroughTest, PointSourceViewFollowsTheFieldsAndClosesWithTheEditor) {
  int32_t Number = 0;
  for (int i = 0; i < SourceList->GetCount() && Number == 0; ++i)
    if (auto* S = dynamic_cast<TPointSourceObj*>(SourceList->Source(i))) Number = S->Number;
  ASSERT_GT(Number, 0);
  Edit(Dlg->SourceAdvStringGrid, Number);
  TPointSourceEditDlg* P = PointEditor();
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(WalkThroughs().empty());

  P->RenderButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  TRenderForm3D* W = WalkThroughs()[0];
  EXPECT_EQ(P->_3DRenderSourceHandle.data(), W);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL  - view from source");
  EXPECT_EQ(W->parentWidget()->pos(), QPoint(0, 0));
  EXPECT_EQ(W->JobNoDisplayed(), -1);
  ExpectViewFrom(W, P->PointSourceObj->GetDrawInfo().RelPosition, P->PointSourceObj->GetDrawInfo().Orientation);

  // Moving and turning the source takes the eye along.
  P->PositionFields[0]->SetValue(MiddleOfRoom(0));
  P->AzimuthQzrSpinEdit->SetValue(40);
  P->ElevationQzrSpinEdit->SetValue(-15);
  const TPointSourceDrawInfo Moved = P->PointSourceObj->GetDrawInfo();
  ExpectViewFrom(W, Moved.RelPosition, Moved.Orientation);
  EXPECT_NEAR(Moved.RelPosition.x, MiddleOfRoom(0) - RoomData->RoomBoxMin.x, 1e-3);

  // Asked again, the open one comes back to its place instead of a second one.
  W->parentWidget()->move(200, 150);
  P->RenderButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  EXPECT_EQ(W->parentWidget()->pos(), QPoint(0, 0));

  // One the user closed is opened anew.
  W->parentWidget()->close();
  Settle();
  EXPECT_TRUE(WalkThroughs().empty());
  P->RenderButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  QPointer<TRenderForm3D> Second = WalkThroughs()[0];
  ExpectViewFrom(Second, Moved.RelPosition, Moved.Orientation);

  Rec->Answers = {mrNo};
  CloseEditor();
  EXPECT_TRUE(Second.isNull());
  EXPECT_TRUE(WalkThroughs().empty());
}

TEST_F(EditorWalkThroughTest, ReceiverViewTurnsWithTheTrackBars) {
  ASSERT_GT(ReceiverList->GetCount(), 0);
  const int32_t Number = ReceiverList->GetUserNo(0);
  Edit(Dlg->ReceiverAdvStringGrid, Number);
  TReceiverEditDlg* R = ReceiverEditor();
  ASSERT_NE(R, nullptr);
  R->RenderButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  TRenderForm3D* W = WalkThroughs()[0];
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL  - view from receiver");
  TPt3D At = ReceiverList->Receiver(0)->GetDrawInfo().RelPosition;
  TPt3D Direction;
  AnglesToVector(Direction, static_cast<float>(std::numbers::pi), 0);
  ExpectViewFrom(W, At, Direction);

  // Azimuth a and elevation e of the track bars look along azimuth 180 - a, elevation -e.
  R->AzimuthTrackBar->setValue(30);
  R->ElevationTrackBar->setValue(20);
  AnglesToVector(Direction, static_cast<float>(150 * std::numbers::pi / 180),
                 static_cast<float>(-20 * std::numbers::pi / 180));
  ExpectViewFrom(W, At, Direction);
  EXPECT_NEAR(W->Camera().OpenGLView.RotateUpDown, 20, 1e-3);

  R->PositionFields[1]->SetValue(MiddleOfRoom(1));
  At.y = MiddleOfRoom(1) - RoomData->RoomBoxMin.y;
  ExpectViewFrom(W, At, Direction);

  CloseEditor();
  EXPECT_TRUE(WalkThroughs().empty());
}

TEST_F(EditorWalkThroughTest, ArrayViewFollowsTheMountingPoint) {
  Dlg->Action(QStringLiteral("NewArraySourceAction"))->trigger();
  QApplication::processEvents();
  auto* A = dynamic_cast<TArraySourceEditDlg*>(Dlg->Editor());
  ASSERT_NE(A, nullptr);
  QAction* Render = A->Action(QStringLiteral("RenderAction"));
  ASSERT_NE(Render, nullptr);
  EXPECT_TRUE(Render->isEnabled());
  Render->trigger();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  TRenderForm3D* W = WalkThroughs()[0];
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL  - view from source");
  ExpectViewFrom(W, A->DrawInfo.RelPosition, A->DrawInfo.Orientation);

  A->PositionFields[2]->SetValue(MiddleOfRoom(2));
  A->AzimuthQzrSpinEdit->SetValue(-60);
  ExpectViewFrom(W, A->ArraySourceObj->GetDrawInfo().RelPosition, A->ArraySourceObj->GetDrawInfo().Orientation);
  EXPECT_NEAR(VectorLength(A->DrawInfo.RelPosition - A->ArraySourceObj->GetDrawInfo().RelPosition), 0, 1e-9);

  Rec->Answers = {mrNo};
  CloseEditor();
  EXPECT_TRUE(WalkThroughs().empty());
}

}  // namespace
}  // namespace telvo
