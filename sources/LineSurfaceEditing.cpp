/*
 * Three groups of stateless helpers behind the source editors: level arithmetic, classification of
 * an edit against its stored source, and lists of room surfaces. The surface part reads the global
 * room tables (RoomData, SurfaceStringHash, WallAreas, WallNorms) without changing them. Stored
 * user numbers are mapped to internal wall numbers and become rows; the rows can be edited,
 * complemented by the unselected ones and summed for their area, and finally go back to user
 * numbers for storing. Internal wall numbers serve as identity throughout, so rows must not be
 * kept across a change of the room's surfaces.
 */
#include "sources/LineSurfaceEditing.h"

#include <algorithm>
#include <cmath>

#include "core/MathHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

// ---- levels ----------------------------------------------------------------------------------

TBandLevels RecalcBandLevels(double Gain, const TFreqArr& EQ, const TFreqArr& AWeighting, double Spread) {
  // Entries 1 to 8 are filled. A gain of 80 with an EQ of 3.26 gives 832.6, rounded to 833 and
  // stored as 83.3; the totals may therefore differ slightly from those of the unrounded sums.
  TBandLevels L;
  // The totals follow the powers as the fields show them.
  for (int i = 1; i <= 8; ++i) L.SoundPower[i] = static_cast<float>(std::nearbyint((Gain + EQ[i]) * 10) / 10);
  // The all-zero weighting lets the same summation serve for the unweighted total.
  L.TotalPower = BandTotal(L.SoundPower, TFreqArr{});
  L.TotalPowerA = BandTotal(L.SoundPower, AWeighting);
  // Uses the unrounded gain: 90 over 4 m² is 90 - 6.02 = 83.98.
  L.GainPerUnit = Gain - Spread;
  return L;
}

double LengthSpread(double LengthInUserUnit) { return 10 * Log10OrFloor(LengthInUserUnit); }

double AreaSpread(double Area) { return 10 * Log10OrFloor(Area); }

// At the limit itself the formula gives -50. Below it the fixed 99 avoids the logarithm of 0 and
// puts GainPerUnit 99 under the gain.
double RadiatingAreaSpread(double Area) { return Area < 0.00001 ? 99 : 10 * std::log10(Area); }

// ---- changes ---------------------------------------------------------------------------------

namespace {

// Exact comparison, so even a difference too small to be displayed counts as a level change.
bool LevelsDiffer(const TAbstractSourceObj& A, const TAbstractSourceObj& B) {
  return A.Delay != B.Delay || A.Gain != B.Gain || !(A.EQ == B.EQ);
}

// The order of the tests ranks the answers: a geometry change hides a level change, and either
// hides a changed description. Callers thus get the one result with the widest consequences.
TPointSourceChange Classify(bool Geometry, const TAbstractSourceObj& Stored, const TAbstractSourceObj& Edited) {
  if (Geometry) return TPointSourceChange::Position;
  if (LevelsDiffer(Stored, Edited)) return TPointSourceChange::Other;
  return Stored.Description == Edited.Description ? TPointSourceChange::None : TPointSourceChange::StoreOnly;
}

}  // namespace

TPointSourceChange ClassifyLineSourceChange(const TLineSourceObj& Stored, const TLineSourceObj& Edited) {
  // Only positions and length are compared with rounding; angles and radiation type are compared
  // exactly.
  const bool Geometry = UserValueDiffers(Stored.AbsPosition.x, RoundToUserUnits(Edited.AbsPosition.x)) ||
                        UserValueDiffers(Stored.AbsPosition.y, RoundToUserUnits(Edited.AbsPosition.y)) ||
                        UserValueDiffers(Stored.AbsPosition.z, RoundToUserUnits(Edited.AbsPosition.z)) ||
                        UserValueDiffers(Stored.Length, RoundToUserUnits(Edited.Length)) ||
                        Stored.Azimuth != Edited.Azimuth || Stored.Elevation != Edited.Elevation ||
                        Stored.RadiationType != Edited.RadiationType;
  return Classify(Geometry, Stored, Edited);
}

TPointSourceChange ClassifySurfaceSourceChange(const TSurfaceSourceObj& Stored, const TSurfaceSourceObj& Edited) {
  const bool Geometry = Stored.SurfaceNo != Edited.SurfaceNo || Stored.NormalInverted != Edited.NormalInverted ||
                        Stored.RadiationType != Edited.RadiationType;
  return Classify(Geometry, Stored, Edited);
}

TPointSourceChange ClassifyMultiSurfaceSourceChange(const TMultiSurfaceSourceObj& Stored,
                                                    const TMultiSurfaceSourceObj& Edited) {
  // The sizes are compared first because the loop indexes both lists by the stored size; a
  // mismatch keeps it from starting. Entries are compared by position, so the same surfaces in
  // another order count as a geometry change.
  bool Surfaces = Stored.NumberOfSurfaces != Edited.NumberOfSurfaces ||
                  Stored.MultiSurfaces.size() != Edited.MultiSurfaces.size();
  for (std::size_t i = 0; !Surfaces && i < Stored.MultiSurfaces.size(); ++i)
    Surfaces = Stored.MultiSurfaces[i].SurfaceNo != Edited.MultiSurfaces[i].SurfaceNo ||
               Stored.MultiSurfaces[i].NormalOrientation != Edited.MultiSurfaces[i].NormalOrientation;
  return Classify(Surfaces || Stored.RadiationType != Edited.RadiationType, Stored, Edited);
}

// ---- surfaces --------------------------------------------------------------------------------

const char* OrientationName(TNormalOrientation Orientation) {
  switch (Orientation) {
    case orientInverted:
      return "Inverted";
    case OrientBoth:
      return "Both";
    default:
      return "Default";
  }
}

TNormalOrientation NextOrientation(TNormalOrientation Orientation) {
  switch (Orientation) {
    case orientDefault:
      return orientInverted;
    case orientInverted:
      return OrientBoth;
    default:
      return orientDefault;
  }
}

std::vector<TSurfaceRow> RoomSurfaceRows() {
  std::vector<TSurfaceRow> Rows;
  if (RoomData == nullptr || SurfaceStringHash == nullptr) return Rows;
  // LastWallIndex is inclusive. One row is added for each wall without skipping, so a row's
  // position equals its wall number, which SelectedSurfaceRows relies on for indexing.
  for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w) {
    TSurfaceRow R;
    R.Wall = w;
    const TSurfaceRecord Rec = SurfaceStringHash->GetSurfaceRecord(w);
    R.UserNo = Rec.SurfaceNo;
    R.Layer = Rec.LayerNo;
    R.Name = SurfaceStringHash->GetSurfaceComment(w);
    R.Area = static_cast<std::size_t>(w) < WallAreas.size() ? WallAreas[static_cast<std::size_t>(w)] : 0.0;
    Rows.push_back(std::move(R));
  }
  return Rows;
}

int32_t WallOfUserSurface(int32_t UserNo) {
  if (SurfaceStringHash == nullptr || RoomData == nullptr) return -1;
  const int32_t Wall = SurfaceStringHash->GetTelvoNumber(UserNo);
  // An answer outside the room's walls is turned into -1, so callers need only test for a negative
  // number.
  return Wall >= 0 && Wall <= RoomData->LastWallIndex ? Wall : -1;
}

std::vector<TSurfaceRow> SelectedSurfaceRows(const TMultiSurfaces& Stored) {
  const std::vector<TSurfaceRow> Room = RoomSurfaceRows();
  std::vector<TSurfaceRow> Rows;
  for (const TNumberAndInvertion& S : Stored) {
    const int32_t Wall = WallOfUserSurface(S.SurfaceNo);
    if (Wall < 0 || static_cast<std::size_t>(Wall) >= Room.size()) continue;
    // A surface stored twice is listed once.
    if (std::any_of(Rows.begin(), Rows.end(), [Wall](const TSurfaceRow& R) { return R.Wall == Wall; })) continue;
    // The room row is copied and only its orientation replaced. For a surface stored twice, the
    // first entry's orientation wins.
    TSurfaceRow R = Room[static_cast<std::size_t>(Wall)];
    R.Orientation = S.NormalOrientation;
    Rows.push_back(std::move(R));
  }
  return Rows;
}

std::vector<TSurfaceRow> UnselectedSurfaceRows(const std::vector<TSurfaceRow>& Selected) {
  std::vector<TSurfaceRow> Rows = RoomSurfaceRows();
  std::erase_if(Rows, [&Selected](const TSurfaceRow& R) {
    return std::any_of(Selected.begin(), Selected.end(), [&R](const TSurfaceRow& S) { return S.Wall == R.Wall; });
  });
  return Rows;
}

// The list is taken by value because it is sorted here; the caller's display order stays
// untouched.
TMultiSurfaces SurfacesToStore(std::vector<TSurfaceRow> Selected) {
  TMultiSurfaces Surfaces;
  if (Selected.empty()) {
    const std::vector<TSurfaceRow> Room = RoomSurfaceRows();
    // The result is never empty: without any room rows it holds the single user number 0.
    Surfaces.push_back({Room.empty() ? 0 : Room.front().UserNo, orientDefault});
    return Surfaces;
  }
  std::stable_sort(Selected.begin(), Selected.end(),
                   [](const TSurfaceRow& A, const TSurfaceRow& B) { return A.Wall < B.Wall; });
  for (const TSurfaceRow& R : Selected) Surfaces.push_back({R.UserNo, R.Orientation});
  return Surfaces;
}

double RadiatingArea(const std::vector<TSurfaceRow>& Selected) {
  double Area = 0;
  // 10 m² radiating from both faces and 5 m² from one give 25 m².
  for (const TSurfaceRow& R : Selected) Area += R.Orientation == OrientBoth ? 2 * R.Area : R.Area;
  return Area;
}

TPt3D WallPlaneNormal(int32_t Wall) {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= WallNorms.size()) return {};
  const TNormArr& N = WallNorms[static_cast<std::size_t>(Wall)];
  return {N.A_, N.B_, N.C_};
}

}  // namespace telvo
