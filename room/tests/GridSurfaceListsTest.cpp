/*
 * Drives the grid and reflector surface lists through real files in a temporary folder and
 * compares the results byte by byte. A fixture builds a six-surface room in the global room
 * arrays, and the helpers compose file images from the same writers the program uses. A test
 * writes an image, constructs a list, which reads the file at once, then checks items, recorded
 * messages and what a save leaves on disk. The files hold user surface numbers while the lists
 * hold internal ones, so the room has to exist before a list is made. The last tests cover the
 * searches by number and by name.
 */
#include "room/GridSurfaceLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ConcatBytes;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

using TBytes = std::vector<uint8_t>;

// Four bytes, low byte first: 101 becomes 65 00 00 00. Counts, surface numbers and name lengths in
// the files have this form.
TBytes I32(int32_t V) {
  TMemoryStream M;
  M.WriteValue(V);
  return M.Bytes();
}

// Goes through the program's own writer, so the images below stay right only as long as the layout
// test, which pins these 456 bytes, passes.
TBytes ParamsBytes(const TGridResponseParams& P) {
  TMemoryStream M;
  WriteGridResponseParams(M, P);
  return M.Bytes();
}

// A grid record as the file holds it: user surface, axis byte, groups set.
TBytes RecordBytes(int32_t User, uint8_t Axis, std::initializer_list<int> Groups = {}) {
  // The group numbers index the flags directly and are not checked here, so a caller must stay
  // within 1 to 50.
  TGridFileRecord R;
  R.SurfaceNumber = User;
  R.Height = 1.5f;
  // The cast lets a test store an axis the enum does not have, such as the 7 used to check that
  // such a record is dropped.
  R.Coordsys = static_cast<TGridCoordSys>(Axis);
  for (int G : Groups) R.Groups[G] = true;
  TMemoryStream M;
  WriteGridFileRecord(M, R);
  return M.Bytes();
}

// Sixteen bytes that open the tagged file format. A file that starts with the settings instead is
// read as the oldest format, so these bytes decide which reader runs.
const TBytes TagBytes = {0x01, 0x7F, 0xFA, 0x59, 0xD7, 0xD7, 0x8A, 0x46,
                         0x92, 0xFF, 0xAD, 0xAD, 0xB5, 0x7D, 0xC9, 0x9A};

constexpr uint8_t X = 0, Y = 1, Z = 2;

// A small room of six surfaces (user numbers 101 ..):
//   0 (101) floor 10 x 8, normal +z          faces z
//   1 (102) wall at x = 0, 8 x 3, normal +x  faces x
//   2 (103) wall at y = 0, 10 x 3, normal +y faces y
//   3 (104) floor strip 0.005 m wide         faces nothing
//   4 (105) ceiling strip 0.05 m wide        faces z, too narrow for the oldest grid files
//   5 (2000000005) floor made by the reader  faces z
class GridSurfacesTest : public ::testing::Test {
 protected:
  // The model has already created the globals used here, as members are constructed before SetUp
  // runs.
  void SetUp() override {
    FSavedBase = RoomBaseName;
    // File names are built from this global, so pointing it into the temporary folder keeps the
    // tests away from real rooms.
    RoomBaseName = T / "Hall";
    const struct {
      int32_t User;
      TSBOX3D Box;
      // The fourth number is the plane's offset: the ceiling strip at z = 3 with normal -z has -1
      // * 3 + 3 = 0.
      TNormArr Norm;
      const char* Name;
    } Walls[] = {
        {101, {{0, 0, 0}, {10, 8, 0}}, {0, 0, 1, 0}, "Floor"},
        {102, {{0, 0, 0}, {0, 8, 3}}, {1, 0, 0, 0}, "North wall"},
        {103, {{0, 0, 0}, {10, 0, 3}}, {0, 1, 0, 0}, "south WALL"},
        {104, {{0, 0, 0}, {0.005f, 8, 0}}, {0, 0, 1, 0}, "Strip"},
        {105, {{0, 0, 3}, {0.05f, 8, 3}}, {0, 0, -1, 3}, "Stage 2"},
        {2000000005, {{0, 0, 1}, {10, 8, 1}}, {0, 0, 1, -1}, "Podium"},
    };
    // The arrays need their size before the loop writes to them by index.
    SizeWallArrays(6);
    for (int32_t W = 0; W < 6; ++W) {
      WallBoxes[W] = Walls[W].Box;
      WallNorms[W] = Walls[W].Norm;
      // No wall index is passed, so the names have to be added in wall order for user number 101
      // to belong to surface 0, 102 to surface 1 and so on.
      SurfaceStringHash->AddStringAndUserAndLayerNumber(Walls[W].Name, Walls[W].User, 0);
    }
    // This is the last valid index, not the count: six surfaces give 5.
    Model.Data().LastWallIndex = 5;
  }
  // The base name is a global that outlives the fixture, so the old value is put back for the
  // tests that follow.
  void TearDown() override { RoomBaseName = FSavedBase; }
  std::string File(TFiles Kind) const { return RoomFileNameOfKind(Kind, 0); }

  // Declared ahead of the model, so the folder is destroyed after it.
  TTempFolder T{"telvo-grids"};
  TRoomModel Model;
  // Collects the messages and input questions in place of dialogs. It also supplies the scripted
  // answers.
  TMessageRecorder::Scope Rec;

 private:
  std::string FSavedBase;
};

// Gives the internal surface numbers in list order, so one comparison checks the content, the
// order and the count.
std::vector<int32_t> Surfaces(const TGridSurfacesList& L) {
  std::vector<int32_t> Out;
  for (int32_t I = 0; I < L.Count(); ++I) Out.push_back(L.Get(I)->Data.SurfaceNumber);
  return Out;
}

}  // namespace

// The default settings and one record, pinned byte by byte.
TEST_F(GridSurfacesTest, RecordsAndSettingsLayout) {
  const TBytes Params = ParamsBytes(TGridResponseParams{});
  // The two checks below split this size: 36 bytes with values and 420 reserved bytes that are
  // zero, together 456.
  ASSERT_EQ(Params.size(), 456u);
  const TBytes Head = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xF3, 0x3F,   // 1.2
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,   // 2.0
                       0x01, 0x01, 0x00, 0x00,                           // flags
                       0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,   // bands 1 .. 8
                       0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xBE, 0x42};  // 5 %, 95 %
  EXPECT_EQ(TBytes(Params.begin(), Params.begin() + 36), Head);
  EXPECT_EQ(TBytes(Params.begin() + 36, Params.end()), TBytes(420, 0));

  // A record is 4 bytes of surface number, 4 of height, 1 of axis, 50 group flags in bytes 9 to
  // 58, and reserved bytes from 59 up to 109.
  TBytes Record(110, 0);
  const TBytes Start = {0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x3F, 0x02};  // 101, 1.25, z
  std::copy(Start.begin(), Start.end(), Record.begin());
  // Groups count from 1, so group G lies at byte 8 + G. Byte 8 itself is the axis.
  Record[8 + 1] = 1;   // group 1
  Record[8 + 50] = 1;  // group 50
  Record[59] = 0xAB;   // reserved: kept as read, written as 0
  TMemoryStream M(Record);
  TGridRecord Item;  // holds the record at an aligned place
  Item.Data = ReadGridFileRecord(M);
  const TGridFileRecord& R = Item.Data;
  EXPECT_EQ(R.SurfaceNumber, 101);
  EXPECT_EQ(R.Height, 1.25f);
  EXPECT_EQ(R.Coordsys, TGridCoordSys::gridCoordZ);
  EXPECT_TRUE(R.Groups[1] && R.Groups[50] && !R.Groups[2]);
  EXPECT_EQ(R.DummyBytes[0], 0xAB);
  TMemoryStream Out;
  WriteGridFileRecord(Out, R);
  // The writer clears the reserved bytes, so the expected image has to lose its 0xAB before the
  // comparison.
  Record[59] = 0;
  EXPECT_EQ(Out.Bytes(), Record);

  // The axis letter is case sensitive: a capital is accepted and a small letter gives no value.
  EXPECT_EQ(StrToGridCoordSys("Y"), TGridCoordSys::gridCoordY);
  EXPECT_FALSE(StrToGridCoordSys("x").has_value());
}

// Items on surfaces the room lacks, or that do not face their axis, are dropped; the kept ones
// get tags 0, 1, ... and internal surface numbers.
TEST_F(GridSurfacesTest, ReadKeepsSurfacesThatFaceTheirAxis) {
  // Of the eight records three survive. 999 is not in the room, 102 and 103 are also given with an
  // axis they do not face, 104 is too narrow to face one, and 7 is no axis at all.
  WriteBinaryFile(
      File(TFiles::PcG),
      ConcatBytes({TagBytes, ParamsBytes({}), I32(8), RecordBytes(999, Z), RecordBytes(102, Z),
                   RecordBytes(101, Z, {3}), RecordBytes(102, X), RecordBytes(103, Y),
                   RecordBytes(104, Z), RecordBytes(103, 7), RecordBytes(103, X), I32(0)}));
  TGridSurfacesList L;
  // Set because the file starts with the tag bytes.
  EXPECT_TRUE(L.FIsTelvo14Grid);
  EXPECT_EQ(Surfaces(L), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(L.Get(0)->_tag, 0);
  EXPECT_EQ(L.Get(2)->_tag, 2);
  // The next tag follows the kept items, not the eight records read, so dropped records use up no
  // tags.
  EXPECT_EQ(L._NextTag, 3);
  EXPECT_TRUE(L.Get(0)->Data.Groups[3]);
  EXPECT_EQ(L.Get(1)->Data.Coordsys, TGridCoordSys::gridCoordX);
  // The file holds no names, so a group is called by its own number.
  EXPECT_EQ(L.GetGroupString(50), "50");
  // Dropping a record is silent. Messages are kept for files that are cut short.
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(GridSurfacesTest, SaveAndReadAgainGiveTheSameFile) {
  const TBytes Written =
      ConcatBytes({TagBytes, ParamsBytes({}), I32(2), RecordBytes(103, Y, {1, 50}),
                   RecordBytes(101, Z, {2}), I32(0)});
  WriteBinaryFile(File(TFiles::PcG), Written);
  TGridSurfacesList L;
  ASSERT_EQ(L.Count(), 2);
  L.SetGroupString(50, "Balcony");
  // With 41 to 49 empty and 50 named, the gap must still be written, or Balcony would move to a
  // lower group on the next read.
  for (int G = 41; G <= 49; ++G) L.SetGroupString(G, "");
  ASSERT_TRUE(L.Save(false));
  const TBytes Saved = ReadBinaryFile(File(TFiles::PcG));
  // The records stand as written, with user numbers again; then the 50 group names.
  EXPECT_EQ(TBytes(Saved.begin(), Saved.begin() + 696), TBytes(Written.begin(), Written.end() - 4));
  EXPECT_EQ(TBytes(Saved.begin() + 696, Saved.begin() + 700), I32(50));

  TGridSurfacesList Again;
  EXPECT_EQ(Again.GetGroupString(50), "Balcony");
  // An empty name that was stored stays empty. It does not fall back to the group number.
  EXPECT_EQ(Again.GetGroupString(45), "");
  EXPECT_EQ(Again.GetGroupString(40), "40");
  ASSERT_TRUE(Again.Save(false));
  // Saving what was just read must change no byte, empty names included.
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcG)), Saved);

  // Empty names at the top are not written.
  Again.SetGroupString(50, "");
  ASSERT_TRUE(Again.Save(false));
  const TBytes Shorter = ReadBinaryFile(File(TFiles::PcG));
  // With 50 cleared as well, 41 to 50 are empty, so the count ends at group 40, which still has
  // its default name.
  EXPECT_EQ(TBytes(Shorter.begin() + 696, Shorter.begin() + 700), I32(40));

  // An empty list leaves no file.
  Again.Clear();
  ASSERT_TRUE(Again.Save(false));
  // The file from the earlier saves is removed, so old grid surfaces cannot come back on the next
  // read.
  EXPECT_FALSE(FileOfKindExists(TFiles::PcG, 0));
}

// Normalised files number a surface by its internal number + 1, unless the reader made it.
TEST_F(GridSurfacesTest, SubstitutedNumbers) {
  TGridSurfacesList L;
  // New records take the internal number. The translation to a file number happens in Save.
  L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(2, TGridCoordSys::gridCoordY, 1.2f));
  L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(5, TGridCoordSys::gridCoordZ, 1.2f));
  ASSERT_TRUE(L.Save(true));
  const TBytes Saved = ReadBinaryFile(File(TFiles::PcG));
  // The first record starts at 16 + 456 + 4 = 476, and internal number 2 is stored as 3.
  EXPECT_EQ(TBytes(Saved.begin() + 476, Saved.begin() + 480), I32(3));
  // The second record is 110 bytes further on. Surface 5 was made by the reader and keeps its user
  // number instead of becoming 6.
  EXPECT_EQ(TBytes(Saved.begin() + 586, Saved.begin() + 590), I32(2000000005));
  // The substitution applies to the file alone. Were the list changed too, the plain save below
  // would write the wrong surface.
  EXPECT_EQ(L.Get(0)->Data.SurfaceNumber, 2);
  ASSERT_TRUE(L.Save(false));
  const TBytes Plain = ReadBinaryFile(File(TFiles::PcG));
  EXPECT_EQ(TBytes(Plain.begin() + 476, Plain.begin() + 480), I32(103));
}

// The oldest files: settings, a count and user numbers; only floors and ceilings at least
// 0.1 m wide both ways become grid surfaces, horizontal, at the receiver height.
TEST_F(GridSurfacesTest, UntaggedFileGivesHorizontalSurfaces) {
  TGridResponseParams P;
  // Of the settings changed here, the receiver height alone is taken over. The other values differ
  // from the defaults so that the checks below can see them being reset.
  P.ReceiverHeight = 1.75;
  P.ExcluesiveSurfaces = false;
  P.HorizontalGrid = false;
  P.VerticalGridX = true;
  P.AutoScalingFirstBand = 0;
  P.AutoScalingLastBand = 3;
  P.DummyBytes[7] = 9;
  WriteBinaryFile(File(TFiles::PcG), ConcatBytes({ParamsBytes(P), I32(5), I32(101), I32(102),
                                                  I32(105), I32(999), I32(2000000005)}));
  TGridSurfacesList L;
  EXPECT_FALSE(L.FIsTelvo14Grid);
  // 101 and 2000000005 remain. 102 is a wall, 105 is 0.05 m wide and so below the 0.1 m limit, and
  // 999 is not in the room.
  EXPECT_EQ(Surfaces(L), (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(L.Get(1)->_tag, 1);
  EXPECT_EQ(L.Get(0)->Data.Coordsys, TGridCoordSys::gridCoordZ);
  // These files store no height per surface, so each item gets the receiver height from the
  // settings.
  EXPECT_EQ(L.Get(0)->Data.Height, 1.75f);
  EXPECT_EQ(L.Params.ReceiverHeight, 1.75);
  EXPECT_TRUE(L.Params.ExcluesiveSurfaces && L.Params.HorizontalGrid);
  EXPECT_FALSE(L.Params.VerticalGridX || L.Params.VerticalGridY);
  EXPECT_EQ(L.Params.DummyBytes[7], 0);
  EXPECT_EQ(L.Params.AutoScalingFirstBand, 1);
  EXPECT_EQ(L.Params.AutoScalingLastBand, 8);
  EXPECT_EQ(L.Params.AutoScalingMinPercentage, 5.0f);
  EXPECT_EQ(L.Params.AutoScalingMaxPercentage, 95.0f);
  EXPECT_TRUE(Rec->Texts().empty());
}

// A file shorter than its counts keeps the records it holds whole and is reported; a count the
// file cannot hold allocates nothing.
TEST_F(GridSurfacesTest, BrokenGridFilesAreReported) {
  // A name is a length in characters followed by two bytes for each. This block promises three
  // names and ends after the first, which must still be taken.
  const TBytes Names = ConcatBytes({I32(3), I32(5), {'S', 0, 't', 0, 'a', 0, 'g', 0, 'e', 0}});
  const struct {
    const char* Name;
    TBytes File;
    int Kept;
    const char* Group1;
  } Cases[] = {
      {"tag only", TagBytes, 0, "1"},
      {"cut settings", ConcatBytes({TagBytes, TBytes(100, 0)}), 0, "1"},
      {"count 3, one record", ConcatBytes({TagBytes, ParamsBytes({}), I32(3), RecordBytes(101, Z)}),
       1, "1"},
      {"huge count", ConcatBytes({TagBytes, ParamsBytes({}), I32(0x7FFFFFFF), RecordBytes(101, Z)}),
       1, "1"},
      {"negative count", ConcatBytes({TagBytes, ParamsBytes({}), I32(-1), RecordBytes(101, Z)}), 0,
       "1"},
      {"cut record", ConcatBytes({TagBytes, ParamsBytes({}), I32(1), TBytes(60, 0)}), 0, "1"},
      {"cut names", ConcatBytes({TagBytes, ParamsBytes({}), I32(1), RecordBytes(101, Z), Names}), 1,
       "Stage"},
      {"cut name count",
       ConcatBytes({TagBytes, ParamsBytes({}), I32(1), RecordBytes(101, Z), {3, 0}}), 1, "1"},
      {"old, cut numbers", ConcatBytes({ParamsBytes({}), I32(4), I32(101), I32(101)}), 2, "1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The recorder is shared by the loop, so it is emptied to let each case prove that it gives
    // exactly one message.
    Rec->Messages.clear();
    WriteBinaryFile(File(TFiles::PcG), C.File);
    TGridSurfacesList L;
    EXPECT_EQ(L.Count(), C.Kept);
    EXPECT_EQ(L.GetGroupString(1), C.Group1);
    EXPECT_EQ(Rec->Texts(),
              std::vector<std::string>{"Read beyond end of file: " + File(TFiles::PcG)});
    // Reading must leave a damaged file as it is. Writing back the shortened list would destroy
    // what may still be recovered.
    EXPECT_EQ(ReadBinaryFile(File(TFiles::PcG)), C.File);
  }
  // More names than groups: the first 50 are taken.
  Rec->Messages.clear();
  TBytes Many = ConcatBytes({TagBytes, ParamsBytes({}), I32(0), I32(52)});
  for (int I = 1; I <= 52; ++I)
    Many = ConcatBytes({Many, I32(1), {static_cast<uint8_t>('A' + I % 26), 0}});
  WriteBinaryFile(File(TFiles::PcG), Many);
  TGridSurfacesList L;
  // Name 50 is 'A' + 50 % 26 = 'A' + 24, which is Y. The two surplus names are ignored without a
  // message.
  EXPECT_EQ(L.GetGroupString(50), "Y");
  EXPECT_TRUE(Rec->Texts().empty());
}

// Tags stay with an item while positions shift on deletion, so the two must not be mixed up.
TEST_F(GridSurfacesTest, TagsAndItems) {
  TGridSurfacesList L;
  EXPECT_EQ(L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1)),
            0);
  EXPECT_EQ(L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(2, TGridCoordSys::gridCoordY, 1)),
            1);
  EXPECT_EQ(L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(1, TGridCoordSys::gridCoordX, 1)),
            2);
  // A tag that no item carries is not the first item.
  EXPECT_EQ(L.GetItemNumberForTaggedItem(7), GridTagNotFound);
  EXPECT_EQ(L.GetItemNumberForTaggedItem(2), 2);
  // Deleting an unknown tag must do nothing. If the look-up gave 0 for it, the first item would be
  // lost.
  L.DeleteTaggedItem(7);
  EXPECT_EQ(L.Count(), 3);
  L.DeleteTaggedItem(0);
  EXPECT_EQ(Surfaces(L), (std::vector<int32_t>{2, 1}));
  // Once the item with tag 0 is gone, tag 1 has moved from position 1 to position 0.
  EXPECT_EQ(L.GetItemNumberForTaggedItem(1), 0);
  // This look-up goes by surface number, not by tag: surface 1 is now at position 1, and surface 0
  // gives -1.
  EXPECT_EQ(L.GetItemNo(1), 1);
  EXPECT_EQ(L.GetItemNo(0), -1);
  // Tag 0 is free again but is not reused, so an old tag can never point to a newer item.
  EXPECT_EQ(L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1)),
            3);
  // A position outside the list is ignored by Delete and gives a null pointer from Get.
  L.Delete(5);
  EXPECT_EQ(L.Get(5), nullptr);
  EXPECT_EQ(L.Count(), 3);

  // Without a room nothing is written.
  RoomBaseName.clear();
  // The list still has three items, so the refusal comes from the missing room name and not from
  // an empty list.
  EXPECT_FALSE(L.Save(false));
  EXPECT_FALSE(std::filesystem::exists(".PcG"));
}

namespace {

// A list of two items with groups g set as given per item: "10" means item 0 in, item 1 out.
struct TGroupsFixture {
  TGridSurfacesList L;
  // No grid file exists in the tests that use this, so the list starts empty and the two items get
  // positions 0 and 1.
  TGroupsFixture() {
    L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1));
    L.AddtaggedRecord(TGridSurfacesList::NewGridRecord(1, TGridCoordSys::gridCoordZ, 1));
  }
  // Reads one character per item, so the text must have at least two.
  void Set(int G, const char* Flags) {
    for (int I = 0; I < 2; ++I) L.Get(I)->Data.Groups[G] = Flags[I] == '1';
  }
  std::string Flags(int G) const {
    std::string S;
    for (int I = 0; I < 2; ++I) S += L.Get(I)->Data.Groups[G] ? '1' : '0';
    return S;
  }
};

}  // namespace

// "Paste group column" gives the target the source's flags as they are.
TEST_F(GridSurfacesTest, GroupPasteAndToggle) {
  TGroupsFixture F;
  F.Set(1, "10");
  F.Set(2, "01");
  // The source comes first and the target second. Group 2 goes from 01 to 10; merging the flags
  // would have given 11.
  EXPECT_TRUE(F.L.CopyGroupOnOffs(1, 2));
  EXPECT_EQ(F.Flags(2), "10");
  EXPECT_EQ(F.Flags(1), "10");
  // Copying a group onto itself, or using a number outside 1 to 50, is refused and leaves the
  // flags alone.
  EXPECT_FALSE(F.L.CopyGroupOnOffs(1, 1));
  EXPECT_FALSE(F.L.CopyGroupOnOffs(0, 2));
  EXPECT_FALSE(F.L.CopyGroupOnOffs(1, 51));
  EXPECT_EQ(F.Flags(2), "10");
  // Each item's flag is inverted on its own: 10 becomes 01.
  F.L.ToggleGroupOnOff(2);
  EXPECT_EQ(F.Flags(2), "01");
  F.L.ToggleGroupOnOff(0);
  F.L.ToggleGroupOnOff(51);
}

TEST_F(GridSurfacesTest, RemoveAndCloneGroups) {
  {
    TGroupsFixture F;
    F.Set(3, "11");
    F.Set(4, "10");
    F.Set(50, "01");
    // The groups above move down by one: the flags of 4 land in 3, those of 50 in 49, and 50 is
    // left with no items.
    EXPECT_EQ(F.L.RemoveGroup(3), 1);
    // Default names do not travel with the flags, so each group is still called by its own number.
    for (int G = 1; G <= 50; ++G) EXPECT_EQ(F.L.GetGroupString(G), std::to_string(G));
    EXPECT_EQ(F.Flags(3), "10");
    EXPECT_EQ(F.Flags(49), "01");
    EXPECT_EQ(F.Flags(50), "00");
    F.L.SetGroupString(4, "Stage");
    F.L.SetGroupString(6, "Balcony");
    // Names given by the user do move: Stage goes from 4 to 3 and Balcony from 6 to 5. Group 5 had
    // its default name, so in place 4 it becomes 4.
    EXPECT_EQ(F.L.RemoveGroup(3), 1);
    EXPECT_EQ(F.L.GetGroupString(3), "Stage");
    EXPECT_EQ(F.L.GetGroupString(4), "4");
    EXPECT_EQ(F.L.GetGroupString(5), "Balcony");
    EXPECT_EQ(F.L.RemoveGroup(0), 0);
    EXPECT_EQ(F.L.RemoveGroup(51), 0);
    EXPECT_EQ(F.L.RemoveGroup(50), 1);
    EXPECT_EQ(F.L.GetGroupString(50), "50");
  }
  {
    TGroupsFixture F;
    F.Set(49, "01");
    F.Set(50, "10");
    // The clone goes in right after its source and pushes the later groups up. The old group 50
    // falls off the end, so its flags 10 are replaced by 01.
    EXPECT_EQ(F.L.CreateCloneOfGroup(49), 1);
    EXPECT_EQ(F.Flags(50), "01");
    EXPECT_EQ(F.L.GetGroupString(50), "49#2");
    EXPECT_EQ(F.L.GetGroupString(49), "49#1");
    // The last group has no place after it, so it cannot be cloned.
    EXPECT_EQ(F.L.CreateCloneOfGroup(50), 0);
    EXPECT_EQ(F.L.CreateCloneOfGroup(0), 0);
  }
  {
    TGroupsFixture F;
    F.Set(2, "10");
    F.Set(3, "01");
    F.L.SetGroupString(3, "Stage");
    // Group 3 moves to 4 with its flags 01 and its name Stage, and the copy of group 2 takes its
    // place. The default name of the old group 4 turns into 5.
    EXPECT_EQ(F.L.CreateCloneOfGroup(2), 1);
    EXPECT_EQ(F.L.GetGroupString(2), "2#1");
    EXPECT_EQ(F.L.GetGroupString(3), "2#2");
    EXPECT_EQ(F.L.GetGroupString(4), "Stage");
    EXPECT_EQ(F.L.GetGroupString(5), "5");
    EXPECT_EQ(F.Flags(3), "10");
    EXPECT_EQ(F.Flags(4), "01");
  }
}

// ---- reflectors and the surface look-ups -------------------------------------------------------

TEST_F(GridSurfacesTest, ReflectorFileDropsLostSurfacesAtOnce) {
  const TBytes Stored = {0x03, 0x00, 0x00, 0x00, 0x65, 0x00, 0x00, 0x00,   // 3, 101
                         0xE7, 0x03, 0x00, 0x00, 0x67, 0x00, 0x00, 0x00};  // 999, 103
  WriteBinaryFile(File(TFiles::PcL), Stored);
  TReflectorSurfacesList L;
  EXPECT_EQ(L.Items(), (std::vector<int32_t>{0, 2}));
  // The constructor has already rewritten the file: the count falls from 3 to 2 and the numbers
  // are still user numbers.
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcL)), ConcatBytes({I32(2), I32(101), I32(103)}));
  ASSERT_TRUE(L.Save(true));
  // Internal numbers 0 and 2 are stored as 1 and 3.
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcL)), ConcatBytes({I32(2), I32(1), I32(3)}));
  L.Add(5);
  ASSERT_TRUE(L.Save(true));
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcL)),
            ConcatBytes({I32(3), I32(1), I32(3), I32(2000000005)}));
  L.Clear();
  ASSERT_TRUE(L.Save(false));
  EXPECT_FALSE(FileOfKindExists(TFiles::PcL, 0));
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(GridSurfacesTest, BrokenReflectorFileIsKept) {
  // In turn: a count cut in half, a count of 5 with two numbers, a huge count and a negative one.
  for (const TBytes& Broken :
       {TBytes{0x05, 0x00}, ConcatBytes({I32(5), I32(101), I32(103)}),
        ConcatBytes({I32(0x7FFFFFFF), I32(101)}), ConcatBytes({I32(-3), I32(101)})}) {
    Rec->Messages.clear();
    WriteBinaryFile(File(TFiles::PcL), Broken);
    TReflectorSurfacesList L;
    EXPECT_LE(L.Count(), 2);
    EXPECT_EQ(Rec->Texts(),
              std::vector<std::string>{"Read beyond end of file: " + File(TFiles::PcL)});
    // A list shortened by damage must not trigger the rewrite that lost surfaces do, or the rest
    // of the file would be gone.
    EXPECT_EQ(ReadBinaryFile(File(TFiles::PcL)), Broken);
  }
}

TEST_F(GridSurfacesTest, SurfaceLookUps) {
  TSomeTelvoSurfList L;
  // Surface 3 is left out, so position 3 holds surface 4. That keeps positions and surface numbers
  // apart in the checks below.
  for (int32_t S : {0, 1, 2, 4}) L.Add(S);  // Floor, North wall, south WALL, Stage 2
  // The user number is set right-aligned in six columns, then a space and the name.
  EXPECT_EQ(L.GetString(0), "   101 Floor");
  EXPECT_EQ(L.GetString(3), "   105 Stage 2");

  // The first argument is the current position, which comes back when the number is not found.
  EXPECT_EQ(L.GetItemNumberOfUserNumber(3, 103), 2);
  EXPECT_EQ(L.GetItemNumberOfUserNumber(3, 104), 3);  // not in the list
  EXPECT_EQ(L.GetItemNumberOfUserNumber(1, 777), 1);  // not in the room

  const struct {
    int32_t Current;
    const char* Pattern;
    int32_t Found;
  } Cases[] = {
      {0, "wall", 1},     {1, "wall", 2},   {2, "wall", 1},  {3, "WALL$", 1},
      {0, "\\d", 3},      {3, "\\d", 3},    {0, "^s", 2},    {0, "x*", 0},
      {2, "fl(oo)?r", 0}, {-1, "floor", 0}, {9, "stage", 3}, {0, "nothing", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Pattern) + " from " + std::to_string(C.Current));
    EXPECT_EQ(L.FindNextNumberThisString(C.Current, C.Pattern), C.Found);
  }
  EXPECT_TRUE(Rec->Texts().empty());

  // A pattern that does not compile is reported and finds nothing.
  EXPECT_EQ(L.FindNextNumberThisString(2, "(wall"), 2);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  // Just the start of the message is compared. The text after the pattern is left open.
  EXPECT_EQ(Rec->Texts()[0].rfind(
                "The search text is not a valid regular expression:\r\n(wall\r\n", 0),
            0u);

  EXPECT_TRUE(L.RemoveNumberFromList(2));
  // The argument is a surface number. Position 2 is still filled, now by surface 4, yet the second
  // call finds nothing to remove.
  EXPECT_FALSE(L.RemoveNumberFromList(2));
  EXPECT_EQ(L.Items(), (std::vector<int32_t>{0, 1, 4}));
}

// The two look-ups that ask first: the surface number, and the name pattern whose text is kept
// whichever button closed the question.
TEST_F(GridSurfacesTest, LookUpsAskTheUser) {
  TSomeTelvoSurfList L;
  for (int32_t S : {0, 1, 2, 4}) L.Add(S);  // Floor, North wall, south WALL, Stage 2

  // Each answer is whether the question was confirmed and the text typed. They are used up in this
  // order, one per question.
  Rec->InputAnswers = {{true, "103"}, {true, "104"}, {false, "101"}};
  EXPECT_EQ(L.GetItemNumber(3), 2);
  EXPECT_EQ(L.GetItemNumber(3), 3);  // not in the list
  // Cancelling gives 0 and not the current position 3, unlike a number that is not found.
  EXPECT_EQ(L.GetItemNumber(3), 0);  // cancelled
  ASSERT_EQ(Rec->Inputs.size(), 3u);
  EXPECT_EQ(Rec->Inputs[0].Caption, "Goto surface number");
  EXPECT_TRUE(Rec->Inputs[0].Integer);
  EXPECT_EQ(Rec->Inputs[0].Value, "0");

  Rec->Inputs.clear();
  std::string Search = "floor";
  Rec->InputAnswers = {{true, "wall"}, {false, "st\\w+"}, {true, ""}};
  // The text goes in as the proposal and comes back as typed, so the caller has to keep it between
  // calls.
  EXPECT_EQ(L.GetNextNumberThisString(1, Search), 2);
  EXPECT_EQ(Search, "wall");
  // This question was cancelled, yet its text is still searched for: from 0 the pattern first fits
  // Stage 2 at position 3.
  EXPECT_EQ(L.GetNextNumberThisString(0, Search), 3);
  EXPECT_EQ(Search, "st\\w+");
  EXPECT_EQ(L.GetNextNumberThisString(2, Search), 2);  // an empty text finds nothing
  EXPECT_EQ(Search, "");
  ASSERT_EQ(Rec->Inputs.size(), 3u);
  EXPECT_EQ(Rec->Inputs[0].Caption, "Surface name to search for (or a part of it)");
  EXPECT_EQ(Rec->Inputs[0].Value, "floor");
  EXPECT_EQ(Rec->Inputs[0].MaxLength, 255);
  EXPECT_FALSE(Rec->Inputs[0].Integer);
  // The second question proposes the text kept from the first.
  EXPECT_EQ(Rec->Inputs[1].Value, "wall");
  EXPECT_TRUE(Rec->Texts().empty());
}
