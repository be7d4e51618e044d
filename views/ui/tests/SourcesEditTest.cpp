// The source and receiver editing view on an example room, driven as the editors drive it: the
// grid plane the view direction chooses, snapping with Ctrl and Ctrl+Shift (outside the grid as
// with Ctrl), an array source moved on the grid through its anchor, the pop-up menus and the
// item codes of right clicks, double clicks, and the ruler between two items.

#include "views/ui/SourcesEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <filesystem>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// Drives the editing view by synthetic mouse and key events and checks what it reports through its
// signals and public state. Each test gets its own copy of the example room in a temporary folder,
// assigned before the view is created, and the view's signals are collected in vectors that the
// tests compare. A test usually starts an edit, sets the view angles, which also redraws, and only
// then reads the grid or turns positions into pixels, because both depend on the current
// projection. Teardown releases the view before the room it draws.
class SourcesEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / ("BalconyHall" + std::string(Ext)),
                    Dir / ("BalconyHall" + std::string(Ext)));
    RoomBaseName = Dir / "BalconyHall";
    // The room files and RoomBaseName must be in place before this call. A failure here is fatal,
    // so the test body is skipped, but TearDown still runs; View is then null and resetting it
    // does nothing.
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
    View = std::make_unique<T_3DSourcesEdit>();
    // With the menus switched off, a right click still sets LastMenuShown, which is what the tests
    // read.
    View->ShowMenus = false;
    View->resize(720, 540);
    View->show();
    View->ChangeJobNo(0);
    QObject::connect(View.get(), &T_3DSourcesEdit::PickedPosition, View.get(),
                     [this](int Axis, float X, float Y, float Z) { Picked.push_back({Axis, TPt3D(X, Y, Z)}); });
    QObject::connect(View.get(), &T_3DSourcesEdit::SelectSourceReceiverRow, View.get(),
                     [this](int Code) { Rows.push_back(Code); });
    // Packs both arguments into one number: source 0 gives 0, receiver 3 gives 1003. This differs
    // from the codes in Rows, which arrive ready-made from the view.
    QObject::connect(View.get(), &T_3DSourcesEdit::EditSourceReceiver, View.get(),
                     [this](int Receiver, int No) { Edits.push_back(Receiver * 1000 + No); });
    Redraw();
  }
  void TearDown() override {
    View.reset();
    Assigner.DeAssignRoom();
    // ViewList points at the fixture's own Views member, so it must not outlive the fixture.
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  // Brings the drawing up to date before a test reads the grid, its outer rectangle or screen
  // positions. The picture itself is discarded.
  void Redraw() {
    View->Repaint();
    (void)View->Picture();
  }
  void Angles(int Azimuth, int Elevation) {
    View->CurrViewParams.ViewAzimuth = Azimuth;
    View->CurrViewParams.ViewElevation = Elevation;
    View->ViewChanged();
    Redraw();
  }
  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::KeyboardModifiers Keys) {
    // Qt's convention for the held buttons: a press or double click includes its own button, while
    // a release no longer does. Moves are sent with no button at all, so they are hovering and not
    // dragging.
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonRelease || Type == QEvent::MouseMove ? Qt::NoButton : Button;
    QMouseEvent E(Type, QPointF(P), QPointF(View->mapToGlobal(P)), Type == QEvent::MouseMove ? Qt::NoButton : Button,
                  Held, Keys);
    QApplication::sendEvent(View.get(), &E);
  }
  void Click(QPoint P, Qt::MouseButton Button, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, P, Button, Keys);
    Mouse(QEvent::MouseButtonRelease, P, Button, Keys);
  }
  // P is relative to the room box, like the positions the lists return; absolute coordinates would
  // first need RoomBoxMin subtracted.
  QPoint Screen(const TPt3D& P) const {
    const TDevicePoint D = View->WorldToDevicePoint(TSPt3D(P));
    return {D.X, D.Y};
  }
  TPointSourceDrawInfo FirstPointSource() {
    for (int i = 0; i < SourceList->GetCount(); ++i)
      if (auto* S = dynamic_cast<TPointSourceObj*>(SourceList->AtIndex(i))) return S->GetDrawInfo();
    // Records a failure without stopping, since a fatal assertion cannot be used in a function
    // that returns a value. The caller continues with a default description.
    ADD_FAILURE() << "no point source";
    return {};
  }
  // A point on the screen outside the grid's outer rectangle and one inside it.
  QPoint Outside() const {
    // Scans row by row in steps of 7 pixels and returns the first hit. The scan starts at (2, 2),
    // so a returned (0, 0) can only mean that no scanned point lay outside. The rectangle must
    // come from the current drawing.
    for (int y = 2; y < View->height(); y += 7)
      for (int x = 2; x < View->width(); x += 7)
        if (!PointInOuterSquare(View->OuterSquare, x, y)) return {x, y};
    return {};
  }

  testing::TTempFolder Dir{"telvo-sourcesedit"};
  // Must stay declared after Dir, whose path it reads; being destroyed first, it also ends before
  // the folder object does.
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  std::unique_ptr<T_3DSourcesEdit> View;
  std::vector<std::pair<int, TPt3D>> Picked;
  std::vector<int> Rows, Edits;
};

TEST_F(SourcesEditTest, ViewDirectionPutsTheGridThroughTheEditedItem) {
  const TPointSourceDrawInfo Info = FirstPointSource();
  View->EditPointSource(Info);
  EXPECT_EQ(View->OmitDrawingSourceNo, Info.SourceNumber);
  // An elevation of 45 already selects the horizontal grid (axis 2, constant z). At 44 with
  // azimuth 90, below, the grid stands upright at constant y, through the same source.
  Angles(30, 45);
  EXPECT_EQ(View->XYZ_IsNOTDominating, 2);
  for (const TSPt3D& P : View->Grid.SnapPoints) ASSERT_FLOAT_EQ(P.z, static_cast<float>(Info.RelPosition.z));
  Angles(90, 44);
  EXPECT_EQ(View->XYZ_IsNOTDominating, 1);
  for (const TSPt3D& P : View->Grid.SnapPoints) ASSERT_FLOAT_EQ(P.y, static_cast<float>(Info.RelPosition.y));
  View->EditSourceReceiverDone();
  EXPECT_EQ(View->EditSourceReceiverType, TSourceReceiverTypes::None);
  EXPECT_EQ(View->OmitDrawingSourceNo, 0);
}

TEST_F(SourcesEditTest, CtrlShiftClickOutsideTheGridSnapsLikeCtrlAndInsideItPlacesFreely) {
  View->EditPointSource(FirstPointSource());
  Angles(30, 60);
  const QPoint Out = Outside();
  ASSERT_NE(Out, QPoint());
  Click(Out, Qt::LeftButton, Qt::ControlModifier);
  Redraw();
  Click(Out, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(Picked.size(), 2u);
  EXPECT_EQ(Picked[0].first, 2);
  EXPECT_EQ(Picked[0].second, Picked[1].second);
  // Picked positions are absolute while snap points are relative to the room box, so its lower
  // corner is added before comparing.
  const TPt3D Lower = RoomData->RoomBoxMin;
  const int n = NearestSnapPoint(View->Grid, *View, Out.x(), Out.y());
  const TSPt3D Snap = View->Grid.SnapPoints[static_cast<std::size_t>(n)];
  EXPECT_NEAR(Picked[0].second.x, Snap.x + Lower.x, 1e-4);
  EXPECT_NEAR(Picked[0].second.y, Snap.y + Lower.y, 1e-4);

  // Inside the rectangle the item lands under the mouse (within the rounding of the projected
  // cells), on the grid's plane: a third of the way into a cell from its middle intersection.
  Redraw();
  const TPositioningGrid& G = View->Grid;
  // The index skips 2 * (Count1 + Count2) leading snap points, then counts the intersections with
  // Count2 of them per step of the first axis. With counts 4 and 6 this gives 20 + 2 * 6 + 3 = 35.
  const std::size_t Middle = static_cast<std::size_t>(2 * (G.Count1 + G.Count2) + (G.Count1 / 2) * G.Count2 + G.Count2 / 2);
  TSPt3D Target = G.SnapPoints[Middle];
  (G.Axis1 == 0 ? Target.x : Target.y) += G.Step1 / 3;
  (G.Axis2 == 1 ? Target.y : Target.z) += G.Step2 / 3;
  const QPoint In = Screen(TPt3D(Target.x, Target.y, Target.z));
  ASSERT_TRUE(PointInOuterSquare(View->OuterSquare, In.x(), In.y()));
  Click(In, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(Picked.size(), 3u);
  const TPt3D Rel = View->PointSourceEditDrawInfo.RelPosition;
  EXPECT_EQ(Rel, View->GridAlignPoint);
  const QPoint At = Screen(Rel);
  // The tolerance is the sum of both pixel offsets: 3 across and 1 down passes, 3 and 2 does not.
  EXPECT_LE(std::abs(At.x() - In.x()) + std::abs(At.y() - In.y()), 4);
  EXPECT_FLOAT_EQ(static_cast<float>(Rel.z), Target.z);
  // A plain left click or Ctrl + right click moves nothing.
  Click(In, Qt::LeftButton);
  Click(In, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(Picked.size(), 3u);
}

TEST_F(SourcesEditTest, AnArraySourceMovesOnTheGridThroughItsAnchor) {
  TArraySourceDrawInfo Info;
  Info.SourceNumber = 77;
  Info.AnchorPosition = TPt3D(3, 4, 2.5);
  // The anchor and the position differ only in height, 2.5 against 1.5, so the height after the
  // click shows which of them set the grid's plane.
  Info.RelPosition = TPt3D(3, 4, 1.5);
  View->EditArraySource(Info);
  Angles(0, 90);
  EXPECT_EQ(View->GridAlignPoint, Info.AnchorPosition);
  const QPoint Out = Outside();
  Click(Out, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(Picked.size(), 1u);
  EXPECT_NE(View->ArraySourceEditDrawInfo.RelPosition, Info.RelPosition);
  EXPECT_FLOAT_EQ(static_cast<float>(View->ArraySourceEditDrawInfo.RelPosition.z), 2.5f);
  // Unlike a point source, whose align point follows the placed position, the array keeps its grid
  // on the anchor after the move.
  EXPECT_EQ(View->GridAlignPoint, Info.AnchorPosition);
}

TEST_F(SourcesEditTest, RightClicksCodeTheItemAndOnlyCtrlRightClickOffersNewItems) {
  ASSERT_GT(SourceList->GetCount(), 0);
  ASSERT_GT(ReceiverList->GetCount(), 0);
  const QPoint Source = Screen(SourceList->GetRelSourcePosition(0));
  Click(Source, Qt::RightButton);
  ASSERT_EQ(Rows.size(), 1u);
  // The code is (index + 1) * 10, plus 1 for a receiver: the first source gives 10, the third
  // receiver 31.
  EXPECT_EQ(Rows[0], 10);
  EXPECT_EQ(View->LastMenuShown, View->popUpMenuDEC);
  const int r = ReceiverList->GetCount() - 1;
  Click(Screen(dynamic_cast<TReceiverPositionObj*>(ReceiverList->AtIndex(r))->GetRelPosition()), Qt::RightButton);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[1], (r + 1) * 10 + 1);

  // Cleared because the clicks on the items have already set it; otherwise the null check below
  // could not show that these two clicks offer no menu.
  View->LastMenuShown = nullptr;
  const QPoint Empty(3, 3);
  Click(Empty, Qt::RightButton);
  Click(Empty, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(View->LastMenuShown, nullptr);
  Click(Empty, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(View->LastMenuShown, View->popUpMenu);

  std::vector<int> Actions;
  QObject::connect(View.get(), &T_3DSourcesEdit::SourceReceiverAction, View.get(),
                   [&](int Action, int Code) { Actions = {Action, Code}; });
  View->popUpMenuDEC->actions()[2]->trigger();  // delete
  // The action still carries the code of the receiver clicked last, although clicks on an empty
  // spot came in between.
  EXPECT_EQ(Actions, (std::vector<int>{2, (r + 1) * 10 + 1}));
}

TEST_F(SourcesEditTest, DoubleClickOpensAnItemsEditorButNotWhileTabulationPointsAreEdited) {
  const TPt3D S = SourceList->GetRelSourcePosition(0);
  const QPoint At = Screen(S);
  Mouse(QEvent::MouseButtonDblClick, At, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(Edits, (std::vector<int>{0}));
  TTabulatePointsDrawInfo Tab;
  // The tabulation points are given in absolute coordinates, hence the added RoomBoxMin. The first
  // coincides with the source, so the second double click hits the same spot as before.
  Tab.PointArray = {S + RoomData->RoomBoxMin, S + RoomData->RoomBoxMin + TPt3D(1, 0, 0)};
  View->EditTabulatePoints(Tab);
  Mouse(QEvent::MouseButtonDblClick, At, Qt::LeftButton, Qt::NoModifier);
  // The one entry is from the first double click; the second added none.
  EXPECT_EQ(Edits.size(), 1u);
}

TEST_F(SourcesEditTest, TheRulerIgnoresASecondItemEqualToTheFirst) {
  const QPoint Source = Screen(SourceList->GetRelSourcePosition(0));
  const TPt3D R = dynamic_cast<TReceiverPositionObj*>(ReceiverList->AtIndex(0))->GetRelPosition();
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
  QApplication::sendEvent(View.get(), &Press);
  // The ruler flag is read after a mouse move, both here after the key press and at the end after
  // the release.
  Mouse(QEvent::MouseMove, Source + QPoint(1, 0), Qt::NoButton, Qt::NoModifier);
  EXPECT_TRUE(View->isKeyBoard_R_Clicked);
  Click(Source, Qt::LeftButton);
  EXPECT_TRUE(View->isFirstPointOfRulerSelected);
  // One pixel off still picks the same source, so no distance text appears.
  Mouse(QEvent::MouseMove, Source + QPoint(1, 1), Qt::NoButton, Qt::NoModifier);
  EXPECT_TRUE(View->RulerLine.empty());
  Mouse(QEvent::MouseMove, Screen(R), Qt::NoButton, Qt::NoModifier);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(View->RulerLine.rfind("Distance from Source   ", 0), 0u) << View->RulerLine;
  EXPECT_NE(View->RulerLine.find(" to Receiver "), std::string::npos);
  QKeyEvent Release(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier);
  QApplication::sendEvent(View.get(), &Release);
  Mouse(QEvent::MouseMove, Screen(R) + QPoint(20, 20), Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(View->isKeyBoard_R_Clicked);
}

}  // namespace
}  // namespace telvo
