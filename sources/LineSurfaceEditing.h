#pragma once
// What the line, surface and multi-surface source editors decide without a window: their level
// table (band powers, totals and the gain per metre or per m²), whether an edited source changed
// in a way that needs a question on closing, and the surface lists of the surface editors.

#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/SendObj.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"

namespace telvo {

// ---- levels (totals by BandTotal, sources/SourceEditing.h) ----
struct TBandLevels {
  TSFreqArr SoundPower{};  // bands 1..8: gain + EQ as shown, to one decimal
  double TotalPower = 0, TotalPowerA = 0;
  double GainPerUnit = 0;  // the gain less the spread
};
// Spread: 10 lg of what the gain spreads over (one of the three below).
TBandLevels RecalcBandLevels(double Gain, const TFreqArr& EQ, const TFreqArr& AWeighting, double Spread);
// A line's length in the user's unit: the logarithm is -999 for no length.
double LengthSpread(double LengthInUserUnit);
// One surface's area in m².
double AreaSpread(double Area);
// The radiating area of a multi-surface source: 99 below 0.00001 m².
double RadiatingAreaSpread(double Area);

// ---- changes ----
// None; StoreOnly (the description alone); Position (the radiating geometry or the radiation
// type: calculation files and results are stale); Other (delay, gain or EQ: results only).
// Lengths and positions count as changed when they differ as shown in the user's unit.
TPointSourceChange ClassifyLineSourceChange(const TLineSourceObj& Stored, const TLineSourceObj& Edited);
TPointSourceChange ClassifySurfaceSourceChange(const TSurfaceSourceObj& Stored, const TSurfaceSourceObj& Edited);
TPointSourceChange ClassifyMultiSurfaceSourceChange(const TMultiSurfaceSourceObj& Stored,
                                                    const TMultiSurfaceSourceObj& Edited);

// ---- surfaces ----
struct TSurfaceRow {
  int32_t Wall = 0;    // internal number
  int32_t UserNo = 0;  // user number
  std::string Name;
  int32_t Layer = 0;  // index in the room's layer list
  double Area = 0;    // m²
  TNormalOrientation Orientation = orientDefault;
};
// "Default", "Inverted", "Both".
const char* OrientationName(TNormalOrientation Orientation);
// Default, Inverted, Both, Default, ...
TNormalOrientation NextOrientation(TNormalOrientation Orientation);

// One row per surface of the room, in internal order.
std::vector<TSurfaceRow> RoomSurfaceRows();
// The internal number of a user surface number; -1 when the room has no such surface.
int32_t WallOfUserSurface(int32_t UserNo);
// The stored surfaces in stored order with their orientations; a number the room no longer has
// is left out.
std::vector<TSurfaceRow> SelectedSurfaceRows(const TMultiSurfaces& Stored);
// The room's rows less the selected ones.
std::vector<TSurfaceRow> UnselectedSurfaceRows(const std::vector<TSurfaceRow>& Selected);
// What storing writes: ascending internal order; no row gives the room's first surface, Default.
TMultiSurfaces SurfacesToStore(std::vector<TSurfaceRow> Selected);
// The summed area, a surface radiating from both faces counted twice.
double RadiatingArea(const std::vector<TSurfaceRow>& Selected);
// The plane normal (A, B, C) of a wall; (0, 0, 0) for a wall the room does not have.
TPt3D WallPlaneNormal(int32_t Wall);

}  // namespace telvo
