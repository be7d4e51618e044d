// The interactive ray investigation without its window: the rays the display keeps (point limit,
// redraw interval, lost-ray mode, stepping), and the stepping, replay and batches of the
// investigation on a traced room.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/trace/RayTracer.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "views/RayInvestigation.h"
#include "views/RayTraceStore.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TTraceTestRoom;

// A ray of Points points starting at x = First.
void AddStoreRay(TRayTraceStore& S, int Points, float First) {
  S.NewRay(TSPt3D(TPt3D(First, 0, 0)));
  for (int i = 1; i < Points; ++i) S.AddHitPoint(TSPt3D(TPt3D(First, i, 0)));
}

TEST(RayTraceStore, PastThePointLimitEachNewRayDropsExactlyOneOldestRay) {
  TRayTraceStore S;
  S.Init(10, 100, false);
  for (int r = 0; r < 4; ++r) AddStoreRay(S, 4, static_cast<float>(r));
  // 16 points kept, several rays' worth above a limit of 5: each new ray removes one.
  S.RayHitsInBuffer = 5;
  AddStoreRay(S, 4, 4);
  ASSERT_EQ(S.Rays().size(), 4u);
  EXPECT_EQ(S.Rays().front().front().x, 1.0f);
  EXPECT_EQ(S.RayHitsInMem, 16);
  S.NewRay(TSPt3D());
  ASSERT_EQ(S.Rays().size(), 4u);
  EXPECT_EQ(S.Rays().front().front().x, 2.0f);
  EXPECT_EQ(S.RayHitsInMem, 13);
  int Points = 0;
  for (const auto& R : S.Rays()) Points += static_cast<int>(R.size());
  EXPECT_EQ(Points, S.RayHitsInMem);
}

TEST(RayTraceStore, RedrawIntervalLostRayModeAndStepping) {
  TRayTraceStore S;
  S.Init(3, 10000, false);
  std::vector<bool> Redraws;
  for (int r = 0; r < 7; ++r) Redraws.push_back(S.NewRay(TSPt3D()).RedrawRoom);
  EXPECT_EQ(Redraws, (std::vector<bool>{false, false, true, false, false, true, false}));
  S.Init(1, 10000, false);
  EXPECT_TRUE(S.NewRay(TSPt3D()).RedrawRoom);
  EXPECT_FALSE(S.NewRay(TSPt3D()).Invalidate);

  // Lost-ray mode: a ray that ends is dropped; the counter is lowered only while it equals the
  // number of stored rays.
  S.Init(10, 10000, true);
  AddStoreRay(S, 3, 0);  // stays: it never ends (a lost ray)
  EXPECT_TRUE(S.NewRay(TSPt3D()).Invalidate);
  S.AddHitPoint(TSPt3D(TPt3D(0, 3, 4)));
  EXPECT_EQ(S.CurrentRay, 2);
  S.EndRay();
  EXPECT_EQ(S.CurrentRay, 1);
  ASSERT_EQ(S.Rays().size(), 1u);
  EXPECT_EQ(S.RayHitsInMem, 3);
  EXPECT_EQ(S.FocusedReflInRay, 2);
  // With a limit of one point the first ray goes when the next starts: counter 2, one ray.
  S.RayHitsInBuffer = 1;
  S.NewRay(TSPt3D());
  ASSERT_EQ(S.Rays().size(), 1u);
  S.EndRay();
  EXPECT_EQ(S.CurrentRay, 2);
  EXPECT_TRUE(S.Rays().empty());
  EXPECT_EQ(S.RayHitsInMem, 0);

  // Stepping gives the segment lengths and moves the focus.
  S.Init(10, 10000, false);
  S.NewRay(TSPt3D());
  S.AddHitPoint(TSPt3D(TPt3D(3, 4, 0)));
  S.AddHitPoint(TSPt3D(TPt3D(3, 4, 2)));
  EXPECT_FLOAT_EQ(S.BackStep(), 2);
  EXPECT_FLOAT_EQ(S.BackStep(), 5);
  EXPECT_EQ(S.FocusedReflInRay, 0);
  EXPECT_FLOAT_EQ(S.StepForward(), 5);
  EXPECT_EQ(S.FocusedReflInRay, 1);
}

// The investigation's view: the store alone.
class TStoreView : public TRayTraceView {
 public:
  void NewRay(const TSPt3D& P) override { Store.NewRay(P); }
  void AddHitPoint(const TSPt3D& P) override { Store.AddHitPoint(P); }
  void EndRay() override { Store.EndRay(); }
  float BackStep() override { return Store.BackStep(); }
  float StepForward() override { return Store.StepForward(); }
  TRayTraceStore Store;
};

TEST(RayInvestigation, BackStepsReplayAndTracing) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  TStoreView View;
  View.Store.Init(10, 10000, false);
  TRayInvestigationSettings S;
  S.Rays = 20;
  S.DiffusionMethod = 0;
  S.StartAtRay = 30;  // lowered to the number of rays
  TRayInvestigation I(View, TTraceRoom::FromRoomModel(), S);
  EXPECT_EQ(I.StartAtRay, 20);

  ASSERT_TRUE(I.SingleForward());  // start and first hit
  EXPECT_EQ(I.RayNum, 20);
  EXPECT_EQ(I.ReflNum, 1);
  I.SingleBack();  // ignored at reflection 1
  EXPECT_EQ(I.BackSteps, 0);
  EXPECT_EQ(I.ReflNum, 1);
  for (int i = 0; i < 3; ++i) I.SingleForward();
  ASSERT_EQ(I.ReflNum, 4);
  const double At4 = I.Distance;
  const std::string Surface4 = I.SurfaceText;

  // Two back steps, then forward replays one stored point.
  I.SingleBack();
  I.SingleBack();
  EXPECT_EQ(I.ReflNum, 2);
  EXPECT_EQ(I.BackSteps, 2);
  EXPECT_EQ(I.SurfaceText, TRayInvestigation::SurfaceReadOut(I.WallNumberList[1]));
  I.SingleForward();
  EXPECT_EQ(I.ReflNum, 3);
  EXPECT_EQ(I.BackSteps, 1);
  // With one back step pending, forward traces: the fifth hit is appended.
  I.SingleForward();
  EXPECT_EQ(I.ReflNum, 5);
  EXPECT_EQ(I.WallNumberList.size(), 5u);
  EXPECT_GT(I.Distance, At4);
  EXPECT_EQ(TRayInvestigation::SurfaceReadOut(I.WallNumberList[3]), Surface4);
  EXPECT_EQ(View.Store.Rays().back().size(), 6u);

  // The last ray is in progress; a single ray finishes it, the next start finds none.
  I.SingleBack();
  I.SingleBack();
  I.SingleBack();
  I.ReplayStored();
  EXPECT_EQ(I.BackSteps, 1);
  EXPECT_EQ(I.ReflNum, 5);
  int Batches = 0;
  while (I.RunBatch(false, 7) == TRayInvestigation::TBatch::Going) ++Batches;
  EXPECT_GT(Batches, 1);
  EXPECT_FALSE(I.RayInProgress);
  EXPECT_FALSE(I.StartRayIfIdle());
  EXPECT_FALSE(I.SingleForward());
}

TEST(RayInvestigation, FreeRunInBatchesAndLostRaysShowNone) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  WallMaterials[1] = TransparentMaterial;  // rays leave through the ceiling
  Room.AddPointSource(1, TPt3D(2, 2, 1));
  TStoreView View;
  View.Store.Init(10, 10000, true);
  TRayInvestigationSettings S;
  S.Rays = 40;
  S.StartAtRay = 11;
  S.DiffusionMethod = 0;
  TRayInvestigation I(View, TTraceRoom::FromRoomModel(), S);
  ASSERT_TRUE(I.StartRayIfIdle());
  int Batches = 0;
  while (I.RunBatch(true, 5) != TRayInvestigation::TBatch::NoMoreRays) ASSERT_LT(++Batches, 10000);
  EXPECT_EQ(I.RayNum, 40);
  // Every ray leaves through the opening: all 30 stay in lost-ray mode, each ending in "None".
  EXPECT_EQ(View.Store.Rays().size(), 30u);
  EXPECT_EQ(I.WallNumberList.back(), -1);
  EXPECT_EQ(I.SurfaceText, "None");

  // Ray by ray until one that struck three walls before it left. The lost point has a number of
  // its own; stepping back shows the stored surfaces, and a forward step never replays the last
  // point (the back-step counter stays at 1 or more), so the lost point reads "None" only when
  // traced.
  TRayInvestigation J(View, TTraceRoom::FromRoomModel(), S);
  bool Found = false;
  while (!Found && J.StartRayIfIdle()) {
    while (J.RunBatch(false, 100) == TRayInvestigation::TBatch::Going) {}
    Found = J.WallNumberList.size() >= 4 && J.WallNumberList.back() == -1;
  }
  ASSERT_TRUE(Found);
  const int32_t Lost = J.ReflNum;
  EXPECT_EQ(Lost, static_cast<int32_t>(J.WallNumberList.size()));
  EXPECT_EQ(J.SurfaceText, "None");
  for (int i = 0; i < 3; ++i) J.SingleBack();
  EXPECT_EQ(J.SurfaceText, TRayInvestigation::SurfaceReadOut(J.WallNumberList[Lost - 4]));
  J.SingleForward();
  J.SingleForward();
  EXPECT_EQ(J.ReflNum, Lost - 1);
  EXPECT_EQ(J.SurfaceText, TRayInvestigation::SurfaceReadOut(J.WallNumberList[Lost - 2]));
  EXPECT_EQ(TRayInvestigation::SurfaceReadOut(-1), "None");
}

}  // namespace
}  // namespace telvo
