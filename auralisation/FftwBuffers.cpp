/*
 * Keeps one process-wide table of FFTW plans, keyed by length and kind, and allocates the aligned
 * arrays that the plans run on. FftwPlan looks a plan up under the table's lock and, on the first
 * request, builds it on scratch arrays that are freed again on return. The caller then executes
 * the shared plan on its own TFftwReal and TFftwComplex arrays, outside the lock.
 */
#include "auralisation/FftwBuffers.h"

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace telvo {

namespace {

struct TPlans {
  std::mutex Lock;
  std::map<std::pair<int64_t, TFftwPlanKind>, fftw_plan> Plans;
};

// Never destroyed: plans may be executed until the very end, and another unit's clean-up of
// FFTW's planner at exit must not find them destroyed twice.
TPlans& Plans() {
  static auto* P = new TPlans;
  return *P;
}

}  // namespace

TFftwReal::TFftwReal(int64_t N) : FData(fftw_alloc_real(static_cast<size_t>(N))) {
  if (!FData) throw std::bad_alloc();
}

TFftwComplex::TFftwComplex(int64_t N) : FData(fftw_alloc_complex(static_cast<size_t>(N))) {
  if (!FData) throw std::bad_alloc();
}

fftw_plan FftwPlan(int64_t N, TFftwPlanKind Kind) {
  if (N < 2 || N > (int64_t{1} << 30))
    throw std::invalid_argument("no FFT of length " + std::to_string(N));
  TPlans& P = Plans();
  const std::lock_guard<std::mutex> Guard(P.Lock);
  auto [It, Inserted] = P.Plans.try_emplace({N, Kind}, nullptr);
  if (Inserted) {
    // The upper limit of 2^30 tested above keeps this conversion to int exact.
    const int n = static_cast<int>(N);
    TFftwReal Real(N);
    TFftwComplex A(N);
    switch (Kind) {
      case TFftwPlanKind::RealForward:
        It->second = fftw_plan_dft_r2c_1d(n, Real.Data(), A.Data(), FFTW_ESTIMATE);
        break;
      case TFftwPlanKind::ComplexForward:
        // Planned in place, so it must also be executed with one array as both input and output.
        It->second = fftw_plan_dft_1d(n, A.Data(), A.Data(), FFTW_FORWARD, FFTW_ESTIMATE);
        break;
      case TFftwPlanKind::RealBackward:
        It->second = fftw_plan_dft_c2r_1d(n, A.Data(), Real.Data(), FFTW_ESTIMATE);
        break;
      case TFftwPlanKind::ComplexBackward:
        It->second = fftw_plan_dft_1d(n, A.Data(), A.Data(), FFTW_BACKWARD, FFTW_ESTIMATE);
        break;
    }
    if (!It->second) {
      P.Plans.erase(It);
      throw std::runtime_error("no FFT plan for length " + std::to_string(N));
    }
  }
  return It->second;
}

}  // namespace telvo
