#pragma once
// The transformation every point of a statement file passes through before it becomes a corner:
// per-axis scale factors, a 4 x 4 matrix built from a stack of rotations, translations and
// scalings, the file's length unit, the signs of the axes and the order of the axes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

// 16 Singles stored row by row, row-vector convention: a point (x, y, z) maps to
// x' = x m0 + y m4 + z m8 + m12, y' = x m1 + y m5 + z m9 + m13, z' = x m2 + y m6 + z m10 + m14.
struct TMatrix4f {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  friend bool operator==(const TMatrix4f&, const TMatrix4f&) = default;
};

TMatrix4f IdentityMatrix4f();
// Angles in degrees.
TMatrix4f RotationMatrixX(double Degrees);
TMatrix4f RotationMatrixY(double Degrees);
TMatrix4f RotationMatrixZ(double Degrees);
TMatrix4f TranslationMatrix(float Tx, float Ty, float Tz);
TMatrix4f ScalingMatrix(float Sx, float Sy, float Sz);
// The ordinary product: a point transformed by A x B is transformed by A first, then by B.
TMatrix4f MultiplyMatrix4f(const TMatrix4f& A, const TMatrix4f& B);
TPt3D TransformByMatrix(const TMatrix4f& M, const TPt3D& P);

// The order in which the three transformed coordinates are stored; the table order of the
// CoordSys statement.
enum class TAxisOrder : uint8_t { XYZ, YZX, ZYX, XZY, YXZ, ZXY };

// The transformation state of one statement-file read.
class TGeometryTransform {
 public:
  TGeometryTransform() { Reset(); }

  // Every value back to its start: unit 1, scale 1, signs +1, order XYZ, identity, empty stack.
  void Reset();

  // Scale, matrix, unit (unless ApplyUnitLater), signs and order; the result stored as Singles.
  TSPt3D TransformPoint(const TPt3D& P, bool ApplyUnitLater) const;

  // The current matrix becomes the identity and the stack is emptied.
  void MReset();
  // Pushes M and appends it on the right of the current matrix.
  void PushMatrix(const TMatrix4f& M);
  // False when the stack is empty; else drops the last matrix and rebuilds the current one.
  bool PopMatrix();
  // Forgets the matrix statements so far: rotation about z, then translation.
  void SetUCS(float Tx, float Ty, float Tz, float RotateZDegrees);
  // Sets the signs from the three words and, when the letters form a known order, the order.
  // False for anything else (the signs read so far stay set).
  bool SetCoordSys(const std::string& W1, const std::string& W2, const std::string& W3);

  // Metres per file unit of the upper-cased names METRES ... YARDS; False for any other word.
  static bool UnitFactorOfName(const std::string& UpperName, float& Factor);

  float UnitFactor = 1.0f;
  float ScaleX = 1.0f, ScaleY = 1.0f, ScaleZ = 1.0f;
  std::array<int32_t, 3> AxisSign{1, 1, 1};
  TAxisOrder AxisOrder = TAxisOrder::XYZ;
  // As last given by a UCS statement.
  std::array<float, 3> UCSTranslation{0, 0, 0};
  float UCSRotationZ = 0;
  TMatrix4f CurrentMatrix;
  std::vector<TMatrix4f> MatrixStack;
};

}  // namespace telvo
