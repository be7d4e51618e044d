#include "calc/estimate/QEstObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>
#include <vector>

#include "calc/estimate/tests/EstimateTestRoom.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"

namespace telvo::testing {
namespace {

TEST(HitExposure, CountsASideOnlyWhenItsHitsAreComparable) {
  struct {
    int32_t Front, Back, Expected;
  } const Cases[] = {{0, 0, 0},    {5, 0, 1},    {0, 7, 1},   {-2, 4, 1},   {4000, 0, 1},
                     {5, 6000, 1}, {6000, 5, 1}, {10, 10, 2}, {2, 1000, 2}, {999, 1, 2}};
  for (const auto& C : Cases)
    EXPECT_EQ(HitExposure(C.Front, C.Back), C.Expected) << C.Front << " / " << C.Back;
}

// The six times from given hit counts against the hand calculation from the box's areas and its
// per-axis absorption; the classic Arau-Puchades product equals the room's own.
TEST(ComputeQuickRT, EqualsTheHandCalculationOfAShoebox) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  // Band 1 absorbs nothing, band 8 everything; the others differ per axis.
  TSFreqArr A[3] = {Uniform(0.1f), Uniform(0.05f), Uniform(0.3f)};
  for (auto& a : A) {
    a[1] = 0;
    a[8] = 1;
  }
  A[1][4] = 0.6f;
  Room.OpenBox(Box, A);
  const auto Packed = TEstimateTestRoom::Packed();
  TLongWallArr Hits(6, THit{0, 100});
  TQuickRTResult R;
  TSFreqArr MeanHit{}, Products{};
  const double V = 300;  // not the box's: the formulas take the volume they are given
  ComputeQuickRT(*Packed, Hits, R, MeanHit, V, &Products);

  const double c = Packed->SoundSpeed, S = Box.Area(), P = 55.2 * V;
  for (int b = 2; b <= 7; ++b) {
    SCOPED_TRACE("band " + std::to_string(b));
    double Sum = 0, Product = 1, HitMean = 0;
    for (int k = 0; k < 3; ++k) {
      Sum += Box.AxisArea(k) * A[k][b];
      Product *= std::pow(-std::log(1 - A[k][b]), Box.AxisArea(k) / S);
      HitMean += A[k][b] / 3;  // every wall has the same hits
    }
    const double aS = Sum / S;
    EXPECT_NEAR(R.TSab[b], P / (c * Sum), 1e-4 * R.TSab[b]);
    EXPECT_NEAR(R.TEyr[b], P / (c * S * -std::log(1 - aS)), 1e-4 * R.TEyr[b]);
    EXPECT_NEAR(Products[b], Product, 1e-5 * Product);
    EXPECT_NEAR(Products[b], RoomData->ProjectedEyringProduct[b], 1e-5 * Product);
    EXPECT_NEAR(R.TArauPuchades[b], P / (c * S * Product), 1e-4 * R.TArauPuchades[b]);
    EXPECT_NEAR(MeanHit[b], HitMean, 1e-6);
    EXPECT_NEAR(R.ModTSab[b], P / (c * S * HitMean), 1e-4 * R.ModTSab[b]);
    EXPECT_NEAR(R.ModTEyr[b], P / (c * S * -std::log(1 - HitMean)), 1e-4 * R.ModTEyr[b]);
    // Each axis is one material: hit weighting within an axis changes nothing.
    EXPECT_NEAR(R.ModTArauPuchades[b], R.TArauPuchades[b], 1e-4 * R.TArauPuchades[b]);
  }
  // Nothing absorbs: no time. Everything absorbs: Eyring and Arau-Puchades 0.
  for (const float T : {R.TSab[1], R.TEyr[1], R.ModTSab[1], R.ModTEyr[1], R.TArauPuchades[1],
                        R.ModTArauPuchades[1]})
    EXPECT_EQ(T, Missing);
  for (const float T : {R.TEyr[8], R.ModTEyr[8], R.TArauPuchades[8], R.ModTArauPuchades[8]})
    EXPECT_EQ(T, 0.0f);
  EXPECT_NEAR(R.TSab[8], P / (c * S), 1e-4 * R.TSab[8]);

  // Walls hit from both sides alike count twice in the exposed area.
  TLongWallArr Both(6, THit{50, 50});
  TQuickRTResult R2;
  ComputeQuickRT(*Packed, Both, R2, MeanHit, V);
  EXPECT_NEAR(R2.TSab[4], R.TSab[4] / 2, 1e-4 * R.TSab[4]);

  // No hits across one axis (the floor and ceiling): the result stays as it was.
  TLongWallArr NoZ = Hits;
  NoZ[0] = NoZ[1] = THit{};
  TQuickRTResult Kept = R;
  ComputeQuickRT(*Packed, NoZ, Kept, MeanHit, V);
  EXPECT_EQ(Kept.TSab, R.TSab);
  EXPECT_EQ(Kept.ModTArauPuchades, R.ModTArauPuchades);
}

TEST(ApplyAirAbsorptionToRT, AddsTheAirsDecayToDefinedTimes) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  RoomData->AirAttenuation.Fill(-0.001f);  // 0.01 dB per metre
  const auto Packed = TEstimateTestRoom::Packed();
  TSFreqArr T = Uniform(2.0f);
  T[1] = Missing;
  T[2] = 0;
  T[3] = 0.005f;
  ApplyAirAbsorptionToRT(*Packed, T);
  const double m = 0.01 / 4.343;
  EXPECT_NEAR(T[4], 1 / (m * Packed->SoundSpeed / 13.8 + 0.5), 1e-6);
  EXPECT_EQ(T[1], Missing);
  EXPECT_EQ(T[2], 0.0f);
  EXPECT_EQ(T[3], 0.005f);
}

TEST(QuickFile, ReadsBackWhatWasWrittenAndRefusesAnotherRoomsFile) {
  TEstimateTestRoom Room;
  const std::string Name = Room.Dir / "Room.Quick01";
  TQuickRTResult R;
  R.MeanFreePath = 3.25;
  R.EstimatedRoomVolume = 310.5;
  R.RayNumber = 475;
  const TLongWallArr Hits = {{1, 2}, {0, 7}, {9, 0}};
  std::string Error;
  ASSERT_TRUE(WriteQuickFile(Name, Hits, R, Error)) << Error;
  EXPECT_EQ(std::filesystem::file_size(Name), 3u * 8 + 20);
  TLongWallArr Back;
  TQuickRTResult B;
  ASSERT_TRUE(ReadQuickFile(Name, 3, Back, B, Error)) << Error;
  ASSERT_EQ(Back.size(), 3u);
  EXPECT_EQ(Back[0].Back, 1);
  EXPECT_EQ(Back[0].Front, 2);
  EXPECT_EQ(Back[2].Back, 9);
  EXPECT_EQ(B.MeanFreePath, 3.25);
  EXPECT_EQ(B.EstimatedRoomVolume, 310.5);
  EXPECT_EQ(B.RayNumber, 475);
  EXPECT_FALSE(ReadQuickFile(Name, 4, Back, B, Error));
  EXPECT_NE(Error.find("4 surfaces"), std::string::npos) << Error;
  EXPECT_EQ(Back.size(), 3u);
  // A mean free path or volume that is no number, or a negative ray count, is refused.
  const std::vector<uint8_t> Good = [&Name] {
    std::ifstream In(Name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }();
  const auto Damaged = [&](std::size_t At, const void* V, std::size_t Size) {
    std::vector<uint8_t> D = Good;
    std::memcpy(D.data() + 3 * 8 + At, V, Size);
    std::ofstream(Name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(D.data()), static_cast<std::streamsize>(D.size()));
  };
  const double NaN = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
  const int32_t Negative = -1;
  for (const auto& [At, V, Size] : std::vector<std::tuple<std::size_t, const void*, std::size_t>>{
           {0, &NaN, 8}, {8, &Inf, 8}, {16, &Negative, 4}}) {
    Damaged(At, V, Size);
    TQuickRTResult Kept;
    Kept.RayNumber = 9;
    EXPECT_FALSE(ReadQuickFile(Name, 3, Back, Kept, Error)) << At;
    EXPECT_EQ(Kept.RayNumber, 9) << At;
  }
}

struct TQuickRun {
  TEstimateOutcome Outcome;
  TQuickRTResult Result;
  TLongWallArr Hits;
  std::string Error;
  int32_t Checks = 0;
};

TQuickRun RunQuick(int Threads, const std::atomic<bool>* CustomRun = nullptr,
                   int32_t StopAfterChecks = 0, std::atomic<bool>* Clear = nullptr) {
  return InArena(Threads, [&] {
    TQuickEst Est(TEstimateTestRoom::Packed(), 0);
    std::atomic<bool> Quit{false};
    TQuickRun Run{};
    Run.Outcome = Est.Run(Quit, CustomRun, [&](const TQuickRTResult&) {
      if (++Run.Checks == StopAfterChecks && Clear != nullptr) Clear->store(false);
    });
    Run.Result = Est.QuickRTResult;
    Run.Hits = Est.HitsOnWall;
    Run.Error = Est.ErrorString;
    return Run;
  });
}

// The trace of a shoebox: it settles by itself at a check after 25 rays without a change, its
// mean free path is 4V/S, its times follow Sabine and Eyring for the box, its file holds what it
// found, and the numbers are the same on one thread and on eight.
TEST(QuickEst, ShoeboxConvergesToItsMeanFreePathOnAnyNumberOfThreads) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  const TQuickRun One = RunQuick(1);
  ASSERT_EQ(One.Outcome, TEstimateOutcome::Finished) << One.Error;
  const int32_t Rays = One.Result.RayNumber;
  EXPECT_EQ(Rays % TQuickEst::FirstCheckInterval, 0);
  EXPECT_EQ(One.Checks, Rays / TQuickEst::FirstCheckInterval);
  EXPECT_GE(Rays, 50);
  const double Mfp = 4 * Box.Volume() / Box.Area();
  EXPECT_NEAR(One.Result.MeanFreePath, Mfp, 0.02 * Mfp) << Rays << " rays";
  // Every wall is seen from inside only.
  for (const THit& H : One.Hits) EXPECT_EQ(H.Back == 0 || H.Front == 0, true);
  const double c = RoomData->SpeedOfSound, V = One.Result.EstimatedRoomVolume;
  EXPECT_NEAR(One.Result.TSab[4], 55.2 * V / (c * Box.Area() * 0.2), 1e-3);
  EXPECT_NEAR(One.Result.TEyr[4], 55.2 * V / (c * Box.Area() * -std::log(0.8)), 1e-3);
  EXPECT_NEAR(One.Result.ModTSab[4], One.Result.TSab[4], 1e-3);

  TLongWallArr Stored;
  TQuickRTResult FromFile;
  std::string Error;
  ASSERT_TRUE(ReadQuickFile(QuickFileName(1), 6, Stored, FromFile, Error)) << Error;
  EXPECT_EQ(FromFile.RayNumber, Rays);
  EXPECT_EQ(FromFile.MeanFreePath, One.Result.MeanFreePath);
  for (std::size_t w = 0; w < 6; ++w) EXPECT_EQ(Stored[w].Front, One.Hits[w].Front);

  const TQuickRun Eight = RunQuick(8);
  EXPECT_TRUE(Eight.Result == One.Result);
  for (std::size_t w = 0; w < 6; ++w) {
    EXPECT_EQ(Eight.Hits[w].Front, One.Hits[w].Front);
    EXPECT_EQ(Eight.Hits[w].Back, One.Hits[w].Back);
  }
}

// Walls that absorb everything: each ray still flies its first 26 segments (0 .. 25) and stops by
// the energy rule; the first three of them are not counted.
TEST(QuickEst, RaysFlyTheirMinimumSegmentsAndSkipTheFirstThree) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(1.0f), Uniform(1.0f), Uniform(1.0f)});
  TQuickEst Est(TEstimateTestRoom::Packed(), 0);
  std::atomic<bool> Quit{false};
  ASSERT_EQ(Est.Run(Quit, nullptr, {}), TEstimateOutcome::Finished) << Est.ErrorString;
  const int32_t Rays = Est.QuickRTResult.RayNumber;
  EXPECT_EQ(Est.NFreePaths, 23 * Rays);
  int64_t Hits = 0;
  for (const THit& H : Est.HitsOnWall) Hits += H.Front + H.Back;
  EXPECT_EQ(Hits, Est.NFreePaths);
  EXPECT_EQ(Est.QuickRTResult.TEyr[5], 0.0f);
}

TEST(QuickEst, UserVolumeEntersTheTimesWhileTheEstimatedVolumeFollowsThePath) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  const TQuickRun Own = RunQuick(2);
  RoomSetup->VolumeIsSetByUser = true;
  RoomSetup->UserDefinedVolume = 2 * Box.Volume();
  const TQuickRun User = RunQuick(2);
  ASSERT_EQ(User.Outcome, TEstimateOutcome::Finished);
  EXPECT_EQ(User.Result.EstimatedRoomVolume, Own.Result.EstimatedRoomVolume);
  const double c = RoomData->SpeedOfSound;
  EXPECT_NEAR(User.Result.TSab[3], 55.2 * 2 * Box.Volume() / (c * Box.Area() * 0.2), 1e-3);
}

// In the user-controlled mode the trace goes on until the flag is cleared, then writes its file.
TEST(QuickEst, UserControlledRunStopsWhenTheFlagIsCleared) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  std::atomic<bool> Custom{true};
  const TQuickRun Run = RunQuick(2, &Custom, 2, &Custom);
  ASSERT_EQ(Run.Outcome, TEstimateOutcome::Finished);
  EXPECT_EQ(Run.Checks, 2);
  EXPECT_TRUE(std::filesystem::exists(QuickFileName(1)));
}

// A partition that passes most rays: its arrivals are taken off the far side after a
// transmission, but no count ever goes below zero (nor do uncounted arrivals take any off).
TEST(QuickEst, TransmissionsNeverDriveACountBelowZero) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)},
               {{{5, 0, 0}, {5, 8, 0}, {5, 8, 4}, {5, 0, 4}}});
  WallTransparencies[6] = 0.9f;
  TEstimateTestRoom::Summarise();
  const TQuickRun Run = RunQuick(4);
  ASSERT_EQ(Run.Outcome, TEstimateOutcome::Finished) << Run.Error;
  for (const THit& H : Run.Hits) {
    EXPECT_GE(H.Front, 0);
    EXPECT_GE(H.Back, 0);
  }
  // Transmissions took arrivals back: the partition keeps fewer than a solid wall of its size.
  EXPECT_LT(Run.Hits[6].Front + Run.Hits[6].Back, Run.Hits[2].Front + Run.Hits[2].Back);
}

TEST(QuickEst, FailsWithoutAFileForASourceOutsideOrTooManyLostRays) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  Room.AddPointSource(2, {30, 4, 2});
  {
    TQuickEst Est(TEstimateTestRoom::Packed(), 1);
    std::atomic<bool> Quit{false};
    EXPECT_EQ(Est.Run(Quit, nullptr, {}), TEstimateOutcome::SourceOutside);
    EXPECT_EQ(Est.ErrorString, "Source: 2 is located outside the room - correct source position!");
    EXPECT_EQ(Est.QuickRTResult.RayNumber, 0);
  }
  // The ceiling passes rays: a sixth of them leave the room.
  WallMaterials[1] = 0;
  TEstimateTestRoom::Summarise();
  const TQuickRun Run = RunQuick(2);
  EXPECT_EQ(Run.Outcome, TEstimateOutcome::TooManyRaysLost);
  EXPECT_EQ(Run.Error.rfind("Unreliable results, more than 10 % lost rays !\r\n\r\n", 0), 0u)
      << Run.Error;
  EXPECT_GT(Run.Result.RayNumber, 50);
  EXPECT_FALSE(std::filesystem::exists(QuickFileName(1)));
}

TEST(QuickEst, CancelledRunWritesNoFile) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  TQuickEst Est(TEstimateTestRoom::Packed(), 0);
  std::atomic<bool> Quit{false};
  EXPECT_EQ(Est.Run(Quit, nullptr, [&](const TQuickRTResult&) { Quit = true; }),
            TEstimateOutcome::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(QuickFileName(1)));
}

}  // namespace
}  // namespace telvo::testing
