#include "assignment/RoomTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "geometry/WallGeometry.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

TTableState IsSurfaceTableCurrent(bool& ForceTableRebuild, std::string& Digest) {
  (void)ForceTableRebuild;
  const std::string Par = RoomFileNameOfKind(TFiles::Parametric, 0);
  const std::string Sur = RoomFileNameOfKind(TFiles::Sur, 0);
  Digest = FileSHA1Hex(platform::ResolveFileName(platform::FileExistsCI(Par) ? Par : Sur));
  return {};
}

bool CheckRoomSurfaces() {
  const int32_t Walls = RoomData->LastWallIndex + 1;
  WallNorms.resize(static_cast<std::size_t>(std::max(Walls, 0)));
  for (int32_t w = 0; w < Walls; ++w) {
    TCornerArr P;
    int32_t Last = -1;
    GetWallCornerPoints(w, P, Last);
    const int32_t User = SurfaceStringHash->GetUserNumber(w);
    for (int32_t k = 0; k <= Last; ++k) {
      const TPt3D& A = P[static_cast<std::size_t>(k)];
      const TPt3D& B = P[static_cast<std::size_t>(k + 1)];
      if (A.x == B.x && A.y == B.y && A.z == B.z) {
        ShowMessageDlg("Surface: " + std::to_string(User) + ": point " + std::to_string(k + 1) +
                           " and " + std::to_string(k == Last ? 1 : k + 2) + " are equal. Check " +
                           RoomGeometryExt + " file." + "\r\n    (Press F1 for help!)",
                       TMsgDlgType::mtError, mbOK, 1110);
        return false;
      }
    }
    if (!ComputeWallPlane(P, Last, WallNorms[static_cast<std::size_t>(w)])) {
      ShowMessageDlg("Unable to estimate normalvector for surface " + std::to_string(User) +
                         "\r\nSurface holds no area !\r\n\r\nRemove surface from " +
                         RoomGeometryExt + " file or correct the surface !",
                     TMsgDlgType::mtError, mbOK, 1091);
      return false;
    }
  }
  return true;
}

bool LoadRoomSetupFile(int32_t& StoredVersion, bool& ForceTableRebuild) {
  (void)ForceTableRebuild;
  TRoomSetupRecord& S = *RoomSetup;
  S.Temperature = 20.0f;
  S.RelativeHumidity = 50.0f;
  S.MaxWarp = 0.01f;
  S.MaxWallOverlap = 0.05f;
  S.InteriorMargin = 0.1f;
  S.ImpulseResponseResolution = 1.0f;
  S.ImpulseResponseLength = 2000;
  S.Version = static_cast<float>(ProgramVersion);
  StoredVersion = static_cast<int32_t>(std::nearbyint(ProgramVersion));
  UpdateSoundSpeedAndAirAbsorption();
  RoomData->TotalWallArea = 0;
  RoomData->AbsorbingArea = 0;
  return true;
}

bool PrepareRoomTables(const TTableState& State, bool ForceTableRebuild,
                       const std::string& Digest) {
  (void)State;
  (void)ForceTableRebuild;
  (void)Digest;
  ComputeWallBoxesAndAreas();
  const int32_t Walls = RoomData->LastWallIndex + 1;

  TRoomData& R = *RoomData;
  R.CubeCount = {1, 1, 1};
  R.CubeTotal = 1;
  R.CubeStrideZ = 1;
  R.CubeLastIndex = {0, 0, 0};
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double Edge = std::max(R.RoomExtent[Axis] + 0.04, 0.01);
    R.CubeEdge[Axis] = Edge;
    R.CubeEdgeInverse[Axis] = 1.0 / Edge;
  }
  CubeGridX = {0.0, R.CubeEdge.x};
  CubeGridY = {0.0, R.CubeEdge.y};
  CubeGridZ = {0.0, R.CubeEdge.z};
  SizeCubeArrays(1);
  CubeCoordinates[0] = TIntPt3D{0, 0, 0};
  CubesWalls[0].clear();
  for (int32_t w = 0; w < Walls; ++w) CubesWalls[0].push_back(w);
  return true;
}

void FreeRoomTables() {
  std::vector<TFlatCorners>().swap(WallFlatCorners);
  std::vector<std::vector<double>>().swap(WallEdgeSlopes);
}

void BuildInteriorExteriorFlags(bool) {
  InteriorExteriorFlags.assign(static_cast<std::size_t>(std::max(RoomData->LastWallIndex + 1, 0)),
                               0);
  CornerInteriorExteriorFlags.assign(
      static_cast<std::size_t>(std::max(RoomData->LastCornerIndex + 1, 0)), 0);
}

void FreeInteriorExteriorFlags() {
  std::vector<uint8_t>().swap(InteriorExteriorFlags);
  std::vector<uint8_t>().swap(CornerInteriorExteriorFlags);
}

void ConvertResultFilesToVersion11(int32_t StoredVersion) { (void)StoredVersion; }

}  // namespace telvo
