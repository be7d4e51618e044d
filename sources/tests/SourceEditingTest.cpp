// What the source list window and the editors decide without a window.

#include "sources/SourceEditing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/MessageDlg.h"
#include "sources/SourceLists.h"

using namespace telvo;

namespace {

// A code is ten times the one-based list position, plus 1 for a receiver: 31 gives 31 / 10 - 1 =
// index 2 and a remainder of 1, while 10000 gives index 999 and no remainder.
TEST(SourceEditing, ItemCodesNameListIndexAndKind) {
  struct {
    int Code, Index;
    bool Receiver;
  } const Cases[] = {{10, 0, false}, {11, 0, true}, {20, 1, false}, {21, 1, true}, {31, 2, true}, {10000, 999, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Code);
    const TItemCodeItem I = DecodeItemCode(C.Code);
    EXPECT_EQ(I.ListIndex, C.Index);
    EXPECT_EQ(I.Receiver, C.Receiver);
    EXPECT_EQ(ItemCode(C.Index, C.Receiver), C.Code);
  }
}

TEST(SourceEditing, PowerBarHeights) {
  EXPECT_EQ(SpectrumBarHeight(21, 100, 60, 100), 18);  // Round(20 x 0.9 x 1)
  // 80 lies halfway between 60 and 100, so the bar is 20 x 0.9 x 0.5 = 9.
  EXPECT_EQ(SpectrumBarHeight(21, 80, 60, 100), 9);
  EXPECT_EQ(SpectrumBarHeight(21, 50, 50, 50), 0);     // no range: no bar
}

TEST(SourceEditing, LevelTableAveragesOverTheBandsTheFileHas) {
  TSFreqArr Missing, Spl, Air{};
  TFreqArr EQ{}, A{};
  for (int i = 1; i <= 8; ++i) Missing[i] = Spl[i] = -99;
  const TPointSourceLevels L = RecalcPower(0, Missing, Spl, EQ, Air, A);
  // Eight bands at -99 dB: the total is 9 dB above one band and the average divides by 8.
  EXPECT_NEAR(L.TotalSpl, -99 + 10 * std::log10(8.0), 1e-4);
  EXPECT_NEAR(L.AverageSpl, -99, 1e-4);
  TSFreqArr Power = Missing;
  Power[4] = 90;
  Spl[4] = 70;
  EQ[4] = 3;
  Air[4] = -0.1f;
  A[4] = -3;
  const TPointSourceLevels M = RecalcPower(2, Power, Spl, EQ, Air, A);
  // Gain and equaliser both add to the band: 90 + 3 + 2 = 95. The on-axis level also takes ten
  // times the air value: 70 + 3 + 2 - 1 = 74.
  EXPECT_FLOAT_EQ(M.SoundPower[4], 95);
  EXPECT_FLOAT_EQ(M.SplOnAxis[4], 74);
  EXPECT_NEAR(M.TotalPower, 95, 1e-3);
  EXPECT_NEAR(M.TotalPowerA, 92, 1e-3);
  EXPECT_NEAR(M.AverageSpl, M.TotalSpl, 1e-9);  // one band in the file
}

TEST(SourceEditing, PointSourceChangesAndDirectivityFolders) {
  TPointSourceObj Stored;
  Stored.AbsPosition = TPt3D(1, 2, 3);
  Stored.SourceType = "Loudspeakers\\Box.So8";
  TPointSourceObj Edited;
  Edited.Assign(Stored);
  Edited.SourceType = "loudspeakers/BOX.So8";
  // Letter case and the kind of slash do not count as a change of directivity file.
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::None);
  Edited.Description = "Stage";
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::StoreOnly);
  Edited.SourceType = "Other/Box.So8";
  Edited.Description = Stored.Description;
  // The same file name in another folder only needs storing.
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::StoreOnly);
  Edited.Gain = 1;
  // Edits pile up from here on: the folder still differs, but the gain outranks it, and the
  // position below outranks both.
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::Other);
  Edited.AbsPosition.z = 3.5;
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::Position);
  Edited.Assign(Stored);
  Edited.AbsPosition.x += 1e-9;  // not visible in the user's unit
  EXPECT_EQ(ClassifyPointSourceChange(Stored, Edited), TPointSourceChange::None);
}

TEST(SourceEditing, CopiesTakeTheLowestFreeNumberAndNoJobsAndTheListStopsAt1000) {
  TMessageRecorder::Scope Rec;
  TSourceList List;
  for (int32_t n : {1, 2, 4}) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(n);
    S->Active[1] = S->Active[1000] = true;
    // The text gets its own string because S is moved in the same call, where the order of
    // evaluating arguments is not fixed.
    const std::string Description = "S" + std::to_string(n);
    S->Description = Description;
    List.AddNumberedItem(Description, std::move(S));
  }
  int32_t Number = 0;
  ASSERT_TRUE(OkToAddSource(List, Number));
  EXPECT_EQ(Number, 3);
  TAbstractSourceObj* Copy = AddSourceCopy(List, 1, Number);
  ASSERT_NE(Copy, nullptr);
  // The copy of number 2 takes the gap at 3, so it sits at index 2, ahead of number 4.
  EXPECT_EQ(List.GetItemNo(3), 2);
  EXPECT_EQ(Copy->Description, "S2");
  for (int j = 1; j <= MaxJobs; ++j) ASSERT_FALSE(Copy->Active[static_cast<size_t>(j)]);
  EXPECT_TRUE(List.Source(1)->Active[1]);
  EXPECT_NE(dynamic_cast<TPointSourceObj*>(Copy), nullptr);
  // Index 9 is past the four entries, so there is nothing to copy, although number 7 is free.
  EXPECT_EQ(AddSourceCopy(List, 9, 7), nullptr);

  for (int32_t n = 5; n <= MaxSources; ++n)
    List.AddNumberedItem("", TNumberedItemObj::createNew<TPointSourceObj>(n));
  EXPECT_FALSE(OkToAddSource(List, Number));
  // Just one message in all: the earlier, successful check said nothing.
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Can't add more than 1000 sources");
}

}  // namespace
