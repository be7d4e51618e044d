// The room exports: the two corner-and-plane texts of the other room-acoustics program, the DXF
// drawing and the VRML world, on a small room built by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "geometry/RoomExports.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {
namespace {

// Three walls: a quadrilateral, a pentagon and a triangle, with RoomBoxMin (1, 2, 3).
class ExportRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    // Corners are stored relative to this point, and the DXF, CAD and GEO exports add it back: the
    // stored (0, 0, 0) comes out as (1, 2, 3). Three different values make a swapped axis show in
    // the expected lines.
    Model.Data().RoomBoxMin = TPt3D(1, 2, 3);
    Model.Data().HalfExtent = {2, 3, 1.5f};
    const std::vector<TSPt3D> Points = {{0, 0, 0},  {4, 0, 0},  {4, 6, 0}, {0, 6, 0},
                                        {2, 7, 0},  {0, 0, 3},  {4, 0, 3}, {0.5f, 1.25f, 3}};
    Corners.assign(Points.begin(), Points.end());
    Model.Data().LastCornerIndex = static_cast<int32_t>(Points.size()) - 1;
    SizeWallArrays(3);
    Model.Data().LastWallIndex = 2;
    WallCornerNumbers = {{0, 1, 2, 3}, {0, 1, 2, 4, 3}, {5, 6, 7}};
    // Names are matched to walls by the order they are added, so these calls must follow
    // WallCornerNumbers. The user number 7 differs from its wall's position, 2, which lets the
    // tests tell the two numberings apart.
    AddSurface("Floor", 1);
    AddSurface("door: left/right", 7);
    AddSurface("  roof  ", 3);
  }
  void AddSurface(const std::string& Name, int32_t User) {
    ASSERT_TRUE(SurfaceStringHash->AddStringAndUserAndLayerNumber(Name, User, 0));
  }
  // Two materials: 1 fully reflective, 2 fully absorbing.
  void GiveMaterials() {
    Model.Data().AllWallsHaveMaterials = true;
    Model.Data().MaterialRowCount = 2;
    MaterialAbsorption.assign(2, TSFreqArr{});
    // Bands are indexed from 1 but the material rows from 0: material number 2 in WallMaterials
    // means row 1 here.
    for (int B = 1; B <= 8; ++B) MaterialAbsorption[1][B] = 1;
    WallMaterials = {1, 2, 1};
    WallScattering = {0.05f, 0.3f, 0.1f};
    WallTransparencies = {0, 0.25f, 0};
  }
  // The separator is state outside the fixture, so a test that chose the comma would otherwise
  // change the numbers written in the next one.
  void TearDown() override { SetDecimalSeparator('.'); }

  TRoomModel Model;
  TTempFolder Dir{"telvo-export"};
  TMessageRecorder::Scope Rec;
};

// Splits at CR LF pairs. A closing pair adds no empty last entry, while empty lines in between are
// kept, so the fixed line indices in the tests count them. A lone CR or LF stays inside its line.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  size_t At = 0;
  while (At < Text.size()) {
    const size_t End = Text.find("\r\n", At);
    if (End == std::string::npos) {
      Out.push_back(Text.substr(At));
      break;
    }
    Out.push_back(Text.substr(At, End - At));
    At = End + 2;
  }
  return Out;
}

// The values that follow group code Code in a DXF text read as a DXF reader splits it.
std::vector<std::string> GroupValues(const std::vector<std::string>& L, const std::string& Code) {
  std::vector<std::string> Values;
  // Compares at even positions, where the codes stand, so a value that looks like a code, such as
  // colour 0, is not taken for one. The bound leaves out an unpaired last line.
  for (size_t I = 0; I + 1 < L.size(); I += 2)
    if (L[I] == Code) Values.push_back(L[I + 1]);
  return Values;
}

TEST(DxfSafeLayer, NamesAreCleanedForCadPrograms) {
  struct Case {
    std::string In, Out;
    int Replaced;
  };
  // Outer blanks and control characters are trimmed, inner blanks become underscores and ASCII
  // letters are raised; none of this counts as a replacement. Only characters turned into # do:
  // the colon and the slash in the first name give 2. A name with nothing left becomes layer 0,
  // and the cut is at 255 characters.
  const Case Cases[] = {{"door: left/right", "DOOR#_LEFT#RIGHT", 2},
                        {"  \t", "0", 0},
                        {"\x01 Wall \x1F", "WALL", 0},
                        {"a\"b'c*d,e<f=g>h?i\\j|k", "A#B#C#D#E#F#G#H#I#J#K", 10},
                        {"Sal\xC3\xA9 2", "SAL\xC3\xA9_2", 0},
                        {std::string(300, 'x'), std::string(255, 'X'), 0}};
  for (const Case& C : Cases) {
    int Replaced = 0;
    EXPECT_EQ(DxfSafeLayerName(C.In, Replaced), C.Out) << C.In;
    EXPECT_EQ(Replaced, C.Replaced) << C.In;
  }
}

TEST_F(ExportRoom, DxfHasOneLinePerCodeAndValueAndPointNumbers) {
  // A comma is set up on purpose: the DXF numbers must keep their point whatever the separator is.
  SetDecimalSeparator(',');
  const std::string File = Dir / "Room.DXF";
  const TDxfExportSummary S = WriteRoomDxfFile(File);
  EXPECT_EQ(S.PolylineCount, 1);
  // The door name is written on six records, yet its two replaced characters are counted once.
  EXPECT_EQ(S.ReplacedCharacters, 2);
  const std::string Text = ReadTextFile(File);
  // A doubled CR would appear if text that already has CR LF ends went through a stream that
  // translates line ends again.
  EXPECT_EQ(Text.find('\r' + std::string("\r")), std::string::npos);
  EXPECT_EQ(Text.find(','), std::string::npos) << "numbers carry a point";
  const std::vector<std::string> L = Lines(Text);
  ASSERT_GE(L.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(L.begin(), L.begin() + 12),
            (std::vector<std::string>{"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009",
                                      "9", "$INSUNITS", "70", "6"}));
  EXPECT_EQ(std::vector<std::string>(L.end() - 4, L.end()),
            (std::vector<std::string>{"0", "ENDSEC", "0", "EOF"}));
  // Checked on the raw text, because Lines gives the same result with or without the last line
  // end.
  EXPECT_EQ(Text.substr(Text.size() - 8), "0\r\nEOF\r\n");
  EXPECT_EQ(GroupValues(L, "0"),
            (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "3DFACE", "POLYLINE",
                                      "VERTEX", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND",
                                      "3DFACE", "ENDSEC", "EOF"}));
  // The pentagon accounts for six of these entries, one for the POLYLINE and five for its VERTEX
  // records; SEQEND carries no layer.
  EXPECT_EQ(GroupValues(L, "8"),
            (std::vector<std::string>{"FLOOR", "DOOR#_LEFT#RIGHT", "DOOR#_LEFT#RIGHT",
                                      "DOOR#_LEFT#RIGHT", "DOOR#_LEFT#RIGHT", "DOOR#_LEFT#RIGHT",
                                      "DOOR#_LEFT#RIGHT", "ROOF"}));
  EXPECT_EQ(GroupValues(L, "71"), std::vector<std::string>{"5"});
  // Without materials every entity takes the layer's colour.
  EXPECT_EQ(GroupValues(L, "62"), (std::vector<std::string>{"256", "256", "256"}));
  // The triangle repeats its third corner (0.5, 1.25, 3) + (1, 2, 3) as the fourth.
  EXPECT_EQ(GroupValues(L, "12").back(), "1.50000");
  EXPECT_EQ(GroupValues(L, "13").back(), "1.50000");
  EXPECT_EQ(GroupValues(L, "23").back(), "3.25000");
  EXPECT_EQ(GroupValues(L, "33").back(), "6.00000");
  // The quadrilateral's four corners in user coordinates.
  EXPECT_EQ(GroupValues(L, "13").front(), "1.00000");
  // Stored corner (0, 6, 0) plus (1, 2, 3) is (1, 8, 3), the fourth corner of the floor.
  EXPECT_EQ(GroupValues(L, "23").front(), "8.00000");
  EXPECT_EQ(DxfExportMessage("/r/Room.DXF", S),
            "/r/Room.DXF has been created.\n\r\n\rThis geometry contained 1 surfaces with more "
            "than 4 points each.\n\r  - the surfaces defined from more than 4 point were exported "
            "as closed 3D POLYLINE's\n\r  - to make these surfaces respond to the HIDE and RENDER "
            "command, use the REGION command from within the CAD program.\n\rNote! Surface names "
            "has been corrected for compatibility with AutoCAD - characters [\t<>/\\\":?*|,='  ] "
            "replaced with #.");
  // With nothing counted in the summary, both the polyline part and the note on names are left
  // out.
  EXPECT_EQ(DxfExportMessage("R.DXF", {}), "R.DXF has been created.\n\r");
}

TEST_F(ExportRoom, DxfColoursFollowTheMaterials) {
  GiveMaterials();
  // Must come after GiveMaterials, which sets this list too. The material number serves as the
  // colour: 1 stays 1 and 0 stays 0, but 300 falls back to 256, the layer's colour.
  WallMaterials = {1, 300, 0};
  WriteRoomDxfFile(Dir / "R.DXF");
  const std::vector<std::string> L = Lines(ReadTextFile(Dir / "R.DXF"));
  EXPECT_EQ(GroupValues(L, "62"), (std::vector<std::string>{"1", "256", "0"}));
}

TEST_F(ExportRoom, CadFileNegatesYAndKeepsTheSetUpSeparator) {
  SetDecimalSeparator(',');
  // The list separator is passed in and must differ from the decimal comma, or the fields could
  // not be told apart.
  WriteRoomCadFile(Dir / "Room.CAD", u';');
  const std::vector<std::string> L = Lines(ReadTextFile(Dir / "Room.CAD"));
  ASSERT_GE(L.size(), 30u);
  EXPECT_EQ(L[0], "Geometry exported from Telvo.");
  EXPECT_EQ(L[5], "%CORNERS");
  // The order is number, -y, x, z: user corner (1, 2, 3) becomes -2, 1, 3.
  EXPECT_EQ(L[7], "1;-2,00000;1,00000;3,00000");
  EXPECT_EQ(L[14], "8;-3,25000;1,50000;6,00000");
  EXPECT_EQ(L[15], "%PLANES");
  EXPECT_EQ(L[17], "1;Floor");
  EXPECT_EQ(L[18], "1;2;3;4;");
  EXPECT_EQ(L[20], "2;door: left/right");
  // Corner numbers count from 1 in wall order, so the stored 0, 1, 2, 4, 3 is written as 1, 2, 3,
  // 5, 4.
  EXPECT_EQ(L[21], "1;2;3;5;4;");
  EXPECT_EQ(L[23], "3;roof");
  EXPECT_EQ(std::vector<std::string>(L.end() - 5, L.end()),
            (std::vector<std::string>{"", "", "%SOURCES", "", "%EOF"}));
}

TEST_F(ExportRoom, GeoWithoutMaterialsUsesTheDummy) {
  WriteRoomGeoFile(Dir / "Room.geo", u',');
  const std::vector<std::string> L = Lines(ReadTextFile(Dir / "Room.geo"));
  EXPECT_EQ(L[8], "ABS DummyMaterial = <50 50 50 50 50 50> L <10 10 10 10 10 10>");
  EXPECT_EQ(L[10], "CORNERS");
  EXPECT_EQ(L[12], "1\t-2.00000,1.00000,3.00000");
  EXPECT_EQ(L[20], "PLANES");
  // Surface 1 is number 1: no suffix; the others carry their own numbers.
  EXPECT_EQ(L[22], "[1\tFloor\t/\t1\t2\t3\t4\t/\tDummyMaterial]");
  // The suffix appears where the user number differs from the position: the second surface has
  // number 7, while the third has number 3 and needs none.
  EXPECT_EQ(L[24], "[2\tdoor: left/right\t/\t1\t2\t3\t5\t4\t/\tDummyMaterial];TelvoSurfNo:7");
  EXPECT_EQ(L[26], "[3\troof\t/\t6\t7\t8\t/\tDummyMaterial]");
}

TEST_F(ExportRoom, GeoWithMaterialsWritesSixBandsInPercent) {
  GiveMaterials();
  // Index 2 is the first of the six bands written, so 0.125 shows up as 12,500 in the first
  // column; the last one is index 7.
  MaterialAbsorption[0][2] = 0.125f;
  MaterialAbsorption[0][8] = 0.9f;  // 8000 Hz is not written
  SetDecimalSeparator(',');
  WriteRoomGeoFile(Dir / "Room.geo", u';');
  const std::vector<std::string> L = Lines(ReadTextFile(Dir / "Room.geo"));
  EXPECT_EQ(L[8], "ABS\tTelvoMat1\t=\t<12,500\t0,000\t0,000\t0,000\t0,000\t0,000\t>\tL\t<\t10\t10\t10\t10\t10\t10>");
  EXPECT_EQ(L[9], "ABS\tTelvoMat2\t=\t<100,000\t100,000\t100,000\t100,000\t100,000\t100,000\t>\tL\t<\t10\t10\t10\t10\t10\t10>");
  EXPECT_EQ(L[13], "1\t-2,00000;1,00000;3,00000");
  // Two ABS lines instead of the single dummy push what follows down by one, from index 24 to 25.
  EXPECT_EQ(L[25], "[2\tdoor: left/right\t/\t1\t2\t3\t5\t4\t/\tTelvoMat2];TelvoSurfNo:7");
}

TEST_F(ExportRoom, ExportsAreAnsiText) {
  SurfaceStringHash->Clear();
  AddSurface("Salle \xC3\xA9t\xC3\xA9", 1);
  AddSurface("b", 2);
  AddSurface("c", 3);
  WriteRoomCadFile(Dir / "R.CAD", u';');
  EXPECT_NE(ReadTextFile(Dir / "R.CAD").find("1;Salle \xE9t\xE9\r\n"), std::string::npos);
}

TEST_F(ExportRoom, VrmlColoursIndicesAndPointNumbers) {
  GiveMaterials();
  SetDecimalSeparator(',');
  ASSERT_TRUE(ExportRoomToVRML(Dir / "Room.wrl"));
  const std::string Text = ReadTextFile(Dir / "Room.wrl");
  EXPECT_EQ(Text.find(','), Text.find(",\r\n")) << "only the point lines end in commas";
  const std::vector<std::string> L = Lines(Text);
  EXPECT_EQ(L[0], "#VRML V2.0 utf8");
  // The axes are turned to y, z, x: the half extent (2, 3, 1.5) gives 3, 1.5, 2. The translation
  // below is twice that, with x negated.
  EXPECT_EQ(L[4], "position 3.00 1.50 2.00");
  EXPECT_EQ(L[10], "location 3.00 1.50 2.00");
  EXPECT_EQ(L[17], "translation 6.00 3.00 -4.00");
  const auto Count = [&L](const std::string& S) {
    return std::count(L.begin(), L.end(), S);
  };
  // Each wall has its own point list, so indices restart at 0 and follow the wall's order; -1
  // closes the face.
  EXPECT_EQ(Count("coordIndex [0 1 2 3 -1 ]"), 1);
  EXPECT_EQ(Count("coordIndex [0 1 2 3 4 -1 ]"), 1);
  EXPECT_EQ(Count("coordIndex [0 1 2 -1 ]"), 1);
  // No absorption gives white and full absorption black; two walls have material 1 and one has
  // material 2.
  EXPECT_EQ(Count("1.00 1.00 1.00 "), 2);
  EXPECT_EQ(Count("0.00 0.00 0.00 "), 1);
  // One minus the scattering: 1 - 0.05 for the first wall.
  EXPECT_EQ(Count("shininess 0.95"), 1);
  EXPECT_EQ(Count("transparency 0.25"), 1);
  EXPECT_EQ(Count("0.000\t0.000\t0.000,"), 2);
  EXPECT_EQ(Count("6.000\t0.000\t0.000 ]}"), 2);
  // Brackets balance.
  EXPECT_EQ(Count("Transform{"), 5);
  EXPECT_EQ(Count("children [ "), 5);
  // The fifth closing bracket carries a comment and is checked below.
  EXPECT_EQ(Count("]"), 4);
  EXPECT_EQ(L[L.size() - 2], "] # end of children for world");
  EXPECT_EQ(L.back(), "} # end of transform");
}

TEST_F(ExportRoom, VrmlGreyForEqualAbsorptionAndRefusedWithoutMaterials) {
  EXPECT_FALSE(ExportRoomToVRML(Dir / "None.wrl"));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Materials has not been assigned to all surfaces - can not create VRML file"});
  EXPECT_FALSE(std::filesystem::exists(Dir / "None.wrl"));
  GiveMaterials();
  // Both materials now absorb the same, so there is no range to place a wall in and the middle
  // value 0.50 is expected, not 1 - 0.3.
  for (int B = 1; B <= 8; ++B) MaterialAbsorption[0][B] = MaterialAbsorption[1][B] = 0.3f;
  WallMaterials = {1, 2, 0};  // a transparent wall is not drawn
  ASSERT_TRUE(ExportRoomToVRML(Dir / "Grey.wrl"));
  const std::vector<std::string> L = Lines(ReadTextFile(Dir / "Grey.wrl"));
  EXPECT_EQ(std::count(L.begin(), L.end(), "0.50 0.50 0.50 "), 2);
  EXPECT_EQ(std::count(L.begin(), L.end(), "Shape {"), 2);
}

}  // namespace
}  // namespace telvo::testing
