#include "materials/walls/ComplexBessel.h"

#include <cmath>
#include <numbers>

namespace telvo {

namespace {

using C = std::complex<double>;

// Below this modulus the power series; above it the Hankel expansion, whose smallest term is
// then below 1e-15 and whose series keeps the cancellation of the power series under 1e-14.
constexpr double SeriesLimit = 17.0;

// J_nu by its power series, nu = 0 or 1.
C Series(int nu, C z) {
  const C q = -0.25 * z * z;
  C Term = nu == 0 ? C(1.0) : 0.5 * z;
  C Sum = Term;
  for (int k = 1; k < 200; ++k) {
    Term *= q / (static_cast<double>(k) * static_cast<double>(k + nu));
    Sum += Term;
    if (std::abs(Term) <= 1e-17 * std::abs(Sum)) break;
  }
  return Sum;
}

// The Hankel expansion J_nu(z) = sqrt(2/(pi z)) * (A e^(i chi) + B e^(-i chi)) / 2, with
// A = P + iQ, B = P - iQ and chi = z - (nu/2 + 1/4) pi. Returns the two brackets without the
// exponentials: Dominant multiplies the growing exponential, Minor the decaying one.
struct THankel {
  C Dominant;
  C Minor;
  bool Lower;  // Im z < 0: e^(i chi) grows
};

THankel Hankel(int nu, C z) {
  const double mu = 4.0 * nu * nu;
  C P = 1.0, Q = 0.0;
  C Term = 1.0;  // a_k / z^k
  double Last = 1.0;
  for (int k = 1; k < 200; ++k) {
    const double Odd = 2.0 * k - 1.0;
    const C Next = Term * (mu - Odd * Odd) / (8.0 * k * z);
    const double Size = std::abs(Next);
    if (Size > Last) break;  // the expansion starts to diverge
    Term = Next;
    Last = Size;
    // P takes the even terms with alternating signs, Q the odd ones.
    switch (k % 4) {
      case 0: P += Term; break;
      case 1: Q += Term; break;
      case 2: P -= Term; break;
      default: Q -= Term; break;
    }
    if (Size < 1e-17) break;
  }
  const C A = P + C(0, 1) * Q;
  const C B = P - C(0, 1) * Q;
  const double Phase = (nu / 2.0 + 0.25) * std::numbers::pi;
  const C EPlus = std::exp(C(0, -Phase));  // e^(i chi) = e^(iz) * EPlus
  const C EMinus = std::exp(C(0, Phase));  // e^(-i chi) = e^(-iz) * EMinus
  if (z.imag() < 0) return {A * EPlus, B * EMinus * std::exp(C(0, -2) * z), true};
  return {B * EMinus, A * EPlus * std::exp(C(0, 2) * z), false};
}

C HankelValue(int nu, C z) {
  const THankel H = Hankel(nu, z);
  const C Growing = H.Lower ? std::exp(C(0, 1) * z) : std::exp(C(0, -1) * z);
  return std::sqrt(2.0 / (std::numbers::pi * z)) * 0.5 * Growing * (H.Dominant + H.Minor);
}

// The expansion holds for |arg z| < pi; the left half-plane follows from J_nu(-z) = (-1)^nu J_nu(z).
C Reflect(C z) { return z.real() < 0 ? -z : z; }

}  // namespace

C BesselJ0(C z) {
  if (std::abs(z) < SeriesLimit) return Series(0, z);
  return HankelValue(0, Reflect(z));
}

C BesselJ1(C z) {
  if (std::abs(z) < SeriesLimit) return Series(1, z);
  const C J = HankelValue(1, Reflect(z));
  return z.real() < 0 ? -J : J;
}

C BesselJ1OverJ0(C z) {
  if (std::abs(z) < SeriesLimit) return Series(1, z) / Series(0, z);
  const C w = Reflect(z);
  const THankel H0 = Hankel(0, w);
  const THankel H1 = Hankel(1, w);
  const C Ratio = (H1.Dominant + H1.Minor) / (H0.Dominant + H0.Minor);
  return z.real() < 0 ? -Ratio : Ratio;
}

const TGaussLegendre20& GaussLegendre20() {
  static const TGaussLegendre20 Rule = [] {
    // The positive half; the rule is symmetric.
    constexpr std::array<double, 10> x = {
        0.0765265211334973337546404, 0.2277858511416450780804962, 0.3737060887154195606725482,
        0.5108670019508270980043641, 0.6360536807265150254528367, 0.7463319064601507926143051,
        0.8391169718222188233945291, 0.9122344282513259058677524, 0.9639719272779137912676661,
        0.9931285991850949247861224};
    constexpr std::array<double, 10> w = {
        0.1527533871307258506980843, 0.1491729864726037467878287, 0.1420961093183820513292983,
        0.1316886384491766268984945, 0.1181945319615184173123774, 0.1019301198172404350367501,
        0.0832767415767047487247581, 0.0626720483341090635695065, 0.0406014298003869413310400,
        0.0176140071391521183118620};
    TGaussLegendre20 R{};
    for (int i = 0; i < 10; ++i) {
      R.Nodes[9 - i] = -x[i];
      R.Weights[9 - i] = w[i];
      R.Nodes[10 + i] = x[i];
      R.Weights[10 + i] = w[i];
    }
    return R;
  }();
  return Rule;
}

}  // namespace telvo
