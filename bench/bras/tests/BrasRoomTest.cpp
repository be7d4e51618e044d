// The measured seminar room converted into a Telvo room and opened by Telvo's own room
// assignment: geometry, materials, sources, receivers and set-up as the data give them; and the
// small reader of the scene file.

#include "bench/bras/BrasRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The signed volume enclosed by the walls as the room model holds them (corner order).
double EnclosedVolume() {
  double Six = 0;
  for (const TWallCornerNumbers& Wall : WallCornerNumbers) {
    const TSPt3D& A = Corners[static_cast<std::size_t>(Wall[0])];
    for (std::size_t k = 1; k + 1 < Wall.size(); ++k) {
      const TSPt3D& B = Corners[static_cast<std::size_t>(Wall[k])];
      const TSPt3D& C = Corners[static_cast<std::size_t>(Wall[k + 1])];
      Six += double(A.x) * (double(B.y) * C.z - double(B.z) * C.y) +
             double(A.y) * (double(B.z) * C.x - double(B.x) * C.z) +
             double(A.z) * (double(B.x) * C.y - double(B.y) * C.x);
    }
  }
  return Six / 6;
}

TEST(BrasRoom, ConvertedRoomOpensWithItsGeometryMaterialsAndPositions) {
  testing::TTempFolder Dir{"telvo-bras"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  std::string Error;
  ASSERT_TRUE(bras::ConvertBrasRoom(bras::DefaultDataFolder(), Dir / "out", "CR2", Error)) << Error;
  EXPECT_TRUE(RoomBaseName.empty()) << "the conversion leaves the room name as it was";
  const std::string Base = Dir / "out/CR2";
  for (const char* Ext : {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".Pck", ".Attribution.txt"})
    EXPECT_TRUE(fs::exists(Base + Ext)) << Ext;
  EXPECT_NE(testing::ReadTextFile(Base + ".Attribution.txt").find("CC BY-SA 4.0"),
            std::string::npos);

  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  RoomBaseName = Base;
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());

  // The model: 457 faces on 238 corners, 202.53 m2, 146.1 m3.
  EXPECT_EQ(RoomData->LastWallIndex + 1, 457);
  EXPECT_EQ(RoomData->LastCornerIndex + 1, 238);
  EXPECT_NEAR(std::accumulate(WallAreas.begin(), WallAreas.end(), 0.0), 202.53, 0.02);
  EXPECT_NEAR(std::fabs(EnclosedVolume()), 146.09, 0.05);

  // Every wall has its material: five rows, octave values the means of three third octaves.
  ASSERT_TRUE(RoomData->AllWallsHaveMaterials);
  ASSERT_EQ(MaterialAbsorption.size(), 5u);
  const auto RowCount = [](int32_t Row) {
    return std::count(WallMaterials.begin(), WallMaterials.end(), Row);
  };
  EXPECT_EQ(RowCount(1), 172) << "ceiling";
  EXPECT_EQ(RowCount(2), 224) << "concrete";
  EXPECT_EQ(RowCount(3), 29) << "floor";
  EXPECT_EQ(RowCount(4), 26) << "plaster";
  EXPECT_EQ(RowCount(5), 6) << "windows";
  // The floor at 1 kHz: 800, 1000 and 1250 Hz give 0.069, 0.065 and 0.062; its scattering the
  // mean of the six third octaves 400 .. 1250 Hz, 0.05 but 0.052 at 1250 Hz.
  EXPECT_NEAR(MaterialAbsorption[2][5], (0.069 + 0.065 + 0.062) / 3, 1e-6);
  EXPECT_NEAR(MaterialAbsorption[2][1], (0.089 + 0.086 + 0.096) / 3, 1e-6);
  const auto Floor = std::find(WallMaterials.begin(), WallMaterials.end(), 3) - WallMaterials.begin();
  EXPECT_NEAR(WallScattering[static_cast<std::size_t>(Floor)], (5 * 0.05 + 0.052) / 6, 1e-6);

  // The loudspeakers and microphones where the scene puts them; job k uses source k.
  ASSERT_EQ(SourceList->GetCount(), 2);
  ASSERT_EQ(ReceiverList->GetCount(), 5);
  const auto* LS2 = dynamic_cast<const TPointSourceObj*>(SourceList->Source(1));
  ASSERT_NE(LS2, nullptr);
  EXPECT_EQ(LS2->Description, "LS2");
  EXPECT_EQ(LS2->AbsPosition, TPt3D(0.119, 2.88, 0.723));
  EXPECT_TRUE(SourceList->IsActive(2, 1));
  EXPECT_FALSE(SourceList->IsActive(1, 1));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(SourceList->InsideRoom(i)) << i;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ReceiverList->InsideRoom(i)) << i;
  const auto* MP5 = dynamic_cast<const TReceiverPositionObj*>(ReceiverList->Item(4));
  ASSERT_NE(MP5, nullptr);
  EXPECT_EQ(MP5->Description, "MP5");
  EXPECT_EQ(MP5->AbsPosition, TPt3D(-0.998, -1.409, 1.23));

  // The scene's air and response length.
  EXPECT_FLOAT_EQ(RoomSetup->Temperature, 19.5f);
  EXPECT_FLOAT_EQ(RoomSetup->RelativeHumidity, 41.7f);
  EXPECT_EQ(RoomSetup->ImpulseResponseLength, 2500);

  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
}

TEST(BrasRoom, SceneReaderTakesWhatTheSceneUsesAndRefusesTheRest) {
  bras::TYamlNode Root;
  std::string Error;
  ASSERT_TRUE(bras::ParseYaml("# head\n"
                              "name: 'A # B'  # comment\n"
                              "air: {temperature_c: 19.5, humidity_percent: 41.7}\n"
                              "materials:\n"
                              "  m1:\n"
                              "    file: a.csv\r\n"
                              "list:\n"
                              "  - {name: LS1, position: [0.9, -2.5, 0.7]}\n"
                              "  - plain\n"
                              "outputs: [mono]\n"
                              "empty: []\n",
                              Root, Error))
      << Error;
  EXPECT_EQ(Root.Find("name")->Value, "A # B");
  EXPECT_EQ(Root.Find("air")->Find("humidity_percent")->Value, "41.7");
  EXPECT_EQ(Root.Find("materials")->Find("m1")->Find("file")->Value, "a.csv");
  const bras::TYamlNode* List = Root.Find("list");
  ASSERT_EQ(List->Elements.size(), 2u);
  EXPECT_EQ(List->Elements[0].Find("position")->Elements[1].Value, "-2.5");
  EXPECT_EQ(List->Elements[1].Value, "plain");
  EXPECT_EQ(Root.Find("outputs")->Elements[0].Value, "mono");
  EXPECT_TRUE(Root.Find("empty")->Elements.empty());

  struct Case {
    const char* Text;
    const char* Error;
  };
  const Case Cases[] = {
      {"a: 1\nb\n", "line 2: no \"key:\""},
      {"a:\n  b: 1\n    c: 2\n", "line 3: unexpected indentation"},
      {"a: {b: 1\n", "line 1: no closing }"},
      {"a: ['x' 'y']\n", "line 1: no \",\" between values"},
      {"a: [1] x\n", "line 1: text after the value"},
      {"a:\n\t- 1\n", "line 2: a tab in the indentation"},
      {"- 1\n- 2\nc: 3\n", "line 3: a map entry in a list"},
      {"a: 'open\n", "line 1: no closing quote"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_FALSE(bras::ParseYaml(C.Text, Root, Error));
    EXPECT_EQ(Error, C.Error);
  }
}

}  // namespace
}  // namespace telvo
