// The materials table without its window, on a box room: editing cells and the assignment
// commands, the interior/exterior and layer filters, the global and the room library, saving
// with its questions (and a dismissed question that must keep everything), completing
// same-named surfaces, and the ASCII export.

#include "materials/table/MaterialTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBinaryFile;
using testing::TMaterialTestRoom;
using testing::W;

// Drives the table object directly and checks cell texts, return values, recorded messages and the
// files left in the room's temporary folder. The recorder comes first, then the room, then the
// table, because the table works on the room that is open through globals and its questions take
// their answers from the recorder. Surfaces are named by user number, which W turns into the
// internal number held in Rows, while row commands take positions in Rows. The lookup here joins
// the two and gives -1 for a surface the filters hide. Edits stay in the surface database in
// memory until a save writes them.
int RowOf(const TMaterialTable& T, int32_t User) {
  for (std::size_t r = 0; r < T.Rows.size(); ++r)
    if (T.Rows[r] == W(User)) return static_cast<int>(r);
  return -1;
}

// The material file is compared byte for byte, so "restored" in the save tests means an identical
// file, not just equal values.
std::vector<uint8_t> MatBytes() { return ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0)); }

TEST(MaterialTableTest, EditsCellsAndAssigns) {
  TMessageRecorder::Scope Rec;
  // Only surface 1 starts with a material, so surface 2 can show the cell text of a surface
  // without one.
  TMaterialTestRoom Room({"Floor", "Side wall south", "Rear wall", "Side wall north", "Stage wall", "Ceiling"},
                         false, {{1, 20}});
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  TSurfMatDB& DB = T.SurfMatDB();
  ASSERT_EQ(T.Rows.size(), 6u);
  EXPECT_EQ(T.LibraryLabel, "Global material library (Material.Li8)");

  // 50 typed as scattering is taken as a percentage.
  DB.SetDiffusion(W(2), 50);
  // 50 is divided by 100, while a value such as the 0.3 set further down is kept as it is.
  EXPECT_FLOAT_EQ(DB.GetDiffusion(W(2)), 0.5f);
  EXPECT_EQ(TMaterialTable::CoefficientText(DB.GetDiffusion(W(2))), "0.500");

  // A library number the library lacks changes nothing.
  EXPECT_EQ(T.MaterialCellText(W(1)), "20");
  EXPECT_EQ(T.MaterialCellText(W(2)), " No Ref.");
  // 999 is a number the library does not have, "12x" must not pass as 12 although material 12
  // exists, and the last text is too large for 32 bits.
  for (const char* Typed : {"999", "abc", "", "12x", "99999999999999"}) {
    EXPECT_FALSE(T.SetMaterialNumberText(W(1), Typed)) << Typed;
    EXPECT_FALSE(T.SetMaterialNumberText(W(2), Typed)) << Typed;
  }
  EXPECT_EQ(T.MaterialCellText(W(1)), "20");
  EXPECT_EQ(T.MaterialCellText(W(2)), " No Ref.");
  // Blanks around a valid number are ignored, so " 11 " is accepted as 11.
  EXPECT_TRUE(T.SetMaterialNumberText(W(2), " 11 "));
  EXPECT_EQ(T.MaterialCellText(W(2)), "11");

  // An exterior wall's transparency is not for editing.
  DB.SetWallKind(W(3), TWallKind::wkExterior);
  EXPECT_FALSE(T.TransparencyEditable(W(3)));
  EXPECT_TRUE(T.TransparencyEditable(W(4)));

  // The hint above transparency 0.95, not for material 0.
  DB.SetTransCoeff(W(4), 0.96f);
  EXPECT_EQ(T.RowHint(W(4)).substr(0, 33), "Consider using material=0, using ");
  EXPECT_NE(T.RowHint(W(4)).find("calculation!\n\r  a) Sound"), std::string::npos);
  // The limit itself gives no hint: 0.96 shows it, 0.95 does not.
  DB.SetTransCoeff(W(4), 0.95f);
  EXPECT_EQ(T.RowHint(W(4)), "");
  DB.SetTransCoeff(W(4), 0.99f);
  // Assignments take a position in the library list, not a library number, so GetItemNumber
  // translates first. Number 0 goes in while the transparency is still above the limit, which
  // leaves the material as the reason for the missing hint.
  T.AssignLibraryMaterial(W(4), T.MaterialLibStringList.GetItemNumber(0));
  EXPECT_EQ(T.RowHint(W(4)), "");

  // No selection: the current row gets the material and the next row becomes current; at the
  // last row the current row stays.
  const int Lib12 = T.MaterialLibStringList.GetItemNumber(12);
  // An empty selection falls back on the current row. Surface 5 stands in row 4, so row 5 is
  // returned as the new current one.
  EXPECT_EQ(T.AssignToRows({}, RowOf(T, 5), Lib12), RowOf(T, 5) + 1);
  EXPECT_EQ(T.MaterialCellText(W(5)), "12");
  // Row 5 is the last of six, so there is no row 6 to move to and 5 comes back.
  EXPECT_EQ(T.AssignToRows({}, 5, Lib12), 5);
  // With a selection the current row 4 plays no part. The result is the row after the highest
  // selected one, 1 + 1 = 2, although the selection lists row 1 before row 0.
  EXPECT_EQ(T.AssignToRows({1, 0}, 4, Lib12), 2);
  EXPECT_EQ(T.MaterialCellText(W(1)), "12");

  // Repeating the last used scattering.
  DB.SetDiffusion(W(1), 0.3f);
  // Rows 2 and 3 are surfaces 3 and 4. The value repeated is the 0.3 last set through the
  // database, and the returned row is again the one after the selection, 3 + 1 = 4.
  EXPECT_EQ(T.RepeatOnRows(TMaterialTable::TRepeat::Scattering, {2, 3}, 0), 4);
  EXPECT_FLOAT_EQ(DB.GetDiffusion(W(3)), 0.3f);
  EXPECT_FLOAT_EQ(DB.GetDiffusion(W(4)), 0.3f);
  // None of the refused entries above raised a message; the return value alone reports them.
  EXPECT_TRUE(Rec->Messages.empty());
}

TEST(MaterialTableTest, GlobalReplacementFromSurfaceWithoutMaterial) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room(TMaterialTestRoom::DefaultNames(), false, {{1, 20}, {2, 11}, {3, 11}});
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  const int Lib13 = T.MaterialLibStringList.GetItemNumber(13);
  // Without the layer option the surfaces that share the clicked row's material are replaced.
  // Surface 4 has none, so 4, 5 and 6 get 13 while the assigned 20 and 11 stay.
  T.GlobalReplacement(RowOf(T, 4), false, Lib13);
  for (int32_t User : {4, 5, 6}) EXPECT_EQ(T.MaterialCellText(W(User)), "13") << User;
  EXPECT_EQ(T.MaterialCellText(W(1)), "20");
  EXPECT_EQ(T.MaterialCellText(W(2)), "11");
  // By layer: the walls' layer.
  const int Lib10 = T.MaterialLibStringList.GetItemNumber(10);
  // With the layer option the layer decides and the old material does not matter: surfaces 2 and 3
  // had 11, 4 and 5 had 13, and they all become 10. Surface 6 also had 13 but lies on the
  // ceiling's layer, so it keeps it.
  T.GlobalReplacement(RowOf(T, 3), true, Lib10);
  for (int32_t User : {2, 3, 4, 5}) EXPECT_EQ(T.MaterialCellText(W(User)), "10") << User;
  EXPECT_EQ(T.MaterialCellText(W(1)), "20");
  EXPECT_EQ(T.MaterialCellText(W(6)), "13");
}

TEST(MaterialTableTest, InteriorExteriorAndLayerFilters) {
  TMessageRecorder::Scope Rec;
  {
    // The room sets globals such as the view list and the room's base name and clears them when
    // destroyed. The inner block makes sure this one is gone before the next room sets them.
    TMaterialTestRoom Box;
    ASSERT_TRUE(Box.Opened());
    TMaterialTable T;
    ASSERT_TRUE(T.Open());
    // Without an interior surface there is nothing to separate, so the toggle is refused and the
    // mode stays at 0.
    EXPECT_FALSE(T.ToggleInteriorExterior());
    EXPECT_EQ(T.ShowinteriorExteriorMode, 0);
    EXPECT_EQ(T.Rows.size(), 6u);
  }
  TMaterialTestRoom Room(TMaterialTestRoom::DefaultNames(), true);
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  ASSERT_EQ(T.Rows.size(), 7u);
  // The toggle goes round in three steps: the panel alone in mode 1, then the six box surfaces,
  // then everything again in mode 0.
  ASSERT_TRUE(T.ToggleInteriorExterior());
  EXPECT_EQ(T.ShowinteriorExteriorMode, 1);
  EXPECT_EQ(T.Rows, std::vector<int32_t>{W(7)});
  ASSERT_TRUE(T.ToggleInteriorExterior());
  EXPECT_EQ(T.Rows.size(), 6u);
  ASSERT_TRUE(T.ToggleInteriorExterior());
  EXPECT_EQ(T.ShowinteriorExteriorMode, 0);
  EXPECT_EQ(T.Rows.size(), 7u);

  // Layers: only the walls' layer on; then every layer off switches the filter off.
  for (int32_t i = 0; i < LayerList->Count(); ++i) LayerList->SetLayerIsOn(i, LayerList->Strings(i) == "Walls");
  // This puts the table in mode 1, where the panel would be the only row. The walls can appear
  // below only if the layer selection replaces that filter instead of adding to it.
  T.ToggleInteriorExterior();
  T.ApplyLayerSelection(true);
  EXPECT_TRUE(T.UseLayers);
  EXPECT_EQ(T.Rows, (std::vector<int32_t>{W(2), W(3), W(4), W(5)}));
  // Two walls of 20 x 8 and two of 12 x 8 make 2 * (160 + 96) = 512 square metres; hidden rows do
  // not count.
  EXPECT_NEAR(T.VisibleArea(), 2 * (20 * 8 + 12 * 8), 1e-3);
  for (int32_t i = 0; i < LayerList->Count(); ++i) LayerList->SetLayerIsOn(i, false);
  // Applying an empty selection drops the filter silently; the message belongs to the rebuild
  // further down.
  T.ApplyLayerSelection(true);
  EXPECT_FALSE(T.UseLayers);
  EXPECT_EQ(T.ShowinteriorExteriorMode, 0);
  EXPECT_EQ(T.Rows.size(), 7u);
  EXPECT_TRUE(Rec->Messages.empty());
  // The filter on with no active surface (the layers changed elsewhere) says so and goes off.
  T.UseLayers = true;
  T.RebuildForLayers();
  EXPECT_FALSE(T.UseLayers);
  ASSERT_EQ(Rec->Texts(), std::vector<std::string>{"No layer information  - 1 or less layer defined!"});
}

TEST(MaterialTableTest, RoomAndGlobalLibraries) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room(TMaterialTestRoom::DefaultNames(), false, {{1, 20}, {2, 11}});
  ASSERT_TRUE(Room.Opened());
  {
    // No to creating a room library keeps the global one.
    TMaterialTable T;
    ASSERT_TRUE(T.Open());
    // Answers are queued before the call that asks, since the question is answered while
    // ToggleLibraries runs.
    Rec->Answers = {mrNo};
    T.ToggleLibraries();
    EXPECT_FALSE(T.LocalLibrary);
    EXPECT_EQ(T.LibraryLabel, "Global material library (Material.Li8)");
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Create a local material library for the room ?"});
    EXPECT_FALSE(FileOfKindExists(TFiles::Li8, 0));
  }
  // A room library whose material 20 has other coefficients than the room's.
  {
    // The room library is the global file with one row of coefficients exchanged, so numbers and
    // names still match and only the values of material 20 differ. Binary mode keeps the line ends
    // as they are.
    std::ifstream In(Room.GlobalLibrary(), std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), {});
    const std::string Old = "\t0.01000\t0.01000\t0.01000\t0.01500\t0.02000\t0.02000\t0.02000\t0.02000";
    const auto At = Text.find(Old);
    // If the example library no longer held this row, the replacement would have no valid
    // position, so the test stops here.
    ASSERT_NE(At, std::string::npos);
    Text.replace(At, Old.size(), "\t0.50000\t0.50000\t0.50000\t0.50000\t0.50000\t0.50000\t0.50000\t0.50000");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the table below opens it.
    std::ofstream(RoomFileNameOfKind(TFiles::Li8, 0), std::ios::binary) << Text;
  }
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  // The room library's file existing at opening is enough to select it; nothing is asked.
  EXPECT_TRUE(T.LocalLibrary);
  EXPECT_EQ(T.LibraryLabel, "Room material library (Room.Li8)");
  EXPECT_FALSE(T.MatDefsAreEqual);
  // Material 11 is the same in both and is not listed. The comma and blank after the last number
  // are part of the text.
  EXPECT_EQ(T.DifferenceString, "20, ");
  EXPECT_EQ(T.CompareHint(),
            "The following materials have different definitions in the material library and room:\r\n20, ");
  T.ToggleLibraries();
  EXPECT_FALSE(T.LocalLibrary);
  EXPECT_EQ(T.LibraryLabel, "Global material library (Material.Li8)");
  // The room's materials were taken from the global library, so the difference goes away with the
  // switch.
  EXPECT_TRUE(T.MatDefsAreEqual);
  EXPECT_EQ(T.CompareMessage(), "The materials used the room are in perfect agreement with the material library.");
  // Read while the global library is loaded. The room library was made from the same text, so its
  // highest number is the same and the next free one is Last + 1.
  const int32_t Last = T.MaterialLibStringList.GetMatLibNumber(T.MaterialLibStringList.Count() - 1);
  // The room library exists by now, so the switch back asks nothing.
  T.ToggleLibraries();
  EXPECT_TRUE(T.LocalLibrary);
  EXPECT_EQ(T.LibraryLabel, "Room material library (Room.Li8)");
  // The room's 20 went into the room library under the next free number, and the surface follows.
  EXPECT_EQ(T.MaterialCellText(W(1)), std::to_string(Last + 1));
  EXPECT_EQ(T.MaterialCellText(W(2)), "11");
  EXPECT_TRUE(T.MatDefsAreEqual);
  // Read again from the file, to show that the added material was written and not just held in the
  // table's list.
  TMaterialLibStringList Written;
  ASSERT_TRUE(Written.ReadLibaryFromFile(RoomFileNameOfKind(TFiles::Li8, 0)));
  const int Item = Written.GetItemNumber(Last + 1);
  ASSERT_GE(Item, 0);
  // The fourth band tells the two apart: 0.015 under the new number is the room's value, 0.5 under
  // 20 is the library's own.
  EXPECT_FLOAT_EQ(Written.GetOneAbsCoeff(Item, 4), 0.015f);
  EXPECT_FLOAT_EQ(Written.GetOneAbsCoeff(Written.GetItemNumber(20), 4), 0.5f);
  EXPECT_EQ(Rec->Texts().size(), 1u);
}

// The room keeps its coefficients as calculated (0.0856667), its library file as written (0.08567):
// the two agree, and switching the libraries there and back neither copies nor renumbers.
TEST(MaterialTableTest, ValuesTheLibraryFileRoundsAgreeWithTheRoom) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room;
  ASSERT_TRUE(Room.Opened());
  TSFreqArr Fine;
  // For the first band 0.0856667 + 0.0011111 = 0.0867778, which a file with five decimals holds as
  // 0.08678. Comparing the two exactly would report a difference.
  for (int b = 1; b <= 8; ++b) Fine[b] = 0.0856667f + 0.0011111f * static_cast<float>(b);
  TMaterialLibStringList Lib;
  ASSERT_TRUE(Lib.ReadLibaryFromFile(Room.GlobalLibrary()));
  const std::string Text = Lib.GetMatFileString(Lib.GetItemNumber(20));
  {
    TSurfMatDB DB;
    ASSERT_TRUE(DB.ReadFile());
    // Two surfaces share one material here, which is why the room's list must still count one
    // entry after the switches.
    for (int32_t User : {1, 2}) DB.InsertMaterial(W(User), Text, 20, Fine);
    ASSERT_TRUE(DB.WriteAndFinish(true));
  }
  ASSERT_TRUE(Lib.ChangeStringAndAbsCoeff(20, Text, Fine));
  // The list was read from the global library. Changing its path first sends the write to the room
  // library and leaves the global file as it was.
  Lib.MatLibPathAndName = RoomFileNameOfKind(TFiles::Li8, 0);
  ASSERT_TRUE(Lib.WriteLibaryFile());
  const std::vector<uint8_t> Library = ReadBinaryFile(Lib.MatLibPathAndName);
  // Confirms that the file really holds the rounded value; without rounding the agreement checked
  // below would prove nothing.
  ASSERT_NE(std::string(Library.begin(), Library.end()).find("\t0.08678\t"), std::string::npos);

  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  ASSERT_TRUE(T.LocalLibrary);
  EXPECT_TRUE(T.MatDefsAreEqual) << T.DifferenceString;
  // The first call goes to the global library, whose material 20 has other values, and the second
  // returns to the room library. A copy made on the way would show as a new number, a second entry
  // or a rewritten file.
  T.ToggleLibraries();
  T.ToggleLibraries();
  ASSERT_TRUE(T.LocalLibrary);
  EXPECT_TRUE(T.MatDefsAreEqual) << T.DifferenceString;
  EXPECT_EQ(T.MaterialCellText(W(1)), "20");
  EXPECT_EQ(T.MaterialCellText(W(2)), "20");
  EXPECT_EQ(T.SurfMatDB().ARoomMaterialStringList.Count(), 1);
  EXPECT_FALSE(T.SurfMatDB().MaterialsChanged);
  EXPECT_TRUE(ReadBinaryFile(Lib.MatLibPathAndName) == Library) << "the room library was rewritten";
  // Nor does the library's own material, read back from its file, count as changed.
  T.LibraryMaterialEdited(20);
  EXPECT_TRUE(Rec->Messages.empty()) << ::testing::PrintToString(Rec->Texts());
}

TEST(MaterialTableTest, EditedLibraryMaterialUpdatesTheRoomOnYes) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room(TMaterialTestRoom::DefaultNames(), false, {{1, 20}});
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  T.LibraryMaterialEdited(20);  // unchanged: nothing asked
  EXPECT_TRUE(Rec->Messages.empty());
  // The change is made in the loaded list, as an edit would leave it; the room still holds 0.015
  // in this band.
  T.MaterialLibStringList.SetOneAbsCoeff(T.MaterialLibStringList.GetItemNumber(20), 4, 0.3f);
  // The answers are used in order, one for each of the two calls that find a difference.
  Rec->Answers = {mrNo, mrYes};
  T.LibraryMaterialEdited(20);
  EXPECT_FLOAT_EQ(T.SurfMatDB().GetOneAbsCoeff(W(1), 4), 0.015f);
  EXPECT_FALSE(T.SurfMatDB().MaterialsChanged);
  // After a No the room still differs from the library, so the same call asks again.
  T.LibraryMaterialEdited(20);
  EXPECT_FLOAT_EQ(T.SurfMatDB().GetOneAbsCoeff(W(1), 4), 0.3f);
  EXPECT_TRUE(T.SurfMatDB().MaterialsChanged);
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[1], "Material 20 has changed!\r\n  - do you wish to update this material in the current room ?");
}

TEST(MaterialTableTest, SpecialMaterialsAreRefused) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room;
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  // Positions 0 to 2 hold the special materials, so the first ordinary one, number 10, is at
  // position 3.
  EXPECT_EQ(T.FirstLibraryItem(), 3);
  const int Count = T.MaterialLibStringList.Count();
  for (int Item = 0; Item <= 2; ++Item) {
    // Each refusal gives one message, so the first round fills texts 0 to 2 in the order add,
    // edit, delete.
    EXPECT_FALSE(T.AddAllowed(Item));
    EXPECT_FALSE(T.EditAllowed(Item));
    EXPECT_FALSE(T.DeleteLibraryMaterial(Item));
  }
  EXPECT_EQ(T.MaterialLibStringList.Count(), Count);
  EXPECT_EQ(Rec->Texts()[0],
            "It is not allowed to insert materials infront of material 0 - 2 which are special materials!");
  EXPECT_EQ(Rec->Texts()[1], "It is not allowed to edit material 0 - 2 which are special materials!");
  EXPECT_EQ(Rec->Texts()[2], "Material 0 - 2 are special materials which may not be deleted!");
  // Position 3 is allowed for adding, because a material inserted there still comes after the
  // special ones.
  EXPECT_TRUE(T.AddAllowed(3));
  EXPECT_TRUE(T.EditAllowed(3));
  Rec->Answers = {mrNo, mrYes};
  // The name is fetched before the deletion, after which another material would stand at this
  // position.
  const std::string Name = T.MaterialLibStringList.Strings(3);
  EXPECT_FALSE(T.DeleteLibraryMaterial(3));
  EXPECT_TRUE(T.DeleteLibraryMaterial(3));
  EXPECT_EQ(Rec->Texts().back(), "Delete 10 " + Name + " ?");
  TMaterialLibStringList Written;
  // A confirmed deletion reaches the library file at once, without a save of the table. The file
  // is the test's own copy in a temporary folder.
  ASSERT_TRUE(Written.ReadLibaryFromFile(Room.GlobalLibrary()));
  EXPECT_FALSE(Written.DoesLibraryNumberExist(10));
}

// The room set-up record's material flag (byte 96) and change counter (bytes 84..87) as written.
struct TSetupBytes {
  uint8_t Flag;
  int32_t Counter;
};
TSetupBytes SetupBytes() {
  const std::vector<uint8_t> B = ReadBinaryFile(RoomFileNameOfKind(TFiles::Pck, 0));
  int32_t C = 0;
  // Copying the four bytes avoids reading an integer through a possibly misaligned pointer. The
  // record must have at least 97 bytes, since byte 96 is read by index.
  std::memcpy(&C, B.data() + 84, 4);
  return {B[96], C};
}

TEST(MaterialTableTest, SavesWithoutAskingWhereNothingIsLost) {
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room;
  ASSERT_TRUE(Room.Opened());
  // No material file means no earlier state to lose, which is why the save below neither asks nor
  // leaves a backup.
  ASSERT_FALSE(FileOfKindExists(TFiles::Mat, 0));
  RoomSetup->RunMarker = true;
  const int32_t Counter = RoomSetup->MaterialVersion;
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  T.AssignLibraryMaterial(W(1), T.MaterialLibStringList.GetItemNumber(20));
  int Arranged = 0;
  EXPECT_EQ(T.Save([&] { ++Arranged; }), TMaterialSaveResult::Saved);
  // The callback runs for a save that changes materials. The save of a description alone, further
  // down, must leave this count at 1.
  EXPECT_EQ(Arranged, 1);
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_TRUE(FileOfKindExists(TFiles::Mat, 0));
  EXPECT_FALSE(FileOfKindExists(TFiles::MBk, 0));
  EXPECT_EQ(SetupBytes().Flag, 0);
  EXPECT_EQ(SetupBytes().Counter, Counter + 1);

  // A changed description alone: written without a question, counter unchanged.
  TMaterialTable U;
  ASSERT_TRUE(U.Open());
  // A table opened and not edited has nothing to write, and Save says so instead of reporting a
  // save.
  EXPECT_EQ(U.Save(), TMaterialSaveResult::Unchanged);
  U.SurfMatDB().SetMatFileDescription("Second try");
  EXPECT_EQ(U.Save([&] { ++Arranged; }), TMaterialSaveResult::Saved);
  EXPECT_EQ(Arranged, 1);
  EXPECT_TRUE(Rec->Messages.empty());
  TMaterialTable V;
  ASSERT_TRUE(V.Open());
  EXPECT_EQ(V.SurfMatDB().MatFileDescription(), "Second try");
  // Two saves were made but only the first changed a material, so the counter has moved by one in
  // total.
  EXPECT_EQ(SetupBytes().Counter, Counter + 1);
}

class MaterialTableSaveTest : public ::testing::Test {
 protected:
  // The order sets up the backups: the first result and the material file's bytes exist before
  // Open, which keeps a copy of the result, and the edit and the second result come after it. A
  // save can then be checked against both states.
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    ASSERT_NE(SourceList, nullptr);
    ASSERT_GT(SourceList->GetCount(), 0);
    // A quick estimate's result of the first source, before the window opens.
    Source = SourceList->GetUserNo(0);
    std::ofstream(RoomFileNameOfKind(TFiles::QRv, Source)) << "before";
    Opening = MatBytes();
    ASSERT_TRUE(T.Open());
    ASSERT_TRUE(FileOfKindExists(TFiles::QRvBackUp, Source));
    // This text is later expected inside the question that Save asks.
    T.SurfMatDB().SetMatFileDescription("Edited");
    // An estimate run from the window (scattering changed) rewrote the result.
    T.SurfMatDB().SetDiffusion(W(2), 0.4f);
    std::ofstream(RoomFileNameOfKind(TFiles::QRv, Source)) << "after";
  }
  // Gives an empty string when the file is missing, so tests that expect a removal check for the
  // file itself.
  std::string QRv() const {
    std::ifstream In(RoomFileNameOfKind(TFiles::QRv, Source));
    return std::string((std::istreambuf_iterator<char>(In)), {});
  }
  // Members are built in this order and destroyed in reverse: the recorder is there before the
  // room opens, and the table goes before the room is closed.
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room{TMaterialTestRoom::DefaultNames(), false, {{1, 20}, {2, 11}}};
  TMaterialTable T;
  std::vector<uint8_t> Opening;
  int32_t Source = 0;
};

TEST_F(MaterialTableSaveTest, NoRestoresTheFileOfTheOpening) {
  Rec->Answers = {mrNo};
  EXPECT_EQ(T.Save(), TMaterialSaveResult::Restored);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save modifications to MAT-file (Edited)"), std::string::npos);
  // No discards the edit in the file, in the table's own data and in the estimate's result, and
  // then the backups are removed.
  EXPECT_EQ(MatBytes(), Opening);
  EXPECT_EQ(T.SurfMatDB().MatFileDescription(), "");
  EXPECT_EQ(QRv(), "before");
  EXPECT_FALSE(FileOfKindExists(TFiles::QRvBackUp, Source));
  EXPECT_FALSE(FileOfKindExists(TFiles::MBk, 0));
}

TEST_F(MaterialTableSaveTest, YesKeepsHistoryAndCounts) {
  // Read before the save, which raises the counter.
  const int32_t Counter = RoomSetup->MaterialVersion;
  Rec->Answers = {mrYes};
  EXPECT_EQ(T.Save(), TMaterialSaveResult::Saved);
  EXPECT_NE(MatBytes(), Opening);
  EXPECT_TRUE(FileOfKindExists(TFiles::MatHistory, 1));
  // The file of the opening is kept as history number 1, so a Yes does not lose the earlier
  // assignment.
  EXPECT_EQ(ReadBinaryFile(RoomFileNameOfKind(TFiles::MatHistory, 1)), Opening);
  EXPECT_FALSE(FileOfKindExists(TFiles::QRv, Source));  // made stale by the scattering
  EXPECT_FALSE(FileOfKindExists(TFiles::QRvBackUp, Source));
  EXPECT_EQ(SetupBytes().Counter, Counter + 1);
}

// The quick estimate traces the shown materials: the assignment is written without a question and
// the estimates that the changed scattering made stale go, once. Without sources nothing is
// touched.
TEST_F(MaterialTableSaveTest, QuickEstimateWritesTheShownMaterials) {
  auto* Sources = SourceList;
  // Hiding the global list for one call stands for a room without sources. It is put back straight
  // after, since the second half needs the real sources.
  SourceList = nullptr;
  EXPECT_FALSE(T.PrepareQuickEstimate());
  SourceList = Sources;
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "No sources defined, can't run \"Quick Estimate\".");
  EXPECT_EQ(MatBytes(), Opening);
  EXPECT_EQ(QRv(), "after");

  EXPECT_TRUE(T.PrepareQuickEstimate());
  // Still the one message from the refused call: writing for an estimate asks nothing.
  EXPECT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(MatBytes(), Opening);
  EXPECT_FALSE(FileOfKindExists(TFiles::QRv, Source));
  // The estimate's own result of the written materials is kept by the next one.
  std::ofstream(RoomFileNameOfKind(TFiles::QRv, Source)) << "estimated";
  // Nothing was edited since the last write, so this call finds no stale result to remove.
  EXPECT_TRUE(T.PrepareQuickEstimate());
  EXPECT_EQ(QRv(), "estimated");
}

// Dismissing the question writes nothing and restores nothing: the window stays open with its
// edits, and a later answer still has the backups it needs.
TEST_F(MaterialTableSaveTest, DismissedQuestionTouchesNoFile) {
  const int32_t Counter = RoomSetup->MaterialVersion;
  // The whole set-up record is compared later, so a change to the counter or to anything else in
  // it would be noticed.
  const std::vector<uint8_t> Setup = ReadBinaryFile(RoomFileNameOfKind(TFiles::Pck, 0));
  Rec->Answers = {mrCancel};
  EXPECT_EQ(T.Save(), TMaterialSaveResult::Cancelled);
  EXPECT_EQ(MatBytes(), Opening);
  // The backups have to outlive the dismissed question, because the No given later restores from
  // them.
  EXPECT_TRUE(FileOfKindExists(TFiles::MBk, 0));
  EXPECT_EQ(QRv(), "after");
  EXPECT_TRUE(FileOfKindExists(TFiles::QRvBackUp, Source));
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistory, 1));
  EXPECT_EQ(ReadBinaryFile(RoomFileNameOfKind(TFiles::Pck, 0)), Setup);
  EXPECT_EQ(RoomSetup->MaterialVersion, Counter);
  // The change marker stays set too; otherwise the second Save could take the table for unchanged.
  EXPECT_TRUE(T.SurfMatDB().DiffusionOrTransparancyChanged);
  EXPECT_FLOAT_EQ(T.SurfMatDB().GetDiffusion(W(2)), 0.4f);
  // Asked again, No still puts the opening back, quick-estimate result included.
  Rec->Answers = {mrNo};
  EXPECT_EQ(T.Save(), TMaterialSaveResult::Restored);
  EXPECT_EQ(MatBytes(), Opening);
  EXPECT_EQ(QRv(), "before");
}

TEST(MaterialTableTest, CompletesSameNamedSurfaces) {
  TMessageRecorder::Scope Rec;
  {
    TMaterialTestRoom Room({"Floor", "Wall", "Wall", "Wall", "Wall", "Floor"}, false, {{1, 20}, {2, 11}});
    ASSERT_TRUE(Room.Opened());
    // The marker file is empty; that it exists is what asks for the completion at the next
    // opening.
    std::ofstream(RoomFileNameOfKind(TFiles::UpdateMaterials, 0)) << "";
    {
      TMaterialTable T;
      ASSERT_TRUE(T.Open());
      // Surface 6 shares the name "Floor" with surface 1 and takes its 20; the walls take 11 from
      // surface 2 in the same way.
      EXPECT_EQ(T.MaterialCellText(W(6)), "20");
      for (int32_t User : {3, 4, 5}) EXPECT_EQ(T.MaterialCellText(W(User)), "11");
      // Opening uses up the marker, so the completion runs once.
      EXPECT_FALSE(FileOfKindExists(TFiles::UpdateMaterials, 0));
    }
  }
  {
    // Two numbers in one name: nothing is given.
    TMaterialTestRoom Room({"Floor", "Floor", "Floor", "Wall", "Wall", "Ceiling"}, false, {{1, 20}, {2, 21}});
    ASSERT_TRUE(Room.Opened());
    std::ofstream(RoomFileNameOfKind(TFiles::UpdateMaterials, 0)) << "";
    TMaterialTable T;
    ASSERT_TRUE(T.Open());
    EXPECT_EQ(T.MaterialCellText(W(1)), "20");
    EXPECT_EQ(T.MaterialCellText(W(2)), "21");
    // Surfaces 1 and 2 are both named "Floor" but have 20 and 21, so there is no single number to
    // give to surface 3.
    EXPECT_EQ(T.MaterialCellText(W(3)), " No Ref.");
  }
  {
    // Without the marker file nothing is completed.
    TMaterialTestRoom Room({"Floor", "Wall", "Wall", "Wall", "Wall", "Floor"}, false, {{1, 20}});
    ASSERT_TRUE(Room.Opened());
    TMaterialTable T;
    ASSERT_TRUE(T.Open());
    EXPECT_EQ(T.MaterialCellText(W(6)), " No Ref.");
  }
}

TEST(MaterialTableTest, AsciiExport) {
  TMessageRecorder::Scope Rec;
  // Three surfaces and two materials keep the export short enough to check by line number.
  TMaterialTestRoom Room({"Floor", "Side wall south", "Rear wall"}, false, {{1, 20}, {2, 11}});
  ASSERT_TRUE(Room.Opened());
  TMaterialTable T;
  ASSERT_TRUE(T.Open());
  const std::string Name = T.ProposedExportFileName();
  EXPECT_EQ(Name, Room.Dir() + "/Room.Materials.00001.txt");
  // The separator is a program-wide setting, so the old one is kept and put back after the export.
  const char SavedSeparator = static_cast<char>(SetupParameters.ASCIIseperator);
  SetupParameters.ASCIIseperator = u';';
  Rec->Answers = {mrNo};  // not shown in the editor
  ASSERT_TRUE(T.WriteExport(Name));
  SetupParameters.ASCIIseperator = static_cast<char16_t>(SavedSeparator);
  EXPECT_EQ(Rec->Texts().back().rfind(Name + " has been created.", 0), 0u);
  // The first name is taken now that the file exists, so the proposal moves on to the next number.
  EXPECT_EQ(T.ProposedExportFileName(), Room.Dir() + "/Room.Materials.00002.txt");
  std::ifstream In(Name, std::ios::binary);
  std::string Text((std::istreambuf_iterator<char>(In)), {});
  // A UTF-8 byte order mark would otherwise become part of the first line.
  if (Text.rfind("\xEF\xBB\xBF", 0) == 0) Text.erase(0, 3);
  std::vector<std::string> Lines;
  // Only text ended by a carriage return and line feed counts as a line; a rest without that
  // ending is dropped.
  for (std::size_t At = 0, End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2)
    Lines.push_back(Text.substr(At, End - At));
  ASSERT_EQ(Lines.size(), 24u);
  EXPECT_EQ(Lines[7], "1;Floor");
  // Each surface takes two lines, its name and then its data, so surface 3 follows at 11 and 12.
  // The areas come from the box: 20 x 12 = 240 for the floor and 12 x 8 = 96 for the rear wall.
  EXPECT_EQ(Lines[8], "20      0.01;      0.00;Normal;    240.00");
  EXPECT_EQ(Lines[11], "3;Rear wall");
  EXPECT_EQ(Lines[12], " No Ref.      0.01;      0.00;Normal;     96.00");
  EXPECT_EQ(Lines[14], "Material Library for room");
  EXPECT_EQ(Lines[18], "63;125;250;500;1000;2000;4000;8000;a(w);Absorption class;");
  EXPECT_EQ(Lines[20].substr(0, 3), "20;");
  // Coefficients are padded to ten characters with three decimals, so two of them with their
  // separators make the 22 characters compared.
  EXPECT_EQ(Lines[21].substr(0, 22), "     0.010;     0.010;");
  EXPECT_TRUE(Lines[21].ends_with("0.05;Not classified;")) << Lines[21];
}

}  // namespace
}  // namespace telvo
