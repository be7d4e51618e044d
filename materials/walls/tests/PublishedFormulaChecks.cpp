// Layer models and the finite-panel diffuse absorption against figures worked out apart from the
// code: Miki's published porous-layer formulas, the impedance of a perforated panel with its end
// correction evaluated by hand, and the revised diffuse-field absorption of a finite porous panel
// from a separate evaluation of the angle integral (20-point Gauss-Legendre nodes computed afresh).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "materials/walls/tests/WallTestHelpers.h"

namespace telvo {
namespace {

using namespace wall_tests;

TEST(PublishedLayerFormulas, MikiPorousLayer) {
  // Miki (1990), sigma in Pa s/m2, time factor exp(j omega t):
  //   Zc = rho0 c0 [1 + 0.070 X^-0.632 - j 0.107 X^-0.632],
  //   k  = omega / c0 [1 + 0.109 X^-0.618 - j 0.160 X^-0.618], Gamma = j k, X = f / sigma.
  const double Sigma = 20000;
  const TPorousLayer P(Angle(0), Sigma, 0.04, "wool");
  for (const double Nominal : {125.0, 500.0, 2000.0}) {
    SCOPED_TRACE(Nominal);
    const int i = NearestIndex(Nominal);
    const double f = Grid().FrequencyVector[i];
    const double X = f / Sigma;
    const double Xz = std::pow(X, -0.632), Xg = std::pow(X, -0.618);
    const TComplex Zc(1 + 0.070 * Xz, -0.107 * Xz);
    const double k0 = 2 * std::numbers::pi * f / std::sqrt(1.4 * 101325 / 1.204);
    const TComplex k = k0 * TComplex(1 + 0.109 * Xg, -0.160 * Xg);
    const TComplex Gamma = TComplex(0, 1) * k;
    EXPECT_NEAR(std::abs(P.CharacteristicImpedance[i] - Zc), 0, 1e-9 * std::abs(Zc));
    EXPECT_NEAR(P.PropagationConstant[i].real(), Gamma.real(), 1e-9 * std::abs(Gamma));
    EXPECT_NEAR(P.PropagationConstant[i].imag(), Gamma.imag(), 1e-9 * std::abs(Gamma));
  }
}

TEST(PublishedLayerFormulas, PerforatedPanelImpedance) {
  // Holes of 8 mm, perforation 0.16 (sqrt = 0.4), panel 10 mm. End correction of one face:
  // (1 - 1.47 x 0.4 + 0.47 x 0.064) pi D / 8 = 0.44208 x pi x 0.001 m = 1.38884 mm.
  const double D = 0.008, Phi = 0.16, d = 0.01;
  const double Delta = 0.44208 * std::numbers::pi * 0.001;
  const TSimplePerforatedPlate Panel(D, Phi, d, "panel");
  for (const double Nominal : {250.0, 1000.0}) {
    SCOPED_TRACE(Nominal);
    const int i = NearestIndex(Nominal);
    const double f = Grid().FrequencyVector[i];
    const double Rv = 4 * std::sqrt(std::numbers::pi * 1.8e-5 * 1.204 * f) * (d / D + 1);
    const double Mass = 2 * std::numbers::pi * f * 1.204 * (d + 2 * Delta);
    const double Z0 = 1.204 * std::sqrt(1.4 * 101325 / 1.204);
    const TComplex Expected = TComplex(Rv, Mass) / Phi / Z0;
    EXPECT_NEAR(Panel.LayerImpedance[i].real(), Expected.real(), 1e-9 * std::abs(Expected));
    EXPECT_NEAR(Panel.LayerImpedance[i].imag(), Expected.imag(), 1e-9 * std::abs(Expected));
  }
}

TEST(PublishedLayerFormulas, RevisedDiffuseAbsorptionOfAFinitePanel) {
  // A 1.2 m x 0.6 m panel of 50 mm porous material (15000 Pa s/m2) on a rigid wall. The revised
  // diffuse absorption, the integral of 8 Re(zs) sin / |zs + zr|^2 x Re(zr)^2 / |zr|^2 over the
  // angle, evaluated separately; without the factor Re(zr)^2 / |zr|^2 it would be 0.7435 at
  // 250 Hz and 1.3649 at 1000 Hz.
  TWallConstruction W;
  W.SetPanelLength(1.2);
  W.IsInfinite = false;
  W.SetPanelWidth(0.6);
  W.AddLayer(std::make_unique<TPorousLayer>(W.ApparentAngle, 15000, 0.05, "wool"));
  const struct {
    double Nominal, Revised;
  } Cases[] = {{250, 0.5349672750503343}, {1000, 1.1416254738753666}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Nominal);
    const int i = NearestIndex(C.Nominal);
    ASSERT_NEAR(Grid().FrequencyVector[i], C.Nominal, 1e-9);
    EXPECT_NEAR(W.RevisedStatisticalAbsCoeff[i], C.Revised, 1e-6);
  }
}

}  // namespace
}  // namespace telvo
