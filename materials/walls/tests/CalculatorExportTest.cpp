// The calculator's clipboard texts, picture scales and typed numbers.

#include "materials/walls/CalculatorExport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "materials/walls/tests/WallTestHelpers.h"

namespace telvo {
namespace {

using namespace wall_tests;

// getline swallows a final newline, which is why the test below checks the last character
// separately. An empty text gives no lines, so empty exports are compared as text.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::string Line;
  std::istringstream S(Text);
  while (std::getline(S, Line, '\n')) L.push_back(Line);
  return L;
}

// Goes back to '.' even when an ASSERT leaves the test early, so later tests do not inherit the
// comma.
struct SeparatorScope {
  explicit SeparatorScope(char C) { SetDecimalSeparator(C); }
  ~SeparatorScope() { SetDecimalSeparator('.'); }
};

class CalculatorExport : public ::testing::Test {
 protected:
  // The order matters to the tests: index 0 is the wool, a fluid layer with a characteristic
  // impedance, and index 1 the foil, which has a layer impedance.
  void SetUp() override {
    W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 12000, 0.05, "wool"));
    W.AddLayer(std::make_unique<TMembrane>(500, 800, 0.002, "foil"));
  }
  TWallConstruction W;
};

TEST_F(CalculatorExport, AllFrequencies) {
  const TRealVector& f = Grid().FrequencyVector;
  std::string Text = ExportValuesText(W, gtAbsCoeff, 0);
  EXPECT_NE(Text.back(), '\n');
  std::vector<std::string> L = Lines(Text);
  // One heading and 936 frequencies, which is 24 bands of 39 samples. Complex quantities add a
  // title line, hence 938 below and values starting at L[2].
  ASSERT_EQ(L.size(), 937u);
  EXPECT_EQ(L[0], "Frequency\tAbsorption Coefficient");
  EXPECT_EQ(L[527], "1000.00\t" + FloatToStrFixed(3, W.AbsorptionCoefficient[526]));
  L = Lines(ExportValuesText(W, gtRandAbsCoeff, 0));
  EXPECT_EQ(L[0], "Frequency\tRandom alpha");

  // The layer graphs name the layer shown; a layer without the quantity gives nothing.
  L = Lines(ExportValuesText(W, gtCharImp, 0));
  ASSERT_EQ(L.size(), 938u);
  EXPECT_EQ(L[0], "Characteristic Impedance (wool)");
  EXPECT_EQ(L[1], "Frequency\tRe\tIm");
  const auto& Wool = dynamic_cast<const TFluidLayer&>(W.Layer(0));
  EXPECT_EQ(L[2], FloatToStrFixed(2, f[0]) + "\t" + FloatToStrFixed(2, Wool.CharacteristicImpedance[0].real()) + "\t" +
                      FloatToStrFixed(3, Wool.CharacteristicImpedance[0].imag()));
  EXPECT_EQ(Lines(ExportValuesText(W, gtLayImp, 1))[0], "Layer Impedance (foil)");
  EXPECT_EQ(ExportValuesText(W, gtCharImp, 1), "");
  EXPECT_EQ(ExportValuesText(W, gtLayImp, 0), "");
  EXPECT_EQ(ExportValuesText(W, gtEmpty, 0), "");

  SeparatorScope Comma(',');
  L = Lines(ExportValuesText(W, gtSurfImp, 0));
  EXPECT_EQ(L[0], "Surface Impedance");
  EXPECT_EQ(L[2].substr(0, 6), "44,33\t");
}

TEST_F(CalculatorExport, ThirdOctaveBands) {
  std::vector<std::string> L = Lines(ExportThirdOctaveValuesText(W, gtReflFac, 0));
  ASSERT_EQ(L.size(), 26u);
  EXPECT_EQ(L[0], "Reflection Factor");
  // Band 13 is sampled at its exact centre, 1000 Hz.
  const TComplex R = W.ReflectionFactor[19 + 39 * 13];
  EXPECT_EQ(L[2 + 13], "1000.00\t" + FloatToStrFixed(3, R.real()) + "\t" + FloatToStrFixed(3, R.imag()));
  EXPECT_EQ(Lines(ExportThirdOctaveValuesText(W, gtCharImp, 0))[0], "Characteristic Impedance");
  L = Lines(ExportThirdOctaveValuesText(W, gtRandAbsCoeff, 0));
  ASSERT_EQ(L.size(), 25u);
  // Absorption comes from the stored band averages, unlike the reflection factor above, which is
  // sampled at the band centre.
  EXPECT_EQ(L[1], "50.00\t" + FloatToStrFixed(3, W.RevisedStatisticalAbsCoeff_ThirdOctAvg[0]));
  EXPECT_EQ(L[24].substr(0, 9), "10000.00\t");

  TWallConstruction Empty;
  EXPECT_EQ(ExportThirdOctaveValuesText(Empty, gtAbsCoeff, 0), "");
  EXPECT_EQ(ExportValuesText(Empty, gtSurfImp, 0), "");
}

TEST(CalculatorPictures, ScalesAndBars) {
  EXPECT_EQ(FitConstructionScale(500, 0.001), MaxPictureScale);
  // The expected values fit a margin of 110: (500 - 110) / 0.39 = 1000, and a width of 110 with
  // zero thickness leaves 0 / 0.
  EXPECT_EQ(FitConstructionScale(500, 0.39), 1000);
  EXPECT_EQ(FitConstructionScale(500, 100), MinPictureScale);
  EXPECT_EQ(FitConstructionScale(110, 0), MinPictureScale);  // 0 / 0
  struct TCase {
    double Scale;
    double Length;
    const char* Text;
  };
  // The cases sit on both sides of each switch. Scale times Length starts at 20 for every bar, as
  // in 200 * 0.1, and stays below 200 until the largest scale.
  for (const TCase& C : {TCase{20, 1, "1000 mm"}, TCase{199.9, 1, "1000 mm"}, TCase{200, 0.1, "100 mm"},
                         TCase{2000, 0.01, "10 mm"}, TCase{19999, 0.01, "10 mm"}, TCase{20000, 0.001, "1 mm"},
                         TCase{200000, 0.001, "1 mm"}}) {
    EXPECT_EQ(ScaleBarFor(C.Scale).Length, C.Length) << C.Scale;
    EXPECT_STREQ(ScaleBarFor(C.Scale).Text, C.Text) << C.Scale;
  }
}

TEST(CalculatorNumbers, TypedWithTheProgramsSeparator) {
  EXPECT_EQ(ReadCalculatorNumber(" 25 "), 25);
  EXPECT_EQ(ReadCalculatorNumber("12.5"), 12.5);
  // "inf" and "nan" are listed because the standard C conversion functions accept them as numbers.
  for (const char* Bad : {"", "  ", "abc", "1.2.3", "12mm", "inf", "nan"})
    EXPECT_FALSE(ReadCalculatorNumber(Bad).has_value()) << Bad;
  SeparatorScope Comma(',');
  EXPECT_EQ(ReadCalculatorNumber("12,5"), 12.5);
}

}  // namespace
}  // namespace telvo
