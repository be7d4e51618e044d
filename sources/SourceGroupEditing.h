#pragma once
// The rules of the source group editor: how one source's position, orientation, gain and
// equalisation change when many sources are edited in one go. The dialog collects the settings;
// the list window opens each selected source's editor hidden and writes what these rules give
// into its fields, so that the editor stores the source as it always does.

#include <array>
#include <cstdint>
#include <optional>

#include "core/Records.h"

namespace telvo {

class TRayGeometry;

enum class TGroupOrientationMode : uint8_t { Relative, Absolute, AimAtReceiver, AimAtReceiverHorizontally };
enum class TGroupPositionMode : uint8_t { Relative, AlignToSurfaces };

struct TSourceGroupSettings {
  // Position (user units where the dialog shows lengths; metres here).
  TPt3D Reference;
  bool RotateAndScale = false;
  double AzimuthRotation = 0, ElevationRotation = 0;  // degrees
  double ScaleX = 1, ScaleY = 1;
  bool MoveToNewReference = false;
  TPt3D NewReference;
  TGroupPositionMode PositionMode = TGroupPositionMode::Relative;
  TPt3D Shift;
  int AlignAxis = 2;           // 0 x, 1 y, 2 z
  double AlignDistance = 1.2;  // metres; negative: from the surface the other way
  double DropHeight = 0;       // metres
  // Orientation of point sources (degrees).
  TGroupOrientationMode OrientationMode = TGroupOrientationMode::Relative;
  double dAzimuth = 0, dElevation = 0, dRotation = 0;
  // Gain and equalisation.
  bool AbsoluteLevels = false;
  double Gain = 0;
  TFreqArr EQ{};
  bool MergeGainIntoEQ = false;
};

// Rz(a) x Ry(e), rows first (M[1..3] the first row): an offset is turned about Y by e, then
// counter-clockwise about Z by a. Degrees.
TMat3D GroupRotationMatrix(double AzimuthDeg, double ElevationDeg);

// The position after the common change (move, turn, scale, new reference point), before the
// shift or the alignment: P = R + S M (P - R) (+ N - R), S the two scale factors, M only when
// RotateAndScale is set.
TPt3D GroupMovedPosition(const TSourceGroupSettings& S, const TPt3D& P);
// The alignment along S.AlignAxis: the coordinate at S.AlignDistance from the first surface in
// the search direction (below for a distance of 0 or more); nullopt when the start is outside the
// room box, no surface is found or the result would leave the box. Absolute metres.
std::optional<double> GroupAlignedCoordinate(const TSourceGroupSettings& S, const TRayGeometry& Geometry,
                                             const TPt3D& BoxMin, const TPt3D& BoxMax, const TPt3D& P);

struct TGroupAngles {
  double Azimuth = 0, Elevation = 0, Rotation = 0;
  // The elevation would leave -90..90: it was not changed.
  bool RangeViolation = false;
};
// The angles of a point source in the relative or absolute mode. The azimuth rotation angle
// turns the source too, in the relative mode, when RotateAndScale is set.
TGroupAngles GroupOrientation(const TSourceGroupSettings& S, double Azimuth, double Elevation, double Rotation);
// Aiming from Position at Target (metres): azimuth and elevation in degrees, the elevation 0 when
// horizontal.
TGroupAngles GroupAim(const TPt3D& Position, const TPt3D& Target, bool Horizontal, double Rotation);

struct TGroupLevels {
  double Gain = 0;
  TFreqArr EQ{};
};
TGroupLevels GroupLevels(const TSourceGroupSettings& S, double Gain, const TFreqArr& EQ);

}  // namespace telvo
