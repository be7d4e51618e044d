#pragma once
// The rotation that turns a source, or its cabinet, from its rest position (main axis +x) to its
// azimuth, elevation and rotation: M = Rz(-Azimuth) Ry(Elevation) Rx(Rotation). A positive
// azimuth turns the main axis towards +y, a positive elevation tilts it upwards.

#include "core/Records.h"

namespace telvo {

// M row by row (M[1..3] the first row); angles in degrees.
TMat3D SourceOrientationMatrix(double Azimuth, double Elevation, double Rotation);
// The transpose, which for a rotation is its inverse.
TMat3D TransposedMatrix(const TMat3D& M);
// What turns a room direction into a balloon's own grid frame: the rows of the inverse of M, in
// reverse order unless the balloon's pole is vertical (then the grid's pole is the main axis).
TMat3D BalloonTransform(double Azimuth, double Elevation, double Rotation, bool IsVertical);

}  // namespace telvo
