#pragma once
// Full linear convolution of two real sequences on the FFT, for the wave responses and the
// convolution of dry signals with impulse responses. Safe to call from many threads at once.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace telvo {

// A convolved with B: A.size() + B.size() - 1 samples (empty when either is empty). Long
// sequences against a short one are convolved block by block (overlap-add), so the work grows
// with the long length times the log of the short one; very short kernels are convolved
// directly. Results agree with the direct sum to rounding.
std::vector<double> FftConvolve(std::span<const double> A, std::span<const double> B);

// One kernel convolved with several signals in single transforms: its spectrum is computed
// once. Convolve may be called from many threads at once.
class TFftKernel {
 public:
  // Signals up to MaxSignalLength samples can be convolved with Kernel (not empty).
  TFftKernel(std::span<const double> Kernel, size_t MaxSignalLength);
  // Signal (at most MaxSignalLength samples) convolved with the kernel: Signal.size() +
  // Kernel.size() - 1 samples, empty for an empty signal.
  std::vector<double> Convolve(std::span<const double> Signal) const;

 private:
  size_t FKernelLength = 0, FMaxSignalLength = 0, FN = 0;
  std::vector<std::complex<double>> FSpectrum;  // scaled by 1 / N
};

}  // namespace telvo
