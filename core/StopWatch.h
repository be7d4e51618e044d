#pragma once
// A stopwatch on the system's monotonic high-resolution clock.

#include <cstdint>
#include <string>

namespace telvo {

class TStopWatch {
 public:
  explicit TStopWatch(bool StartOnCreate = false);

  void Start();
  void Stop();

  // Clock ticks from Start to Stop; while running, from Start to now.
  int64_t GetElapsedTicks() const;
  int64_t GetElapsedMilliseconds() const;
  // "<d> days, hh:nn:ss.z" (z: milliseconds without leading zeros).
  std::string GetElapsed() const;

  bool IsRunning() const { return fIsRunning; }
  bool IsHighResolution() const { return fIsHighResolution; }
  // Ticks per second.
  int64_t Frequency() const { return fFrequency; }

 private:
  int64_t fFrequency = 1000;
  int64_t fStartCount = 0;
  int64_t fStopCount = 0;
  bool fIsRunning = false;
  bool fIsHighResolution = false;
};

// The processor time of the whole process so far (all its threads, user and system), seconds.
double ProcessCpuSeconds();

}  // namespace telvo
