// The spin edit's value rules: reading typed text, formatting, limits, snapping steps and typing.

#include "core/QzrSpinValue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>

#include "core/NumberFormat.h"

using namespace telvo;

namespace {

struct TReadCase {
  const char* Text;
  double Min, Max;
  double Expected;
  const char* TextAfter;  // nullptr: the text is left as it was
};

TEST(QzrSpinValue, ReadsTypedTextLenientlyAndReplacesWhatIsNoNumber) {
  const TReadCase Cases[] = {
      {"", -DBL_MAX, DBL_MAX, -DBL_MAX, nullptr},
      {"", 2, 9, 2, nullptr},
      {"-", -DBL_MAX, DBL_MAX, 0, nullptr},
      {"-", 1, 5, 1, nullptr},
      {"1a2", -DBL_MAX, DBL_MAX, 12, nullptr},
      {".5", -DBL_MAX, DBL_MAX, 0.5, nullptr},
      {",5", -DBL_MAX, DBL_MAX, 5, nullptr},
      {"5.", -DBL_MAX, DBL_MAX, 5, nullptr},
      {"-.25", -DBL_MAX, DBL_MAX, -0.25, nullptr},
      {"1.2.3", -4, 10, -4, "-4.00"},
      {"1-2", 0, 10, 0, "0.00"},
      {"250", 0, 100, 100, "250"},  // read limited, the typed digits stay until focus leaves
  };
  for (const TReadCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TQzrSpinValue V;
    V.SetMaxValue(C.Max);
    V.SetMinValue(C.Min);
    V.Text = C.Text;
    EXPECT_DOUBLE_EQ(V.Value(), C.Expected);
    EXPECT_EQ(V.Text, C.TextAfter ? C.TextAfter : C.Text);
  }
}

TEST(QzrSpinValue, UnitsAndPrecisionFormatTheText) {
  TQzrSpinValue V;
  V.SetPrecision(3);
  V.SetValueUnit("m");
  V.SetValue(2);
  EXPECT_EQ(V.Text, "2.000 m");
  EXPECT_DOUBLE_EQ(V.Value(), 2);
  V.Text = "12.5m";
  EXPECT_DOUBLE_EQ(V.Value(), 12.5);
  V.Text = "7 x";  // no unit where it belongs: the part before the blank
  EXPECT_DOUBLE_EQ(V.Value(), 7);

  V.SetPrecision(9);
  EXPECT_EQ(V.Precision(), 6);
  V.SetPrecision(-3);
  EXPECT_EQ(V.Precision(), -1);
  V.SetValue(1234.5678);
  EXPECT_EQ(V.Text, "1235 m");

  SetDecimalSeparator(',');
  TQzrSpinValue C;
  C.SetValue(1.5);
  EXPECT_EQ(C.Text, "1,50");
  C.Text = "2,25";
  EXPECT_DOUBLE_EQ(C.Value(), 2.25);
  SetDecimalSeparator('.');
}

TEST(QzrSpinValue, LimitsAreRoundedToThePrecisionAndPullTheValueIn) {
  TQzrSpinValue V;
  V.SetValue(50);
  V.SetMaxValue(10.005);
  EXPECT_DOUBLE_EQ(V.MaxValue(), 10);
  EXPECT_EQ(V.Text, "10.00");
  V.SetMinValue(-3.333);
  EXPECT_DOUBLE_EQ(V.MinValue(), -3.33);
  V.SetPrecision(3);
  V.SetMaxValue(10000000);
  EXPECT_DOUBLE_EQ(V.MaxValue(), 10000000);
  V.SetMaxValue(DBL_MAX);
  EXPECT_EQ(V.MaxValue(), DBL_MAX);
  TQzrSpinValue G;
  G.SetPrecision(-1);
  G.SetMaxValue(57);
  EXPECT_DOUBLE_EQ(G.MaxValue(), 50);
  // Equal limits do not hold the value.
  TQzrSpinValue Same;
  Same.SetMaxValue(0);
  Same.SetMinValue(0);
  EXPECT_DOUBLE_EQ(Same.LimitValue(7), 7);
}

struct TStepCase {
  const char* Name;
  double Inc, Page, Min, Max, From;
  int Steps;  // > 0 up, < 0 down; for the wheel: the delta
  bool Wheel, Page_;
  const char* Text;
};

TEST(QzrSpinValue, StepsSnapToTheirGridAndStopAtTheLimits) {
  const TStepCase Cases[] = {
      {"up snaps down", 0.05, 0, -DBL_MAX, DBL_MAX, 0.123, 1, false, false, "0.15"},
      {"down snaps up", 0.05, 0, -DBL_MAX, DBL_MAX, 0.123, -1, false, false, "0.10"},
      {"up to the limit", 1, 0, -180, 180, 179.5, 1, false, false, "180.00"},
      {"stays at the limit", 1, 0, -180, 180, 179.5, 2, false, false, "180.00"},
      {"down to the limit", 1, 0, -180, 180, -179.5, -1, false, false, "-180.00"},
      {"page up", 1, 10, -DBL_MAX, DBL_MAX, 3, 1, false, true, "10.00"},
      {"wheel 240", 1, 10, -DBL_MAX, DBL_MAX, 3, 240, true, false, "20.00"},
      {"wheel -120", 1, 10, -DBL_MAX, DBL_MAX, 3, -120, true, false, "0.00"},
      {"wheel under a notch", 1, 10, -DBL_MAX, DBL_MAX, 3, 100, true, false, "3.00"},
      {"increment 0", 0, 0, -DBL_MAX, DBL_MAX, 3.21, 1, false, false, "3.21"},
      {"page increment 0", 1, 0, -DBL_MAX, DBL_MAX, 3.21, 240, true, false, "3.21"},
  };
  for (const TStepCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQzrSpinValue V;
    V.SetIncrement(C.Inc);
    V.SetPageIncrement(C.Page);
    V.SetMaxValue(C.Max);
    V.SetMinValue(C.Min);
    V.SetValue(C.From);
    if (C.Wheel)
      V.Wheel(C.Steps);
    else
      for (int i = 0; i < std::abs(C.Steps); ++i) {
        if (C.Page_)
          C.Steps > 0 ? V.PageUp() : V.PageDown();
        else
          C.Steps > 0 ? V.StepUp() : V.StepDown();
      }
    EXPECT_EQ(V.Text, C.Text);
  }
  // Increments keep 6 decimals; an exact half of the last one goes to the even neighbour.
  for (const auto& [Inc, Kept] : {std::pair{0.12345678, 0.123457}, std::pair{2.5e-6, 2e-6},
                                  std::pair{3.5e-6, 4e-6}, std::pair{-2.5e-6, -2e-6}}) {
    TQzrSpinValue R;
    R.SetIncrement(Inc);
    R.SetPageIncrement(Inc);
    EXPECT_DOUBLE_EQ(R.Increment(), Kept) << Inc;
    EXPECT_DOUBLE_EQ(R.PageIncrement(), Kept) << Inc;
  }
}

TEST(QzrSpinValue, TypingOverwritesDecimalsTogglesTheSignAndKeepsTheRange) {
  TQzrSpinValue V;
  V.SetPrecision(3);
  V.SetValueUnit("m");
  V.SetValue(2);
  TQzrSpinValue::TEditText E{V.Text, 2, 0, 0};  // behind the point
  EXPECT_TRUE(V.TypeCharacter(E, '5'));
  EXPECT_EQ(E.Text, "2.500 m");
  EXPECT_EQ(E.Caret, 3);
  E.Caret = 5;  // three decimals left of the caret
  V.TypeCharacter(E, '7');
  EXPECT_EQ(E.Text, "2.500 m");
  // "," jumps behind the separator; "-" toggles the sign and the unit comes back.
  E.Caret = 0;
  V.TypeCharacter(E, ',');
  EXPECT_EQ(E.Caret, 2);
  V.TypeCharacter(E, '-');
  EXPECT_EQ(E.Text, "-2.500 m");
  V.TypeCharacter(E, '-');
  EXPECT_EQ(E.Text, "2.500 m");
  // Letters are discarded; control characters are left to the edit.
  V.TypeCharacter(E, 'x');
  EXPECT_EQ(E.Text, "2.500 m");
  EXPECT_FALSE(V.TypeCharacter(E, '\b'));
  // Backspace does not delete the separator.
  E.Caret = 2;
  EXPECT_TRUE(V.Backspace(E));
  EXPECT_EQ(E.Caret, 1);

  // A digit that would leave the range overwrites instead of inserting.
  TQzrSpinValue R;
  R.SetMaxValue(100);
  R.SetMinValue(0);
  R.SetPrecision(1);
  R.SetValue(42);
  TQzrSpinValue::TEditText T{R.Text, 1, 0, 0};  // "42.0", between 4 and 2
  R.TypeCharacter(T, '7');
  EXPECT_EQ(T.Text, "47.0");
  EXPECT_EQ(T.Caret, 2);
  R.TypeCharacter(T, '9');  // at the separator: the decimal behind it is typed over
  EXPECT_EQ(T.Text, "47.9");
  EXPECT_EQ(T.Caret, 4);
  T = {"5.0", 0, 0, 0};
  R.TypeCharacter(T, '1');  // 15.0 fits: inserted
  EXPECT_EQ(T.Text, "15.0");
  T = {"0.5", 1, 0, 0};
  R.TypeCharacter(T, '0');  // no second leading zero
  EXPECT_EQ(T.Text, "0.5");
  R.TypeCharacter(T, '3');  // the leading zero is replaced
  EXPECT_EQ(T.Text, "3.5");
  T = {"12.5", 0, 0, 4};
  R.TypeCharacter(T, '8');  // all selected: the digit alone
  EXPECT_EQ(T.Text, "8");
  EXPECT_EQ(T.Caret, 1);
}

}  // namespace
