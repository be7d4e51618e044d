#pragma once
// The routines behind the evaluator's operator tokens, shared by the compiler (which binds them and
// computes all-constant operations while compiling) and the built-in function table.

#include <span>

#include "geometry/ParserOperations.h"

namespace telvo {

// ---- Shared maths ----

// Base^Exponent, except that an exponent of minus infinity gives 0.
long double PowerOrZero(long double Base, long double Exponent);
// Base to the whole power N by repeated squaring (a negative N gives the reciprocal).
long double IntPower(long double Base, long double N);
// NaN and plus infinity become minus infinity, the mark of an undefined parameter result; any
// other value passes unchanged.
long double NonFiniteToMinusInfinity(long double X);

// A built-in function of the evaluators: its name and routine.
struct TBuiltIn {
  const char* Name;
  TMathProcedure Routine;
};
// The functions of one and of two arguments that every evaluator knows.
std::span<const TBuiltIn> BuiltInOneArgumentFunctions();
std::span<const TBuiltIn> BuiltInTwoArgumentFunctions();
// X(n), Y(n), Z(n): a coordinate of the corner with user number n of the geometry read so far.
std::span<const TBuiltIn> PointFunctions();

}  // namespace telvo

namespace telvo::parser_routines {

void Negate(TOperation& Op);
void Add(TOperation& Op);
void Subtract(TOperation& Op);
void Multiply(TOperation& Op);
void Divide(TOperation& Op);
void IntegerPower(TOperation& Op);
void RealPower(TOperation& Op);
void Square(TOperation& Op);
void Third(TOperation& Op);
void Fourth(TOperation& Op);

// The routine of an operator token; nullptr for variab and constant.
TMathProcedure RoutineOfToken(TToken Token);
// True for built-in routines that depend on nothing but their arguments and raise nothing, so an
// operation over constants can be computed once while compiling.
bool IsConstantFoldable(TMathProcedure Routine);

}  // namespace telvo::parser_routines
