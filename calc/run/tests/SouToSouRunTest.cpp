// The source-to-source run: which sources take part, the order and number of pairs in work, a
// matrix that does not depend on the number of threads, the self responses without direct
// sound, the file's layout, cancelling, a failed write, and a file that no longer fits.

#include "calc/run/SouToSouRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "calc/run/tests/ResponseRunRoom.h"
#include "calc/trace/SourceTracing.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "setup/FileKinds.h"
#include "sources/SourceKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::TResponseRunRoom;

// The shared room with a third point source, traced again.
void AddThirdSouToSouSource(TResponseRunRoom& Room) {
  Room.AddPointSource(3, TPt3D(2.5, 4.0, 1.6));
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
}

std::string SouToSouFileBytes() { return testing::ReadTextFile(TSouToSouRun::MatrixFileName()); }

TEST(SouToSouRun, PairsStartInOrderAsOthersEndAndTheMatrixIsTheSameOnOneAndEightThreads) {
  TResponseRunRoom Room;
  AddThirdSouToSouSource(Room);
  std::string First;
  for (const int32_t Threads : {2, 1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(Threads));
    std::mutex Lock;
    std::vector<std::pair<int32_t, int32_t>> Started;
    int32_t Running = 0, MostRunning = 0, Ended = 0;
    std::vector<int32_t> EndedBeforeStart;
    TSouToSouRunEvents Events;
    Events.PairStarted = [&](int32_t s, int32_t r) {
      std::scoped_lock L(Lock);
      Started.emplace_back(s, r);
      EndedBeforeStart.push_back(Ended);
      MostRunning = std::max(MostRunning, ++Running);
    };
    Events.PairEnded = [&](int32_t, int32_t) {
      std::scoped_lock L(Lock);
      --Running;
      ++Ended;
    };
    TSouToSouRun Run(Events, Threads);
    TResponseOutcome Outcome;
    ASSERT_TRUE(Run.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
    EXPECT_EQ(Run.ListOfSourceCounters(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Run.TotalRays2Do(), 9LL * 300 * 2);
    ASSERT_EQ(Run.Run().Status, TResponseStatus::rsDerived);

    // Signal source outer, receiver source inner; never more pairs than threads; with two
    // threads, each pair after the first two starts only when one more has ended.
    std::vector<std::pair<int32_t, int32_t>> Order;
    for (int32_t s = 0; s < 3; ++s)
      for (int32_t r = 0; r < 3; ++r) Order.emplace_back(s, r);
    EXPECT_EQ(Started, Order);
    EXPECT_LE(MostRunning, Threads);
    if (Threads == 2) {
      for (std::size_t k = 2; k < EndedBeforeStart.size(); ++k) {
        EXPECT_GE(EndedBeforeStart[k], static_cast<int32_t>(k) - 1) << "pair " << k;
      }
    }

    // Every pair is derived; the self responses carry no direct sound and no value from a
    // zero distance is infinite or NaN.
    const auto& D = *Run.Definitions();
    TParameterDerivation Indexes(D);
    for (int32_t s = 0; s < 3; ++s)
      for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("pair " + std::to_string(s) + "," + std::to_string(r));
        EXPECT_TRUE(Run.PairOutcomes()[static_cast<std::size_t>(s * 3 + r)].Derived());
        const TParserResults& P =
            Run.RecParserResultsArrOfArr()[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
        ASSERT_FALSE(P.FreqParameterResult.empty());
        for (int b = 1; b <= 8; ++b)
          EXPECT_TRUE(std::isfinite(P.FreqParameterResult[static_cast<std::size_t>(Indexes.IndexSPL)][b]));
        ASSERT_GE(Indexes.IndexDirectSoundFound, 0);
        EXPECT_EQ(P.BooleanParameterResult[static_cast<std::size_t>(Indexes.IndexDirectSoundFound)],
                  s != r);
      }

    std::string Error;
    ASSERT_TRUE(Run.WriteMatrix(Error)) << Error;
    const std::string Bytes = SouToSouFileBytes();
    if (First.empty()) {
      First = Bytes;
      // Header F, C, B, then nine records whose frequency blocks lie between the markers.
      const TResultRecordLayout L = MultiPointRecordLayout(D);
      ASSERT_EQ(static_cast<int64_t>(Bytes.size()), 12 + 9 * L.Size());
      int32_t Header[3];
      std::memcpy(Header, Bytes.data(), 12);
      EXPECT_EQ(Header[0], L.FrequencyRows);
      EXPECT_EQ(Header[1], L.CrossValues);
      EXPECT_EQ(Header[2], L.Booleans);
      for (int32_t Record = 0; Record < 9; ++Record)
        for (int32_t Row = 0; Row < L.FrequencyRows; ++Row) {
          const std::size_t At = static_cast<std::size_t>(12 + Record * L.Size() + Row * 40);
          uint32_t Before = 0, After = 0;
          std::memcpy(&Before, Bytes.data() + At, 4);
          std::memcpy(&After, Bytes.data() + At + 36, 4);
          ASSERT_EQ(Before, 0xFF800000u);
          ASSERT_EQ(After, 0xFF800000u);
        }
    } else {
      EXPECT_TRUE(Bytes == First) << "the matrix differs";
    }
  }
}

TEST(SouToSouRun, TakingPartRaysAndOneSource) {
  TResponseRunRoom Room;
  RoomSetup->NumberOfRays = 1000;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand1;
  // Sources 3 and 4 are in no job; the line source (list index 4, by its user number) never
  // takes part.
  Room.AddPointSource(3, TPt3D(2.5, 4.0, 1.6)).Active[1] = false;
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(5);
  Line->Active[1] = true;
  Room.Sources->AddNumberedItem("", std::move(Line));
  Room.AddPointSource(4, TPt3D(3.5, 3.0, 1.1)).Active[1] = false;
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSources(AllSourcesJob)) << Trace.ErrorText();

  TSouToSouRun All;
  TResponseOutcome Outcome;
  ASSERT_TRUE(All.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
  EXPECT_EQ(All.ListOfSourceCounters(), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(All.TotalRays2Do(), 16000);

  TSouToSouRun Job1;
  ASSERT_TRUE(Job1.Prepare(1, Outcome)) << Outcome.Text;
  EXPECT_EQ(Job1.ListOfSourceCounters(), (std::vector<int32_t>{0, 1}));

  // One source: one pair, one record.
  TSouToSouRun One({}, 4);
  ASSERT_TRUE(One.Prepare(-1, Outcome)) << Outcome.Text;
  ASSERT_EQ(One.MaxSources(), 1);
  EXPECT_EQ(One.PairsInWork(), 1);
  ASSERT_EQ(One.Run().Status, TResponseStatus::rsDerived);
  std::string Error;
  ASSERT_TRUE(One.WriteMatrix(Error)) << Error;
  EXPECT_EQ(static_cast<int64_t>(SouToSouFileBytes().size()),
            12 + MultiPointRecordLayout(*One.Definitions()).Size());

  // No source taking part: no pair and no file.
  fs::remove(TSouToSouRun::MatrixFileName());
  TSouToSouRun None;
  ASSERT_TRUE(None.Prepare(7, Outcome)) << Outcome.Text;
  EXPECT_EQ(None.MaxSources(), 0);
  EXPECT_EQ(None.Run().Status, TResponseStatus::rsDerived);
  EXPECT_FALSE(None.WriteMatrix(Error));
  EXPECT_FALSE(fs::exists(TSouToSouRun::MatrixFileName()));
}

TEST(SouToSouRun, ACancelKeepsTheEarlierMatrixAndAFailedWriteLeavesNone) {
  TResponseRunRoom Room;
  const std::string Name = TSouToSouRun::MatrixFileName();
  testing::WriteTextFile(Name, "earlier");
  TSouToSouRun* Self = nullptr;
  TSouToSouRunEvents Events;
  Events.RaysRead = [&](int64_t) { Self->Cancel(); };
  TSouToSouRun Run(Events, 2);
  Self = &Run;
  TResponseOutcome Outcome;
  ASSERT_TRUE(Run.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
  EXPECT_EQ(Run.Run().Status, TResponseStatus::rsCancelled);
  std::string Error;
  EXPECT_FALSE(Run.WriteMatrix(Error));
  EXPECT_EQ(SouToSouFileBytes(), "earlier");

  // The temporary file cannot be made: the error is told and no matrix is left.
  TSouToSouRun Failing({}, 2);
  ASSERT_TRUE(Failing.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
  ASSERT_EQ(Failing.Run().Status, TResponseStatus::rsDerived);
  fs::create_directory(Name + ".tmp");
  EXPECT_FALSE(Failing.WriteMatrix(Error));
  EXPECT_NE(Error.find("could not be written"), std::string::npos) << Error;
  EXPECT_FALSE(fs::exists(Name));
}

TEST(SouToSouRun, AMatrixOfOtherSourcesIsRefused) {
  TResponseRunRoom Room;
  TSouToSouRun Run({}, 4);
  TResponseOutcome Outcome;
  ASSERT_TRUE(Run.Prepare(AllSourcesJob, Outcome)) << Outcome.Text;
  ASSERT_EQ(Run.Run().Status, TResponseStatus::rsDerived);
  std::string Error;
  ASSERT_TRUE(Run.WriteMatrix(Error)) << Error;

  const TTelvoParametersDefinitions View(TParamParserState::ppsViewExtended,
                                         RoomFileNameOfKind(TFiles::PcEnergy, 0));
  const TViewParameterSet Set(View);
  const TParserResultsArr Read = ReadSourceToSourceMatrixFile(Run.MatrixFileName(), Set, 2);
  ASSERT_EQ(Read.size(), 4u);
  EXPECT_FALSE(ParserResultsUnused(Read[1]));
  for (const int32_t Sources : {1, 3}) {
    try {
      (void)ReadSourceToSourceMatrixFile(Run.MatrixFileName(), Set, Sources);
      ADD_FAILURE() << Sources << " sources were read";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find("must be recalculated"), std::string::npos) << E.what();
    }
  }
}

}  // namespace
}  // namespace telvo
