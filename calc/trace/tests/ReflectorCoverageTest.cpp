// The reflector coverage calculation through the file it writes: the record groups, the order
// limit, rays that miss the reflectors, the same bytes on one and eight threads, and the runs that
// must leave no file (stopped by the caller, too many lost rays).

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calc/trace/RayTracer.h"
#include "calc/trace/ReflectorCoverage.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TTraceTestRoom;

std::vector<char> CoverageFileBytes(int32_t UserNo) {
  std::ifstream In(ReflCoverageFileName(UserNo), std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TReflCoverageOutcome RunCoverageOn(int Threads, int32_t Source, std::vector<int32_t> Walls,
                                   int32_t MaxOrder, int32_t Rays) {
  TReflCoverageObj Obj(TTraceRoom::FromRoomModel(), Source, std::move(Walls), MaxOrder, Rays);
  std::atomic<bool> Cancel = false;
  tbb::task_arena Arena(Threads);
  TReflCoverageOutcome Out;
  Arena.execute([&] { Out = Obj.Calculate(Cancel); });
  return Out;
}

TEST(ReflectorCoverage, OrderOneGroupsAreStartReflectorAndOneLandingPoint) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  Room.AddPointSource(4, TPt3D(1.3, 1.7, 1.1));
  // Reflectors: the ceiling (index 0) and the wall x = 5 (index 1).
  const TReflCoverageOutcome Out = RunCoverageOn(2, 0, {1, 3}, 0, 2000);
  ASSERT_TRUE(Out.Written) << Out.Error;
  EXPECT_EQ(Out.RaysTaken, 2000);
  EXPECT_EQ(Out.LostRays, 0);
  TReflCoverageFile F;
  std::string Error;
  ASSERT_TRUE(ReadReflCoverageFile(ReflCoverageFileName(4), F, Error)) << Error;
  EXPECT_EQ(F.Rays, 2000);
  EXPECT_EQ(F.Order, 0);
  ASSERT_EQ(F.Records.size() % 3, 0u);
  ASSERT_EQ(static_cast<int64_t>(F.Records.size()), Out.Records);
  ASSERT_GT(F.Records.size(), 300u);
  const double Top = 3 - RoomData->RoomBoxMin.z, Right = 5 - RoomData->RoomBoxMin.x;
  int Groups[2] = {0, 0};
  for (std::size_t g = 0; g < F.Records.size(); g += 3) {
    EXPECT_EQ(F.Records[g].ReflectorNum, -1);
    const int32_t k = F.Records[g + 1].ReflectorNum;
    ASSERT_TRUE(k == 0 || k == 1);
    EXPECT_EQ(F.Records[g + 2].ReflectorNum, k);
    ++Groups[k];
    // The reflector point lies on the reflector.
    if (k == 0) EXPECT_NEAR(F.Records[g + 1].Pt.z, Top, 1e-4);
    else EXPECT_NEAR(F.Records[g + 1].Pt.x, Right, 1e-4);
  }
  // Only the rays that hit a reflector first are kept: with two of six walls, far from all.
  EXPECT_GT(Groups[0], 0);
  EXPECT_GT(Groups[1], 0);
  EXPECT_LT(F.Records.size() / 3, 1500u);
}

TEST(ReflectorCoverage, FileIsTheSameOnOneAndEightThreadsAndOrderAddsLandingPoints) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(6, 5, 3));
  WallScattering.assign(WallScattering.size(), 0.5f);
  Room.AddPointSource(2, TPt3D(1.1, 2.3, 1.4));
  ASSERT_TRUE(RunCoverageOn(1, 0, {0, 5}, 4, 3000).Written);
  const std::vector<char> One = CoverageFileBytes(2);
  ASSERT_TRUE(RunCoverageOn(8, 0, {0, 5}, 4, 3000).Written);
  const std::vector<char> Eight = CoverageFileBytes(2);
  EXPECT_EQ(One, Eight);
  // A closed room: every group holds start, reflector point and five landing points.
  ASSERT_EQ((One.size() - 8) % (16 * 7), 0u);
  EXPECT_FALSE(std::filesystem::exists(ReflCoverageFileName(2) + ".tmp"));
}

TEST(ReflectorCoverage, StoppedOrLossyRunsLeaveNoFile) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  WallMaterials[1] = TransparentMaterial;  // the ceiling is an opening
  Room.AddPointSource(9, TPt3D(2, 2, 1));
  // Reflector: the floor. Every ray sent down leaves through the opening after one reflection.
  const TReflCoverageOutcome Lossy = RunCoverageOn(4, 0, {0}, 3, 20000);
  EXPECT_FALSE(Lossy.Written);
  EXPECT_EQ(Lossy.Error,
            "More than 10 % of rays - calculating reflector coverage for source: 9\r\n, canceling "
            "calculations.");
  // The spiral sends its upward rays first (out through the opening without a hit: not lost), so
  // the rule fires late, at the first lost ray that makes more than a tenth.
  EXPECT_GT(Lossy.LostRays, 0.1 * Lossy.RaysTaken);
  EXPECT_LE(Lossy.LostRays - 1, 0.1 * (Lossy.RaysTaken - 1));
  EXPECT_LT(Lossy.RaysTaken, 20000);
  EXPECT_FALSE(std::filesystem::exists(ReflCoverageFileName(9)));

  // Stopped by the caller before the first block.
  TReflCoverageObj Obj(TTraceRoom::FromRoomModel(), 0, {2}, 1, 5000);
  std::atomic<bool> Cancel = true;
  const TReflCoverageOutcome Stopped = Obj.Calculate(Cancel);
  EXPECT_TRUE(Stopped.Cancelled);
  EXPECT_FALSE(Stopped.Written);
  EXPECT_FALSE(std::filesystem::exists(ReflCoverageFileName(9)));
  EXPECT_FALSE(std::filesystem::exists(ReflCoverageFileName(9) + ".tmp"));
}

// A coverage file whose points are no numbers (a damaged disk, not a trace) is refused.
TEST(ReflectorCoverage, FilesWithPointsThatAreNoNumbersAreRefused) {
  testing::TTempFolder Dir;
  const std::string Name = Dir / "Room.RefCov1";
  const auto Write = [&Name](float X) {
    std::vector<char> B(ReflCoverageHeaderSize + 2 * ReflCoverageRecordSize, 0);
    const int32_t Header[2] = {10, 1};
    std::memcpy(B.data(), Header, sizeof Header);
    TReflectedHitData R[2];
    R[0].Pt = TSPt3D(1, 2, 3);
    R[1].Pt = TSPt3D(X, 2, 3);
    R[1].ReflectorNum = 0;
    std::memcpy(B.data() + ReflCoverageHeaderSize, R, sizeof R);
    std::ofstream(Name, std::ios::binary).write(B.data(), static_cast<std::streamsize>(B.size()));
  };
  TReflCoverageFile F;
  std::string Error;
  Write(4);
  ASSERT_TRUE(ReadReflCoverageFile(Name, F, Error)) << Error;
  EXPECT_EQ(F.Records.size(), 2u);
  for (const float X : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Write(X);
    EXPECT_FALSE(ReadReflCoverageFile(Name, F, Error)) << X;
    EXPECT_NE(Error.find("not a finite number"), std::string::npos) << Error;
    EXPECT_TRUE(F.Records.empty());
  }
}

}  // namespace
}  // namespace telvo
