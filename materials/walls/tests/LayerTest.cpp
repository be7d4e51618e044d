// The grid, the band averaging and the layer models against closed forms the tests compute.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "materials/walls/tests/WallTestHelpers.h"

namespace telvo {
namespace {

using namespace wall_tests;

// Recomputes grid frequencies, band means and layer impedances from textbook formulas and compares
// them with what the layer classes store. A layer fills its per-frequency vectors when it is built
// and refreshes them in its setters, so the tests read the vectors straight after either step.
// Layers are mostly tested alone; the porous one also sits in a TWallConstruction, which turns it
// into surface impedance and absorption. ExpectSameMatrix compares for exact equality, so it suits
// only layers that went through the same arithmetic, and a failing ASSERT in it ends the helper
// but not the calling test.
void ExpectSameMatrix(const TLayer& A, const TLayer& B) {
  for (int i = 0; i < Grid().FrequencyCount; ++i) {
    ASSERT_EQ(A.GetTransmissionMatrix(i), B.GetTransmissionMatrix(i)) << A.Name() << " at " << i;
  }
}

TEST(ImpCalcGrid, ConstantsAndFrequencies) {
  // The constants follow from air at 1.204 kg/m3: sqrt(1.4 * 101325 / 1.204) = 343.2488 m/s, and
  // 1.204 times that gives 413.2716 Pa s/m.
  EXPECT_NEAR(C0(), 343.2488418652865, 1e-12);
  EXPECT_NEAR(Z0(), 413.2716056058, 1e-9);
  const TRealVector& f = Grid().FrequencyVector;
  ASSERT_EQ(f.size(), 936u);
  EXPECT_NEAR(f[0], 44.325278, 1e-6);
  EXPECT_NEAR(f[526], 1000.0, 1e-9);
  EXPECT_NEAR(f[935], 11280.245, 1e-3);
  // Each third octave holds 39 points, with the band centre at the 20th. For k = 526, (526 - 19) /
  // 39 = 13, the exponent is 0 and the frequency is 1000 Hz; k = 0 gives 2^-4.496 and so 44.3 Hz.
  for (int k : {0, 100, 935}) {
    EXPECT_NEAR(f[k], 1000 * std::pow(2.0, ((k - 19) / 39.0 - 13) / 3), 1e-9 * f[k]);
    EXPECT_DOUBLE_EQ(Grid().WaveNumberVector[k], 2 * std::numbers::pi * f[k] / C0());
  }
}

TEST(ImpCalcGrid, BandAveragesTakeWholeBands) {
  const TRealVector& f = Grid().FrequencyVector;
  TRealVector Index(f.size()), Constant(f.size(), 0.37), Values, Centres;
  // Every value is its own index, so a band mean shows exactly which points went into it. The
  // first third octave averages 0 to 38 and gives 19, the first octave 0 to 116 and gives 58.
  for (std::size_t k = 0; k < f.size(); ++k) Index[k] = static_cast<double>(k);
  struct TCase {
    int n, Bands, Points;
    double First, Last;
  };
  // Both cases use up the whole grid: 8 * 117 = 24 * 39 = 936 points.
  for (const TCase& C : {TCase{1, 8, 117, 62.5, 8000}, TCase{3, 24, 39, 49.606, 10079.368}}) {
    SCOPED_TRACE(C.n);
    FractionalOctaveAverage(Index, f, C.n, Values, Centres);
    // Values and Centres are reused between calls, so this size also shows that old contents are
    // replaced; appending would give more than 24 entries in the second case.
    ASSERT_EQ(Values.size(), static_cast<std::size_t>(C.Bands));
    EXPECT_NEAR(Centres.front(), C.First, 1e-3);
    EXPECT_NEAR(Centres.back(), C.Last, 1e-3);
    // The mean of indices b*P .. b*P + P - 1.
    for (int b = 0; b < C.Bands; ++b) EXPECT_DOUBLE_EQ(Values[b], b * C.Points + (C.Points - 1) / 2.0);
    // A constant input must come back unchanged, which checks the division by the number of points
    // apart from the choice of points.
    FractionalOctaveAverage(Constant, f, C.n, Values, Centres);
    for (double v : Values) EXPECT_NEAR(v, 0.37, 1e-15);
  }
}

TEST(PorousLayer, MikiImpedanceAndHardBackedLayer) {
  const int i = 526;  // 1000 Hz
  TWallConstruction W;
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 10000, 0.05, "wool"));
  auto& P = static_cast<TPorousLayer&>(W.Layer(0));
  // X is f / sigma = 1000 / 10000 = 0.1 and 0.1^-0.632 = 4.286, so the expected impedance,
  // relative to air, is about 1.300 - 0.459j.
  const double X = std::pow(0.1, -0.632);
  EXPECT_NEAR(std::abs(P.CharacteristicImpedance[i] - TComplex(1 + 0.07 * X, -0.107 * X)), 0, 1e-9);
  EXPECT_EQ(P.LayerAngle[i], 0.0);
  EXPECT_EQ(P.LayerCosTerm[i], 1.0);
  const TComplex Gd = P.PropagationConstant[i] * 0.05;
  // A rigid wall behind the layer stops the motion there, which leaves Zc coth(Gamma d). The value
  // is relative to air, so the reflection factor below is (zs - 1) / (zs + 1).
  const TComplex zs = P.CharacteristicImpedance[i] * std::cosh(Gd) / std::sinh(Gd);
  EXPECT_NEAR(std::abs(W.SurfaceImpedance[i] - zs), 0, 1e-12 * std::abs(zs));
  EXPECT_NEAR(W.AbsorptionCoefficient[i], 1 - std::norm((zs - 1.0) / (zs + 1.0)), 1e-12);
}

TEST(MediumLayer, AirAndWater) {
  const int i = 300;
  // The density 5 and speed 100 are deliberately not those of air: the type mAir must override
  // them.
  TMediumLayer Air(Angle(0), 5, 100, mAir, 0.1, "air");
  EXPECT_DOUBLE_EQ(Air.Density(), 1.204);
  EXPECT_NEAR(std::abs(Air.CharacteristicImpedance[i] - 1.0), 0, 1e-15);
  const TComplex Gamma(0, Grid().WaveNumberVector[i]);
  EXPECT_NEAR(std::abs(Air.PropagationConstant[i] - Gamma), 0, 1e-12);
  const TComplex kd = Gamma * 0.1;
  // Without losses Gamma is purely imaginary, so this term is j Z0 sin(kd). Matrix terms carry
  // units, hence the Z0, while CharacteristicImpedance is relative to air.
  EXPECT_NEAR(std::abs(Air.MatrixTerm12[i] - Z0() * std::sinh(kd)), 0, 1e-9);
  // Grazing inside the medium: the matrix of the limit.
  const TMatrix2 T = Air.AngleTransmissionMatrix(std::numbers::pi / 2, i);
  // At 90 degrees the cosine is 0 and Z sinh(Gamma d cos) / cos would be 0 / 0. Its limit is Z
  // Gamma d, while the diagonal tends to 1 and the lower left term to 0.
  EXPECT_EQ(T(0, 0), 1.0);
  EXPECT_NEAR(std::abs(T(0, 1) - Z0() * Air.PropagationConstant[i] * 0.1), 0, 1e-9);
  EXPECT_EQ(T(1, 0), 0.0);
  Air.SetMediumType(mWater);
  // Water gives 997 * 1480 / 413.27, about 3570 times the impedance of air.
  EXPECT_NEAR(Air.CharacteristicImpedance[i].real(), 997 * 1480 / (1.204 * C0()), 1e-9);
}

TEST(Plates, PerforationAndEndCorrections) {
  TPerforatedPlate P(0.005, 0.02, 0.02, 0.01, "plate");
  // A 5 mm hole in a 20 mm by 20 mm cell leaves about 4.9 percent open.
  EXPECT_DOUBLE_EQ(P.PerforationRatio, std::numbers::pi * 0.0025 * 0.0025 / 0.0004);
  const double ClosedForm = P.EndCorrection;
  P.SetThickness(0.01);  // the lattice sum replaces the closed form
  EXPECT_NE(P.EndCorrection, ClosedForm);
  EXPECT_GT(P.EndCorrection, 0);
  // The end correction depends on which setter ran last and not only on the geometry: this spacing
  // equals the constructor's, yet setting it brings the closed form back exactly.
  P.SetHoleDistanceX(0.02);
  EXPECT_DOUBLE_EQ(P.EndCorrection, ClosedForm);
  // A 10 mm hole takes the Bessel ratio near |z| = 344 at the top of the grid.
  TPerforatedPlate Wide(0.01, 0.03, 0.03, 0.01, "wide");
  for (int i = 0; i < Grid().FrequencyCount; ++i) ASSERT_TRUE(std::isfinite(std::abs(Wide.MatrixTerm12[i]))) << i;
  // Wide slits: the argument is limited, the tangents stay finite.
  TRectangleSlotPlate Slits(0.05, 0.2, 0, 0, true, 0.01, "slits");
  EXPECT_TRUE(std::isfinite(std::abs(Slits.ComplexDensity.back())));
  EXPECT_TRUE(std::isfinite(std::abs(Slits.MatrixTerm11.back())));
}

TEST(Plates, RectangleFunctionTendsToItsSeriesLimit) {
  // Over all odd numbers the sum is pi^2 / 8 and the limit would be 1. Ten terms give about 0.960,
  // so the test expects the cut series and not the ideal value.
  double Sum = 0;
  for (int k = 0; k < 10; ++k) Sum += 1.0 / ((2 * k + 1) * (2 * k + 1));
  const double Limit = Sum * Sum * 64 / std::pow(std::numbers::pi, 4);
  EXPECT_LT(Limit, 1);
  EXPECT_NEAR(std::abs(RectangleFunction(1.204, 1e14, 0.01, 0.002) - Limit), 0, 1e-6);
}

TEST(LumpedLayers, MembraneAndPlates) {
  // 500 kg/m3 times 2 mm is 1 kg/m2, the factor 1.0 below. With no flow resistance only the mass
  // term j omega m is left.
  TMembrane M(0, 500, 0.002, "limp");
  for (int i : {0, 400, 935})
    EXPECT_NEAR(std::abs(M.MatrixTerm12[i] -
                         TComplex(0, 2 * std::numbers::pi * Grid().FrequencyVector[i] * 1.0)),
                0, 1e-9);
  TAdvancedMembrane A(Angle(0), 1000, 1e9, 0.3, 0.01, 0.01, "plate");
  // The bending stiffness is 1e9 * 0.01^3 / (12 * 0.91) = 91.6 N m and the mass 10 kg/m2, so c^2 /
  // (2 pi) * sqrt(10 / 91.6) gives 6196.5 Hz.
  EXPECT_NEAR(A.CriticalFrequency, 6196.5, 0.1);
  const int i = 500;
  const double w = 2 * std::numbers::pi * Grid().FrequencyVector[i];
  EXPECT_NEAR(std::abs(A.LayerImpedance[i] * Z0() - TComplex(0, w * 10)), 0, 1e-9);
  // A square plate whose first mode falls on a grid frequency is purely resistive there.
  const double f11 = Grid().FrequencyVector[i];
  // This solves f11 = c^2 / (4 fc) * (1 / a^2 + 1 / b^2) for a = b. At index 500, about 857 Hz,
  // the side comes to roughly 0.105 m.
  const double Side = std::sqrt(2 * C0() * C0() / (4 * A.CriticalFrequency * f11));
  TStiffMembrane S(Angle(0), false, Side, Side, 1000, 1e9, 0.3, 0.01, 0.01, "finite");
  EXPECT_NEAR(S.Frequency11, f11, 1e-9 * f11);
  // At the first mode mass and stiffness cancel, so the imaginary part is only rounding error and
  // is judged against the magnitude. What remains is the loss, omega m times the loss factor.
  EXPECT_NEAR(S.LayerImpedance[i].imag(), 0, 1e-12 * std::abs(S.LayerImpedance[i]));
  EXPECT_NEAR(S.LayerImpedance[i].real() * Z0(), w * 10 * S.LossFactor[i], 1e-9);
  // Infinite: only the loss term differs from the advanced membrane.
  S.SetDimensions(true, 0, 0);
  EXPECT_EQ(S.Frequency11, 0);
  EXPECT_EQ(S.LayerImpedance[i].imag(), A.LayerImpedance[i].imag());
}

TEST(Layers, PerforationRatioOutsideZeroToOneIsIgnored) {
  TPerforatedPlateJB JB(0.002, 0.1, 0.003, "jb");
  TPerforatedPlateMaa Maa(0.0004, 0.01, 0.0006, "maa");
  TSimplePerforatedPlate Simple(0.004, 0.1, 0.003, "simple");
  // A copy taken before the bad calls, so the later comparison shows that the matrix as well as
  // the ratio kept its old values.
  const TCplxVector Before = JB.MatrixTerm12;
  for (double Bad : {0.0, 1.0, 1.5, -0.2}) {
    JB.SetPerforationRatio(Bad);
    Maa.SetPerforationRatio(Bad);
    Simple.SetPerforationRatio(Bad);
  }
  EXPECT_EQ(JB.PerforationRatio(), 0.1);
  EXPECT_EQ(JB.MatrixTerm12, Before);
  EXPECT_EQ(Maa.PerforationRatio(), 0.01);
  EXPECT_EQ(Simple.PerforationRatio(), 0.1);
}

TEST(Layers, RemoveFabricEqualsZeroFabric) {
  TLongSlottedPlate A(0.003, 0.02, 0.01, "a"), B(0.003, 0.02, 0.01, "b");
  // A resistance is set first so that RemoveFabric has something to undo. The second pair compares
  // with a plate that never had fabric.
  A.SetFabricResistance(80);
  A.RemoveFabric();
  B.SetFabricResistance(0);
  ExpectSameMatrix(A, B);
  TSimplePerforatedPlate C(0.004, 0.1, 0.003, "c"), D(0.004, 0.1, 0.003, "d");
  C.SetFabricResistance(80);
  C.RemoveFabric();
  ExpectSameMatrix(C, D);
}

TEST(Layers, CopyIsIndependentAndEqual) {
  for (auto& L : OneOfEachType(Angle(0.4))) {
    SCOPED_TRACE(L->Name());
    // With automatic naming off each layer keeps its own name, so the name comparison can tell
    // whether Copy carries it over.
    L->SetAutoName(false);
    auto Copy = L->Copy();
    EXPECT_EQ(Copy->LayerType(), L->LayerType());
    EXPECT_EQ(Copy->Name(), L->Name());
    ExpectSameMatrix(*L, *Copy);
    // The matrices are compared before this change. Afterwards only the original may move; a copy
    // sharing its vectors would still agree at index 700.
    L->SetThickness(L->Thickness() * 2);
    EXPECT_NE(L->MatrixTerm12[700], Copy->MatrixTerm12[700]);
  }
}

TEST(Layers, AutoNameRestoresTheTypeName) {
  TPorousLayer P(Angle(0), 10000, 0.05, "mine");
  P.SetAutoName(false);
  EXPECT_EQ(P.Name(), "mine");
  P.SetAutoName(true);
  // Switching automatic naming on replaces the given name at once, and a copy made afterwards
  // carries the type name.
  EXPECT_EQ(P.Name(), "Porous Layer");
  EXPECT_EQ(P.Copy()->Name(), "Porous Layer");
}

}  // namespace
}  // namespace telvo
