// The walk-through's camera, collision detection and colours without OpenGL, on a 10 x 6 x 4 m
// box (centred frame: x -5..5, y -3..3, z -2..2).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/Random.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "views/WalkThroughCamera.h"
#include "views/View3D.h"
#include "views/WalkThroughScene.h"

namespace telvo {
namespace {

// Six walls of material row 1, each its own surface on layer 0; wall 3 is the one at x = 10.
class WalkBoxRoom {
 public:
  WalkBoxRoom() {
    TRoomData& D = Model.Data();
    D.HalfExtent = {5, 3, 2};
    D.RoomBoxMax = TPt3D(10, 6, 4);
    D.RoomDiagonal = static_cast<float>(std::sqrt(152.0));
    Corners = {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0},
               {0, 0, 4}, {10, 0, 4}, {10, 6, 4}, {0, 6, 4}};
    std::vector<TWallCornerNumbers> Walls = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    SizeWallArrays(static_cast<int32_t>(Walls.size()));
    WallCornerNumbers = Walls;
    for (std::size_t w = 0; w < Walls.size(); ++w) {
      WallMaterials[w] = 1;
      SurfaceStringHash->AddStringAndUserAndLayerNumber("Wall" + std::to_string(w + 1),
                                                        static_cast<int32_t>(w) + 1, 0);
    }
    D.LastWallIndex = static_cast<int32_t>(Walls.size()) - 1;
    D.LastCornerIndex = 7;
    D.MaterialRowCount = 1;
    MaterialAbsorption.assign(1, TSFreqArr{});
    LayerList = &Layers;
  }
  ~WalkBoxRoom() { LayerList = nullptr; }

  // A wall of three corners on one line, at height 2.5 m, from x = 7 to 9 along y = 3.
  static void AddDegenerateWall() {
    const int32_t First = static_cast<int32_t>(Corners.size());
    Corners.push_back({7, 3, 2.5f});
    Corners.push_back({8, 3, 2.5f});
    Corners.push_back({9, 3, 2.5f});
    const int32_t n = static_cast<int32_t>(WallCornerNumbers.size());
    SizeWallArrays(n + 1);
    WallCornerNumbers[static_cast<std::size_t>(n)] = {First, First + 1, First + 2};
    WallMaterials[static_cast<std::size_t>(n)] = 1;
  }

  TLayerList Layers;

 private:
  TRoomModel Model;
};

TPt3D EyeOf(const TWalkThroughCamera& C) { return C.OpenGLView.Eye; }

TEST(WalkThroughCameraTest, DefaultViewIsTheCentreLookingAlongMinusX) {
  WalkBoxRoom Room;
  TWalkThroughCamera Cam;
  EXPECT_EQ(Cam.FViewMode, TViewMode::InsideModel);
  EXPECT_EQ(Cam.OpenGLView.PerspectiveAngle, 70);
  EXPECT_DOUBLE_EQ(Cam.jumpOutRadio, 15);
  EXPECT_DOUBLE_EQ(Cam.jumpInRadio, 7.5);
  EXPECT_FLOAT_EQ(Cam.NormalTranslateStep, 0.2f);
  const TWalkProjection P = Cam.Projection(1000, 700);
  // GL order: room -x is GL -z.
  EXPECT_NEAR(P.Eye.x, 0, 1e-12);
  EXPECT_NEAR(P.Centre.z - P.Eye.z, -1, 1e-12);
  EXPECT_NEAR(P.Centre.x - P.Eye.x, 0, 1e-12);
  EXPECT_NEAR(P.Up.y, 1, 1e-12);
  EXPECT_DOUBLE_EQ(P.FovY, 70);
  EXPECT_NEAR(P.Near, 0.01 * std::sqrt(38.0), 1e-6);
}

TEST(WalkThroughCameraTest, RotateUpSnapsTo90ThenSteps) {
  WalkBoxRoom Room;
  TWalkThroughCamera Cam;
  TMessageRecorder::Scope Rec;
  Cam.OpenGLView.RotateUpDown = 89.99999f;
  Cam.Command(TWalkCommand::RotateUp);
  EXPECT_FLOAT_EQ(Cam.OpenGLView.RotateUpDown, 85);
  // Past the lower limit it stops just short of -90 and says so.
  Cam.OpenGLView.RotateUpDown = -88;
  Cam.Command(TWalkCommand::RotateUp);
  EXPECT_FLOAT_EQ(Cam.OpenGLView.RotateUpDown, -89.99999f);
  ASSERT_EQ(Rec->Signals.size(), 1u);
  EXPECT_EQ(Rec->Signals[0].Text, "Max. elevation!");
}

TEST(WalkThroughCameraTest, LeavingTheBoxJumpsOutAndTurnsInSteps) {
  WalkBoxRoom Room;
  TWalkThroughCamera Cam;
  Cam.OpenGLView.RotateLeftRight = 90;
  Cam.OnChangeEyePoint({6, 0, 0});
  // 0.1 beyond the sphere of 3 x 5 m.
  EXPECT_NEAR(EyeOf(Cam).x, 15.1, 1e-9);
  EXPECT_EQ(Cam.FViewMode, TViewMode::OutsideModel);
  ASSERT_TRUE(Cam.VideoOn());
  // Looking at the centre means azimuth 0 from 90: Ceil(90 / 10) steps, commands ignored meanwhile.
  EXPECT_FALSE(Cam.Command(TWalkCommand::ZoomIn));
  int Steps = 1;
  while (Cam.AnimationStep()) ++Steps;
  EXPECT_EQ(Steps, 9);
  // The camera looks along -D: towards the centre is D = +x.
  EXPECT_NEAR(std::cos(Cam.OpenGLView.RotateLeftRight * std::numbers::pi / 180), 1, 1e-6);
  EXPECT_FALSE(Cam.VideoOn());
  // In OutsideModel Left pans by Round(0.2) = 0 pixels.
  Cam.Command(TWalkCommand::Left);
  EXPECT_EQ(Cam.XTranslation, 0);

  // Back into the jump-in sphere: 0.1 inside the box.
  Cam.OnChangeEyePoint({6.5, 0, 0});
  EXPECT_NEAR(EyeOf(Cam).x, 4.9, 1e-9);
  EXPECT_EQ(Cam.FViewMode, TViewMode::InsideModel);
}

TEST(WalkThroughCameraTest, JobsWrapAndCaptions) {
  WalkBoxRoom Room;
  TWalkThroughCamera Cam;
  EXPECT_EQ(Cam.JobCaption(), "3D OpenGL ");
  Cam.JobNoDisplayed = 1000;
  Cam.SelectNextJob(false);
  EXPECT_EQ(Cam.JobNoDisplayed, -1);
  EXPECT_EQ(Cam.JobCaption(), "3D OpenGL ");
  Cam.JobNoDisplayed = 1000;
  Cam.SelectNextJob(true);
  EXPECT_EQ(Cam.JobNoDisplayed, 1);
  // Without a receiver the eye is at the centre, looking along -x.
  EXPECT_NEAR(VectorLength(EyeOf(Cam)), 0, 1e-12);
  EXPECT_EQ(Cam.OpenGLView.RotateLeftRight, 0);
  EXPECT_EQ(Cam.JobCaption(), "3D OpenGL Job 1");
  Cam.SelectPreviousJob(false);
  EXPECT_EQ(Cam.JobNoDisplayed, 1000);
  Cam.JobNoDisplayed = 0;
  EXPECT_EQ(Cam.JobCaption(), "3D OpenGL  - All sources and receiver displayed");
}

TEST(WalkThroughCameraTest, DraggingAndTheViewFromAnItem) {
  WalkBoxRoom Room;
  TWalkThroughCamera Cam;
  Cam.MouseDown(100, 100, ssLeft);
  // Twice the mouse move, in degrees of a 1000 x 800 screen, rounded.
  EXPECT_TRUE(Cam.MouseMove(110, 120, ssLeft, 1000, 800));
  EXPECT_EQ(Cam.OpenGLView.RotateLeftRight, -7);
  EXPECT_EQ(Cam.OpenGLView.RotateUpDown, 4);
  // Alt zooms: u = 0.25 - 0 gives 70 / 3.25.
  Cam.MouseDown(0, 0, ssLeft | ssAlt);
  Cam.MouseMove(250, 0, ssLeft | ssAlt, 1000, 800);
  EXPECT_FLOAT_EQ(Cam.OpenGLView.PerspectiveAngle, 70 / 3.25f);

  TPointSourceDrawInfo Receiver;
  Receiver.RelPosition = TPt3D(6, 4, 1.5);
  Receiver.Orientation = TPt3D(0, 1, 0);
  Receiver.RotationAngle = 10;
  EXPECT_EQ(Cam.ViewFromPointItem(Receiver), "3D OpenGL  - view from receiver");
  EXPECT_NEAR(EyeOf(Cam).x, 1, 1e-12);
  EXPECT_NEAR(EyeOf(Cam).z, -0.5, 1e-12);
  // The camera looks along the orientation: -D is +y.
  const TPt3D D = ViewDirection(Cam.OpenGLView.RotateLeftRight, Cam.OpenGLView.RotateUpDown);
  EXPECT_NEAR(D.y, -1, 1e-6);
  EXPECT_EQ(Cam.OpenGLView.RotationAngle, -10);
  Receiver.SourceNumber = 2;
  EXPECT_EQ(Cam.ViewFromPointItem(Receiver), "3D OpenGL  - view from source");
}

TEST(WalkThroughSceneTest, MaterialColoursAndColourSpan) {
  TSFreqArr a{};
  for (int b = 1; b <= 8; ++b) a[b] = 0.1f * static_cast<float>(b);
  const TWallColor C = MaterialColour(a);
  EXPECT_FLOAT_EQ(C[0], 1 - 0.375f * (0.1f + 0.2f + 2.0f / 3 * 0.3f));
  EXPECT_FLOAT_EQ(C[1], 1 - 0.375f * (0.3f / 3 + 0.4f + 0.5f + 0.6f / 3));
  EXPECT_FLOAT_EQ(C[2], 1 - 0.375f * (2.0f / 3 * 0.6f + 0.7f + 0.8f));
  TSFreqArr Zero{}, One{};
  for (int b = 1; b <= 8; ++b) One[b] = 1;
  for (float c : {MaterialColour(Zero)[0], MaterialColour(Zero)[1], MaterialColour(Zero)[2]})
    EXPECT_NEAR(c, 1, 1e-6);
  for (float c : {MaterialColour(One)[0], MaterialColour(One)[1], MaterialColour(One)[2]})
    EXPECT_NEAR(c, 0, 1e-6);

  std::vector<TWallColor> Flat = {{0.7f, 0.7f, 0.7f, 1}};
  OptimizeColourSpan(Flat, {});
  EXPECT_EQ(Flat[0], (TWallColor{0.5f, 0.5f, 0.5f, 1}));
  std::vector<TWallColor> Bright = {{0.4f, 0.5f, 0.6f, 1}, {0.9f, 0.8f, 0.7f, 1}};
  OptimizeColourSpan(Bright, {});
  EXPECT_FLOAT_EQ(Bright[0][0], 0.3f / 1.3f);
  EXPECT_FLOAT_EQ(Bright[1][0], 1);
  for (const TWallColor& E : Bright)
    for (int c = 0; c < 3; ++c) EXPECT_GE(E[static_cast<std::size_t>(c)], 0.3f / 1.3f - 1e-6f);
}

TEST(WalkThroughSceneTest, TransparentWallsByColourMode) {
  WalkBoxRoom Room;
  WallMaterials[3] = TransparentMaterial;
  TRandomGenerator Random(1);
  const auto Find = [](const std::vector<TWalkWall>& Walls) -> const TWalkWall* {
    for (const TWalkWall& W : Walls)
      if (W.Wall == 3) return &W;
    return nullptr;
  };
  std::vector<TWalkWall> M = BuildWalkWalls({false, false, true}, Random);
  EXPECT_EQ(M.size(), 5u);
  EXPECT_EQ(Find(M), nullptr);
  // One material, equal absorption: grey.
  EXPECT_EQ(M[0].Colour, (TWallColor{0.5f, 0.5f, 0.5f, 1}));
  // A wall without a material (or a row the table lacks) is grey, not read past the table.
  WallMaterials[2] = NoMaterial;
  EXPECT_EQ(BuildWalkWalls({false, false, false}, Random)[2].Colour, (TWallColor{0.5f, 0.5f, 0.5f, 1}));
  WallTransparencies[3] = 1;
  std::vector<TWalkWall> L = BuildWalkWalls({false, true, true}, Random);
  ASSERT_NE(Find(L), nullptr);
  EXPECT_EQ(Find(L)->Colour[3], 0);
  EXPECT_FALSE(Find(L)->Blend);
  std::vector<TWalkWall> R = BuildWalkWalls({true, false, true}, Random);
  ASSERT_NE(Find(R), nullptr);
  EXPECT_EQ(Find(R)->Colour[3], 1);
  EXPECT_EQ(Find(R)->Points.size(), 4u);
  EXPECT_TRUE(BuildWalkSymbols(-1, 0.2f).empty());
}

// Eye at 2.5 m above the floor, on the x axis, looking along +x; a collision test moves forwards.
class WalkCollisionTest : public ::testing::Test {
 protected:
  void Place(TWalkThroughCamera& Cam, double X) {
    Cam.SetCollisionDetection(false);
    Cam.OnChangeEyePoint({X, 0, 0.5});
    Cam.OpenGLView.RotateLeftRight = 180;
    Cam.TranslateStep = 1;
    Cam.SetCollisionDetection(true);
  }
  WalkBoxRoom Room;
};

TEST_F(WalkCollisionTest, AStepGoesInSubStepsAndStopsAtTheLastFreeOne) {
  TWalkThroughCamera Cam;
  struct Case {
    double Start, End;
  } Cases[] = {{3.0, 4.0}, {4.3, 4.55}, {4.6, 4.6}};
  for (const Case& C : Cases) {
    Place(Cam, C.Start);
    EXPECT_FALSE(Cam.CollisionDetected);
    Cam.Command(TWalkCommand::MoveForwards);
    EXPECT_NEAR(EyeOf(Cam).x, C.End, 1e-9) << C.Start;
  }
  // The box reaches 1.7 m down: with the eye 1.5 m above the floor the floor is hit at once.
  Cam.SetCollisionDetection(false);
  Cam.OnChangeEyePoint({0, 0, -0.5});
  Cam.SetCollisionDetection(true);
  EXPECT_TRUE(Cam.CollisionDetected);
}

TEST_F(WalkCollisionTest, WallsThatNeverStopTheCamera) {
  struct Case {
    const char* What;
    void (*Prepare)(TWalkThroughCamera&);
  } Cases[] = {
      {"transparent material", [](TWalkThroughCamera&) { WallMaterials[3] = TransparentMaterial; }},
      {"transparency 1", [](TWalkThroughCamera&) { WallTransparencies[3] = 1; }},
      {"hidden layer",
       [](TWalkThroughCamera& Cam) {
         int32_t No = 0;
         std::string Error;
         LayerList->AddLayer("\"Hidden\"", No, Error);
         LayerList->SetLayerIsOn(No, false);
         SurfaceStringHash->Clear();
         for (int32_t w = 0; w < 6; ++w)
           SurfaceStringHash->AddStringAndUserAndLayerNumber("W" + std::to_string(w), w + 1, w == 3 ? No : 0);
         Cam.UseLayers = true;
       }},
  };
  for (const Case& C : Cases) {
    WallMaterials.assign(6, 1);
    WallTransparencies.assign(6, 0);
    TWalkThroughCamera Cam;
    C.Prepare(Cam);
    Place(Cam, 4.6);
    Cam.Command(TWalkCommand::MoveForwards);
    // Through the wall and out of the room.
    EXPECT_EQ(Cam.FViewMode, TViewMode::OutsideModel) << C.What;
  }
}

TEST_F(WalkCollisionTest, DegenerateWallStopsAsSoonAsTheBoxesTouch) {
  WalkBoxRoom::AddDegenerateWall();
  TWalkThroughCamera Cam;
  Place(Cam, 1.0);
  Cam.Command(TWalkCommand::MoveForwards);
  // The wall starts at x = 2: sub-steps 1.25 and 1.5 are free, 1.75 touches.
  EXPECT_NEAR(EyeOf(Cam).x, 1.5, 1e-9);
}

TEST_F(WalkCollisionTest, SwitchedOnInsideAWallMovesUntilFree) {
  TWalkThroughCamera Cam;
  Place(Cam, 4.9);
  EXPECT_TRUE(Cam.CollisionDetected);
  Cam.MoveEye({0.05, 0, 0});
  EXPECT_NEAR(EyeOf(Cam).x, 4.95, 1e-9);
  Cam.MoveEye({-0.45, 0, 0});
  EXPECT_FALSE(Cam.CollisionDetected);
  Cam.MoveEye({0.5, 0, 0});
  EXPECT_NEAR(EyeOf(Cam).x, 4.5, 1e-9);
}

// Moving the view plane forward suspends collision detection (its item hidden); back at the
// minimum, however many steps it took, collision detection is on again and the item shown; only a
// step below the minimum says so.
TEST_F(WalkCollisionTest, TheViewPlaneBackAtItsMinimumResumesCollisionDetection) {
  for (const int Steps : {1, 2, 7}) {
    SCOPED_TRACE(Steps);
    TMessageRecorder::Scope Rec;
    TWalkThroughCamera Cam;
    Place(Cam, 0);
    for (int i = 0; i < Steps; ++i) Cam.Command(TWalkCommand::MoveViewPlaneForward);
    EXPECT_FALSE(Cam.CollisionDetection());
    EXPECT_FALSE(Cam.CollisionItemEnabled());
    for (int i = 0; i < Steps; ++i) {
      EXPECT_FALSE(Cam.CollisionItemEnabled()) << i;
      Cam.Command(TWalkCommand::MoveViewPlaneBackwards);
    }
    EXPECT_FLOAT_EQ(Cam.ViewPlaneFactor, 0.01f);
    EXPECT_TRUE(Cam.CollisionItemEnabled());
    EXPECT_TRUE(Cam.CollisionDetection());
    EXPECT_TRUE(Rec->Signals.empty());
    Cam.Command(TWalkCommand::MoveViewPlaneBackwards);
    ASSERT_EQ(Rec->Signals.size(), 1u);
    EXPECT_EQ(Rec->Signals[0].Text, "Min. view plane distance!");
    EXPECT_TRUE(Cam.CollisionDetection());
  }
}

TEST(WalkCollisionPlaneTest, PolygonPlaneAndItsFailure) {
  TNormArr N;
  ASSERT_TRUE(PolygonPlane({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, N));
  EXPECT_NEAR(std::fabs(N.C_), 1, 1e-12);
  EXPECT_NEAR(N.C_ * 1 + N.D_, 0, 1e-12);
  EXPECT_FALSE(PolygonPlane({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, N));
}

}  // namespace
}  // namespace telvo
