// Telvo's exports read back through the Plangate library: every example room exported as DXF
// imports to the same walls, and its CAD text read with the CAD preset (axes (y,x,z), y inverted)
// gives the user's coordinates back.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"
#include "cadreader/plangate/tests/PlangateTestLibrary.h"
#include "core/MessageDlg.h"
#include "geometry/ReadGeometry.h"
#include "geometry/RoomExports.h"
#include "geometry/WallGeometry.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {
namespace {

// A wall as the user sees it: its area and its corners in the user's coordinates.
struct TUserWall {
  double Area = 0;
  std::vector<TPt3D> Points;
};

struct TUserRoom {
  std::vector<TUserWall> Walls;
  bool Read = false;
};

// Reads Dir/Base.Par into a fresh model and hands the model to Use before it goes.
template <typename F>
TUserRoom ReadRoom(const std::string& Dir, const std::string& Base, F&& Use) {
  TUserRoom Room;
  TRoomModel Model;
  TLayerList Layers;
  TLayerList* SavedLayers = LayerList;
  LayerList = &Layers;
  const std::string SavedBase = RoomBaseName, SavedExt = RoomGeometryExt;
  RoomBaseName = Dir + "/" + Base;
  RoomGeometryExt = ".Par";
  TMessageRecorder::Scope Rec;
  TReadGeometry R;
  Room.Read = R.ReadFile();
  EXPECT_TRUE(Room.Read) << Base << ": " << R.ErrorString;
  if (Room.Read) {
    ComputeWallGeometry();
    for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
      TUserWall Wall;
      Wall.Area = WallAreas[static_cast<size_t>(W)];
      for (int32_t C : WallCornerNumbers[static_cast<size_t>(W)]) {
        const TSPt3D& P = Corners[static_cast<size_t>(C)];
        Wall.Points.push_back({P.x + RoomData->RoomBoxMin.x, P.y + RoomData->RoomBoxMin.y,
                               P.z + RoomData->RoomBoxMin.z});
      }
      Room.Walls.push_back(Wall);
    }
    Use();
  }
  RoomBaseName = SavedBase;
  RoomGeometryExt = SavedExt;
  LayerList = SavedLayers;
  return Room;
}

bool Near(const TPt3D& A, const TPt3D& B, double Tolerance) {
  return std::fabs(A.x - B.x) <= Tolerance && std::fabs(A.y - B.y) <= Tolerance &&
         std::fabs(A.z - B.z) <= Tolerance;
}

// Every wall of A has a wall in B of the same area whose corners are corners of A, each within
// Tolerance (in any order: the import may start a wall at another corner, and it leaves out the
// corners that lie on a straight edge).
void ExpectSameWalls(const TUserRoom& A, const TUserRoom& B, double Tolerance,
                     const std::string& Name) {
  ASSERT_EQ(A.Walls.size(), B.Walls.size()) << Name;
  std::vector<bool> Used(B.Walls.size(), false);
  int Unmatched = 0;
  for (const TUserWall& W : A.Walls) {
    bool Found = false;
    for (size_t J = 0; J < B.Walls.size() && !Found; ++J) {
      const TUserWall& V = B.Walls[J];
      if (Used[J] || V.Points.size() < 3 || V.Points.size() > W.Points.size() ||
          std::fabs(V.Area - W.Area) > 1e-4 * std::max(1.0, W.Area))
        continue;
      Found = std::all_of(V.Points.begin(), V.Points.end(), [&](const TPt3D& Q) {
        return std::any_of(W.Points.begin(), W.Points.end(),
                           [&](const TPt3D& P) { return Near(P, Q, Tolerance); });
      });
      if (Found) Used[J] = true;
    }
    Unmatched += !Found;
  }
  EXPECT_EQ(Unmatched, 0) << Name;
}

class ExportRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Library.Invoke, nullptr) << dlerror(); }
  // The import with origin as in the file, no gluing, closed polylines as surfaces and the
  // smallest point margin; CAD files with the CAD preset of the import dialog.
  bool Import(const std::string& In, const std::string& Out, bool CadPreset) {
    TPlangateCallbacks Hooks{};
    Hooks.Question = [](void*, const char*, int32_t, uint32_t) -> int32_t {
      return plangateAnswerNo;
    };
    uint8_t Canceled = 0;
    Library.Invoke(In.c_str(), Out.c_str(), 1, 0.005, 0, 0, 1, 96, 0, 0, 1, 0, 1, dxfOrigoNone,
           CadPreset ? csYXZ : csXYZ, 0, CadPreset, 0, 0, TDxfBOX3D{}, 0, &Canceled, &Hooks);
    return Canceled == 0 && std::filesystem::exists(Out);
  }

  TTempFolder Dir{"telvo-roundtrip"};
  TPlangateTestLibrary Library;
};

TEST_F(ExportRoundTrip, ExampleRoomsComeBackThroughDxfAndCad) {
  for (const char* Name : {"Shoebox", "BalconyHall", "FanHall", "DoorWall", "DomeHall", "Rotunda",
                           "SeminarRoom"}) {
    std::filesystem::copy_file(std::string(TELVO_EXAMPLES) + "/" + Name + ".Par",
                               Dir / (std::string(Name) + ".Par"));
    const TUserRoom Original = ReadRoom(Dir.Path(), Name, [&] {
      WriteRoomDxfFile(Dir / (std::string(Name) + ".DXF"));
      WriteRoomCadFile(Dir / (std::string(Name) + ".CAD"), u'\t');
    });
    ASSERT_TRUE(Original.Read);
    const std::string FromDxf = std::string(Name) + "Dxf", FromCad = std::string(Name) + "Cad";
    ASSERT_TRUE(Import(Dir / (std::string(Name) + ".DXF"), Dir / (FromDxf + ".Par"), false)) << Name;
    ASSERT_TRUE(Import(Dir / (std::string(Name) + ".CAD"), Dir / (FromCad + ".Par"), true)) << Name;
    ExpectSameWalls(Original, ReadRoom(Dir.Path(), FromDxf, [] {}), 0.00001, FromDxf);
    ExpectSameWalls(Original, ReadRoom(Dir.Path(), FromCad, [] {}), 0.00001, FromCad);
  }
}

}  // namespace
}  // namespace telvo::testing
