// The estimation's work on the room's lists: the job list, sources and receivers without
// response, the powers stored, zeroed, restored and written, and a missing energy file.

#include "optimisation/sourcepower/SourcePowerSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "core/MessageDlg.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// Three point sources (user numbers 1..3, active in job 1 but the third) and three receivers
// (user numbers 1..3) in lists of their own, in a temporary room folder.
class TSpsLists {
 public:
  // The session finds its data through the global list pointers and the global room name, so the
  // fixture points these at its own members. It has to be created before the session and outlive
  // its use.
  TSpsLists() {
    RoomBaseName = Dir / "Room";
    for (int32_t n = 1; n <= 3; ++n) {
      auto S = TNumberedItemObj::createNew<TPointSourceObj>(n);
      S->Active[1] = n != 3;
      // The gains 81, 82 and 83 tell the sources apart. The equaliser values have more decimals
      // than a level rounded to hundredths keeps, so a restore that rounds would be noticed.
      S->Gain = 80.0 + n;
      for (int b = 1; b <= 8; ++b) S->EQ[b] = 0.123456789 * b;
      Sources.AddNumberedItem("", std::move(S));
      Receivers.AddNumberedItem("", TNumberedItemObj::createNew<TReceiverPositionObj>(n));
    }
    SourceList = &Sources;
    ReceiverList = &Receivers;
  }
  // The globals point into this object and would dangle in the next test if they were not cleared.
  ~TSpsLists() {
    SourceList = nullptr;
    ReceiverList = nullptr;
    RoomBaseName.clear();
  }
  testing::TTempFolder Dir{"sp-session"};
  TSourceList Sources;
  TReceiverList Receivers;
  TMessageRecorder::Scope Messages;
};

TEST(SourcePowerSession, JobListNamesSourcesAndReceivers) {
  TSpsLists L;
  TSourcePowerSession S;
  auto Items = S.BuildJobList();
  ASSERT_EQ(Items.size(), 1u);
  // With no measurement file in the folder the list is not empty but holds a single entry whose
  // job number is -1.
  EXPECT_EQ(Items[0].JobNo, -1);
  testing::WriteTextFile(RoomBaseName + FileExtOfKind(TFiles::MeasuredEx, 1),
                         "Receiver\t2\r\nSPL\t70\t71\t-\t-\t-\t-\t-\t-\r\n");
  Items = S.BuildJobList();
  ASSERT_EQ(Items.size(), 1u);
  EXPECT_EQ(Items[0].JobNo, 1);
  // The third source is inactive in job 1, which leaves two, and the file measures only receiver
  // 2, which also brings the singular word.
  EXPECT_EQ(Items[0].Caption, "  1  -> 2 sources, 1 receiver");
  // The flags follow list positions from 0, so user number 2 sets the middle one.
  EXPECT_EQ(Items[0].ActiveReceivers, (std::vector<bool>{false, true, false}));
}

TEST(SourcePowerSession, SourcesAndReceiversWithoutResponseAreLeftOut) {
  TSpsLists L;
  struct TCase {
    std::vector<int> BlockedSources, BlockedReceivers;
    const char* Expect;
  };
  // Blocked entries are given as positions from 0, while the messages use user numbers: position 1
  // is reported as source 2. One exclusion ends the text with "It", several with "They", and none
  // gives an empty text.
  const TCase Cases[] = {
      {{1},
       {},
       "Source : 2\r\nDo not produce a response in any of the receivers of Job 1\r\n\r\n"
       "It will be excluded from optimal source power estimation"},
      {{0},
       {0, 2},
       "Source : 1\r\nDo not produce a response in any of the receivers of Job 1\r\n\r\n"
       "Receivers : 1, 3\r\nDoes not register any response from any of the Active sources of "
       "Job 1\r\n\r\nThey will be excluded from optimal source power estimation"},
      {{}, {}, ""},
  };
  for (const TCase& C : Cases) {
    TSourcePowerSession S;
    S.ListOfSourceCounters = {0, 1, 2};
    S.TakeAllReceivers();
    // All three sources are wanted here, including the one inactive in job 1, to match the 3 × 3
    // levels filled in below.
    S.CollectActiveSources(AllSourcesJob);
    S.Estimate.SouRecSPL0.assign(3, std::vector<TSFreqArr>(3, NoLevels()));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const bool Blocked =
            std::count(C.BlockedSources.begin(), C.BlockedSources.end(), i) > 0 ||
            std::count(C.BlockedReceivers.begin(), C.BlockedReceivers.end(), j) > 0;
        // A level in a single band is enough to count as a response. For source 0 at receiver 0
        // that level is 0 dB, which must not be mistaken for having no level.
        if (!Blocked) S.Estimate.SouRecSPL0[i][j][4] = 10.0f * i + j;
      }
    EXPECT_EQ(S.ExcludeBlocked(1), C.Expect);
    const int Sources = 3 - static_cast<int>(C.BlockedSources.size());
    const int Receivers = 3 - static_cast<int>(C.BlockedReceivers.size());
    EXPECT_EQ(S.Estimate.SourcesNo, Sources);
    EXPECT_EQ(S.Estimate.ReceiversNo, Receivers);
    // Stops the test before the next line indexes the first source. The second case, for example,
    // leaves 3 - 1 = 2 sources with 3 - 2 = 1 receiver each.
    ASSERT_EQ(S.Estimate.SouRecSPL0.size(), static_cast<size_t>(Sources));
    EXPECT_EQ(S.Estimate.SouRecSPL0[0].size(), static_cast<size_t>(Receivers));
    // The measured levels have to shrink along with the receivers, or their positions would no
    // longer match the simulated ones.
    EXPECT_EQ(S.Estimate.MeasuredSPLatReceivers.size(), static_cast<size_t>(Receivers));
  }
}

TEST(SourcePowerSession, PowersComeBackExactlyAndUnestimatedBandsKeepTheirLevel) {
  TSpsLists L;
  TSourcePowerSession S;
  S.CollectActiveSources(1);
  ASSERT_EQ(S.Estimate.SourcesNo, 2);
  // Storing has to come before zeroing, since the stored values are what the restore puts back.
  S.StoreInitialPowers();
  S.ZeroSourcePowers();
  EXPECT_EQ(L.Sources.Source(1)->Gain, 0.0);
  S.RestoreInitialPowers();
  EXPECT_EQ(L.Sources.Source(1)->Gain, 82.0);
  // Compared for exact equality: the restored value must be the very same double, not a rounded
  // one.
  EXPECT_EQ(L.Sources.Source(1)->EQ[7], 0.123456789 * 7);
  // Estimates in every band but 250 Hz, which no receiver measured.
  S.Estimate.OptimalSourcePower.assign(2, TSFreqArr{});
  // Band flags count from 0 but levels from 1, so flag 2 belongs to level index 3, the 250 Hz
  // band.
  S.Estimate.BandEstimated.assign(8, true);
  S.Estimate.BandEstimated[2] = false;
  for (int b = 1; b <= 8; ++b) S.Estimate.OptimalSourcePower[1][b] = 90.123f + b;
  S.Estimate.OptimalSourcePower[1][3] = -std::numeric_limits<float>::infinity();
  S.Estimate.OptimalSourcePower[1][5] = -250.0f;
  S.ApplyOptimalPowersToSources();
  const TAbstractSourceObj* Src = L.Sources.Source(1);
  // The gain goes to 0 and the equaliser carries the whole level, rounded to hundredths: 90.123 +
  // 1 becomes 91.12 in band 1.
  EXPECT_EQ(Src->Gain, 0.0);
  EXPECT_DOUBLE_EQ(Src->EQ[1], 91.12);
  // The old gain of 82 has to be folded in because the gain is now 0; this sum, about 82.37037, is
  // not rounded.
  EXPECT_EQ(Src->EQ[3], 82.0 + 0.123456789 * 3);  // the level from before the run
  // The estimate of -250 dB is held at the lower limit.
  EXPECT_EQ(Src->EQ[5], -200.0);
}

TEST(SourcePowerSession, MissingEnergyFileIsReportedAndReadsNothing) {
  TSpsLists L;
  TSourcePowerSession S;
  S.CollectActiveSources(1);
  S.TakeAllReceivers();
  // The 1 × 1 size deliberately differs from the two sources and three receivers of the job, so a
  // resize made before the file is found missing would show.
  S.Estimate.SouRecSPL0 = {{TSFreqArr{}}};
  const std::string Error = S.ReadSimulatedLevels(1);
  EXPECT_NE(Error.find(RoomBaseName + FileExtOfKind(TFiles::MSource, 1) + " does not exist"),
            std::string::npos);
  EXPECT_EQ(S.Estimate.SouRecSPL0.size(), 1u);  // untouched
  EXPECT_EQ(L.Sources.Source(0)->Gain, 81.0);
}

}  // namespace
}  // namespace telvo
