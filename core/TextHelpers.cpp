#include "core/TextHelpers.h"

#include <fmt/format.h>

#include "core/NumberFormat.h"

namespace telvo {

std::string FloatToStrFixed(int Digits, double X) {
  std::string S = fmt::format("{:.{}f}", X, Digits);
  if (DecimalSeparator() != '.')
    for (auto& C : S)
      if (C == '.') C = DecimalSeparator();
  return S;
}

}  // namespace telvo
