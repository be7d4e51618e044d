// The view model without a window, on a 10 x 6 x 4 m box: the projection against closed forms,
// the view operations with their steps and limits, resizing, dragging, the saved views, the
// shown corners and picking the corner nearest a point.

#include "views/View3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/InteriorExterior.h"
#include "core/MessageDlg.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"

namespace telvo {
namespace {

using Op = TViewOperation;

// A shoebox 10 x 6 x 4 m whose box starts at (100, 200, 0); user corner numbers 1..8.
class BoxRoom {
 public:
  BoxRoom() {
    TRoomData& D = Model.Data();
    D.RoomBoxMin = TPt3D(100, 200, 0);
    D.RoomBoxMax = TPt3D(110, 206, 4);
    D.RoomDiagonal = static_cast<float>(std::sqrt(100.0 + 36 + 16));
    Corners = {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0},
               {0, 0, 4}, {10, 0, 4}, {10, 6, 4}, {0, 6, 4}};
    for (int32_t i = 1; i <= 8; ++i) UserCornerNumbers->AddNumber(i);
    const std::vector<TWallCornerNumbers> Walls = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                   {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    SizeWallArrays(static_cast<int32_t>(Walls.size()));
    WallCornerNumbers = Walls;
    D.LastWallIndex = static_cast<int32_t>(Walls.size()) - 1;
    D.LastCornerIndex = 7;
  }

 private:
  TRoomModel Model;
};

class View3DTest : public ::testing::Test {
 protected:
  void SetUp() override { ViewList = &Views; }
  void TearDown() override { ViewList = nullptr; }

  // A view of the box at the given angles, parallel, 20 pixels per metre, on a 400 x 300 screen.
  static void Aim(T_3DView& V, int32_t Az, int32_t El, bool Perspective = false) {
    V.SetDeviceAsScreen(400, 300, 96, 96);
    V.CurrViewParams = TViewParams();
    V.CurrViewParams.ViewAzimuth = Az;
    V.CurrViewParams.ViewElevation = El;
    V.CurrViewParams.ZoomFactor = 20;
    V.CurrViewParams.Projection = Perspective;
    V.ViewChanged();
  }

  std::vector<std::string> SignalTexts() const {
    std::vector<std::string> T;
    for (const auto& S : Rec->Signals) T.push_back(S.Text);
    return T;
  }

  TViewList Views;
  TMessageRecorder::Scope Rec;
  BoxRoom Room;
};

TEST_F(View3DTest, ParallelProjectionMatchesTheClosedForm) {
  T_3DView V;
  EXPECT_TRUE(V.RoomExists());
  EXPECT_EQ(V.CornersInRoomMinus1, 7);
  EXPECT_FLOAT_EQ(V.Centroid.x, 5);
  EXPECT_FLOAT_EQ(V.Centroid.y, 3);
  EXPECT_FLOAT_EQ(V.Centroid.z, 2);
  EXPECT_DOUBLE_EQ(V.MaxTransLate, 4 * std::sqrt(25.0 + 9 + 4));
  struct Case {
    int32_t Az, El;
    TSPt3D P;
    TDevicePoint Want;
  };
  // Seen from +x (azimuth 0, elevation 0): +y runs right, +z up; from above (elevation 90), +y
  // right and +x down the screen.
  const Case Cases[] = {
      {0, 0, {5, 3, 2}, {200, 150}},     // the centre is the middle of the device
      {0, 0, {5, 4, 2}, {220, 150}},     // one metre along +y: 20 pixels right
      {0, 0, {5, 3, 3}, {200, 130}},     // one metre up: 20 pixels up
      {0, 0, {9, 3, 2}, {200, 150}},     // depth does not move a parallel picture
      {90, 0, {6, 3, 2}, {180, 150}},    // from +y, +x runs left
      {0, 90, {6, 3, 2}, {200, 170}},    // from above, +x runs down the screen
      {180, 0, {5, 4, 2}, {180, 150}},   // from -x, +y runs left
  };
  for (const Case& C : Cases) {
    Aim(V, C.Az, C.El);
    EXPECT_EQ(V.WorldToDevicePoint(C.P), C.Want) << C.Az << " " << C.El;
  }
  // The depth coordinate points away from the viewer; the view normal into the scene.
  Aim(V, 0, 0);
  EXPECT_NEAR(V.ViewNormal.x, -1, 1e-6);
  EXPECT_LT(V.WorldToViewPoint({9, 3, 2}).x, V.WorldToViewPoint({1, 3, 2}).x);
  // The absolute point the user sees is the stored one plus the box's lower corner.
  const TSPt3D S = V.AbsoluteToStored(TPt3D(104, 203, 1));
  EXPECT_FLOAT_EQ(S.x, 4);
  EXPECT_FLOAT_EQ(S.y, 3);
}

TEST_F(View3DTest, PerspectiveShrinksTheFarSide) {
  T_3DView V;
  Aim(V, 0, 0, true);
  EXPECT_DOUBLE_EQ(V.ViewDistance, 1.4 * std::sqrt(25.0 + 9 + 4));
  // The eye stands on the +x side; the far wall (x = 0) looks smaller than the near one (x = 10).
  EXPECT_GT(V.EyePoint.x, 5);
  const TDevicePoint NearA = V.WorldToDevicePoint({10, 0, 0}), NearB = V.WorldToDevicePoint({10, 6, 0});
  const TDevicePoint FarA = V.WorldToDevicePoint({0, 0, 0}), FarB = V.WorldToDevicePoint({0, 6, 0});
  EXPECT_GT(std::abs(NearA.X - NearB.X), std::abs(FarA.X - FarB.X));
  // Switching perspective off and on again gives the zoom back.
  const float Zoom = V.CurrViewParams.ZoomFactor;
  V.SetProjection(false);
  EXPECT_FLOAT_EQ(V.CurrViewParams.ZoomFactor, Zoom * 2 / 3);
  V.SetProjection(true);
  EXPECT_NEAR(V.CurrViewParams.ZoomFactor, Zoom, 1e-5);
}

TEST_F(View3DTest, RotationStepsWrapAndElevationStops) {
  struct Case {
    Op Operation;
    bool Small;
    int32_t Az, El;
    int32_t WantAz, WantEl;
    const char* Signal;  // nullptr: none
  };
  const Case Cases[] = {
      {Op::cvRotateLeft, false, 175, 0, -175, 0, nullptr},
      {Op::cvRotateRight, false, -175, 0, 175, 0, nullptr},
      {Op::cvRotateLeft, true, 180, 0, -179, 0, nullptr},
      {Op::cvRotateUp, false, 0, 85, 0, 90, "Max. elevation"},
      {Op::cvRotateUp, false, 0, 80, 0, 90, nullptr},
      {Op::cvRotateDown, false, 0, -85, 0, -90, "Min. elevation"},
      {Op::cvRotateDown, true, 0, 10, 0, 9, nullptr},
  };
  for (const Case& C : Cases) {
    T_3DView V;
    Aim(V, C.Az, C.El);
    V.SetSmallSteps(C.Small);
    Rec->Signals.clear();
    V.ChangeView(C.Operation, 200, 150);
    EXPECT_EQ(V.CurrViewParams.ViewAzimuth, C.WantAz) << C.Az << " " << C.El;
    EXPECT_EQ(V.CurrViewParams.ViewElevation, C.WantEl) << C.Az << " " << C.El;
    if (C.Signal)
      EXPECT_EQ(SignalTexts(), std::vector<std::string>{C.Signal});
    else
      EXPECT_TRUE(Rec->Signals.empty());
  }
}

TEST_F(View3DTest, MovesStopBeforeTheTranslationLimit) {
  T_3DView V;
  Aim(V, 0, 0);
  const double Step = V.TranslateStep / V.CurrViewParams.ZoomFactor;  // 2.5 m
  V.CurrViewParams.Xtranslation = static_cast<float>(V.MaxTransLate - Step - 0.01);
  V.ChangeView(Op::cvMoveRight, 0, 0);
  EXPECT_NEAR(V.CurrViewParams.Xtranslation, V.MaxTransLate - 0.01, 1e-4);
  EXPECT_TRUE(Rec->Signals.empty());
  const float Before = V.CurrViewParams.Xtranslation;
  V.ChangeView(Op::cvMoveRight, 0, 0);
  EXPECT_EQ(V.CurrViewParams.Xtranslation, Before) << "refused, unchanged";
  EXPECT_EQ(SignalTexts(), std::vector<std::string>{"Move limit"});
  // Left and up move the other way by the same step.
  Aim(V, 0, 0);
  V.ChangeView(Op::cvMoveLeft, 0, 0);
  V.ChangeView(Op::cvMoveUp, 0, 0);
  EXPECT_NEAR(V.CurrViewParams.Xtranslation, -Step, 1e-6);
  EXPECT_NEAR(V.CurrViewParams.YTranslation, -Step, 1e-6);
}

TEST_F(View3DTest, ZoomKeepsThePointUnderTheCursorAndStopsAtItsLimits) {
  T_3DView V;
  Aim(V, 30, 20);
  const TSPt3D P{7, 1, 3};
  const TDevicePoint Before = V.WorldToDevicePoint(P);
  V.ChangeView(Op::cvZoomIn, Before.X, Before.Y);
  EXPECT_NEAR(V.CurrViewParams.ZoomFactor, 30, 1e-4);
  const TDevicePoint After = V.WorldToDevicePoint(P);
  EXPECT_LE(std::abs(After.X - Before.X), 1);
  EXPECT_LE(std::abs(After.Y - Before.Y), 1);
  EXPECT_TRUE(Rec->Signals.empty());
  // At the limits: refused with a signal, and the picture stays where it was.
  for (const Op Operation : {Op::cvZoomIn, Op::cvZoomOut}) {
    const bool In = Operation == Op::cvZoomIn;
    V.CurrViewParams.ZoomFactor = static_cast<float>(In ? V.MaxZoom : V.MinZoom);
    V.ViewChanged();
    const TViewParams Was = V.CurrViewParams;
    Rec->Signals.clear();
    V.ChangeView(Operation, 320, 40);
    EXPECT_EQ(V.CurrViewParams.ZoomFactor, Was.ZoomFactor);
    EXPECT_NEAR(V.CurrViewParams.Xtranslation, Was.Xtranslation, 1e-6);
    EXPECT_NEAR(V.CurrViewParams.YTranslation, Was.YTranslation, 1e-6);
    EXPECT_EQ(SignalTexts(), std::vector<std::string>{"Zoom limit"});
  }
  EXPECT_DOUBLE_EQ(V.MaxZoom, 3.2e6 / (4 * V.MaxTransLate));
  EXPECT_DOUBLE_EQ(V.MinZoom, V.MaxZoom / 5000);
}

TEST_F(View3DTest, TheFirstRealSizeBecomesTheReference) {
  T_3DView V;
  V.Resized(150, 150);
  EXPECT_EQ(V.ScreenZoomFac, 1);
  EXPECT_EQ(V.WidthWas, 1);
  V.Resized(400, 300);
  EXPECT_EQ(V.WidthWas, 400);
  EXPECT_EQ(V.HeightWas, 300);
  V.Resized(800, 450);
  EXPECT_FLOAT_EQ(V.ScreenZoomFac, 1.5f) << "the smaller of the two ratios";
}

// The first views' zoom follows the screen's width; in a smaller window the room must still be
// seen whole, and later sizes keep the proportion to that first picture.
TEST_F(View3DTest, AtItsFirstRealSizeTheRoomIsFittedIntoTheView) {
  const auto Inside = [](const T_3DView& V, int32_t W, int32_t H) {
    for (const TSPt3D& C : Corners) {
      const TDevicePoint P = V.WorldToDevicePoint(C);
      if (P.X < 0 || P.X > W || P.Y < 0 || P.Y > H) return false;
    }
    return true;
  };
  struct TCase {
    bool Perspective;
    float Zoom;  // pixels per metre
    bool FitsAlready;
  } Cases[] = {{false, 200, false}, {true, 300, false}, {false, 20, true}, {true, 25, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Perspective << " " << C.Zoom);
    T_3DView V;
    V.FitRoomAtFirstSize = true;
    Aim(V, 30, 30, C.Perspective);
    V.CurrViewParams.ZoomFactor = C.Zoom;
    V.ViewChanged();
    EXPECT_EQ(Inside(V, 400, 300), C.FitsAlready);
    V.Resized(400, 300);
    EXPECT_TRUE(Inside(V, 400, 300));
    if (C.FitsAlready) {
      EXPECT_EQ(V.ScreenZoomFac, 1);
    } else {
      EXPECT_LT(V.ScreenZoomFac, 1);
    }
    EXPECT_EQ(V.CurrViewParams.ZoomFactor, C.Zoom);  // the view itself is not changed
    const float First = V.ScreenZoomFac;
    V.Resized(800, 600);
    EXPECT_FLOAT_EQ(V.ScreenZoomFac, 2 * First);
  }
  // A view that zooms on a part of the room on purpose keeps its zoom.
  T_3DView Detail;
  Aim(Detail, 30, 30);
  Detail.CurrViewParams.ZoomFactor = 200;
  Detail.ViewChanged();
  Detail.Resized(400, 300);
  EXPECT_EQ(Detail.ScreenZoomFac, 1);
}

TEST_F(View3DTest, DraggingRotatesZoomsAndPans) {
  T_3DView V;
  Aim(V, 170, 80);
  V.StartDrag(100, 100, ssLeft);
  // A quarter of the screen width to the right: azimuth - 180 (wrapped); down: elevation + 45,
  // clamped.
  EXPECT_TRUE(V.DragTo(300, 200, ssLeft, 800, 400));
  EXPECT_EQ(V.CurrViewParams.ViewAzimuth, -10);
  EXPECT_EQ(V.CurrViewParams.ViewElevation, 90);
  // Right button: pan by pixels / scale.
  Aim(V, 0, 0);
  V.StartDrag(100, 100, ssRight);
  EXPECT_TRUE(V.DragTo(140, 100, ssRight, 800, 400));
  EXPECT_FLOAT_EQ(V.CurrViewParams.Xtranslation, 2);
  // A pan far beyond the room stops at the translation limit, in both directions.
  V.StartDrag(100, 100, ssRight);
  EXPECT_TRUE(V.DragTo(100000, -100000, ssRight, 800, 400));
  EXPECT_FLOAT_EQ(V.CurrViewParams.Xtranslation, static_cast<float>(V.MaxTransLate));
  EXPECT_FLOAT_EQ(V.CurrViewParams.YTranslation, static_cast<float>(-V.MaxTransLate));
  Aim(V, 0, 0);
  // Alt and left: zoom in when moving right.
  V.StartDrag(200, 150, ssLeft | ssAlt);
  EXPECT_TRUE(V.DragTo(280, 150, ssLeft | ssAlt, 800, 400));
  EXPECT_NEAR(V.CurrViewParams.ZoomFactor, 20 * (1 + 9 * 0.1), 1e-4);
  // Another key pressed during the drag starts it afresh from there.
  EXPECT_FALSE(V.DragTo(300, 150, ssLeft, 800, 400));
  EXPECT_EQ(V.StartX, 300);
}

TEST_F(View3DTest, SavedViewsStepAndDeleteOnlyAnEqualView) {
  Views.Init(true);
  T_3DView V;
  EXPECT_EQ(V.CurrViewNo, 0);
  const int32_t Count = Views.Count();
  V.ChangeView(Op::cvPreviousView, 0, 0);
  EXPECT_EQ(V.CurrViewNo, Count - 1);
  V.ChangeView(Op::cvNextView, 0, 0);
  EXPECT_EQ(V.CurrViewNo, 0);
  // A changed view is not the stored one: nothing is deleted, the next view is still shown.
  V.CurrViewParams.ViewAzimuth += 1;
  V.UserDeleteViewParams();
  EXPECT_EQ(Views.Count(), Count);
  TViewParams First;
  Views.GetViewParams(0, First);
  EXPECT_TRUE(SameViewParams(V.CurrViewParams, First));
}

TEST_F(View3DTest, PickingFindsTheNearestShownCorner) {
  T_3DView V;
  Aim(V, 0, 90);  // from above: corner 0 (0,0) lies up left, corner 2 (10,6) down right
  EXPECT_EQ(V.FindClosestPoint(0, 0), 1) << "no corner is shown while the read-out is off";
  V.SetShowCoords(true);
  ASSERT_EQ(V.ActivePointList.size(), 8u);
  const TDevicePoint C2 = V.WorldToDevicePoint(Corners[2]);
  EXPECT_EQ(V.FindClosestPoint(C2.X + 3, C2.Y - 2), 2);
  EXPECT_EQ(V.FindClosestPointInfinityNorm(C2.X + 3, C2.Y - 2), 2);
  // Corners 1 and 5 share a device point from above: the first of equals wins.
  const TDevicePoint C1 = V.WorldToDevicePoint(Corners[1]);
  EXPECT_EQ(V.FindClosestPoint(C1.X, C1.Y), 1);
  // Where the norms differ: far below two corners on one line, nearer to the second.
  Aim(V, 0, 0);
  V.CurrViewParams.ZoomFactor = 1;
  V.ViewChanged();
  std::vector<bool> Only(8, false);
  Only[0] = Only[3] = true;  // (y 0, z 0) and (y 6, z 0): device x 197 and 203, same y
  V.ActivePointList = Only;
  const TDevicePoint A = V.WorldToDevicePoint(Corners[0]), B = V.WorldToDevicePoint(Corners[3]);
  ASSERT_EQ(A.Y, B.Y);
  EXPECT_EQ(V.FindClosestPoint(B.X - 1, B.Y + 20), 3);
  EXPECT_EQ(V.FindClosestPointInfinityNorm(B.X - 1, B.Y + 20), 0) << "equal: the first wins";
  // The read-out text of a corner: its user number padded to 15 and the absolute coordinates.
  int32_t Len = 0;
  const std::string S = V.FindClosestPointString(2, Len);
  EXPECT_EQ(S.substr(0, static_cast<std::size_t>(Len)),
            "Corner closest to mouse pointer (metres): 3              ");
  EXPECT_NE(S.find("110"), std::string::npos);
  EXPECT_NE(S.find("206"), std::string::npos);
}

TEST_F(View3DTest, InteriorExteriorModesChooseTheShownCorners) {
  InteriorExteriorFlags.assign(6, 0);
  InteriorExteriorFlags[1] = 1;  // the ceiling faces the exterior
  CornerInteriorExteriorFlags = {1, 1, 1, 1, 3, 3, 3, 3};
  SurfaceHighlightsOn = true;
  T_3DView V;
  V.SetShowCoords(true);
  struct Case {
    bool Interior, Exterior;
    std::vector<bool> Corners;
    bool CeilingShown, FloorShown;
    const char* Caption;
  };
  const Case Cases[] = {
      {true, true, std::vector<bool>(8, true), true, true, " - Interior/Exterior mode"},
      {true, false, std::vector<bool>(8, true), false, true, " - Interior mode"},
      {false, true, {false, false, false, false, true, true, true, true}, true, false,
       " - Exterior mode"},
      {false, false, std::vector<bool>(8, false), false, false, " - Showing no surfaces"},
  };
  for (const Case& C : Cases) {
    V.ShowInteriorExteriorMode(C.Interior, C.Exterior);
    EXPECT_EQ(V.ActivePointList, C.Corners) << C.Caption;
    EXPECT_EQ(V.SurfaceIsShown(1), C.CeilingShown) << C.Caption;
    EXPECT_EQ(V.SurfaceIsShown(0), C.FloorShown) << C.Caption;
    EXPECT_EQ(V.GetDrawMethodString(), C.Caption);
  }
  SurfaceHighlightsOn = false;
}

TEST_F(View3DTest, AViewWithoutARoomKeepsTheFallbacks) {
  WallMaterials.clear();
  T_3DView V;
  EXPECT_FALSE(V.RoomExists());
  EXPECT_EQ(V.CornersInRoomMinus1, -1);
  EXPECT_EQ(V.RoomDiagonalLength, 1);
  EXPECT_EQ(V.MaxTransLate, 4.0);
  V.SetProjection(true);
  EXPECT_DOUBLE_EQ(V.ViewDistance, 1.4);
  V.UpdateRoomSpec();
  EXPECT_TRUE(V.RoomExists());
  EXPECT_EQ(V.CornersInRoomMinus1, -1) << "the corners are not added";
  EXPECT_FLOAT_EQ(V.Centroid.x, 5);
  SizeWallArrays(6);
}

TEST_F(View3DTest, TheSnapShotMappingFitsThePictureToItsWidth) {
  T_3DView V;
  V.SetDeviceForSnapShot(370);
  EXPECT_FLOAT_EQ(V.DeviceScaleFactorX, 0.5f);
  EXPECT_EQ(V.MiddleOfDeviceBoxX, 92);
  EXPECT_EQ(V.MiddleOfDeviceBoxY, 141);
  EXPECT_EQ(RoundDevice(2.5), 2);
  EXPECT_EQ(RoundDevice(3.5), 4);
  EXPECT_EQ(RoundDevice(-2.5), -2);
}

}  // namespace
}  // namespace telvo
