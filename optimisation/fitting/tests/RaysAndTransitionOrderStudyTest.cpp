// The rays and transition-order study driven pass by pass with a stand-in for the passes (its
// error tells which set-up the pass saw): the order of the passes and the set-up of each, the end
// after the last ray count, the set-up given back, the band average, the study file's layout,
// resuming at the right ray count and order, and progress totals beyond 32 bits.

#include "optimisation/fitting/RaysAndTransitionOrderStudy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calc/trace/tests/TraceTestRoom.h"
#include "core/LittleEndian.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

constexpr double NoBand = -std::numeric_limits<double>::infinity();

// A shoebox with two sources active in job 1 and three receivers, nothing traced.
struct TStudyRoom : testing::TTraceTestRoom {
  TStudyRoom() : TTraceTestRoom("telvo-raystudy") {
    Open(testing::BoxWalls(8, 6, 3));
    AddPointSource(1, TPt3D(2, 2, 1.5));
    AddPointSource(2, TPt3D(3, 2, 1.5));
    PlaceReceivers({TPt3D(5, 4, 1.2), TPt3D(6, 2, 1.2), TPt3D(7, 5, 1.2)});
    RoomSetup->NumberOfRays = 777;
    RoomSetup->NumberOfEarlyRays = 1234;
    RoomSetup->TransitionOrder = 3;
    RoomSetup->ManualNumberOfEarlyRays = false;
  }
};

// The stand-in pass: its error in band j is the late rays plus the order as a fraction, so the
// stored rows show which set-up each pass ran with; 8000 Hz never has a value.
TFreqArr StandInPass() {
  alignas(double) TFreqArr E;
  for (int j = 1; j <= 8; ++j)
    E[j] = RoomSetup->NumberOfRays + RoomSetup->TransitionOrder / 100.0 + j / 10000.0;
  E[8] = NoBand;
  return E;
}

struct TPass {
  int32_t Row, Order, Late, Early;
};

// The job list is all these tests need of the preparation: whether the room could run responses
// does not matter to a stand-in pass.
void ListJobs(TRaysAndTransitionOrderStudy& S) {
  std::string Ignored;
  (void)S.PrepareStudy({1}, Ignored);
}

// Runs at most Max passes; returns those that ran.
std::vector<TPass> RunPasses(TRaysAndTransitionOrderStudy& S, int Max) {
  std::vector<TPass> Done;
  while (static_cast<int>(Done.size()) < Max && S.BeginPass()) {
    Done.push_back({S.RayNumberCounter, S.ToCounter, RoomSetup->NumberOfRays, RoomSetup->NumberOfEarlyRays});
    S.PassErrorReady(StandInPass());
  }
  return Done;
}

std::vector<uint8_t> FileBytes(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
}

std::string StudyFile() { return RoomFileNameOfKind(TFiles::RaysAndTransitionOrder, 0); }

TEST(RaysAndTransitionOrderStudy, WalksEveryRayCountThroughTheOrdersAndGivesTheSetupBack) {
  TStudyRoom Room;
  {
    TRaysAndTransitionOrderStudy S;
    S.Settings.MinTransitionOrder = 2;
    S.Settings.MaxTransitionOrder = 4;
    const std::vector<TPass> P = RunPasses(S, 1000);
    // Three passes per ray count, and none after the 24th (2000000000 rays).
    ASSERT_EQ(P.size(), 72u);
    for (std::size_t i = 0; i < P.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(P[i].Row, static_cast<int32_t>(i / 3));
      EXPECT_EQ(P[i].Order, 2 + static_cast<int32_t>(i % 3));
      EXPECT_EQ(P[i].Late, RayCountSteps[i / 3]);
      EXPECT_EQ(P[i].Early, SuggestedNumberOfEarlyRays(P[i].Order));
    }
    EXPECT_EQ(P.back().Late, 2000000000);
    ASSERT_EQ(S.ArrayOfJNDsFreqArr.size(), 24u);
    EXPECT_DOUBLE_EQ(S.ArrayOfJNDsFreqArr[23][4][1], 2000000000 + 0.04 + 0.0001);
    // Early rays only count when set by hand: the study sets it, and gives it back.
    EXPECT_TRUE(RoomSetup->ManualNumberOfEarlyRays);
  }
  EXPECT_EQ(RoomSetup->NumberOfRays, 777);
  EXPECT_EQ(RoomSetup->NumberOfEarlyRays, 1234);
  EXPECT_EQ(RoomSetup->TransitionOrder, 3);
  EXPECT_FALSE(RoomSetup->ManualNumberOfEarlyRays);

  // The second option varies the early rays at fixed late rays.
  TRaysAndTransitionOrderStudy S;
  S.Settings.MinTransitionOrder = S.Settings.MaxTransitionOrder = 1;
  S.Settings.TestOption = 1;
  S.Settings.LateRays = 300;
  const std::vector<TPass> P = RunPasses(S, 3);
  ASSERT_EQ(P.size(), 3u);
  EXPECT_EQ(P[2].Late, 300);
  EXPECT_EQ(P[2].Early, RayCountSteps[2]);
  EXPECT_EQ(RoomSetup->TransitionOrder, 1);
}

TEST(RaysAndTransitionOrderStudy, AveragesTheChosenBandsLeavingOutThoseWithoutValue) {
  TStudyRoom Room;
  TRaysAndTransitionOrderStudy S;
  alignas(double) TFreqArr E;
  for (int j = 1; j <= 8; ++j) E[j] = 100 * j;
  E[4] = 1;
  E[5] = 2;
  E[6] = 6;
  struct TCase {
    int First, Last;
    double Band5;
    std::optional<double> Expected;
  } Cases[] = {{4, 6, 2, 3.0},         // 500, 1000 and 2000 Hz
               {4, 6, NoBand, 3.5},    // 1000 Hz has no value
               {5, 5, 2, 2.0},         // one band
               {5, 5, NoBand, std::nullopt}};
  for (const TCase& C : Cases) {
    S.Settings.FirstBand = C.First;
    S.Settings.LastBand = C.Last;
    E[5] = C.Band5;
    EXPECT_EQ(S.BandAverage(E), C.Expected) << C.First << ".." << C.Last << " " << C.Band5;
  }
}

TEST(RaysAndTransitionOrderStudy, TheStudyFileHoldsTheHeaderFieldByFieldAndTheRows) {
  TStudyRoom Room;
  TRaysAndTransitionOrderStudy S;
  ListJobs(S);
  S.Settings = {2, 4, 1, 555, 4, 6};
  RunPasses(S, 4);  // one row and the first order of the second
  std::string Error;
  ASSERT_TRUE(S.SaveStudy(Error)) << Error;
  const std::vector<uint8_t> B = FileBytes(StudyFile());
  ASSERT_EQ(B.size(), 4288u + 2 * 3 * 64);
  const auto I32 = [&B](std::size_t At) { return GetLittleEndian<int32_t>(B.data() + At); };
  EXPECT_EQ(I32(0), 4);      // first band
  EXPECT_EQ(I32(4), 6);      // last band
  EXPECT_EQ(I32(8), 4);      // maximum order
  EXPECT_EQ(I32(12), 2);     // rows
  EXPECT_EQ(I32(16), 2);     // last order done in the last row
  EXPECT_EQ(I32(20), 1);     // jobs
  EXPECT_EQ(I32(24), 1);     // test option
  EXPECT_EQ(I32(28), 555);   // late rays
  EXPECT_EQ(I32(32), 1);     // the job
  EXPECT_EQ(I32(36), 0);
  EXPECT_EQ(I32(4032), 2);   // minimum order
  for (std::size_t k = 4036; k < 4288; ++k) ASSERT_EQ(B[k], 0) << k;
  // Row 0, order 3, band 2 (option 1: the early rays vary, the late ones stay 555).
  EXPECT_DOUBLE_EQ(GetLittleEndian<double>(B.data() + 4288 + 64 + 8), 555 + 0.03 + 0.0002);
  EXPECT_EQ(GetLittleEndian<double>(B.data() + 4288 + 64 + 7 * 8), NoBand);
  // Orders not yet done in the last row are zeros.
  EXPECT_EQ(GetLittleEndian<double>(B.data() + 4288 + 3 * 64 + 64), 0.0);

  TRayTestDataRec R;
  std::vector<TRayTestRow> Rows;
  ASSERT_TRUE(ReadRayTestFile(StudyFile(), R, Rows, Error)) << Error;
  EXPECT_EQ(Rows, S.ArrayOfJNDsFreqArr);

  // A short file and a header the study never writes are refused with a reason.
  std::vector<uint8_t> Bad(B.begin(), B.end() - 1);
  std::ofstream(StudyFile(), std::ios::binary).write(reinterpret_cast<const char*>(Bad.data()), static_cast<std::streamsize>(Bad.size()));
  EXPECT_FALSE(ReadRayTestFile(StudyFile(), R, Rows, Error));
  EXPECT_NE(Error.find("too short"), std::string::npos);
  Bad = B;
  PutLittleEndian(Bad.data() + 8, int32_t{11});
  std::ofstream(StudyFile(), std::ios::binary).write(reinterpret_cast<const char*>(Bad.data()), static_cast<std::streamsize>(Bad.size()));
  EXPECT_FALSE(ReadRayTestFile(StudyFile(), R, Rows, Error));
  EXPECT_NE(Error.find("transition orders"), std::string::npos);
  // An error value that is no number, or plus infinity, is refused; minus infinity marks a band
  // without measurements and is read.
  for (const double V : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
    Bad = B;
    PutLittleEndian(Bad.data() + 4288 + 64 + 8, V);
    std::ofstream(StudyFile(), std::ios::binary).write(reinterpret_cast<const char*>(Bad.data()), static_cast<std::streamsize>(Bad.size()));
    EXPECT_EQ(ReadRayTestFile(StudyFile(), R, Rows, Error), V < 0) << V;
    if (V > 0 || std::isnan(V)) {
      EXPECT_NE(Error.find("not a number"), std::string::npos) << Error;
    }
  }
}

// Stopped after Passes passes (and, with Started, inside the next one) and resumed in a new
// study: the passes go on where an unbroken study would, and row r holds RayCountSteps[r].
TEST(RaysAndTransitionOrderStudy, AResumedStudyGoesOnWithTheNextRayCountAndOrder) {
  const struct {
    int Passes;
    bool Started;
  } Cases[] = {{0, false}, {0, true}, {2, false}, {2, true}, {3, false}, {3, true}, {4, false}, {6, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Passes) + (C.Started ? " and one begun" : ""));
    TStudyRoom Room;
    std::vector<TPass> Unbroken;
    {
      TRaysAndTransitionOrderStudy S;
      S.Settings.MinTransitionOrder = 2;
      S.Settings.MaxTransitionOrder = 4;
      Unbroken = RunPasses(S, 12);
    }
    {
      TRaysAndTransitionOrderStudy S;
      std::string Error;
      ListJobs(S);
      S.Settings.MinTransitionOrder = 2;
      S.Settings.MaxTransitionOrder = 4;
      RunPasses(S, C.Passes);
      if (C.Started) S.BeginPass();  // stopped inside that pass: no error came back
      ASSERT_TRUE(S.SaveStudy(Error)) << Error;
    }
    TRaysAndTransitionOrderStudy S;
    const TSavedRayStudy Saved = S.LoadSavedStudy({1});
    ASSERT_TRUE(Saved.Exists);
    ASSERT_TRUE(Saved.Error.empty()) << Saved.Error;
    EXPECT_EQ(Saved.Jobs, std::vector<int32_t>{1});
    EXPECT_EQ(S.Settings.MinTransitionOrder, 2);
    const std::vector<TPass> Rest = RunPasses(S, 12 - C.Passes);
    ASSERT_EQ(Rest.size(), static_cast<std::size_t>(12 - C.Passes));
    for (std::size_t i = 0; i < Rest.size(); ++i) {
      EXPECT_EQ(Rest[i].Row, Unbroken[static_cast<std::size_t>(C.Passes) + i].Row) << i;
      EXPECT_EQ(Rest[i].Order, Unbroken[static_cast<std::size_t>(C.Passes) + i].Order) << i;
    }
    ASSERT_EQ(S.ArrayOfJNDsFreqArr.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r)
      for (std::size_t k = 2; k <= 4; ++k)
        EXPECT_DOUBLE_EQ(S.ArrayOfJNDsFreqArr[r][k][1], RayCountSteps[r] + k / 100.0 + 0.0001) << r << " " << k;
    EXPECT_EQ(S.Points().size(), 4u * 3);
  }
}

TEST(RaysAndTransitionOrderStudy, ResultsOfJobsNoLongerMultiPointAreDroppedButTheSettingsKept) {
  TStudyRoom Room;
  {
    TRaysAndTransitionOrderStudy S;
    std::string Error;
    ListJobs(S);
    S.Settings = {1, 3, 0, 777, 3, 7};
    RunPasses(S, 2);
    ASSERT_TRUE(S.SaveStudy(Error)) << Error;
  }
  TRaysAndTransitionOrderStudy S;
  const TSavedRayStudy Saved = S.LoadSavedStudy({2});
  EXPECT_TRUE(Saved.Exists && Saved.Error.empty());
  EXPECT_TRUE(S.ArrayOfJNDsFreqArr.empty());
  EXPECT_EQ(S.RayNumberCounter, 0);
  EXPECT_EQ(S.Settings.MaxTransitionOrder, 3);
  EXPECT_EQ(S.Settings.LastBand, 7);
  // A file that cannot be read says why and gives nothing.
  std::ofstream(StudyFile(), std::ios::binary) << "short";
  const TSavedRayStudy Broken = S.LoadSavedStudy({1});
  EXPECT_TRUE(Broken.Exists);
  EXPECT_NE(Broken.Error.find("cannot be read"), std::string::npos);
  EXPECT_TRUE(S.ArrayOfJNDsFreqArr.empty());
}

TEST(RaysAndTransitionOrderStudy, ProgressCountsBeyondThirtyTwoBits) {
  TStudyRoom Room;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  TRaysAndTransitionOrderStudy S;
  ListJobs(S);
  S.Settings.MinTransitionOrder = 0;
  S.Settings.MaxTransitionOrder = 10;
  RoomSetup->NumberOfRays = RayCountSteps[23];
  S.RayNumberCounter = 23;
  S.CountStudyRays();
  // Two sources, three receivers, 2e9 rays, eleven orders, eight bands.
  const int64_t Total = int64_t{2} * 3 * 2000000000 * 11 * 8;
  EXPECT_EQ(S.TotalRaysInTrace, Total);
  S.Events.RaysRead(Total / 4);
  S.Events.RaysRead(Total / 4);
  int Percent = -1;
  const auto T = S.ProgressTexts(0.5, Percent);
  EXPECT_EQ(Percent, 50);
  EXPECT_EQ(T[0], "Point response calculation: 2000000000 rays.");
  EXPECT_EQ(T[1], "Tracing late rays: " + std::to_string(Total / 2) + " of " + std::to_string(Total));
  EXPECT_EQ(T[3], "Remaining time (h:m:s): 12:00:00");
  // An eighth more: 62.5 % shows as 62, halves going to the even neighbour.
  S.Events.RaysRead(Total / 8);
  S.ProgressTexts(0.5, Percent);
  EXPECT_EQ(Percent, 62);
}

}  // namespace
}  // namespace telvo
