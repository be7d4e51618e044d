#pragma once
// Formatting of numbers into text columns, word splitting of keyword-led lines and the other
// text helpers that the whole program shares.

#include <string>

namespace telvo {

// Fixed-point text with Digits decimals, precision 15, the current decimal separator.
std::string FloatToStrFixed(int Digits, double X);

}  // namespace telvo
