#pragma once
// Full linear convolution of two real sequences on the FFT, for the wave responses and the
// convolution of dry signals with impulse responses. Safe to call from many threads at once.

#include <span>
#include <vector>

namespace telvo {

// A convolved with B: A.size() + B.size() - 1 samples (empty when either is empty). Long
// sequences against a short one are convolved block by block (overlap-add), so the work grows
// with the long length times the log of the short one; very short kernels are convolved
// directly. Results agree with the direct sum to rounding.
std::vector<double> FftConvolve(std::span<const double> A, std::span<const double> B);

}  // namespace telvo
