/*
 * Builds the 3x3 matrices that carry vectors between a source's own frame and the room, from three
 * angles in degrees. BalloonTransform transposes what SourceOrientationMatrix gives and may
 * reorder its rows. Entries sit at 1 + 3 * row + column, so entry 0 stays zero.
 */
#include "sources/Orientation.h"

#include <cmath>
#include <numbers>

namespace telvo {

namespace {

using TRows = double[3][3];

void Multiply(const TRows& A, const TRows& B, TRows& C) {
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J) {
      C[I][J] = 0;
      for (int K = 0; K < 3; ++K) C[I][J] += A[I][K] * B[K][J];
    }
}

}  // namespace

TMat3D SourceOrientationMatrix(double Azimuth, double Elevation, double Rotation) {
  constexpr double Rad = std::numbers::pi / 180;
  // At azimuth 90 and elevation 0 the first column of M is (0, 1, 0), so +x lands on +y.
  const double Z = -Azimuth * Rad, Y = Elevation * Rad, X = Rotation * Rad;
  const TRows Rz = {{std::cos(Z), std::sin(Z), 0}, {-std::sin(Z), std::cos(Z), 0}, {0, 0, 1}};
  const TRows Ry = {{std::cos(Y), 0, -std::sin(Y)}, {0, 1, 0}, {std::sin(Y), 0, std::cos(Y)}};
  const TRows Rx = {{1, 0, 0}, {0, std::cos(X), std::sin(X)}, {0, -std::sin(X), std::cos(X)}};
  TRows ZY, M;
  Multiply(Rz, Ry, ZY);
  Multiply(ZY, Rx, M);
  TMat3D R{};
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J) R[1 + 3 * I + J] = M[I][J];
  return R;
}

TMat3D TransposedMatrix(const TMat3D& M) {
  TMat3D T{};
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J) T[1 + 3 * I + J] = M[1 + 3 * J + I];
  return T;
}

TMat3D BalloonTransform(double Azimuth, double Elevation, double Rotation, bool IsVertical) {
  const TMat3D T = TransposedMatrix(SourceOrientationMatrix(Azimuth, Elevation, Rotation));
  TMat3D R{};
  for (int Row = 0; Row < 3; ++Row) {
    // Rows 2, 1, 0 put the component along the main axis third, making it the pole.
    const int From = IsVertical ? Row : 2 - Row;
    for (int Col = 0; Col < 3; ++Col) R[1 + 3 * Row + Col] = T[1 + 3 * From + Col];
  }
  return R;
}

}  // namespace telvo
