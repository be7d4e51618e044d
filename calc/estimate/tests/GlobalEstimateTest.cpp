// The global estimate as its window drives it: a run on a worker that is derived or stopped, the
// stored results read back (or refused when cut short), and the texts, axes and export the
// window shows and writes.

#include "calc/estimate/GlobalEstimateResults.h"
#include "calc/estimate/GlobalEstimateRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <utility>

#include "calc/estimate/tests/EstimateTestRoom.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo::testing {
namespace {

// An undefined time: a negative count gives it, and it comes out as stars in a title and as -INF
// in the export.
constexpr float Minus = -std::numeric_limits<float>::infinity();

// Waits for the callbacks of one run.
struct TRunWatch {
  // Guards the fields below, which the run's callbacks write while the test's thread waits on
  // them.
  std::mutex M;
  std::condition_variable Cv;
  int32_t Progress = 0;
  bool Done = false;
  TEstimateOutcome Outcome = TEstimateOutcome::Cancelled;
  std::vector<float> Curve;

  TGlobalEstimateRun::TProgress OnProgress() {
    // The callback keeps a pointer to this watch, so the watch must outlive the run; the tests
    // declare it before the run for that reason.
    return [this](int32_t, int32_t, std::vector<float> C) {
      const std::lock_guard L(M);
      ++Progress;
      Curve = std::move(C);
      Cv.notify_all();
    };
  }
  TGlobalEstimateRun::TDone OnDone() {
    return [this](TEstimateOutcome O, const std::string&) {
      const std::lock_guard L(M);
      // Set under the same lock as Done, so a waiter that sees Done also sees the final outcome.
      Outcome = O;
      Done = true;
      Cv.notify_all();
    };
  }
  template <typename P>
  bool WaitFor(P Pred) {
    std::unique_lock L(M);
    // Pred is evaluated with M held and so may read the fields directly. After 60 s without
    // success the result is false, and a hanging run fails the test instead of blocking it.
    return Cv.wait_for(L, std::chrono::seconds(60), Pred);
  }
};

class GlobalEstimate : public ::testing::Test {
 protected:
  void SetUp() override {
    Room.OpenBox(TShoebox{}, {Uniform(0.2f), Uniform(0.2f), Uniform(0.2f)});
    // With the step of 2 ms below this makes 1500 / 2 = 750 bins, the length the first test
    // expects.
    RoomSetup->ImpulseResponseLength = 1500;
    RoomSetup->ImpulseResponseResolution = 2;
  }
  TEstimateTestRoom Room;
};

TEST_F(GlobalEstimate, DerivedRunStoresResultsThatReadBack) {
  const int32_t N = EstimateHistogramLength();
  ASSERT_EQ(N, 750);
  TRunWatch W;
  TGlobalEstimateRun Run;
  Run.CurrentBand = 3;
  Run.Start(0, W.OnProgress(), W.OnDone());
  // Done ends the wait as well, so a run that stops before its first progress call does not use up
  // the whole timeout.
  ASSERT_TRUE(W.WaitFor([&] { return W.Progress > 0 || W.Done; }));
  {
    const std::lock_guard L(W.M);
    // The bins run from 0 to N inclusive, so 751 values.
    EXPECT_EQ(W.Curve.size(), static_cast<std::size_t>(N) + 1);
  }
  // Unlike Quit, this flag lets the run derive its results and write its files.
  Run.Finished = true;
  ASSERT_TRUE(W.WaitFor([&] { return W.Done; }));
  Run.Join();
  ASSERT_EQ(W.Outcome, TEstimateOutcome::Finished);

  const std::string Est = RoomFileNameOfKind(TFiles::Est, 1);
  // The 84-byte head, then one row of eight 4-byte levels per bin: 84 + 751 * 32 = 24116 bytes.
  EXPECT_EQ(std::filesystem::file_size(Est), 84u + (N + 1u) * 32u);
  TGlobalEstimateResult R;
  std::string Why;
  ASSERT_EQ(ReadStoredEstimate(Est, RoomFileNameOfKind(TFiles::MFP, 1), N, R, Why),
            TStoredEstimate::Read)
      << Why;
  EXPECT_GT(R.Data.RayNumber, 0);
  EXPECT_GT(R.Data.GlobalRT30[5], 0.5f);
  // Levels are relative to bin 0, so its own level is exactly 0 dB.
  EXPECT_EQ(R.Level(0, 5), 0.0f);
  EXPECT_LT(R.Level(N / 2, 5), -10.0f);
  ASSERT_TRUE(R.HasFreePaths);
  int64_t Hits = 0;
  for (int32_t h : R.Hits) Hits += h;
  EXPECT_GT(Hits, 0);

  // A file cut short (written with another response length or step) is no stored result.
  std::filesystem::resize_file(Est, 84u + N * 32u);
  // The shortened file holds 750 rows where 751 are needed.
  EXPECT_EQ(ReadStoredEstimate(Est, "", N, R, Why), TStoredEstimate::Unusable);
  EXPECT_NE(Why.find("other settings"), std::string::npos) << Why;
  EXPECT_EQ(ReadStoredEstimate(Est + "x", "", N, R, Why), TStoredEstimate::None);
}

TEST_F(GlobalEstimate, StoppedRunForASourceChangeWritesNothingAndTheNextRunStarts) {
  RoomSetup->ImpulseResponseLength = 500;
  Room.AddPointSource(2, {3, 3, 2});
  TRunWatch First;
  TGlobalEstimateRun Run;
  Run.Start(0, First.OnProgress(), First.OnDone());
  ASSERT_TRUE(First.WaitFor([&] { return First.Progress > 0 || First.Done; }));
  Run.Quit = true;
  ASSERT_TRUE(First.WaitFor([&] { return First.Done; }));
  EXPECT_EQ(First.Outcome, TEstimateOutcome::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(RoomFileNameOfKind(TFiles::Est, 1)));

  TRunWatch Second;
  // Quit is still set and the first run was not joined, so Start itself has to cope with both.
  // Nobody sets Finished here: the limit of 640 rays ends the run.
  Run.Start(1, Second.OnProgress(), Second.OnDone(), 640);
  ASSERT_TRUE(Second.WaitFor([&] { return Second.Done; }));
  Run.Join();
  EXPECT_EQ(Second.Outcome, TEstimateOutcome::Finished);
  EXPECT_TRUE(std::filesystem::exists(RoomFileNameOfKind(TFiles::Est, 2)));
}

TEST(GlobalEstimateTexts, RunningT20BandsAndTitles) {
  // The count is in hundredths of a second: 150 gives 1.5 s.
  EXPECT_FLOAT_EQ(RunningCurveT20(150), 1.5f);
  EXPECT_FLOAT_EQ(RunningCurveT20(0), 0.0f);
  EXPECT_EQ(RunningCurveT20(-1), Minus);
  // The low 16 bits are 0xFFFF, which is -1 as a signed word, although the whole number is
  // positive.
  EXPECT_EQ(RunningCurveT20(0x1FFFF), Minus);  // the low word is negative
  EXPECT_EQ(RunningCurveTitle(640, 1.5f), "Ray: 640, T20=1.50 s");
  // Only the start of the title is compared, which leaves the number of stars open.
  EXPECT_EQ(RunningCurveTitle(64, Minus).rfind("Ray: 64, T20=*", 0), 0u);  // stars
  EXPECT_EQ(StoredCurveTitle(5, 1.234f), "T30,1000=1.23 s");
  EXPECT_EQ(StoredEstimateTitle(3, 6400),
            "Estimated global reverberation times (Source 3, 6400 rays used)");
  // Entry b - 1 is the neighbour of band b; the steps wrap from 8 to 1 and from 1 to 8.
  const int32_t Up[] = {2, 3, 4, 5, 6, 7, 8, 1}, Down[] = {8, 1, 2, 3, 4, 5, 6, 7};
  for (int32_t b = 1; b <= 8; ++b) {
    EXPECT_EQ(NextFrequencyBand(b), Up[b - 1]);
    EXPECT_EQ(PreviousFrequencyBand(b), Down[b - 1]);
  }
}

TEST(GlobalEstimateTexts, AxesOfTheStoredCurves) {
  const int32_t N = 4;
  TGlobalEstimateResult R;
  R.Levels.assign((N + 1) * 8, 0.0f);
  // Fills one bin's row with the same level in all eight bands; band b sits at offset b - 1.
  const auto Step = [&](int32_t k, float v) {
    for (int b = 1; b <= 8; ++b) R.Levels[static_cast<std::size_t>(k) * 8 + b - 1] = v;
  };
  Step(1, -20);
  Step(2, -61);
  Step(3, -70);
  Step(4, -80);
  TCurveAxes A = StoredCurveAxes(R, N, 0.5);
  // The curves fall to -80 dB, yet the axis stops at -60. Bin 2 is the first below that, so time
  // ends at 2 * 0.5 = 1.0 s.
  EXPECT_EQ(A.LevelMin, -60);
  EXPECT_DOUBLE_EQ(A.TimeMax, 1.0);
  Step(2, -30);
  Step(3, -40);
  Step(4, -50);
  // Band 3 alone drops to -75 dB in the last bin while the others stay at -50. The level axis
  // follows it down, and time covers all five bins: 5 * 0.5 = 2.5 s.
  R.Levels[4 * 8 + 2] = -75;
  A = StoredCurveAxes(R, N, 0.5);
  EXPECT_EQ(A.LevelMin, -75);
  EXPECT_DOUBLE_EQ(A.TimeMax, 2.5);
  R.Levels[4 * 8 + 2] = -45;
  // The lowest level is now -50 dB, but the axis still reaches down to -60.
  EXPECT_EQ(StoredCurveAxes(R, N, 0.5).LevelMin, -60);
}

TEST(GlobalEstimateTexts, AsciiExportAndFreePathReadout) {
  TGlobalRTData D;
  D.MeanFreePath = 3.14159;
  D.RayNumber = 1280;
  for (int b = 1; b <= 8; ++b) {
    // Multiples of a half and a quarter are exact in a float, so the five decimals expected below
    // carry no rounding.
    D.GlobalRT30[b] = 0.5f * b;
    D.GlobalRT20[b] = 0.25f * b;
  }
  D.GlobalRT20[1] = Minus;
  const std::vector<TFreePathBar> Bars = {{0.25, 7}, {0.75, 12}};
  const std::vector<std::string> L = GlobalEstimateAsciiLines("1: Stage", D, Bars, ";");
  const std::string Unit = GetLongDimensionUnitName();
  const std::vector<std::string> Expected = {
      "Global estimate results, source:;1: Stage",
      "Estimated mean free path:;3.14 m",
      "Rays used in calculation:;1280",
      "",
      "",
      "Estimated reverberation times",
      "",
      "T30 estimates",
      "0.50000;1.00000;1.50000;2.00000;2.50000;3.00000;3.50000;4.00000;",
      "",
      "T20 estimates",
      "-INF;0.50000;0.75000;1.00000;1.25000;1.50000;1.75000;2.00000;",
      "",
      "Free path histogram.",
      "Format: Number, Free path (" + Unit + "), number of hits",
      "1;0.25000;7.00000;",
      "2;0.75000;12.00000;",
      ""};
  EXPECT_EQ(L, Expected);

  // A free path of 2 m: 5.8 ms at 343.2 m/s and the resonance c / (2 x).
  TRoomData Air;
  Air.SpeedOfSound = 343.2;
  // The readout takes only the path length and gets the speed of sound from the global room data,
  // hence the swap. The check after it must stay an EXPECT: an ASSERT would return before the
  // pointer is restored and leave it pointing at a dead local.
  TRoomData* Saved = std::exchange(RoomData, &Air);
  EXPECT_EQ(FreePathReadout(2.0), "2.0000 " + Unit +
                                      ". (5.8 ms)\r\n (Corresponds to a resonance of 85.80 Hz)");
  RoomData = Saved;
}

TEST(GlobalEstimateTexts, AsciiNameSkipsFilesInTheRoomFolder) {
  TTempFolder Dir("telvo-estname");
  const std::string Base = (std::filesystem::path(Dir.Path()) / "Hall").string();
  // The temporary stream closes at the end of the statement, so the file is on disk before a name
  // is proposed.
  std::ofstream(Base + ".00001.txt") << "x";
  std::ofstream(Base + ".00002.txt") << "x";
  // The current folder holds none of them, and must not be where the name is tested.
  EXPECT_EQ(ProposeEstimateAsciiName(Base), Base + ".00003.txt");
}

}  // namespace
}  // namespace telvo::testing
