// The extrusion into geometry text: the worked room line by line in its variants, layer colours
// and order, the clean-up of surfaces, characters that Telvo's reader would misread, and the
// hand-over's geometry file and command line.

#include "formvale/GeometryExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <sys/stat.h>

#include "formvale/tests/TestModels.h"
#include "platform/Folders.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

using testing::MakeSurface;
using testing::WorkedExample;

// Builds small models, exports them with ExportGeometryText and compares the result, either as
// whole lines split by this helper or as fragments searched for in the raw text. WorkedText is the
// reference for a room of 4 by 3 and height 2.5, and variants of that room are compared with parts
// of it. Exporting reorders the surfaces of the model passed in, so a test that looks at the model
// afterwards sees them sorted by layer. The last tests hand text to HandOverToTelvo with a
// callback that only records the start, and drive THandOverGate with made-up times.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> R;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    const std::size_t End = Text.find("\r\n", Pos);
    if (End == std::string::npos) {
      // A tail without its line ending is marked, so that it cannot equal an expected line; text
      // that ends in CR LF adds no empty last entry.
      R.push_back(Text.substr(Pos) + "<no CR LF>");
      break;
    }
    R.push_back(Text.substr(Pos, End - Pos));
    Pos = End + 2;
  }
  return R;
}

// Points 1 to 4 are the bottom and 5 to 8 the same corners at the top, 4 numbers higher. Surface 1
// is the bottom, 2 to 5 are the walls and 6 is the top. The wall from corner 2 to 3 is therefore 2
// 3 7 6, and the last wall wraps round to the first corner: 4 1 5 8.
const std::vector<std::string> WorkedText = {
    "BlockBegin\t Modelling plane: XY",
    "BlockBegin point section",
    "NumbOffSet\tAuto",
    "Pt\t1\t0\t0\t0", "Pt\t2\t4\t0\t0", "Pt\t3\t4\t3\t0", "Pt\t4\t0\t3\t0",
    "Pt\t5\t0\t0\t2.5", "Pt\t6\t4\t0\t2.5", "Pt\t7\t4\t3\t2.5", "Pt\t8\t0\t3\t2.5",
    "BlockEnd Point section",
    "",
    "BlockBegin surface section",
    "BlockBegin layer 0 Blue layer",
    "Layer\t\"0 Blue layer\"\tBlue",
    "Surf\t1\tRoom", "\t1\t2\t3\t4",
    "Surf\t2\tRoom", "\t1\t2\t6\t5",
    "Surf\t3\tRoom", "\t2\t3\t7\t6",
    "Surf\t4\tRoom", "\t3\t4\t8\t7",
    "Surf\t5\tRoom", "\t4\t1\t5\t8",
    "Surf\t6\tRoom", "\t5\t6\t7\t8",
    "BlockEnd layer 0 Blue layer",
    "",
    "BlockEnd surface section",
    "BlockEnd Modelling plane: XY",
};

TEST(GeometryExportTest, TheWorkedRoomLineByLine) {
  TExtrusionModel M = WorkedExample();
  EXPECT_EQ(Lines(ExportGeometryText(M, {})), WorkedText);
}

TEST(GeometryExportTest, MPtAndAUnit) {
  TExtrusionModel M = WorkedExample();
  TExportOptions O;
  O.MPt = true;
  // The unit adds a line at the top but scales nothing: the room's 4, 3 and 2.5 stay as they are.
  O.UnitIndex = 1;
  const auto L = Lines(ExportGeometryText(M, O));
  // With MPt an "=" repeats the previous point's coordinate: point 3 (4, 3, 0) follows point 2 (4,
  // 0, 0), so only its y is written out.
  const std::vector<std::string> Head = {
      "Unit\tcentimetres", "BlockBegin\t Modelling plane: XY", "BlockBegin point section",
      "NumbOffSet\tAuto", "MPt\t1\t8", ";1", "\t0\t0\t0", ";2", "\t4\t\t=\t=", ";3", "\t=\t3\t\t=",
      ";4", "\t0\t\t=\t=", ";5", "\t=\t0\t\t2.5", ";6", "\t4\t\t=\t=", ";7", "\t=\t3\t\t=", ";8",
      "\t0\t\t=\t=", "BlockEnd Point section"};
  ASSERT_GE(L.size(), Head.size());
  EXPECT_EQ(std::vector<std::string>(L.begin(), L.begin() + static_cast<long>(Head.size())), Head);
  // Entry 12 of WorkedText is the empty line after the point section; from there on neither option
  // changes the text.
  EXPECT_EQ(std::vector<std::string>(L.begin() + static_cast<long>(Head.size()), L.end()),
            std::vector<std::string>(WorkedText.begin() + 12, WorkedText.end()));
}

TEST(GeometryExportTest, MSurfCountsTheSurfacesOfEachCopy) {
  TExtrusionModel M = WorkedExample();
  M.UseLayers = false;
  // Without the top, and without the wall that starts at the third corner (3 4 8 7), four of the
  // six surfaces are left, which is the count after MSurf.
  M.Surfaces[0].Properties.Top = 0;
  M.Surfaces[0].Points[2].ExtrusionSurface = 0;
  TExportOptions O;
  O.MSurf = true;
  const auto L = Lines(ExportGeometryText(M, O));
  const std::vector<std::string> Surfaces = {"MSurf\t1\t4\tRoom", "\t1\t2\t3\t4", "\t1\t2\t6\t5",
                                             "\t2\t3\t7\t6", "\t4\t1\t5\t8"};
  const auto At = std::find(L.begin(), L.end(), Surfaces[0]);
  ASSERT_NE(At, L.end());
  EXPECT_EQ(std::vector<std::string>(At, At + 5), Surfaces);
  EXPECT_EQ(*(At + 5), "BlockEnd layer 0 Blue layer");
}

TEST(GeometryExportTest, CustomColoursAreFractionsAndLayersComeSorted) {
  TExtrusionModel M = WorkedExample();
  M.AddDefaultLayer();
  // Red is in the lowest byte. Each part is divided by 255, so 128 becomes 0.502, while layer 0
  // keeps its colour name.
  M.Layers[1].Info.Color = 0x0080FF;  // red 255, green 128, blue 0
  M.Layers[1].Name = "Hall {stage";
  M.Surfaces[0].Properties.LayerNo = 1;
  M.Surfaces[0].Description = "Wall; \"north\"";
  // Added last but sorted first, since it is on layer 0. It is flat and gives one surface, so the
  // wall's numbering goes on at 2.
  M.Surfaces.push_back(MakeSurface("Floor", {{0, 0}, {1, 0}, {1, 1}}));
  const std::string T = ExportGeometryText(M, {});
  EXPECT_EQ(M.Surfaces[0].Description, "Floor");  // the layer 0 surface first
  EXPECT_EQ(M.Surfaces[1].Description, "Wall; \"north\"");  // the model keeps what was typed
  EXPECT_NE(T.find("BlockEnd layer 0 Blue layer\r\n\r\nBlockBegin layer 1 Hall _stage\r\n"
                   "Layer\t\"1 Hall _stage\"\t1\t0.502\t0\r\nSurf\t2\tWall_ _north_\r\n"),
            std::string::npos)
      << T;
  EXPECT_EQ(T.find('{'), std::string::npos);
}

TEST(GeometryExportTest, CleanUpOfSurfaces) {
  const auto Clean = [](TSurface S) {
    TExtrusionModel M;
    M.Surfaces = {std::move(S)};
    CleanSurfaces(M);
    std::ostringstream Out;
    for (const TSurface& R : M.Surfaces)
      for (const TPt2D& P : R.Points) Out << "(" << P.x << "," << P.y << ")";
    // "gone" means that the surface itself was removed; an empty string means that it was kept
    // without points, as in the NoPoints case.
    return M.Surfaces.empty() ? std::string("gone") : Out.str();
  };
  TSurface Square = MakeSurface("S", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}});
  // The flag of a point belongs to the edge that starts there. Dropping (2,0) would join an edge
  // without a wall to one with a wall, so the point must stay, whichever of the two edges has its
  // flag cleared.
  TSurface OpenFlag = Square;
  OpenFlag.Points[0].ExtrusionSurface = 0;
  TSurface OpenFlag2 = Square;
  OpenFlag2.Points[1].ExtrusionSurface = 0;
  // Clean-up of one fault can lead to another: without the tip (6,6) the spike leaves two equal
  // neighbours (4,4), of which one goes, and two equal points shrink to a single point, which is
  // removed like a snap point.
  const struct {
    const char* Name;
    TSurface S;
    std::string Expected;
  } Cases[] = {
      {"MidEdgePoint", Square, "(0,0)(4,0)(4,4)(0,4)"},
      {"MidEdgePointFlagBefore", OpenFlag, "(0,0)(2,0)(4,0)(4,4)(0,4)"},
      {"MidEdgePointOwnFlag", OpenFlag2, "(0,0)(2,0)(4,0)(4,4)(0,4)"},
      {"Spike", MakeSurface("S", {{0, 0}, {4, 0}, {4, 4}, {6, 6}, {4, 4}, {0, 4}}), "(0,0)(4,0)(4,4)(0,4)"},
      {"EqualNeighbours", MakeSurface("S", {{0, 0}, {0, 0}, {4, 0}, {4, 4}}), "(0,0)(4,0)(4,4)"},
      {"SnapPoint", MakeSurface("S", {{1, 1}}), "gone"},
      {"TwoEqualPoints", MakeSurface("S", {{1, 1}, {1, 1}}), "gone"},
      {"TwoPoints", MakeSurface("S", {{1, 1}, {2, 1}}), "(1,1)(2,1)"},
      {"NoPoints", MakeSurface("S", {}), ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(Clean(C.S), C.Expected) << C.Name;
}

TEST(GeometryExportTest, CopiesFlatSurfacesAndTwoPointWalls) {
  TExtrusionModel M;
  // Two equal copies (spacing 0) share their points; N3 = 0 leaves the surface out.
  TSurface Twice = MakeSurface("Twice", {{0, 0}, {1, 0}, {1, 1}});
  Twice.Properties.N1 = 2;
  Twice.Properties.d1 = 0;
  Twice.Properties.Bottom = 0;  // flat: the bottom comes all the same
  TSurface None = MakeSurface("None", {{5, 5}, {6, 5}, {6, 6}});
  None.Properties.N3 = 0;
  TSurface Wall = MakeSurface("Wall", {{0, 0}, {0, 2}}, 3);
  TSurface NoWall = MakeSurface("NoWall", {{0, 0}, {0, 2}}, 3);
  // The only wall of a two-point surface hangs on the first point's flag, so nothing of this
  // surface is exported.
  NoWall.Points[0].ExtrusionSurface = 0;
  M.Surfaces = {Twice, None, Wall, NoWall};
  const std::string T = ExportGeometryText(M, {});
  // The wall reuses point 1 at (0,0) and adds 4 at (0,2), 5 above point 1 and 6 above point 4. Two
  // points give one wall, not a second one back.
  EXPECT_NE(T.find("Surf\t1\tTwice\r\n\t1\t2\t3\r\nSurf\t2\tTwice\r\n\t1\t2\t3\r\n"
                   "Surf\t3\tWall\r\n\t1\t4\t6\t5\r\nBlockEnd layer"),
            std::string::npos)
      << T;
  EXPECT_EQ(T.find("None"), std::string::npos);
  // Point 6 being the last shows that None, whose corners lie elsewhere, left no unused points
  // behind.
  EXPECT_NE(T.find("Pt\t6\t0\t2\t3\r\nBlockEnd Point"), std::string::npos) << T;
}

TEST(GeometryExportTest, PlanesAndNearlyEqualPoints) {
  TExtrusionModel M;
  // The smallest step above 1 in a float. It prints as 1 too, yet points are shared only when they
  // are exactly equal: surface B gets its own point 4 and shares only point 2 with A.
  const float Next = std::nextafter(1.0f, 2.0f);
  M.Surfaces = {MakeSurface("A", {{1, 0}, {2, 0}, {2, 1}}), MakeSurface("B", {{Next, 0}, {2, 0}, {3, 3}})};
  // The extrusion takes the axis that the plane leaves free: the corner (2,1) becomes 7 2 1 in the
  // YZ plane and 2 7 1 in the XZ plane.
  for (TSurface& S : M.Surfaces) S.Properties.Extrusion = 7;
  M.Plane = mpYZ;
  std::string T = ExportGeometryText(M, {});
  EXPECT_NE(T.find("Pt\t3\t7\t2\t1\r\nPt\t4\t7\t1\t0\r\nPt\t5\t7\t3\t3\r\nBlockEnd"), std::string::npos) << T;
  EXPECT_NE(T.find("Surf\t2\tB\r\n\t4\t2\t5\r\n"), std::string::npos) << T;
  M.Plane = mpXZ;
  T = ExportGeometryText(M, {});
  EXPECT_NE(T.find("Pt\t3\t2\t7\t1\r\n"), std::string::npos) << T;
  TExtrusionModel Little;
  Little.Surfaces = {MakeSurface("Line", {{0, 0}, {1, 0}})};
  // A model that yields no surface gives no text at all, not even empty blocks.
  EXPECT_EQ(ExportGeometryText(Little, {}), "");
}

TEST(GeometryExportTest, HandOverWritesTheFileAndStartsTelvoOnIt) {
  telvo::testing::TTempFolder Dir("formvale");
  // The point in the folder name and the upper-case extension check that only the file's own
  // extension is replaced. The project file itself is never created; its name is enough.
  const std::string Project = Dir / "Hall.v2/Room.KSX";
  std::filesystem::create_directories(Dir / "Hall.v2");
  TExtrusionModel M = WorkedExample();
  const std::string Text = ExportGeometryText(M, {});
  std::vector<std::string> Started;
  const auto Start = [&](const std::vector<std::string>& Argv) {
    Started = Argv;
    return true;
  };
  EXPECT_EQ(ParFileName(Project), Dir / "Hall.v2/Room.par");
  // An empty result means success; otherwise the result is the message.
  EXPECT_EQ(HandOverToTelvo(Project, Text, Start), "");
  EXPECT_EQ(telvo::testing::ReadTextFile(Dir / "Hall.v2/Room.par"), "###\r\n" + Text + "\r\n###\r\n");
  EXPECT_EQ(Started, (std::vector<std::string>{platform::ProgramFolder() + "telvo", Dir / "Hall.v2/Room.par"}));

  std::string Error;
  // The two UTF-8 bytes of the last letter become the single byte E9. The text's own CR LF stays,
  // so an empty line comes before the closing mark.
  ASSERT_TRUE(WriteParFile(Dir / "Caf.par", "Caf\xC3\xA9\r\n", Error)) << Error;
  EXPECT_EQ(telvo::testing::ReadTextFile(Dir / "Caf.par"), "###\r\nCaf\xE9\r\n\r\n###\r\n");

  // A failed start is reported; a file that cannot be written starts nothing.
  EXPECT_NE(HandOverToTelvo(Project, Text, [](const auto&) { return false; }).find("Telvo could not be started"),
            std::string::npos);
  // Forgets the successful start above, which would otherwise still be recorded at the final
  // check.
  Started.clear();
  std::filesystem::create_directories(Dir / "Hall.v2/Room.par.tmp");
  // The file of the earlier hand-over has to go first, because a folder cannot be created over it.
  // Folders under both names then make the writing fail.
  std::filesystem::remove(Dir / "Hall.v2/Room.par");
  std::filesystem::create_directories(Dir / "Hall.v2/Room.par");
  EXPECT_NE(HandOverToTelvo(Project, Text, Start).find("was not written"), std::string::npos);
  EXPECT_TRUE(Started.empty());
}

TEST(GeometryExportTest, ASecondHandOverWithinThreeSecondsDoesNothing) {
  using namespace std::chrono_literals;
  THandOverGate Gate;
  // Fixed times instead of the clock keep the test exact and free of waiting.
  const auto T0 = THandOverGate::TClock::time_point{} + 100s;
  EXPECT_TRUE(Gate.Accept(T0));
  EXPECT_FALSE(Gate.Accept(T0 + 2900ms));
  // Exactly three seconds is enough, and the refused call at 2.9 s did not restart the wait. The
  // accepted one does: at 4 s only one second has passed.
  EXPECT_TRUE(Gate.Accept(T0 + 3s));
  EXPECT_FALSE(Gate.Accept(T0 + 4s));
}

}  // namespace
}  // namespace telvo::formvale
