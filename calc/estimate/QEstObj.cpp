/*
 * Traces random rays through the room, counts the hits on both sides of each wall and derives six
 * reverberation times per band from the counts. The slots trace blocks side by side, each into its
 * own buffers; AddRay then adds the rays to the shared tallies one at a time in ray order, so the
 * tallies need no lock. At intervals Check recomputes the times from all hits so far and decides
 * whether the run may end. A finished run stores the hit counts, mean free path, volume and ray
 * number, but not the times: after ReadQuickFile they have to be computed again with
 * ComputeQuickRT.
 */
#include "calc/estimate/QEstObj.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/TextHelpers.h"
#include "setup/FileKinds.h"
#include "sources/SendObj.h"

namespace telvo {

namespace {

// Marks a band without a time. It differs from 0, which stands for a mean absorption of 1 or more.
constexpr float Undefined = -std::numeric_limits<float>::infinity();

// The steady clock keeps the measured intervals right when the system time is changed during a
// run.
int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double SecondsSince(int64_t Ticks) { return static_cast<double>(NowTicks() - Ticks) * 1e-6; }

// Arrivals with a positive cosine, or one that is not a number, count on the front.
bool IsFront(double Cos) { return Cos > 0 || std::isnan(Cos); }

// The product of (-ln(1 - a_axis)) ^ (S_axis / S) over the three axes.
double AxisProduct(const double (&Alpha)[3], const double (&Exponent)[3]) {
  double P = 1;
  for (int k = 0; k < 3; ++k) P *= std::pow(-std::log(1 - Alpha[k]), Exponent[k]);
  return P;
}

}  // namespace

// The number of sides of a wall that count as exposed. A side with very few hits against the other
// is ignored, so stray rays do not double the wall's area: 500 to 1 gives 2, 1000 to 1 gives 1.
int32_t HitExposure(int32_t Front, int32_t Back) {
  if (Front <= 0 && Back <= 0) return 0;
  if (Front <= 0 || Back <= 0) return 1;
  const float Ratio = static_cast<float>(Front) / static_cast<float>(Back);
  return Ratio > 0.001f && Ratio < 1000.0f ? 2 : 1;
}

void ApplyAirAbsorptionToRT(const TEstimateRoom& Room, TSFreqArr& T) {
  for (int b = 1; b <= 8; ++b) {
    const double t = T[b];
    // Undefined bands and times up to 0.01 s stay as they are; a value that is not a number goes
    // through and stays one.
    if (t == Undefined || !(t > 0.01 || std::isnan(t))) continue;
    // The attenuation is a power of ten per metre, negative for a loss. Times -10 it is dB per
    // metre, and 4.343 dB correspond to a factor e in energy.
    const double m = -10.0 * Room.AirAttenuation[b] / 4.343;
    // Decay rates add up, not times. With m = 0.001 per metre, 343 m/s and t = 2 s the sum is
    // 0.0249 + 0.5, which gives 1.91 s.
    T[b] = static_cast<float>(1 / (m * Room.SoundSpeed / 13.8 + 1 / t));
  }
}

void ComputeQuickRT(const TEstimateRoom& Room, const TLongWallArr& HitsOnWall,
                    TQuickRTResult& Result, TSFreqArr& MeanHitAbsorption, double Volume,
                    TSFreqArr* ArauPuchadesProducts) {
  const std::size_t Count = std::min(HitsOnWall.size(), Room.Walls.size());
  double H = 0, HAxis[3] = {0, 0, 0}, S = 0, SAxis[3] = {0, 0, 0};
  for (std::size_t w = 0; w < Count; ++w) {
    const TEstimateRoom::TWall& W = Room.Walls[w];
    if (!W.HasMaterial) continue;
    const double h = static_cast<double>(HitsOnWall[w].Front) + HitsOnWall[w].Back;
    // A wall of 10 m² with transparency 0.2 counts as 8 m² when hit from one side and as 16 m²
    // when hit from both.
    const double s = HitExposure(HitsOnWall[w].Front, HitsOnWall[w].Back) *
                     static_cast<double>(W.Area) * (1 - static_cast<double>(W.Transparency));
    const double n[3] = {W.AbsNormal.x, W.AbsNormal.y, W.AbsNormal.z};
    H += h;
    S += s;
    for (int k = 0; k < 3; ++k) {
      HAxis[k] += h * n[k];
      SAxis[k] += s * n[k];
    }
  }
  // The hit-weighted means divide by these sums. Without hits, or with an axis that no hit wall
  // faces, Result and MeanHitAbsorption keep what they held before the call.
  if (H == 0 || HAxis[0] == 0 || HAxis[1] == 0 || HAxis[2] == 0) return;

  const double c = Room.SoundSpeed;
  const double P = 55.2 * Volume;
  // The share of the exposed area facing each axis. The three add up to 1 when all exposed walls
  // are parallel to the axes, and to more with oblique walls.
  const double Exponent[3] = {SAxis[0] / S, SAxis[1] / S, SAxis[2] / S};
  // Starting from a copy carries over the mean free path, volume and ray number, which are not
  // computed here.
  TQuickRTResult R = Result;
  for (int b = 1; b <= 8; ++b) {
    double SumS = 0, SumSAxis[3] = {0, 0, 0}, SumH = 0, SumHAxis[3] = {0, 0, 0};
    for (std::size_t w = 0; w < Count; ++w) {
      const TEstimateRoom::TWall& W = Room.Walls[w];
      if (!W.HasMaterial) continue;
      const double a = W.Absorption[b];
      const double h = static_cast<double>(HitsOnWall[w].Front) + HitsOnWall[w].Back;
      const double s = HitExposure(HitsOnWall[w].Front, HitsOnWall[w].Back) *
                       static_cast<double>(W.Area) * a * (1 - static_cast<double>(W.Transparency));
      const double n[3] = {W.AbsNormal.x, W.AbsNormal.y, W.AbsNormal.z};
      SumS += s;
      SumH += h * a;
      for (int k = 0; k < 3; ++k) {
        SumSAxis[k] += s * n[k];
        SumHAxis[k] += h * a * n[k];
      }
    }
    // This mean is weighted by exposed area, aH below by hits. Walls of 30 m² at 0.1 and 10 m² at
    // 0.5 give 8 / 40 = 0.2; with 10 and 30 hits on them the hit mean is 16 / 40 = 0.4.
    const double aS = S > 0 ? SumS / S : SumS;
    double aAxis[3], aHAxis[3];
    for (int k = 0; k < 3; ++k) {
      aAxis[k] = SAxis[k] > 0 ? SumSAxis[k] / SAxis[k] : SumSAxis[k];
      aHAxis[k] = SumHAxis[k] / HAxis[k];
    }
    const double aH = SumH / H;
    MeanHitAbsorption[b] = static_cast<float>(aH);

    // At a mean of 1 or more the logarithm has no finite value, so the time is set to 0 outright.
    if (aS >= 1) {
      R.TEyr[b] = 0;
    } else {
      const double Q = -std::log(1 - aS);
      // For 200 m³, 210 m² and a mean of 0.2, Q is 0.223 and the time 11040 / (0.223 * 343 * 210),
      // about 0.69 s before air absorption.
      R.TEyr[b] = Q >= 1e9 ? 0.0f : (Q == 0 ? Undefined : static_cast<float>(P / (Q * c * S)));
    }

    if (aH >= 1)
      R.ModTEyr[b] = 0;
    else if (aH >= 1e-5)
      R.ModTEyr[b] = static_cast<float>(-(P / S) / (std::log(1 - aH) * c));
    else
      R.ModTEyr[b] = Undefined;

    if (aAxis[0] >= 1 || aAxis[1] >= 1 || aAxis[2] >= 1) {
      R.TArauPuchades[b] = 0;
    } else {
      // An axis whose walls absorb nothing brings a factor 0, so the whole product is 0 and the
      // band gets no time, however much the other axes absorb.
      const double Pi = AxisProduct(aAxis, Exponent);
      if (ArauPuchadesProducts != nullptr) (*ArauPuchadesProducts)[b] = static_cast<float>(Pi);
      R.TArauPuchades[b] = Pi > 0 ? static_cast<float>(P / (Pi * c * S)) : Undefined;
    }

    if (aHAxis[0] >= 1 || aHAxis[1] >= 1 || aHAxis[2] >= 1) {
      R.ModTArauPuchades[b] = 0;
    } else {
      const double Pi = AxisProduct(aHAxis, Exponent);
      R.ModTArauPuchades[b] =
          Pi > 0 || std::isnan(Pi) ? static_cast<float>((P / S) / (Pi * c)) : Undefined;
    }

    // A band in which no exposed (or no hit) wall absorbs has no time, even when the room's
    // mean absorption of the band is not zero.
    if (Room.MeanAbsorptionCoefficients[b] != 0) {
      R.TSab[b] = aS != 0 ? static_cast<float>(P / (c * S * aS)) : Undefined;
      R.ModTSab[b] = aH != 0 ? static_cast<float>((P / S) / (c * aH)) : Undefined;
    } else {
      R.TSab[b] = Undefined;
      R.ModTSab[b] = Undefined;
    }
  }
  // Air absorption comes last and once: applied again to the same times, it would be added a
  // second time.
  for (TSFreqArr* T :
       {&R.TSab, &R.TEyr, &R.ModTSab, &R.ModTEyr, &R.TArauPuchades, &R.ModTArauPuchades})
    ApplyAirAbsorptionToRT(Room, *T);
  Result = R;
}

// ---- the .Quick file -------------------------------------------------------------------------

namespace {
// Two doubles and a 32-bit integer follow the walls, so a room of 6 walls makes a file of 6 * 8 +
// 20 = 68 bytes.
constexpr std::size_t QuickTailSize = 8 + 8 + 4;
}  // namespace

std::string QuickFileName(int32_t SourceUserNumber) {
  return RoomFileNameOfKind(TFiles::QRv, SourceUserNumber);
}

bool WriteQuickFile(const std::string& FileName, const TLongWallArr& HitsOnWall,
                    const TQuickRTResult& Result, std::string& Error) {
  std::vector<uint8_t> Bytes(HitsOnWall.size() * 8 + QuickTailSize);
  uint8_t* p = Bytes.data();
  for (const THit& H : HitsOnWall) {
    // The back count precedes the front count; ReadQuickFile relies on the same order.
    PutLittleEndian(p, H.Back);
    PutLittleEndian(p + 4, H.Front);
    p += 8;
  }
  PutLittleEndian(p, Result.MeanFreePath);
  PutLittleEndian(p + 8, Result.EstimatedRoomVolume);
  PutLittleEndian(p + 16, Result.RayNumber);
  return ReplaceFileAtomically(FileName, Bytes, Error) == TReplaceFileResult::Replaced;
}

bool ReadQuickFile(const std::string& FileName, int32_t WallCount, TLongWallArr& HitsOnWall,
                   TQuickRTResult& Result, std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + FileName;
    return false;
  }
  const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                   std::istreambuf_iterator<char>());
  const std::size_t Walls = static_cast<std::size_t>(std::max(0, WallCount));
  // The file carries no wall count, so its exact size is the one sign that it fits the room.
  if (Bytes.size() != Walls * 8 + QuickTailSize) {
    Error = FileName + " does not belong to a room of " + std::to_string(Walls) + " surfaces";
    return false;
  }
  // Counts go into a local array first, so a refused file leaves the caller's counts and result
  // untouched.
  TLongWallArr Hits(Walls);
  const uint8_t* p = Bytes.data();
  for (THit& H : Hits) {
    H.Back = std::max(0, GetLittleEndian<int32_t>(p));
    H.Front = std::max(0, GetLittleEndian<int32_t>(p + 4));
    p += 8;
  }
  const double MeanFreePath = GetLittleEndian<double>(p);
  const double Volume = GetLittleEndian<double>(p + 8);
  const int32_t Rays = GetLittleEndian<int32_t>(p + 16);
  // The times are derived from these again: a damaged value is refused, not shown.
  if (!std::isfinite(MeanFreePath) || !std::isfinite(Volume) || Rays < 0) {
    Error = FileName + " holds a mean free path, volume or ray count that is not a number of its kind";
    return false;
  }
  HitsOnWall = std::move(Hits);
  Result.MeanFreePath = MeanFreePath;
  Result.EstimatedRoomVolume = Volume;
  Result.RayNumber = Rays;
  return true;
}

// ---- TQuickEst -------------------------------------------------------------------------------

// One hit count change of a ray: +1 at an arrival, -1 on the far side after a transmission.
struct THitChange {
  int32_t Wall;
  bool Front;
  int8_t Delta;
};

struct TQuickEst::TRayResult {
  bool Started = false;  // the emitter gave the ray
  bool Lost = false;
  int32_t FreePaths = 0;
  double SumFreePath = 0;  // with the jumps through double walls
  double SumSqPath = 0;
  // The ray's stretch of the slot's HitChanges; the rays of a block share that one list.
  std::size_t FirstChange = 0, Changes = 0;
};

// Each slot has an emitter and a reflection object of its own, because both hold the random
// streams of the ray in work. The room is shared and only read.
struct TQuickEst::TSlot final : TRayBlockSlot {
  TSlot(const TEstimateRoom& ARoom, TAbstractSendObj* AEmitter, uint32_t ASourceKey)
      : Room(ARoom),
        Emitter(AEmitter),
        SourceKey(ASourceKey),
        ReflDirObj(2, ARoom.Geometry, ARoom.ReflectionWalls, ARoom.Scattering) {}

  void TraceBlock(int64_t First, int32_t N, const std::atomic<bool>& Cancel) override {
    // Every entry is reset, so rays left out after a cancel read as not started. The block before
    // is overwritten and must have been reduced by then.
    Rays.assign(static_cast<std::size_t>(N), TRayResult{});
    HitChanges.clear();
    for (int32_t i = 0; i < N && !Cancel.load(std::memory_order_relaxed); ++i)
      TraceRay(First + i, Rays[static_cast<std::size_t>(i)], Cancel);
  }

  void TraceRay(int64_t Ray, TRayResult& R, const std::atomic<bool>& Cancel) {
    R.FirstChange = HitChanges.size();
    TPt3D RayStart, RayDir;
    int32_t LastWallHit = -1;
    if (!StartEstimateRay(Emitter, ReflDirObj, SourceKey, Ray, RayStart, RayDir, LastWallHit))
      return;
    R.Started = true;
    TSFreqArr Strength;
    Strength.Fill(1.0f);
    const auto Change = [&](int32_t Wall, double Cos, int8_t Delta) {
      HitChanges.push_back({Wall, IsFront(Cos), Delta});
    };
    for (int32_t ReflNum = 0; !Cancel.load(std::memory_order_relaxed); ++ReflNum) {
      TDoubleReflPath Hit;
      double d = 0;
      const bool Found = Room.Geometry.FindNextWallHit(LastWallHit, RayStart, RayDir, Hit, d);
      const int32_t Wall = Found ? Hit.EndSurface : -1;
      if (Wall < 0 || !Room.Walls[static_cast<std::size_t>(Wall)].HasMaterial) {
        R.Lost = true;
        break;
      }
      // Earlier segments are traced and lose strength like the others, but enter neither the hit
      // counts nor the path sums.
      const bool Counted = ReflNum >= MinCountedSegment;
      if (Counted) {
        Change(Wall, Hit.CosIncidence, 1);
        ++R.FreePaths;
        R.SumFreePath += d;
        R.SumSqPath += d * d;
      }
      RayStart = Hit.EndPt;
      double Cos = Hit.CosIncidence;
      // A separate copy, because the absorption below needs the wall that was hit while the next
      // search starts from OnWall.
      int32_t OnWall = Wall;
      TPt3D NewDir;
      bool Transmitted = false;
      ReflDirObj.FindReflectedDirection(R.SumFreePath, RayStart, d, RayDir, Cos, OnWall, NewDir,
                                        Transmitted, true);
      if (Transmitted) {
        // The far side loses the arrival it just got; an arrival that was not counted takes
        // nothing away.
        if (Counted) Change(OnWall, Cos, -1);
      } else {
        const TSFreqArr& A = Room.Walls[static_cast<std::size_t>(Wall)].Absorption;
        // Two reflections at an absorption of 0.2 leave 0.8 * 0.8 = 0.64. A transmission takes
        // nothing from the strength.
        for (int b = 1; b <= 8; ++b) Strength[b] *= 1 - A[b];
      }
      RayDir = NewDir;
      LastWallHit = OnWall;
      // This cap ends rays whose strength hardly falls, as in a room with almost no absorption.
      if (ReflNum > MaxSegments) break;
      if (ReflNum > MinSegments &&
          std::none_of(Strength.begin(), Strength.end(), [](float s) { return s > MinStrength; }))
        break;
    }
    R.Changes = HitChanges.size() - R.FirstChange;
  }

  const TEstimateRoom& Room;
  TAbstractSendObj* Emitter;
  uint32_t SourceKey;
  TReflDirObj ReflDirObj;
  std::vector<TRayResult> Rays;
  std::vector<THitChange> HitChanges;
};

TQuickEst::TQuickEst(std::shared_ptr<const TEstimateRoom> ARoom, int32_t RunningSource)
    : Room(std::move(ARoom)), SourceNo(RunningSource) {
  // The allowed loss is a percentage, so 5 becomes 0.05.
  MaxLostRayFraction = Room->RayLossAllowed * 0.01f;
  HitsOnWall.assign(static_cast<std::size_t>(Room->WallCount()), THit{});
  FSource = TEstimateSource::FromSourceList(RunningSource, EstimateSlotCount());
  FileName = QuickFileName(FSource.UserNumber);
  // A slot keeps a plain pointer to its emitter and a reference to the room, so FSource.Emitters
  // and Room must stay in place as long as the slots exist.
  for (auto& E : FSource.Emitters)
    FSlots.push_back(
        std::make_unique<TSlot>(*Room, E.get(), static_cast<uint32_t>(FSource.UserNumber)));
}

// Defined here because TSlot must be a complete type where its unique_ptr is destroyed.
TQuickEst::~TQuickEst() = default;

// Adds one traced ray to the tallies; False ends the run.
bool TQuickEst::AddRay(const TSlot& Slot, const TRayResult& Ray) {
  ++QuickRTResult.RayNumber;
  // CalcDone stays false here, so Run reports NoMoreRays unless it was cancelled.
  if (!Ray.Started) return false;
  for (std::size_t k = Ray.FirstChange; k < Ray.FirstChange + Ray.Changes; ++k) {
    const THitChange& C = Slot.HitChanges[k];
    THit& H = HitsOnWall[static_cast<std::size_t>(C.Wall)];
    int32_t& Side = C.Front ? H.Front : H.Back;
    // The limit at 0 makes the order of changes matter: +1 then -1 on an empty side gives 0, -1
    // then +1 gives 1.
    Side = std::max(0, Side + C.Delta);
  }
  NFreePaths += Ray.FreePaths;
  SumFreePath += Ray.SumFreePath;
  SumSqPath += Ray.SumSqPath;
  const int32_t RayNumber = QuickRTResult.RayNumber;
  if (Ray.Lost) {
    ++LostRaysThisSource;
    // The first 50 rays are exempt, as a few losses among them would weigh too much. With 5 %
    // allowed, 3 lost rays at ray 51 are 5.9 % and stop the run, 2 are 3.9 % and do not.
    if (static_cast<double>(LostRaysThisSource) / RayNumber > MaxLostRayFraction &&
        RayNumber > 50) {
      CalcDone = true;
      ToManyRaysLost = true;
    }
  }
  if (RayNumber % CheckInterval == 0 && NFreePaths > 0) Check();
  return !CalcDone;
}

void TQuickEst::Check() {
  // Saved before ComputeQuickRT overwrites the absorption, since the test for steady values below
  // compares both generations.
  FPreviousD = FD;
  FPreviousAbsorption = MeanHitAbsorption;
  const double MeanFreePath = SumFreePath / NFreePaths;
  QuickRTResult.MeanFreePath = MeanFreePath;
  double Exposed = 0;
  for (std::size_t w = 0; w < HitsOnWall.size(); ++w) {
    const TEstimateRoom::TWall& W = Room->Walls[w];
    Exposed += HitExposure(HitsOnWall[w].Front, HitsOnWall[w].Back) * static_cast<double>(W.Area) *
               (1 - static_cast<double>(W.Transparency));
  }
  // With hardly any exposed area counted yet, the volume is estimated from the room's own wall
  // area.
  if (Exposed < 1) Exposed = Room->EffectiveWallArea;
  // The mean free path of a room is 4 V / S, solved here for V: 4 m and 200 m² give 200 m³.
  QuickRTResult.EstimatedRoomVolume = MeanFreePath * Exposed / 4;
  // A volume set by the user enters the times only; the estimated one still goes into the result
  // and the file.
  const double V =
      Room->VolumeIsSetByUser ? Room->UserDefinedVolume : QuickRTResult.EstimatedRoomVolume;
  ComputeQuickRT(*Room, HitsOnWall, QuickRTResult, MeanHitAbsorption, V, &ArauPuchadesProducts);
  if (FProgress != nullptr && *FProgress) (*FProgress)(QuickRTResult);

  const int32_t RayNumber = QuickRTResult.RayNumber;
  if (FCustomRun) {
    // Tuned so that the results are shown a few times a second.
    const double SinceTuning = SecondsSince(FLastTuningTicks);
    if (SinceTuning > 0.5 || SinceTuning < 0.25) {
      FLastTuningTicks = NowTicks();
      const double Seconds = SecondsSince(FStartTicks);
      const double k = Seconds > 0 ? std::nearbyint(RayNumber * 1.5 / Seconds) : 0;
      if (k > 0) CheckInterval = static_cast<int32_t>(std::min<double>(k, INT32_MAX));
    }
    // The flag is looked at only in a check, so the rays up to the next interval are still added
    // after it is cleared. Such a run skips the convergence test below.
    if (FCustomRunFlag == nullptr || !FCustomRunFlag->load()) CalcDone = true;
    return;
  }
  const double M2 = MeanFreePath * MeanFreePath;
  // The variance of the free paths relative to the squared mean. Paths of 2 m and 4 m have mean 3
  // and square sum 20, giving (20 - 18) / (9 * 1) = 0.22.
  FD = static_cast<float>((SumSqPath - M2 * NFreePaths) / (M2 * (NFreePaths - 1)));
  // A mark holds the last ray at which a value moved by more than 1 % between two checks.
  if (std::fabs(FD / FPreviousD - 1) > 0.01) FPathMark = RayNumber;
  for (int b = 1; b <= 8; ++b) {
    const double Previous = FPreviousAbsorption[b];
    if (Previous >= 1e-5 && std::fabs(MeanHitAbsorption[b] / Previous - 1) > 0.01) {
      FAbsorptionMark = RayNumber;
      break;
    }
  }
  // Both values must have been steady for more than 24 rays: after a last change at ray 200, a
  // check can end the run from ray 225 on.
  if (RayNumber - FAbsorptionMark > 24 && RayNumber - FPathMark > 24) CalcDone = true;
}

TEstimateOutcome TQuickEst::Run(const std::atomic<bool>& Quit, const std::atomic<bool>* CustomRun,
                                const TProgress& Progress, int64_t MaxRays) {
  FCustomRunFlag = CustomRun;
  // The kind of run is fixed here; setting the flag later does not turn a normal run into a custom
  // one.
  FCustomRun = CustomRun != nullptr && CustomRun->load();
  FProgress = &Progress;
  CheckInterval = FirstCheckInterval;
  FStartTicks = FLastTuningTicks = NowTicks();
  FPathMark = FAbsorptionMark = 0;
  FPreviousD = FD = 1;
  // The start value -1 lies below the 1e-5 limit in Check, so the first check has no earlier
  // absorption to compare with.
  MeanHitAbsorption.Fill(-1.0f);
  SumFreePath = SumSqPath = 0;
  NFreePaths = 0;
  LostRaysThisSource = 0;
  QuickRTResult.RayNumber = 0;
  CalcDone = ToManyRaysLost = false;
  ErrorString.clear();
  HitsOnWall.assign(HitsOnWall.size(), THit{});

  if (!FSource.Known || !FSource.InsideRoom) {
    ErrorString = FSource.OutsideRoomText();
    return TEstimateOutcome::SourceOutside;
  }
  std::vector<TRayBlockSlot*> Slots;
  for (auto& S : FSlots) Slots.push_back(S.get());
  // The stop takes effect at the exact ray: the rest of its block is not added, so the counts do
  // not depend on how far other threads have traced.
  RunRayBlocks(Slots, FirstCheckInterval, MaxRays, Quit, [&](TRayBlockSlot& Block) {
    const auto& S = static_cast<const TSlot&>(Block);
    for (const TRayResult& Ray : S.Rays)
      if (!AddRay(S, Ray)) return false;
    return true;
  });
  // It points to the caller's Progress, which need not outlive this call.
  FProgress = nullptr;
  // A cancel takes precedence over a result reached at the same time, and no file is written then.
  if (Quit.load()) return TEstimateOutcome::Cancelled;
  if (!CalcDone) return TEstimateOutcome::NoMoreRays;
  if (ToManyRaysLost) {
    ErrorString = "Unreliable results, more than " +
                  LostRayLimitText(Room->RayLossAllowed) +
                  " % lost rays !\r\n\r\n - Source may be located outside the room.\r\n"
                  " - Material 0 (Transparent) may have been used for boundary surfaces.\r\n"
                  " - Transmission coefficients > 0 may have been assigned to boundary surfaces.";
    return TEstimateOutcome::TooManyRaysLost;
  }
  if (!WriteQuickFile(FileName, HitsOnWall, QuickRTResult, ErrorString))
    return TEstimateOutcome::FileNotWritten;
  return TEstimateOutcome::Finished;
}

}  // namespace telvo
