#pragma once
// Test rooms made of plane polygons: put into the room model as the geometry reader puts a room,
// then opened as room assignment opens it (surface check, set-up file, cube table). The room's
// base name must lie in a temporary folder with a ".Par" file, since the set-up and the tables
// are written beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "core/Records.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo::testing {

using TPolygon = std::vector<TPt3D>;

// The six walls of an L x W x H box from the origin: floor, ceiling, x = 0, x = L, y = 0, y = W.
inline std::vector<TPolygon> BoxWalls(double L, double W, double H) {
  return {
      {{0, 0, 0}, {L, 0, 0}, {L, W, 0}, {0, W, 0}}, {{0, 0, H}, {L, 0, H}, {L, W, H}, {0, W, H}},
      {{0, 0, 0}, {0, W, 0}, {0, W, H}, {0, 0, H}}, {{L, 0, 0}, {L, W, 0}, {L, W, H}, {L, 0, H}},
      {{0, 0, 0}, {L, 0, 0}, {L, 0, H}, {0, 0, H}}, {{0, W, 0}, {L, W, 0}, {L, W, H}, {0, W, H}}};
}

// A new room model (into Model) holding Walls, corners from the origin: wall n + 1 is surface
// n + 1, named "Wall n + 1" when Named, else without a name; the room box runs from the origin to
// the largest corner. Materials are the caller's.
inline void FillRoomWithPolygons(std::unique_ptr<TRoomModel>& Model,
                                 const std::vector<TPolygon>& Walls, bool Named = false) {
  Model.reset();
  Model = std::make_unique<TRoomModel>();
  TRoomData& R = *RoomData;
  R.GeometryScale = 1.0f;
  R.LastWallIndex = static_cast<int32_t>(Walls.size()) - 1;
  SizeWallArrays(R.LastWallIndex + 1);
  TPt3D Max;
  for (std::size_t w = 0; w < Walls.size(); ++w) {
    for (const TPt3D& P : Walls[w]) {
      WallCornerNumbers[w].push_back(static_cast<int32_t>(Corners.size()));
      Corners.push_back(TSPt3D(P));
      Max = TPt3D(std::max(Max.x, P.x), std::max(Max.y, P.y), std::max(Max.z, P.z));
    }
    SurfaceStringHash->AddStringAndUserAndLayerNumber(
        Named ? "Wall " + std::to_string(w + 1) : std::string(), static_cast<int32_t>(w) + 1, 0);
  }
  R.LastCornerIndex = static_cast<int32_t>(Corners.size()) - 1;
  R.RoomBoxMin = TPt3D();
  R.RoomBoxMax = Max;
}

// FillRoomWithPolygons, then what room assignment runs after the geometry reader; Materials, when
// given, sets the walls' materials in between, as the material reader would.
inline ::testing::AssertionResult OpenPolygonRoom(std::unique_ptr<TRoomModel>& Model,
                                                  const std::vector<TPolygon>& Walls,
                                                  bool Named = false,
                                                  const std::function<void()>& Materials = {}) {
  bool Current = false;
  std::string Digest;
  IsSurfaceTableCurrent(Current, Digest);
  FillRoomWithPolygons(Model, Walls, Named);
  if (Materials) Materials();
  if (!CheckRoomSurfaces()) return ::testing::AssertionFailure() << "surface check failed";
  int32_t Stored = 0;
  bool Older = false;
  if (!LoadRoomSetupFile(Stored, Older))
    return ::testing::AssertionFailure() << "set-up file failed";
  if (!PrepareRoomTables(Current, Older, Digest))
    return ::testing::AssertionFailure() << "room tables failed";
  return ::testing::AssertionSuccess();
}

}  // namespace telvo::testing
