#pragma once
// What the calculator window does with its input, without the window: the input is cleaned of
// everything but the characters of an arithmetic expression, and evaluated by the program's
// expression evaluator.

#include <string>

#include "geometry/Parser.h"

namespace telvo {

// Leading "*", "+", "/" and "0" go (so "0.5" becomes ".5"); then only line breaks, "(" to "9"
// (brackets, "*", "+", ",", "-", ".", "/", digits), the power operator "^" and the letters A to
// Z and a to z stay.
std::string CleanCalculatorInput(const std::string& Text);

// Evaluates Cleaned (its line breaks dropped) with Parser. True with Result the value in general
// notation (up to 18 significant digits, a point as decimal separator); False with Result empty
// on a syntax error or an empty text.
bool EvaluateCalculatorInput(TMyCostumParser& Parser, const std::string& Cleaned,
                             std::string& Result);

}  // namespace telvo
