/*
 * Traces rays from one source and derives the decay curves, the reverberation times per octave
 * band and the distribution of free paths. Each slot keeps the energy, path lengths and losses of
 * its block in arrays of its own, and the callback in Run adds them to the totals. Energy is held
 * as changes from bin to bin, which SumUp turns into levels before BandDecay reads them. At the
 * end Run replaces the energies by decibels, shortens the histogram and then writes both files, so
 * this order matters.
 */
#include "calc/estimate/RTGlobal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MathHelpers.h"
#include "core/TextHelpers.h"
#include "room/WallTests.h"
#include "setup/FileKinds.h"
#include "sources/SendObj.h"

namespace telvo {

namespace {

// Marks a reverberation time whose level range the curve does not cover.
constexpr float Undefined = -std::numeric_limits<float>::infinity();
// The level in dB of the bins behind the last energy, where there is nothing to take a logarithm
// of.
constexpr float Floor = -999.0f;

double Seconds(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

}  // namespace

// Turns the energies in E into decibels in place. Attenuation is a power of ten per metre, below
// zero for a loss: -0.001 over 1000 m leaves a tenth. Bin 0 need not end at 0 dB, because the tail
// f is added after the reference a0 was taken, so callers measure from E[0].
void DecayCurve(std::vector<float>& E, float Attenuation, double ResolutionMs, double SoundSpeed) {
  const int32_t L = static_cast<int32_t>(E.size()) - 1;
  if (L < 0) return;
  const double MetresPerBin = ResolutionMs / 1000 * SoundSpeed;
  for (int32_t j = 0; j <= L; ++j)
    E[static_cast<std::size_t>(j)] = static_cast<float>(
        E[static_cast<std::size_t>(j)] * std::pow(10.0, Attenuation * j * MetresPerBin));
  int32_t i = L;
  while (i >= 0 && E[static_cast<std::size_t>(i)] == 0) --i;
  // A curve without any energy stays at the floor: both times are undefined.
  const long double a0 = i >= 1 ? 10 * std::log10(static_cast<long double>(E[0])) : 0.0L;
  for (int32_t j = i + 1; j <= L; ++j) E[static_cast<std::size_t>(j)] = Floor;
  if (i < 0) return;

  // The energy of an exponential continuation of the curve beyond bin i.
  int32_t h = static_cast<int32_t>(std::nearbyint(L * 0.25));
  while (h > L / 50.0 && 2 * h >= i) h /= 2;
  // The loop above leaves h above L / 50 only when 2 * h < i, which keeps both indices below
  // inside the curve. With L 1000 and i 400, h goes from 250 to 125; with i 30 it sinks to 15, not
  // above 20, and no tail is added.
  long double f = 0;
  if (h > L / 50.0) {
    // Near / Far is the decay over h bins. The terms that would follow Near at this ratio add up
    // to Near² / (Far - Near): Far 4 and Near 2 give 1 + 0.5 + 0.25 + ... = 2.
    const long double Near = E[static_cast<std::size_t>(i - h)];
    const long double Far = E[static_cast<std::size_t>(i - 2 * h)];
    // A curve that does not fall there has no continuation to add.
    if (Far > Near) f = Near * Near / (Far - Near);
  }
  for (int32_t j = 0; j <= i; ++j)
    E[static_cast<std::size_t>(j)] =
        static_cast<float>(10 * Log10OrFloorExt(f + E[static_cast<std::size_t>(j)]) - a0);
}

// The first bin more than dB below bin 0; the last bin is not tested. 0 means that there is none,
// which is unambiguous for a positive dB, as bin 0 cannot lie below itself.
int32_t FindDecayCrossing(const std::vector<float>& E, double dB) {
  const int32_t L = static_cast<int32_t>(E.size()) - 1;
  for (int32_t j = 0; j < L; ++j)
    if (E[static_cast<std::size_t>(j)] < E[0] - dB) return j;
  return 0;
}

// Merges neighbouring bins until the fullest holds more than half as many paths as there are bins,
// or one bin is left, then drops empty bins at the end. Length 8 with a largest count of 3 is
// halved (8 >= 6); if the largest is then 5, length 4 stays (4 < 10). Histogram must not be empty,
// and its entries from Length on are leftovers.
void CompressFreePathHistogram(std::vector<int32_t>& Histogram, int32_t& Length,
                               float& Resolution) {
  Length = std::clamp<int32_t>(Length, 1, static_cast<int32_t>(Histogram.size()));
  const auto Largest = [&] {
    return *std::max_element(Histogram.begin(), Histogram.begin() + Length);
  };
  // An empty histogram ends as one empty bin.
  for (int64_t m = Largest(); Length > 1 && Length >= 2 * m; m = Largest()) {
    Length /= 2;
    Resolution *= 2;
    // Merging in place works because bin k is written after bins 2k and 2k + 1 were read, and no
    // later step reads it.
    for (int32_t k = 0; k < Length; ++k)
      Histogram[static_cast<std::size_t>(k)] = Histogram[static_cast<std::size_t>(2 * k)] +
                                               Histogram[static_cast<std::size_t>(2 * k + 1)];
  }
  while (Length > 1 && Histogram[static_cast<std::size_t>(Length - 1)] == 0) --Length;
}

// ---- TRTGlobal -------------------------------------------------------------------------------

struct TRTGlobal::TSlot final : TRayBlockSlot {
  // Energy has one bin more than the curve, since a ray that fills the last bin L writes its
  // closing change at L + 1.
  TSlot(const TRTGlobal& AOwner, TAbstractSendObj* AEmitter)
      : Owner(AOwner),
        Room(*AOwner.Room),
        Emitter(AEmitter),
        ReflDirObj(Room.DiffusionMethod, Room.Geometry, Room.ReflectionWalls, Room.Scattering),
        L(AOwner.SumHistogramLength),
        Energy(static_cast<std::size_t>(L + 2) * 8),
        Histogram(HistogramEntries) {}

  // The sums belong to this block alone and start from zero. After a cancel the remaining rays
  // keep Started 0, just as if the emitter had given none.
  void TraceBlock(int64_t First, int32_t N, const std::atomic<bool>& Cancel) override {
    std::fill(Energy.begin(), Energy.end(), 0.0);
    std::fill(Histogram.begin(), Histogram.end(), 0);
    Started.assign(static_cast<std::size_t>(N), 0);
    Lost.assign(static_cast<std::size_t>(N), 0);
    FreePaths = 0;
    Path = 0;
    for (int32_t r = 0; r < N && !Cancel.load(std::memory_order_relaxed); ++r)
      TraceRay(First + r, static_cast<std::size_t>(r));
  }

  void TraceRay(int64_t Ray, std::size_t r) {
    TPt3D RayStart, RayDir;
    int32_t StartSurface = -1;  // the first search skips no wall all the same
    if (!StartEstimateRay(Emitter, ReflDirObj, static_cast<uint32_t>(Owner.FSource.UserNumber), Ray,
                          RayStart, RayDir, StartSurface))
      return;
    Started[r] = 1;
    TSFreqArr Strength;
    Strength.Fill(1.0f);
    const double MetresPerBin = Room.ImpulseResponseResolution / 1000.0 * Room.SoundSpeed;
    const double HistogramBin = Owner.MFPResolutionInMetres;
    const bool Angular = Room.AngularAbsorptionMethod == 1 || Room.AngularAbsorptionMethod == 2;
    double PathThisRay = 0;
    int32_t LastBucket = -1;
    int32_t Skip = -1;  // the first search skips no wall
    for (int32_t i = 0;; ++i) {
      TDoubleReflPath Hit;
      double d = 0;
      if (!Room.Geometry.FindNextWallHit(Skip, RayStart, RayDir, Hit, d) || Hit.EndSurface < 0) {
        // What the ray added before it was lost stays in the block's sums.
        Lost[r] = 1;
        return;
      }
      PathThisRay += d;
      if (i >= FirstCountedSegment && i <= LastCountedSegment) {
        ++FreePaths;
        Path += d;
        // A path too long for the histogram is counted in its last bin.
        const double Bin = std::floor(d / HistogramBin);
        ++Histogram[static_cast<std::size_t>(std::clamp(Bin, 0.0, HistogramEntries - 1.0))];
      }
      RayStart = Hit.EndPt;
      // The energy before this wall's loss fills the bins up to the arrival.
      const int32_t FirstBucket = LastBucket + 1;
      // With 0.344 m per bin, arrivals at 5 m and 9 m fall in bins 14 and 26, so the first segment
      // fills bins 0 to 14 and the second 15 to 26. A second arrival in the same bin has nothing
      // to fill. Once LastBucket is L, FirstBucket lies beyond it and later segments write
      // nothing.
      LastBucket =
          static_cast<int32_t>(std::min<double>(L, std::trunc(PathThisRay / MetresPerBin)));
      if (LastBucket >= FirstBucket)
        for (int b = 1; b <= 8; ++b) {
          // These two changes stand for the whole run of bins, however long the segment is.
          Energy[static_cast<std::size_t>(FirstBucket) * 8 + (b - 1)] += Strength[b];
          Energy[static_cast<std::size_t>(LastBucket + 1) * 8 + (b - 1)] -= Strength[b];
        }
      int32_t Wall = Hit.EndSurface;
      const TEstimateRoom::TWall& W = Room.Walls[static_cast<std::size_t>(Wall)];
      // A wall with MaterialRow 0 changes neither direction nor strength, so the ray flies
      // straight on.
      if (W.MaterialRow != 0) {
        double Cos = Hit.CosIncidence;
        TPt3D NewDir;
        bool Transmitted = false;
        ReflDirObj.FindReflectedDirection(Path, RayStart, d, RayDir, Cos, Wall, NewDir, Transmitted,
                                          true);
        // A transmitted ray keeps its strength. A reflected one is weakened by the angle-dependent
        // factor for methods 1 and 2, otherwise by 1 - Absorption, so 0.2 leaves 0.8.
        if (!Transmitted)
          for (int b = 1; b <= 8; ++b) {
            int32_t Side = 0;
            Strength[b] *= Angular ? GetFractionalWallFactor(Hit.EndSurface, b, Side, Cos)
                                   : 1 - W.Absorption[b];
          }
        RayDir = NewDir;
      }
      Skip = Wall;
      // The segment is already in the sums when the ray ends here. The order test lets two
      // segments more than the order pass: with order 2 the ray ends at i = 3, its fourth. The
      // negated length test also ends a ray whose path is not a number.
      if (W.MaterialRow == Room.AbsorbentMaterialRow || !(Owner.MaxPathLength > PathThisRay) ||
          Room.MaxReflectionOrder < i)
        return;
    }
  }

  const TRTGlobal& Owner;
  const TEstimateRoom& Room;
  TAbstractSendObj* Emitter;
  TReflDirObj ReflDirObj;
  int32_t L;
  // Per bin and band the change of the energy from the previous bin (summed up at the end).
  std::vector<double> Energy;
  std::vector<int32_t> Histogram;
  std::vector<uint8_t> Started, Lost;
  int64_t FreePaths = 0;
  double Path = 0;
};

// The lengths are set before the slots are made, because each slot sizes its arrays by
// SumHistogramLength. The slots keep a reference to this object and plain pointers to the emitters
// in FSource, so both must outlive their use.
TRTGlobal::TRTGlobal(std::shared_ptr<const TEstimateRoom> ARoom, int32_t RunningSource)
    : Room(std::move(ARoom)), SourceNo(RunningSource) {
  MaxLostRayFraction = Room->RayLossAllowed * 0.01f;
  MaxPathLength = Room->ImpulseResponseLength * 0.001 * Room->SoundSpeed;
  MFPHistogram.assign(HistogramEntries, 0);
  // The lower limit keeps the bin width above zero, as segment lengths are divided by it.
  MFPResolutionInMetres = std::max(Room->RoomDiagonal, 1e-3f) / StartHistogramLength;
  const double Resolution =
      Room->ImpulseResponseResolution > 0 ? Room->ImpulseResponseResolution : 1;
  SumHistogramLength =
      std::max(0, static_cast<int32_t>(std::nearbyint(Room->ImpulseResponseLength / Resolution)));
  RoomEnergy.assign(static_cast<std::size_t>(SumHistogramLength + 1) * 8, 0.0);
  FSource = TEstimateSource::FromSourceList(RunningSource, EstimateSlotCount());
  EstFileName = RoomFileNameOfKind(TFiles::Est, FSource.UserNumber);
  MfpFileName = RoomFileNameOfKind(TFiles::MFP, FSource.UserNumber);
  for (auto& E : FSource.Emitters) FSlots.push_back(std::make_unique<TSlot>(*this, E.get()));
}

TRTGlobal::~TRTGlobal() = default;

// Works on a copy of one band's column, so RoomEnergy stays as it is. The column must still hold
// energies, which ends when Run overwrites the band with decibels.
std::vector<float> TRTGlobal::BandDecay(int32_t Band) const {
  const std::size_t Bins = static_cast<std::size_t>(SumHistogramLength) + 1;
  std::vector<float> E(Bins);
  for (std::size_t j = 0; j < Bins; ++j)
    E[j] = static_cast<float>(RoomEnergy[j * 8 + static_cast<std::size_t>(Band - 1)]);
  DecayCurve(E, Room->AirAttenuation[Band], Room->ImpulseResponseResolution, Room->SoundSpeed);
  return E;
}

// Adds to LostRaysThisSource, NFreePaths, TotalPath and MFPHistogram without clearing them, so use
// an object for one run. Finished ends the trace after a block and keeps the results, whereas Quit
// returns before any time is derived or file written.
TEstimateOutcome TRTGlobal::Run(const std::atomic<bool>& Quit, const std::atomic<bool>& Finished,
                                const std::atomic<int32_t>& CurrentBand, const TProgress& Progress,
                                int64_t MaxRays) {
  if (!FSource.Known || !FSource.InsideRoom) {
    ErrorString = FSource.OutsideRoomText();
    return TEstimateOutcome::SourceOutside;
  }
  const std::size_t Bins = static_cast<std::size_t>(SumHistogramLength) + 1;
  // The bins' energies are kept as their changes from bin to bin until they are read.
  std::vector<double> Changes((Bins + 1) * 8, 0.0);
  // Starts from zero and leaves Changes alone, so it can run for each progress report and again at
  // the end.
  const auto SumUp = [&] {
    double Running[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t j = 0; j < Bins; ++j)
      for (std::size_t b = 0; b < 8; ++b) RoomEnergy[j * 8 + b] = Running[b] += Changes[j * 8 + b];
  };
  const double ResolutionMs = Room->ImpulseResponseResolution;
  const auto Start = std::chrono::steady_clock::now();
  auto LastTime = Start;
  int32_t RayNumber = 0;
  bool EmitterEmpty = false;
  MaxRays = std::clamp<int64_t>(MaxRays, 0, RayLimit);
  std::vector<TRayBlockSlot*> Slots;
  for (auto& S : FSlots) Slots.push_back(S.get());

  RunRayBlocks(Slots, RaysPerBlock, MaxRays, Quit, [&](TRayBlockSlot& Block) {
    const auto& S = static_cast<const TSlot&>(Block);
    const int32_t Before = RayNumber;
    for (std::size_t r = 0; r < S.Started.size(); ++r) {
      ++RayNumber;
      if (S.Started[r] == 0) {
        EmitterEmpty = true;
        return false;
      }
      if (S.Lost[r] != 0) {
        ++LostRaysThisSource;
        // The first hundred rays cannot stop the run. With a limit of 5 %, 6 lost among 101 rays
        // (5.9 %) stop it and 5 (4.95 %) do not.
        if (static_cast<double>(LostRaysThisSource) / RayNumber > MaxLostRayFraction &&
            RayNumber > 100) {
          TooManyRaysLost = true;
          return false;
        }
      }
    }
    // Reached only when all rays of the block started and the loss limit held; otherwise none of
    // the block's sums are added.
    for (std::size_t k = 0; k < Changes.size(); ++k) Changes[k] += S.Energy[k];
    for (std::size_t k = 0; k < MFPHistogram.size(); ++k) MFPHistogram[k] += S.Histogram[k];
    NFreePaths += S.FreePaths;
    TotalPath += S.Path;
    // The quotients differ when the block passed a multiple of RayTimeModFactor: with 1000, going
    // from 960 to 1024 gives 0 and 1.
    if (NFreePaths != 0 && RayNumber / RayTimeModFactor != Before / RayTimeModFactor) {
      const double Since = Seconds(LastTime);
      if (Since > 1 || Since < 0.5) {
        LastTime = std::chrono::steady_clock::now();
        const double All = Seconds(Start);
        // The average number of rays per second becomes the new interval, which brings reports
        // about once a second. A rate of 0 is not taken over, since the interval is a divisor.
        const double k = All > 0 ? std::nearbyint(RayNumber / All) : 0;
        if (k > 0) RayTimeModFactor = static_cast<int32_t>(std::min<double>(k, INT32_MAX));
      }
      if (Progress) {
        SumUp();
        const std::vector<float> Curve = BandDecay(std::clamp(CurrentBand.load(), 1, 8));
        const int32_t Span = FindDecayCrossing(Curve, 25) - FindDecayCrossing(Curve, 5);
        // In hundredths of a second: 20 dB over 400 bins of 1 ms take 0.4 s, and three times that
        // for 60 dB gives 120. -1 stands for a curve that does not fall far enough.
        const int32_t T20 =
            Span >= 1 ? static_cast<int16_t>(std::nearbyint(Span * 300 * ResolutionMs / 1000)) : -1;
        Progress(RayNumber, T20, Curve);
      }
    }
    return !Finished.load();
  });
  GlobalRTData.RayNumber = RayNumber;
  // Tested first, because rays left unstarted by a cancel would otherwise pass for an empty
  // emitter.
  if (Quit.load()) return TEstimateOutcome::Cancelled;
  if (TooManyRaysLost) {
    ErrorString = "More than " +
                  LostRayLimitText(Room->RayLossAllowed) +
                  " % rays lost, canceling calculation !";
    return TEstimateOutcome::TooManyRaysLost;
  }
  if (EmitterEmpty) return TEstimateOutcome::NoMoreRays;

  SumUp();
  for (int32_t b = 1; b <= 8; ++b) {
    const std::vector<float> E = BandDecay(b);
    const int32_t i5 = FindDecayCrossing(E, 5), i25 = FindDecayCrossing(E, 25),
                  i35 = FindDecayCrossing(E, 35);
    // A curve that does not fall by 25 dB has i25 = 0, so the difference is not positive and the
    // time is undefined. The factor 3 extends 20 dB to 60.
    GlobalRTData.GlobalRT20[b] =
        i25 - i5 >= 1 ? static_cast<float>((i25 - i5) * 3 * ResolutionMs / 1000) : Undefined;
    // 30 dB need only the factor 2: 600 bins of 1 ms give 1.2 s.
    GlobalRTData.GlobalRT30[b] =
        i35 - i5 >= 1 ? static_cast<float>((i35 - i5) * 2 * ResolutionMs / 1000) : Undefined;
    // The band now holds decibels relative to bin 0. BandDecay reads other columns for the bands
    // still to come, so they are not disturbed.
    for (std::size_t j = 0; j < Bins; ++j)
      RoomEnergy[j * 8 + static_cast<std::size_t>(b - 1)] = static_cast<double>(E[j]) - E[0];
  }
  GlobalRTData.MeanFreePath = NFreePaths > 0 ? TotalPath / static_cast<double>(NFreePaths) : 1e20;
  GlobalRTData.Volume = 0;
  // Has to precede WriteFiles, which stores the length and bin width left by this call.
  CompressFreePathHistogram(MFPHistogram, MFPHistogramLength, MFPResolutionInMetres);
  return WriteFiles() ? TEstimateOutcome::Finished : TEstimateOutcome::FileNotWritten;
}

// The header's fields end at byte 84, which GlobalRTDataSize must cover. After it come eight
// 4-byte levels per bin, the bands of one bin side by side.
bool TRTGlobal::WriteFiles() {
  const std::size_t Bins = static_cast<std::size_t>(SumHistogramLength) + 1;
  std::vector<uint8_t> Est(GlobalRTDataSize + Bins * 32);
  uint8_t* p = Est.data();
  PutLittleEndian(p, GlobalRTData.MeanFreePath);
  PutLittleEndian(p + 8, GlobalRTData.Volume);
  PutLittleEndian(p + 16, GlobalRTData.RayNumber);
  for (int b = 1; b <= 8; ++b) {
    PutLittleEndian(p + 20 + 4 * (b - 1), GlobalRTData.GlobalRT20[b]);
    PutLittleEndian(p + 52 + 4 * (b - 1), GlobalRTData.GlobalRT30[b]);
  }
  p += GlobalRTDataSize;
  for (std::size_t k = 0; k < Bins * 8; ++k, p += 4)
    PutLittleEndian(p, static_cast<float>(RoomEnergy[k]));

  std::vector<uint8_t> Mfp(8 + static_cast<std::size_t>(MFPHistogramLength) * 4);
  PutLittleEndian(Mfp.data(), MFPHistogramLength);
  PutLittleEndian(Mfp.data() + 4, MFPResolutionInMetres);
  for (int32_t k = 0; k < MFPHistogramLength; ++k)
    PutLittleEndian(Mfp.data() + 8 + 4 * k, MFPHistogram[static_cast<std::size_t>(k)]);

  // The histogram file is written only once the first file was replaced; if the second fails, the
  // new first one remains.
  return ReplaceFileAtomically(EstFileName, Est, ErrorString) == TReplaceFileResult::Replaced &&
         ReplaceFileAtomically(MfpFileName, Mfp, ErrorString) == TReplaceFileResult::Replaced;
}

}  // namespace telvo
