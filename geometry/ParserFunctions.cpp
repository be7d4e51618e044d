// The routines of the evaluator's operators, its built-in functions and the point functions of
// the geometry reader.

#include "geometry/ParserFunctions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "room/CornerDictionary.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();
// 2^62: whole exponents up to this size are raised by repeated squaring.
constexpr long double MaxSquaringExponent = 4611686018427387904.0L;
// 2^63: the first magnitude outside a 64-bit integer.
constexpr long double Int64Limit = 9223372036854775808.0L;

long double X1(const TOperation& Op) { return *Op.Arg1; }
long double X2(const TOperation& Op) { return *Op.Arg2; }

long double ToRadians(long double Degrees) { return Degrees * Pi / 180; }
long double ToDegrees(long double Radians) { return Radians * 180 / Pi; }

// Angle of the point (X, Y) from -pi/2 up to (not including) 3pi/2; straight up or down on the
// y axis for X = 0, also at the origin.
long double AngleOfPoint(long double X, long double Y) {
  if (std::isnan(X) || std::isnan(Y)) return NaN;
  if (X > 0) return std::atan(Y / X);
  if (X < 0) return std::atan(Y / X) + Pi;
  return Y > 0 ? Pi / 2 : -Pi / 2;
}

// ---- One argument ----

void DoFloor(TOperation& Op) {
  const long double X = X1(Op);
  *Op.Dest = (X - std::trunc(X) < 0) ? std::trunc(X - 1) : std::trunc(X);
}
void DoCeil(TOperation& Op) {
  const long double X = X1(Op);
  *Op.Dest = (X - std::trunc(X) > 0) ? std::trunc(X + 1) : std::trunc(X);
}
// Halves go to the even neighbour: the default rounding mode, never changed by the program.
void DoRound(TOperation& Op) { *Op.Dest = std::nearbyint(X1(Op)); }
void DoFrac(TOperation& Op) { *Op.Dest = X1(Op) - std::trunc(X1(Op)); }
void DoTrunc(TOperation& Op) { *Op.Dest = std::trunc(X1(Op)); }
void DoAbs(TOperation& Op) { *Op.Dest = std::fabs(X1(Op)); }
void DoSign(TOperation& Op) {
  const long double X = X1(Op);
  *Op.Dest = X > 0 ? 1 : (X < 0 ? -1 : 0);
}
void DoZero(TOperation& Op) { *Op.Dest = X1(Op) == 0 ? 0 : 1; }
void DoSqrt(TOperation& Op) { *Op.Dest = std::sqrt(X1(Op)); }
void DoExp(TOperation& Op) { *Op.Dest = std::exp(X1(Op)); }
void DoLn(TOperation& Op) { *Op.Dest = std::log(X1(Op)); }
void DoLog10(TOperation& Op) { *Op.Dest = std::log10(X1(Op)); }
void DoLog2(TOperation& Op) { *Op.Dest = std::log2(X1(Op)); }
void DoSin(TOperation& Op) { *Op.Dest = std::sin(X1(Op)); }
void DoCos(TOperation& Op) { *Op.Dest = std::cos(X1(Op)); }
void DoTan(TOperation& Op) { *Op.Dest = std::tan(X1(Op)); }
void DoCotan(TOperation& Op) { *Op.Dest = 1 / std::tan(X1(Op)); }
void DoSinD(TOperation& Op) { *Op.Dest = std::sin(ToRadians(X1(Op))); }
void DoCosD(TOperation& Op) { *Op.Dest = std::cos(ToRadians(X1(Op))); }
void DoTanD(TOperation& Op) { *Op.Dest = std::tan(ToRadians(X1(Op))); }
void DoCotanD(TOperation& Op) { *Op.Dest = 1 / std::tan(ToRadians(X1(Op))); }
void DoArcTan(TOperation& Op) { *Op.Dest = std::atan(X1(Op)); }
void DoArcTanD(TOperation& Op) { *Op.Dest = ToDegrees(std::atan(X1(Op))); }
// The principal values: arc sine in [-pi/2, pi/2], arc cosine in [0, pi] (so that arc cosine of a
// negative number is the obtuse angle); NaN outside [-1, 1].
void DoArcSin(TOperation& Op) { *Op.Dest = std::asin(X1(Op)); }
void DoArcSinD(TOperation& Op) { *Op.Dest = ToDegrees(std::asin(X1(Op))); }
void DoArcCos(TOperation& Op) { *Op.Dest = std::acos(X1(Op)); }
void DoArcCosD(TOperation& Op) { *Op.Dest = ToDegrees(std::acos(X1(Op))); }
void DoSinh(TOperation& Op) { *Op.Dest = std::sinh(X1(Op)); }
void DoCosh(TOperation& Op) { *Op.Dest = std::cosh(X1(Op)); }

// ---- Two arguments ----

void DoRoot(TOperation& Op) { *Op.Dest = PowerOrZero(X2(Op), 1 / X1(Op)); }
void DoPower(TOperation& Op) { *Op.Dest = PowerOrZero(X1(Op), X2(Op)); }
void DoIntPower(TOperation& Op) { *Op.Dest = IntPower(X1(Op), X2(Op)); }
void DoLogN(TOperation& Op) { *Op.Dest = std::log(X2(Op)) / std::log(X1(Op)); }
// trunc(A) mod trunc(B) in 64-bit integers, with the sign of A. Integer parts outside the 64-bit
// range (and NaN) have no remainder: NaN, as an invalid operation gives.
void DoMod(TOperation& Op) {
  const long double A = std::trunc(X1(Op)), B = std::trunc(X2(Op));
  if (B == 0) throw EDivByZero();
  if (!(std::fabs(A) < Int64Limit) || !(std::fabs(B) < Int64Limit)) {
    *Op.Dest = NaN;
    return;
  }
  const int64_t IA = static_cast<int64_t>(A), IB = static_cast<int64_t>(B);
  *Op.Dest = static_cast<long double>(IB == -1 ? 0 : IA % IB);
}
void DoMax(TOperation& Op) { *Op.Dest = X1(Op) >= X2(Op) ? X1(Op) : X2(Op); }
void DoMin(TOperation& Op) { *Op.Dest = X1(Op) >= X2(Op) ? X2(Op) : X1(Op); }
void DoRadius(TOperation& Op) { *Op.Dest = std::sqrt(X1(Op) * X1(Op) + X2(Op) * X2(Op)); }
void DoArcTan2(TOperation& Op) { *Op.Dest = AngleOfPoint(X1(Op), X2(Op)); }
void DoArcTan2D(TOperation& Op) {
  const long double X = X1(Op), Y = X2(Op);
  if (X == 0 && !std::isnan(Y))
    *Op.Dest = Y > 0 ? 90 : -90;
  else
    *Op.Dest = ToDegrees(AngleOfPoint(X, Y));
}

// ---- Points of the geometry read so far ----

// The corner whose user number is the argument rounded (halves to even).
const TSPt3D& CornerOfArgument(const TOperation& Op) {
  static const char* const Message = "Specified point number does not exist";
  const long double N = std::nearbyint(X1(Op));
  if (!(N >= std::numeric_limits<int32_t>::min() && N <= std::numeric_limits<int32_t>::max()) ||
      UserCornerNumbers == nullptr)
    throw EBadName(Message);
  const int32_t Index = UserCornerNumbers->GetTelvoNumber(static_cast<int32_t>(N));
  if (Index < 0 || static_cast<std::size_t>(Index) >= Corners.size()) throw EBadName(Message);
  return Corners[static_cast<std::size_t>(Index)];
}
void DoPointX(TOperation& Op) { *Op.Dest = CornerOfArgument(Op).x; }
void DoPointY(TOperation& Op) { *Op.Dest = CornerOfArgument(Op).y; }
void DoPointZ(TOperation& Op) { *Op.Dest = CornerOfArgument(Op).z; }

const TBuiltIn OneArgumentFunctions[] = {
    {"FLOOR", DoFloor},     {"CEIL", DoCeil},       {"ROUND", DoRound},
    {"FRAC", DoFrac},       {"TRUNC", DoTrunc},     {"INT", DoTrunc},
    {"ABS", DoAbs},         {"SIGN", DoSign},       {"ZERO", DoZero},
    {"SQR", parser_routines::Square},               {"SQRT", DoSqrt},
    {"EXP", DoExp},         {"LN", DoLn},           {"LOG10", DoLog10},
    {"LOG2", DoLog2},       {"SIN", DoSin},         {"COS", DoCos},
    {"TAN", DoTan},         {"COTAN", DoCotan},     {"SIND", DoSinD},
    {"COSD", DoCosD},       {"TAND", DoTanD},       {"COTAND", DoCotanD},
    {"ARCTAN", DoArcTan},   {"ARCTAND", DoArcTanD}, {"ARCSIN", DoArcSin},
    {"ARCSIND", DoArcSinD}, {"ARCCOS", DoArcCos},   {"ARCCOSD", DoArcCosD},
    {"SINH", DoSinh},       {"COSH", DoCosh}};

const TBuiltIn TwoArgumentFunctions[] = {
    {"ROOT", DoRoot},         {"POWER", DoPower},       {"INTPOWER", DoIntPower},
    {"LOGN", DoLogN},         {"MOD", DoMod},           {"MAX", DoMax},
    {"MIN", DoMin},           {"RADIUS", DoRadius},     {"ARCTAN2", DoArcTan2},
    {"ARG", DoArcTan2},       {"ARCTAN2D", DoArcTan2D}, {"ARGD", DoArcTan2D}};

}  // namespace

// ---- Shared maths ----

long double PowerOrZero(long double Base, long double Exponent) {
  if (Exponent == -std::numeric_limits<long double>::infinity()) return 0;
  return std::pow(Base, Exponent);
}

long double IntPower(long double Base, long double N) {
  const long double T = std::trunc(N);
  if (std::isnan(T)) return NaN;
  // Beyond 2^62 the exponent is still whole, and pow gives its exact power.
  if (!(std::fabs(T) <= MaxSquaringExponent)) return std::pow(Base, T);
  uint64_t E = static_cast<uint64_t>(std::fabs(T));
  long double Result = 1, Factor = Base;
  while (E != 0) {
    if (E & 1) Result *= Factor;
    E >>= 1;
    if (E != 0) Factor *= Factor;
  }
  return T < 0 ? 1 / Result : Result;
}

long double NonFiniteToMinusInfinity(long double X) {
  if (std::isnan(X) || X == std::numeric_limits<long double>::infinity())
    return -std::numeric_limits<long double>::infinity();
  return X;
}

// ---- Operator routines ----

namespace parser_routines {

void Negate(TOperation& Op) { *Op.Dest = -*Op.Arg1; }
void Add(TOperation& Op) { *Op.Dest = *Op.Arg1 + *Op.Arg2; }
void Subtract(TOperation& Op) { *Op.Dest = *Op.Arg1 - *Op.Arg2; }
void Multiply(TOperation& Op) { *Op.Dest = *Op.Arg1 * *Op.Arg2; }
void Divide(TOperation& Op) { *Op.Dest = *Op.Arg1 / *Op.Arg2; }
void IntegerPower(TOperation& Op) { *Op.Dest = IntPower(*Op.Arg1, *Op.Arg2); }
void RealPower(TOperation& Op) { *Op.Dest = PowerOrZero(*Op.Arg1, *Op.Arg2); }
void Square(TOperation& Op) {
  const long double X = *Op.Arg1;
  *Op.Dest = X * X;
}
void Third(TOperation& Op) {
  const long double X = *Op.Arg1;
  *Op.Dest = X * (X * X);
}
void Fourth(TOperation& Op) {
  const long double X = *Op.Arg1;
  *Op.Dest = (X * X) * (X * X);
}

TMathProcedure RoutineOfToken(TToken Token) {
  switch (Token) {
    case TToken::minus: return Negate;
    case TToken::sum: return Add;
    case TToken::diff: return Subtract;
    case TToken::prod: return Multiply;
    case TToken::divis: return Divide;
    case TToken::integerpower: return IntegerPower;
    case TToken::realpower: return RealPower;
    case TToken::square: return Square;
    case TToken::third: return Third;
    case TToken::fourth: return Fourth;
    default: return nullptr;
  }
}

bool IsConstantFoldable(TMathProcedure Routine) {
  // MOD may raise (that belongs to evaluation), X, Y, Z read the corners of the moment.
  if (Routine == nullptr || Routine == DoMod) return false;
  for (const TBuiltIn& F : OneArgumentFunctions)
    if (F.Routine == Routine) return true;
  for (const TBuiltIn& F : TwoArgumentFunctions)
    if (F.Routine == Routine) return true;
  return false;
}

}  // namespace parser_routines

// ---- The tables ----

std::span<const TBuiltIn> BuiltInOneArgumentFunctions() { return OneArgumentFunctions; }
std::span<const TBuiltIn> BuiltInTwoArgumentFunctions() { return TwoArgumentFunctions; }
std::span<const TBuiltIn> PointFunctions() {
  static constexpr TBuiltIn Points[] = {{"X", DoPointX}, {"Y", DoPointY}, {"Z", DoPointZ}};
  return Points;
}

}  // namespace telvo
