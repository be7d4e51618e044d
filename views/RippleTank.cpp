/*
 * Launches the balls of a 3D billiard animation, moves them step by step through the room and
 * works out their colour, level and legend texts. InitializeWaveFront must run first: it packs the
 * room into FRoom, builds the reflection object on it and gives each ball its first flight.
 * DrawNextFront then passes the living balls to StepBall, which lowers their energy, moves them
 * and reflects them, asking NextFlight for each new flight. NextReflectingWall carries a ball's
 * state between these methods: a wall index, open space ahead, or dead. The drawing helpers only
 * read what the last step left.
 */
#include "views/RippleTank.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "calc/BandScattering.h"
#include "calc/RayProcs.h"
#include "calc/ReflDirObj.h"
#include "calc/estimate/EstimateRays.h"
#include "core/MessageDlg.h"
#include "core/Random.h"
#include "room/AcousticHelpers.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "setup/GUIColors.h"
#include "sources/SendObj.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

// ReflDirObj is built on Geometry, Walls and Scattering, so this object has to outlive it. DeadEnd
// and Transmission are indexed by the same wall numbers as Geometry.
struct TRippleTank::TRoom {
  TRayGeometry Geometry;
  TReflectionWalls Walls;
  TReflectionScattering Scattering;
  std::vector<uint8_t> DeadEnd;  // per wall: a flight ending there ends the ball
  // Per wall: the entry of its transmission set (-1 none) for walls of the transmission kind.
  std::vector<int32_t> Transmission;
  alignas(double) TPt3D GridExtent;  // the cube grid's lengths along the axes
};

// The radius shrinks with the logarithm of the count: 100 balls give 4 / 2 = 2 times BallScale,
// 10000 give 4 / 4 = 1 times, which meets the constant branch without a jump. Below 5 a fixed
// value of about 5.72 is used, as log10(1) = 0 would divide by zero.
float RippleDotRadius(int32_t NRays, float BallScale) {
  if (NRays < 5) return static_cast<float>(4.0 / std::log10(5.0));
  if (NRays <= 10000) return static_cast<float>(4.0 / std::log10(static_cast<double>(NRays))) * BallScale;
  return BallScale;
}

// Matrices are stored row by row from index 1, so row i, column j (from 0) is at 1 + 3i + j and
// the diagonal is 1, 5, 9. Azimuth enters negated: 90 degrees gives ca = 0 and sa = -1, so the
// first row of Rz is 0, -1, 0.
TMat3D RippleSourceRotation(double Azimuth, double Elevation, double Rotation) {
  constexpr double Rad = std::numbers::pi / 180;
  const auto Mul = [](const TMat3D& A, const TMat3D& B) {
    alignas(double) TMat3D C{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += A[1 + 3 * i + k] * B[1 + 3 * k + j];
        C[1 + 3 * i + j] = s;
      }
    return C;
  };
  const double ca = std::cos(-Azimuth * Rad), sa = std::sin(-Azimuth * Rad);
  const double ce = std::cos(Elevation * Rad), se = std::sin(Elevation * Rad);
  const double cr = std::cos(Rotation * Rad), sr = std::sin(Rotation * Rad);
  alignas(double) TMat3D Rz{}, Ry{}, Rx{};
  const double z[9] = {ca, sa, 0, -sa, ca, 0, 0, 0, 1};
  const double y[9] = {ce, 0, -se, 0, 1, 0, se, 0, ce};
  const double x[9] = {1, 0, 0, 0, cr, sr, 0, -sr, cr};
  for (int i = 0; i < 9; ++i) {
    Rz[1 + i] = z[i];
    Ry[1 + i] = y[i];
    Rx[1 + i] = x[i];
  }
  return Mul(Mul(Rz, Ry), Rx);
}

TRippleTank::TRippleTank()
    : ColorScaleObj(std::make_unique<TColorScaleObj>(std::string(), 0.0f, 60.0f)) {
  DotRadius = RippleDotRadius(NRays, FBallScale);
}

// Defaulted here because the header only forward-declares TRoom and TReflDirObj, and unique_ptr
// needs the complete types to delete them.
TRippleTank::~TRippleTank() = default;

// Negative numbers count as dead ends too, so a ball flying into the open dies when its flight
// runs out. The range test also protects the lookup before the first launch.
bool TRippleTank::IsDeadEndWall(int32_t Wall) const {
  if (Wall < 0 || FRoom == nullptr || Wall >= static_cast<int32_t>(FRoom->DeadEnd.size())) return true;
  return FRoom->DeadEnd[static_cast<std::size_t>(Wall)] != 0;
}

// One band above the threshold keeps the ball alive; a band exactly at MinStrength does not count.
bool TRippleTank::HasStrength(const TSFreqArr& Strength) const {
  for (int k = 1; k <= 8; ++k)
    if (Strength[k] > MinStrength) return true;
  return false;
}

void TRippleTank::SetBallScale(float Value) {
  FBallScale = Value;
  DotRadius = RippleDotRadius(NRays, FBallScale);
}

// The argument is 0-based, the stored band 1-based: 4 becomes 5, the 1000 Hz band.
void TRippleTank::SetStrengthDisplay(int32_t AFreqAveraging, int32_t AFreqBand) {
  FreqAveraging = AFreqAveraging;
  FrequencyBand = AFreqBand + 1;
}

void TRippleTank::ReadColorFile(const std::string& AColorFileName) {
  ColorFileName = AColorFileName;
  ColorScaleObj->ReadColorFile(ColorFileName);
}

// Fills in the wall, end point, length and cosine of the flight, but not
// FlightLengthLeftUntilNextHit, which the callers set because they may have an overshoot to take
// off.
void TRippleTank::NextFlight(TPointAndDir& Ball, int32_t Skip, const TPt3D& From) const {
  TDoubleReflPath Hit;
  double Dist = 0;
  if (FRoom->Geometry.FindNextWallHit(Skip, From, Ball.Direction, Hit, Dist) && Hit.EndSurface >= 0) {
    Ball.NextReflectingWall = Hit.EndSurface;
    Ball.StopPoint = Hit.EndPt;
    Ball.IncidentPathLength = Dist;
    Ball.CosIncidence = Hit.CosIncidence;
  } else {
    // Into the open: the flight ends well beyond the room's grid.
    const TPt3D& L = FRoom->GridExtent;
    const TPt3D& d = Ball.Direction;
    Ball.NextReflectingWall = NoWallAhead;
    // Each axis is scaled by its own grid length: direction (1, 0, 0) in a 10 m long grid ends
    // 14.1 m ahead. The length is therefore measured from the result.
    Ball.StopPoint = From + TPt3D(d.x * L.x, d.y * L.y, d.z * L.z) * std::numbers::sqrt2;
    Ball.IncidentPathLength = VectorLength(Ball.StopPoint - From);
    Ball.CosIncidence = Hit.CosIncidence;
  }
}

bool TRippleTank::InitializeWaveFront(const TRippleTankLaunch& L, bool* APtrQuit) {
  bool Result = true;
  const TAbstractSourceObj* Source = SourceList ? SourceList->Source(L.SourceItemNo) : nullptr;
  if (dynamic_cast<const TArraySourceObj*>(Source))
    SourceType = TSourceTypes::PointArray;
  else if (dynamic_cast<const TLineSourceObj*>(Source))
    SourceType = TSourceTypes::Line;
  else if (dynamic_cast<const TSurfaceSourceObj*>(Source))
    SourceType = TSourceTypes::Surface;
  else if (dynamic_cast<const TMultiSurfaceSourceObj*>(Source))
    SourceType = TSourceTypes::MultiSurface;
  else
    SourceType = TSourceTypes::Point;
  SourceItemNo = L.SourceItemNo;
  if (Source != nullptr && !SourceList->InsideRoom(L.SourceItemNo)) {
    ShowMessageDlg(fmt::format("Source: {} is located outside the room - correct source position!", Source->Number),
                   TMsgDlgType::mtError, mbOK);
    Result = false;
  }

  // 60 dB gives 10^-6, the energy relative to the starting strength of 1.
  MinStrength = static_cast<float>(std::pow(10.0, -0.1 * L.MinStrengthIndB));
  RaysRelSource = L.RaysRelSource;
  PtrQuit = APtrQuit;
  // A negative count must become 0 before the cast to size_t below, which would turn it into a
  // huge size.
  NRays = std::max(0, L.NRays);
  MaxReflOrder = L.MaxReflOrder;
  DeltaStep = L.DeltaStep;
  ReflectorsOnly = L.ReflectorsOnly;
  SphericalDecay = L.SphericalDecay;
  FreqAveraging = L.FreqAveraging;
  FrequencyBand = L.FrequencyBand + 1;
  LostRaysThisSource = 0;
  NStepsDone = 0;
  TotalPath = 0;
  DotRadius = RippleDotRadius(NRays, FBallScale);
  WaveFront.assign(static_cast<std::size_t>(NRays), TPointAndDir{});
  // Part of the seed in StepBall, so a repeated launch draws from other scattering streams.
  ++FLaunches;

  // The room as the balls see it; the reflection object reads it, so it goes first.
  ReflDirObj.reset();
  // The initialisers follow the member order of TRoom. The last three stay empty here because the
  // wall tables need the count from Geometry.
  FRoom = std::make_unique<TRoom>(TRoom{TRayGeometry::FromRoomModel(), TReflectionWalls::FromRoomModel(),
                                        TReflectionScattering::FromRoomModel(), {}, {}, {}});
  const int32_t Walls = FRoom->Geometry.WallCount();
  FRoom->DeadEnd.assign(static_cast<std::size_t>(Walls), 0);
  FRoom->Transmission.assign(static_cast<std::size_t>(Walls), -1);
  const int32_t Absorbent = RoomData ? RoomData->MarkedMaterialRow : -1;
  for (int32_t w = 0; w < Walls; ++w) {
    const std::size_t i = static_cast<std::size_t>(w);
    const bool Absorbing = Absorbent >= 1 && i < WallMaterials.size() && WallMaterials[i] == Absorbent;
    // With ReflectorsOnly set and no reflector list, every wall becomes a dead end.
    const bool NoReflector =
        ReflectorsOnly && (ReflectorSurfacesList == nullptr || ReflectorSurfacesList->ItemNo(w) < 0);
    FRoom->DeadEnd[i] = Absorbing || NoReflector;
    if (i < WallKinds.size() && WallKinds[i] == TWallKind::wkTransmission && i < WallTransmissionIndex.size()) {
      const int32_t t = WallTransmissionIndex[i];
      // Only indices inside TransmissionCoeffs are stored, so StepBall can use a non-negative
      // entry without checking it again.
      if (t >= 0 && t < static_cast<int32_t>(TransmissionCoeffs.size())) FRoom->Transmission[i] = t;
    }
  }
  if (RoomData)
    FRoom->GridExtent = TPt3D(RoomData->CubeCount.x * RoomData->CubeEdge.x, RoomData->CubeCount.y * RoomData->CubeEdge.y,
                              RoomData->CubeCount.z * RoomData->CubeEdge.z);

  ReflDirObj = std::make_unique<TReflDirObj>(L.DiffusionMethod, FRoom->Geometry, FRoom->Walls, FRoom->Scattering);
  ReflDirObj->InitFreq(TScatterBandOption::nsBand1, 0);

  // The exponent is attenuation per metre times step length, so -0.01 with a 0.1 m step gives
  // 10^-0.001, about 0.998. It is worked out once per launch; changing DeltaStep afterwards would
  // leave these factors out of date.
  for (int k = 1; k <= 8; ++k)
    AirAbsorption[k] = std::pow(10.0, (RoomData ? RoomData->AirAttenuation[k] : 0.0) * DeltaStep);

  ColorFileName = L.ColorFileName;
  ColorScaleObj = std::make_unique<TColorScaleObj>(ColorFileName, 0.0f, L.MinStrengthIndB);

  // Directions and start points.
  const TPt3D Position = Source ? SourceList->GetRelSourcePosition(L.SourceItemNo) : TPt3D();
  std::unique_ptr<TAbstractSendObj> Emitter;
  // Without a source the random front has no emitter and falls through to the fan below, in the XY
  // plane.
  if (L.WhichFront == wf3DRandom && Source != nullptr) Emitter = CreateRandomSendDirObj(*SourceList, L.SourceItemNo);
  // Starts as the identity, and turns only the fan directions; directions from the emitter are
  // used as they come.
  alignas(double) TMat3D M{};
  M[1] = M[5] = M[9] = 1;
  if (RaysRelSource)
    if (const auto* P = dynamic_cast<const TAbstractPointSourceObj*>(Source)) {
      const auto* A = dynamic_cast<const TAPointSourceObj*>(Source);
      M = RippleSourceRotation(P->Azimuth, P->Elevation, A ? A->Rotation : 0.0);
    }
  const bool PointLike = SourceType == TSourceTypes::Point || SourceType == TSourceTypes::PointArray;
  for (int32_t q = 0; q < NRays; ++q) {
    TPointAndDir& B = WaveFront[static_cast<std::size_t>(q)];
    int32_t StartSurface = -1;
    B.StartPoint = Position;
    if (PointLike) B.StartPoint = B.StartPoint + TPt3D(1e-5, 1e-5, 1e-5);
    if (Emitter) {
      TPt3D Normal;
      bool Diffuse = false;
      // A failed draw still launches the ball, along +z, so the number of balls stays NRays.
      if (!Emitter->GetNext(B.StartPoint, B.Direction, Normal, Diffuse, StartSurface)) B.Direction = TPt3D(0, 0, 1);
    } else {
      // Dividing by NRays keeps the last ball from doubling the first. With 4 balls in the XY
      // plane, q = 0 goes along +y and q = 1 along +x.
      const double t = 2 * std::numbers::pi * q / NRays, s = std::sin(t), c = std::cos(t);
      const TPt3D d = L.WhichFront == wfXZ ? TPt3D(s, 0, c) : (L.WhichFront == wfYZ ? TPt3D(0, s, c) : TPt3D(s, c, 0));
      MatMulPt3D(d, M, B.Direction);
    }
    B.ReflOrder = 0;
    B.Strength.Fill(1.0f);
    NextFlight(B, StartSurface, B.StartPoint);
    B.FlightLengthLeftUntilNextHit = B.IncidentPathLength;
    // The ball is not killed yet: it keeps its stop point and flies there, then StepBall ends it.
    // With ReflectorsOnly, BallShown hides it from the start because no wall is ahead.
    if (IsDeadEndWall(B.NextReflectingWall) || !HasStrength(B.Strength)) B.NextReflectingWall = NoWallAhead;
  }
  return Result;
}

// DeadBall lies below the -9999 limit in Alive(), which sets it apart from NoWallAhead. The count
// goes to the caller's own counter, as several threads may be stepping.
void TRippleTank::Kill(TPointAndDir& Ball, int32_t& Died) const {
  Ball.NextReflectingWall = DeadBall;
  ++Died;
}

// Changes only the ball, Refl and Died, so different balls can be stepped at the same time if each
// thread has its own Refl and Died.
void TRippleTank::StepBall(TPointAndDir& B, uint32_t Index, TReflDirObj& Refl, double g, bool Spread,
                           int32_t& Died) const {
  for (int k = 1; k <= 8; ++k) {
    double s = B.Strength[k] * AirAbsorption[k];
    if (Spread) s *= g;
    B.Strength[k] = static_cast<float>(s);
  }
  // Goes negative when the step passes the wall: 0.03 m left and a 0.1 m step give -0.07, the
  // overshoot that the loop below uses up.
  B.FlightLengthLeftUntilNextHit -= DeltaStep;
  if (B.FlightLengthLeftUntilNextHit > 0) {
    B.StartPoint = B.StartPoint + B.Direction * static_cast<double>(DeltaStep);
    return;
  }
  // The wall is reached within this step; only the first wall of the step is tested.
  if (IsDeadEndWall(B.NextReflectingWall) || !HasStrength(B.Strength)) {
    Kill(B, Died);
    return;
  }
  // Near a corner one step can take several reflections, so this repeats until the overshoot is
  // used up or no wall is ahead.
  while (B.FlightLengthLeftUntilNextHit < 0 && B.NextReflectingWall >= 0) {
    // The ball's own stream for this reflection: the same whichever thread steps it.
    Refl.SetSeed(RayStreamSeed(TReflDirObj::ClassSeed + FLaunches, 0, static_cast<uint32_t>(B.ReflOrder), Index));
    double Scratch = 0;
    TPt3D NewDir;
    bool Transmitted = false;
    int32_t W = B.NextReflectingWall;
    Refl.FindReflectedDirection(Scratch, B.StopPoint, B.IncidentPathLength, B.Direction, B.CosIncidence, W, NewDir,
                                Transmitted, true);
    // W is read back after the call; the energy factors and the next flight use this value.
    B.NextReflectingWall = W;
    const int32_t t = FRoom->Transmission[static_cast<std::size_t>(W)];
    for (int k = 1; k <= 8; ++k) {
      const float Tau = t >= 0 ? TransmissionCoeffs[static_cast<std::size_t>(t)].Freqs[k] : 0.0f;
      if (Transmitted) {
        if (t >= 0) B.Strength[k] *= Tau;
        continue;
      }
      int32_t Side = 0;
      const float Rho = GetFractionalWallFactor(W, k, Side, B.CosIncidence);
      // Capping at 1 - Tau keeps the reflected and transmitted shares within 1: with Tau 0.3 and
      // Rho 0.9 the ball keeps 0.7.
      B.Strength[k] *= t >= 0 ? std::min(1 - Tau, Rho) : Rho;
    }
    B.Direction = NewDir;
    const TPt3D From = B.StopPoint;
    // NextFlight works on a copy, so the stop point, path length and cosine of the ball change
    // only if it passes the order test.
    TPointAndDir Next = B;
    NextFlight(Next, W, From);
    ++B.ReflOrder;
    // Reflection number MaxReflOrder is still carried out and the next one kills; with 0 the first
    // wall ends the ball.
    if (B.ReflOrder > MaxReflOrder) {
      Kill(B, Died);
      return;
    }
    B.NextReflectingWall = Next.NextReflectingWall;
    B.StartPoint = From;
    B.StopPoint = Next.StopPoint;
    B.IncidentPathLength = Next.IncidentPathLength;
    B.CosIncidence = Next.CosIncidence;
    // The overshoot carries on along the new direction.
    B.StartPoint = B.StartPoint - B.Direction * B.FlightLengthLeftUntilNextHit;
    // Must follow the line above, which needs the overshoot still negative. With -0.07 and a new
    // flight of 5 m the ball stands 0.07 m past the wall with 4.93 m left; a flight of 0.05 m
    // leaves -0.02 and the loop reflects again.
    B.FlightLengthLeftUntilNextHit = B.IncidentPathLength + B.FlightLengthLeftUntilNextHit;
  }
}

void TRippleTank::DrawNextFront(int Threads) {
  if (FRoom == nullptr || ReflDirObj == nullptr) return;
  ++NStepsDone;
  // Taken from the step count rather than summed up, so rounding errors do not build up.
  TotalPath = static_cast<float>(NStepsDone) * DeltaStep;
  // The inverse square law for one step, (r / (r + step))^2: at 10 m with 0.1 m steps about 0.98.
  // It is applied only beyond 2 m.
  const double g = 1.0 / std::pow(1.0 + static_cast<double>(DeltaStep) / TotalPath, 2);
  const bool Spread = SphericalDecay && TotalPath > 2.0f;
  std::atomic<int32_t> Died{0};
  const auto Body = [&](const tbb::blocked_range<std::size_t>& R) {
    // Each block works on its own copy because StepBall reseeds the object at each reflection.
    TReflDirObj Refl = *ReflDirObj;
    int32_t D = 0;
    for (std::size_t i = R.begin(); i != R.end(); ++i) {
      TPointAndDir& B = WaveFront[i];
      if (B.Alive()) StepBall(B, static_cast<uint32_t>(i), Refl, g, Spread, D);
    }
    // Relaxed order is enough: only the sum matters, and it is read after the loop has finished.
    Died.fetch_add(D, std::memory_order_relaxed);
  };
  const tbb::blocked_range<std::size_t> All(0, WaveFront.size(), 512);
  if (Threads == 1) {
    Body(All);
  } else if (Threads > 1) {
    tbb::task_arena Arena(Threads);
    Arena.execute([&] { tbb::parallel_for(All, Body); });
  } else {
    tbb::parallel_for(All, Body);
  }
  const int32_t D = Died.load();
  LostRaysThisSource += D;
  // The flag is raised only in a step in which a ball died, and is not cleared here.
  if (D > 0 && LostRaysThisSource >= NRays && PtrQuit != nullptr) *PtrQuit = true;
}

bool TRippleTank::BallShown(const TPointAndDir& Ball) const {
  if (!Ball.Alive()) return false;
  return !(ReflectorsOnly && Ball.NextReflectingWall < 0);
}

// The averages divide by 8 bands, so a fresh ball has a linear level of 0 dB and one with 10^-6 in
// each band -60 dB.
float TRippleTank::BallLevel(const TPointAndDir& Ball) const {
  double E = 0;
  switch (FreqAveraging) {
    case 1:
      for (int k = 1; k <= 8; ++k) E += Ball.Strength[k] * AWeightingFactors[k];
      E /= 8;
      break;
    case 2:
      E = Ball.Strength[std::clamp(FrequencyBand, 1, 8)];
      break;
    default:
      for (int k = 1; k <= 8; ++k) E += Ball.Strength[k];
      E /= 8;
  }
  return static_cast<float>(10 * std::log10(E));
}

namespace {
TColor OrderColour(int32_t Order) { return GUIColors.ReflectionOrderColours[std::clamp(Order, 0, 10)]; }
}  // namespace

// With LowOrder 11 the colours repeat, so order 13 takes entry 13 % 11 = 2. Otherwise orders from
// LowOrder up share entry 10: with LowOrder 3, order 2 keeps its own colour and order 5 takes
// entry 10.
TColor TRippleTank::BallColour(const TPointAndDir& Ball) const {
  if (FShowAbsorption) return ColorScaleObj->MapColor(BallLevel(Ball), false);
  const int32_t o = Ball.ReflOrder;
  if (LowOrder == 11) return OrderColour(o % 11);
  return OrderColour(o < LowOrder ? o : 10);
}

std::string TRippleTank::LevelCaption() const {
  if (FreqAveraging == 0) return "SPL(Lin)[dB]";
  if (FreqAveraging == 1) return "SPL(A)[dB]";
  static constexpr int Centre[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};
  return fmt::format("SPL [dB] {} Hz ", Centre[std::clamp(FrequencyBand, 1, 8)]);
}

// With LowOrder 3 and a high MaxReflOrder the pieces are [0] [1] [2] [>=3]; with LowOrder 10 and
// MaxReflOrder 2 they are [0] [1] [2].
std::vector<TLegendPiece> TRippleTank::OrderLegend() const {
  std::vector<TLegendPiece> P{{"Refl. order/colour:", 0}};
  int32_t n = MaxReflOrder;
  if (MaxReflOrder >= LowOrder) n = LowOrder == 11 ? 10 : LowOrder;
  for (int32_t i = 0; i < n; ++i) P.push_back({fmt::format("[{}] ", i), OrderColour(i)});
  if (LowOrder < MaxReflOrder)
    P.push_back({LowOrder == 11 ? fmt::format("[{}] - colour scale cyclic repeated", n) : fmt::format("[>={}]", n),
                 OrderColour(10)});
  else
    P.push_back({fmt::format("[{}]", n), OrderColour(n)});
  return P;
}

std::vector<std::pair<std::string, std::string>> TRippleTank::Counters() const {
  const double Path = static_cast<double>(NStepsDone) * DeltaStep;
  // Seconds per metre, so 34.3 m at 1/343 gives 100 ms. Without room data the time shows as 0.
  const double Speed = RoomData ? RoomData->InverseSpeedOfSound : 0.0;
  return {{fmt::format("Path <{}>: ", GetShortDimensionUnitName()), fmt::format("{:.{}f}", RoundToUserUnits(Path), DimensionDecimals())},
          {"Time <ms>: ", std::to_string(static_cast<long long>(std::nearbyint(Path * Speed * 1000)))},
          {"Dead balls: ", std::to_string(LostRaysThisSource)}};
}

}  // namespace telvo
