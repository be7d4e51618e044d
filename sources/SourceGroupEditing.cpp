/*
 * Computes what an edit of a group of sources makes of a single source: its moved position, a
 * coordinate aligned to a surface, its orientation or aim, and its levels. The functions take the
 * settings and the present values and return new ones; they share no state, so the caller applies
 * the results.
 */
#include "sources/SourceGroupEditing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/PointCoord.h"

namespace telvo {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

// Zero counts as positive, so an angle of 0 or an align distance of 0 still gets a direction.
double SignOf(double X) { return X >= 0 ? 1.0 : -1.0; }

}  // namespace

// For a column vector the elevation turn acts first, then the azimuth turn. The elements are
// numbered from 1, row by row.
TMat3D GroupRotationMatrix(double AzimuthDeg, double ElevationDeg) {
  const double a = AzimuthDeg * DegToRad, e = ElevationDeg * DegToRad;
  const double ca = std::cos(a), sa = std::sin(a), ce = std::cos(e), se = std::sin(e);
  // Rz(a) x Ry(e)
  TMat3D M;
  M[1] = ca * ce, M[2] = -sa, M[3] = ca * se;
  M[4] = sa * ce, M[5] = ca, M[6] = sa * se;
  M[7] = -se, M[8] = 0, M[9] = ce;
  return M;
}

TPt3D GroupMovedPosition(const TSourceGroupSettings& S, const TPt3D& P) {
  const TPt3D& R = S.Reference;
  TPt3D D = P - R;
  if (S.RotateAndScale) {
    TPt3D Turned;
    MatMulPt3D(D, GroupRotationMatrix(S.AzimuthRotation, S.ElevationRotation), Turned);
    D = Turned;
  }
  // The scale acts on the turned offset, so that a turn and a scale together keep both.
  D.x *= S.ScaleX;
  D.y *= S.ScaleY;
  TPt3D Q = R + D;
  // Example: reference (1,0,0), source (3,0,0), azimuth turn 90, ScaleY 2. The offset (2,0,0)
  // becomes (0,2,0), then (0,4,0), giving (1,4,0); a new reference (5,5,0) moves that to (5,9,0).
  if (S.MoveToNewReference) Q = Q + S.NewReference - R;
  return Q;
}

std::optional<double> GroupAlignedCoordinate(const TSourceGroupSettings& S, const TRayGeometry& Geometry,
                                             const TPt3D& BoxMin, const TPt3D& BoxMax, const TPt3D& P) {
  const int k = std::clamp(S.AlignAxis, 0, 2);
  const TPt3D Extent = BoxMax - BoxMin;
  const double d = S.AlignDistance, Ext = PointCoord(Extent, k);
  TPt3D Start = P - BoxMin;
  // The drop is added after the clamp, so it can carry the start out of the box, which gives no
  // result.
  SetPointCoord(Start, k, std::clamp(PointCoord(Start, k), 1e-5, Ext - 1e-5) + S.DropHeight * SignOf(d));
  for (int Axis = 0; Axis < 3; ++Axis)
    if (PointCoord(Start, Axis) < 0 || PointCoord(Start, Axis) > PointCoord(Extent, Axis)) return std::nullopt;
  TPt3D Dir;
  SetPointCoord(Dir, k, -SignOf(d));
  TDoubleReflPath Hit;
  Geometry.FindSurfaceAlongAxis(k, Start, Dir, Hit);
  if (Hit.EndSurface < 0) return std::nullopt;
  // Example on the z axis: d = 1.2 casts downwards; a hit at 0 gives 1.2, and a box starting at -1
  // makes it 0.2.
  const double C = d + PointCoord(Hit.EndPt, k);
  if (C < 0 || C > Ext) return std::nullopt;
  return C + PointCoord(BoxMin, k);
}

TGroupAngles GroupOrientation(const TSourceGroupSettings& S, double Azimuth, double Elevation, double Rotation) {
  TGroupAngles A{Azimuth, Elevation, Rotation, false};
  if (S.OrientationMode == TGroupOrientationMode::Absolute) {
    A = {S.dAzimuth, S.dElevation, S.dRotation, false};
  } else if (S.OrientationMode == TGroupOrientationMode::Relative) {
    const double Turn = S.RotateAndScale ? S.AzimuthRotation : 0;
    // The step follows the sign of the angle, so mirrored sources stay mirrored: with a step of
    // 10, 30 becomes 40 and -30 becomes -40.
    A.Azimuth = WrapAngleDeg(Azimuth + SignOf(Azimuth) * S.dAzimuth + Turn);
    // Out of range, the old elevation is kept and flagged: 85 with a step of 10 stays 85.
    const double El = Elevation + SignOf(Elevation) * S.dElevation;
    if (El < -90 || El > 90)
      A.RangeViolation = true;
    else
      A.Elevation = El;
    A.Rotation = WrapAngleDeg(Rotation + SignOf(Rotation) * S.dRotation);
  }
  return A;
}

TGroupAngles GroupAim(const TPt3D& Position, const TPt3D& Target, bool Horizontal, double Rotation) {
  TPt3D V;
  VectorFromTo(Position, Target, V);
  float Az = 0, El = 0;
  VectorToAngles(V, Az, El);
  return {Az / DegToRad, Horizontal ? 0.0 : El / DegToRad, Rotation, false};
}

TGroupLevels GroupLevels(const TSourceGroupSettings& S, double Gain, const TFreqArr& EQ) {
  TGroupLevels L{Gain, EQ};
  if (S.AbsoluteLevels) {
    L.Gain = S.Gain;
    for (int b = 1; b <= 8; ++b) L.EQ[b] = S.EQ[b];
  } else {
    L.Gain += S.Gain;
    for (int b = 1; b <= 8; ++b) L.EQ[b] += S.EQ[b];
  }
  // Runs last, so it moves the final gain: gain 3 and band 2 become gain 0 and band 5.
  if (S.MergeGainIntoEQ) {
    for (int b = 1; b <= 8; ++b) L.EQ[b] += L.Gain;
    L.Gain = 0;
  }
  return L;
}

}  // namespace telvo
