/*
 * Measures elapsed time as the difference of two steady-clock counts, and separately the processor
 * time the process has used. Start and Stop only store a count and the running flag; the elapsed
 * values are worked out on request, each from the one before: ticks, milliseconds, text.
 */
#include "core/StopWatch.h"

#include <sys/resource.h>

#include <chrono>
#include <ratio>

#include "core/TextHelpers.h"

namespace telvo {

namespace {
using TClock = std::chrono::steady_clock;

int64_t NowCount() { return TClock::now().time_since_epoch().count(); }
}  // namespace

TStopWatch::TStopWatch(bool StartOnCreate) {
  using Period = TClock::period;
  fFrequency = Period::den / Period::num;
  // Anything finer than a millisecond counts as the high-resolution counter.
  fIsHighResolution = std::ratio_less_v<Period, std::milli>;
  if (StartOnCreate) Start();
}

// Starting again measures from zero; earlier runs are not added up.
void TStopWatch::Start() {
  fStartCount = NowCount();
  fIsRunning = true;
}

void TStopWatch::Stop() {
  fStopCount = NowCount();
  fIsRunning = false;
}

int64_t TStopWatch::GetElapsedTicks() const {
  return (fIsRunning ? NowCount() : fStopCount) - fStartCount;
}

int64_t TStopWatch::GetElapsedMilliseconds() const {
  // Split the product so that long runs on a nanosecond clock cannot overflow.
  const int64_t Ticks = GetElapsedTicks();
  // At 1000000000 ticks per second, 2500000000 ticks give 2 * 1000 + 500 = 2500 ms.
  return Ticks / fFrequency * 1000 + Ticks % fFrequency * 1000 / fFrequency;
}

std::string TStopWatch::GetElapsed() const {
  const int64_t Ms = GetElapsedMilliseconds();
  constexpr int64_t MsPerDay = 86400000;
  const int64_t Days = Ms / MsPerDay;
  // The remainder is below 86400000, so it fits 32 bits.
  const TTimeOfDay Rest = MillisecondsToTime(static_cast<uint32_t>(Ms % MsPerDay));
  return std::to_string(Days) + " days, " + FormatTimeOfDay("hh:nn:ss.z", Rest);
}

double ProcessCpuSeconds() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) * 1e-6;
}

}  // namespace telvo
