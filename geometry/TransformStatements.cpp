// The statements of the reader that set the unit, the coordinate system, the transformation
// matrices and the cube factor.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/TextHelpers.h"
#include "geometry/Parser.h"
#include "geometry/ReadGeometry.h"
#include "geometry/Transforms.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

const char* const AxisLetters[3] = {"X", "Y", "Z"};

}  // namespace

// Tries the word as a unit name first and as an expression second: "inches" gives 0.0254, "0.5"
// gives 0.5. The factor is only stored here; TransformPoint or ApplyUnitFactorToCorners multiplies
// by it.
bool TReadGeometry::StatementUnit(const TStatementCall& Call) {
  // Counted before any check, here and in the other statement methods, so a statement that fails
  // is counted too.
  ++StatementIndex;
  if (Call.ArgCount() != 1) return SyntaxError(Call);
  const std::string& Word = Call.Arg(1);
  float Factor = 1.0f;
  if (TGeometryTransform::UnitFactorOfName(AsciiUpperCase(Word), Factor)) {
    Transform.UnitFactor = Factor;
    return true;
  }
  // Compiled separately first, so that a misspelt unit name gets the message listing the valid
  // names.
  if (!CompileExpression(Word)) {
    SetErrorAtLine(
        "Unit statement must follow the syntax: Unit <Unit to be used>\r\nWhere unit name must "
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
  // The count is tested first, so the three arguments are read only when they exist.
  if (Call.ArgCount() != 3 || !Transform.SetCoordSys(Call.Arg(1), Call.Arg(2), Call.Arg(3)))
    return SyntaxError(Call);
  return true;
}

// Replaces the per-axis factors instead of multiplying them: Scale 2 2 2 followed by Scale 3 3 3
// leaves 3. These factors act before the matrix and are not on its stack, so MPop and MReset leave
// them alone.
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
  // All four values are evaluated before SetUCS is called, so a bad expression leaves the
  // transformation as it was.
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
  if (!EvaluateExpression(Call.Arg(4), "<RotateZ> in UCS statement", 12120, RotateZ)) return false;
  Transform.SetUCS(static_cast<float>(T[0]), static_cast<float>(T[1]), static_cast<float>(T[2]),
                   static_cast<float>(RotateZ));
  return true;
}

// Ignores its arguments and cannot fail. Matrices pushed by a UCS statement go too, while unit,
// Scale factors and axis settings stay.
bool TReadGeometry::StatementMReset(const TStatementCall&) {
  ++StatementIndex;
  Transform.MReset();
  return true;
}

// Takes back the last matrix pushed. A UCS statement pushes two, so one MPop after it removes its
// translation and keeps its rotation. With nothing left on the stack the statement is a syntax
// error.
bool TReadGeometry::StatementMPop(const TStatementCall& Call) {
  ++StatementIndex;
  if (!Transform.PopMatrix()) return SyntaxError(Call);
  return true;
}

bool TReadGeometry::StatementMRotate(const TStatementCall& Call) {
  ++StatementIndex;
  // No count check: a missing angle is an empty expression, which the evaluator reports.
  const std::string Axis = AsciiUpperCase(Call.Parameter);
  long double Angle = 0;
  // The angle comes before the axis check, so a bad angle is reported first when both are wrong.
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

// The shift is in file units, because the unit factor is applied after the matrix: with a factor
// of 0.01, a shift of 100 moves a point by 1 metre. It acts after the matrices already pushed.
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

// Unlike Scale, this goes on the matrix stack and can be popped. It also scales earlier shifts:
// MTranslate 1 0 0 and then MScale 2 2 2 take the origin to (2, 0, 0).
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

// The factor goes to the room data and not into Transform, so it does not change the points
// TransformPoint returns.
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
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. Both limits are themselves allowed.
  if (!(Factor >= MinCubeFactor && Factor <= MaxCubeFactor)) {
    SetErrorAtLine("Invalid CubeFactor must be in the range 0.1 to 10", 0);
    return false;
  }
  RoomData->GeometryScale = static_cast<float>(Factor);
  return true;
}

// Counterpart of TransformPoint with ApplyUnitLater, which leaves the unit out. One common factor
// can follow the sign and order changes without altering the outcome beyond rounding. It uses the
// factor in force at the call, and a second call would scale the corners again.
void TReadGeometry::ApplyUnitFactorToCorners() {
  // A last index of -1 gives a count of 0; the max keeps a lower value from turning into a huge
  // size_t.
  const size_t Count = static_cast<size_t>(std::max(RoomData->LastCornerIndex + 1, 0));
  for (size_t I = 0; I < Count && I < Corners.size(); ++I)
    Corners[I] = Corners[I] * Transform.UnitFactor;
}

}  // namespace telvo
