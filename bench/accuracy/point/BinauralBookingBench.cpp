// Speed of the binaural booking alone: arrivals from all over the sphere, spread over an ear
// length as a 2.5 s response at 44.1 kHz gives, booked with filters as long as the default HRTF
// set's at one late band group, on each thread count in turn. One line per thread count: the
// seconds of the booking and the process's CPU seconds in it, and whether the ears are those of
// the first thread count.
//
//   BinauralBookingBench ARRIVALS THREADS...

#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/tests/HRTFTestFiles.h"
#include "core/StopWatch.h"
#include "jobs/point/BinauralBooking.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;

struct TArrival {
  int32_t N;
  float Azimuth, Elevation;
  double Sign;
  TSFreqArr Strength;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "BinauralBookingBench ARRIVALS THREADS...\n");
    return 2;
  }
  const auto Count = static_cast<std::size_t>(std::atoll(argv[1]));
  constexpr int64_t EarLength = 112000;
  // Rings of 5 degrees from pole to pole, as many azimuths as the ring's circumference holds.
  testing::THRTFTestSet Set;
  Set.Azimuths.clear();
  for (int e = -90; e <= 90; e += 5)
    Set.Azimuths.push_back(
        std::max(1, static_cast<int32_t>(std::lround(72 * std::cos(e * std::numbers::pi / 180)))));
  Set.BandLengths = {1832, 1832, 1044, 652, 454, 356, 306, 282, 270};
  testing::TTempFolder Dir{"telvo-binaural-booking-bench"};
  const std::string File = Dir / "set.hrtfEx3";
  testing::WriteBytes(File, testing::FilteredFileBytes(Set));
  std::string Error;
  const std::unique_ptr<TReadFilteredHRTF> H = TReadFilteredHRTF::Create(File, Error);
  if (!H) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  std::mt19937 Random(11);
  std::uniform_real_distribution<double> U(0, 1);
  // The default set's filters begin and end with zeros: on average so many per band.
  {
    const double Lead[9] = {31, 31, 31, 29, 19, 11, 6, 4, 2};
    const double Trail[9] = {220, 220, 212, 199, 173, 161, 135, 100, 101};
    const TFilterBankInfo& I = H->FilterBankInfo;
    const int64_t L = I.BytesPerFilteredHTRF;
    for (int64_t f = 0; f < static_cast<int64_t>(H->FilterBank.size()) / L; ++f)
      for (std::size_t k = 0; k < 9; ++k) {
        double* Taps = H->FilterBank.data() + f * L + I.BandOffset[k];
        const auto a = static_cast<int64_t>(Lead[k] * 2 * U(Random));
        const auto b = static_cast<int64_t>(Trail[k] * 2 * U(Random));
        std::fill(Taps, Taps + a, 0.0);
        std::fill(Taps + I.FilterLengths[k] - b, Taps + I.FilterLengths[k], 0.0);
      }
  }
  std::vector<TArrival> A(Count);
  for (TArrival& X : A) {
    X.N = static_cast<int32_t>(U(Random) * (EarLength - 2000));
    X.Azimuth = static_cast<float>((2 * U(Random) - 1) * std::numbers::pi);
    X.Elevation = static_cast<float>(std::asin(2 * U(Random) - 1));
    X.Sign = U(Random) < 0.5 ? -1.0 : 1.0;
    for (int b = 1; b <= 8; ++b) X.Strength[b] = static_cast<float>(U(Random) * 1e-3);
  }
  std::printf("%zu arrivals, %zu directions\n", Count, static_cast<std::size_t>(Set.Filters() / 2));
  std::printf("%8s %10s %10s %6s\n", "threads", "seconds", "CPU s", "same");
  std::vector<double> FirstLeft;
  for (int i = 2; i < argc; ++i) {
    const int Threads = std::atoi(argv[i]);
    std::vector<double> Left(EarLength), Right(EarLength);
    const double Cpu = ProcessCpuSeconds();
    const auto Start = std::chrono::steady_clock::now();
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      TBinauralBooking Booking(*H, EarLength);
      for (const TArrival& X : A)
        Booking.Add(X.N, X.Azimuth, X.Elevation, X.Sign, X.Strength, 1, 8);
      Booking.Finish(Left, Right);
    });
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (FirstLeft.empty()) FirstLeft = Left;
    std::printf("%8d %10.3f %10.2f %6s\n", Threads, Seconds, ProcessCpuSeconds() - Cpu,
                Left == FirstLeft ? "yes" : "no");
    std::fflush(stdout);
  }
  return 0;
}
