#pragma once
// Tabulation: one receiver, point source or array source copied over a regular Nx x Ny grid of
// positions (a receiver at every seat of a block, a row of identical loudspeakers). The dialog
// only collects the settings; the grid, the height search and the copies are worked out here.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TRayGeometry;

// What the list window tabulates.
enum class TEditType : uint8_t { edUnknown, edReceiver, edPoint, edArray };

// What FindNextWallHit gives as the height of an item with no surface below it.
inline constexpr double NoSurfaceBelowHeight = 4000.0;

struct TTabulationSettings {
  int Nx = 2, Ny = 1;
  // The grid cell that the tabulated item occupies.
  int NxOffset = 0, NyOffset = 0;
  // Spacings along the two dimensions, metres (either sign).
  double dx = 1, dy = 1;
  // Turn of the grid about the vertical and tilt of its first dimension, degrees.
  double Azimuth = 0, Elevation = 0;
  // False: x and y relative to the horizontal plane; True: relative to the tilted plane.
  bool Projected = false;
  // Each point dropped onto the surface below it, at the item's height above its own surface.
  bool KeepRelativeHeight = false;
  // Raises the start of that drop, metres.
  double DropHeight = 0;
};

// The elevation limit of the projection: 60 degrees for the horizontal grid, 90 for the projected.
double TabulationElevationLimit(bool Projected);
// The height of AbsPosition above the first surface straight below it, NoSurfaceBelowHeight when
// there is none (BoxMin: the room box's minimum corner).
double HeightAboveSurfaceBelow(const TRayGeometry& Geometry, const TPt3D& BoxMin, const TPt3D& AbsPosition);
// How many copies may be made: 10000 receivers, or what the 1000 sources leave.
int MaxTabulationPoints(TEditType Kind, int SourceCount);
// The grid's points (absolute, metres); element 0 is OriginalPosition. The item's own cell is
// skipped; every other cell takes one unit of MaxPointsAllowed, whether its point is kept or
// not; points outside the room box (BoxMin..BoxMax) are left out. Geometry may be nullptr when
// KeepRelativeHeight is off.
std::vector<TPt3D> TabulationPoints(const TTabulationSettings& S, const TPt3D& OriginalPosition,
                                    double OriginalHeight, int MaxPointsAllowed, const TPt3D& BoxMin,
                                    const TPt3D& BoxMax, const TRayGeometry* Geometry);
// Closing makes nothing (and asks nothing) with an empty grid or both spacings 0.
bool TabulationMakesNothing(const TTabulationSettings& S);
// "receiver 3", "point source 2", "array source 5".
std::string TabulationItemString(TEditType Kind, int32_t Number);
// One copy of the item (receiver or source of that number) per point after the first, under the
// lowest free numbers, described as the item + "#" + k, sources off in every job; the lists are
// not saved. Returns the number of copies made.
int AddTabulatedCopies(TEditType Kind, int32_t Number, const std::vector<TPt3D>& Points);

}  // namespace telvo
