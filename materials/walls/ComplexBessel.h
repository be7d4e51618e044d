#pragma once
// Bessel functions J0 and J1 of a complex argument (the standard library has only the real
// ones), and the 20-point Gauss-Legendre rule of the angle integrations.
//
// The layer models evaluate them on the ray arg z = -pi/4 (viscous boundary layers in holes),
// where |J0| grows like e^(|z|/sqrt 2): a 10 mm hole at 11 kHz gives |z| of about 344. J1OverJ0
// takes the ratio with that growth cancelled, so it stays finite where J0 and J1 themselves
// overflow (|Im z| beyond about 700). Accurate to a few units in 1e-14 away from the real axis;
// real arguments of more than about 10 belong to std::cyl_bessel_j.

#include <array>
#include <complex>

namespace telvo {

std::complex<double> BesselJ0(std::complex<double> z);
std::complex<double> BesselJ1(std::complex<double> z);
// J1(z) / J0(z).
std::complex<double> BesselJ1OverJ0(std::complex<double> z);

// Nodes and weights of the 20-point Gauss-Legendre rule on [-1, 1], ascending.
struct TGaussLegendre20 {
  std::array<double, 20> Nodes;
  std::array<double, 20> Weights;
};
const TGaussLegendre20& GaussLegendre20();

}  // namespace telvo
