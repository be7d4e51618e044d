// The ray tracer through what it writes: the records of single rays against the geometry they
// fly through, the order limit, the lost-ray rule, band groups, and the interactive tracer's
// reports.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "calc/trace/RayTracer.h"
#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TQuad;
using testing::TRayStrikes;
using testing::TTraceTestRoom;

// Direction of ray k of N of a point source's golden-angle spiral.
TPt3D SpiralDir(int k, int N) {
  const double z = 1 - (2.0 * k + 1) / N;
  const double r = std::sqrt(1 - z * z);
  const double a = k * (3 - std::sqrt(5.0)) * std::numbers::pi;
  return {r * std::cos(a), r * std::sin(a), z};
}

void ExpectPoint(const TSPt3D& Got, const TPt3D& Want, const char* What) {
  EXPECT_NEAR(Got.x, Want.x, 1e-5) << What;
  EXPECT_NEAR(Got.y, Want.y, 1e-5) << What;
  EXPECT_NEAR(Got.z, Want.z, 1e-5) << What;
}

TPt3D Normalized(const TPt3D& V) { return V / std::sqrt(DotProduct(V, V)); }

TPt3D Pt(const TSPt3D& S) { return TPt3D(S.x, S.y, S.z); }

TEST(RayTracer, RayLeavingThroughAnOpeningAndRayEndingOnTheAbsorbingFloor) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(4, 4, 3));
  WallMaterials[0] = testing::AbsorbingRow;  // floor
  WallMaterials[1] = TransparentMaterial;    // the ceiling is an opening
  RoomSetup->DiffusionMethod = 0;
  RoomSetup->NumberOfRays = 2;
  const TPt3D Src(2, 2, 1);
  Room.AddPointSource(1, Src);
  TTracingRun Run;
  ASSERT_TRUE(Run.TraceSources(1));

  const TRayStrikes F = TRayStrikes::Read(1);
  ASSERT_EQ(F.Rays.size(), 2u);
  const TPt3D S = TTraceTestRoom::Internal(Src);

  // Ray 0 rises, strikes the wall x = 4 and leaves through the ceiling: its termination lies one
  // metre past the strike along the mirrored direction.
  const TPt3D D0 = SpiralDir(0, 2);
  EXPECT_EQ(F.Surfaces(0), (std::vector<int32_t>{-1, -1, 3, -2, -1}));
  ExpectPoint(F.At(0, 0).EndPt, D0, "normal record");
  ExpectPoint(F.At(0, 1).EndPt, S, "start record");
  const TPt3D Hit = TTraceTestRoom::Internal(TPt3D(4, 2, 1 + 2 / D0.x * D0.z));
  ExpectPoint(F.At(0, 2).EndPt, Hit, "strike");
  EXPECT_NEAR(std::fabs(F.At(0, 2).CosIncidence), D0.x, 1e-6);
  ExpectPoint(F.At(0, 3).EndPt, Hit + TPt3D(-D0.x, D0.y, D0.z), "termination");
  ExpectPoint(F.At(0, 4).EndPt, TPt3D(), "end record");
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(F.At(0, k).WasTransmitted, 0);

  // Ray 1 falls onto the absorbing floor: no strike, the termination at the hit.
  const TPt3D D1 = SpiralDir(1, 2);
  EXPECT_EQ(F.Surfaces(1), (std::vector<int32_t>{-1, -1, -2, -1}));
  ExpectPoint(F.At(1, 2).EndPt, S + D1 * (1 / -D1.z), "termination on the floor");
  EXPECT_EQ(F.At(1, 2).CosIncidence, 0.0f);

  const TAbstractSourceObj& Stats = *SourceList->Source(0);
  EXPECT_EQ(Stats.RaysUsed, 2);
  EXPECT_EQ(Stats.RaysLost, 1);
  EXPECT_EQ(Stats.FlightsProcessed, 3);  // two starts and one strike
}

TEST(RayTracer, OrderLimitThreeGivesThreeStrikesThenTheTerminationAtTheFourthHit) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  RoomSetup->DiffusionMethod = 0;
  RoomSetup->NumberOfRays = 20;
  RoomSetup->MaxReflectionOrder = 3;
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  TTracingRun Run;
  ASSERT_TRUE(Run.TraceSources(1));

  const TRayStrikes F = TRayStrikes::Read(1);
  ASSERT_EQ(F.Rays.size(), 20u);
  for (std::size_t r = 0; r < F.Rays.size(); ++r) {
    SCOPED_TRACE("ray " + std::to_string(r));
    const std::vector<int32_t> Walls = F.Surfaces(r);
    ASSERT_EQ(Walls.size(), 7u);
    EXPECT_EQ(Walls[5], -2);
    // Every strike reflects specularly: the direction's component along the wall's normal turns,
    // and the record's cosine is that of the incoming direction.
    for (std::size_t k = 2; k <= 4; ++k) {
      const TPt3D In = Normalized(Pt(F.At(r, k).EndPt) - Pt(F.At(r, k - 1).EndPt));
      const TPt3D Out = Normalized(Pt(F.At(r, k + 1).EndPt) - Pt(F.At(r, k).EndPt));
      const TPt3D N(WallNorms[static_cast<std::size_t>(Walls[k])]);
      EXPECT_NEAR(F.At(r, k).CosIncidence, DotProduct(N, In), 1e-5);
      const TPt3D Mirrored = In - N * (2 * DotProduct(N, In));
      EXPECT_NEAR(DotProduct(Out, Mirrored), 1.0, 1e-9);
    }
  }
}

struct TLostCase {
  const char* Name;
  bool OpenTop;  // else: a transparent box around a small absorbing patch below the source
  int32_t Rays;
  float Allowed;
  bool Passes;
  int32_t Lost;
};

// The spiral's rays are known in advance: in the transparent box only the ray straight down
// meets the patch (9 of 10 lost); in the absorbing box with an open top, the two steepest rays
// leave (2 of 11).
TEST(RayTracer, LostRayShareIsJudgedOnlyAboveTenRays) {
  const TLostCase Cases[] = {
      {"nine of ten lost", false, 10, 10, true, 9},
      {"two of eleven lost", true, 11, 10, false, 2},
      {"two of eleven lost, 20 % allowed", true, 11, 20, true, 2},
  };
  for (const TLostCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTraceTestRoom Room;
    if (C.OpenTop) {
      testing::OpenAbsorbingBoxWithOpenTop(Room, C.Rays, 1);
    } else {
      std::vector<TQuad> Walls = BoxWalls(4, 4, 4);
      Walls.push_back({{1.4, 1.4, 1}, {2.6, 1.4, 1}, {2.6, 2.6, 1}, {1.4, 2.6, 1}});
      Room.Open(Walls);
      WallMaterials.assign(7, TransparentMaterial);
      WallMaterials[6] = testing::AbsorbingRow;
      RoomSetup->NumberOfRays = C.Rays;
      Room.AddPointSource(1, TPt3D(2, 2, 2));
    }
    RoomSetup->RayLossAllowed = C.Allowed;
    TTracingRun Run;
    EXPECT_EQ(Run.TraceSources(1), C.Passes);
    EXPECT_EQ(FileOfKindExists(TFiles::His, 1), C.Passes);
    EXPECT_EQ(FileOfKindExists(TFiles::IMSTree, 1), C.Passes);
    if (C.Passes) {
      EXPECT_EQ(Run.ErrorText(), "");
      EXPECT_EQ(SourceList->Source(0)->RaysUsed, C.Rays);
      EXPECT_EQ(SourceList->Source(0)->RaysLost, C.Lost);
    } else {
      EXPECT_EQ(Run.ErrorText(),
                "More than 10 % of rays lost while tracing source number 1, canceling "
                "calculations.");
      EXPECT_EQ(SourceList->Source(0)->RaysUsed, 0);
    }
  }
}

// A box whose ceiling has a hole of 1 x 1 m above the source; scattering walls.
std::vector<TQuad> BoxWithHole() {
  std::vector<TQuad> W = BoxWalls(4, 4, 4);
  W[1] = {{0, 0, 4}, {4, 0, 4}, {4, 1.5, 4}, {0, 1.5, 4}};
  W.push_back({{0, 2.5, 4}, {4, 2.5, 4}, {4, 4, 4}, {0, 4, 4}});
  W.push_back({{0, 1.5, 4}, {1.5, 1.5, 4}, {1.5, 2.5, 4}, {0, 2.5, 4}});
  W.push_back({{2.5, 1.5, 4}, {4, 1.5, 4}, {4, 2.5, 4}, {2.5, 2.5, 4}});
  return W;
}

// A termination that lies on none of the box's faces ended a ray that left the model.
bool LeftTheModel(const TRayStrikes& F, std::size_t r) {
  const std::size_t n = F.Rays[r].Count;
  if (n < 2 || F.At(r, n - 2).EndSurface != TerminationRecord) return true;
  const TPt3D P = Pt(F.At(r, n - 2).EndPt) - TTraceTestRoom::Internal(TPt3D());
  for (const double c : {P.x, P.y, P.z})
    if (std::fabs(c) < 1e-4 || std::fabs(c - 4) < 1e-4) return false;
  return true;
}

TEST(RayTracer, FourBandGroupsAreWrittenGroupByGroupAndJudgedTogether) {
  TTraceTestRoom Room;
  Room.Open(BoxWithHole());
  WallScattering.assign(WallScattering.size(), 0.5f);
  RoomSetup->DiffusionMethod = 1;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand4;
  RoomSetup->NumberOfRays = 1000;
  RoomSetup->MaxReflectionOrder = 5;
  Room.AddPointSource(1, TPt3D(2, 2, 1));
  int32_t Started = 0, ReportedRays = 0, ReportedLost = 0;
  TTracingRun Run({[&](int32_t) { ++Started; },
                   [&](int32_t Lost, int32_t Rays) {
                     ReportedLost += Lost;
                     ReportedRays += Rays;
                   }});
  ASSERT_TRUE(Run.TraceSources(1)) << Run.ErrorText();

  const TRayStrikes F = TRayStrikes::Read(1);
  ASSERT_EQ(F.Rays.size(), 4000u);
  int32_t Lost = 0, Flights = 0;
  bool GroupsDiffer = false;
  for (std::size_t r = 0; r < 4000; ++r) {
    Lost += LeftTheModel(F, r) ? 1 : 0;
    for (const int32_t W : F.Surfaces(r)) Flights += W >= 0 ? 1 : 0;
    ++Flights;  // the start record
    // Every group starts the same rays again; the scattering differs from group to group.
    const std::size_t First = r % 1000;
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(F.At(r, k).EndPt.x, F.At(First, k).EndPt.x);
      EXPECT_EQ(F.At(r, k).EndPt.z, F.At(First, k).EndPt.z);
    }
    if (r >= 1000 && F.Surfaces(r) != F.Surfaces(First)) GroupsDiffer = true;
  }
  EXPECT_TRUE(GroupsDiffer);
  // Some rays left through the hole, fewer than the 10 % allowed of all 4000.
  EXPECT_GT(Lost, 0);
  EXPECT_LT(Lost, 400);
  const TAbstractSourceObj& Stats = *SourceList->Source(0);
  EXPECT_EQ(Stats.RaysUsed, 1000);  // the rays of one group
  EXPECT_EQ(Stats.RaysLost, Lost);  // the lost rays of all groups
  EXPECT_EQ(Stats.FlightsProcessed, Flights);
  EXPECT_EQ(Started, 1);
  EXPECT_EQ(ReportedRays, 4000);
  EXPECT_EQ(ReportedLost, Lost);
}

// What the interactive tracer reports, in order: "S<ray>", "H<wall>" and "E".
class TRecordingDisplay : public TRayDisplay {
 public:
  void RayStarted(const TSPt3D&, int32_t RayNumber) override {
    Events.push_back("S" + std::to_string(RayNumber));
  }
  void RayStrike(const TSPt3D&, int32_t EndSurface, double, int32_t) override {
    Events.push_back("H" + std::to_string(EndSurface));
  }
  void RayEnded() override { Events.push_back("E"); }
  std::vector<std::string> Events;
};

TEST(RayTracer, InteractiveTracerFollowsEachRayUntilItsEnergyFallsBelowTheLimit) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  MaterialAbsorption[1].Fill(0.5f);
  Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
  const auto Packed = TTraceRoom::FromRoomModel();
  TRecordingDisplay Display;
  // Rays 5 to 8 of 8; -10 dB is an energy of 0.1: the fifth hit meets 0.5^4 and ends the ray.
  TInvestigateTraceRaysObj Tracer(&Display, *Packed, 0, 8, 1000, 10000, 0, -10, 5);
  while (Tracer.StartTraceOneRay())
    while (Tracer.RayFlight()) {}
  Tracer.StopTraceOneSource();

  std::vector<std::string> Pattern;
  for (std::size_t i = 0; i < Display.Events.size(); ++i)
    Pattern.push_back(Display.Events[i].substr(0, 1));
  std::vector<std::string> Want;
  for (int Ray = 5; Ray <= 8; ++Ray) {
    Want.push_back("S");
    for (int Hit = 0; Hit < 5; ++Hit) Want.push_back("H");
    Want.push_back("E");
  }
  EXPECT_EQ(Pattern, Want);
  EXPECT_EQ(Display.Events.front(), "S5");
  EXPECT_EQ(Tracer.FligthsThisSource, 20);
  EXPECT_EQ(Tracer.LostRaysThisSource, 0);
}

// Records the points of every reported ray by its number.
class TPointRecordingDisplay : public TRayDisplay {
 public:
  void RayStarted(const TSPt3D& Start, int32_t RayNumber) override {
    Rays[RayNumber].push_back(Start);
    Current = RayNumber;
  }
  void RayStrike(const TSPt3D& Point, int32_t, double, int32_t) override {
    Rays[Current].push_back(Point);
  }
  void RayEnded() override {}
  std::map<int32_t, std::vector<TSPt3D>> Rays;
  int32_t Current = 0;
};

TEST(RayTracer, InteractiveRayTakesTheSamePathWhicheverRayTheRunStartedAt) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  WallScattering.assign(WallScattering.size(), 0.6f);
  Room.AddPointSource(3, TPt3D(1.3, 1.7, 1.1));
  const auto Packed = TTraceRoom::FromRoomModel();
  // Full scattering: every reflection draws random numbers.
  const auto Trace = [&](int32_t StartAt) {
    TPointRecordingDisplay Display;
    TInvestigateTraceRaysObj Tracer(&Display, *Packed, 2, 12, 1000, 6, 0, -60, StartAt);
    while (Tracer.StartTraceOneRay())
      while (Tracer.RayFlight()) {}
    return Display.Rays;
  };
  const auto FromOne = Trace(1);
  const auto FromNine = Trace(9);
  ASSERT_EQ(FromOne.size(), 12u);
  ASSERT_EQ(FromNine.size(), 4u);
  for (int32_t Ray = 9; Ray <= 12; ++Ray) {
    const auto& A = FromOne.at(Ray);
    const auto& B = FromNine.at(Ray);
    ASSERT_EQ(A.size(), B.size()) << "ray " << Ray;
    ASSERT_GT(A.size(), 3u);
    for (std::size_t i = 0; i < A.size(); ++i) {
      EXPECT_EQ(A[i].x, B[i].x) << "ray " << Ray << " point " << i;
      EXPECT_EQ(A[i].y, B[i].y);
      EXPECT_EQ(A[i].z, B[i].z);
    }
  }
  // A start beyond the last ray finds no ray.
  EXPECT_TRUE(Trace(13).empty());
}

TEST(RayStrikeFile, BrokenFilesAreRefused) {
  TReflPath Mark, Strike;
  Strike.EndSurface = 4;
  std::vector<uint8_t> Bytes(21 * 3);
  for (int i = 0; i < 3; ++i) PutReflPath(Bytes.data() + 21 * i, i == 2 ? Strike : Mark);
  std::vector<TReflPath> Records;
  std::vector<TRayStrikeRay> Rays;
  std::string Error;
  // A cut record.
  EXPECT_FALSE(ParseRayStrikeRecords(Bytes.data(), Bytes.size() - 1, Records, Error));
  // A ray without its end record.
  ASSERT_TRUE(ParseRayStrikeRecords(Bytes.data(), Bytes.size(), Records, Error));
  EXPECT_EQ(Records[2].EndSurface, 4);
  EXPECT_FALSE(SplitRayStrikeRays(Records, Rays, Error));
  EXPECT_EQ(Error, "Ray 1 (record 1) has no end record.");
}

}  // namespace
}  // namespace telvo
