/*
 * Calculates the response of one receiver for one job and writes its result files. PrepareJob
 * collects the inputs into a TJob; Calculate builds the object from it and runs Execute, which
 * derives the response, completes the booking and writes the files. While the response is derived,
 * arrivals are booked partly at once and partly in chunks on a task group, with one chunk in work
 * at a time. FinishBooking must come before the files, since until then the sums lack the last
 * chunk and the ears are still empty. The files get their final names together at the end, so a
 * failed or cancelled calculation commits none.
 */
#include "jobs/point/PointResponse.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <numbers>
#include <system_error>
#include <utility>

#include "auralisation/ReadFilteredHRTF.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MathHelpers.h"
#include "jobs/point/BinauralBooking.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

// A full turn in radians; RoseDegree adds it so that negative angles become positive before they
// are cut to whole degrees.
constexpr double TwoPi = 2 * std::numbers::pi;

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Round half to even (the rounding mode in force).
int64_t RoundHalfEven(double X) { return static_cast<int64_t>(std::nearbyint(X)); }

// One time bin across the eight bands. The bands' arrays may differ in length: a bin past the end
// of one reads as 0 instead of running out of bounds.
TBandSingles BandsOf(const std::array<TDynSignalArr, 8>& H, std::size_t Bin) {
  TBandSingles R{};
  for (std::size_t b = 0; b < 8; ++b) R[b] = Bin < H[b].size() ? H[b][Bin] : 0.0f;
  return R;
}

// Turns band-by-band arrays into one record per bin, the layout the result files take. The result
// has exactly Bins records, padded with zeros where a band is shorter and cut where it is longer.
std::vector<TBandSingles> Records(const std::array<TDynSignalArr, 8>& H, std::size_t Bins) {
  std::vector<TBandSingles> R(Bins);
  for (std::size_t i = 0; i < Bins; ++i) R[i] = BandsOf(H, i);
  return R;
}

// The same for sums kept in double precision; they are rounded to single here, once, after all the
// adding is done.
std::vector<TBandSingles> Records(const std::array<std::vector<double>, 8>& H, std::size_t Bins) {
  std::vector<TBandSingles> R(Bins);
  for (std::size_t i = 0; i < Bins; ++i)
    for (std::size_t b = 0; b < 8; ++b)
      R[i][b] = i < H[b].size() ? static_cast<float>(H[b][i]) : 0.0f;
  return R;
}

}  // namespace

// ---- the job's files under temporary names ------------------------------------------------

class TPointRespObject::TStagedFiles {
 public:
  // Takes no file names yet: each kind is staged when Name is first asked for it.
  TStagedFiles(const std::string& ABaseName, int32_t AJobNo) : BaseName(ABaseName), JobNo(AJobNo) {}
  // Not copyable, since the destructor of a second copy would erase the temporary files the first
  // still needs.
  TStagedFiles(const TStagedFiles&) = delete;
  TStagedFiles& operator=(const TStagedFiles&) = delete;
  // Without a completed Commit every temporary file is erased, which is how the early returns and
  // exceptions in Execute clean up. After a Commit that failed half way, the files already renamed
  // no longer have their temporary name and so stay.
  ~TStagedFiles() {
    if (!Committed)
      for (const auto& [Kind, Temporary] : Staged) EraseFileQuiet(Temporary);
  }

  // The temporary name a file of Kind is written under.
  std::string Name(TFiles Kind) {
    // Asking twice for one kind gives the same name and a single entry, so Commit renames it once.
    for (const auto& [K, Temporary] : Staged)
      if (K == Kind) return Temporary;
    Staged.emplace_back(Kind, FinalName(Kind) + ".part");
    return Staged.back().second;
  }

  // Every staged file that was written takes its own name; the parameter file goes last, since
  // its presence marks a job as calculated. Raises EWriteError when a file cannot be renamed
  // (the files not yet renamed are erased).
  void Commit() {
    // Stable, so the other kinds keep the order in which they were staged. If one of them cannot
    // be renamed, the exception leaves the loop before the parameter file's turn and the job does
    // not look calculated.
    std::stable_partition(Staged.begin(), Staged.end(),
                          [](const auto& S) { return S.first != TFiles::ParEx; });
    for (const auto& [Kind, Temporary] : Staged) {
      // A name may have been handed out without a file being written under it; that is not an
      // error.
      if (!std::filesystem::exists(Temporary)) continue;
      std::error_code Ec;
      std::filesystem::rename(Temporary, platform::ResolveFileNameForWriting(FinalName(Kind)), Ec);
      if (Ec) throw EWriteError(FinalName(Kind) + " cannot be written: " + Ec.message());
    }
    // Set only after the last rename, so that an exception in the loop leaves the clean-up to the
    // destructor.
    Committed = true;
  }

 private:
  // Both the temporary and the final name start from this one, so the two differ only in the
  // suffix that Name appends, apart from the path resolution at the rename.
  std::string FinalName(TFiles Kind) const { return BaseName + FileExtOfKind(Kind, JobNo); }

  std::string BaseName;
  int32_t JobNo;
  std::vector<std::pair<TFiles, std::string>> Staged;
  bool Committed = false;
};

// ---- preparation and the whole run --------------------------------------------------------

bool TPointRespObject::PrepareJob(int32_t AJobNo, int32_t AReceiverPointNo,
                                  int32_t ARelPointOfInterestNo, TJob& Job,
                                  TResponseOutcome& Outcome) {
  // Outcome and Job start afresh, so nothing of an earlier job is carried over. When false is
  // returned, Job may be only partly filled and must not be calculated.
  Outcome = {};
  Job = TJob{};
  Job.JobNo = AJobNo;
  Job.ReceiverPointNo = AReceiverPointNo;
  Job.RelPointOfInterestNo = ARelPointOfInterestNo;
  Job.RoomBaseName = RoomBaseName;
  // A missing receiver list is treated like an unknown receiver: both give -1 and the same
  // message.
  const int Receiver = ReceiverList != nullptr ? ReceiverList->GetItemNo(AReceiverPointNo) : -1;
  if (Receiver < 0) {
    Outcome = {TResponseStatus::rsFailed, "Job " + std::to_string(AJobNo) + ": receiver " +
                                              std::to_string(AReceiverPointNo) +
                                              " does not exist."};
    return false;
  }
  ReceiverList->GetRelReceiverPosition(Receiver, Job.RelReceiverPosition);
  // A failure to read the definitions ends only this job, with the exception's text as its
  // outcome.
  try {
    Job.Definitions = std::make_shared<const TTelvoParametersDefinitions>(
        TParamParserState::ppsCalculateExtended, RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
    return false;
  }
  Job.Run = TResponseRun::FromRoomModel(AJobNo, Outcome);
  if (Job.Run == nullptr) {
    // No run together with an outcome that counts as derived would contradict the false returned
    // here, so the status is turned into a failure. Other statuses, and their texts, are passed on
    // as they came.
    if (Outcome.Derived()) Outcome.Status = TResponseStatus::rsFailed;
    return false;
  }
  TPt3D Source;
  TFreqArr Power{};
  if (SourceList != nullptr &&
      SourceList->OnlyActivePointSourceAndPosition(AJobNo, Source, Power)) {
    // The stage-support values are referred to a source at one metre, so they are derived only for
    // a single active source between 0.9 and 1.1 m from the receiver, both limits excluded: 1.05 m
    // qualifies, 1.2 m does not.
    const double d = VectorLength(Source - Job.RelReceiverPosition);
    Job.ApproxOneMetreAndOnePointSource = d > 0.9 && d < 1.1;
  }
  if (RoomSetup != nullptr) {
    Job.Aural = RoomSetup->AuralisationSetup;
  }
  if (Job.Aural.DoBinaural && !RunStrings.HeadPhoneFileName.empty())
    Job.HeadphoneFileName =
        SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/" + RunStrings.HeadPhoneFileName;
  // A plain pointer without ownership: the filter set has to stay loaded until the calculation of
  // this job has ended.
  Job.HRTF = ReadFilteredHRTF.get();
  return true;
}

// Exceptions end here and become a failed outcome with their text, including those the constructor
// raises for a missing HRTF set or a bad sample rate. Timings is filled whenever Execute returns,
// also for a cancelled run, but keeps the caller's values after an exception that reaches this
// function.
TResponseOutcome TPointRespObject::Calculate(const TJob& Job, const std::atomic<bool>* APtrUserQuit,
                                             std::function<void(int32_t Rays)> OnRaysRead,
                                             std::function<void(int32_t)> OnSourceStarted,
                                             TPointTimings* Timings) {
  try {
    TPointRespObject Obj(Job, APtrUserQuit);
    Obj.OnRaysRead = std::move(OnRaysRead);
    Obj.OnSourceStarted = std::move(OnSourceStarted);
    TResponseOutcome Outcome = Obj.Execute();
    if (Timings != nullptr) *Timings = Obj.Timings;
    return Outcome;
  } catch (const std::exception& E) {
    return {TResponseStatus::rsFailed, E.what()};
  }
}

// Sizes every array before the first arrival comes. The booking tasks later write through raw
// pointers into these arrays and check only the sample and bin numbers, so the lengths here and
// the limits used in BookDeferred belong together and must be changed together.
TPointRespObject::TPointRespObject(const TJob& Job, const std::atomic<bool>* APtrUserQuit)
    : TReceiverResponse(Job.Run, Job.RelPointOfInterestNo), FJob(Job) {
  PtrUserQuit = APtrUserQuit;
  SetDoDietschCurves(true);
  const auto Bins = static_cast<std::size_t>(SumHistogramLengthPlusOne);
  AzimuthRose.assign(DecayRoseValues, 0.0f);
  ElevationRose.assign(DecayRoseValues, 0.0f);
  ReflDensityHistogram.assign(Bins, TDensityBin{});
  for (std::size_t b = 0; b < 8; ++b) {
    XEnergyHistogram[b].assign(Bins, 0.0);
    YEnergyHistogram[b].assign(Bins, 0.0);
    ZEnergyHistogram[b].assign(Bins, 0.0);
  }
  const TAuralisationSetup& A = Job.Aural;
  const double Step = Run->ImpulseResponseResolution;  // ms
  // The longest time an arrival can come at: the response plus one crossing of the room.
  const double Span = SumHistogramLengthPlusOne * Step / 1000 + Run->RoomDiagonal / Run->SoundSpeed;
  WaveInput.JobNo = Job.JobNo;
  WaveInput.PtrUserQuit = APtrUserQuit;
  WaveInput.HeadphoneFileName = Job.HeadphoneFileName;
  WaveInput.SpeedOfSound = Run->SoundSpeed;
  if (A.DoBinaural) {
    if (Job.HRTF == nullptr)
      throw std::invalid_argument("No HRTF set is loaded for the binaural response.");
    // A fixed seed: with the signs drawn in booking order, the same arrivals get the same signs in
    // every run.
    BinauralRandomGenerator = std::make_unique<TRandomGenerator>(23);
    const double Rate = Job.HRTF->FilterBankInfo.SampleRate;
    const int32_t L1 = Job.HRTF->FilterBankInfo.FilterLengths[0];
    // The number of samples an arrival may start on; BookDeferred drops those from here on. With a
    // span of 2 s, 44100 Hz and a first filter of 101 taps this is 88200 + 100 + 1 = 88301.
    MaxBinauralSamples = static_cast<int32_t>(RoundHalfEven(Span * Rate + L1 - 1) + 1);
    // Room for the tail of the first band's filter: an arrival on the last permitted sample, 88300
    // in that example, reaches sample 88400 with its 101 taps, the last of 88401.
    WaveInput.SamplesArrayLength = MaxBinauralSamples + L1 - 1;
    WaveInput.HRTFSampleRate = Rate;
    WaveInput.SamplesArrLeftEar.assign(static_cast<std::size_t>(WaveInput.SamplesArrayLength), 0.0);
    WaveInput.SamplesArrRightEar.assign(static_cast<std::size_t>(WaveInput.SamplesArrayLength),
                                        0.0);
    Binaural =
        std::make_unique<TBinauralBooking>(*Job.HRTF, WaveInput.SamplesArrayLength, APtrUserQuit);
    // Adding an arrival then only gathers it. Otherwise a full binaural chunk would be booked
    // inside the task of BookDeferred that adds the arrivals, and the chunk in work there would
    // have to wait for it.
    Binaural->SetBookedByOwner(true);
  }
  // Surround decoding starts from the B-format channels, so they are calculated for it even when
  // no B-format output is asked for.
  CalcBFormat = A.DoBFormat || A.DoSurroundDecoding;
  if (CalcBFormat) {
    if (A.BFormatSamplerate <= 0)
      throw std::invalid_argument("The B-format sample rate is not positive.");
    // The overlap is clamped before it is narrowed to eight bits: 300 becomes 255, where the bare
    // cast would wrap round to 44.
    CreateOctaveBandFilters(A.BFormatSamplerate,
                            static_cast<uint8_t>(std::clamp(A.BFormatBandOverlapInPercent, 0, 255)),
                            WaveInput.BFormatOctFilters, A.BFormatAStop, A.BFormatAPass);
    auto& Shift = WaveInput.BFormatShiftStart;
    auto& LengthMinusOne = WaveInput.BFormatFilterLengthMinusOne;
    for (std::size_t j = 0; j < 9; ++j)
      LengthMinusOne[j] = static_cast<int32_t>(WaveInput.BFormatOctFilters[j].size()) - 1;
    Shift[0] = 0;
    // Half the difference in length centres each band's filter on the first one. With 200 and 50
    // as the lengths minus one the shift is 75; with 200 and 51 it is 74.5, which rounds to the
    // even 74.
    for (std::size_t j = 1; j < 9; ++j)
      Shift[j] = static_cast<int32_t>(RoundHalfEven((LengthMinusOne[0] - LengthMinusOne[j]) / 2.0));
    WaveInput.MaxBFormatSamples = static_cast<int32_t>(RoundHalfEven(Span * A.BFormatSamplerate));
    // An arrival on sample MaxBFormatSamples - 1 with the first filter's LengthMinusOne[0] + 1
    // taps ends exactly on the last element.
    WaveInput.BFormatSamplesArrayLength = WaveInput.MaxBFormatSamples + LengthMinusOne[0];
    for (auto& Channel : WaveInput.EnergySamplesBFormatArray)
      for (auto& Band : Channel)
        Band.assign(static_cast<std::size_t>(WaveInput.BFormatSamplesArrayLength), 0.0f);
  }
  RelReceiverPosition = Job.RelReceiverPosition;
  ApproxOneMetreAndOnePointSource = Job.ApproxOneMetreAndOnePointSource;
  // The deferred booking works the angles out from the direction itself.
  ArrivalAngles = false;
  Deferral = std::make_unique<TDeferral>();
}

TPointRespObject::~TPointRespObject() = default;

// Derives, completes the booking, writes, commits, in that order. Cancellation is asked for after
// each long step and goes before the outcome, so a run that was stopped reports as cancelled even
// if its derivation also failed.
TResponseOutcome TPointRespObject::Execute() {
  TParameterDerivation Derivation(*FJob.Definitions);
  auto Start = std::chrono::steady_clock::now();
  TResponseOutcome Outcome = DoAReceiver(Derivation, nullptr);
  // Only a derived response is worth completing; for any other outcome the arrivals still gathered
  // are dropped with the object.
  if (Outcome.Derived() && !Cancelled()) FinishBooking();
  Timings.Calculation = SecondsSince(Start);
  if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
  if (!Outcome.Derived()) return Outcome;
  Start = std::chrono::steady_clock::now();
  // Lives outside the try block, so it erases the temporary files on every return below that comes
  // before a completed Commit.
  TStagedFiles Files(FJob.RoomBaseName, FJob.JobNo);
  try {
    WriteResultFiles(Files, Derivation);
    if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
    // Refers to the local Files, so this function is valid only until Execute returns; the wave
    // files are thereby staged and committed with the others.
    WaveInput.FileNameOfKind = [&Files](TFiles Kind) { return Files.Name(Kind); };
    WritePointWaveResponses(WaveInput, FJob.Aural);
    if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
    // The last question about cancellation lies just before this, so the renaming is not broken
    // off half way by the user.
    Files.Commit();
  } catch (const std::exception& E) {
    return {TResponseStatus::rsFailed, E.what()};
  }
  Timings.Files = SecondsSince(Start);
  BinauralRandomGenerator.reset();
  return Outcome;
}

// Writes each result under its temporary name. May run only once per object, after FinishBooking,
// because the roses are moved out of the members.
void TPointRespObject::WriteResultFiles(TStagedFiles& Files,
                                        const TParameterDerivation& Derivation) {
  const auto Bins = static_cast<std::size_t>(SumHistogramLengthPlusOne);
  if (!DiffractionLines.empty()) {
    TDiffractionLines Lines;
    for (const TDiffractionLine& L : DiffractionLines) Lines.emplace_back(L.begin(), L.end());
    WritePointResultFile(Files.Name(TFiles::DiffrLines),
                         [&](TStream& F) { WriteDiffractionLines(F, Lines); });
  }
  {
    const TParserResults& P = Derivation.ParserResults();
    TParExResult ParEx;
    for (const TSFreqArr& Row : P.FreqParameterResult) {
      TBandSingles R{};
      // The parameter rows count bands from 1 to 8, the file's records from 0 to 7.
      for (int b = 1; b <= 8; ++b) R[static_cast<std::size_t>(b - 1)] = Row[b];
      ParEx.FrequencyParameters.push_back(R);
    }
    ParEx.CrossParameters = P.CrossParameterResult;
    ParEx.BooleanParameters = P.BooleanParameterResult;
    WritePointResultFile(Files.Name(TFiles::ParEx), [&](TStream& F) { WriteParEx(F, ParEx); });
  }
  {
    TDecayRoses Roses;
    // Moved, not copied: the booking is over and nothing adds to the roses any more.
    Roses.Azimuth = std::move(AzimuthRose);
    Roses.Elevation = std::move(ElevationRose);
    WritePointResultFile(Files.Name(TFiles::DecayRose),
                         [&](TStream& F) { WriteDecayRoses(F, Roses); });
  }
  // Without a Dietsch parameter among the derived ones there are no curves to store, and no file
  // of this kind is staged.
  if (Derivation.IndexDietsch >= 0) {
    TDietschCurves C;
    C.Step = DietschStepInSeconds;
    C.Points = Records(DietschCurves, static_cast<std::size_t>(std::max(DietschArrayLength, 0)));
    WritePointResultFile(Files.Name(TFiles::Dietsch),
                         [&](TStream& F) { WriteDietschCurves(F, C); });
  }
  {
    TEnergyHistograms E;
    E.ShortestSRTime = ShortestSRTime;
    E.FirstLate = FirstLate;
    E.LastEarly = LastEarly;
    // Here the shift goes the other way: the member counts bands from 0, the record from 1.
    for (std::size_t b = 0; b < 8; ++b) E.Last[b + 1] = Last[b];
    E.Log10EnergyHistogram = Records(Log10EnergyHistogram, Bins);
    E.SumEnergyHistogram = Records(SumEnergyHistogram, Bins);
    E.CorrectedEnergyHistogram = Records(CorrectedEnergyHistogram, Bins);
    E.X = Records(XEnergyHistogram, Bins);
    E.Y = Records(YEnergyHistogram, Bins);
    E.Z = Records(ZEnergyHistogram, Bins);
    WritePointResultFile(Files.Name(TFiles::Ene), [&](TStream& F) { WriteEnergyHistograms(F, E); });
  }
  WritePointResultFile(Files.Name(TFiles::Dns),
                       [&](TStream& F) { WriteReflectionDensity(F, ReflDensityHistogram); });
  // The list was filled in booking order, which need not be the order in time.
  EarlyReflsList.SortReflsByTime();
  EarlyReflsList.WriteToFile(Files.Name(TFiles::Ely));
  if (ApproxOneMetreAndOnePointSource) {
    STRecord = DeriveSTRecord(EnergyBefore10, EnergyBefore20, EnergyBefore100, EnergyBefore1000);
    WritePointResultFile(Files.Name(TFiles::ST), [&](TStream& F) { WriteSTRecord(F, STRecord); });
  }
}

// ---- the arrivals -------------------------------------------------------------------------

int TPointRespObject::DecayRoseSlice(double TimeReDirect) {
  for (int s = 0; s < DecayRoseSliceLimitCount; ++s)
    if (TimeReDirect < DecayRoseSliceLimits[static_cast<std::size_t>(s)]) return s;
  return DecayRoseSliceLimitCount;
}

int TPointRespObject::RoseDegree(double Angle) {
  double Turn = (Angle + TwoPi + std::numbers::pi / 360) / TwoPi;
  Turn -= std::trunc(Turn);
  const double Degree = std::trunc(Turn * TwoPi * 180 / std::numbers::pi);
  return Degree >= 0 && Degree <= 359 ? static_cast<int>(Degree) : 0;
}

double TPointRespObject::Binaural16kEnergy(float S7, float S8, int FirstBand, int LastBand) {
  return TBinauralBooking::Energy16k(S7, S8, FirstBand, LastBand);
}

// Ratios in dB of the energy in a time window to that of the first 10 ms, the windows being
// differences of the cumulative sums. With 3, 3, 3.3 and 3.33 before 10, 20, 100 and 1000 ms, the
// early value is 10 lg(0.3 / 3) = -10 dB and the late one 10 lg(0.03 / 3) = -20 dB.
TSTRecord TPointRespObject::DeriveSTRecord(const TFreqArr& Before10, const TFreqArr& Before20,
                                           const TFreqArr& Before100, const TFreqArr& Before1000) {
  TSTRecord R;
  for (int b = 1; b <= 8; ++b) {
    const auto i = static_cast<std::size_t>(b - 1);
    const double E10 = Before10[b];
    // Without energy in the first 10 ms there is nothing to divide by; 99 marks the band as having
    // no value.
    if (E10 == 0) {
      R.STearly[i] = R.STlate[i] = R.STtotal[i] = 99.0f;
      continue;
    }
    R.STearly[i] = static_cast<float>(10 * Log10OrFloor((Before100[b] - Before20[b]) / E10));
    R.STlate[i] = static_cast<float>(10 * Log10OrFloor((Before1000[b] - Before100[b]) / E10));
    R.STtotal[i] = static_cast<float>(10 * Log10OrFloor((Before1000[b] - Before20[b]) / E10));
  }
  return R;
}

// Each arrival is booked at once where the booking is cheap and its order matters: the response's
// histograms and parameters, the reflection density and the early reflections. The rest (the
// roses, direction histograms, stage-support energies and the binaural and B-format responses)
// is gathered in chunks of arrivals in booking order, and a chunk is booked on the run's threads
// while the next is gathered: first what each arrival needs on its own (its angles, rose cells,
// histogram bin and wave samples), then its random sign, in order, and then each band's sums
// (each B-format channel's and band's) over the chunk's arrivals in booking order, so that every
// sum is the one that booking arrival after arrival gives.

struct TPointRespObject::TDeferredArrival {
  TPt3D Direction;  // unit, receiver frame
  float Time;
  int16_t Source;  // index in the run's sources, -1 none
  int8_t First, Last;
  alignas(float) TSFreqArr Strength;
};

// The state shared by the booking thread and the chunk in work. The booking thread owns Gathering
// throughout; Chunk, Places and BandSums belong to the task while InWork is set and may be touched
// only after Wait.
struct TPointRespObject::TDeferral {
  // 131072 arrivals. A chunk for the binaural booking is four times as large, so at least four of
  // these pass before one of those is full.
  static constexpr std::size_t ChunkArrivals = std::size_t{1} << 17;
  // What an arrival of the chunk in work needs on its own.
  struct TPlace {
    float Azimuth, Elevation;
    double Horizontal, Vertical;  // the direction's length in the horizontal and x-z planes
    int16_t Degree, VerticalDegree;
    int8_t Slice;
    std::array<int8_t, 4> Before;  // stage support: counts below 1000, 100, 20 and 10 ms
    int32_t Bin;                   // of the direction histograms, -1 none
    int32_t BinauralN, BFormatN;   // wave samples, -1 none
    uint32_t Key;                  // the binaural filters' direction
    int32_t SumBin;                // of the energy histograms, -1 none
    float TimeReDirect;            // as the parameters take it
    TParameterDerivation::TArrivalCells Cells;
    double Sign;
    std::array<double, 4> u;  // the B-format channel factors
    alignas(float) TSFreqArr Scaled;
  };
  std::vector<TDeferredArrival> Gathering, Chunk;
  std::vector<TPlace> Places;
  // Per band, the parameters' sums of the arrivals booked so far.
  std::array<TParameterDerivation::TBandSums, 8> BandSums;
  // The sums are set up with the first chunk, because the derivation that shapes them does not
  // exist yet when this object is constructed.
  bool BandSumsStarted = false;
  tbb::task_group Group;
  bool InWork = false;
  // Ends the chunk in work and passes on an exception it raised. InWork is cleared first, so that
  // after such an exception the destructor does not wait a second time.
  void Wait() {
    if (!InWork) return;
    InWork = false;
    Group.wait();
  }
  // The task uses the members of this object, so it has to end before they go; a task group must
  // also not be destroyed with tasks still running.
  ~TDeferral() {
    try {
      Wait();
    } catch (...) {
      // A failed chunk has already ended the calculation.
    }
  }
};

void TPointRespObject::AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction,
                                           int LastBand, int FirstBand) {
  // The energy histograms and the parameters' bins are booked with the rest, band by band.
  BookSourceEnergy(Refl, LastBand, FirstBand);
  // Kept for AddReflectionFromDirection, which works out the angles of an early reflection from
  // it.
  Arriving = Direction;
  TDeferral& D = *Deferral;
  TDeferredArrival& A = D.Gathering.emplace_back();
  A.Direction = Direction;
  A.Time = Refl.Time;
  // SourceInJob counts from 1: 3 becomes index 2, while 0 or a number past the last source becomes
  // -1, for which no source spectrum is applied later.
  A.Source = static_cast<int16_t>(SourceInJob >= 1 && static_cast<std::size_t>(SourceInJob) <=
                                                          Run->Sources.size()
                                      ? SourceInJob - 1
                                      : -1);
  A.First = static_cast<int8_t>(FirstBand);
  A.Last = static_cast<int8_t>(LastBand);
  A.Strength = Refl.Strength;
  if (D.Gathering.size() >= TDeferral::ChunkArrivals) {
    // The previous chunk has to end first: it still reads Chunk, and its last task may still be
    // adding arrivals to the binaural booking, which BookInBackground must not meet. An exception
    // from that chunk comes out here, on the booking thread.
    D.Wait();
    // The binaural arrivals of the chunks booked so far go on in the background, while this
    // thread books the next arrivals.
    if (Binaural != nullptr) Binaural->BookInBackground();
    // Swapping hands over the full chunk without copying it and gives Gathering the old chunk's
    // memory, so after the first few chunks no more is allocated.
    std::swap(D.Gathering, D.Chunk);
    D.Gathering.clear();
    D.InWork = true;
    D.Group.run([this] { BookDeferred(Deferral->Chunk); });
  }
}

// Books one chunk, either as the background task or directly from ArrivalsBooked; the two must
// never overlap, as both use Places and the same sums.
void TPointRespObject::BookDeferred(const std::vector<TDeferredArrival>& Arrivals) {
  TDeferral& D = *Deferral;
  const auto n = Arrivals.size();
  // Shrinks for a short last chunk, so that the drawing of signs below sees no leftover places.
  // Otherwise old contents stay, which is why a place's key, sign and channel factors may be read
  // only when its sample number is not -1.
  D.Places.resize(n);
  const TAuralisationSetup& Aural = FJob.Aural;
  const bool DoBinaural = Aural.DoBinaural && Binaural != nullptr;
  if (!D.BandSumsStarted) {
    for (auto& S : D.BandSums) S = FDerivation->NewBandSums();
    D.BandSumsStarted = true;
  }
  // What the tasks read for every arrival, copied to each task's own thread: the members lie
  // beside others that the booking thread writes for every arrival it books.
  struct TShared {
    const TDeferredArrival* Arrivals;
    TDeferral::TPlace* Places;
    double ShortestSRTime, BinsPerSecond, Resolution, BinauralRate, BFormatRate;
    int32_t SumHistogramLength, MaxBinauralSamples, MaxBFormatSamples;
    bool StageSupport, DoBinaural, BFormat;
    const TParameterDerivation* Derivation;
    const TBinauralBooking* Binaural;
    const std::vector<TResponseSource>* Sources;
  };
  const TShared Shared{Arrivals.data(),
                       D.Places.data(),
                       ShortestSRTime,
                       BinsPerSecond,
                       Run->ImpulseResponseResolution,
                       DoBinaural ? FJob.HRTF->FilterBankInfo.SampleRate : 0.0,
                       static_cast<double>(Aural.BFormatSamplerate),
                       SumHistogramLength,
                       MaxBinauralSamples,
                       WaveInput.MaxBFormatSamples,
                       ApproxOneMetreAndOnePointSource,
                       DoBinaural,
                       CalcBFormat,
                       FDerivation,
                       Binaural.get(),
                       &Run->Sources};
  // The tasks go through the arrivals and their places in order, each from its own copy: the
  // records a few arrivals ahead are fetched while one is booked.
  auto FetchAhead = [](const TShared& K, std::size_t i, std::size_t n) {
    // Eight records on; near the end of the chunk nothing is fetched. A place spans more than one
    // cache line, so it is fetched in steps of 64 bytes.
    constexpr std::size_t Ahead = 8;
    if (i + Ahead >= n) return;
    const char* Place = reinterpret_cast<const char*>(K.Places + i + Ahead);
    for (std::size_t Line = 0; Line < sizeof(TDeferral::TPlace); Line += 64)
      __builtin_prefetch(Place + Line);
    __builtin_prefetch(K.Arrivals + i + Ahead);
  };
  // Isolated: a thread that waits here takes no work from outside, which might wait in turn for
  // this chunk.
  tbb::this_task_arena::isolate([&] {
    // What each arrival needs on its own.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 2048), [&Shared](
                                                                       const tbb::blocked_range<
                                                                           std::size_t>& R) {
      const TShared K = Shared;
      for (std::size_t i = R.begin(); i < R.end(); ++i) {
        const TDeferredArrival& A = K.Arrivals[i];
        TDeferral::TPlace& P = K.Places[i];
        const double x = A.Direction.x, y = A.Direction.y, z = A.Direction.z;
        // The angles as VectorToAngles gives them, with the arc tangents shared with the roses.
        constexpr double HalfPi = std::numbers::pi / 2;
        // The roses take this plain arc tangent, the filters the adjusted angle below. For a
        // direction straight up, x = y = 0 and z = 1, the filters get azimuth -pi/2 and elevation
        // pi/2; the azimuth rose gets degree 0, with a horizontal length of 0 and so no energy.
        const double Azimuth = std::atan2(y, x);
        P.Horizontal = std::sqrt(x * x + y * y);
        P.Azimuth = static_cast<float>(std::fabs(x) < 1e-5 ? (y > 0 ? HalfPi : -HalfPi) : Azimuth);
        P.Elevation =
            static_cast<float>(std::fabs(P.Horizontal) < 1e-5 ? (z > 0 ? HalfPi : -HalfPi)
                                                              : std::atan2(z, P.Horizontal));
        P.Degree = static_cast<int16_t>(RoseDegree(Azimuth));
        P.VerticalDegree = static_cast<int16_t>(RoseDegree(std::atan2(z, x)));
        const double TimeReDirect = A.Time - K.ShortestSRTime;
        P.Slice = static_cast<int8_t>(DecayRoseSlice(TimeReDirect));
        P.Vertical = std::sqrt(x * x + z * z);
        // Truncated, unlike the reflection density's bin, which is rounded: at a resolution of 1
        // ms an arrival at 12.6 ms falls into bin 12 here and bin 13 there.
        const double Bin = std::trunc(A.Time * 1000.0 / K.Resolution);
        // A time before 0 is counted in bin 0; one past the last bin is left out.
        P.Bin = Bin <= K.SumHistogramLength ? static_cast<int32_t>(std::max(0.0, Bin)) : -1;
        const double SumAt = A.Time * K.BinsPerSecond;
        // Here a negative time is left out too. The limit is compared before the conversion, so a
        // huge time cannot overflow the integer.
        P.SumBin =
            SumAt >= 0 && SumAt < K.SumHistogramLength + 1.0 ? static_cast<int32_t>(SumAt) : -1;
        P.TimeReDirect = static_cast<float>(TimeReDirect);
        K.Derivation->PlaceArrival(P.TimeReDirect, A.Direction, P.Cells);
        if (K.StageSupport) {
          // Each edge is blurred over +-10 %; the common factor 3 cancels in the ratios.
          const double t = TimeReDirect;
          // For the edge at 0.1 s, a time of 0.095 s lies below 0.11 and 0.1 but not below 0.09
          // and counts 2 of 3; one of 0.05 s counts 3, one of 0.12 s none.
          auto Count = [t](double Edge) {
            return static_cast<int8_t>((t < Edge * 1.1 ? 1 : 0) + (t < Edge ? 1 : 0) +
                                       (t < Edge * 0.9 ? 1 : 0));
          };
          P.Before = {Count(1.0), Count(0.1), Count(0.02), Count(0.01)};
        }
        // Without wave responses the remaining fields are not filled, and the tasks that read them
        // are not started.
        if (!K.DoBinaural && !K.BFormat) continue;
        // The wave responses hear the source's spectrum flattened for auralisation.
        P.Scaled = A.Strength;
        const TResponseSource* Source =
            A.Source >= 0 ? &(*K.Sources)[static_cast<std::size_t>(A.Source)] : nullptr;
        // Only the wave responses use Scaled; the histograms, roses and parameters keep the
        // unscaled Strength.
        if (Source != nullptr && Source->Spectrum != nullptr)
          for (int b = A.First; b <= A.Last; ++b)
            P.Scaled[b] = static_cast<float>(
                P.Scaled[b] * Source->Spectrum->AuralCompensationForNaturalSources[b]);
        P.BinauralN = -1;
        if (K.DoBinaural) {
          // Rounded to the nearest sample. An arrival outside the permitted samples keeps -1; it
          // draws no sign and is not added.
          const int64_t N = RoundHalfEven(K.BinauralRate * static_cast<double>(A.Time));
          if (N >= 0 && N < K.MaxBinauralSamples) {
            P.BinauralN = static_cast<int32_t>(N);
            P.Key = K.Binaural->DirectionKey(P.Azimuth, P.Elevation);
          }
        }
        P.BFormatN = -1;
        if (K.BFormat) {
          const int64_t N = RoundHalfEven(K.BFormatRate * static_cast<double>(A.Time));
          if (N >= 0 && N < K.MaxBFormatSamples) {
            P.BFormatN = static_cast<int32_t>(N);
            const double ce = std::cos(P.Elevation);
            // The direction's Cartesian components behind a constant 1: azimuth pi/2 at elevation
            // 0 gives 1, 0, 1, 0.
            P.u = {1, ce * std::cos(P.Azimuth), ce * std::sin(P.Azimuth), std::sin(P.Elevation)};
          }
        }
      }
    });
    // The binaural signs, drawn in booking order: one for every band of an arrival (0 in the rare
    // case of r = 1/2 exactly).
    if (DoBinaural)
      for (TDeferral::TPlace& P : D.Places)
        if (P.BinauralN >= 0) {
          // Drawn by one thread, as the sequence must follow the booking order. Each arrival on a
          // valid sample draws, even one whose direction has no filters. r = 0.75 gives -1, r =
          // 0.25 gives +1.
          const double r = BinauralRandomGenerator->Next();
          P.Sign = -((2 * r - 1 > 0) - (2 * r - 1 < 0));
        }
    // Each band's sums, each B-format channel's and band's, and the binaural booking side by side.
    const int BFormatTasks = CalcBFormat ? 32 : 0;
    constexpr int BandTasks = 8;
    // Tasks 0 to 7 are the bands, the next 32 the four B-format channels with eight bands each, if
    // wanted, and the last one the binaural booking. Each sum belongs to a single task, so no
    // locks are needed and the order of adding does not depend on the number of threads.
    tbb::parallel_for(0, BandTasks + BFormatTasks + (DoBinaural ? 1 : 0), [&](int Task) {
      const TShared K = Shared;
      if (Task < BandTasks) {
        const int b = Task + 1;
        const auto k = static_cast<std::size_t>(Task);
        TParameterDerivation::TBandSums& Sums = D.BandSums[k];
        // The band's sums that lie beside the other bands' are kept in locals while the chunk is
        // booked, so that no two tasks write to one cache line; so are the places of the band's
        // histograms and roses.
        double Total = Sums.Total, TimesTime = Sums.TimesTime;
        double B1000 = EnergyBefore1000[b], B100 = EnergyBefore100[b], B20 = EnergyBefore20[b],
               B10 = EnergyBefore10[b];
        float* const SumHistogram = SumEnergyHistogram[k].data();
        float* const AzRose = AzimuthRose.data();
        float* const ElRose = ElevationRose.data();
        double* const X = XEnergyHistogram[k].data();
        double* const Y = YEnergyHistogram[k].data();
        double* const Z = ZEnergyHistogram[k].data();
        for (std::size_t i = 0; i < n; ++i) {
          FetchAhead(K, i, n);
          const TDeferredArrival& A = K.Arrivals[i];
          // The arrival's strengths outside First..Last are not booked.
          if (b < A.First || b > A.Last) continue;
          const TDeferral::TPlace& P = K.Places[i];
          const float E = A.Strength[b];
          const double S = E;
          // The bins are added in single precision, so their rounding depends on the order; the
          // loop may not be split over several threads without changing results.
          if (P.SumBin >= 0) SumHistogram[P.SumBin] += E;
          Total += E;
          TimesTime += static_cast<double>(P.TimeReDirect) * E;
          TParameterDerivation::AddBandCells(Sums, b, E, P.Cells);
          // Weighted with the direction's length in the rose's plane: an arrival along the plane
          // counts in full, one at right angles to it not at all.
          AzRose[TDecayRoses::Index(b, P.Slice, P.Degree)] += static_cast<float>(P.Horizontal * E);
          ElRose[TDecayRoses::Index(b, P.Slice, P.VerticalDegree)] +=
              static_cast<float>(P.Vertical * E);
          if (P.Bin >= 0) {
            // The energy times each component of the direction. Opposite arrivals in one bin
            // cancel, so these histograms show the net direction of the energy.
            X[P.Bin] += E * A.Direction.x;
            Y[P.Bin] += E * A.Direction.y;
            Z[P.Bin] += E * A.Direction.z;
          }
          if (K.StageSupport) {
            B1000 += P.Before[0] * S;
            B100 += P.Before[1] * S;
            B20 += P.Before[2] * S;
            B10 += P.Before[3] * S;
          }
        }
        // Stored back after the loop, ready for the next chunk to go on from.
        Sums.Total = Total;
        Sums.TimesTime = TimesTime;
        EnergyBefore1000[b] = B1000;
        EnergyBefore100[b] = B100;
        EnergyBefore20[b] = B20;
        EnergyBefore10[b] = B10;
      } else if (Task < BandTasks + BFormatTasks) {
        // Task 21, for example, is 13 after the bands: channel 13 / 8 = 1, band 13 % 8 + 1 = 6.
        const auto c = static_cast<std::size_t>((Task - BandTasks) / 8);
        const int b = (Task - BandTasks) % 8 + 1;
        float* const E =
            WaveInput.EnergySamplesBFormatArray[c][static_cast<std::size_t>(b - 1)].data();
        for (std::size_t i = 0; i < n; ++i) {
          const TDeferredArrival& A = K.Arrivals[i];
          const TDeferral::TPlace& P = K.Places[i];
          if (P.BFormatN < 0 || b < A.First || b > A.Last) continue;
          // Arrivals on the same sample accumulate: two of 0.5 with a channel factor of 1 leave
          // -1.
          E[P.BFormatN] -= static_cast<float>(P.Scaled[b] * P.u[c]);
        }
      } else {
        // One task alone, because all arrivals are appended to a single list whose order has to be
        // the booking order.
        TBinauralBooking& Booking = *Binaural;
        for (std::size_t i = 0; i < n; ++i) {
          const TDeferral::TPlace& P = K.Places[i];
          if (P.BinauralN >= 0)
            Booking.AddFrom(P.BinauralN, P.Key, P.Sign, P.Scaled, K.Arrivals[i].First,
                            K.Arrivals[i].Last);
        }
      }
    });
  });
}

// Extends the base class's booking by the reflection density, for every kind of arrival, and by
// the list of early reflections, for image sources only. Both are written by the booking thread
// itself, outside the chunks.
void TPointRespObject::AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection,
                                                  int LastBand, int FirstBand,
                                                  const TReflWallList& Walls, TArrivalKind Kind) {
  TReceiverResponse::AddReflectionFromDirection(Refl, TravelDirection, LastBand, FirstBand, Walls,
                                                Kind);
  const double Bin = RoundHalfEven(Refl.Time * 1000.0 / Run->ImpulseResponseResolution);
  // Late arrivals are not counted; a negative bin is moved to 0.
  if (Bin <= SumHistogramLength)
    ++ReflDensityHistogram[static_cast<std::size_t>(std::max(0.0, Bin))]
                          [static_cast<std::size_t>(Kind)];
  if (Kind == TArrivalKind::akImageSource) {
    const TResponseSource* Source =
        SourceInJob >= 1 && static_cast<std::size_t>(SourceInJob) <= Run->Sources.size()
            ? &Run->Sources[static_cast<std::size_t>(SourceInJob - 1)]
            : nullptr;
    auto& E = FullEarlyReflDataWithSourceAndDiffData;
    VectorToAngles(Arriving, Refl.Azimuth, Refl.Elevation);
    E.Refl = Refl;
    E.Walls.fill(0);
    // The first entry of Walls is skipped, hence the size less one. With order 3 and three
    // entries, two walls are copied, entries 1 and 2, and the rest stay 0. An empty list gives -1
    // and copies nothing.
    const int n = std::min<int>({Refl.Order, MaxEarlyWalls, static_cast<int>(Walls.size()) - 1});
    for (int k = 0; k < n; ++k)
      E.Walls[static_cast<std::size_t>(k)] = Walls[static_cast<std::size_t>(k + 1)];
    E.DiffFactors = OutPutDiffFactor;
    // A source number outside the run's list is stored as 0.
    E.UserSourceNum = Source != nullptr ? Source->UserNo : 0;
    EarlyReflsList.AddRefl(E);
  }
}

// Completes the sums of all arrivals added so far. A second call without new arrivals changes
// nothing: the gathering is empty and the band sums are no longer marked as started, so they are
// not added twice.
void TPointRespObject::ArrivalsBooked() {
  TDeferral& D = *Deferral;
  // Before the rest is booked, since the chunk in work uses the same places and its arrivals come
  // earlier in booking order.
  D.Wait();
  if (!D.Gathering.empty()) {
    BookDeferred(D.Gathering);
    D.Gathering.clear();
  }
  D.Gathering = {};
  D.Chunk = {};
  D.Places = {};
  if (D.BandSumsStarted && FDerivation != nullptr)
    for (int b = 1; b <= 8; ++b)
      FDerivation->AddBandSums(b, D.BandSums[static_cast<std::size_t>(b - 1)]);
  D.BandSums = {};
  D.BandSumsStarted = false;
}

// The arrivals come first, because booking them is what hands the last ones to the binaural
// booking; finished earlier, the ears would lack them.
void TPointRespObject::FinishBooking() {
  ArrivalsBooked();
  if (Binaural == nullptr) return;
  Binaural->Finish(WaveInput.SamplesArrLeftEar, WaveInput.SamplesArrRightEar);
  // Read before the booking is released, and after Finish, whose own time it includes.
  Timings.Binaural = Binaural->Seconds();
  Binaural.reset();
}

}  // namespace telvo
