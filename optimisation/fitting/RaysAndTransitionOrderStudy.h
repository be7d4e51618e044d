#pragma once
// The study of how the error against measurements depends on the number of rays and on the
// transition order: every pair of a ray count and an order is one pass over the checked jobs, and
// each pass's mean error per band goes into a table of rows (one per ray count) and orders. The
// passes change the room set-up in memory only (late rays, early rays, transition order); the
// study keeps the set-up as it found it and gives it back when it goes, whatever happened. A
// stopped study is kept in the room's study file and resumed from it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "optimisation/fitting/MultipleJobStudy.h"

namespace telvo {

// The header of the study file.
#pragma pack(push, 1)
struct TRayTestDataRec {
  int32_t firstOctave = 4;  // first band of the averaged range, 1 = 63 Hz .. 8 = 8000 Hz
  int32_t lastOctave = 6;
  int32_t MaxTransitionOrder = 5;
  int32_t NumberOfRaysPoints = 0;        // rows stored
  int32_t LastTOOrderLasTRayCount = -1;  // last order done in the last row; -1 none
  int32_t NumberOfJobsInList = 0;
  int32_t TestOption = 0;  // 0 late rays varied, 1 early rays varied
  int32_t LateRays = 0;    // the fixed late rays of option 1
  int32_t ListOfJobs[1000] = {};
  int32_t MinTransitionOrder = 0;
  uint8_t DummyData[252] = {};
};
#pragma pack(pop)
static_assert(sizeof(TRayTestDataRec) == 4288);
static_assert(offsetof(TRayTestDataRec, lastOctave) == 4 &&
              offsetof(TRayTestDataRec, MaxTransitionOrder) == 8 &&
              offsetof(TRayTestDataRec, NumberOfRaysPoints) == 12 &&
              offsetof(TRayTestDataRec, LastTOOrderLasTRayCount) == 16 &&
              offsetof(TRayTestDataRec, NumberOfJobsInList) == 20 &&
              offsetof(TRayTestDataRec, TestOption) == 24 && offsetof(TRayTestDataRec, LateRays) == 28);
static_assert(offsetof(TRayTestDataRec, ListOfJobs) == 32 &&
              offsetof(TRayTestDataRec, MinTransitionOrder) == 4032 &&
              offsetof(TRayTestDataRec, DummyData) == 4036);

inline constexpr int32_t RayCountStepCount = 24;
inline constexpr std::array<int32_t, RayCountStepCount> RayCountSteps = {
    50,        100,       200,       500,        1000,       2000,       5000,      10000,
    20000,     50000,     100000,    200000,     500000,     1000000,    2000000,   5000000,
    10000000,  20000000,  50000000,  100000000,  200000000,  500000000,  1000000000, 2000000000};
inline constexpr int32_t MaxStudiedTransitionOrder = 10;

// One row: the mean error per band of each transition order 0..10 at one ray count.
using TRayTestRow = std::array<TFreqArr, MaxStudiedTransitionOrder + 1>;

// The study file: the header, then for every row and every order from the minimum to the maximum
// the eight band values as little-endian doubles. Written under a temporary name and renamed, so
// a failed write leaves the old file. False with Error.
bool WriteRayTestFile(const std::string& FileName, const TRayTestDataRec& Rec,
                      const std::vector<TRayTestRow>& Rows, std::string& Error);
// Reads and checks the header and the rows; False with Error on a short or inconsistent file.
bool ReadRayTestFile(const std::string& FileName, TRayTestDataRec& Rec,
                     std::vector<TRayTestRow>& Rows, std::string& Error);

// What the window lets the user choose.
struct TRayStudySettings {
  int32_t MinTransitionOrder = 0;
  int32_t MaxTransitionOrder = 5;
  int32_t TestOption = 0;
  int32_t LateRays = 1000;
  int32_t FirstBand = 4;  // 500 Hz
  int32_t LastBand = 6;   // 2000 Hz
};

// A point of the chart: the line of Order, at ray count RayCountSteps[Row].
struct TRayStudyPoint {
  int32_t Order = 0;
  int32_t Row = 0;
  double Value = 0;
};

// What a saved study gives the window back.
struct TSavedRayStudy {
  bool Exists = false;
  std::string Error;  // the file exists but cannot be read
  TRayTestDataRec Header;
  std::vector<int32_t> Jobs;
};

class TRaysAndTransitionOrderStudy : public TMultipleJobStudy {
 public:
  // Keeps the room set-up's late rays, early rays and transition order.
  explicit TRaysAndTransitionOrderStudy(TStudyEvents AEvents = {}, int32_t AMaxThreads = 0);
  // Gives the set-up back.
  ~TRaysAndTransitionOrderStudy() override;

  TRayStudySettings Settings;

  // Gives the set-up back as it was when the study was made, once the passes changed it.
  void RestoreSetup();
  int32_t KeptLateRays() const { return KeepRaysRequested; }

  // The job results and the rays of every source: each pass traces with its own settings. The
  // study file stays.
  void ResetPass() override;
  // Erases the study file, the results and the rays: a changed study starts anew.
  static void EraseStudy();

  // Before each pass: moves to the next order (and ray count) and sets the room set-up. False
  // when all 24 ray counts are done.
  bool BeginPass();
  // After each pass: stores the errors and gives the chart's new point, when a band counted.
  std::optional<TRayStudyPoint> PassErrorReady(const TFreqArr& AverageError);
  void FinishStudy();

  // The mean of the chosen bands, bands without a value left out; none when no band counts.
  std::optional<double> BandAverage(const TFreqArr& Errors) const;
  // Every point the stored rows give for the chosen bands.
  std::vector<TRayStudyPoint> Points() const;

  // Progress of the current row: the rays the responses read so far, their total (sources of the
  // jobs x receivers x late rays x orders x scatter bands, far beyond 32 bits at the last ray
  // counts) and when the row began.
  void CountStudyRays();
  std::atomic<int64_t> CurrentRayNumber{0};
  int64_t TotalRaysInTrace = 0;
  std::chrono::steady_clock::time_point StartTime;
  // The status texts of the progress (stage, counts, order, remaining time) and its percentage,
  // ElapsedDays after StartTime.
  std::array<std::string, 4> ProgressTexts(double ElapsedDays, int& Percent) const;

  // The study file: written from the current state and the jobs.
  bool SaveStudy(std::string& Error) const;
  // Reads the study file. Rows are taken only when every job of the file is in MultiJobs (the
  // jobs that still have a multi-point calculation); the counters are set for going on.
  TSavedRayStudy LoadSavedStudy(const std::vector<int32_t>& MultiJobs);

  int32_t ToOrderDone = -1;
  std::vector<TRayTestRow> ArrayOfJNDsFreqArr;
  int32_t RayNumberCounter = 0;
  int32_t ToCounter = -1;

 private:
  int32_t KeepRaysRequested = 0;
  int32_t KeepIMSRaysRequested = 0;
  int32_t KeepLateOrder = 0;
  bool KeepManualEarlyRays = false;
  bool FSetupChanged = false;
};

}  // namespace telvo
