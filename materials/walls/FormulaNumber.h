#pragma once
// Numbers of the formula text, written the same on every machine: the general floating-point
// form with up to Precision significant digits, the exponent form ("1.5E-7", "1E20") for very
// small or large values, always with a decimal point and never through the process locale.

#include <string>

namespace telvo {

std::string FormulaNumber(double Value, int Precision = 15);

}  // namespace telvo
