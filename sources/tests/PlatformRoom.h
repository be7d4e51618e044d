#pragma once
// A 10 x 6 x 4 m box with a platform 1 m high over x = 5..10, opened as a room with every
// surface given a material, with its packed ray geometry.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "calc/RayProcs.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class PlatformRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
    std::vector<TPolygon> Walls = BoxWalls(10, 6, 4);
    Walls.push_back({{5, 0, 1}, {10, 0, 1}, {10, 6, 1}, {5, 6, 1}});
    ASSERT_TRUE(OpenPolygonRoom(Model, Walls, true, [&] { WallMaterials.assign(Walls.size(), 1); }));
    Geometry = std::make_unique<TRayGeometry>(TRayGeometry::FromRoomModel());
    Lo = RoomData->RoomBoxMin;
    Hi = RoomData->RoomBoxMax;
  }
  void TearDown() override { RoomBaseName.clear(); }

  TTempFolder Dir{"telvo-platform"};
  std::unique_ptr<TRoomModel> Model;
  TMessageRecorder::Scope Rec;
  std::unique_ptr<TRayGeometry> Geometry;
  TPt3D Lo, Hi;
};

}  // namespace telvo::testing
