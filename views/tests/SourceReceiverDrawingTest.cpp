// The sources and receivers of a 10 x 6 x 4 m box as drawn shapes and as targets of the mouse,
// without a window: labels, symbol sizes and direction lines against closed forms, the centres
// of surface sources, which items the job shows, aiming receivers, and picking with the 1-norm,
// the largest-coordinate norm and the straight distance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/GUIColors.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"
#include "views/QuietMessages.h"
#include "views/SourceReceiverDrawing.h"
#include "views/SourceReceiverPicking.h"

namespace telvo {
namespace {

using Shape = TSouRecShape;

// The box from the origin; its floor (surface 1) has an extra corner at (2, 0, 0), so that the
// centre of its perimeter (5, 3, 0) differs from the mean of its corners (4.4, 2.4, 0).
class FloorCornerBoxRoom {
 public:
  FloorCornerBoxRoom() {
    TRoomData& D = Model.Data();
    D.RoomBoxMin = TPt3D(0, 0, 0);
    D.RoomBoxMax = TPt3D(10, 6, 4);
    D.RoomDiagonal = static_cast<float>(std::sqrt(100.0 + 36 + 16));
    Corners = {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0}, {0, 0, 4},
               {10, 0, 4}, {10, 6, 4}, {0, 6, 4}, {2, 0, 0}};
    for (int32_t i = 1; i <= 9; ++i) UserCornerNumbers->AddNumber(i);
    const std::vector<TWallCornerNumbers> Walls = {{0, 8, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                   {1, 2, 6, 5},    {2, 3, 7, 6}, {3, 0, 4, 7}};
    const std::vector<TNormArr> Normals = {{0, 0, 1, 0},  {0, 0, -1, 4}, {0, 1, 0, 0},
                                           {-1, 0, 0, 10}, {0, -1, 0, 6}, {1, 0, 0, 0}};
    SizeWallArrays(static_cast<int32_t>(Walls.size()));
    WallCornerNumbers = Walls;
    WallNorms = Normals;
    for (int32_t w = 0; w < 6; ++w)
      SurfaceStringHash->AddStringAndUserAndLayerNumber("Wall" + std::to_string(w + 1), w + 1, 0);
    D.LastWallIndex = 5;
    D.LastCornerIndex = 8;
  }

 private:
  TRoomModel Model;
};

class SourceReceiverDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ViewList = &Views;
    SourceList = &Sources;
    ReceiverList = &Receivers;
    GUIColors = DefaultGUIColors();
    // Looking along x, parallel, 20 pixels per metre on a 400 x 300 screen at 96 dpi.
    V.SetDeviceAsScreen(400, 300, 96, 96);
    V.CurrViewParams = TViewParams();
    V.CurrViewParams.ZoomFactor = 20;
    V.ViewChanged();
  }
  void TearDown() override {
    SourceList = nullptr;
    ReceiverList = nullptr;
    ViewList = nullptr;
  }

  // Items with the next free user number.
  TPointSourceObj& AddPoint(const TPt3D& At, std::vector<int32_t> Jobs = {}, bool Omni = false) {
    auto S = Numbered<TPointSourceObj>(Sources);
    S->AbsPosition = At;
    S->Azimuth = 90;  // along +y, across the line of sight
    S->SourceType = Omni ? "Omni.So8" : "Speaker.So8";
    for (const int32_t j : Jobs) S->Active[static_cast<std::size_t>(j)] = true;
    return Add(Sources, std::move(S));
  }
  TArraySourceObj& AddArray(const TPt3D& At, bool InJob1) {
    auto S = Numbered<TArraySourceObj>(Sources);
    S->AbsPosition = At;
    S->ArrayTransducerArray[0].Position = TPt3D(0, 0, -1);
    S->AddTransducer(-1);
    S->InitRelativeArrayTransducerCoords();
    S->Active[1] = InJob1;
    return Add(Sources, std::move(S));
  }
  TLineSourceObj& AddLine(const TPt3D& At, double Length) {
    auto S = Numbered<TLineSourceObj>(Sources);
    S->AbsPosition = At;
    S->Azimuth = 90;
    S->Length = Length;
    return Add(Sources, std::move(S));
  }
  TSurfaceSourceObj& AddSurface(int32_t Surface) {
    auto S = Numbered<TSurfaceSourceObj>(Sources);
    S->SurfaceNo = Surface;
    return Add(Sources, std::move(S));
  }
  TMultiSurfaceSourceObj& AddMulti(const TMultiSurfaces& Surfaces) {
    auto S = Numbered<TMultiSurfaceSourceObj>(Sources);
    S->MultiSurfaces = Surfaces;
    S->NumberOfSurfaces = static_cast<int32_t>(Surfaces.size());
    return Add(Sources, std::move(S));
  }
  void AddReceiver(const TPt3D& At) {
    auto R = Numbered<TReceiverPositionObj>(Receivers);
    R->AbsPosition = At;
    Add(Receivers, std::move(R));
  }

  TSouRecShapes DrawAll() {
    TSouRecShapes S;
    D.DrawSourcesAndReceivers(S);
    return S;
  }
  static std::vector<std::string> Texts(const TSouRecShapes& S) {
    std::vector<std::string> T;
    for (const Shape& s : S)
      if (s.Kind == Shape::skText) T.push_back(s.Text);
    return T;
  }
  static std::vector<Shape> OfKind(const TSouRecShapes& S, Shape::TKind Kind) {
    std::vector<Shape> R;
    std::copy_if(S.begin(), S.end(), std::back_inserter(R), [Kind](const Shape& s) { return s.Kind == Kind; });
    return R;
  }
  static double Length(const Shape& L) { return std::hypot(L.B.X - L.A.X, L.B.Y - L.A.Y); }

  TViewList Views;
  TMessageRecorder::Scope Rec;
  FloorCornerBoxRoom Room;
  TSourceList Sources;
  TReceiverList Receivers;
  T_3DView V;
  TSourceReceiverDrawing D{V};
  TSourceReceiverPicking P{V};

 private:
  template <class T, class L>
  static std::unique_ptr<T> Numbered(L& List) {
    int32_t n = 0;
    List.GetUserNumberToAdd(n);
    return TNumberedItemObj::createNew<T>(n);
  }
  template <class T, class L>
  static T& Add(L& List, std::unique_ptr<T> Item) {
    T& Ref = *Item;
    List.AddNumberedItem("", std::move(Item));
    return Ref;
  }
};

TEST_F(SourceReceiverDrawingTest, EveryKindHasItsLabelAndSymbolSizesAreDeviceUnits) {
  EXPECT_FLOAT_EQ(D.GetSymbolScale(), 3.0f);  // 60 pixels at 20 pixels per metre
  AddPoint({2, 3, 1.6}).Description = "Talker";
  AddArray({4, 3, 3}, true);
  AddLine({6, 1, 1}, 2);
  AddSurface(3);
  AddMulti({{1, orientDefault}, {2, orientDefault}});
  AddReceiver({8, 2, 1.2});
  AddReceiver({8, 4, 1.2});
  V.FJobNumber = 0;
  const TSouRecShapes S = DrawAll();
  EXPECT_EQ(Texts(S), (std::vector<std::string>{"P1", "A2", "t1", "t2", "L3", "S4", "M5,1", "M5,2",
                                                "1", "2"}));
  // Receiver labels sit at their own place; with descriptions both kinds carry them.
  EXPECT_EQ(OfKind(S, Shape::skText).back().TextPlace, Shape::textBottomAfterP);
  D.FDoDrawDescriptions = true;
  EXPECT_EQ(Texts(DrawAll())[0], "P1 Talker");

  // The point source: a circle of 5 pixels, a direction line of 60 pixels across the line of
  // sight, the label 0.05 cm right of and below the centre (1 cm = 38 pixels at 96 dpi).
  TSouRecShapes One;
  D.DrawSourceAtIndex(0, One, false, GUIColors.Source);
  const std::vector<Shape> Circles = OfKind(One, Shape::skCircle), Lines = OfKind(One, Shape::skLine);
  ASSERT_EQ(Circles.size(), 1u);
  EXPECT_FLOAT_EQ(Circles[0].Size, 5);
  EXPECT_EQ(Circles[0].FillKind, Shape::fillColour);
  ASSERT_FALSE(Lines.empty());
  EXPECT_NEAR(Length(Lines.back()), 60, 1);
  const Shape Label = OfKind(One, Shape::skText)[0];
  EXPECT_EQ(Label.A, (TDevicePoint{Circles[0].A.X + 2, Circles[0].A.Y + 2}));
  // Printing at three times the screen's pixels: three times the symbol.
  V.DeviceScaleFactorX = V.DeviceScaleFactorY = 3;
  One.clear();
  D.DrawSourceAtIndex(0, One, true, GUIColors.Source);
  EXPECT_FLOAT_EQ(OfKind(One, Shape::skCircle)[0].Size, 15);
  // Inactive: hollow and without a direction line.
  EXPECT_EQ(OfKind(One, Shape::skCircle)[0].FillKind, Shape::fillNone);
  EXPECT_TRUE(OfKind(One, Shape::skLine).empty());
}

TEST_F(SourceReceiverDrawingTest, SurfaceSourcesSitAtTheirCentres) {
  AddSurface(1);
  AddMulti({{1, OrientBoth}, {3, orientInverted}});
  AddSurface(0);
  AddSurface(99);
  V.SetDeviceAsScreen(400, 300, 96, 96);
  V.CurrViewParams.ViewElevation = 90;  // from above, where the floor shows its shape
  V.ViewChanged();
  const TDevicePoint Mean = V.WorldToDevicePoint(TSPt3D(4.4f, 2.4f, 0));
  const TDevicePoint Perimeter = V.WorldToDevicePoint(TSPt3D(5, 3, 0));
  ASSERT_NE(Mean, Perimeter);
  TSouRecShapes S;
  D.DrawSourceAtIndex(0, S, false, GUIColors.Source);
  EXPECT_EQ(OfKind(S, Shape::skSquare)[0].A, Mean);
  EXPECT_EQ(OfKind(S, Shape::skOutline)[0].Wall, 0);
  S.clear();
  D.DrawSourceAtIndex(1, S, false, GUIColors.Source);
  const std::vector<Shape> Squares = OfKind(S, Shape::skSquare);
  ASSERT_EQ(Squares.size(), 2u);
  EXPECT_EQ(Squares[0].A, Perimeter);
  EXPECT_FLOAT_EQ(Squares[0].Size, 5);
  // Both ways from the floor's centre, each a symbol length; one way for the inverted wall.
  std::vector<Shape> Lines = OfKind(S, Shape::skLine);
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0].A, Perimeter);
  EXPECT_EQ(Lines[1].A, Perimeter);
  EXPECT_EQ(Lines[0].B.X - Perimeter.X, Perimeter.X - Lines[1].B.X);
  EXPECT_EQ(Lines[0].B.Y - Perimeter.Y, Perimeter.Y - Lines[1].B.Y);
  EXPECT_EQ(Lines[0].PenWidth, 2);
  // Without a surface (none, or one the room lacks) nothing at all, not even the label.
  for (const int Idx : {2, 3}) {
    S.clear();
    D.DrawSourceAtIndex(Idx, S, false, GUIColors.Source);
    EXPECT_TRUE(S.empty()) << Idx;
  }
}

TEST_F(SourceReceiverDrawingTest, TheJobDecidesWhichSourcesAreDrawn) {
  AddPoint({2, 1, 1.6}, {1});
  AddPoint({2, 3, 1.6}, {2});
  AddPoint({2, 5, 1.6}, {1, 2});
  const auto Filled = [](const TSouRecShapes& S) {
    std::vector<std::string> T;
    for (const Shape& s : S)
      if (s.Kind == Shape::skCircle)
        T.push_back((s.FillKind == Shape::fillNone ? "o" : "*") +
                    (s.Pen == GUIColors.SourceEdit ? std::string("e") : std::string()));
    return T;
  };
  struct Case {
    int32_t Job, Selected;
    bool Inactive;
    std::vector<std::string> Labels, Symbols;
    std::vector<std::string> Hints;
  };
  const Case Cases[] = {
      {-1, 0, false, {}, {}, {}},
      {-1, 2, false, {"P2"}, {"*e"}, {}},
      {0, 0, false, {"P1", "P2", "P3"}, {"*", "*", "*"}, {}},
      {1, 0, false, {"P1", "P3"}, {"*", "*"}, {}},
      {1, 0, true, {"P1", "P3", "P2"}, {"*", "*", "o"}, {"LMB to activate/deactivate sources"}},
      {2, 1, false, {"P2", "P3", "P1"}, {"*", "*", "*e"}, {}},
  };
  for (const Case& C : Cases) {
    V.FJobNumber = C.Job;
    D.FSelectedSource = C.Selected;
    D.FDoDrawInactiveSources = C.Inactive;
    const TSouRecShapes S = DrawAll();
    EXPECT_EQ(Texts(S), C.Labels) << C.Job << " " << C.Selected;
    EXPECT_EQ(Filled(S), C.Symbols) << C.Job << " " << C.Selected;
    EXPECT_EQ(D.HintLines(), C.Hints);
  }
  // Descendants decide themselves through ActiveSources.
  V.FJobNumber = 1;
  D.FSelectedSource = 0;
  D.FDoDrawInactiveSources = false;
  D.ActiveSources = {false, true, false};
  EXPECT_EQ(Texts(DrawAll()), std::vector<std::string>{"P2"});
  D.FSelectedTowardsPoint = 3;  // an aiming point chosen: only its cross
  EXPECT_EQ(Texts(DrawAll()), std::vector<std::string>{"P3"});
}

TEST_F(SourceReceiverDrawingTest, ReceiversLookAtTheJobsAimingSource) {
  testing::TTempFolder Dir{"telvo-sourec"};
  RoomBaseName = Dir / "Box";
  TJobListObject Jobs;
  JobList = &Jobs;
  AddPoint({2, 3, 1.2}, {1});
  AddReceiver({8, 1, 1.2});
  AddReceiver({8, 5, 1.2});
  Jobs.Jobs[1].ReceiverTowards = 1;
  D.FDoDrawTowardsPoints = true;
  V.CurrViewParams.ViewElevation = 90;
  V.ViewChanged();
  const TDevicePoint Source = V.WorldToDevicePoint(TSPt3D(2, 3, 1.2f));
  V.FJobNumber = 1;
  TSouRecShapes S = DrawAll();
  // The aiming cross (twice: before and after the items), then each receiver's line towards
  // the source, a symbol length long.
  EXPECT_EQ(OfKind(S, Shape::skCross).size(), 2u);
  EXPECT_EQ(OfKind(S, Shape::skCross)[0].A, Source);
  int Aimed = 0;
  for (const Shape& L : OfKind(S, Shape::skLine)) {
    if (L.Pen != GUIColors.Receiver) continue;
    ++Aimed;
    const double Cross = static_cast<double>(L.B.X - L.A.X) * (Source.Y - L.A.Y) -
                         static_cast<double>(L.B.Y - L.A.Y) * (Source.X - L.A.X);
    EXPECT_LT(std::abs(Cross) / Length(L), 1.5);  // within rounding of the line to the source
    EXPECT_NEAR(Length(L), 60, 1);
  }
  EXPECT_EQ(Aimed, 2);
  // All sources: no job, no aiming.
  V.FJobNumber = 0;
  S = DrawAll();
  EXPECT_TRUE(OfKind(S, Shape::skCross).empty());
  EXPECT_TRUE(std::none_of(S.begin(), S.end(), [](const Shape& s) {
    return s.Kind == Shape::skLine && s.Pen == GUIColors.Receiver;
  }));
  JobList = nullptr;
  RoomBaseName.clear();
}

TEST_F(SourceReceiverDrawingTest, PickablePositionsFollowTheJob) {
  AddArray({4, 3, 3}, false);
  AddLine({6, 1, 1}, 2);
  std::vector<TPt3D> Pos;
  TSourceReceiverTypes Type = TSourceReceiverTypes::None;
  struct Case {
    int32_t Job;
    std::size_t Array, Line;
  };
  // An array inactive in the job only at its position; with job 0 also anchor and the two
  // transducers. A line always at its middle, with its ends when the job uses it.
  for (const Case& C : {Case{1, 1, 1}, Case{0, 4, 3}}) {
    V.FJobNumber = C.Job;
    ASSERT_TRUE(P.getSouListOfPosAndType(0, Type, Pos));
    EXPECT_EQ(Type, TSourceReceiverTypes::PointArray);
    EXPECT_EQ(Pos.size(), C.Array) << C.Job;
    ASSERT_TRUE(P.getSouListOfPosAndType(1, Type, Pos));
    EXPECT_EQ(Type, TSourceReceiverTypes::Line);
    ASSERT_EQ(Pos.size(), C.Line) << C.Job;
    EXPECT_DOUBLE_EQ(Pos.back().y, 2);
  }
  EXPECT_FALSE(P.getSouListOfPosAndType(5, Type, Pos));
}

TEST_F(SourceReceiverDrawingTest, TheMouseIsOverASymbolByItsShape) {
  // Without items every search finds nothing and leaves its outputs alone.
  TSourceReceiverTypes Type = TSourceReceiverTypes::None;
  int No = 7, OnTop = 9;
  TDevicePoint At;
  TSPt3D Pt;
  float Distance = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(P.FindClosestSouOneNorm(0, 0, Type, No, At, Pt, Distance));
  EXPECT_FALSE(P.FindClosestRecOneNorm(0, 0, Type, No, At, Pt, Distance));
  EXPECT_FALSE(P.FindClosestSouRecOneNorm(0, 0, Type, No, At, Pt));
  EXPECT_FALSE(P.SourceUnderCursor(0, 0, OnTop));
  EXPECT_EQ(No, 7);
  EXPECT_EQ(OnTop, 9);

  AddSurface(4);          // a square at the centre of the wall x = 10
  AddPoint({2, 1, 1.6});  // a circle
  AddReceiver({8, 5, 1.2});
  V.FJobNumber = 0;
  const TDevicePoint Square = V.WorldToDevicePoint(TSPt3D(10, 3, 2));
  const TDevicePoint Circle = V.WorldToDevicePoint(TSPt3D(2, 1, 1.6f));
  const TDevicePoint Rec = V.WorldToDevicePoint(TSPt3D(8, 5, 1.2f));
  struct Case {
    TDevicePoint Centre;
    int32_t dx, dy;
    int Expected;
  };
  // 4 pixels right and down: 4 by the square's norm, 5.66 by the circle's.
  const Case Cases[] = {{Square, 4, 4, 0}, {Circle, 4, 4, -1}, {Circle, 3, 3, 1},
                        {Square, 5, 0, -1}};
  for (const Case& C : Cases) {
    ASSERT_TRUE(P.SourceUnderCursor(C.Centre.X + C.dx, C.Centre.Y + C.dy, OnTop));
    EXPECT_EQ(OnTop, C.Expected) << C.dx << "," << C.dy;
  }
  // Receivers: 4 pixels away picks, 5 does not.
  ASSERT_TRUE(P.ReceiverUnderCursor(Rec.X + 4, Rec.Y, OnTop));
  EXPECT_EQ(OnTop, 0);
  ASSERT_TRUE(P.ReceiverUnderCursor(Rec.X, Rec.Y - 5, OnTop));
  EXPECT_EQ(OnTop, -1);
  // The receiver wins only when strictly nearer than every source position.
  ASSERT_TRUE(P.FindClosestSouRecOneNorm(Rec.X, Rec.Y, Type, No, At, Pt));
  EXPECT_EQ(Type, TSourceReceiverTypes::Receiver);
  EXPECT_EQ(At, Rec);
  ASSERT_TRUE(P.FindClosestSouRecOneNorm(Circle.X + 1, Circle.Y, Type, No, At, Pt));
  EXPECT_EQ(Type, TSourceReceiverTypes::Point);
  EXPECT_EQ(No, 1);
}

TEST_F(SourceReceiverDrawingTest, QuietWhileAllJobsRun) {
  RunAllInProgress = true;
  MessageDlgUnlessQuiet("Grid run failed", TMsgDlgType::mtError, mbOK, 0);
  RunAllInProgress = false;
  MessageDlgUnlessQuiet("Grid run failed", TMsgDlgType::mtError, mbOK, 0);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Grid run failed"});
}

}  // namespace
}  // namespace telvo
