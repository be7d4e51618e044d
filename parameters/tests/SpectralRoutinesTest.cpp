#include "parameters/SpectralRoutines.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

namespace telvo {
namespace {

// A fixed, irregular test signal.
TRealMatrix Irregular(int Rows, int N) {
  TRealMatrix M(Rows, N);
  for (int r = 0; r < Rows; ++r)
    for (int i = 0; i < N; ++i) M(r, i) = std::sin(0.37 * i * i + r) * std::exp(-0.05 * i);
  return M;
}

TEST(SpectralRoutinesTest, RealFFTGivesTheSpectrumAndRoundTrips) {
  const int N = 64, K = 5;
  TRealMatrix Cosine(2, N);
  for (int i = 0; i < N; ++i) {
    Cosine(0, i) = std::cos(2 * std::numbers::pi * K * i / N);
    Cosine(1, i) = 1;
  }
  TComplexMatrix Spectrum;
  ForwardRealFFT(Spectrum, Cosine);
  ASSERT_EQ(Spectrum.rows(), 2);
  ASSERT_EQ(Spectrum.cols(), N / 2 + 1);
  for (int k = 0; k <= N / 2; ++k) {
    // Unscaled: a cosine of amplitude 1 puts N / 2 into its bin (the other half is the mirror).
    EXPECT_NEAR(std::abs(Spectrum(0, k) - std::complex<double>(k == K ? N / 2.0 : 0)), 0, 1e-12);
    EXPECT_NEAR(std::abs(Spectrum(1, k) - std::complex<double>(k == 0 ? N : 0)), 0, 1e-12);
  }

  for (int Length : {2, 6, 64, 1000}) {
    SCOPED_TRACE(Length);
    const TRealMatrix Src = Irregular(3, Length);
    TRealMatrix Back;
    ForwardRealFFT(Spectrum, Src);
    InverseRealFFT(Back, Spectrum);
    ASSERT_EQ(Back.rows(), 3);
    ASSERT_EQ(Back.cols(), Length);
    EXPECT_LT((Back - Src).cwiseAbs().maxCoeff(), 1e-13);
  }

  TRealMatrix Odd(1, 7);
  EXPECT_THROW(ForwardRealFFT(Spectrum, Odd), std::invalid_argument);
  EXPECT_THROW(InverseRealFFT(Odd, TComplexMatrix(1, 1)), std::invalid_argument);
}

TEST(SpectralRoutinesTest, TransformsFromManyThreadsAgree) {
  const TRealMatrix Src = Irregular(4, 384);
  TComplexMatrix Expected;
  ForwardRealFFT(Expected, Src);
  std::vector<TComplexMatrix> Results(8);
  {
    std::vector<std::jthread> Threads;
    for (std::size_t t = 0; t < Results.size(); ++t)
      Threads.emplace_back([&, t] {
        // Each thread also asks for plans of new lengths, so the planner is entered at once.
        TComplexMatrix Other;
        ForwardRealFFT(Other, Irregular(1, 2 * static_cast<int>(t) + 1000));
        ForwardRealFFT(Results[t], Src);
      });
  }
  for (const TComplexMatrix& R : Results) EXPECT_EQ(R, Expected);
}

TEST(SpectralRoutinesTest, RegularizedInverseIsTheTikhonovSolutionOfTheConvolution) {
  // Circular convolution with h is the circulant matrix C; the regularised inverse filter is the
  // solution x of (C^T C + eps I) x = Scale C^T e0, which the DFT diagonalises.
  const int N = 32;
  const double Eps = 0.05, Scale = 3;
  const TRealMatrix H = Irregular(1, N);
  Eigen::MatrixXd C(N, N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) C(i, j) = H(0, ((i - j) % N + N) % N);
  Eigen::VectorXd E0 = Eigen::VectorXd::Zero(N);
  E0[0] = Scale;
  const Eigen::MatrixXd Normal = C.transpose() * C + Eps * Eigen::MatrixXd::Identity(N, N);
  const Eigen::VectorXd Direct = Normal.ldlt().solve(C.transpose() * E0);

  TComplexMatrix Spectrum, Inverse;
  ForwardRealFFT(Spectrum, H);
  RegularizedInverse(Inverse, Spectrum, Eps, Scale);
  TRealMatrix X;
  InverseRealFFT(X, Inverse);
  for (int i = 0; i < N; ++i) EXPECT_NEAR(X(0, i), Direct[i], 1e-12);

  // Without regularisation the inverse of the inverse is the spectrum again, and a spectral zero
  // stays zero instead of turning into a division by zero.
  Spectrum(0, 3) = 0;
  TComplexMatrix Twice;
  RegularizedInverse(Inverse, Spectrum, 0, 1);
  RegularizedInverse(Twice, Inverse, 0, 1);
  EXPECT_LT((Twice - Spectrum).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_EQ(Inverse(0, 3), std::complex<double>(0));
}

TEST(SpectralRoutinesTest, MinimumPhaseKeepsMagnitudeAndMovesEnergyToTheFront) {
  const int N = 1024, L = 60;
  TRealMatrix Src = TRealMatrix::Zero(3, N);
  // 1 - 2 z^-1, delayed by 5 samples: its zero at z = 2 reflects to z = 1/2, giving 2 - z^-1.
  Src(0, 5) = 1;
  Src(0, 6) = -2;
  // G, with all its zeros near radius 0.8, is minimum phase; played backwards and late all its
  // zeros lie outside the unit circle, and the minimum-phase signal of that is G again.
  Eigen::RowVectorXd G(L);
  for (int i = 0; i < L; ++i) G[i] = std::pow(0.8, i) * std::cos(0.3 * i);
  Src.row(1).segment(100, L) = G.reverse();
  // Row 2 is silent and stays silent.
  TRealMatrix Min;
  MakeMinimumPhase(Min, Src);
  ASSERT_EQ(Min.rows(), 3);
  ASSERT_EQ(Min.cols(), N);
  EXPECT_NEAR(Min(0, 0), 2, 1e-9);
  EXPECT_NEAR(Min(0, 1), -1, 1e-9);
  EXPECT_LT(Min.row(0).tail(N - 2).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_LT((Min.row(1).head(L) - G).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_LT(Min.row(1).tail(N - L).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_EQ(Min.row(2).cwiseAbs().maxCoeff(), 0);

  // The magnitude spectrum is kept.
  TComplexMatrix SrcSpectrum, MinSpectrum;
  ForwardRealFFT(SrcSpectrum, Src);
  ForwardRealFFT(MinSpectrum, Min);
  EXPECT_LT((SrcSpectrum.cwiseAbs() - MinSpectrum.cwiseAbs()).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(SpectralRoutinesTest, FractionalOctaveSmoothing) {
  const int N = 4096;
  const double Rate = 2 * N;  // one bin a hertz
  TRealMatrix Flat = TRealMatrix::Constant(1, N, 2.5);
  TRealMatrix Smooth;
  SmoothFractionalOctave(Smooth, Flat, 3, 20, 3000, Rate, true);
  EXPECT_LT((Smooth.array() - 2.5).abs().maxCoeff(), 1e-12);
  // Without KeepOutside only the band 20 .. 2999 Hz (and the copied last bin) remains.
  SmoothFractionalOctave(Smooth, Flat, 3, 20, 3000, Rate, false);
  for (int k : {0, 19, 3000, N - 2}) EXPECT_EQ(Smooth(0, k), 0) << k;
  for (int k : {20, 1000, 2999}) EXPECT_NEAR(Smooth(0, k), 2.5, 1e-12) << k;

  // A spike at bin S reaches the bins k whose 1/N-octave window (k c1, k c2] holds it: from S / c2
  // to S / c1, and there it is spread over the window's width.
  const int S = 1000;
  for (int FractionN : {1, 3, 12}) {
    SCOPED_TRACE(FractionN);
    TRealMatrix Spike = TRealMatrix::Zero(1, N);
    Spike(0, S) = 1;
    SmoothFractionalOctave(Smooth, Spike, FractionN, 1, N, Rate, false);
    const double C1 = std::pow(2.0, -0.5 / FractionN), C2 = std::pow(2.0, 0.5 / FractionN);
    int First = -1, Last = -1;
    double Total = 0;
    for (int k = 0; k < N; ++k)
      if (Smooth(0, k) != 0) {
        if (First < 0) First = k;
        Last = k;
        // Each value is one over the number of bins in that bin's window.
        const double Width = std::floor(k * C2) - std::floor(k * C1);
        EXPECT_NEAR(Smooth(0, k), 1 / Width, 1e-12) << k;
        Total += Smooth(0, k);
      }
    EXPECT_NEAR(First, S / C2, 1);
    EXPECT_NEAR(Last, S / C1, 1);
    // Spread, not lost or gained: the bins hold about as much as the spike.
    EXPECT_NEAR(Total, 1, 0.03);
  }
  EXPECT_THROW(SmoothFractionalOctave(Smooth, Flat, 0, 20, 3000, Rate, true),
               std::invalid_argument);
}

TEST(SpectralRoutinesTest, CopyMatrixWindowPadsAndClips) {
  TRealMatrix Src(3, 4);
  Src << 1, 2, 3, 4,  //
      5, 6, 7, 8,     //
      9, 10, 11, 12;
  TRealMatrix Dst;
  CopyMatrixWindow(Dst, Src, 1, 3, 1, 3);
  EXPECT_EQ(Dst, (TRealMatrix(2, 2) << 6, 7, 10, 11).finished());
  // Rows outside are left out, columns outside become zeros on either side.
  CopyMatrixWindow(Dst, Src, -2, 1, -2, 6);
  EXPECT_EQ(Dst, (TRealMatrix(1, 8) << 0, 0, 1, 2, 3, 4, 0, 0).finished());
  // A window wholly beside the signal is all zeros; an empty one is empty.
  CopyMatrixWindow(Dst, Src, 0, 3, 5, 7);
  EXPECT_EQ(Dst, TRealMatrix::Zero(3, 2));
  CopyMatrixWindow(Dst, Src, 2, 1, 3, 1);
  EXPECT_EQ(Dst.size(), 0);
}

}  // namespace
}  // namespace telvo
