/*
 * Vector arithmetic in double and float: rounding, products, lengths, projection onto lines and
 * conversion between vectors and angles. The functions keep no state; each returns its result or
 * writes it to reference parameters. The larger ones build on the smaller: the segment search
 * first projects onto the line, which in turn uses the dot product, length and normalising
 * helpers.
 */
#include "core/Records.h"

#include <cmath>
#include <numbers>


namespace telvo {

TPt3D::TPt3D(const TNormArr& N) : x(N.A_), y(N.B_), z(N.C_) {}

TSPt3D::TSPt3D(const TNormArr& N)
    : x(static_cast<float>(N.A_)), y(static_cast<float>(N.B_)), z(static_cast<float>(N.C_)) {}

namespace {
// Through a 64-bit integer, as the processor's conversions do.
double TruncValue(double V) { return static_cast<double>(static_cast<int64_t>(V)); }
double RoundValue(double V) { return static_cast<double>(std::llrint(V)); }
}  // namespace

TPt3D Trunc(const TPt3D& P) { return {TruncValue(P.x), TruncValue(P.y), TruncValue(P.z)}; }
TPt3D Round(const TPt3D& P) { return {RoundValue(P.x), RoundValue(P.y), RoundValue(P.z)}; }
TSPt3D Trunc(const TSPt3D& P) {
  return {static_cast<float>(TruncValue(P.x)), static_cast<float>(TruncValue(P.y)),
          static_cast<float>(TruncValue(P.z))};
}
TSPt3D Round(const TSPt3D& P) {
  return {static_cast<float>(RoundValue(P.x)), static_cast<float>(RoundValue(P.y)),
          static_cast<float>(RoundValue(P.z))};
}

double DotProduct(const TPt3D& A, const TPt3D& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }

double NormalDotVector(const TNormArr& N, const TPt3D& V) {
  return N.A_ * V.x + N.B_ * V.y + N.C_ * V.z;
}

double NormalDotNormal(const TNormArr& M, const TNormArr& N) {
  return M.A_ * N.A_ + M.B_ * N.B_ + M.C_ * N.C_;
}

// The right side is complete before C is assigned, so C may be the same variable as A or B.
void CrossProduct(const TPt3D& A, const TPt3D& B, TPt3D& C) {
  C = {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

void CrossProductS(const TSPt3D& A, const TSPt3D& B, TSPt3D& C) {
  C = {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

double VectorLength(const TPt3D& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }

float VectorLengthS(const TSPt3D& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }

double Distance(const TPt3D& A, const TPt3D& B) { return VectorLength(B - A); }

float DistanceS(const TSPt3D& A, const TSPt3D& B) { return VectorLengthS(B - A); }

void VectorFromTo(const TPt3D& A, const TPt3D& B, TPt3D& D) { D = B - A; }

double VectorAndDistance(const TPt3D& A, const TPt3D& B, TPt3D& D) {
  D = B - A;
  return VectorLength(D);
}

void NormalizedVector(const TPt3D& V, TPt3D& U) {
  const double R = 1.0 / VectorLength(V);
  U = V * R;
}

void NormalizeS(const TSPt3D& V, TSPt3D& U) {
  const float L = VectorLengthS(V);
  if (L > 0) {
    const float R = 1.0f / L;
    U = V * R;
  }
}

bool NormalizeInPlace(TPt3D& V) {
  const double L = VectorLength(V);
  // The negated test refuses a NaN length as well as zero.
  if (!(L > 0)) return false;
  V = V * (1.0 / L);
  return true;
}

void MatMulPt3D(const TPt3D& V, const TMat3D& M, TPt3D& R) {
  R = {M[1] * V.x + M[2] * V.y + M[3] * V.z, M[4] * V.x + M[5] * V.y + M[6] * V.z,
       M[7] * V.x + M[8] * V.y + M[9] * V.z};
}

void Pt3DToSPt3D(const TPt3D& P, TSPt3D& S) { S = TSPt3D(P); }

void SPt3DToPt3D(const TSPt3D& S, TPt3D& P) { P = {S.x, S.y, S.z}; }

// Dir need not have unit length: dividing by its length makes T a signed distance from P0. With P0
// at the origin, Dir (2,0,0) and Q (3,4,0), T is 6 / 2 = 3, Foot (3,0,0) and Dist 4.
void ProjectPointOnLine(const TPt3D& P0, const TPt3D& Dir, const TPt3D& Q, double& Dist,
                        TPt3D& Foot, TPt3D& Foot2) {
  double T = DotProduct(Q - P0, Dir);
  const double L = VectorLength(Dir);
  if (L != 0) T = T / L;
  TPt3D U;
  NormalizedVector(Dir, U);
  Foot = P0 + U * T;
  Foot2 = Foot;
  Dist = Distance(Q, Foot);
}

// Dir must be parallel to AB; its sign does not matter. Foot stays on the endless line, while
// Closest is held between A and B and Dist is measured to Closest. For A (0,0,0), B (10,0,0) and Q
// (13,4,0), Foot is (13,0,0), Closest is B and Dist 5.
void ClosestPointOnSegment(const TPt3D& A, const TPt3D& B, const TPt3D& Dir, const TPt3D& Q,
                           double& Dist, TPt3D& Foot, TPt3D& Closest) {
  TPt3D Unused;
  double LineDist = 0;
  ProjectPointOnLine(A, Dir, Q, LineDist, Foot, Unused);
  const TPt3D AB = B - A;
  const TPt3D AF = Foot - A;
  if (DotProduct(AB, AF) <= 0)
    Closest = A;
  else if (VectorLength(AF) > VectorLength(AB))
    Closest = B;
  else
    Closest = Foot;
  Dist = Distance(Q, Closest);
}

// The 1e-5 limits are absolute, so the length of V matters. A vector straight up, (0,0,1), gets
// elevation pi/2 and, as y is not above 0, azimuth -pi/2.
void VectorToAngles(const TPt3D& V, float& Azimuth, float& Elevation) {
  constexpr double HalfPi = std::numbers::pi / 2;
  double Az;
  if (std::fabs(V.x) < 1e-5)
    Az = V.y > 0 ? HalfPi : -HalfPi;
  else
    Az = std::atan2(V.y, V.x);
  const double H = std::sqrt(V.x * V.x + V.y * V.y);
  double El;
  if (std::fabs(H) < 1e-5)
    El = V.z > 0 ? HalfPi : -HalfPi;
  else
    El = std::atan2(V.z, H);
  Azimuth = static_cast<float>(Az);
  Elevation = static_cast<float>(El);
}

void AnglesToVector(TPt3D& V, float Azimuth, float Elevation) {
  const double CosE = std::cos(static_cast<double>(Elevation));
  V = {CosE * std::cos(static_cast<double>(Azimuth)), CosE * std::sin(static_cast<double>(Azimuth)),
       std::sin(static_cast<double>(Elevation))};
}

// The angle of the direction seen in the x-z plane, from +x toward +z: azimuth pi with elevation
// pi/4 gives 3/4 pi. Nearly level directions give 0 whatever the azimuth.
float AnglesToXZAngle(float Azimuth, float Elevation) {
  if (std::fabs(Elevation) < 1e-5f) return 0;
  const double E = Elevation;
  return static_cast<float>(std::atan2(std::sin(E), std::cos(E) * std::cos(static_cast<double>(Azimuth))));
}

}  // namespace telvo
