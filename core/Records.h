#pragma once
// The value types that every part of the program shares: points and vectors, planes, boxes,
// matrices and values per octave band, with the arithmetic of the two point types and the small
// vector helpers. Records that files hold are packed exactly as stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BandArray.h"

namespace telvo {

// A colour as the program stores it: 32 bits, red in the low byte, then green, then blue.
using TColor = uint32_t;

// The axis to which a wall's normal is closest.
enum class TPrincipalDirection : uint8_t { x, y, z };

struct TNormArr;

#pragma pack(push, 1)

struct TPt3D {
  double x = 0, y = 0, z = 0;

  constexpr TPt3D() = default;
  constexpr TPt3D(double X, double Y, double Z) : x(X), y(Y), z(Z) {}
  // The normal of a plane as a vector.
  explicit TPt3D(const TNormArr& N);
};

struct TSPt3D {
  float x = 0, y = 0, z = 0;

  constexpr TSPt3D() = default;
  constexpr TSPt3D(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
  explicit TSPt3D(const TNormArr& N);
  explicit TSPt3D(const TPt3D& P)
      : x(static_cast<float>(P.x)), y(static_cast<float>(P.y)), z(static_cast<float>(P.z)) {}
};

struct TSPt2D {
  float x = 0, y = 0;
  TPrincipalDirection PrincipalDirection = TPrincipalDirection::x;
};

struct TDPt2D {
  double x = 0, y = 0;
};

struct TIntPt3D {
  int32_t x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const TIntPt3D&, const TIntPt3D&) = default;
};

struct TNormArr {
  double A_ = 0, B_ = 0, C_ = 0, D_ = 0;
};

struct TNormArrSingle {
  float A_ = 0, B_ = 0, C_ = 0, D_ = 0;
};

struct TNormArrInt {
  int32_t A_ = 0, B_ = 0, C_ = 0, D_ = 0;
};

struct TBOX3D {
  TPt3D min, max;
};

struct TSBOX3D {
  TSPt3D min, max;
};

// A point on a surface (the corners of a diffraction line): the surface it lies on, -1 for none.
struct TSurfSPt3D {
  TSPt3D Pt;
  int32_t SourceSurfNumb = -1;
};

struct TBOX2D {
  TSPt2D min, max;
};

// A 3 x 3 matrix row by row: element 1..3 is the first row.
using TMat3D = TIndexedArray<double, 1, 9>;

// Values per octave band, index 1..8 = 63 .. 8000 Hz.
using TFreqArr = TIndexedArray<double, 1, 8>;
using TSFreqArr = TIndexedArray<float, 1, 8>;
using TSFreqArr0 = TIndexedArray<float, 0, 8>;
using TLongIntFreqArr = TIndexedArray<int32_t, 1, 10>;
using TFreqBoolArr0 = TIndexedArray<bool, 0, 8>;

// What a wall does with sound.
enum class TWallKind : uint8_t {
  wkNormal,
  wkExterior,
  wkFractional,
  wkTransmission,
  wkSingleReflector,
  wkArrayReflector
};

#pragma pack(pop)

// Kept in memory only: extended precision is long double here, not the 10-byte stored form.
using TEFreqArr = TIndexedArray<long double, 1, 8>;

using TFlatCorners = std::vector<TDPt2D>;
using TPt3DArray = std::vector<TPt3D>;
using TWallKinds = std::vector<TWallKind>;

static_assert(sizeof(TPt3D) == 24 && sizeof(TSPt3D) == 12);
static_assert(sizeof(TSPt2D) == 9 && sizeof(TDPt2D) == 16 && sizeof(TIntPt3D) == 12);
static_assert(sizeof(TNormArr) == 32 && sizeof(TNormArrSingle) == 16 && sizeof(TNormArrInt) == 16);
static_assert(sizeof(TBOX3D) == 48 && sizeof(TSBOX3D) == 24 && sizeof(TBOX2D) == 18);
static_assert(sizeof(TSurfSPt3D) == 16 && offsetof(TSurfSPt3D, SourceSurfNumb) == 12);
static_assert(sizeof(TMat3D) == 72);
static_assert(sizeof(TFreqArr) == 64 && sizeof(TSFreqArr) == 32 && sizeof(TSFreqArr0) == 36);
static_assert(sizeof(TLongIntFreqArr) == 40 && sizeof(TFreqBoolArr0) == 9);
static_assert(sizeof(TWallKind) == 1);

// Point arithmetic. Each result coordinate is rounded once to the type's precision.
TPt3D Trunc(const TPt3D& P);
TPt3D Round(const TPt3D& P);
TSPt3D Trunc(const TSPt3D& P);
TSPt3D Round(const TSPt3D& P);

constexpr bool operator==(const TPt3D& A, const TPt3D& B) {
  return A.x == B.x && A.y == B.y && A.z == B.z;
}
constexpr bool operator==(const TSPt3D& A, const TSPt3D& B) {
  return A.x == B.x && A.y == B.y && A.z == B.z;
}
constexpr TPt3D operator+(const TPt3D& A) { return A; }
constexpr TPt3D operator-(const TPt3D& A) { return {-A.x, -A.y, -A.z}; }
constexpr TPt3D operator+(const TPt3D& A, const TPt3D& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }
constexpr TPt3D operator-(const TPt3D& A, const TPt3D& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }
constexpr TPt3D operator*(const TPt3D& A, double S) { return {A.x * S, A.y * S, A.z * S}; }
constexpr TPt3D operator*(double S, const TPt3D& A) { return A * S; }
constexpr TPt3D operator*(const TPt3D& A, const TPt3D& B) { return {A.x * B.x, A.y * B.y, A.z * B.z}; }
constexpr TPt3D operator/(const TPt3D& A, const TPt3D& B) { return {A.x / B.x, A.y / B.y, A.z / B.z}; }
// Multiplies by the reciprocal, computed once: may differ in the last bit from three divisions.
constexpr TPt3D operator/(const TPt3D& A, double S) {
  const double R = 1.0 / S;
  return A * R;
}

constexpr TSPt3D operator+(const TSPt3D& A) { return A; }
constexpr TSPt3D operator-(const TSPt3D& A) { return {-A.x, -A.y, -A.z}; }
constexpr TSPt3D operator+(const TSPt3D& A, const TSPt3D& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }
constexpr TSPt3D operator-(const TSPt3D& A, const TSPt3D& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }
constexpr TSPt3D operator*(const TSPt3D& A, float S) { return {A.x * S, A.y * S, A.z * S}; }
constexpr TSPt3D operator*(float S, const TSPt3D& A) { return A * S; }
constexpr TSPt3D operator*(const TSPt3D& A, const TSPt3D& B) { return {A.x * B.x, A.y * B.y, A.z * B.z}; }
constexpr TSPt3D operator/(const TSPt3D& A, const TSPt3D& B) { return {A.x / B.x, A.y / B.y, A.z / B.z}; }
constexpr TSPt3D operator/(const TSPt3D& A, float S) {
  const float R = 1.0f / S;
  return A * R;
}

// Vector helpers.
double DotProduct(const TPt3D& A, const TPt3D& B);
double NormalDotVector(const TNormArr& N, const TPt3D& V);
double NormalDotNormal(const TNormArr& M, const TNormArr& N);
void CrossProduct(const TPt3D& A, const TPt3D& B, TPt3D& C);
void CrossProductS(const TSPt3D& A, const TSPt3D& B, TSPt3D& C);
double VectorLength(const TPt3D& V);
float VectorLengthS(const TSPt3D& V);
double Distance(const TPt3D& A, const TPt3D& B);
float DistanceS(const TSPt3D& A, const TSPt3D& B);
void VectorFromTo(const TPt3D& A, const TPt3D& B, TPt3D& D);
double VectorAndDistance(const TPt3D& A, const TPt3D& B, TPt3D& D);
// V must not be the zero vector.
void NormalizedVector(const TPt3D& V, TPt3D& U);
// Leaves U untouched for the zero vector.
void NormalizeS(const TSPt3D& V, TSPt3D& U);
// False, and V unchanged, for the zero vector.
bool NormalizeInPlace(TPt3D& V);
void MatMulPt3D(const TPt3D& V, const TMat3D& M, TPt3D& R);
void Pt3DToSPt3D(const TPt3D& P, TSPt3D& S);
void SPt3DToPt3D(const TSPt3D& S, TPt3D& P);
void ProjectPointOnLine(const TPt3D& P0, const TPt3D& Dir, const TPt3D& Q, double& Dist,
                        TPt3D& Foot, TPt3D& Foot2);
void ClosestPointOnSegment(const TPt3D& A, const TPt3D& B, const TPt3D& Dir, const TPt3D& Q,
                           double& Dist, TPt3D& Foot, TPt3D& Closest);
// Radians; azimuth from +x toward +y, elevation above the x-y plane.
void VectorToAngles(const TPt3D& V, float& Azimuth, float& Elevation);
void AnglesToVector(TPt3D& V, float Azimuth, float Elevation);
float AnglesToXZAngle(float Azimuth, float Elevation);

}  // namespace telvo
