/*
 * Builds 4 x 4 matrices and keeps the state that turns a point of a statement file into a stored
 * corner. The matrix functions are pure; TGeometryTransform combines their results in
 * CurrentMatrix, which must equal the product of MatrixStack from first to last. PushMatrix,
 * PopMatrix and MReset keep the two in step, and SetUCS works through them. TransformPoint only
 * reads the state, so a change affects the points transformed after it and not earlier ones.
 */
#include "geometry/Transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// Computed in double and narrowed last. A right angle still gives a cosine that is tiny rather
// than exactly 0.
void AngleCosSin(double Degrees, float& C, float& S) {
  const double T = Degrees * (std::numbers::pi / 180.0);
  C = static_cast<float>(std::cos(T));
  S = static_cast<float>(std::sin(T));
}

}  // namespace

TMatrix4f IdentityMatrix4f() { return TMatrix4f{}; }

// M starts as the identity, so only the four changed cells are set. A positive quarter turn takes
// +y to +z.
TMatrix4f RotationMatrixX(double Degrees) {
  TMatrix4f M;
  float C, S;
  AngleCosSin(Degrees, C, S);
  M.m[5] = C;
  M.m[6] = S;
  M.m[9] = -S;
  M.m[10] = C;
  return M;
}

// The minus sign sits in the other corner than for x and z: a positive quarter turn takes +z to
// +x.
TMatrix4f RotationMatrixY(double Degrees) {
  TMatrix4f M;
  float C, S;
  AngleCosSin(Degrees, C, S);
  M.m[0] = C;
  M.m[2] = -S;
  M.m[8] = S;
  M.m[10] = C;
  return M;
}

// A positive quarter turn takes +x to +y.
TMatrix4f RotationMatrixZ(double Degrees) {
  TMatrix4f M;
  float C, S;
  AngleCosSin(Degrees, C, S);
  M.m[0] = C;
  M.m[1] = S;
  M.m[4] = -S;
  M.m[5] = C;
  return M;
}

TMatrix4f TranslationMatrix(float Tx, float Ty, float Tz) {
  TMatrix4f M;
  // The shift belongs in the last row, where TransformByMatrix adds it without multiplying by a
  // coordinate.
  M.m[12] = Tx;
  M.m[13] = Ty;
  M.m[14] = Tz;
  M.m[15] = 1;
  return M;
}

TMatrix4f ScalingMatrix(float Sx, float Sy, float Sz) {
  TMatrix4f M;
  M.m[0] = Sx;
  M.m[5] = Sy;
  M.m[10] = Sz;
  return M;
}

// The result is built in a separate matrix, so callers may assign it to one of the operands.
// Swapping A and B generally changes the result.
TMatrix4f MultiplyMatrix4f(const TMatrix4f& A, const TMatrix4f& B) {
  TMatrix4f R;
  for (int Row = 0; Row < 4; ++Row)
    for (int Col = 0; Col < 4; ++Col) {
      float Sum = 0;
      for (int K = 0; K < 4; ++K) Sum += A.m[Row * 4 + K] * B.m[K * 4 + Col];
      R.m[Row * 4 + Col] = Sum;
    }
  return R;
}

// The fourth column is not used and nothing is divided by w; the builders above leave that column
// at 0, 0, 0, 1.
TPt3D TransformByMatrix(const TMatrix4f& M, const TPt3D& P) {
  const auto& m = M.m;
  return {P.x * m[0] + P.y * m[4] + P.z * m[8] + m[12],
          P.x * m[1] + P.y * m[5] + P.z * m[9] + m[13],
          P.x * m[2] + P.y * m[6] + P.z * m[10] + m[14]};
}

void TGeometryTransform::Reset() {
  UnitFactor = 1.0f;
  ScaleX = ScaleY = ScaleZ = 1.0f;
  AxisSign = {1, 1, 1};
  AxisOrder = TAxisOrder::XYZ;
  UCSTranslation = {0, 0, 0};
  UCSRotationZ = 0;
  MReset();
}

// The order of the steps matters: the matrix sees scaled points still in file units. With ScaleX
// 2, the identity matrix and unit 0.01, x = 100 becomes 200 and then 2.
TSPt3D TGeometryTransform::TransformPoint(const TPt3D& P, bool ApplyUnitLater) const {
  TPt3D Q{P.x * ScaleX, P.y * ScaleY, P.z * ScaleZ};
  Q = TransformByMatrix(CurrentMatrix, Q);
  if (!ApplyUnitLater) Q = Q * static_cast<double>(UnitFactor);
  Q.x *= AxisSign[0];
  Q.y *= AxisSign[1];
  Q.z *= AxisSign[2];
  switch (AxisOrder) {
    case TAxisOrder::XYZ:
      break;
    case TAxisOrder::YZX:
      // The point (1, 2, 3) becomes (2, 3, 1). The right side is a complete new point, so no
      // coordinate is overwritten before it is read.
      Q = {Q.y, Q.z, Q.x};
      break;
    case TAxisOrder::ZYX:
      Q = {Q.z, Q.y, Q.x};
      break;
    case TAxisOrder::XZY:
      Q = {Q.x, Q.z, Q.y};
      break;
    case TAxisOrder::YXZ:
      Q = {Q.y, Q.x, Q.z};
      break;
    case TAxisOrder::ZXY:
      Q = {Q.z, Q.x, Q.y};
      break;
  }
  return TSPt3D(Q);
}

void TGeometryTransform::MReset() {
  CurrentMatrix = IdentityMatrix4f();
  MatrixStack.clear();
}

// Appending on the right makes the newest matrix act last. A shift by (1, 0, 0) followed by a
// quarter turn about z takes the origin to (1, 0, 0) and then to (0, 1, 0).
void TGeometryTransform::PushMatrix(const TMatrix4f& M) {
  MatrixStack.push_back(M);
  CurrentMatrix = MultiplyMatrix4f(CurrentMatrix, M);
}

bool TGeometryTransform::PopMatrix() {
  if (MatrixStack.empty()) return false;
  MatrixStack.pop_back();
  // Rebuilt from the identity, so the result does not depend on inverting anything.
  CurrentMatrix = IdentityMatrix4f();
  // Multiplied in the order of pushing, as PushMatrix did.
  for (const TMatrix4f& M : MatrixStack) CurrentMatrix = MultiplyMatrix4f(CurrentMatrix, M);
  return true;
}

// UCS 1 2 0 90 turns (1, 0, 0) into (0, 1, 0) and then shifts it to (1, 3, 0). A later MReset
// clears both matrices but leaves the two UCS fields set.
void TGeometryTransform::SetUCS(float Tx, float Ty, float Tz, float RotateZDegrees) {
  UCSTranslation = {Tx, Ty, Tz};
  UCSRotationZ = RotateZDegrees;
  MReset();
  PushMatrix(RotationMatrixZ(RotateZDegrees));
  PushMatrix(TranslationMatrix(Tx, Ty, Tz));
}

bool TGeometryTransform::SetCoordSys(const std::string& W1, const std::string& W2,
                                     const std::string& W3) {
  const std::string* Words[3] = {&W1, &W2, &W3};
  std::string Letters;
  for (int I = 0; I < 3; ++I) {
    const std::string& W = *Words[I];
    char Letter;
    // A word is one letter, or a minus sign and one letter; "+X" or an empty word is refused.
    if (W.size() == 1) {
      AxisSign[I] = 1;
      Letter = W[0];
    } else if (W.size() == 2 && W[0] == '-') {
      AxisSign[I] = -1;
      Letter = W[1];
    } else {
      return false;
    }
    if (Letter >= 'a' && Letter <= 'z') Letter = static_cast<char>(Letter - 'a' + 'A');
    Letters += Letter;
  }
  // Must stay in the order of TAxisOrder, because the index found is cast to it. The words y, z, x
  // give "YZX", index 1, TAxisOrder::YZX. Repeated letters such as "XXY" match nothing and leave
  // AxisOrder unchanged.
  static const char* const Orders[] = {"XYZ", "YZX", "ZYX", "XZY", "YXZ", "ZXY"};
  for (int I = 0; I < 6; ++I)
    if (Letters == Orders[I]) {
      AxisOrder = static_cast<TAxisOrder>(I);
      return true;
    }
  return false;
}

// The comparison is exact, so the caller upper-cases the name first. Factor is written only on a
// match.
bool TGeometryTransform::UnitFactorOfName(const std::string& UpperName, float& Factor) {
  static const struct {
    const char* Name;
    float Factor;
  } Units[] = {{"METRES", 1.0f},    {"CENTIMETRES", 0.01f}, {"MILLIMETRES", 0.001f},
               {"INCHES", 0.0254f}, {"FEETS", 0.3048f},     {"YARDS", 0.9144f}};
  for (const auto& U : Units)
    if (UpperName == U.Name) {
      Factor = U.Factor;
      return true;
    }
  return false;
}

}  // namespace telvo
