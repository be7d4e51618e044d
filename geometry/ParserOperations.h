#pragma once
// What the evaluator and its routines share: the evaluator's errors and the compiled form of an
// expression, a flat array of operations over extended-precision cells.

#include <cstdint>

#include "core/Exceptions.h"

namespace telvo {

// ---- Errors ----

// Base of every error of the evaluator. Compile errors are caught by ParseExpression, which then
// sets ParserError and keeps the message in ErrorString.
class EMathParserError : public Exception {
 public:
  using Exception::Exception;
};
class EExpressionHasBlanks : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
class EMissMatchingBracket : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
class ESyntaxError : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
class ETooManyNestings : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
class EExpressionTooComplex : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
class EParserInternalError : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};
// A function name that is not an identifier, or (during evaluation) an unknown point of X, Y, Z.
class EBadName : public EMathParserError {
 public:
  using EMathParserError::EMathParserError;
};

// Integer division by zero during evaluation (MOD with a divisor whose integer part is 0).
// Floating-point conditions raise nothing: with the exceptions masked they give an infinity or NaN.
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// ---- Compiled form ----

// The cell of a variable. IsConst is set when the variable is created and never changed by the
// evaluator; the statement language reads it to refuse assignments to constants.
struct ParserFloat {
  long double Val = 0;
  bool IsConst = false;
};
using PParserFloat = ParserFloat*;

// What an operation does. modulo and IntDiv are never produced by the compiler (the remainder is
// the function MOD); integerpower is a power with an integer constant exponent other than 2, 3, 4.
enum class TToken : uint8_t {
  variab,
  constant,
  minus,
  sum,
  diff,
  prod,
  divis,
  modulo,
  IntDiv,
  integerpower,
  realpower,
  square,
  third,
  fourth,
  FuncOneVar,
  FuncTwoVar
};

struct TOperation;
// A routine of an operation: reads *Arg1 (and *Arg2), writes *Dest.
using TMathProcedure = void (*)(TOperation& AnOperation);

// One step of a compiled expression. Arg1 and Arg2 point at a constant's cell, a variable's Val or
// the Dest of an earlier operation; Arg2 is null for one-operand tokens.
struct TOperation {
  long double* Arg1 = nullptr;
  long double* Arg2 = nullptr;
  long double* Dest = nullptr;
  TMathProcedure Operation = nullptr;
  TToken Token = TToken::variab;
};

}  // namespace telvo
