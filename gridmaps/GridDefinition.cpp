/*
 * Turns walls of the room into records of a grid surfaces list and decides whether an edited list
 * goes back to the room. Walls are filtered by the axes they face, and a record is then added
 * either for one chosen wall or by a search for walls that see a point source. Comparing the
 * edited list with the room's list grades the change, and the grade decides whether saving asks
 * first. The functions work on shared globals such as RoomData, WallBoxes and WallNorms, so a wall
 * number must be a valid index into the loaded room's tables.
 */
#include "gridmaps/GridDefinition.h"

#include <algorithm>
#include <cmath>

#include "calc/RayProcs.h"
#include "core/MessageDlg.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "room/WallTests.h"
#include "sources/SendObj.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Axis is 0 for x and 1 for y; other values read z. Wall is not range-checked here.
float BoxMin(int32_t Wall, int Axis) {
  const TSPt3D& P = WallBoxes[static_cast<std::size_t>(Wall)].min;
  return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z);
}
float BoxMax(int32_t Wall, int Axis) {
  const TSPt3D& P = WallBoxes[static_cast<std::size_t>(Wall)].max;
  return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z);
}

}  // namespace

bool WallUsableForAxis(int32_t Wall, TGridCoordSys Axis) {
  switch (Axis) {
    case TGridCoordSys::gridCoordX: return WallFacesXAxis(Wall);
    case TGridCoordSys::gridCoordY: return WallFacesYAxis(Wall);
    case TGridCoordSys::gridCoordZ: return WallFacesZAxis(Wall);
  }
  return false;
}

std::vector<TGridCoordSys> UsableGridAxes(int32_t Wall) {
  std::vector<TGridCoordSys> Axes;
  for (TGridCoordSys A :
       {TGridCoordSys::gridCoordX, TGridCoordSys::gridCoordY, TGridCoordSys::gridCoordZ})
    if (WallUsableForAxis(Wall, A)) Axes.push_back(A);
  return Axes;
}

bool WallUsableForGrid(int32_t Wall, const TGridResponseParams& Params) {
  return (Params.HorizontalGrid && WallFacesZAxis(Wall)) ||
         (Params.VerticalGridX && WallFacesXAxis(Wall)) ||
         (Params.VerticalGridY && WallFacesYAxis(Wall));
}

// Without room data the result is empty, which AutoDetectGridSurfaces in turn reports as having no
// candidates.
std::vector<int32_t> CandidateGridSurfaces(const TGridSurfacesList& List) {
  std::vector<int32_t> Walls;
  if (RoomData == nullptr) return Walls;
  for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w)
    if (WallUsableForGrid(w, List.Params)) Walls.push_back(w);
  if (List.Params.ExcluesiveSurfaces)
    for (int32_t i = 0; i < List.Count(); ++i) {
      // Two records may name the same wall; the second search then ends at end() and nothing more
      // is erased.
      const auto It = std::find(Walls.begin(), Walls.end(), List.Get(i)->Data.SurfaceNumber);
      if (It != Walls.end()) Walls.erase(It);
    }
  return Walls;
}

// The tens carry the direction and the rest the position, so sorting by key groups walls by
// direction first. A y-facing wall whose box runs from 2 to 4 in a room 12 long has its centre at
// 3 and gets 10 + 0.25 = 10.25.
double SurfaceDepthKey(int32_t Wall) {
  const int32_t Direction = WallPrincipalDirections[static_cast<std::size_t>(Wall)];
  if (Direction < 1 || Direction > 3) return 0;
  const int Axis = Direction - 1;
  const double Centre = (static_cast<double>(BoxMin(Wall, Axis)) + BoxMax(Wall, Axis)) / 2;
  const double Extent = RoomData->RoomExtent[Axis];
  // The clamp keeps f within 0..1 for a box that reaches outside the room, so the key ranges 0..1,
  // 10..11 and 20..21 cannot overlap. A zero extent gives 0 instead of a division by zero.
  const double f = Extent > 0 ? std::clamp(Centre / Extent, 0.0, 1.0) : 0.0;
  return (Direction == 1 ? 20 : (Direction == 2 ? 10 : 0)) + f;
}

double DepthKeyFraction(double Key) {
  // The limits are 11 and 1, not 20 and 10, and they are exclusive, because f may be exactly 1:
  // key 11 is a y-facing wall at the far end and yields 1.
  if (Key > 11) return Key - 20;
  if (Key > 1) return Key - 10;
  return Key;
}

// Key 10.25 has the fraction 0.25, so the intensity is 39 + 100 = 139, and trunc(1.025) = 1 puts
// it into green. The largest intensity, 155 + 100 = 255, still fits one byte.
TColor DepthKeyColor(double Key) {
  const auto Intensity =
      static_cast<TColor>(std::nearbyint(155 * DepthKeyFraction(Key)) + 100) & 0xFF;
  switch (static_cast<int>(std::trunc(Key * 0.1))) {
    case 0: return Intensity;        // red byte
    case 1: return Intensity << 8;   // green
    case 2: return Intensity << 16;  // blue
    default: return 0;
  }
}

int32_t SelectGridSurface(TGridSurfacesList& List, int32_t Wall, double DefaultHeight) {
  const int Axis = GetWallPrincipalAxis(Wall);
  auto h = static_cast<float>(DefaultHeight);
  // The cast relies on the enumerators following the axis numbers 0, 1, 2. The clamp keeps an axis
  // outside that range a valid enumerator, and the height then stays as given.
  const auto Coordsys = static_cast<TGridCoordSys>(std::clamp(Axis, 0, 2));
  if (Axis >= 0 && Axis <= 2) {
    const double Extent = RoomData->RoomExtent[Axis];
    // With an extent of 3 and a height of 1.2, a ceiling at z = 3 would put the receivers at 4.2,
    // so the height becomes -1.2. A floor at 0 keeps 1.2. The sign changes at most once.
    if (h > 0 && BoxMax(Wall, Axis) + h > Extent)
      h = -h;
    else if (h <= 0 && BoxMin(Wall, Axis) + h < 0)
      h = -h;
  }
  return List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(Wall, Coordsys, h));
}

int32_t NextGridGroup(int32_t Group) { return Group >= GridGroupCount ? 1 : Group + 1; }
int32_t PreviousGridGroup(int32_t Group) { return Group <= 1 ? GridGroupCount : Group - 1; }

// The early return comes before the clearing, so a room with a single layer keeps the groups the
// user made.
int32_t DefineGroupsFromLayers(TGridSurfacesList& List) {
  if (LayerList == nullptr || LayerList->Count() <= 1 || SurfaceStringHash == nullptr) return 0;
  for (int32_t g = 1; g <= GridGroupCount; ++g) {
    List.SetGroupString(g, std::to_string(g));
    for (int32_t i = 0; i < List.Count(); ++i) List.Get(i)->Data.Groups[g] = false;
  }
  int32_t g = 0;
  for (int32_t Layer = 0; Layer < LayerList->Count() && g < GridGroupCount; ++Layer) {
    bool Carries = false;
    for (int32_t i = 0; i < List.Count(); ++i)
      if (SurfaceStringHash->GetSurfaceRecord(List.Get(i)->Data.SurfaceNumber).LayerNo == Layer)
        Carries = true;
    // Layers without a record do not advance g, so the groups stay consecutive: if just layers 1
    // and 3 carry surfaces, they become groups 1 and 2.
    if (!Carries) continue;
    ++g;
    List.SetGroupString(g, LayerList->Strings(Layer));
    for (int32_t i = 0; i < List.Count(); ++i)
      if (SurfaceStringHash->GetSurfaceRecord(List.Get(i)->Data.SurfaceNumber).LayerNo == Layer)
        List.Get(i)->Data.Groups[g] = true;
  }
  return g;
}

// Each record is cloned, so Dest holds its own records. Dest is cleared first, so it must not be
// the same list as Src.
void CopyGridSurfacesList(const TGridSurfacesList& Src, TGridSurfacesList& Dest) {
  Dest.Clear();
  for (int32_t i = 0; i < Src.Count(); ++i) {
    auto R = std::make_unique<TGridRecord>(*Src.Get(i));
    // The tag is set before the add and again after it, so the clone ends up with its source's tag
    // whatever the add assigns.
    Dest._NextTag = R->_tag;
    Dest.AddtaggedRecord(std::move(R));
    Dest.Get(i)->_tag = Src.Get(i)->_tag;
  }
  // The loop has overwritten the counter with record tags, so it must be restored after the loop;
  // otherwise later records could receive a tag already in use.
  Dest._NextTag = Src._NextTag;
  // The name array is indexed from 0, while the group flags of a record run from 1.
  for (int32_t g = 0; g < GridGroupCount; ++g) Dest.FGroupStrings[g] = Src.FGroupStrings[g];
  Dest.FIsTelvo14Grid = Src.FIsTelvo14Grid;
  Dest.Params = Src.Params;
}

// Records are compared by position, so the same surfaces in another order count as a change.
bool GridSurfacesChanged(const TGridSurfacesList& A, const TGridSurfacesList& B) {
  if (A.Count() != B.Count()) return true;
  for (int32_t i = 0; i < A.Count(); ++i) {
    const TGridFileRecord& a = A.Get(i)->Data;
    const TGridFileRecord& b = B.Get(i)->Data;
    if (a.SurfaceNumber != b.SurfaceNumber || a.Height != b.Height || a.Coordsys != b.Coordsys)
      return true;
  }
  return false;
}

bool GridGroupsChanged(const TGridSurfacesList& A, const TGridSurfacesList& B) {
  if (A.FIsTelvo14Grid != B.FIsTelvo14Grid || A.Count() != B.Count()) return true;
  for (int32_t i = 0; i < A.Count(); ++i)
    for (int32_t g = 1; g <= GridGroupCount; ++g)
      if (A.Get(i)->Data.Groups[g] != B.Get(i)->Data.Groups[g]) return true;
  for (int32_t g = 0; g < GridGroupCount; ++g)
    if (A.FGroupStrings[g] != B.FGroupStrings[g]) return true;
  return false;
}

TGridSaveKind GridSaveKind(const TGridSurfacesList& Local, const TGridSurfacesList& Room) {
  const TGridResponseParams& L = Local.Params;
  const TGridResponseParams& R = Room.Params;
  // The changes that need a question are tested first, so a list with both kinds of change is
  // graded gskConfirm.
  if (GridSurfacesChanged(Local, Room) ||
      RoundToUserUnits(L.ReceiverSpacing) != RoundToUserUnits(R.ReceiverSpacing))
    return TGridSaveKind::gskConfirm;
  if (GridGroupsChanged(Local, Room) ||
      RoundToUserUnits(L.ReceiverHeight) != RoundToUserUnits(R.ReceiverHeight) ||
      L.ExcluesiveSurfaces != R.ExcluesiveSurfaces || L.HorizontalGrid != R.HorizontalGrid ||
      L.VerticalGridX != R.VerticalGridX || L.VerticalGridY != R.VerticalGridY ||
      L.AutoScalingFirstBand != R.AutoScalingFirstBand ||
      L.AutoScalingLastBand != R.AutoScalingLastBand ||
      L.AutoScalingMinPercentage != R.AutoScalingMinPercentage ||
      L.AutoScalingMaxPercentage != R.AutoScalingMaxPercentage)
    return TGridSaveKind::gskSilent;
  return TGridSaveKind::gskNone;
}

// Returns false with nothing written when there is no change, when the user declines, or when
// saving fails; the room's list is then not read again. Without a room list the comparison runs
// against an empty one.
bool SaveGridDefinitionIfChanged(TGridSurfacesList& Local) {
  TGridSurfacesList Empty;
  const TGridSurfacesList& Room = GridSurfacesList != nullptr ? *GridSurfacesList : Empty;
  const TGridSaveKind Kind = GridSaveKind(Local, Room);
  if (Kind == TGridSaveKind::gskNone) return false;
  if (Kind == TGridSaveKind::gskConfirm && SourceList != nullptr &&
      SourceList->ConfirmOverwriteCalcAndResultFiles(
          {TFiles::GrdOld, TFiles::GrdEx, TFiles::SPLDirect}, 0, "Save changes to grid-setup ?",
          TconfOvrWriteFiles::confOnFileErase) != mrYes)
    return false;
  if (!Local.Save(false)) return false;
  // The room's list is made anew from the file, as every other reader sees it.
  if (GridSurfacesList != nullptr) GridSurfacesList->Read();
  return true;
}

std::string AutoGridMessage(TAutoGridResult Result) {
  switch (Result) {
    case TAutoGridResult::agrFound: return {};
    case TAutoGridResult::agrListNotEmpty:
      return "To use this feature - the list of selected surfaces must be empty";
    case TAutoGridResult::agrNoCandidates:
      return "All materials must be assigned in order to autodetect grid surfaces!";
    case TAutoGridResult::agrNoPointSource:
      return "At least one point source (array source also allowed) must be defined in order to "
             "autodetect grid surfaces!";
    case TAutoGridResult::agrNoneFound:
      return "Unable to detect any receiver surfases.\n\r  possible receiver points not visible "
             "from source positions - this could be the case e.g. if receiver height is zero.";
  }
  return {};
}

TAutoGridResult AutoDetectGridSurfaces(TGridSurfacesList& List, std::vector<int32_t>& Candidates,
                                       double Height) {
  if (List.Count() > 0) return TAutoGridResult::agrListNotEmpty;
  // This test must stay ahead of the RoomData access below, since a candidate list built without
  // room data is empty.
  if (Candidates.empty()) return TAutoGridResult::agrNoCandidates;
  const double ExtentZ = RoomData->RoomExtent.z;
  const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
  bool AnySource = false;
  const int Sources = SourceList != nullptr ? SourceList->GetCount() : 0;
  for (int s = 0; s < Sources; ++s) {
    if (!SourceList->IsAPointSource(s)) continue;
    AnySource = true;
    const TPt3D S = SourceList->GetRelSourcePosition(s);
    // i advances just when the wall stays in the list. After an erase the next candidate has moved
    // into position i, and an increment would skip it. Erasing also keeps a later source from
    // adding the same wall twice.
    for (std::size_t i = 0; i < Candidates.size();) {
      const int32_t w = Candidates[i];
      const double h = Height;
      const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(w)];
      const bool PreTest = (h > 0 && Box.min.z + h < ExtentZ) || (Box.max.z - h > 0);
      // For a unit normal, |C| = 0.5 means a tilt of 60 degrees from the vertical.
      if (!PreTest || std::abs(WallNorms[static_cast<std::size_t>(w)].C_) <= 0.5) {
        ++i;
        continue;
      }
      TPt3D P;
      GetWallCentre(w, P);
      if (!PointInsideWall(P, w)) {
        // A wall whose corners' mean is off the wall (an L shape, say) is tried at a point on it.
        TSurfaceSendObj Emitter(1, rtLambert, w, false);
        TPt3D Dir, Normal;
        bool Diffuse = false;
        int32_t Origin = 0;
        Emitter.GetNext(P, Dir, Normal, Diffuse, Origin);
      }
      // The point moves straight up, not along the wall's normal. A ceiling at 3 with a height of
      // 1.2 gives 4.2, which the test against the room's height rejects before the costlier
      // visibility test.
      P.z += h;
      double Len = 0;
      TPt3D V;
      if (P.z < ExtentZ && Geometry.IsPointVisible(w, P, S, Len, V)) {
        List.AddtaggedRecord(
            TGridSurfacesList::NewGridRecord(w, TGridCoordSys::gridCoordZ, static_cast<float>(h)));
        Candidates.erase(Candidates.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  // A missing point source is reported ahead of an empty result, because without one no wall was
  // tried.
  if (!AnySource) return TAutoGridResult::agrNoPointSource;
  return List.Count() > 0 ? TAutoGridResult::agrFound : TAutoGridResult::agrNoneFound;
}

}  // namespace telvo
