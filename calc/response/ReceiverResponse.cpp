/*
 * Collects the sound arriving at one receiver in eight octave-band energy histograms and derives
 * the room parameters from them. DoAReceiver drives it: Prepare resets the state and finds the
 * first arrival time and the receiver's frame, RunAllSources has each source book its arrivals,
 * and Derive turns the histograms into curves and results. An arrival passes through
 * AddReflectionFromDirection, which rotates its direction into the receiver's frame, to the
 * booking. The booking needs FDerivation, which is set only while DoAReceiver runs.
 * SumEnergyHistogram holds linear energy until Derive overwrites it with decay levels, so whatever
 * needs the energies must read them before that.
 */
#include "calc/response/ReceiverResponse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <typeinfo>

#include "calc/SpeechIntelligibility.h"
#include "calc/trace/RayTracer.h"
#include "core/MathHelpers.h"
#include "parameters/ParameterDerivation.h"
#include "sources/Sourcedf.h"

namespace telvo {

TReceiverResponse::TReceiverResponse(std::shared_ptr<const TResponseRun> ARun,
                                     int32_t ARelPointOfInterestNo)
    : RelPointOfInterestNo(ARelPointOfInterestNo), Run(std::move(ARun)) {
  if (Run == nullptr) throw std::invalid_argument("A receiver response needs a run.");
  SumHistogramLength = HistogramLastBin(Run->ImpulseResponseLength, Run->ImpulseResponseResolution);
  SumHistogramLengthPlusOne = SumHistogramLength + 1;
  // Turns seconds into bins: a resolution of 1 ms gives 1000 bins per second, 10 ms gives 100.
  BinsPerSecond = 1000.0 / Run->ImpulseResponseResolution;
  for (int b = 0; b < 8; ++b) {
    SumEnergyHistogram[static_cast<std::size_t>(b)].assign(
        static_cast<std::size_t>(SumHistogramLengthPlusOne), 0.0f);
    // Band 1 has just been sized and zeroed, so copying it gives the other histograms the same
    // length and zeros.
    Log10EnergyHistogram[static_cast<std::size_t>(b)] = SumEnergyHistogram[0];
    CorrectedEnergyHistogram[static_cast<std::size_t>(b)] = SumEnergyHistogram[0];
  }
  if (RelPointOfInterestNo > 0)
    for (const auto& [UserNo, Position] : Run->SourcePositions)
      if (UserNo == RelPointOfInterestNo) RelPointOfInterest = Position;
  FirstEarly = std::numeric_limits<double>::infinity();
}

TReceiverResponse::~TReceiverResponse() = default;

// A real change replaces the curves of all bands with zeros at the current length, so none
// computed under the other setting remains. Before the first derivation that length is 0 and the
// curves become empty.
void TReceiverResponse::SetDoDietschCurves(bool Value) {
  if (Value == FDoDietschCurves) return;
  FDoDietschCurves = Value;
  for (TDynSignalArr& C : DietschCurves)
    C.assign(static_cast<std::size_t>(std::max(DietschArrayLength, 0)), 0.0f);
}

void TReceiverResponse::AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction,
                                            int LastBand, int FirstBand) {
  BookEnergy(Refl, Direction, LastBand, FirstBand);
}

// Adds one arrival to the histograms, the source's energies and the derivation, for the 1-based
// bands FirstBand to LastBand inclusive. The derivation gets the time since the first possible
// arrival, while the histograms count from the emission.
void TReceiverResponse::BookEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand,
                                   int FirstBand) {
  // The histogram first: its bin is the one likely to miss the cache, and the rest of the
  // booking goes on while it is fetched.
  const double t = Refl.Time * BinsPerSecond;
  // Tested before the cast, because a value outside the range of the unsigned type must not be
  // converted. With last bin 999 at 1 ms, 999.9 goes to bin 999 and 1000 is dropped. A dropped
  // arrival still counts in the source energies and the derivation below.
  if (t >= 0 && t < SumHistogramLength + 1.0) {
    const auto Bin = static_cast<std::size_t>(t);
    for (int b = FirstBand; b <= LastBand; ++b)
      SumEnergyHistogram[static_cast<std::size_t>(b - 1)][Bin] += Refl.Strength[b];
  }
  BookSourceEnergy(Refl, LastBand, FirstBand);
  FDerivation->AddEnergy(Refl.Strength, static_cast<float>(Refl.Time - ShortestSRTime), Direction,
                         FirstBand, LastBand);
}

void TReceiverResponse::AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection,
                                                   int LastBand, int FirstBand,
                                                   const TReflWallList& /*Walls*/,
                                                   TArrivalKind Kind) {
  // Reversed, the vector points to where the sound comes from. For a receiver facing -x, sound
  // travelling along +x becomes (1, 0, 0) in its frame: straight ahead.
  const TPt3D v = -TravelDirection;
  const auto& M = ReceiverTransform;
  TPt3D r(M[0] * v.x + M[1] * v.y + M[2] * v.z, M[3] * v.x + M[4] * v.y + M[5] * v.z,
          M[6] * v.x + M[7] * v.y + M[8] * v.z);
  // Only late rays count here; Derive divides this number by the response length for the
  // reflection density.
  if (Kind == TArrivalKind::akLateRay) ++TotalNumberOfReceivedReflections;
  // As NormalizeInPlace, without the call.
  const double Length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // A zero vector stays zero instead of being divided by its length.
  if (Length > 0) r = r * (1.0 / Length);
  // The angles are filled in before the booking, so that an override of AddReflectionEnergy finds
  // them in Refl.
  if (ArrivalAngles) VectorToAngles(r, Refl.Azimuth, Refl.Elevation);
  if (PlainBooking)
    BookEnergy(Refl, r, LastBand, FirstBand);
  else
    AddReflectionEnergy(Refl, r, LastBand, FirstBand);
}

// Returns false before changing anything when the receiver lies on or outside the room's box.
// Otherwise it clears the results of an earlier calculation, so the sources must be run after it.
bool TReceiverResponse::Prepare() {
  const TPt3D& P = RelReceiverPosition;
  const TPt3D& X = Run->RoomExtent;
  // Written as a negated test so that a coordinate that is not a number is refused as well.
  if (!(P.x > 0 && P.y > 0 && P.z > 0 && P.x < X.x && P.y < X.y && P.z < X.z)) return false;
  TotalNumberOfReceivedReflections = 0;
  TotalRays = 0;
  for (int b = 0; b < 8; ++b) {
    const auto u = static_cast<std::size_t>(b);
    std::fill(SumEnergyHistogram[u].begin(), SumEnergyHistogram[u].end(), 0.0f);
    std::fill(Log10EnergyHistogram[u].begin(), Log10EnergyHistogram[u].end(), 0.0f);
    std::fill(CorrectedEnergyHistogram[u].begin(), CorrectedEnergyHistogram[u].end(), 0.0f);
  }
  DirectSoundFound = DiffractedSoundFound = false;
  TruncatedTailCorrectableForAllBands = true;
  // Start values that DoAReceiver recognises: if both are still in place after the sources have
  // run, nothing arrived.
  LastEarly = -1000;
  FirstLate = 1000;
  FirstEarly = std::numeric_limits<double>::infinity();
  DiffractionLines.clear();

  // The earliest possible arrival: a clear way beats a blocked one, then the earlier wins.
  const TRayGeometry& G = Run->Room->Geometry;
  double BestClear = 1e20, BestBlocked = std::numeric_limits<double>::max();
  for (const TResponseSource& S : Run->Sources) {
    bool Clear = false;
    double Dist = 0;
    if (S.PointSource || S.Object == nullptr) {
      TPt3D V;
      Clear = G.IsPointVisible(-1, S.Position, P, Dist, V);
    } else {
      Dist = S.Object->DistanceToSource(P, Clear, &G);
    }
    const double t = Dist / Run->SoundSpeed + S.Delay;
    // A source without a finite distance has no say in the first arrival time.
    if (!std::isfinite(t)) continue;
    if (Clear && t < BestClear) {
      BestClear = t;
      // With the direct sound excluded, the clear path still sets the first arrival time; only the
      // flag stays false.
      DirectSoundFound = !ExcludeDirectSound;
    } else if (!Clear) {
      BestBlocked = std::min(BestBlocked, t);
    }
  }
  // A clear path at 0.10 s wins over a blocked one at 0.05 s. A blocked time is used only when no
  // source is in clear view, and 0 when there is no usable source.
  ShortestSRTime = BestClear < 1e20
                       ? BestClear
                       : (BestBlocked < std::numeric_limits<double>::max() ? BestBlocked : 0.0);
  ShortestSRTime -= Run->MinSourceDelay;  // arrival times count from the earliest source's start

  // The receiver's frame: it faces its point of interest, or -x.
  const TPt3D d = RelPointOfInterestNo > 0 ? RelPointOfInterest - P : TPt3D(-1, 0, 0);
  double Phi, Theta;
  // With hardly any x component the angle comes from the sign of y alone, and is 0 when the point
  // faced is straight above or below.
  if (std::fabs(d.x) >= 1e-5)
    Phi = std::atan2(d.y, d.x);
  else
    Phi = d.y > 1e-5 ? std::numbers::pi / 2 : (d.y >= -1e-5 ? 0.0 : -std::numbers::pi / 2);
  if (std::fabs(d.z) < 1e-5) {
    Theta = 0;
  } else {
    const double h = std::sqrt(static_cast<float>(d.x * d.x + d.y * d.y));
    Theta = std::fabs(h) < 1e-5 ? (d.z > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2)
                                : std::atan2(d.z, h);
  }
  const double ct = std::cos(Theta), st = std::sin(Theta), cp = std::cos(Phi), sp = std::sin(Phi);
  // The rows are the receiver's axes in room coordinates: the direction it faces, the horizontal
  // one to its left and the one upwards. They are orthogonal unit vectors, so the rotation keeps
  // lengths.
  ReceiverTransform = {ct * cp, ct * sp, st, -sp, cp, 0, -st * cp, -st * sp, ct};
  return true;
}

void TReceiverResponse::RunAllSources() {
  SourceInJob = 0;
  SourceEnergy = nullptr;
  // Nothing overrides the booking: BookArrivals and AddReflectionFromDirection call the base
  // class's own without a virtual call.
  PlainBooking = typeid(*this) == typeid(TReceiverResponse);
  for (const TResponseSource& S : Run->Sources) {
    // Leaves the remaining sources out; DoAReceiver reads the same flag again and reports the
    // cancel.
    if (PtrUserQuit != nullptr && PtrUserQuit->load()) return;
    if (OnSourceStarted) OnSourceStarted(S.ItemNo);
    ++SourceInJob;
    // Stays null when the caller gave no array or one with too few entries, and BookSourceEnergy
    // then does nothing.
    SourceEnergy = PtrSourceEnergyArray != nullptr &&
                           static_cast<std::size_t>(SourceInJob) <= PtrSourceEnergyArray->size()
                       ? &(*PtrSourceEnergyArray)[static_cast<std::size_t>(SourceInJob - 1)]
                       : nullptr;
    RunSource(S);
  }
}

// Runs the whole calculation and reports how it ended; a standard exception from any step becomes
// rsFailed with its text. The status keeps its initial rsDerived only when Derive returns
// normally.
TResponseOutcome TReceiverResponse::DoAReceiver(TParameterDerivation& Derivation,
                                                TSourceEnergyArray* APtrSourceEnergyArray) {
  PtrSourceEnergyArray = APtrSourceEnergyArray;
  FDerivation = &Derivation;
  TResponseOutcome Outcome;
  try {
    if (!Prepare()) {
      Outcome = {TResponseStatus::rsOutsideRoom, "The receiver is not inside the room."};
    } else {
      Derivation.AllocForCalc();
      RunAllSources();
      ArrivalsBooked();
      // Tested before deriving, so that the incomplete histograms of a cancelled run give no
      // parameters.
      if (PtrUserQuit != nullptr && PtrUserQuit->load()) {
        Outcome = {TResponseStatus::rsCancelled, ""};
      } else if (LastEarly <= -1000 && FirstLate >= 1000) {
        Outcome = {TResponseStatus::rsNothingArrived, "No sound reached the receiver."};
      } else {
        Derive();
      }
    }
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
  }
  IndexSPL = Derivation.IndexSPL;
  // Cleared on every outcome reported here, because the derivation belongs to the caller and may
  // not outlive this call.
  FDerivation = nullptr;
  return Outcome;
}

// The order of the steps matters: modulation transfer, the corrected curves and the Dietsch echo
// all read linear energy, so they come before the loop that integrates SumEnergyHistogram in
// place.
void TReceiverResponse::Derive() {
  TParameterDerivation& D = *FDerivation;
  const float Step = Run->ImpulseResponseResolution / 1000.0f;
  const int N = SumHistogramLength;
  for (int b = 1; b <= 8; ++b) {
    const TDynSignalArr& H = SumEnergyHistogram[static_cast<std::size_t>(b - 1)];
    // Searches from the end for the last bin holding energy; the backward integrations start
    // there.
    for (int j = N; j >= 0; --j)
      if (!(H[static_cast<std::size_t>(j)] <= 0)) {
        Last[static_cast<std::size_t>(b - 1)] = j;
        break;
      }
  }
  TModulationTable MTF{};
  for (int b = 2; b <= 8; ++b) {
    float Level = 0;
    CalcModulationTransfer(SumEnergyHistogram[static_cast<std::size_t>(b - 1)], N, b, Step, MTF,
                           Level);
  }
  TFreqArr MissingEnergy{};
  for (int b = 1; b <= 8; ++b) {
    const auto u = static_cast<std::size_t>(b - 1);
    TDynSignalArr& H = SumEnergyHistogram[u];
    for (int j = 0; j <= N; ++j)
      Log10EnergyHistogram[u][static_cast<std::size_t>(j)] =
          static_cast<float>(10 * Log10OrFloor(H[static_cast<std::size_t>(j)]));
    TDynSignalArr& C = CorrectedEnergyHistogram[u];
    std::fill(C.begin(), C.end(), 0.0f);
    const int L = std::clamp(Last[u], 0, N);
    std::copy(H.begin(), H.begin() + L + 1, C.begin());
    // The decay must last longer than sound needs to cross the room's diagonal: 100 steps of 1 ms
    // at 343 m/s are 34.3 m, enough for a diagonal of 30 m.
    const bool LongEnough = Step * L * Run->SoundSpeed > Run->RoomDiagonal;
    bool Correctable = true;
    double Missing = 0;
    BackwardIntegrateDecay(L, N, 1, C, LongEnough, 0, 0, Correctable, Missing);
    MissingEnergy[b] = Missing;
    for (float& v : C) v = static_cast<float>(10 * Log10OrFloor(v));
    // A single band that cannot be corrected clears the flag for the whole receiver.
    if (!Correctable) TruncatedTailCorrectableForAllBands = false;
  }
  if (D.IndexDietsch >= 0) {
    for (int b = 1; b <= 8; ++b) {
      float StepInSeconds = DietschStepInSeconds;
      int Length = DietschArrayLength;
      const float V =
          CalcDietschEcho(SumEnergyHistogram[static_cast<std::size_t>(b - 1)], StepInSeconds,
                          Length, DietschCurves[static_cast<std::size_t>(b - 1)], FDoDietschCurves,
                          Step, static_cast<float>(ShortestSRTime));
      D.ParserResults().FreqParameterResult[static_cast<std::size_t>(D.IndexDietsch)][b] = V;
      // The same step and length for every band; the curves' readers need them.
      DietschStepInSeconds = StepInSeconds;
      DietschArrayLength = Length;
    }
  }
  for (int b = 1; b <= 8; ++b) {
    const auto u = static_cast<std::size_t>(b - 1);
    TDynSignalArr& H = SumEnergyHistogram[u];
    // Each bin becomes the energy from it to the end, without a correction for the cut tail: 4, 2,
    // 1 becomes 7, 3, 1. The last filled bin already is its own sum, so the loop starts one before
    // it.
    for (int j = std::clamp(Last[u], 0, N) - 1; j >= 0; --j)
      H[static_cast<std::size_t>(j)] += H[static_cast<std::size_t>(j) + 1];
    for (float& v : H) v = static_cast<float>(10 * Log10OrFloor(v));
  }
  // The bin of the first possible arrival, where the regression starts: 0.05 s at 2 ms per bin is
  // bin 25.
  const int Start = static_cast<int>(ShortestSRTime * 1000 / Run->ImpulseResponseResolution);
  for (const TResponseRun::TDecayParameter& P : Run->DecayParameters)
    for (int b = 1; b <= 8; ++b) {
      float NonLinearity = 0, T = 0;
      CalcDecayRegression(CorrectedEnergyHistogram[static_cast<std::size_t>(b - 1)], Start, N,
                          NonLinearity, T, Step, P.Level1, P.Level2);
      D.InsertReverberationValue(P.Index, b, T, NonLinearity);
    }
  TSFreqArr ResponseLength{};
  ResponseLength.Fill(static_cast<float>(Run->ImpulseResponseLength / 1000.0));
  for (int b = 1; b <= 8; ++b)
    D.DeriveParameters(MissingEnergy, Run->BackgroundNoise, ResponseLength, Step,
                       static_cast<float>(ShortestSRTime), b, Run->SourceIsOmni,
                       Run->PowerThisSource);
  TParserResults& Res = D.ParserResults();
  auto Row = [&](int Index) { return D.FreqSlot(Index); };
  auto Cross = [&](int Index) { return D.CrossSlot(Index); };
  const TSFreqArr* SPL = Row(D.IndexSPL);
  const TSFreqArr* T30 = Row(D.IndexT30);
  // The speech indices need both the level and T30 rows; without either they are left as they are.
  if (SPL != nullptr && T30 != nullptr) {
    TSTIOutputs Out;
    Out.STI = Cross(D.IndexSTI);
    Out.STIFemale = Cross(D.IndexSTIFemale);
    Out.STIMale = Cross(D.IndexSTIMale);
    Out.STIPA = Cross(D.IndexSTIPA);
    Out.RASTI = Cross(D.IndexRASTI);
    Out.STIexp = Cross(D.IndexSTIexp);
    Out.MTINoMasking = Row(D.IndexMTInoMasking);
    Out.MTIMasking = Row(D.IndexMTIMasking);
    CalcSTIFromMTF(MTF, *SPL, *T30, Run->BackgroundNoise, Out);
  }
  // FirstEarly stays infinite when no image source arrived, and the parameter is then not written.
  if (float* A = Cross(D.IndexArrivalDirect); A != nullptr && std::isfinite(FirstEarly))
    *A = static_cast<float>(FirstEarly * 1000);
  // Late arrivals per millisecond: 5000 in a response of 2000 ms give 2.5.
  if (float* R = Cross(D.IndexReflectionDensity); R != nullptr)
    *R = static_cast<float>(TotalNumberOfReceivedReflections) /
         static_cast<float>(Run->ImpulseResponseLength);
  auto SetBool = [&](int Index, bool Value) {
    // A parameter with a negative index or one beyond the results is passed over.
    if (Index >= 0 && static_cast<std::size_t>(Index) < Res.BooleanParameterResult.size())
      Res.BooleanParameterResult[static_cast<std::size_t>(Index)] = Value;
  };
  SetBool(D.IndexDirectSoundFound, DirectSoundFound);
  SetBool(D.IndexDiffractedSoundFound, DiffractedSoundFound);
  SetBool(D.IndexDecayCorrectionForAllBands, TruncatedTailCorrectableForAllBands);
  D.DeriveCrossParameters();
}

}  // namespace telvo
