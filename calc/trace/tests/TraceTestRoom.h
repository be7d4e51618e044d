#pragma once
// What the tracing tests share: a room of given walls opened as room assignment opens it (surface
// check, set-up file, cube table) in a temporary folder, with materials set by hand, a source
// list of point sources, and the records of a ray-strike file read back ray by ray.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "calc/tests/PolygonRoom.h"
#include "calc/trace/RayStrikeFile.h"
#include "core/MessageDlg.h"
#include "core/Records.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

using TQuad = TPolygon;

// The material rows of the test rooms: 1 the fully absorbing material, 2 one that absorbs 20 %.
inline constexpr int32_t AbsorbingRow = 1;
inline constexpr int32_t ReflectingRow = 2;

class TTraceTestRoom {
 public:
  explicit TTraceTestRoom(const char* Prefix = "telvo-trace") : Dir(Prefix) {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
  }
  ~TTraceTestRoom() {
    if (ReceiverList == Receivers.get()) ReceiverList = nullptr;
    SourceList = nullptr;
    RoomBaseName.clear();
  }
  TTraceTestRoom(const TTraceTestRoom&) = delete;
  TTraceTestRoom& operator=(const TTraceTestRoom&) = delete;

  // Opens the room of Walls (user coordinates from the origin) as room assignment does; every wall
  // gets the reflecting material without scattering. The source list is empty and installed.
  void Open(const std::vector<TQuad>& Walls) {
    ASSERT_TRUE(OpenPolygonRoom(Model, Walls));
    TRoomData& R = *RoomData;
    R.MaterialRowCount = 2;
    MaterialAbsorption.assign(2, TSFreqArr{});
    MaterialAbsorption[0].Fill(1.0f);
    MaterialAbsorption[1].Fill(0.2f);
    R.MarkedMaterialRow = AbsorbingRow;
    TransmissionCoeffs.assign(1, TTransmissionLossEnergyFactors{});
    WallMaterials.assign(Walls.size(), ReflectingRow);
    WallScattering.assign(Walls.size(), 0.0f);
    Sources = std::make_unique<TSourceList>();
    SourceList = Sources.get();
  }

  // A point source at P (user coordinates), active in job 1.
  TPointSourceObj& AddPointSource(int32_t Number, const TPt3D& P) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    S->AbsPosition = P;
    S->Active[1] = true;
    TPointSourceObj& Ref = *S;
    Sources->AddNumberedItem("", std::move(S));
    return Ref;
  }

  // Receivers at Points (user coordinates), numbered from 1, installed as the room's receiver list.
  TReceiverList& PlaceReceivers(std::initializer_list<TPt3D> Points) {
    Receivers = std::make_unique<TReceiverList>();
    int32_t No = 0;
    for (const TPt3D& P : Points) {
      auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(++No);
      R->AbsPosition = P;
      Receivers->AddNumberedItem("", std::move(R));
    }
    ReceiverList = Receivers.get();
    return *Receivers;
  }

  // A point in user coordinates as the calculation sees it (the model moves by its free margin).
  static TPt3D Internal(const TPt3D& P) { return P - RoomData->RoomBoxMin; }

  TTempFolder Dir;
  std::unique_ptr<TRoomModel> Model;
  std::unique_ptr<TSourceList> Sources;
  std::unique_ptr<TReceiverList> Receivers;
  TMessageRecorder::Scope Messages;
};

// A 4 m cube of the fully absorbing material, open at the top, with Sources point sources at its
// centre, all active in job 1, each tracing Rays rays. Of eleven rays the two steepest leave
// through the top, so eleven rays fail the lost-ray test at 10 %.
inline void OpenAbsorbingBoxWithOpenTop(TTraceTestRoom& Room, int32_t Rays, int32_t Sources) {
  Room.Open(BoxWalls(4, 4, 4));
  WallMaterials.assign(6, AbsorbingRow);
  WallMaterials[1] = TransparentMaterial;
  RoomSetup->NumberOfRays = Rays;
  for (int32_t n = 1; n <= Sources; ++n) Room.AddPointSource(n, TPt3D(2, 2, 2));
}

// The records of the ray-strike file of source UserNo, ray by ray.
struct TRayStrikes {
  std::vector<TReflPath> Records;
  std::vector<TRayStrikeRay> Rays;

  static TRayStrikes Read(int32_t UserNo) {
    TRayStrikes S;
    std::string Error;
    EXPECT_TRUE(ReadRayStrikeFile(RayStrikeFileName(UserNo), S.Records, Error)) << Error;
    EXPECT_TRUE(SplitRayStrikeRays(S.Records, S.Rays, Error)) << Error;
    return S;
  }
  // Record k of ray r.
  const TReflPath& At(std::size_t r, std::size_t k) const { return Records[Rays[r].First + k]; }
  // EndSurface of every record of ray r.
  std::vector<int32_t> Surfaces(std::size_t r) const {
    std::vector<int32_t> S;
    for (std::size_t k = 0; k < Rays[r].Count; ++k) S.push_back(At(r, k).EndSurface);
    return S;
  }
};

inline double Distance(const TSPt3D& A, const TPt3D& B) {
  return std::sqrt((A.x - B.x) * (A.x - B.x) + (A.y - B.y) * (A.y - B.y) +
                   (A.z - B.z) * (A.z - B.z));
}

}  // namespace telvo::testing
