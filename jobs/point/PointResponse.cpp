#include "jobs/point/PointResponse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <numbers>
#include <system_error>
#include <utility>

#include "auralisation/ReadFilteredHRTF.h"
#include "jobs/point/BinauralBooking.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MathHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Round half to even (the rounding mode in force).
int64_t RoundHalfEven(double X) { return static_cast<int64_t>(std::nearbyint(X)); }

TBandSingles BandsOf(const std::array<TDynSignalArr, 8>& H, std::size_t Bin) {
  TBandSingles R{};
  for (std::size_t b = 0; b < 8; ++b) R[b] = Bin < H[b].size() ? H[b][Bin] : 0.0f;
  return R;
}

std::vector<TBandSingles> Records(const std::array<TDynSignalArr, 8>& H, std::size_t Bins) {
  std::vector<TBandSingles> R(Bins);
  for (std::size_t i = 0; i < Bins; ++i) R[i] = BandsOf(H, i);
  return R;
}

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
  TStagedFiles(const std::string& ABaseName, int32_t AJobNo) : BaseName(ABaseName), JobNo(AJobNo) {}
  TStagedFiles(const TStagedFiles&) = delete;
  TStagedFiles& operator=(const TStagedFiles&) = delete;
  ~TStagedFiles() {
    if (!Committed)
      for (const auto& [Kind, Temporary] : Staged) EraseFileQuiet(Temporary);
  }

  // The temporary name a file of Kind is written under.
  std::string Name(TFiles Kind) {
    for (const auto& [K, Temporary] : Staged)
      if (K == Kind) return Temporary;
    Staged.emplace_back(Kind, FinalName(Kind) + ".part");
    return Staged.back().second;
  }

  // Every staged file that was written takes its own name; the parameter file goes last, since
  // its presence marks a job as calculated. Raises EWriteError when a file cannot be renamed
  // (the files not yet renamed are erased).
  void Commit() {
    std::stable_partition(Staged.begin(), Staged.end(),
                          [](const auto& S) { return S.first != TFiles::ParEx; });
    for (const auto& [Kind, Temporary] : Staged) {
      if (!std::filesystem::exists(Temporary)) continue;
      std::error_code Ec;
      std::filesystem::rename(Temporary, platform::ResolveFileNameForWriting(FinalName(Kind)), Ec);
      if (Ec) throw EWriteError(FinalName(Kind) + " cannot be written: " + Ec.message());
    }
    Committed = true;
  }

 private:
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
  Outcome = {};
  Job = TJob{};
  Job.JobNo = AJobNo;
  Job.ReceiverPointNo = AReceiverPointNo;
  Job.RelPointOfInterestNo = ARelPointOfInterestNo;
  Job.RoomBaseName = RoomBaseName;
  const int Receiver = ReceiverList != nullptr ? ReceiverList->GetItemNo(AReceiverPointNo) : -1;
  if (Receiver < 0) {
    Outcome = {TResponseStatus::rsFailed, "Job " + std::to_string(AJobNo) + ": receiver " +
                                              std::to_string(AReceiverPointNo) +
                                              " does not exist."};
    return false;
  }
  ReceiverList->GetRelReceiverPosition(Receiver, Job.RelReceiverPosition);
  try {
    Job.Definitions = std::make_shared<const TTelvoParametersDefinitions>(
        TParamParserState::ppsCalculateExtended, RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
    return false;
  }
  Job.Run = TResponseRun::FromRoomModel(AJobNo, Outcome);
  if (Job.Run == nullptr) {
    if (Outcome.Derived()) Outcome.Status = TResponseStatus::rsFailed;
    return false;
  }
  TPt3D Source;
  TFreqArr Power{};
  if (SourceList != nullptr &&
      SourceList->OnlyActivePointSourceAndPosition(AJobNo, Source, Power)) {
    const double d = VectorLength(Source - Job.RelReceiverPosition);
    Job.ApproxOneMetreAndOnePointSource = d > 0.9 && d < 1.1;
  }
  if (RoomSetup != nullptr) {
    Job.Aural = RoomSetup->AuralisationSetup;
  }
  if (Job.Aural.DoBinaural && !RunStrings.HeadPhoneFileName.empty())
    Job.HeadphoneFileName =
        SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/" + RunStrings.HeadPhoneFileName;
  Job.HRTF = ReadFilteredHRTF.get();
  return true;
}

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
    BinauralRandomGenerator = std::make_unique<TRandomGenerator>(23);
    const double Rate = Job.HRTF->FilterBankInfo.SampleRate;
    const int32_t L1 = Job.HRTF->FilterBankInfo.FilterLengths[0];
    MaxBinauralSamples = static_cast<int32_t>(RoundHalfEven(Span * Rate + L1 - 1) + 1);
    WaveInput.SamplesArrayLength = MaxBinauralSamples + L1 - 1;
    WaveInput.HRTFSampleRate = Rate;
    WaveInput.SamplesArrLeftEar.assign(static_cast<std::size_t>(WaveInput.SamplesArrayLength), 0.0);
    WaveInput.SamplesArrRightEar.assign(static_cast<std::size_t>(WaveInput.SamplesArrayLength),
                                        0.0);
    Binaural = std::make_unique<TBinauralBooking>(*Job.HRTF, WaveInput.SamplesArrayLength,
                                                  APtrUserQuit);
  }
  CalcBFormat = A.DoBFormat || A.DoSurroundDecoding;
  if (CalcBFormat) {
    if (A.BFormatSamplerate <= 0)
      throw std::invalid_argument("The B-format sample rate is not positive.");
    CreateOctaveBandFilters(A.BFormatSamplerate,
                            static_cast<uint8_t>(std::clamp(A.BFormatBandOverlapInPercent, 0, 255)),
                            WaveInput.BFormatOctFilters, A.BFormatAStop, A.BFormatAPass);
    auto& Shift = WaveInput.BFormatShiftStart;
    auto& LengthMinusOne = WaveInput.BFormatFilterLengthMinusOne;
    for (std::size_t j = 0; j < 9; ++j)
      LengthMinusOne[j] = static_cast<int32_t>(WaveInput.BFormatOctFilters[j].size()) - 1;
    Shift[0] = 0;
    for (std::size_t j = 1; j < 9; ++j)
      Shift[j] = static_cast<int32_t>(RoundHalfEven((LengthMinusOne[0] - LengthMinusOne[j]) / 2.0));
    WaveInput.MaxBFormatSamples = static_cast<int32_t>(RoundHalfEven(Span * A.BFormatSamplerate));
    WaveInput.BFormatSamplesArrayLength = WaveInput.MaxBFormatSamples + LengthMinusOne[0];
    for (auto& Channel : WaveInput.EnergySamplesBFormatArray)
      for (auto& Band : Channel)
        Band.assign(static_cast<std::size_t>(WaveInput.BFormatSamplesArrayLength), 0.0f);
  }
  RelReceiverPosition = Job.RelReceiverPosition;
  ApproxOneMetreAndOnePointSource = Job.ApproxOneMetreAndOnePointSource;
}

TPointRespObject::~TPointRespObject() = default;

TResponseOutcome TPointRespObject::Execute() {
  TParameterDerivation Derivation(*FJob.Definitions);
  auto Start = std::chrono::steady_clock::now();
  TResponseOutcome Outcome = DoAReceiver(Derivation, nullptr);
  if (Outcome.Derived() && !Cancelled()) FinishBooking();
  Timings.Calculation = SecondsSince(Start);
  if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
  if (!Outcome.Derived()) return Outcome;
  Start = std::chrono::steady_clock::now();
  TStagedFiles Files(FJob.RoomBaseName, FJob.JobNo);
  try {
    WriteResultFiles(Files, Derivation);
    if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
    WaveInput.FileNameOfKind = [&Files](TFiles Kind) { return Files.Name(Kind); };
    WritePointWaveResponses(WaveInput, FJob.Aural);
    if (Cancelled()) return {TResponseStatus::rsCancelled, ""};
    Files.Commit();
  } catch (const std::exception& E) {
    return {TResponseStatus::rsFailed, E.what()};
  }
  Timings.Files = SecondsSince(Start);
  BinauralRandomGenerator.reset();
  return Outcome;
}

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
      for (int b = 1; b <= 8; ++b) R[static_cast<std::size_t>(b - 1)] = Row[b];
      ParEx.FrequencyParameters.push_back(R);
    }
    ParEx.CrossParameters = P.CrossParameterResult;
    ParEx.BooleanParameters = P.BooleanParameterResult;
    WritePointResultFile(Files.Name(TFiles::ParEx), [&](TStream& F) { WriteParEx(F, ParEx); });
  }
  {
    TDecayRoses Roses;
    Roses.Azimuth = std::move(AzimuthRose);
    Roses.Elevation = std::move(ElevationRose);
    WritePointResultFile(Files.Name(TFiles::DecayRose),
                         [&](TStream& F) { WriteDecayRoses(F, Roses); });
  }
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

TSTRecord TPointRespObject::DeriveSTRecord(const TFreqArr& Before10, const TFreqArr& Before20,
                                           const TFreqArr& Before100, const TFreqArr& Before1000) {
  TSTRecord R;
  for (int b = 1; b <= 8; ++b) {
    const auto i = static_cast<std::size_t>(b - 1);
    const double E10 = Before10[b];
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

void TPointRespObject::AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction,
                                           int LastBand, int FirstBand) {
  TReceiverResponse::AddReflectionEnergy(Refl, Direction, LastBand, FirstBand);
  const double x = Direction.x, y = Direction.y, z = Direction.z;
  const int ih = RoseDegree(std::atan2(y, x));
  const int iv = RoseDegree(std::atan2(z, x));
  const double TimeReDirect = Refl.Time - ShortestSRTime;
  const int s = DecayRoseSlice(TimeReDirect);
  const double Horizontal = std::sqrt(x * x + y * y), Vertical = std::sqrt(x * x + z * z);
  for (int b = FirstBand; b <= LastBand; ++b) {
    AzimuthRose[TDecayRoses::Index(b, s, ih)] += static_cast<float>(Horizontal * Refl.Strength[b]);
    ElevationRose[TDecayRoses::Index(b, s, iv)] += static_cast<float>(Vertical * Refl.Strength[b]);
  }
  const double Bin = std::trunc(Refl.Time * 1000.0 / Run->ImpulseResponseResolution);
  if (Bin <= SumHistogramLength) {
    const auto i = static_cast<std::size_t>(std::max(0.0, Bin));
    for (int b = FirstBand; b <= LastBand; ++b) {
      const auto k = static_cast<std::size_t>(b - 1);
      XEnergyHistogram[k][i] += Refl.Strength[b] * x;
      YEnergyHistogram[k][i] += Refl.Strength[b] * y;
      ZEnergyHistogram[k][i] += Refl.Strength[b] * z;
    }
  }
  if (ApproxOneMetreAndOnePointSource) {
    // Each edge is blurred over +-10 %; the common factor 3 cancels in the ratios.
    const double t = TimeReDirect;
    auto Count = [t](double Edge) {
      return (t < Edge * 1.1 ? 1 : 0) + (t < Edge ? 1 : 0) + (t < Edge * 0.9 ? 1 : 0);
    };
    const int n1000 = Count(1.0), n100 = Count(0.1), n20 = Count(0.02), n10 = Count(0.01);
    for (int b = FirstBand; b <= LastBand; ++b) {
      const double S = Refl.Strength[b];
      EnergyBefore1000[b] += n1000 * S;
      EnergyBefore100[b] += n100 * S;
      EnergyBefore20[b] += n20 * S;
      EnergyBefore10[b] += n10 * S;
    }
  }
}

void TPointRespObject::AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection,
                                                  int LastBand, int FirstBand,
                                                  const TReflWallList& Walls, TArrivalKind Kind) {
  TReceiverResponse::AddReflectionFromDirection(Refl, TravelDirection, LastBand, FirstBand, Walls,
                                                Kind);
  const double Bin = RoundHalfEven(Refl.Time * 1000.0 / Run->ImpulseResponseResolution);
  if (Bin <= SumHistogramLength)
    ++ReflDensityHistogram[static_cast<std::size_t>(std::max(0.0, Bin))]
                          [static_cast<std::size_t>(Kind)];
  const TResponseSource* Source =
      SourceInJob >= 1 && static_cast<std::size_t>(SourceInJob) <= Run->Sources.size()
          ? &Run->Sources[static_cast<std::size_t>(SourceInJob - 1)]
          : nullptr;
  if (Kind == TArrivalKind::akImageSource) {
    auto& E = FullEarlyReflDataWithSourceAndDiffData;
    E.Refl = Refl;
    E.Walls.fill(0);
    const int n = std::min<int>({Refl.Order, MaxEarlyWalls, static_cast<int>(Walls.size()) - 1});
    for (int k = 0; k < n; ++k)
      E.Walls[static_cast<std::size_t>(k)] = Walls[static_cast<std::size_t>(k + 1)];
    E.DiffFactors = OutPutDiffFactor;
    E.UserSourceNum = Source != nullptr ? Source->UserNo : 0;
    EarlyReflsList.AddRefl(E);
  }
  if (!FJob.Aural.DoBinaural && !CalcBFormat) return;
  // The wave responses hear the source's spectrum flattened for auralisation.
  TReflData Scaled = Refl;
  if (Source != nullptr && Source->Spectrum != nullptr)
    for (int b = FirstBand; b <= LastBand; ++b)
      Scaled.Strength[b] = static_cast<float>(
          Scaled.Strength[b] * Source->Spectrum->AuralCompensationForNaturalSources[b]);
  if (FJob.Aural.DoBinaural) AddBinaural(Scaled, FirstBand, LastBand);
  if (CalcBFormat) AddBFormat(Scaled, FirstBand, LastBand);
}

void TPointRespObject::AddBinaural(const TReflData& Refl, int FirstBand, int LastBand) {
  const TReadFilteredHRTF& H = *FJob.HRTF;
  const int64_t n = RoundHalfEven(H.FilterBankInfo.SampleRate * static_cast<double>(Refl.Time));
  if (n < 0 || n >= MaxBinauralSamples) return;
  const double r = BinauralRandomGenerator->Next();
  // One random sign for every band of the arrival (0 in the rare case of r = 1/2 exactly).
  const double Sigma = -((2 * r - 1 > 0) - (2 * r - 1 < 0));
  Binaural->Add(n, Refl.Azimuth, Refl.Elevation, Sigma, Refl.Strength, FirstBand, LastBand);
}

void TPointRespObject::FinishBooking() {
  if (Binaural == nullptr) return;
  Binaural->Finish(WaveInput.SamplesArrLeftEar, WaveInput.SamplesArrRightEar);
  Timings.Binaural = Binaural->Seconds();
  Binaural.reset();
}

void TPointRespObject::AddBFormat(const TReflData& Refl, int FirstBand, int LastBand) {
  const int64_t n = RoundHalfEven(FJob.Aural.BFormatSamplerate * static_cast<double>(Refl.Time));
  if (n < 0 || n >= WaveInput.MaxBFormatSamples) return;
  const double ce = std::cos(Refl.Elevation);
  const std::array<double, 4> u = {1, ce * std::cos(Refl.Azimuth), ce * std::sin(Refl.Azimuth),
                                   std::sin(Refl.Elevation)};
  const auto i = static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < 4; ++k)
    for (int b = FirstBand; b <= LastBand; ++b)
      WaveInput.EnergySamplesBFormatArray[k][static_cast<std::size_t>(b - 1)][i] -=
          static_cast<float>(Refl.Strength[b] * u[k]);
}

}  // namespace telvo
