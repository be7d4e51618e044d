#pragma once
// FFTW plans made once per length and kind and shared by every thread, and the aligned buffers
// they run on. FFTW's planner is not thread-safe, its plans are: a plan is made under one lock on
// buffers allocated like those it runs on, then executed with the new-array calls on the caller's
// own buffers from any thread. Plans are estimated, not measured, so results do not depend on
// timing. The plans live as long as the program.

#include <fftw3.h>

#include <complex>
#include <cstdint>

namespace telvo {

enum class TFftwPlanKind : uint8_t { RealForward, ComplexForward, ComplexBackward, RealBackward };

// The plan of length N: RealForward is real-to-complex (N / 2 + 1 bins), RealBackward its
// unscaled inverse (it overwrites its input), the complex ones are unscaled and may run in place.
fftw_plan FftwPlan(int64_t N, TFftwPlanKind Kind);

// N doubles aligned for FFTW.
class TFftwReal {
 public:
  explicit TFftwReal(int64_t N);
  ~TFftwReal() { fftw_free(FData); }
  TFftwReal(const TFftwReal&) = delete;
  TFftwReal& operator=(const TFftwReal&) = delete;
  double* Data() const { return FData; }

 private:
  double* FData;
};

// N complex values aligned for FFTW.
class TFftwComplex {
 public:
  explicit TFftwComplex(int64_t N);
  ~TFftwComplex() { fftw_free(FData); }
  TFftwComplex(const TFftwComplex&) = delete;
  TFftwComplex& operator=(const TFftwComplex&) = delete;
  fftw_complex* Data() const { return FData; }
  // FFTW's complex has the layout of std::complex<double>.
  std::complex<double>* Values() const { return reinterpret_cast<std::complex<double>*>(FData); }

 private:
  fftw_complex* FData;
};

}  // namespace telvo
