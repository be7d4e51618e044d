/*
 * Finds how the error of a multi-job study changes with the ray count and the transition order.
 * The results form a table with one row per step of RayCountSteps and one entry per order, each a
 * mean error per band. BeginPass moves to the next cell and changes the room set-up for it, the
 * inherited RunPass computes it, and PassErrorReady files the error under the cell the counters
 * still point to. SaveStudy and LoadSavedStudy carry table and position over to a later session,
 * and RestoreSetup gives the room its own values back.
 */
#include "optimisation/fitting/RaysAndTransitionOrderStudy.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "calc/trace/RayTracer.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

constexpr std::size_t RayTestHeaderSize = sizeof(TRayTestDataRec);
constexpr std::size_t RayTestOrderSize = 8 * sizeof(double);

bool NoValue(double V) { return std::isinf(V) && V < 0; }

int32_t OrdersOf(const TRayTestDataRec& R) {
  return R.MaxTransitionOrder - R.MinTransitionOrder + 1;
}

// The header's Integers in file order (the spare bytes behind them are zeros).
constexpr std::size_t RayTestHeaderInts = 8 + 1000 + 1;

// This order is the file format: MinTransitionOrder sits behind the 1000 job places, at index
// 1008, and not beside its maximum. HeaderOfInts has to mirror every change, and files already
// saved would be misread.
std::array<int32_t, RayTestHeaderInts> HeaderInts(const TRayTestDataRec& R) {
  std::array<int32_t, RayTestHeaderInts> V{};
  V[0] = R.firstOctave;
  V[1] = R.lastOctave;
  V[2] = R.MaxTransitionOrder;
  V[3] = R.NumberOfRaysPoints;
  V[4] = R.LastTOOrderLasTRayCount;
  V[5] = R.NumberOfJobsInList;
  V[6] = R.TestOption;
  V[7] = R.LateRays;
  for (std::size_t i = 0; i < 1000; ++i) V[8 + i] = R.ListOfJobs[i];
  V[1008] = R.MinTransitionOrder;
  return V;
}

TRayTestDataRec HeaderOfInts(const std::array<int32_t, RayTestHeaderInts>& V) {
  TRayTestDataRec R;
  R.firstOctave = V[0];
  R.lastOctave = V[1];
  R.MaxTransitionOrder = V[2];
  R.NumberOfRaysPoints = V[3];
  R.LastTOOrderLasTRayCount = V[4];
  R.NumberOfJobsInList = V[5];
  R.TestOption = V[6];
  R.LateRays = V[7];
  for (std::size_t i = 0; i < 1000; ++i) R.ListOfJobs[i] = V[8 + i];
  R.MinTransitionOrder = V[1008];
  return R;
}

// What makes a header unusable: numbers the study never writes.
std::string RayTestHeaderFault(const TRayTestDataRec& R) {
  const auto In = [](int32_t V, int32_t Lo, int32_t Hi) { return V >= Lo && V <= Hi; };
  if (!In(R.firstOctave, 1, 8) || !In(R.lastOctave, 1, 8)) return "the frequency range is out of bounds";
  // The minimum is tested first because it is the lower bound for the maximum. A header that
  // passes has at least one order, and its orders stay within the studied range that indexes a
  // row.
  if (!In(R.MinTransitionOrder, 0, MaxStudiedTransitionOrder) ||
      !In(R.MaxTransitionOrder, R.MinTransitionOrder, MaxStudiedTransitionOrder))
    return "the transition orders are out of bounds";
  if (!In(R.NumberOfRaysPoints, 0, RayCountStepCount)) return "the number of ray counts is out of bounds";
  if (R.LastTOOrderLasTRayCount != -1 && !In(R.LastTOOrderLasTRayCount, R.MinTransitionOrder, R.MaxTransitionOrder))
    return "the last transition order is out of bounds";
  if (!In(R.NumberOfJobsInList, 0, 1000)) return "the number of jobs is out of bounds";
  if (!In(R.TestOption, 0, 1)) return "the test option is unknown";
  return {};
}

}  // namespace

// ---- The study file ----

bool WriteRayTestFile(const std::string& FileName, const TRayTestDataRec& Rec,
                      const std::vector<TRayTestRow>& Rows, std::string& Error) {
  const TRayTestDataRec& R = Rec;
  const int32_t Orders = std::max(0, OrdersOf(R));
  // Two rows with orders 0 to 3 take 2 * 4 * 64 = 512 bytes behind the header. Filling with zeros
  // also covers the header bytes behind the last Integer.
  std::vector<uint8_t> Bytes(RayTestHeaderSize + Rows.size() * static_cast<std::size_t>(Orders) * RayTestOrderSize, 0);
  uint8_t* Out = Bytes.data();
  for (const int32_t V : HeaderInts(R)) {
    PutLittleEndian(Out, V);
    Out += sizeof V;
  }
  Out = Bytes.data() + RayTestHeaderSize;
  for (const TRayTestRow& Row : Rows)
    for (int32_t k = R.MinTransitionOrder; k <= R.MaxTransitionOrder; ++k)
      for (int j = 1; j <= 8; ++j) {
        // In memory a row is indexed by the order itself, so entries below the minimum exist; in
        // the file a row starts with the minimum order.
        PutLittleEndian(Out, Row[static_cast<std::size_t>(k)][j]);
        Out += sizeof(double);
      }
  return ReplaceFileAtomically(FileName, Bytes, Error) == TReplaceFileResult::Replaced;
}

bool ReadRayTestFile(const std::string& FileName, TRayTestDataRec& Rec,
                     std::vector<TRayTestRow>& Rows, std::string& Error) {
  std::ifstream F(FileName, std::ios::binary);
  if (!F) {
    Error = "Cannot open " + FileName;
    return false;
  }
  const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
  const auto Fail = [&](const std::string& Why) {
    Error = "The study file " + FileName + " cannot be read: " + Why + ".";
    return false;
  };
  if (Bytes.size() < RayTestHeaderSize) return Fail("it is too short");
  std::array<int32_t, RayTestHeaderInts> Ints{};
  const uint8_t* In = Bytes.data();
  for (int32_t& V : Ints) {
    V = GetLittleEndian<int32_t>(In);
    In += sizeof V;
  }
  const TRayTestDataRec R = HeaderOfInts(Ints);
  // Comes before the second size check, because a negative row count would turn into a huge size_t
  // there.
  if (const std::string Fault = RayTestHeaderFault(R); !Fault.empty()) return Fail(Fault);
  const std::size_t PerRow = static_cast<std::size_t>(OrdersOf(R)) * RayTestOrderSize;
  if (Bytes.size() < RayTestHeaderSize + static_cast<std::size_t>(R.NumberOfRaysPoints) * PerRow)
    return Fail("it is too short");
  std::vector<TRayTestRow> Read(static_cast<std::size_t>(R.NumberOfRaysPoints));
  In = Bytes.data() + RayTestHeaderSize;
  for (TRayTestRow& Row : Read) {
    for (TFreqArr& A : Row) A.Fill(0);
    for (int32_t k = R.MinTransitionOrder; k <= R.MaxTransitionOrder; ++k)
      for (int j = 1; j <= 8; ++j) {
        const double V = GetLittleEndian<double>(In);
        // Minus infinity marks a band without measurements; other values are numbers.
        if (std::isnan(V) || V == std::numeric_limits<double>::infinity())
          return Fail("it holds an error value that is not a number");
        Row[static_cast<std::size_t>(k)][j] = V;
        In += sizeof(double);
      }
  }
  // Handed over only now, so a file that fails halfway leaves the caller's record and rows
  // untouched.
  Rec = R;
  Rows = std::move(Read);
  return true;
}

// ---- The study ----

TRaysAndTransitionOrderStudy::TRaysAndTransitionOrderStudy(TStudyEvents AEvents, int32_t AMaxThreads)
    : TMultipleJobStudy(std::move(AEvents), AMaxThreads) {
  // The responses' rays are the progress of the row.
  auto Outer = Events.RaysRead;
  // Wraps the caller's callback, which was copied to Outer first; calling Events.RaysRead from in
  // here would call itself. Response workers may add at the same time, hence the atomic; relaxed
  // order is enough for a mere progress count.
  Events.RaysRead = [this, Outer](int64_t Rays) {
    CurrentRayNumber.fetch_add(Rays, std::memory_order_relaxed);
    if (Outer) Outer(Rays);
  };
  if (RoomSetup) {
    KeepRaysRequested = RoomSetup->NumberOfRays;
    KeepIMSRaysRequested = RoomSetup->NumberOfEarlyRays;
    KeepLateOrder = RoomSetup->TransitionOrder;
    KeepManualEarlyRays = RoomSetup->ManualNumberOfEarlyRays;
  }
  Settings.LateRays = KeepRaysRequested;
}

TRaysAndTransitionOrderStudy::~TRaysAndTransitionOrderStudy() { RestoreSetup(); }

void TRaysAndTransitionOrderStudy::RestoreSetup() {
  // Only what this study changed goes back: another window may have changed the set-up since.
  if (!RoomSetup || !FSetupChanged) return;
  // Cleared so that a second call, such as the destructor's after an explicit one, does nothing
  // until BeginPass changes the set-up again.
  FSetupChanged = false;
  RoomSetup->NumberOfRays = KeepRaysRequested;
  RoomSetup->NumberOfEarlyRays = KeepIMSRaysRequested;
  RoomSetup->TransitionOrder = KeepLateOrder;
  RoomSetup->ManualNumberOfEarlyRays = KeepManualEarlyRays;
}

void TRaysAndTransitionOrderStudy::ResetPass() {
  TMultipleJobStudy::ResetPass();
  using enum TFiles;
  if (SourceList) SourceList->EraseTelvoFiles({MPtEx, LocalSouDir, His, HisHit, IMSTree, Ill}, 0);
}

void TRaysAndTransitionOrderStudy::EraseStudy() {
  using enum TFiles;
  if (SourceList)
    SourceList->EraseTelvoFiles({MPtEx, RaysAndTransitionOrder, LocalSouDir, His, HisHit, IMSTree, Ill}, 0);
  else
    EraseFileQuiet(RoomFileNameOfKind(RaysAndTransitionOrder, 0));
}

// With orders 0 to 2 the calls give orders 0, 1, 2 of the first ray count, then 0 of the second,
// and so on. False means the ray counts are used up; the counters are then back at the start and
// this call leaves the set-up alone.
bool TRaysAndTransitionOrderStudy::BeginPass() {
  const TRayStudySettings& S = Settings;
  bool NewRow = false;
  if (ToCounter == -1) {
    ToCounter = S.MinTransitionOrder - 1;
    NewRow = true;
  }
  if (ToCounter < S.MaxTransitionOrder) {
    ++ToCounter;
  } else {
    ToCounter = S.MinTransitionOrder;
    // The row just left is complete, which -1 records for Points and SaveStudy.
    ToOrderDone = -1;
    ++RayNumberCounter;
    NewRow = true;
  }
  if (RayNumberCounter < 0 || RayNumberCounter >= RayCountStepCount) {
    RayNumberCounter = 0;
    ToCounter = -1;
    return false;
  }
  if (RoomSetup) {
    const int32_t Rays = RayCountSteps[static_cast<std::size_t>(RayNumberCounter)];
    FSetupChanged = true;
    RoomSetup->TransitionOrder = ToCounter;
    // The image sources take the set-up's early rays only when they are set by hand.
    RoomSetup->ManualNumberOfEarlyRays = true;
    // Option 1 varies the early rays at a fixed number of late rays; otherwise the step sets the
    // late rays and the early ones follow from the order.
    if (S.TestOption == 1) {
      RoomSetup->NumberOfRays = S.LateRays;
      RoomSetup->NumberOfEarlyRays = Rays;
    } else {
      RoomSetup->NumberOfEarlyRays = SuggestedNumberOfEarlyRays(ToCounter);
      RoomSetup->NumberOfRays = Rays;
    }
  }
  // Counted with the row's own late rays.
  if (NewRow) CountStudyRays();
  return true;
}

std::optional<TRayStudyPoint> TRaysAndTransitionOrderStudy::PassErrorReady(const TFreqArr& AverageError) {
  if (ToCounter > Settings.MaxTransitionOrder || ToCounter < 0) return std::nullopt;
  ToOrderDone = ToCounter;
  // The first order opens a new row, so a second call for the same pass at that order would add a
  // row too many.
  if (ToCounter == Settings.MinTransitionOrder || ArrayOfJNDsFreqArr.empty()) {
    TRayTestRow Row;
    for (TFreqArr& A : Row) A.Fill(0);
    ArrayOfJNDsFreqArr.push_back(Row);
  }
  ArrayOfJNDsFreqArr.back()[static_cast<std::size_t>(ToCounter)] = AverageError;
  const std::optional<double> V = BandAverage(AverageError);
  if (!V) return std::nullopt;
  return TRayStudyPoint{ToCounter, RayNumberCounter, *V};
}

void TRaysAndTransitionOrderStudy::FinishStudy() {
  // The table and ToOrderDone stay, so Points and SaveStudy still work after the run.
  RayNumberCounter = 0;
  ToCounter = -1;
}

std::optional<double> TRaysAndTransitionOrderStudy::BandAverage(const TFreqArr& Errors) const {
  double Sum = 0;
  int N = 0;
  // The range is cut to bands 1 to 8. Bands without a value are left out of the count as well:
  // 1.0, missing, 2.0 gives 3.0 / 2 = 1.5. One infinite term would otherwise swallow the mean.
  for (int j = std::max(1, Settings.FirstBand); j <= std::min(8, Settings.LastBand); ++j)
    if (!NoValue(Errors[j])) {
      Sum += Errors[j];
      ++N;
    }
  if (N == 0) return std::nullopt;
  return Sum / N;
}

std::vector<TRayStudyPoint> TRaysAndTransitionOrderStudy::Points() const {
  std::vector<TRayStudyPoint> P;
  const int32_t Rows = static_cast<int32_t>(ArrayOfJNDsFreqArr.size());
  for (int32_t r = 0; r < Rows; ++r) {
    // Only the last row can be part-done: it holds the orders up to ToOrderDone (-1 once it is
    // complete). This holds after the run's end as well, when the counters are back at the start.
    const int32_t Last = r < Rows - 1 || ToOrderDone == -1 ? Settings.MaxTransitionOrder : ToOrderDone;
    // Three rows over orders 0 to 4 with ToOrderDone 1 give at most 5 + 5 + 2 = 12 points; the
    // zeros waiting in the last row are not taken for errors.
    for (int32_t k = Settings.MinTransitionOrder; k <= Last; ++k)
      if (const auto V = BandAverage(ArrayOfJNDsFreqArr[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]))
        P.push_back({k, r, *V});
  }
  return P;
}

void TRaysAndTransitionOrderStudy::CountStudyRays() {
  CurrentRayNumber.store(0);
  StartTime = std::chrono::steady_clock::now();
  int64_t Sources = 0;
  if (SourceList)
    for (const int32_t Job : ListOfJobsToRun()) Sources += SourceList->ActiveSourcesThisJob(Job);
  const int64_t Receivers = ReceiverList ? ReceiverList->GetCount() : 0;
  const int64_t Late = RoomSetup ? RoomSetup->NumberOfRays : 0;
  const int64_t Bands = RoomSetup ? ScatterBandGroups(RoomSetup->LateRaysScatterBands) : 1;
  // The total of one table row, not of the study: 2 sources, 3 receivers, 1000 late rays and
  // orders 0 to 4 in one band group make 2 * 3 * 1000 * 5 = 30000. A source that sounds in two
  // jobs counts twice.
  TotalRaysInTrace = Sources * Receivers * Late *
                     (Settings.MaxTransitionOrder - Settings.MinTransitionOrder + 1) * Bands;
}

std::array<std::string, 4> TRaysAndTransitionOrderStudy::ProgressTexts(double ElapsedDays, int& Percent) const {
  const int64_t Done = CurrentRayNumber.load();
  const int64_t Total = TotalRaysInTrace;
  // A loaded study with all ray counts complete leaves the counter one past the table, so it is
  // clamped before it indexes RayCountSteps.
  const int32_t Row = std::clamp(RayNumberCounter, 0, RayCountStepCount - 1);
  std::array<std::string, 4> T;
  T[0] = "Point response calculation: " + std::to_string(RayCountSteps[static_cast<std::size_t>(Row)]) + " rays.";
  T[1] = "Tracing late rays: " + std::to_string(Done) + " of " + std::to_string(Total);
  T[2] = "Transition order: " + std::to_string(ToCounter);
  const double Left = Done > 0 ? ElapsedDays * static_cast<double>(std::max<int64_t>(0, Total - Done)) /
                                     static_cast<double>(Done)
                               : 0.0;
  T[3] = "Remaining time (h:m:s): " + FormatDuration(Left);
  // nearbyint takes a half to the even neighbour in the default rounding mode, so 1 of 8 shows 12
  // percent here and 13 in TraceProgressTexts.
  Percent = Total > 0 ? static_cast<int>(std::nearbyint(std::min(1.0, static_cast<double>(Done) / static_cast<double>(Total)) * 100))
                      : 0;
  return T;
}

bool TRaysAndTransitionOrderStudy::SaveStudy(std::string& Error) const {
  TRayTestDataRec R;
  R.firstOctave = Settings.FirstBand;
  R.lastOctave = Settings.LastBand;
  R.MaxTransitionOrder = Settings.MaxTransitionOrder;
  R.MinTransitionOrder = Settings.MinTransitionOrder;
  R.NumberOfRaysPoints = static_cast<int32_t>(ArrayOfJNDsFreqArr.size());
  // Either -1 or the highest order marks a complete last row; LoadSavedStudy takes both alike.
  R.LastTOOrderLasTRayCount = ToOrderDone;
  const std::vector<int32_t>& Jobs = ListOfJobsToRun();
  R.NumberOfJobsInList = static_cast<int32_t>(std::min<std::size_t>(Jobs.size(), 1000));
  for (int32_t i = 0; i < R.NumberOfJobsInList; ++i) R.ListOfJobs[i] = Jobs[static_cast<std::size_t>(i)];
  R.TestOption = Settings.TestOption;
  R.LateRays = Settings.LateRays;
  return WriteRayTestFile(RoomFileNameOfKind(TFiles::RaysAndTransitionOrder, 0), R, ArrayOfJNDsFreqArr, Error);
}

TSavedRayStudy TRaysAndTransitionOrderStudy::LoadSavedStudy(const std::vector<int32_t>& MultiJobs) {
  ToOrderDone = -1;
  RayNumberCounter = 0;
  ToCounter = -1;
  ArrayOfJNDsFreqArr.clear();
  TSavedRayStudy Saved;
  if (!FileOfKindExists(TFiles::RaysAndTransitionOrder, 0)) return Saved;
  Saved.Exists = true;
  std::vector<TRayTestRow> Rows;
  if (!ReadRayTestFile(RoomFileNameOfKind(TFiles::RaysAndTransitionOrder, 0), Saved.Header, Rows, Saved.Error))
    return Saved;
  const TRayTestDataRec& H = Saved.Header;
  for (int32_t i = 0; i < H.NumberOfJobsInList; ++i) Saved.Jobs.push_back(H.ListOfJobs[i]);
  // The saved jobs must all be in MultiJobs, which may hold more; an empty saved list matches.
  const bool Match = std::ranges::all_of(Saved.Jobs, [&MultiJobs](int32_t Job) {
    return std::ranges::find(MultiJobs, Job) != MultiJobs.end();
  });
  Settings.FirstBand = H.firstOctave;
  // The header check bounds both bands but not their order; 5 and 3 become 5 to 5.
  Settings.LastBand = std::max(H.firstOctave, H.lastOctave);
  Settings.MaxTransitionOrder = H.MaxTransitionOrder;
  Settings.MinTransitionOrder = H.MinTransitionOrder;
  Settings.TestOption = H.TestOption;
  Settings.LateRays = H.LateRays;
  // Results of jobs that are no longer multi-point jobs do not count.
  if (!Match) return Saved;
  ArrayOfJNDsFreqArr = std::move(Rows);
  const int32_t N = static_cast<int32_t>(ArrayOfJNDsFreqArr.size());
  const bool RowComplete = H.LastTOOrderLasTRayCount == -1 || H.LastTOOrderLasTRayCount == H.MaxTransitionOrder;
  // Row r always holds RayCountSteps[r]: a complete last row (or none) goes on with the next
  // ray count, a part-done one with the next order of its own.
  if (N == 0 || RowComplete) {
    // Two complete rows give counter 2 and ToCounter -1, so BeginPass starts the third ray count
    // at the minimum order.
    RayNumberCounter = N;
    ToOrderDone = -1;
    ToCounter = -1;
  } else {
    // Two rows with the last done up to order 1 give counter 1 and ToCounter 1, so BeginPass goes
    // on with order 2 in the same row.
    RayNumberCounter = N - 1;
    ToOrderDone = H.LastTOOrderLasTRayCount;
    ToCounter = ToOrderDone;
  }
  return Saved;
}

}  // namespace telvo
