#include "parameters/SpectralRoutines.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace telvo {

namespace {

// FFTW's planner is not thread-safe, its plans are: every plan is made once per length and
// direction under one lock and then executed on the caller's own buffers from any thread. The
// plans are estimated, not measured, so that results do not depend on timing. We never load
// FFTW's thread library, so every transform runs on the calling thread alone.
class TFFTPlans {
 public:
  TFFTPlans() = default;
  TFFTPlans(const TFFTPlans&) = delete;
  TFFTPlans& operator=(const TFFTPlans&) = delete;
  ~TFFTPlans() {
    for (auto& [Key, Plan] : Plans) fftw_destroy_plan(Plan);
    // The planner keeps its own tables until told otherwise.
    fftw_cleanup();
  }

  fftw_plan Get(int N, bool Forward) {
    const std::lock_guard<std::mutex> Guard(Lock);
    auto [It, Inserted] = Plans.try_emplace({N, Forward}, nullptr);
    if (Inserted) {
      // The plan is made on buffers allocated like those it will run on, so the alignment matches.
      double* Real = fftw_alloc_real(N);
      fftw_complex* Complex = fftw_alloc_complex(N / 2 + 1);
      It->second = Forward ? fftw_plan_dft_r2c_1d(N, Real, Complex, FFTW_ESTIMATE)
                           : fftw_plan_dft_c2r_1d(N, Complex, Real, FFTW_ESTIMATE);
      fftw_free(Real);
      fftw_free(Complex);
      if (!It->second) {
        Plans.erase(It);
        throw std::runtime_error("no FFT plan for length " + std::to_string(N));
      }
    }
    return It->second;
  }

 private:
  std::mutex Lock;
  std::map<std::pair<int, bool>, fftw_plan> Plans;
};

TFFTPlans& FFTPlans() {
  static TFFTPlans Plans;
  return Plans;
}

struct TFFTWFree {
  void operator()(void* P) const { fftw_free(P); }
};

// The work buffers of one transform of length N.
struct TFFTBuffers {
  explicit TFFTBuffers(int N)
      : Real(fftw_alloc_real(N)), Complex(fftw_alloc_complex(N / 2 + 1)) {
    if (!Real || !Complex) throw std::bad_alloc();
  }
  std::unique_ptr<double, TFFTWFree> Real;
  std::unique_ptr<fftw_complex, TFFTWFree> Complex;
};

void CheckLength(long N) {
  if (N < 2 || N % 2 != 0 || N > (1L << 30))
    throw std::invalid_argument("real FFT of rows of " + std::to_string(N) +
                                " samples: the length must be even and at least 2");
}

}  // namespace

void ForwardRealFFT(TComplexMatrix& Dst, const TRealMatrix& Src) {
  const long N = Src.cols();
  CheckLength(N);
  const int Bins = static_cast<int>(N / 2 + 1);
  const fftw_plan Plan = FFTPlans().Get(static_cast<int>(N), true);
  TFFTBuffers Buf(static_cast<int>(N));
  TComplexMatrix Out(Src.rows(), Bins);
  for (Eigen::Index r = 0; r < Src.rows(); ++r) {
    std::copy_n(Src.row(r).data(), N, Buf.Real.get());
    fftw_execute_dft_r2c(Plan, Buf.Real.get(), Buf.Complex.get());
    for (int k = 0; k < Bins; ++k) Out(r, k) = {Buf.Complex.get()[k][0], Buf.Complex.get()[k][1]};
  }
  Dst = std::move(Out);
}

void InverseRealFFT(TRealMatrix& Dst, const TComplexMatrix& Src) {
  const long N = 2 * (Src.cols() - 1);
  CheckLength(N);
  const fftw_plan Plan = FFTPlans().Get(static_cast<int>(N), false);
  TFFTBuffers Buf(static_cast<int>(N));
  TRealMatrix Out(Src.rows(), N);
  const double Scale = 1.0 / static_cast<double>(N);
  for (Eigen::Index r = 0; r < Src.rows(); ++r) {
    // The complex-to-real transform overwrites its input, so it always runs on the copy.
    for (Eigen::Index k = 0; k < Src.cols(); ++k) {
      Buf.Complex.get()[k][0] = Src(r, k).real();
      Buf.Complex.get()[k][1] = Src(r, k).imag();
    }
    fftw_execute_dft_c2r(Plan, Buf.Complex.get(), Buf.Real.get());
    for (long i = 0; i < N; ++i) Out(r, i) = Buf.Real.get()[i] * Scale;
  }
  Dst = std::move(Out);
}

void RegularizedInverse(TComplexMatrix& Dst, const TComplexMatrix& Src, double Regularisation,
                        double Scale) {
  Dst = Src.unaryExpr([=](const std::complex<double>& H) {
    const double Den = std::norm(H) + Regularisation;
    return Den != 0 ? Scale * std::conj(H) / Den : std::complex<double>(0);
  });
}

void MakeMinimumPhase(TRealMatrix& Dst, const TRealMatrix& Src) {
  const Eigen::Index N = Src.cols();
  TComplexMatrix Spectrum;
  ForwardRealFFT(Spectrum, Src);
  // ln|H|, with |H| lifted to 240 dB below the row's peak: a spectral zero has no logarithm.
  constexpr double Floor = 1e-12;
  std::vector<bool> Silent(static_cast<std::size_t>(Src.rows()));
  for (Eigen::Index r = 0; r < Spectrum.rows(); ++r) {
    const double Peak = Spectrum.row(r).cwiseAbs().maxCoeff();
    Silent[r] = !(Peak > 0);
    for (Eigen::Index k = 0; k < Spectrum.cols(); ++k)
      Spectrum(r, k) = Silent[r] ? 0.0 : std::log(std::max(std::abs(Spectrum(r, k)), Peak * Floor));
  }
  TRealMatrix Cepstrum;
  InverseRealFFT(Cepstrum, Spectrum);
  // Folding the anti-causal half of the cepstrum onto the causal half gives the minimum phase.
  Cepstrum.middleCols(1, N / 2 - 1) *= 2;
  Cepstrum.rightCols(N / 2 - 1).setZero();
  ForwardRealFFT(Spectrum, Cepstrum);
  Spectrum = Spectrum.array().exp();
  InverseRealFFT(Dst, Spectrum);
  for (Eigen::Index r = 0; r < Dst.rows(); ++r)
    if (Silent[r]) Dst.row(r).setZero();
}

void SmoothFractionalOctave(TRealMatrix& Dst, const TRealMatrix& Src, int FractionN,
                            double LowFrequency, double HighFrequency, double SampleRate,
                            bool KeepOutside) {
  const long N = Src.cols();
  const double HalfRate = std::trunc(SampleRate * 0.5);
  if (FractionN < 1 || !(HalfRate >= 1))
    throw std::invalid_argument("fractional-octave smoothing over 1/" + std::to_string(FractionN) +
                                " octave at " + std::to_string(SampleRate) + " Hz");
  const double BinsPerHz = static_cast<double>(N) / HalfRate;
  const long Lo = std::max(1L, static_cast<long>(std::floor(LowFrequency * BinsPerHz)));
  // Frequencies above the last bin end the smoothing there.
  const long Hi = std::clamp(static_cast<long>(std::floor(HighFrequency * BinsPerHz)), 0L, N);
  const double C1 = std::pow(2.0, -1.0 / (2 * FractionN));
  const double C2 = std::pow(2.0, 1.0 / (2 * FractionN));

  TRealMatrix Out = TRealMatrix::Zero(Src.rows(), N);
  std::vector<long double> Sum(static_cast<std::size_t>(N) + 1);
  for (Eigen::Index r = 0; r < Src.rows(); ++r) {
    if (KeepOutside) {
      for (long k = 0; k < std::min(Lo, N); ++k) Out(r, k) = Src(r, k);
      if (Hi < N - 1)
        for (long k = Hi; k < N; ++k) Out(r, k) = Src(r, k);
    }
    // Sum[m] holds bins 0..m - 1, so any band is one difference.
    for (long m = 0; m < N; ++m) Sum[m + 1] = Sum[m] + Src(r, m);
    for (long k = Lo; k < Hi; ++k) {
      const long From = static_cast<long>(std::floor(k * C1));  // exclusive
      const long To = std::min(static_cast<long>(std::floor(k * C2)), N - 1);
      Out(r, k) = static_cast<double>((Sum[To + 1] - Sum[From + 1]) / (To - From));
    }
    if (N >= 2) Out(r, N - 1) = Out(r, N - 2);
  }
  Dst = std::move(Out);
}

void CopyMatrixWindow(TRealMatrix& Dst, const TRealMatrix& Src, int FirstRow, int EndRow,
                      int FirstColumn, int EndColumn) {
  const Eigen::Index Row0 = std::max(FirstRow, 0);
  const Eigen::Index Rows = std::max<Eigen::Index>(std::min<Eigen::Index>(EndRow, Src.rows()) - Row0, 0);
  const Eigen::Index Width = std::max(static_cast<Eigen::Index>(EndColumn) - FirstColumn, Eigen::Index{0});
  TRealMatrix Out = TRealMatrix::Zero(Rows, Width);
  // The columns of the window that lie within Src; the rest stay zero.
  const Eigen::Index From = std::max<Eigen::Index>(FirstColumn, 0);
  const Eigen::Index To = std::min<Eigen::Index>(EndColumn, Src.cols());
  if (Rows > 0 && To > From)
    Out.middleCols(From - FirstColumn, To - From) = Src.block(Row0, From, Rows, To - From);
  Dst = std::move(Out);
}

}  // namespace telvo
