#pragma once
// The expression evaluator: an arithmetic text with numbers, variables, + - * / ^, brackets and
// named functions of one or two arguments is compiled once into a flat array of operations over
// extended-precision cells, and that array is run as often as needed. Variables are bound by
// address, so changing a variable changes the next evaluation without compiling again.
//
// Usage: create a parser, define variables with SetVariable, set the expression, test
// ParserError (ErrorString holds the message), then read Value as often as needed.
//
// A user that sets the same few texts again and again (the geometry reader while it runs a loop,
// which sets the texts of its body once per step) may have the parser keep what it compiled: a
// text set again then takes its kept form instead of being compiled anew, as long as no variable
// or function was added or removed in between.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// ---- Shared maths ----

// Base^Exponent, except that an exponent of minus infinity gives 0.
long double PowerOrZero(long double Base, long double Exponent);
// Base to the whole power N by repeated squaring (a negative N gives the reciprocal).
long double IntPower(long double Base, long double N);
// NaN and plus infinity become minus infinity, the mark of an undefined parameter result; any
// other value passes unchanged.
long double NonFiniteToMinusInfinity(long double X);

// ---- The evaluator ----

class TCustomParser {
 public:
  TCustomParser();
  virtual ~TCustomParser();
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // Frees the old compiled form, then compiles AnExpression. True on success; never throws:
  // a failure sets ParserError and ErrorString. An empty text only frees the old form.
  bool ParseExpression(const std::string& AnExpression);
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& AnExpression) { ParseExpression(AnExpression); }

  // Runs the compiled operations in order; 0 when nothing is compiled. Allocates nothing.
  // Errors of the routines (EBadName of X, Y, Z; EDivByZero of MOD) pass to the caller.
  long double Value() { return GetValue(); }
  long double GetValue();

  bool ParserError() const { return FParserError; }
  // True: numbers are read with a decimal point; false: with the set-up's decimal separator.
  bool PointNumberFormat() const { return FPointNumberFormat; }
  void SetPointNumberFormat(bool Value) {
    FPointNumberFormat = Value;
    ForgetKeptExpressions();
  }

  // Keeps every compiled text (also one that failed, with its message) until a variable or a
  // function is added or removed, so that setting a text again costs a look-up instead of a
  // compile. The outcome of ParseExpression and Value is the same either way. Texts are kept
  // only while numbers are read with a decimal point, which does not depend on the set-up.
  // Texts set only once gain nothing by it and cost a look-up and memory each: switch it on only
  // for stretches that repeat texts.
  void SetKeepCompiledExpressions(bool Keep);
  bool KeepCompiledExpressions() const { return FKeepCompiled; }

  void FreeExpression();

  // Sets an existing variable (keeping its IsConst) or creates it. A refused name gives IsOK
  // false, ErrorString = the name and nullptr. The cell stays at its address until the variable
  // is cleared, so callers may keep it and write Val directly.
  PParserFloat SetVariable(const std::string& VarName, long double Value, bool IsConst, bool& IsOK);
  // The value, 0 when there is no such variable.
  long double GetVariable(const std::string& VarName) const;
  bool VariableExists(const std::string& AVarName) const;
  // The variable's cell, nullptr when there is none.
  PParserFloat FindVariable(const std::string& VarName) const;
  // Both free the compiled form first, since it refers to the variable cells.
  void ClearVariable(const std::string& AVarName);
  void ClearVariables();

  // A name that is not an identifier raises EBadName (message: the name); a name already in the
  // list raises EListError "Duplicates not allowed".
  void AddFunctionOneParam(const std::string& AFunctionName, TMathProcedure Func);
  void AddFunctionTwoParam(const std::string& AFunctionName, TMathProcedure Func);
  void ClearFunction(const std::string& AFunctionName);
  void ClearFunctions();

  // The compiled operations in running order (operations whose operands are all constants are
  // computed while compiling and are not in the list).
  const std::vector<TOperation>& Operations() const;

  // The message of the last compile error, or the last name that SetVariable refused.
  std::string ErrorString;

 private:
  using TFunctionList = std::map<std::string, TMathProcedure, std::less<>>;
  friend class TExpressionCompiler;

  std::string FExpression;
  bool FPointNumberFormat = true;
  bool FParserError = false;
  std::map<std::string, std::unique_ptr<ParserFloat>, std::less<>> FVariables;
  int FVariablesWithBrackets = 0;  // names "(" and ")": then brackets need not pair up in a term
  TFunctionList FunctionOne;
  TFunctionList FunctionTwo;

  // A compiled text: the operations, the cells of constants and intermediate results, and the
  // cell that holds the value of the whole expression; or the message of a failed compile.
  struct TCompiledForm {
    std::vector<TOperation> Operations;
    std::unique_ptr<long double[]> Cells;
    long double* Result = nullptr;
    bool Failed = false;
    std::string ErrorString;
  };
  // At most this many kept texts, so that a long stretch of texts that do not repeat neither
  // fills memory nor slows the look-up.
  static constexpr std::size_t MaxKeptExpressions = 4096;

  // Frees the kept forms; called whenever a name is added or removed, since a text may then
  // compile differently and forms point at the cells of variables.
  void ForgetKeptExpressions();

  // The form of the text set last (nullptr when nothing is compiled): FForm, or a kept form.
  TCompiledForm* FCompiled = nullptr;
  TCompiledForm FForm;
  bool FKeepCompiled = false;
  std::unordered_map<std::string, TCompiledForm> FKept;
};

// The evaluator with the built-in functions (FLOOR, SIN, ARCTAN2D, MOD, ...).
class TMyCostumParser : public TCustomParser {
 public:
  TMyCostumParser();
  // S with every blank removed.
  static std::string RemoveBlanks(const std::string& s);
};

// The evaluator of the geometry reader: adds X(n), Y(n), Z(n), a coordinate of the corner with
// user number n among the corners read so far.
class TMyParser : public TMyCostumParser {
 public:
  TMyParser();
};

}  // namespace telvo
