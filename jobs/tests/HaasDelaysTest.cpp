// Haas delays and levels: which jobs qualify, the delay and gain of a secondary source at its
// listening point, the height of that point, and the whole command on a small room with its
// questions, the receivers it adds and the lists it saves.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "core/MessageDlg.h"
#include "jobs/HaasDelays.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "sources/tests/PlatformRoom.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

class HaasRoom : public testing::PlatformRoom {
 protected:
  void SetUp() override {
    PlatformRoom::SetUp();
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    SourceList = &Sources;
    ReceiverList = &Receivers;
  }
  void TearDown() override {
    SourceList = nullptr;
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectory;
    PlatformRoom::TearDown();
  }
  // An omnidirectional point source at P (absolute, m), active in the jobs given.
  TPointSourceObj* AddPoint(int32_t No, const TPt3D& P, double Azimuth, std::initializer_list<int> Jobs) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(No);
    S->SourceType = "Omni.So8";
    S->AbsPosition = P;
    S->Azimuth = Azimuth;
    for (int J : Jobs) S->Active[static_cast<std::size_t>(J)] = true;
    TPointSourceObj* Raw = S.get();
    Sources.AddNumberedItem("", std::move(S));
    return Raw;
  }
  double c() const { return RoomData->SpeedOfSound; }

  const std::string SavedDirectory = SetupStrings.DirectivityDirectory;
  TSourceList Sources;
  TReceiverList Receivers;
};

TEST_F(HaasRoom, OnlyJobsOfSeveralActivePointSourcesAndNothingElseQualify) {
  AddPoint(1, {1, 3, 2}, 0, {1, 2, 3});
  AddPoint(2, {4, 3, 2}, 0, {1, 3});
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(3);
  Line->Active[3] = true;
  Sources.AddNumberedItem("", std::move(Line));
  EXPECT_TRUE(IsHaasEligibleJob(Sources, 1));
  EXPECT_FALSE(IsHaasEligibleJob(Sources, 2));  // one point source
  EXPECT_FALSE(IsHaasEligibleJob(Sources, 3));  // two point sources and a line source
  EXPECT_EQ(HaasEligibleJobs(Sources), std::vector<int32_t>{1});
}

TEST_F(HaasRoom, DelayAndGainOfASecondarySource) {
  THAASData D;
  TPointSourceObj* P = AddPoint(1, {1, 3, 2}, 0, {1});
  P->Delay = 2;
  TPointSourceObj* S = AddPoint(2, {6, 3, 2}, 0, {1});
  S->Gain = 7;  // the gain found does not depend on the one before
  // Listening point 2 m in front of S, at 1.2 m above the platform.
  THaasSecondary H = HaasForSecondary(D, *P, *S, Geometry.get(), c());
  const TPt3D R = H.ListeningPoint + Lo;
  EXPECT_NEAR(R.x, 8, 1e-6);
  EXPECT_NEAR(R.y, 3, 1e-6);
  EXPECT_NEAR(R.z, 2.2, 1e-6);
  const double dp = Distance(R, P->AbsPosition), ds = Distance(R, S->AbsPosition);
  EXPECT_NEAR(H.Delay, (dp - ds) * 1000 / c() + 15 + 2, 1e-6);
  EXPECT_NEAR(H.Gain, 5 + 20 * std::log10(ds / dp), 1e-3);
  EXPECT_FALSE(H.LevelFailed);

  // The average of the bands gives the same for two identical sources.
  D.HAASBand = 0;
  EXPECT_NEAR(HaasForSecondary(D, *P, *S, Geometry.get(), c()).Gain, 5 + 20 * std::log10(ds / dp), 1e-3);

  // A listening point with no surface below (beyond the room) keeps the source's height.
  S->AbsPosition = TPt3D(9, 3, 3);
  H = HaasForSecondary(D, *P, *S, Geometry.get(), c());
  EXPECT_NEAR((H.ListeningPoint + Lo).x, 11, 1e-6);
  EXPECT_NEAR((H.ListeningPoint + Lo).z, 3, 1e-6);

  // Far behind the primary: a delay that would be negative is 0.
  D.NearZoneRadius = 10;
  P->AbsPosition = TPt3D(9.5, 3, 2);
  P->Delay = 0;
  S->AbsPosition = TPt3D(0.5, 3, 2);
  H = HaasForSecondary(D, *P, *S, nullptr, c());
  EXPECT_DOUBLE_EQ(H.Delay, 0);
  EXPECT_NEAR(H.ListeningPoint.z, S->GetRelPosition().z, 1e-9);
}

// Directional sources: each one's band power is that of the direction from it to the listening
// point, turned into its own frame. The balloon's level falls 0.001 dB per square degree of
// azimuth away from its axis. The secondary source S at (6, 3, 2) aims along +y, so its listening
// point is (6, 5, 2), straight ahead of S (0 degrees: 0 dB) and, from the primary P at (6, 1, 2)
// aimed along +x, at 90 degrees (-8.1 dB), 4 m away against S's 2 m.
TEST_F(HaasRoom, DirectionalSourcesTakeTheirPowerTowardsTheListeningPoint) {
  testing::TTempFolder Folder{"telvo-haasdir"};
  testing::WriteBinaryFile(Folder / "Ramp.So8", testing::MakeSo8([](int A, int, int) {
                             const float Azimuth = static_cast<float>(-180 + 10 * A);
                             return 80.0f - 0.001f * Azimuth * Azimuth;
                           }));
  SetupStrings.DirectivityDirectory = Folder.Path();
  TPointSourceObj* P = AddPoint(1, {6, 1, 2}, 0, {1});
  TPointSourceObj* S = AddPoint(2, {6, 3, 2}, 90, {1});
  P->SourceType = S->SourceType = "Ramp.So8";
  THAASData D;
  for (const int Band : {5, 0}) {
    D.HAASBand = Band;
    const THaasSecondary H = HaasForSecondary(D, *P, *S, nullptr, c());
    ASSERT_FALSE(H.LevelFailed);
    EXPECT_NEAR((H.ListeningPoint + Lo).y, 5, 1e-9);
    // (-8.1 - 20 lg 4) - (0 - 20 lg 2) + 5 dB
    EXPECT_NEAR(H.Gain, -8.1 - 20 * std::log10(4.0) + 20 * std::log10(2.0) + 5, 2e-3) << "band " << Band;
  }
}

TEST_F(HaasRoom, ASourceWithoutEnergyKeepsGainZeroAndIsNamed) {
  THAASData D;
  TPointSourceObj* P = AddPoint(1, {1, 3, 2}, 0, {1});
  TPointSourceObj* S = AddPoint(2, {6, 3, 2}, 0, {1});
  S->EQ.Fill(-200);
  S->Gain = 4;
  const THaasSecondary H = HaasForSecondary(D, *P, *S, Geometry.get(), c());
  EXPECT_TRUE(H.LevelFailed);
  EXPECT_DOUBLE_EQ(H.Gain, 0);
  EXPECT_GT(H.Delay, 0);

  ASSERT_TRUE(RunHaasCalculation(D, 1, 0));
  EXPECT_DOUBLE_EQ(S->Gain, 0);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Levels for some sources: 2, could not be calculated.", 0), 0u);
}

TEST_F(HaasRoom, TheCommandAsksBeforeAddingReceiversAndSavesTheLists) {
  AddPoint(1, {1, 3, 2}, 0, {1});
  AddPoint(2, {6, 3, 2}, 0, {1});
  AddPoint(3, {3, 1, 2}, 90, {1});
  AddPoint(4, {2, 2, 2}, 0, {});  // not in the job
  for (int32_t No : {1, 3}) Receivers.AddNumberedItem("", TNumberedItemObj::createNew<TReceiverPositionObj>(No));
  THAASData D;
  D.AddReceiversToReceiverList = true;

  // A multi-point result makes both questions show; No to the receivers adds none.
  std::ofstream(RoomFileNameOfKind(TFiles::MPtEx, 1)) << "x";
  Rec->Answers = {mrYes, mrNo};
  ASSERT_TRUE(RunHaasCalculation(D, 1, 0));
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Calculate HAAS delays and levels?  - any results for job: 1 will be deleted");
  EXPECT_NE(Rec->Messages[1].Msg.find("Add HAAS receivers to receiver list?"), std::string::npos);
  EXPECT_EQ(Receivers.GetCount(), 2);
  EXPECT_GT(Sources.Source(1)->Delay, 0);
  EXPECT_DOUBLE_EQ(Sources.Source(3)->Delay, 0);

  // Without result files nothing is asked; each secondary adds one receiver at the lowest free
  // number, rounded to millimetres.
  Rec->Messages.clear();
  ASSERT_TRUE(RunHaasCalculation(D, 1, 0));
  EXPECT_TRUE(Rec->Messages.empty());
  ASSERT_EQ(Receivers.GetCount(), 4);
  const TReceiverPositionObj* R2 = Receivers.Receiver(Receivers.GetItemNo(2));
  EXPECT_EQ(R2->Description, "HAAS receiver in front of source number <2>");
  EXPECT_NEAR(R2->AbsPosition.x, 8, 1e-9);
  EXPECT_NEAR(R2->AbsPosition.z, 2.2, 1e-9);
  const TReceiverPositionObj* R4 = Receivers.Receiver(Receivers.GetItemNo(4));
  EXPECT_EQ(R4->Description, "HAAS receiver in front of source number <3>");
  EXPECT_NEAR(R4->AbsPosition.y, 3, 1e-9);
  EXPECT_NEAR(R4->AbsPosition.z, 1.2, 1e-9);

  // What was saved reads back.
  TSourceList Back;
  SourceList = &Back;
  Back.Read();
  SourceList = &Sources;
  ASSERT_EQ(Back.GetCount(), 4);
  EXPECT_DOUBLE_EQ(Back.Source(1)->Delay, Sources.Source(1)->Delay);
  EXPECT_DOUBLE_EQ(Back.Source(2)->Gain, Sources.Source(2)->Gain);
}

TEST_F(HaasRoom, MissingDirectivityStopsBeforeAnyChange) {
  AddPoint(1, {1, 3, 2}, 0, {1});
  TPointSourceObj* S = AddPoint(2, {6, 3, 2}, 0, {1});
  S->SourceType = "Missing.So8";
  S->Delay = 3;
  EXPECT_FALSE(RunHaasCalculation(THAASData{}, 1, 0));
  EXPECT_DOUBLE_EQ(S->Delay, 3);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Unable to locate ome", 0), 0u);
}

}  // namespace
}  // namespace telvo
