// The weighted absorption coefficient, its shape letters and the absorption class.

#include "materials/AbsorptionRating.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace telvo {
namespace {

// Coefficients of 250 .. 4000 Hz; the outer bands hold values that must not count.
TSFreqArr Mid(float a250, float a500, float a1000, float a2000, float a4000) {
  TSFreqArr A{};
  A[1] = 0.99f;
  A[2] = 0.01f;
  A[3] = a250;
  A[4] = a500;
  A[5] = a1000;
  A[6] = a2000;
  A[7] = a4000;
  A[8] = 0.99f;
  return A;
}

TEST(AbsorptionRatingTest, RatesShapesAndClasses) {
  struct TCase {
    TSFreqArr A;
    const char* Text;
    const char* Class;
  };
  const TCase Cases[] = {
      {Mid(0.60f, 0.80f, 0.95f, 0.95f, 0.90f), "0.85", "B"},
      {Mid(0.85f, 0.45f, 0.40f, 0.40f, 0.40f), "0.45(L)", "D"},
      {Mid(0.30f, 0.50f, 0.80f, 0.90f, 0.90f), "0.55(MH)", "D"},
      {Mid(0, 0, 0, 0, 0), "0.00", "Not classified"},
      {Mid(1, 1, 1, 1, 1), "1.00", "A"},
      {Mid(0.2f, 0.2f, 0.2f, 0.2f, 0.2f), "0.20", "E"},
      {Mid(0.7f, 0.7f, 0.7f, 0.7f, 0.7f), "0.70", "C"},
  };
  for (const TCase& C : Cases) {
    const TAbsorptionRating R = WeightedAbsorption(C.A);
    EXPECT_EQ(AlphaWText(R), C.Text);
    EXPECT_EQ(AbsorptionClass(R.AlphaW), C.Class) << C.Text;
  }
}

TEST(AbsorptionRatingTest, ClassBoundaries) {
  EXPECT_EQ(AbsorptionClass(0.10f), "Not classified");
  EXPECT_EQ(AbsorptionClass(0.15f), "E");
  EXPECT_EQ(AbsorptionClass(0.25f), "E");
  EXPECT_EQ(AbsorptionClass(0.30f), "D");
  EXPECT_EQ(AbsorptionClass(0.55f), "D");
  EXPECT_EQ(AbsorptionClass(0.60f), "C");
  EXPECT_EQ(AbsorptionClass(0.75f), "C");
  EXPECT_EQ(AbsorptionClass(0.80f), "B");
  EXPECT_EQ(AbsorptionClass(0.85f), "B");
  EXPECT_EQ(AbsorptionClass(0.90f), "A");
}

// Values no library should hold still give an answer: the loop ends and nothing is undefined.
TEST(AbsorptionRatingTest, OutOfRangeValuesEnd) {
  EXPECT_EQ(AlphaWText(WeightedAbsorption(Mid(-0.5f, -0.5f, -0.5f, -0.5f, -0.5f))).substr(0, 1), "-");
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(AlphaWText(WeightedAbsorption(Mid(NaN, NaN, NaN, NaN, NaN))), "0.00");
  EXPECT_EQ(AlphaWText(WeightedAbsorption(Mid(5, 5, 5, 5, 5))), "1.00(LMH)");
}

}  // namespace
}  // namespace telvo
