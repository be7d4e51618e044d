#pragma once
// The routines behind the evaluator's operator tokens, shared by the compiler (which binds them and
// computes all-constant operations while compiling) and the built-in function table.

#include "geometry/Parser.h"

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
