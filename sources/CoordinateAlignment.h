#pragma once
// Placing a source or receiver by alignment: a coordinate at a distance from the nearest surface
// along one axis, and a position at an offset from another source or receiver. The editors' small
// dialogs only ask for the numbers; what they mean is decided here.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TRayGeometry;

enum class TAxisAlignOutcome { Aligned, NoSurface, OutsideRoom };

struct TAxisAlignResult {
  TAxisAlignOutcome Outcome = TAxisAlignOutcome::NoSurface;
  double Coordinate = 0;  // the new absolute coordinate on the axis (metres), when Aligned
};

// Searches from AbsPosition along Axis (0 x, 1 y, 2 z) for the nearest surface with a material,
// towards smaller coordinates for an Offset of 0 or more and towards larger ones for a negative
// Offset, and puts the coordinate at Offset (metres) from it. BoxMin and BoxMax are the room box.
TAxisAlignResult AlignCoordinateToSurface(const TRayGeometry& Geometry, const TPt3D& BoxMin,
                                          const TPt3D& BoxMax, const TPt3D& AbsPosition, int Axis,
                                          double Offset);
// The error for a failed alignment; Item is "source" or "receiver".
std::string AxisAlignmentError(TAxisAlignOutcome Outcome, int Axis, const std::string& Item);

// One source or receiver that another can be aligned to.
struct TPositionInfo {
  TPt3D Position;  // in the user's dimension unit, rounded as shown
  int32_t Number = 0;
  std::string TypeString;  // "Point source", "Line source", "Array source" or "Receiver"
  std::string Description;
};

inline constexpr const char* NoAlignmentReferences =
    "No relevant sources and no receivers found - functionality of this dialog is irrelevant!";

// The point, line and array sources of the source list, then every receiver, in list order.
std::vector<TPositionInfo> AlignmentReferencePoints();
// "Point source: 3 Stage (x,y,z) = (1.000, 2.000, 1.500)".
std::string PositionInfoCaption(const TPositionInfo& Info);
// Distance along the direction of azimuth and elevation (degrees).
TPt3D PolarOffset(double Distance, double AzimuthDeg, double ElevationDeg);

}  // namespace telvo
