/*
 * Builds the text from the digits and the exponent of one scientific-format conversion, then
 * places the decimal point itself. Rounding happens in that conversion alone, so the choice of
 * form sees the exponent after any carry.
 */
#include "materials/walls/FormulaNumber.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace telvo {

// Precision must be at least 1. With 15 digits, 1e14 is written out in full and 1e15 becomes
// "1E15". Negative zero gives "0".
std::string FormulaNumber(double Value, int Precision) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  if (Value == 0) return "0";
  // Rounded to Precision significant digits: "-d.ddde+XX".
  const std::string Sci = fmt::format("{:.{}e}", Value, Precision - 1);
  const bool Negative = Sci[0] == '-';
  const std::size_t EPos = Sci.find('e');
  std::string Digits;
  for (std::size_t i = Negative ? 1 : 0; i < EPos; ++i)
    if (Sci[i] != '.') Digits += Sci[i];
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  const int Exponent = std::atoi(Sci.c_str() + EPos + 1);
  std::string Text;
  if (Negative) Text.push_back('-');
  if (Exponent >= Precision || Exponent < -4) {
    Text.push_back(Digits[0]);
    if (Digits.size() > 1) {
      Text.push_back('.');
      Text.append(Digits, 1);
    }
    Text.push_back('E');
    Text.append(std::to_string(Exponent));
  } else if (Exponent < 0) {
    Text.append("0.");
    // For 0.00012 the exponent is -4 and the digits are "12": three zeros follow the point.
    Text.append(static_cast<std::size_t>(-Exponent - 1), '0');
    Text.append(Digits);
  } else {
    // 1234.5 has exponent 3, so four digits stand before the point; 1200 has only the digits "12"
    // and is filled up with two zeros.
    const std::size_t Whole = static_cast<std::size_t>(Exponent) + 1;
    if (Digits.size() <= Whole) {
      Text.append(Digits);
      Text.append(Whole - Digits.size(), '0');
    } else {
      Text.append(Digits, 0, Whole);
      Text.push_back('.');
      Text.append(Digits, Whole);
    }
  }
  return Text;
}

}  // namespace telvo
