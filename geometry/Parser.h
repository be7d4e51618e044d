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

#include "geometry/ParserFunctions.h"
#include "geometry/ParserOperations.h"

namespace telvo {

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
