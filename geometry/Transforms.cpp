#include "geometry/Transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "geometry/ReadGeometry.h"

namespace telvo {

namespace {

void AngleCosSin(double Degrees, float& C, float& S) {
  const double T = Degrees * (std::numbers::pi / 180.0);
  C = static_cast<float>(std::cos(T));
  S = static_cast<float>(std::sin(T));
}

}  // namespace

TMatrix4f IdentityMatrix4f() { return TMatrix4f{}; }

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

void TGeometryTransform::PushMatrix(const TMatrix4f& M) {
  MatrixStack.push_back(M);
  CurrentMatrix = MultiplyMatrix4f(CurrentMatrix, M);
}

bool TGeometryTransform::PopMatrix() {
  if (MatrixStack.empty()) return false;
  MatrixStack.pop_back();
  // Rebuilt from the identity, so the result does not depend on inverting anything.
  CurrentMatrix = IdentityMatrix4f();
  for (const TMatrix4f& M : MatrixStack) CurrentMatrix = MultiplyMatrix4f(CurrentMatrix, M);
  return true;
}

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
  static const char* const Orders[] = {"XYZ", "YZX", "ZYX", "XZY", "YXZ", "ZXY"};
  for (int I = 0; I < 6; ++I)
    if (Letters == Orders[I]) {
      AxisOrder = static_cast<TAxisOrder>(I);
      return true;
    }
  return false;
}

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

// ---- The statements of the transformation ------------------------------------------------------

namespace telvo {

namespace {

const char* const AxisLetters[3] = {"X", "Y", "Z"};

}  // namespace

bool TReadGeometry::StatementUnit(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 1) return SyntaxError(Call);
  const std::string& Word = Call.Arg(1);
  float Factor = 1.0f;
  if (TGeometryTransform::UnitFactorOfName(UpperKeyword(Word), Factor)) {
    Transform.UnitFactor = Factor;
    return true;
  }
  if (!CompileExpression(Word)) {
    SetErrorAtLine(
        "Unit statement must follow the syntaks: Unit <Unit to be used>\r\nWhere unit name must "
        "be: "
        "METRES,CENTIMETRES,MILLIMETRES,INCHES,FEETS,YARDS or a floating point number." +
            ParserErrorSuffix(),
        12050);
    return false;
  }
  long double Value = 0;
  if (!EvaluateExpression(Word, "<Unit scalefactor> in unit statement", 12050, Value)) return false;
  Transform.UnitFactor = static_cast<float>(Value);
  return true;
}

bool TReadGeometry::StatementCoordSys(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 3 || !Transform.SetCoordSys(Call.Arg(1), Call.Arg(2), Call.Arg(3)))
    return SyntaxError(Call);
  return true;
}

bool TReadGeometry::StatementScale(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 3) return SyntaxError(Call);
  float* Factors[3] = {&Transform.ScaleX, &Transform.ScaleY, &Transform.ScaleZ};
  for (int I = 0; I < 3; ++I) {
    const std::string& Expression = Call.Arg(I + 1);
    const std::string Letter = AxisLetters[I];
    if (!CompileExpression(Expression)) {
      SetErrorAtLine(Letter + "-scale is invalid: " + Expression + ParserErrorSuffix(), 12130);
      return false;
    }
    long double Value = 0;
    if (!EvaluateExpression(Expression, "<Scale" + Letter + "> in Scale statement", 12130, Value))
      return false;
    *Factors[I] = static_cast<float>(Value);
  }
  return true;
}

bool TReadGeometry::StatementUCS(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 4) return SyntaxError(Call);
  long double T[3] = {0, 0, 0};
  for (int I = 0; I < 3; ++I) {
    const std::string& Expression = Call.Arg(I + 1);
    if (!EvaluateExpression(
            Expression,
            "<Translate" + std::string(AxisLetters[I]) + "> in UCS statement" + Expression + "<<",
            12020, T[I]))
      return false;
  }
  long double RotateZ = 0;
  if (!EvaluateExpression(Call.Arg(4), "<RotateZ> in UCS statetment", 12120, RotateZ)) return false;
  Transform.SetUCS(static_cast<float>(T[0]), static_cast<float>(T[1]), static_cast<float>(T[2]),
                   static_cast<float>(RotateZ));
  return true;
}

bool TReadGeometry::StatementMReset(const TStatementCall&) {
  ++StatementIndex;
  Transform.MReset();
  return true;
}

bool TReadGeometry::StatementMPop(const TStatementCall& Call) {
  ++StatementIndex;
  if (!Transform.PopMatrix()) return SyntaxError(Call);
  return true;
}

bool TReadGeometry::StatementMRotate(const TStatementCall& Call) {
  ++StatementIndex;
  // No count check: a missing angle is an empty expression, which the evaluator reports.
  const std::string Axis = UpperKeyword(Call.Parameter);
  long double Angle = 0;
  if (!EvaluateExpression(Call.Arg(1), "<Rotation angle> in MRotate" + Axis + " statement", 1000008,
                          Angle))
    return false;
  const double Degrees = static_cast<double>(Angle);
  if (Axis == "X")
    Transform.PushMatrix(RotationMatrixX(Degrees));
  else if (Axis == "Y")
    Transform.PushMatrix(RotationMatrixY(Degrees));
  else if (Axis == "Z")
    Transform.PushMatrix(RotationMatrixZ(Degrees));
  else
    return SyntaxError(Call);
  return true;
}

bool TReadGeometry::StatementMTranslate(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 3) return SyntaxError(Call);
  long double T[3] = {0, 0, 0};
  for (int I = 0; I < 3; ++I)
    if (!EvaluateExpression(Call.Arg(I + 1),
                            "<Translate" + std::string(AxisLetters[I]) + " in Mtranslate statement",
                            1000008, T[I]))
      return false;
  Transform.PushMatrix(TranslationMatrix(static_cast<float>(T[0]), static_cast<float>(T[1]),
                                         static_cast<float>(T[2])));
  return true;
}

bool TReadGeometry::StatementMScale(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 3) return SyntaxError(Call);
  long double S[3] = {1, 1, 1};
  for (int I = 0; I < 3; ++I)
    if (!EvaluateExpression(Call.Arg(I + 1),
                            "<Scale" + std::string(AxisLetters[I]) + "> in MScale statement",
                            1000008, S[I]))
      return false;
  Transform.PushMatrix(
      ScalingMatrix(static_cast<float>(S[0]), static_cast<float>(S[1]), static_cast<float>(S[2])));
  return true;
}

bool TReadGeometry::StatementCubeFactor(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 1) return SyntaxError(Call);
  const std::string& Expression = Call.Arg(1);
  if (!CompileExpression(Expression)) {
    SetErrorAtLine("Invalid CubeFactor: " + Expression + ParserErrorSuffix(), 0);
    return false;
  }
  long double Factor = 0;
  if (!EvaluateExpression(Expression, "<CubeFactor> in CubeFactor statement", 0, Factor))
    return false;
  if (!(Factor >= MinCubeFactor && Factor <= MaxCubeFactor)) {
    SetErrorAtLine("Invalid CubeFactor must be in the range 0.1 to 10", 0);
    return false;
  }
  RoomData->GeometryScale = static_cast<float>(Factor);
  return true;
}

void TReadGeometry::ApplyUnitFactorToCorners() {
  const size_t Count = static_cast<size_t>(std::max(RoomData->LastCornerIndex + 1, 0));
  for (size_t I = 0; I < Count && I < Corners.size(); ++I)
    Corners[I] = Corners[I] * Transform.UnitFactor;
}

}  // namespace telvo
