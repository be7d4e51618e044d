// Transmission data of a surface without the dialog: the surface's own set and the selection,
// the suggested opposite wall of a double wall, the batch operations and pasted text, storing a
// shared set whose double-sided flag alone changed, a full list of sets, and the reduction
// indexes reaching the room model.

#include "materials/table/TransmissionData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/MessageDlg.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "room/RoomModel.h"

namespace telvo {
namespace {

using testing::TMaterialTestRoom;
using testing::W;

// Beside panel 7 (x = 10, 4 x 3 m): panel 8 0.2 m behind it, panel 9 2.5 m away, panel 10
// 0.2 m in front of it with an area 1 % larger (a little more: areas are held as Single).
const char DoubleWalls[] =
    "Pt 13 10.2 2 2\nPt 14 10.2 6 2\nPt 15 10.2 6 5\nPt 16 10.2 2 5\n"
    "Pt 17 12.5 2 2\nPt 18 12.5 6 2\nPt 19 12.5 6 5\nPt 20 12.5 2 5\n"
    "Pt 21 9.8 1.979 2\nPt 22 9.8 6.021 2\nPt 23 9.8 6.021 5\nPt 24 9.8 1.979 5\n"
    "Surf 8 Behind\n16 15 14 13\nSurf 9 Far\n17 18 19 20\nSurf 10 Larger\n21 22 23 24\n";

TTransmissionLossIndB Flat(float R) {
  TTransmissionLossIndB T;
  InitTransmissionLossIndB(T);
  for (int Row = 1; Row <= 3; ++Row) T.Freqs[Row].Fill(R);
  return T;
}

class TransmissionDataTest : public ::testing::Test {
 protected:
  TMessageRecorder::Scope Rec;
  // Every surface has a material, so that the room model takes the transmission sets.
  TMaterialTestRoom Room{TMaterialTestRoom::DefaultNames(),
                         true,
                         {{1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {6, 20}, {7, 11}, {8, 11}, {9, 11}, {10, 11}},
                         DoubleWalls};
  TSurfMatDB DB;
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    ASSERT_TRUE(DB.ReadFile());
  }
};

TEST_F(TransmissionDataTest, OwnSetAndSelection) {
  DB.SetWallKind(W(7), TWallKind::wkTransmission);
  TTransmissionDataEdit Edit(DB, W(7));
  ASSERT_EQ(DB.ATransmissionStringList.Count(), 2);
  EXPECT_EQ(Edit.Selected(), 1);
  EXPECT_EQ(Edit.SelectedName(), "Surface 7");
  EXPECT_TRUE(Edit.ReductionIndexesEditable());
  EXPECT_EQ(ReductionIndexesOf(Edit.SelectedSet())[23], 99.0f);
  EXPECT_EQ(TransmissionDialogCaption(7, Edit.Kind()),
            "Specify transmission data for surface number 7 of type: Transmission");

  // A normal wall stays on the built-in set, which is not for editing.
  TTransmissionDataEdit Normal(DB, W(2));
  EXPECT_EQ(Normal.Selected(), 0);
  EXPECT_FALSE(Normal.ReductionIndexesEditable());
  EXPECT_EQ(Normal.SelectedName(), NoTransmissionEntryName);
  // The sets of both passes that no surface uses go again.
  Edit.Close(EntriesOf(Edit.SelectedSet()), -1, false);
  DeleteUnusedTransmissionSets(DB);
  ASSERT_EQ(DB.ATransmissionStringList.Count(), 2);
  EXPECT_EQ(DB.ATransmissionStringList.Strings(1), "Surface 7");
  EXPECT_EQ(DB.GetTransmissionRef(W(7)), DB.ATransmissionStringList.GetIdNumber(1));
  EXPECT_TRUE(Rec->Messages.empty());
}

TEST_F(TransmissionDataTest, SuggestsTheOppositeWallOfADoubleWall) {
  int Best = -2;
  const auto Found = FindDoubleWallCandidates(W(7), Best);
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].Wall, W(8));
  EXPECT_EQ(Best, 0);
  EXPECT_NEAR(Found[0].Distance, 0.2, 1e-5);
  EXPECT_EQ(WallThicknessText(Found, Best), "Wall thickness 0.20 metres");
  // Panel 10 lies straight across too: only its area keeps it out.
  EXPECT_NEAR(WallAreas[static_cast<size_t>(W(10))] / WallAreas[static_cast<size_t>(W(7))], 1.0105, 1e-4);
  // The box's walls have no partner within 2 m.
  EXPECT_TRUE(FindDoubleWallCandidates(W(2), Best).empty());
  EXPECT_EQ(Best, -1);
  EXPECT_EQ(WallThicknessText({}, -1), "No wall suggested!");
}

TEST(TransmissionBatchTest, SlopeAndCentreBands) {
  TReductionIndexes V{};
  V[0] = 20;
  SlopeFromFirstBand(V, 3);
  for (int k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(V[static_cast<size_t>(k)], 20.0f + 3.0f * static_cast<float>(k));
  EXPECT_FLOAT_EQ(V[23], 89);
  SlopeFromFirstBand(V, 5);
  EXPECT_FLOAT_EQ(V[15], 95);
  for (size_t k = 16; k < 24; ++k) EXPECT_FLOAT_EQ(V[k], 99) << k;

  for (size_t k = 0; k < 24; ++k) V[k] = static_cast<float>(k);
  CopyCentreBandsToSideBands(V);
  for (size_t k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(V[k], static_cast<float>(k / 3 * 3 + 1)) << k;

  TTransmissionLossIndB T;
  SetReductionIndexes(T, V);
  EXPECT_FLOAT_EQ(T.Freqs[2][1], 1);   // 63 Hz
  EXPECT_FLOAT_EQ(T.Freqs[1][8], 22);  // 6300 Hz
  EXPECT_EQ(ReductionIndexFrequencies[21], 6300);
  EXPECT_EQ(ReductionIndexesClipboardText("Glass", V).substr(0, 22), "Glass\t1.00\t1.00\t1.00\t4");
}

TEST(TransmissionPasteTest, ReadsTheNumbersAtTheEnd) {
  struct TCase {
    const char* Text;
    char Separator;
    bool Ends;
    const char* Name;
    int Count;
    float First, Third, Last;
  };
  const TCase Cases[] = {
      {"Brick wall 10 20 30", '.', true, "Brick wall", 3, 10, 30, 30},
      {"Brick wall", '.', false, "", 0, 0, 0, 0},
      {"", '.', false, "", 0, 0, 0, 0},
      {"12,5", ',', true, "No description", 1, 12.5f, 12.5f, 12.5f},
      {"Glass\xC2\xA0pane\t150\r\n40 12abc 1.5", '.', true, "Glass pane 150 40 12abc", 1, 1.5f, 1.5f, 1.5f},
      {"Wall 1,5 120", '.', true, "Wall 1,5", 1, 99, 99, 99},
  };
  for (const TCase& C : Cases) {
    const TPastedReductionIndexes P = ParsePastedReductionIndexes(C.Text, C.Separator);
    EXPECT_EQ(P.EndsInNumber, C.Ends) << C.Text;
    if (!C.Ends) continue;
    EXPECT_EQ(P.Name, C.Name) << C.Text;
    EXPECT_EQ(P.ValueCount, C.Count) << C.Text;
    EXPECT_FLOAT_EQ(P.Values[0], C.First) << C.Text;
    EXPECT_FLOAT_EQ(P.Values[2], C.Third) << C.Text;
    EXPECT_FLOAT_EQ(P.Values[23], C.Last) << C.Text;
  }
  const auto Full = ParsePastedReductionIndexes(
      "A 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24", '.');
  EXPECT_EQ(Full.ValueCount, 24);
  EXPECT_FLOAT_EQ(Full.Values[1], 2);
  EXPECT_EQ(PasteNoNumberMessage("Brick wall"),
            "The string pasted pasted:\r\nBrick wall\r\n\r\n   did not end with any floating point values!");
}

// A set that two surfaces share keeps its flag for the other one when only the flag changes.
TEST_F(TransmissionDataTest, FlagOfASharedSetMovesIntoTheOwnSet) {
  TTransmissionLossIndB Shared = Flat(40);
  Shared.Number = 5;
  DB.ATransmissionStringList.AddTransmission("Shared", Shared);
  for (int32_t User : {7, 8}) {
    DB.SetWallKind(W(User), TWallKind::wkTransmission);
    DB.SetTransmissionRef(W(User), 5);
  }
  TTransmissionDataEdit Edit(DB, W(7));
  ASSERT_EQ(Edit.Selected(), 1);
  ASSERT_EQ(Edit.OwnSet(), 2);
  TTransmissionEntries E = EntriesOf(Edit.SelectedSet());
  E.DoubleSided = true;
  Edit.Close(E, -1, true);
  EXPECT_FALSE(DB.ATransmissionStringList.GetTransmissionLossIndB(1).DoubleSidedSurface);
  const TTransmissionLossIndB Own = DB.ATransmissionStringList.GetTransmissionLossIndB(2);
  EXPECT_TRUE(Own.DoubleSidedSurface);
  EXPECT_FLOAT_EQ(Own.Freqs[2][4], 40);
  EXPECT_EQ(DB.ATransmissionStringList.Strings(2), "Shared");
  EXPECT_EQ(DB.GetTransmissionRef(W(7)), Own.Number);
  EXPECT_EQ(DB.GetTransmissionRef(W(8)), 5);
  EXPECT_TRUE(DB.DiffusionOrTransparancyChanged);
}

// With 255 sets there is no own set: nothing may take another surface's set instead.
TEST_F(TransmissionDataTest, FullListLeavesOtherSetsAlone) {
  for (int32_t Id = 1; Id <= 254; ++Id) {
    TTransmissionLossIndB T = Flat(static_cast<float>(Id % 90));
    T.Number = Id;
    DB.ATransmissionStringList.AddTransmission("Set " + std::to_string(Id), T);
  }
  DB.SetTransmissionRef(W(8), 254);
  DB.SetTransmissionRef(W(9), 254);
  DB.SetWallKind(W(7), TWallKind::wkTransmission);
  TTransmissionDataEdit Edit(DB, W(7));
  EXPECT_EQ(Edit.OwnSet(), -1);
  EXPECT_EQ(Edit.Selected(), 0);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, NoOwnTransmissionSetMessage);

  Edit.Select(3);
  EXPECT_FALSE(Edit.Clone());
  EXPECT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(DB.ATransmissionStringList.Strings(254), "Set 254");

  // The shared set 254: switching only its flag is refused, the set stays as it is.
  Edit.Select(254);
  TTransmissionEntries E = EntriesOf(Edit.SelectedSet());
  E.DoubleSided = true;
  Edit.Store(E);
  EXPECT_EQ(Rec->Messages.size(), 3u);
  EXPECT_FALSE(DB.ATransmissionStringList.GetTransmissionLossIndB(254).DoubleSidedSurface);
  EXPECT_EQ(DB.ATransmissionStringList.Strings(254), "Set 254");
  EXPECT_EQ(Edit.Selected(), 254);
}

TEST_F(TransmissionDataTest, CloneRenameAndDoubleWallUpdate) {
  TTransmissionLossIndB Glass = Flat(30);
  Glass.Number = 9;
  DB.ATransmissionStringList.AddTransmission("Glass", Glass);
  DB.SetWallKind(W(7), TWallKind::wkTransmission);
  TTransmissionDataEdit Edit(DB, W(7));
  ASSERT_EQ(Edit.Selected(), 2);  // the own set
  EXPECT_FALSE(Edit.Clone());     // the own set is not cloned onto itself
  Edit.Select(1);
  ASSERT_TRUE(Edit.Clone());
  EXPECT_EQ(Edit.Selected(), 2);
  EXPECT_EQ(Edit.SelectedName(), "Surface 7 clone of: Glass");
  EXPECT_FLOAT_EQ(Edit.SelectedSet().Freqs[3][8], 30);
  Edit.Select(0);
  ASSERT_TRUE(Edit.Clone());
  EXPECT_EQ(Edit.SelectedName(), "Clone of: No transmission - single layer");
  Edit.Rename("Double glazing");
  EXPECT_EQ(DB.ATransmissionStringList.Strings(2), "Double glazing");

  // Closing gives the suggested wall the set and the kind; lamella sizes mark the materials.
  TTransmissionEntries E = EntriesOf(Edit.SelectedSet());
  E.Values.fill(30);
  E.DoubleSided = true;
  E.LammellaWidth = 0.5f;
  DB.MaterialsChanged = false;
  Edit.Close(E, W(8), true);
  const int32_t Id = DB.ATransmissionStringList.GetIdNumber(2);
  EXPECT_EQ(DB.GetTransmissionRef(W(7)), Id);
  EXPECT_EQ(DB.GetTransmissionRef(W(8)), Id);
  EXPECT_EQ(DB.GetWallKind(W(8)), TWallKind::wkTransmission);
  EXPECT_TRUE(DB.MaterialsChanged);
  EXPECT_FLOAT_EQ(DB.ATransmissionStringList.GetTransmissionLossIndB(2).LammellaWidth, 0.5f);

  // Saved, 30 dB reach the room model as a transmission factor of 0.001.
  ASSERT_TRUE(DB.WriteAndFinish(true));
  const auto Entry = static_cast<size_t>(WallTransmissionIndex[static_cast<size_t>(W(7))]);
  ASSERT_LT(Entry, TransmissionCoeffs.size());
  ASSERT_GT(Entry, 0u);
  for (int Band = 1; Band <= 8; ++Band) EXPECT_NEAR(TransmissionCoeffs[Entry].Freqs[Band], 0.001, 1e-7) << Band;
  EXPECT_TRUE(TransmissionCoeffs[Entry].DoubleSidedSurface);
  EXPECT_TRUE(Rec->Messages.empty());
}

}  // namespace
}  // namespace telvo
