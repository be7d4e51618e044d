// The multi-point and grid runs of a job: result files that do not depend on the number of
// threads, the receivers that cannot be calculated, cancelling, and the grid's point limits.

#include "calc/run/ResponseThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/run/tests/ResponseRunRoom.h"
#include "core/FileHelpers.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::TResponseRunRoom;

std::string FileBytes(const std::string& Name) { return testing::ReadTextFile(Name); }

TEST(ResponseThreads, MultiPointFilesAreTheSameForOneAndEightThreads) {
  TResponseRunRoom Room;
  std::vector<std::string> First;
  // The one-thread pass sets the reference bytes and the eight-thread pass must reproduce them, so
  // a result that depends on the order in which workers finish fails here.
  for (const int32_t Threads : {1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(Threads));
    // Atomic because the callbacks below run on the workers, where several may count at the same
    // moment.
    std::atomic<int64_t> Rays{0};
    std::atomic<int32_t> Started{0};
    TThreadedResponseRun Run({[&](int32_t) { ++Started; }, [&](int64_t R) { Rays += R; }}, Threads);
    TResponseOutcome Outcome;
    ASSERT_TRUE(Run.PrepareMultiPoint(1, 2, Outcome)) << Outcome.Text;
    EXPECT_EQ(Run.MaxReceivers(), 3);
    // 3 receivers x 300 rays x 2 sources x 2 scatter band groups (nsBand2) = 3600; the receiver
    // outside the room is counted in this total too.
    EXPECT_EQ(Run.TotalRays2Do(), 3LL * 300 * 2 * 2);
    // The bound is 1 with one thread and 3 with eight, since there are only three receivers to
    // share out.
    EXPECT_LE(Run.ReceiversInWork(), std::min(Threads, 3));
    // The run as a whole counts as derived even though one receiver cannot be calculated; such
    // single failures show only in ReceiverOutcomes.
    ASSERT_EQ(Run.Run().Status, TResponseStatus::rsDerived);
    // The start event fires for the receiver outside the room as well.
    EXPECT_EQ(Started.load(), 3);
    EXPECT_GT(Rays.load(), 0);

    // The receiver outside the room is left undefined; the others are derived.
    const auto& Outcomes = Run.ReceiverOutcomes();
    EXPECT_TRUE(Outcomes[0].Derived()) << Outcomes[0].Text;
    EXPECT_TRUE(Outcomes[1].Derived()) << Outcomes[1].Text;
    // This receiver stands at x = 7 in a box 6 m long.
    EXPECT_EQ(Outcomes[2].Status, TResponseStatus::rsOutsideRoom);
    EXPECT_FALSE(Run.RecParserResultsArr()[0].FreqParameterResult.empty());
    EXPECT_TRUE(Run.RecParserResultsArr()[2].FreqParameterResult.empty());
    // Every arrival lands in the entry of its own source.
    const auto& E = Run.ReceiverSourceEnergyArray()[0];
    ASSERT_EQ(E.size(), 2u);
    EXPECT_EQ(E[0].UserSourceNum, 1);
    EXPECT_EQ(E[1].UserSourceNum, 2);
    for (const auto& Entry : E) EXPECT_GT(Entry.Energy[4], 0.0f);

    std::string Error;
    ASSERT_TRUE(Run.WriteResults(Error)) << Error;
    std::vector<std::string> Bytes;
    for (const std::string& Name : Run.ResultFileNames()) Bytes.push_back(FileBytes(Name));
    ASSERT_EQ(Bytes.size(), 2u);
    EXPECT_FALSE(Bytes[0].empty());
    // Empty only in the first pass, because two files have been read by then.
    if (First.empty()) {
      First = Bytes;
    } else {
      EXPECT_TRUE(Bytes == First) << "the result files differ";
    }
    const TSourceEnergies Read = ReadSourceEnergyFile(Run.ResultFileNames()[1]);
    EXPECT_EQ(Read.ActiveSources, 2);
    // The undefined receiver keeps its place in the file, so file indexes match the receiver
    // indexes of the run.
    ASSERT_EQ(Read.Receivers.size(), 3u);
    EXPECT_EQ(Read.Receivers[0][1].Energy[4], E[1].Energy[4]);
  }
}

TEST(ResponseThreads, ACancelledRunWritesNoFile) {
  TResponseRunRoom Room;
  // The callback needs the run before it is constructed, so it captures this pointer by reference;
  // it must be set before Run.Run() starts the workers.
  TThreadedResponseRun* Self = nullptr;
  // Cancelled at the first rays read, as the window's button does while workers run.
  TThreadedResponseRun Run({{}, [&](int64_t) { Self->Cancel(); }}, 4);
  Self = &Run;
  TResponseOutcome Outcome;
  ASSERT_TRUE(Run.PrepareMultiPoint(1, 0, Outcome)) << Outcome.Text;
  EXPECT_EQ(Run.Run().Status, TResponseStatus::rsCancelled);
  std::string Error;
  EXPECT_FALSE(Run.WriteResults(Error));
  for (const std::string& Name : Run.ResultFileNames()) EXPECT_FALSE(fs::exists(Name)) << Name;
}

TEST(ResponseThreads, AGridWritesItsFileAndAnEmptyGridIsRefused) {
  TResponseRunRoom Room;
  TThreadedResponseRun Empty;
  TResponseOutcome Outcome;
  EXPECT_FALSE(Empty.PrepareGrid(1, 0, {}, Outcome));
  EXPECT_EQ(Outcome.Text,
            "No grid-receivers found, \r\n\r\n  - no selected surfaces \r\n  - or grid-receiver "
            "distance too big.");

  TThreadedResponseRun Run({}, 3);
  // All four points lie inside the 6 x 5 x 3 m box, so each one must be derived.
  const std::vector<TSPt3D> Points = {{1, 1, 1.2f}, {2, 1, 1.2f}, {3, 1, 1.2f}, {4, 1, 1.2f}};
  ASSERT_TRUE(Run.PrepareGrid(1, 0, Points, Outcome)) << Outcome.Text;
  // A grid run keeps no energies per source, and accordingly names one result file where the
  // multi-point run names two.
  EXPECT_TRUE(Run.ReceiverSourceEnergyArray().empty());
  ASSERT_EQ(Run.Run().Status, TResponseStatus::rsDerived);
  for (const TResponseOutcome& O : Run.ReceiverOutcomes()) EXPECT_TRUE(O.Derived()) << O.Text;
  std::string Error;
  ASSERT_TRUE(Run.WriteResults(Error)) << Error;
  ASSERT_EQ(Run.ResultFileNames().size(), 1u);
  // Only the first four characters are compared, so the rest of the extension may vary.
  EXPECT_EQ(fs::path(Run.ResultFileNames()[0]).extension().string().substr(0, 4), ".GEx");
  EXPECT_TRUE(fs::exists(Run.ResultFileNames()[0]));
}

}  // namespace
}  // namespace telvo
