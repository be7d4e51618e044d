// The formula text of a wall construction: the written form, round trips of every layer type,
// the user's decimal comma, and texts that do not parse.

#include <gtest/gtest.h>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "materials/walls/FormulaNumber.h"
#include "materials/walls/tests/WallTestHelpers.h"

namespace telvo {
namespace {

using namespace wall_tests;

// Turns wall constructions into text and back and checks that nothing is lost on the way. The text
// is a header of (key,value) groups, followed by one block of groups for each layer, set off by
// semicolons. Most tests build a construction, export it, read the text into a construction and
// compare text, properties or results. The decimal separator is state shared by the whole program,
// so the test that changes it puts it back.
TEST(FormulaNumber, GeneralFormWithAPoint) {
  // Numbers keep 15 significant digits, so 343.2488418652865 loses its last one by rounding. Plain
  // notation reaches up to 15 digits before the point and down to 0.0001; 1e15 and 0.00001 switch
  // to an exponent, written without a plus sign or leading zeros.
  const std::vector<std::pair<double, std::string>> Cases = {
      {0.05, "0.05"},           {10000, "10000"},      {-2.5, "-2.5"},
      {0, "0"},                 {1e9, "1000000000"},   {1.0 / 3, "0.333333333333333"},
      {123456789012345, "123456789012345"},           {1e15, "1E15"},
      {1e20, "1E20"},           {1.5e-7, "1.5E-7"},    {0.0001, "0.0001"},
      {0.00001, "1E-5"},        {343.2488418652865, "343.248841865287"}};
  for (const auto& [Value, Text] : Cases) EXPECT_EQ(FormulaNumber(Value), Text) << Value;
  EXPECT_EQ(FormulaNumber(0.01, 4), "0.01");
}

TEST(WallFormula, TheExampleReadsAndWritesBackExactly) {
  const std::string Example =
      "(IsInfinite,-1)(Backing,0);(LayerType,ltPorous)(Name,Porous Layer)(Thickness,0.05)(AutoName,-1)"
      "(Resistivity,10000)";
  TWallConstruction W;
  ASSERT_TRUE(W.BuildFromFormula(Example));
  ASSERT_EQ(W.NLayers(), 1);
  // The cast to a reference throws if the layer has another type, so a wrong type fails the test
  // here.
  const auto& P = dynamic_cast<const TPorousLayer&>(W.Layer(0));
  EXPECT_EQ(P.Resistivity(), 10000);
  EXPECT_EQ(P.Thickness(), 0.05);
  EXPECT_TRUE(P.AutoName());
  EXPECT_EQ(W.ExportFormula(), Example);

  TWallConstruction Direct;
  Direct.AddLayer(std::make_unique<TPorousLayer>(Direct.ApparentAngle, 10000, 0.05, "x"));
  // Replaces the name "x" with the type name, without which the text would differ from the
  // example.
  Direct.Layer(0).SetAutoName(true);
  EXPECT_EQ(Direct.ExportFormula(), Example);
}

TEST(WallFormula, Headers) {
  TWallConstruction W;
  EXPECT_EQ(W.ExportFormula(), "(IsInfinite,-1)(Backing,0)");
  W.IsInfinite = false;
  W.SetPanelLength(1.2);
  W.SetPanelWidth(0.6);
  // The panel sizes are written only for a finite panel, between the flag and the backing. -1
  // stands for true and 0 for false.
  EXPECT_EQ(W.ExportFormula(), "(IsInfinite,0)(PanelLength,1.2)(PanelWidth,0.6)(Backing,0)");
  TWallConstruction Read;
  ASSERT_TRUE(Read.BuildFromFormula("(IsInfinite,-1)(Backing,0)"));
  EXPECT_EQ(Read.NLayers(), 0);
  // Keys are read without regard to case. The same object is read into twice, so the second header
  // has to replace what the first one set.
  ASSERT_TRUE(Read.BuildFromFormula("(isinfinite,0)(panellength,1.2)(PANELWIDTH,0.6)(Backing,1)"));
  EXPECT_FALSE(Read.IsInfinite);
  EXPECT_EQ(Read.PanelLength(), 1.2);
  EXPECT_EQ(Read.PanelWidth(), 0.6);
  EXPECT_EQ(Read.Backing(), bAir);
}

// Writes a construction of every layer type, reads it into a new one and compares.
void ExpectRoundTrip(bool Finite) {
  TWallConstruction W;
  if (Finite) {
    W.IsInfinite = false;
    W.SetPanelLength(1.25);
    W.SetPanelWidth(0.625);
  }
  W.SetBacking(bAir);
  for (auto& L : OneOfEachType(W.ApparentAngle)) W.AddLayer(std::move(L));
  // The layers were made from the angle alone and do not know W's panel size. It has to reach them
  // first; then the surface impedance is recalculated, and last the diffuse coefficients.
  W.UpdateLayerDimensions();
  W.CalculateSurfaceImpedance();
  W.CalculateDiffuseAbsorptionCoefficients();
  const std::optional<std::string> Text = W.ExportFormula();
  // An assertion and not an expectation, since the text is dereferenced below.
  ASSERT_TRUE(Text);

  TWallConstruction Read;
  std::string Error;
  ASSERT_TRUE(Read.BuildFromFormula(*Text, &Error)) << Error;
  ASSERT_EQ(Read.NLayers(), W.NLayers());
  EXPECT_EQ(Read.ExportFormula(), Text);
  for (int k = 0; k < W.NLayers(); ++k) {
    SCOPED_TRACE(W.Layer(k).Name());
    EXPECT_EQ(Read.Layer(k).LayerType(), W.Layer(k).LayerType());
    EXPECT_EQ(Read.Layer(k).Name(), W.Layer(k).Name());
    EXPECT_EQ(Read.Layer(k).Thickness(), W.Layer(k).Thickness());
    const auto A = W.Layer(k).Properties(), B = Read.Layer(k).Properties();
    ASSERT_EQ(A.size(), B.size());
    // Exact equality works because a decimal of up to 15 significant digits survives the trip
    // through text. A test layer with a value such as 1.0 / 3 would fail here.
    for (std::size_t p = 0; p < A.size(); ++p) EXPECT_EQ(A[p].Get(), B[p].Get()) << A[p].Name;
  }
  EXPECT_EQ(Read.IsInfinite, W.IsInfinite);
  EXPECT_EQ(Read.PanelLength(), W.PanelLength());
  EXPECT_EQ(Read.TotalThickness(), W.TotalThickness());
  for (std::size_t i = 0; i < W.AbsorptionCoefficient.size(); ++i) {
    ASSERT_NEAR(Read.AbsorptionCoefficient[i], W.AbsorptionCoefficient[i], 1e-12) << i;
    ASSERT_NEAR(Read.RevisedStatisticalAbsCoeff[i], W.RevisedStatisticalAbsCoeff[i], 1e-12) << i;
  }
}

TEST(WallFormula, EveryLayerTypeRoundTrips) {
  ExpectRoundTrip(false);
  ExpectRoundTrip(true);
}

TEST(WallFormula, DecimalCommaOfTheUserChangesNothing) {
  const char Before = DecimalSeparator();
  SetDecimalSeparator(',');
  ExpectRoundTrip(true);
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 10000, 0.05, "wool"));
  // The formula keeps the point whatever the user's separator is, so a text can be read under
  // other settings.
  EXPECT_NE(W.ExportFormula()->find("(Thickness,0.05)"), std::string::npos);
  // A value typed with a decimal comma is still read.
  ASSERT_TRUE(W.BuildFromFormula("(IsInfinite,-1)(Backing,0);(LayerType,ltMembrane)(Thickness,0,002)"));
  // In "(Thickness,0,002)" only the first comma separates key and value; the rest, "0,002", is
  // read as 0.002.
  EXPECT_EQ(W.Layer(0).Thickness(), 0.002);
  SetDecimalSeparator(Before);
}

TEST(WallFormula, ReadingFollowsTheOrderOfTheGroups) {
  TWallConstruction W;
  ASSERT_TRUE(W.BuildFromFormula(
      "(IsInfinite,-1)(Backing,0);(LayerType,ltMedium)(Name,mine)(Thickness,0.1)(AutoName,0)"
      "(Density,5)(SpeedOfSound,100)(MediumType,0);(LayerType,ltporous)(Name,mine)(AutoName,True)"));
  // Groups take effect in the order they are written: density 5 and speed 100 are set first, then
  // MediumType 0 selects air and overrides both. AutoName 0 leaves the name "mine" alone.
  const auto& M = dynamic_cast<const TMediumLayer&>(W.Layer(0));
  EXPECT_EQ(M.Name(), "mine");
  EXPECT_EQ(M.Density(), 1.204);  // air brings its own density and speed
  EXPECT_EQ(M.SpeedOfSound(), AirSoundSpeedValue());
  // AutoName comes after Name and replaces it. The value True and the lower-case layer type are
  // accepted too.
  EXPECT_EQ(W.Layer(1).Name(), "Porous Layer");
  // The text gives no resistivity, so the layer keeps its default of 15000.
  EXPECT_EQ(dynamic_cast<const TPorousLayer&>(W.Layer(1)).Resistivity(), 15000);
}

TEST(WallFormula, MalformedTextsGiveAnEmptyConstruction) {
  const std::string Head = "(IsInfinite,-1)(Backing,0);";
  // Each text breaks one rule, among them unknown keys and types, missing or non-numeric values,
  // an unclosed bracket, a second LayerType in a block, a semicolon with no layer after it, and
  // 1E999, which exceeds the range of a double.
  const std::vector<std::string> Texts = {
      "",
      "garbage",
      "(IsInfinite,maybe)(Backing,0)",
      "(IsInfinite,-1)(Backing,2)",
      "(IsInfinite,-1)(Colour,2)",
      "(IsInfinite,0)(PanelLength,wide)(Backing,0)",
      Head + "(LayerType,ltCardboard)(Thickness,0.1)",
      Head + "LayerType ltPorous",
      Head + "(LayerType,ltPorous)(Thickness,thick)",
      Head + "(LayerType,ltPorous)(Thickness,)",
      Head + "(LayerType,ltPorous)(Colour,3)",
      Head + "(LayerType,ltPorous)(Thickness,0.1",
      Head + "(LayerType,ltPorous)(Thickness)",
      Head + "(LayerType,ltMedium)(MediumType,7)",
      Head + "(LayerType,ltMedium)(MediumType,1.5)",
      Head + "(LayerType,ltPorous)(LayerType,ltMembrane)",
      Head + "(LayerType,ltPorous);",
      Head + "(LayerType,ltPorous)(Resistivity,1E999)",
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    TWallConstruction W;
    // Starts from a valid layer, so the zero counts below prove that a failed read clears the
    // construction and does not just leave it untouched.
    ASSERT_TRUE(W.BuildFromFormula(Head + "(LayerType,ltPorous)"));
    ASSERT_EQ(W.NLayers(), 1);
    std::string Error;
    EXPECT_FALSE(W.BuildFromFormula(Text, &Error));
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(W.NLayers(), 0);
    EXPECT_EQ(W.TotalThickness(), 0);
  }
}

TEST(WallFormula, ANameTheTextCannotCarryFailsTheExport) {
  for (const char* Name : {"a;b", "a(b", "b)"}) {
    SCOPED_TRACE(Name);
    TMessageRecorder::Scope Recorder;
    TWallConstruction W;
    W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 10000, 0.05, "first"));
    // The bad name sits on the second layer, so an export that already has the first layer's text
    // must still return nothing. Brackets and semicolons are refused because they mark the groups
    // and layers of the text.
    W.AddLayer(std::make_unique<TMembrane>(0, 500, 0.001, Name));
    EXPECT_FALSE(W.ExportFormula().has_value());
    EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{"Layer names should not contain the characters ();"});
  }
}

}  // namespace
}  // namespace telvo
