// The complex Bessel functions against values the test computes itself: the power series in long
// double at small and medium arguments, the Hankel expansion in long double at large ones, and
// the ratio J1/J0 by backward recurrence where J0 itself overflows.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "materials/walls/ComplexBessel.h"

namespace telvo {
namespace {

using LC = std::complex<long double>;
using C = std::complex<double>;

LC SeriesLD(int nu, LC z) {
  const LC q = -0.25L * z * z;
  LC Term = nu == 0 ? LC(1) : 0.5L * z;
  LC Sum = Term;
  for (int k = 1; k < 400; ++k) {
    Term *= q / static_cast<long double>(k * (k + nu));
    Sum += Term;
  }
  return Sum;
}

// Hankel's expansion with the sums cut at their smallest term, in long double.
LC HankelLD(int nu, LC z) {
  const long double mu = 4.0L * nu * nu;
  LC P = 1, Q = 0, Term = 1;
  for (int k = 1; k < 60; ++k) {
    Term *= (mu - (2.0L * k - 1) * (2.0L * k - 1)) / (8.0L * k * z);
    if (k % 2 == 0)
      P += (k % 4 == 0 ? 1.0L : -1.0L) * Term;
    else
      Q += (k % 4 == 1 ? 1.0L : -1.0L) * Term;
  }
  const LC chi = z - (nu / 2.0L + 0.25L) * std::numbers::pi_v<long double>;
  return std::sqrt(2.0L / (std::numbers::pi_v<long double> * z)) * (P * std::cos(chi) - Q * std::sin(chi));
}

// J1/J0 from r_n = J_n / J_(n-1) = 1 / (2n/z - r_(n+1)), run down from far above |z|.
LC RatioLD(LC z) {
  LC r = 0;
  for (int n = 4 * static_cast<int>(std::abs(z)) + 200; n >= 1; --n) r = 1.0L / (2.0L * n / z - r);
  return r;
}

C OnDiagonal(double Modulus) { return std::polar(Modulus, -std::numbers::pi / 4); }

double RelErr(C Got, LC Want) {
  return static_cast<double>(std::abs(LC(Got.real(), Got.imag()) - Want) / std::abs(Want));
}

TEST(ComplexBessel, MatchesLongDoubleSeriesUpToModerateArguments) {
  // Both sides of the switch to the asymptotic expansion, and points off the diagonal.
  for (C z : {OnDiagonal(0.01), OnDiagonal(0.5), OnDiagonal(3), OnDiagonal(10), OnDiagonal(16.9),
              OnDiagonal(17.1), OnDiagonal(22), C(2, 1), C(-3, -4), C(5, -20), C(0, 12)}) {
    SCOPED_TRACE(::testing::Message() << "z = " << z);
    const LC zl(z.real(), z.imag());
    EXPECT_LT(RelErr(BesselJ0(z), SeriesLD(0, zl)), 1e-13);
    EXPECT_LT(RelErr(BesselJ1(z), SeriesLD(1, zl)), 1e-13);
    EXPECT_LT(RelErr(BesselJ1OverJ0(z), SeriesLD(1, zl) / SeriesLD(0, zl)), 1e-13);
  }
  EXPECT_EQ(BesselJ0(0.0), C(1.0));
  EXPECT_EQ(BesselJ1(0.0), C(0.0));
}

TEST(ComplexBessel, MatchesHankelExpansionAtLargeArguments) {
  // 344 is a 10 mm hole at the top of the grid.
  for (double Modulus : {60.0, 344.0, 600.0}) {
    SCOPED_TRACE(Modulus);
    const C z = OnDiagonal(Modulus);
    const LC zl(z.real(), z.imag());
    EXPECT_LT(RelErr(BesselJ0(z), HankelLD(0, zl)), 1e-13);
    EXPECT_LT(RelErr(BesselJ1(z), HankelLD(1, zl)), 1e-13);
    EXPECT_LT(RelErr(BesselJ1OverJ0(z), RatioLD(zl)), 1e-13);
  }
}

TEST(ComplexBessel, RatioStaysFiniteWhereJ0Overflows) {
  const C z = OnDiagonal(1500);  // |Im z| = 1061: e^1061 is beyond double
  EXPECT_FALSE(std::isfinite(std::abs(BesselJ0(z))));
  const C Ratio = BesselJ1OverJ0(z);
  const LC zl(z.real(), z.imag());
  EXPECT_LT(RelErr(Ratio, RatioLD(zl)), 1e-13);
  // Far out J1/J0 tends to -i below the real axis.
  EXPECT_NEAR(Ratio.real(), 0.0, 1e-3);
  EXPECT_NEAR(Ratio.imag(), -1.0, 1e-3);
}

TEST(ComplexBessel, GaussLegendreTableMatchesNewtonRoots) {
  const TGaussLegendre20& Rule = GaussLegendre20();
  for (int i = 0; i < 20; ++i) {
    // Newton's method on P20 from the Chebyshev estimate, in long double.
    long double x = std::cos(std::numbers::pi_v<long double> * (20 - i - 0.25L) / 20.5L);
    long double dP = 0;
    for (int Step = 0; Step < 100; ++Step) {
      long double p0 = 1, p1 = x;
      for (int n = 2; n <= 20; ++n) {
        const long double p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
        p0 = p1;
        p1 = p2;
      }
      dP = 20 * (x * p1 - p0) / (x * x - 1);
      x -= p1 / dP;
    }
    const long double w = 2 / ((1 - x * x) * dP * dP);
    EXPECT_NEAR(Rule.Nodes[i], static_cast<double>(x), 1e-15) << i;
    EXPECT_NEAR(Rule.Weights[i], static_cast<double>(w), 1e-15) << i;
  }
  // Exact for every polynomial up to degree 39.
  double Sum = 0;
  for (int i = 0; i < 20; ++i) Sum += Rule.Weights[i] * std::pow(Rule.Nodes[i], 38);
  EXPECT_NEAR(Sum, 2.0 / 39, 1e-15);
}

}  // namespace
}  // namespace telvo
