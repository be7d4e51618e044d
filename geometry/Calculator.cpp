/*
 * Turns raw calculator input into result text in two steps: the first strips the text to the
 * characters an expression may hold, the second parses and evaluates it and formats the number.
 */
#include "geometry/Calculator.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace telvo {

std::string CleanCalculatorInput(const std::string& Text) {
  // A text of nothing but these characters, such as "00", moves First to the end and gives an
  // empty string.
  size_t First = 0;
  while (First < Text.size() &&
         (Text[First] == '*' || Text[First] == '+' || Text[First] == '/' || Text[First] == '0'))
    ++First;
  std::string Out;
  for (size_t I = First; I < Text.size(); ++I) {
    const char C = Text[I];
    // "^" is the evaluator's power operator: dropping it would turn 2^3 into 23.
    if (C == '\n' || C == '\r' || (C >= '(' && C <= '9') || C == '^' || (C >= 'A' && C <= 'Z') ||
        (C >= 'a' && C <= 'z'))
      Out += C;
  }
  return Out;
}

bool EvaluateCalculatorInput(TMyCostumParser& Parser, const std::string& Cleaned,
                             std::string& Result) {
  Result.clear();
  std::string E = Cleaned;
  E.erase(std::remove_if(E.begin(), E.end(), [](char C) { return C == '\n' || C == '\r'; }),
          E.end());
  if (E.empty() || !Parser.ParseExpression(E) || Parser.ParserError()) return false;
  long double Value = 0;
  try {
    Value = Parser.Value();
  } catch (const std::exception&) {
    // Result is still empty here, because it is assigned only after Value() has returned.
    return false;
  }
  // Extended precision carries 18 significant digits; more would show noise.
  Result = fmt::format("{:.18g}", Value);
  std::replace(Result.begin(), Result.end(), ',', '.');
  return true;
}

}  // namespace telvo
