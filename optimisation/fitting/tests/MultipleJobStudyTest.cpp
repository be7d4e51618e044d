// The multiple-job study: the error sums of a pass, the jobs it offers and refuses, passes that
// use their own material rows, results that do not depend on the number of threads, and the
// erasing of the results a study wrote.

#include "optimisation/fitting/MultipleJobStudy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "optimisation/fitting/tests/FitTestRoom.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

TNameUnitNDec StudyParam(const std::string& Name, float Jnd, bool Percent, bool MeasuredOff = false) {
  TNameUnitNDec P;
  P.Name = Name;
  P.Jnd = Jnd;
  P.JndInPercent = Percent;
  P.MeasuredOff = MeasuredOff;
  return P;
}

// A record of four frequency rows, every value missing but those given for band Band.
TParserResults StudyRecord(int Band, std::vector<float> Values) {
  TParserResults R;
  R.FreqParameterResult.assign(4, TSFreqArr{});
  for (auto& Row : R.FreqParameterResult) Row.Fill(UndefinedResult);
  for (std::size_t i = 0; i < Values.size(); ++i) R.FreqParameterResult[i][Band] = Values[i];
  return R;
}

const std::vector<TNameUnitNDec>& StudyParams() {
  static const std::vector<TNameUnitNDec> P = {StudyParam("T(20)", 5, true),
                                               StudyParam("C(80)", 1, false),
                                               StudyParam(" XI(T20)", 1, false),
                                               StudyParam("D50", 0.05f, false, true)};
  return P;
}

TEST(MultipleJobStudy, ErrorsAgainstMeasurementsSkipXiAndUnmeasuredParameters) {
  TPassErrorSums Sums;
  Sums.Reset();
  // T(20) 1.9 against 2.0 is 1 JND (5 %); C(80) 3 against 1 is 2 JNDs; the " XI(" row and the
  // parameter marked as not measured differ wildly and count nothing.
  Sums.AddMeasured(StudyParams(), {StudyRecord(3, {1.9f, 3, 50, 0.9f})},
                   {StudyRecord(3, {2.0f, 1, 0, 0.1f})});
  alignas(double) TFreqArr Average;
  alignas(double) TFreqArr Norm;
  Sums.Finish(Average, Norm);
  EXPECT_EQ(Sums.N_JNDsSummed[3], 2);
  EXPECT_NEAR(Average[3], 1.5, 1e-5);
  // Ten times (1 + 2 + |+1| + |-2|), over the two terms.
  EXPECT_NEAR(Norm[3], 30, 1e-4);
  // A band without values: negative infinity and a norm of 0.
  EXPECT_TRUE(std::isinf(Average[5]) && Average[5] < 0);
  EXPECT_EQ(Norm[5], 0);
}

TEST(MultipleJobStudy, ErrorsAgainstTargetsCountInsideTheRangeAsZero) {
  struct Case {
    float Simulated;
    double Error;
  };
  // C(80) with targets 1 .. 2 dB and a JND of 1 dB.
  for (const Case& C : {Case{1.5f, 0}, Case{3, 1}, Case{0.5f, 0.5}}) {
    SCOPED_TRACE(C.Simulated);
    TPassErrorSums Sums;
    Sums.Reset();
    Sums.AddTargets(StudyParams(), {StudyRecord(2, {UndefinedResult, C.Simulated})},
                    StudyRecord(2, {UndefinedResult, 1}), StudyRecord(2, {UndefinedResult, 2}));
    alignas(double) TFreqArr Average;
    alignas(double) TFreqArr Norm;
    Sums.Finish(Average, Norm);
    EXPECT_EQ(Sums.N_JNDsSummed[2], 1);
    EXPECT_NEAR(Average[2], C.Error, 1e-6);
  }
}

TEST(MultipleJobStudy, OffersJobsWithMeasurementsAndRefusesRoomsItCannotRun) {
  testing::TFitTestRoom Room(200);
  EXPECT_TRUE(TMultipleJobStudy::OfferJobs(TErrorMethod::onMeasurements).empty());
  EXPECT_EQ(NoJobsAvailableText(TErrorMethod::onMeasurements),
            "No jobs available - probably no measurement results have been added to a multi "
            "point calculation of a job!");
  Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  const auto Jobs = TMultipleJobStudy::OfferJobs(TErrorMethod::onMeasurements);
  ASSERT_EQ(Jobs.size(), 1u);
  EXPECT_EQ(Jobs[0].JobNo, 1);
  EXPECT_TRUE(Jobs[0].Checked);
  EXPECT_EQ(Jobs[0].Text.substr(0, 4), "  1 ");

  TMultipleJobStudy Study;
  std::string Message;
  EXPECT_FALSE(Study.PrepareStudy({}, Message));
  EXPECT_EQ(Message, NoJobsAvailableText(TErrorMethod::onMeasurements));
  EXPECT_FALSE(Study.PrepareStudy({2}, Message));
  EXPECT_EQ(Message.substr(0, 44), "Unable to run calculations for selected job ");
  // Without receivers nothing would end a pass.
  ReceiverList = nullptr;
  EXPECT_FALSE(Study.PrepareStudy({1}, Message));
  EXPECT_EQ(Message, "No receiver is defined in the room!");
}

TEST(MultipleJobStudy, APassUsesItsOwnRowsAndGivesTheSameErrorsOnOneAndEightThreads) {
  testing::TFitTestRoom Room;
  Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  std::vector<TSFreqArr> Louder = testing::TFitTestRoom::KnownRows();
  for (auto& Row : Louder)
    for (int b = 1; b <= 8; ++b) Row[b] *= 1.5f;

  std::vector<TFreqArr> First;
  for (const int32_t Threads : {1, 8}) {
    SCOPED_TRACE(Threads);
    TMultipleJobStudy Study({}, Threads);
    std::string Message;
    ASSERT_TRUE(Study.PrepareStudy({1}, Message)) << Message;
    ASSERT_TRUE(Study.TraceMissingRays(Message)) << Message;
    ASSERT_TRUE(Study.PrepareResponses(Message)) << Message;
    TPassResult Same, Other;
    ASSERT_EQ(Study.RunPass({}, Same, Message), TPassStatus::psDone) << Message;
    ASSERT_EQ(Study.RunPass(Louder, Other, Message), TPassStatus::psDone) << Message;
    for (int b = 2; b <= 7; ++b) {
      EXPECT_LT(Same.AverageError[b], 0.01) << b;
      // Half as much absorption again shortens T(20) by far more than a JND.
      EXPECT_GT(Other.AverageError[b], 2) << b;
    }
    // The room model's table is the file's, whatever the pass used.
    EXPECT_EQ(MaterialAbsorption[2][5], 0.3f);
    const std::string MEx = RoomFileNameOfKind(TFiles::MPtEx, 1);
    EXPECT_TRUE(std::filesystem::exists(MEx));
    Study.EraseWrittenResults();
    EXPECT_FALSE(std::filesystem::exists(MEx));
    if (First.empty()) {
      First = {Same.AverageError, Other.AverageError, Other.Norm};
    } else {
      EXPECT_EQ(First[1][5], Other.AverageError[5]);
      EXPECT_EQ(First[2][5], Other.Norm[5]);
    }
  }
}

// The rays that are missing are traced with their count reported as they are done: the counts
// add up to the total to trace (every ray once per late-ray band group), and the progress names
// the job the source is traced for.
TEST(MultipleJobStudy, TracingTheMissingRaysReportsItsProgress) {
  testing::TFitTestRoom Room(300);
  Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand2;
  std::filesystem::remove(RoomFileNameOfKind(TFiles::His, 1));
  std::atomic<int64_t> Traced{0};
  TMultipleJobStudy Study({[&](int64_t Rays) { Traced += Rays; }, {}}, 2);
  std::string Message;
  ASSERT_TRUE(Study.PrepareStudy({1}, Message)) << Message;
  ASSERT_TRUE(Study.TraceMissingRays(Message)) << Message;
  EXPECT_EQ(Study.RaysToTrace(), 600);
  EXPECT_EQ(Traced.load(), 600);
  EXPECT_EQ(Study.TracingJob(), 1);

  int Percent = 0;
  // An hour and a half for the first fifth: six hours to go.
  const auto T = TraceProgressTexts(100, 500, 1, 0.0625, Percent);
  EXPECT_EQ(T[0], "Receiver independent ray tracing");
  EXPECT_EQ(T[1], "Tracing rays: 100 of 500");
  EXPECT_EQ(T[2], "Job: 1");
  EXPECT_EQ(T[3], "Remaining time (h:m:s): 06:00:00");
  EXPECT_EQ(Percent, 20);
}

}  // namespace
}  // namespace telvo
