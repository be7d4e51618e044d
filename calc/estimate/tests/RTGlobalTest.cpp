#include "calc/estimate/RTGlobal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "calc/estimate/tests/EstimateTestRoom.h"
#include "core/LittleEndian.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo::testing {
namespace {

// An exponential decay of T seconds in bins of 1 ms gives T20 = T30 = T, the truncation at the
// end of the curve included; a curve with only bin 0 keeps its level there and the floor after
// it; a curve without energy lies on the floor.
TEST(DecayCurve, ExponentialDecayCrossesAtItsReverberationTime) {
  const double T = 0.8;
  const int32_t L = 1500;
  std::vector<float> E(L + 1);
  for (int32_t j = 0; j <= L; ++j)
    E[static_cast<std::size_t>(j)] = static_cast<float>(std::exp(-13.8155 * j / 1000.0 / T));
  std::vector<float> Curve = E;
  DecayCurve(Curve, 0, 1, 343);
  EXPECT_NEAR(Curve[0], 0, 0.01);
  EXPECT_NEAR((FindDecayCrossing(Curve, 25) - FindDecayCrossing(Curve, 5)) * 3 / 1000.0, T, 0.01);
  EXPECT_NEAR((FindDecayCrossing(Curve, 35) - FindDecayCrossing(Curve, 5)) * 2 / 1000.0, T, 0.01);
  // Cut after 0.5 s (37.5 dB down): the continuation added for the missing tail leaves T20.
  std::vector<float> Cut = E;
  std::fill(Cut.begin() + 501, Cut.end(), 0.0f);
  DecayCurve(Cut, 0, 1, 343);
  EXPECT_NEAR((FindDecayCrossing(Cut, 25) - FindDecayCrossing(Cut, 5)) * 3 / 1000.0, T, 0.03 * T);
  EXPECT_GT(Cut[480], Curve[480]);
  EXPECT_EQ(Cut[501], -999.0f);
  // The air's absorption steepens the curve by its own dB per metre.
  std::vector<float> Air = E;
  DecayCurve(Air, -0.001f, 1, 343);
  EXPECT_NEAR(Air[200] - Curve[200], -0.01 * 200 * 0.343, 0.05);

  std::vector<float> Single(L + 1, 0.0f);
  Single[0] = 0.01f;
  DecayCurve(Single, 0, 1, 343);
  EXPECT_NEAR(Single[0], -20, 1e-4);
  EXPECT_EQ(Single[1], -999.0f);
  EXPECT_EQ(Single[L], -999.0f);
  std::vector<float> Empty(L + 1, 0.0f);
  DecayCurve(Empty, 0, 1, 343);
  EXPECT_EQ(Empty[0], -999.0f);
  EXPECT_EQ(FindDecayCrossing(Empty, 5), 0);
}

TEST(CompressFreePathHistogram, HalvesUntilTheLargestCountFillsHalfTheBins) {
  struct {
    int32_t At, Count;
    int32_t Length;
    float Factor;
  } const Cases[] = {{100, 2049, 4096, 1}, {4095, 100, 128, 32}, {9, 3000, 10, 1}, {0, 0, 1, 4096}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Count);
    std::vector<int32_t> H(TRTGlobal::HistogramEntries, 0);
    H[static_cast<std::size_t>(C.At)] = C.Count;
    if (C.Count == 2049) H[4095] = 1;
    int32_t Length = TRTGlobal::StartHistogramLength;
    float Width = 0.01f;
    CompressFreePathHistogram(H, Length, Width);
    EXPECT_EQ(Length, C.Length);
    EXPECT_FLOAT_EQ(Width, 0.01f * C.Factor);
    EXPECT_EQ(H[static_cast<std::size_t>(Length - 1)], C.Count == 2049 ? 1 : C.Count);
  }
}

struct TGlobalRun {
  TEstimateOutcome Outcome;
  TGlobalRTData Data;
  std::vector<double> Decay;
  int32_t Progress = 0;
  std::string Error;
};

TGlobalRun RunGlobal(int Threads, int64_t Rays) {
  return InArena(Threads, [&] {
    TRTGlobal Est(TEstimateTestRoom::Packed(), 0);
    std::atomic<bool> Quit{false}, Finished{false};
    std::atomic<int32_t> Band{4};
    TGlobalRun Run{};
    Run.Outcome = Est.Run(
        Quit, Finished, Band, [&](int32_t, int32_t, const std::vector<float>&) { ++Run.Progress; },
        Rays);
    Run.Data = Est.GlobalRTData;
    Run.Decay = Est.RoomEnergy;
    Run.Error = Est.ErrorString;
    return Run;
  });
}

std::vector<uint8_t> ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A shoebox of uniform absorption decays as Eyring says; its free paths average 4V/S; the files
// hold the results; and one thread gives what eight give.
TEST(RTGlobal, ShoeboxDecaysNearEyringOnAnyNumberOfThreads) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  const TGlobalRun One = RunGlobal(1, 3000);
  ASSERT_EQ(One.Outcome, TEstimateOutcome::Finished) << One.Error;
  EXPECT_EQ(One.Data.RayNumber, 3000);
  EXPECT_GT(One.Progress, 0);
  const double c = RoomData->SpeedOfSound;
  const double Eyring = 55.2 * Box.Volume() / (c * Box.Area() * -std::log(0.8));
  for (int b = 1; b <= 8; ++b) {
    EXPECT_NEAR(One.Data.GlobalRT20[b], Eyring, 0.1 * Eyring) << "band " << b;
    EXPECT_NEAR(One.Data.GlobalRT30[b], Eyring, 0.1 * Eyring) << "band " << b;
  }
  const double Mfp = 4 * Box.Volume() / Box.Area();
  EXPECT_NEAR(One.Data.MeanFreePath, Mfp, 0.02 * Mfp);

  const std::vector<uint8_t> Est = ReadAll(RoomFileNameOfKind(TFiles::Est, 1));
  ASSERT_EQ(Est.size(), GlobalRTDataSize + 3001u * 32);
  EXPECT_EQ(GetLittleEndian<double>(Est.data()), One.Data.MeanFreePath);
  EXPECT_EQ(GetLittleEndian<double>(Est.data() + 8), 0.0);
  EXPECT_EQ(GetLittleEndian<int32_t>(Est.data() + 16), 3000);
  EXPECT_EQ(GetLittleEndian<float>(Est.data() + 20 + 3 * 4), One.Data.GlobalRT20[4]);
  EXPECT_EQ(GetLittleEndian<float>(Est.data() + 52 + 7 * 4), One.Data.GlobalRT30[8]);
  EXPECT_EQ(GetLittleEndian<float>(Est.data() + GlobalRTDataSize), 0.0f);  // bin 0, band 1
  const std::vector<uint8_t> Mfp8 = ReadAll(RoomFileNameOfKind(TFiles::MFP, 1));
  ASSERT_GE(Mfp8.size(), 12u);
  const int32_t Bins = GetLittleEndian<int32_t>(Mfp8.data());
  EXPECT_EQ(Mfp8.size(), 8u + 4u * static_cast<std::size_t>(Bins));
  int64_t Counted = 0;
  for (int32_t k = 0; k < Bins; ++k) Counted += GetLittleEndian<int32_t>(Mfp8.data() + 8 + 4 * k);
  EXPECT_GT(Counted, 3000 * 100);
  // No free path is longer than the box's diagonal.
  EXPECT_LE(GetLittleEndian<float>(Mfp8.data() + 4) * (Bins - 1), RoomData->RoomDiagonal);

  const TGlobalRun Eight = RunGlobal(8, 3000);
  EXPECT_TRUE(Eight.Data == One.Data);
  EXPECT_EQ(Eight.Decay, One.Decay);
}

// Walls of the fully absorbing material end every ray at its first wall: no free path counts,
// and the bins after the longest first flight get nothing.
TEST(RTGlobal, RaysEndingEarlyFillOnlyTheBinsUpToTheirLastArrival) {
  TEstimateTestRoom Room;
  const TShoebox Box;
  Room.OpenBox(Box, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  WallMaterials.assign(6, AbsorbingRow);
  TEstimateTestRoom::Summarise();
  const TGlobalRun Run = RunGlobal(2, 500);
  ASSERT_EQ(Run.Outcome, TEstimateOutcome::Finished) << Run.Error;
  EXPECT_EQ(Run.Data.MeanFreePath, 1e20);
  // Every ray flies at least the source's 1.8 m to the floor, none farther than the diagonal.
  const double ShortestMs = 1.8 / RoomData->SpeedOfSound * 1000;
  const double LongestMs = RoomData->RoomDiagonal / RoomData->SpeedOfSound * 1000;
  for (std::size_t b = 0; b < 8; ++b) {
    EXPECT_NEAR(Run.Decay[static_cast<std::size_t>(ShortestMs) * 8 + b], 0, 1e-3);
    EXPECT_LT(Run.Decay[(static_cast<std::size_t>(LongestMs) + 1) * 8 + b], -900);
    EXPECT_LT(Run.Decay[3000 * 8 + b], -900);
  }
}

// The owner runs the estimate on a worker and finishes it when it likes: the rays traced until
// then give the results and the files.
TEST(RTGlobal, OwnerFinishesARunOnAWorkerThread) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  TRTGlobal Est(TEstimateTestRoom::Packed(), 0);
  std::atomic<bool> Quit{false}, Finished{false};
  std::atomic<int32_t> Band{4};
  std::atomic<int32_t> LastRays{0};
  TEstimateOutcome Outcome = TEstimateOutcome::Cancelled;
  {
    std::jthread Worker([&] {
      Outcome = Est.Run(Quit, Finished, Band,
                        [&](int32_t Rays, int32_t, const std::vector<float>&) { LastRays = Rays; });
    });
    while (LastRays.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Finished = true;
  }
  ASSERT_EQ(Outcome, TEstimateOutcome::Finished) << Est.ErrorString;
  EXPECT_GE(Est.GlobalRTData.RayNumber, LastRays.load());
  EXPECT_EQ(Est.GlobalRTData.RayNumber % TRTGlobal::RaysPerBlock, 0);
  EXPECT_TRUE(std::filesystem::exists(Est.EstFileName));
  EXPECT_TRUE(std::filesystem::exists(Est.MfpFileName));
}

TEST(RTGlobal, FailsWithoutFilesForTooManyLostRaysOrACancel) {
  TEstimateTestRoom Room;
  Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
  {
    TRTGlobal Est(TEstimateTestRoom::Packed(), 0);
    std::atomic<bool> Quit{false}, Finished{false};
    std::atomic<int32_t> Band{1};
    EXPECT_EQ(Est.Run(Quit, Finished, Band,
                      [&](int32_t, int32_t, const std::vector<float>&) { Quit = true; }),
              TEstimateOutcome::Cancelled);
  }
  WallMaterials[1] = 0;  // the ceiling passes rays
  TEstimateTestRoom::Summarise();
  const TGlobalRun Run = RunGlobal(2, 5000);
  EXPECT_EQ(Run.Outcome, TEstimateOutcome::TooManyRaysLost);
  EXPECT_EQ(Run.Error, "More than 10 % rays lost, canceling calculation !");
  EXPECT_FALSE(std::filesystem::exists(RoomFileNameOfKind(TFiles::Est, 1)));
  EXPECT_FALSE(std::filesystem::exists(RoomFileNameOfKind(TFiles::MFP, 1)));
}

}  // namespace
}  // namespace telvo::testing
