#include "auralisation/FftConvolution.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "auralisation/FftwBuffers.h"
#include "parameters/SpectralRoutines.h"

namespace telvo {

namespace {

// Below this many taps in the shorter sequence the direct sum is cheaper than the transforms.
constexpr size_t kDirectTaps = 32;
// The largest transform: 2^26 samples (512 MB of doubles would be the next step).
constexpr size_t kMaxTransform = size_t{1} << 26;

std::vector<double> DirectConvolve(std::span<const double> Long, std::span<const double> Short) {
  std::vector<double> Out(Long.size() + Short.size() - 1, 0.0);
  for (size_t J = 0; J < Short.size(); ++J) {
    const double S = Short[J];
    if (S == 0) continue;
    double* Dst = Out.data() + J;
    for (size_t I = 0; I < Long.size(); ++I) Dst[I] += S * Long[I];
  }
  return Out;
}

size_t PowerOfTwoNotBelow(size_t N) {
  size_t P = 2;
  while (P < N) P <<= 1;
  return P;
}

}  // namespace

std::vector<double> FftConvolve(std::span<const double> A, std::span<const double> B) {
  if (A.empty() || B.empty()) return {};
  const std::span<const double> Long = A.size() >= B.size() ? A : B;
  const std::span<const double> Short = A.size() >= B.size() ? B : A;
  if (Short.size() <= kDirectTaps) return DirectConvolve(Long, Short);

  const size_t OutLength = Long.size() + Short.size() - 1;
  // One transform covering everything when the long sequence is not much longer than the short
  // one; else blocks of the long sequence, each transform four times the short length.
  size_t N = PowerOfTwoNotBelow(OutLength);
  if (Long.size() > 8 * Short.size()) N = PowerOfTwoNotBelow(4 * Short.size());
  if (N > kMaxTransform)
    throw std::length_error("convolution of " + std::to_string(Short.size()) +
                            " taps is too long for one transform");
  const size_t Block = N - Short.size() + 1;  // new samples per block
  const size_t Blocks = (Long.size() + Block - 1) / Block;

  // Every block of the long sequence and the short one, zero-padded to N, as the rows of one
  // matrix, so that a single call transforms them all.
  TRealMatrix Rows =
      TRealMatrix::Zero(static_cast<Eigen::Index>(Blocks + 1), static_cast<Eigen::Index>(N));
  for (size_t K = 0; K < Blocks; ++K) {
    const size_t First = K * Block;
    const size_t Count = std::min(Block, Long.size() - First);
    std::copy_n(Long.data() + First, Count, Rows.row(static_cast<Eigen::Index>(K)).data());
  }
  std::copy_n(Short.data(), Short.size(), Rows.row(static_cast<Eigen::Index>(Blocks)).data());

  TComplexMatrix Spectra;
  ForwardRealFFT(Spectra, Rows);
  Rows.resize(0, 0);
  const auto Kernel = Spectra.row(static_cast<Eigen::Index>(Blocks));
  TComplexMatrix Products = Spectra.topRows(static_cast<Eigen::Index>(Blocks));
  Products.array().rowwise() *= Kernel.array();
  Spectra.resize(0, 0);
  TRealMatrix Sums;
  InverseRealFFT(Sums, Products);

  std::vector<double> Out(OutLength, 0.0);
  for (size_t K = 0; K < Blocks; ++K) {
    const size_t First = K * Block;
    const size_t Count = std::min(N, OutLength - First);
    const double* Src = Sums.row(static_cast<Eigen::Index>(K)).data();
    for (size_t I = 0; I < Count; ++I) Out[First + I] += Src[I];
  }
  return Out;
}

TFftKernel::TFftKernel(std::span<const double> Kernel, size_t MaxSignalLength)
    : FKernelLength(Kernel.size()), FMaxSignalLength(MaxSignalLength) {
  if (Kernel.empty()) throw std::invalid_argument("convolution with an empty kernel");
  FN = PowerOfTwoNotBelow(std::max<size_t>(Kernel.size() + MaxSignalLength, 2) - 1);
  if (FN > kMaxTransform)
    throw std::length_error("convolution of " + std::to_string(MaxSignalLength) + " samples with " +
                            std::to_string(Kernel.size()) + " taps is too long for one transform");
  const auto N = static_cast<int64_t>(FN);
  TFftwReal In(N);
  TFftwComplex Out(N / 2 + 1);
  std::copy_n(Kernel.data(), Kernel.size(), In.Data());
  std::fill(In.Data() + Kernel.size(), In.Data() + FN, 0.0);
  fftw_execute_dft_r2c(FftwPlan(N, TFftwPlanKind::RealForward), In.Data(), Out.Data());
  // The inverse transform's 1 / N goes into the kernel once.
  const double Scale = 1.0 / static_cast<double>(FN);
  FSpectrum.assign(Out.Values(), Out.Values() + FN / 2 + 1);
  for (std::complex<double>& V : FSpectrum) V *= Scale;
}

std::vector<double> TFftKernel::Convolve(std::span<const double> Signal) const {
  if (Signal.empty()) return {};
  if (Signal.size() > FMaxSignalLength)
    throw std::length_error("a signal of " + std::to_string(Signal.size()) +
                            " samples is longer than the convolution was prepared for");
  const auto N = static_cast<int64_t>(FN);
  TFftwReal Samples(N);
  TFftwComplex Spectrum(N / 2 + 1);
  std::copy_n(Signal.data(), Signal.size(), Samples.Data());
  std::fill(Samples.Data() + Signal.size(), Samples.Data() + FN, 0.0);
  fftw_execute_dft_r2c(FftwPlan(N, TFftwPlanKind::RealForward), Samples.Data(), Spectrum.Data());
  std::complex<double>* S = Spectrum.Values();
  for (size_t K = 0; K < FSpectrum.size(); ++K) S[K] *= FSpectrum[K];
  fftw_execute_dft_c2r(FftwPlan(N, TFftwPlanKind::RealBackward), Spectrum.Data(), Samples.Data());
  return {Samples.Data(), Samples.Data() + Signal.size() + FKernelLength - 1};
}

}  // namespace telvo
