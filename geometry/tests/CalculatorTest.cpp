/*
 * Puts each table row through cleaning and then evaluation, handing the cleaned text to a parser
 * made anew for that row, so no row depends on an earlier one.
 */
#include "geometry/Calculator.h"

#include <gtest/gtest.h>

namespace telvo {
namespace {

TEST(Calculator, CleansAndEvaluates) {
  struct TCase {
    const char* Input;
    const char* Cleaned;
    bool Ok;
    const char* Result;
  };
  const TCase Cases[] = {
      {"+2*3", "2*3", true, "6"},
      {"0.5*2", ".5*2", true, "1"},
      {"2^3", "2^3", true, "8"},
      {"*/+007 ; 1", "71", true, "71"},
      {"10/4", "10/4", true, "2.5"},
      {"1/3", "1/3", true, "0.333333333333333333"},
      {"(1+2)\r\n*3", "(1+2)\r\n*3", true, "9"},
      {"sqrt(16)", "sqrt(16)", true, "4"},
      {"2*", "2*", false, ""},
      {"0", "", false, ""},
      {"   ", "", false, ""},
  };
  for (const TCase& C : Cases) {
    TMyCostumParser Parser;
    const std::string Cleaned = CleanCalculatorInput(C.Input);
    EXPECT_EQ(Cleaned, C.Cleaned) << C.Input;
    // A failing row expects an empty result, so this filler shows that evaluation clears the text
    // instead of leaving it as it was.
    std::string Result = "unchanged";
    EXPECT_EQ(EvaluateCalculatorInput(Parser, Cleaned, Result), C.Ok) << C.Input;
    EXPECT_EQ(Result, C.Result) << C.Input;
  }
}

}  // namespace
}  // namespace telvo
