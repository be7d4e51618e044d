/*
 * Checks the FFT-based convolutions against a plain double loop. Seeded noise goes through the
 * one-shot function and through a kernel prepared in advance, and the largest absolute difference
 * of each case must stay below 1e-9. Empty, overlong and kernel-less calls are checked without the
 * double loop, as they have no sum to compare with.
 */
#include "auralisation/FftConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/Random.h"

using namespace telvo;

namespace {

std::vector<double> Noise(size_t N, uint32_t Seed) {
  TRandomGenerator R(Seed);
  std::vector<double> V(N);
  for (double& X : V) X = 2 * R.Next() - 1;
  return V;
}

// Both inputs must hold at least one value. The length is A + B - 1, so 5 and 300 values give 304,
// while two empty inputs would wrap the unsigned size.
std::vector<double> Direct(const std::vector<double>& A, const std::vector<double>& B) {
  std::vector<double> Out(A.size() + B.size() - 1, 0.0);
  for (size_t I = 0; I < A.size(); ++I)
    for (size_t J = 0; J < B.size(); ++J) Out[I + J] += A[I] * B[J];
  return Out;
}

// Direct kernels, one transform and the blocked transforms, either argument the longer one.
TEST(FftConvolutionTest, EqualsDirectConvolution) {
  struct TCase {
    size_t A, B;
  };
  for (const TCase C : {TCase{1, 1}, TCase{5, 300}, TCase{33, 33}, TCase{1000, 257},
                        TCase{100, 5000}, TCase{20000, 129}, TCase{4097, 4097}}) {
    SCOPED_TRACE(::testing::Message() << C.A << " x " << C.B);
    const auto A = Noise(C.A, 1), B = Noise(C.B, 2);
    const auto Got = FftConvolve(A, B);
    const auto Want = Direct(A, B);
    ASSERT_EQ(Got.size(), Want.size());
    double Worst = 0;
    for (size_t I = 0; I < Got.size(); ++I) Worst = std::max(Worst, std::fabs(Got[I] - Want[I]));
    EXPECT_LT(Worst, 1e-9);
  }
  EXPECT_TRUE(FftConvolve({}, Noise(10, 3)).empty());
  EXPECT_TRUE(FftConvolve(Noise(10, 3), {}).empty());
}

// A prepared kernel against signals of every length up to the prepared one; longer ones are
// refused.
TEST(FftConvolutionTest, PreparedKernelEqualsDirectConvolution) {
  const auto Kernel = Noise(300, 4);
  const TFftKernel Prepared(Kernel, 1000);
  // The kernel has 300 taps, so the signals are a single sample, one sample shorter than the
  // kernel, and exactly the prepared length; 1001 below is the first length past it.
  for (const size_t Length : {size_t(1), size_t(299), size_t(1000)}) {
    SCOPED_TRACE(Length);
    const auto Signal = Noise(Length, 5);
    const auto Got = Prepared.Convolve(Signal);
    const auto Want = Direct(Signal, Kernel);
    ASSERT_EQ(Got.size(), Want.size());
    double Worst = 0;
    for (size_t I = 0; I < Got.size(); ++I) Worst = std::max(Worst, std::fabs(Got[I] - Want[I]));
    EXPECT_LT(Worst, 1e-9);
  }
  EXPECT_TRUE(Prepared.Convolve({}).empty());
  EXPECT_THROW(Prepared.Convolve(Noise(1001, 6)), std::length_error);
  EXPECT_THROW(TFftKernel({}, 10), std::invalid_argument);
}

}  // namespace
