/*
 * Turns point, line and wall sources into sequences of rays, GetNext handing out one per call
 * until RaysRequested is reached. Line and wall emitters count the ray in TakeRay, draw a start
 * point from RandomGenerator and ask a direction object for the direction; the point emitters
 * compute theirs on the spot. ResetRays restarts the designed sequence, while SeekRay places the
 * emitter at a given ray. For line and wall sources both end in SeedDirections, so points and
 * directions restart together.
 */
#include "sources/SendObj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "room/WallTests.h"

namespace telvo {

namespace {
// Samples keep this far inside the faces of a wall's box, and start this far off its plane.
constexpr double Offset = 1e-5;
}  // namespace

// ---- TAbstractSendObj ------------------------------------------------------------------------

TAbstractSendObj::TAbstractSendObj(int32_t NoRaysRequested) : RaysRequested(NoRaysRequested) {}

void TAbstractSendObj::ResetRays() {
  RandomGenerator.Seed(ClassSeed);
  RaysUsed = 0;
}

// An index at or past RaysRequested leaves the emitter exhausted, so the next GetNext returns
// False; a negative one counts as 0.
void TAbstractSendObj::SeekRay(int32_t RayIndex, uint32_t StreamSeed) {
  RandomGenerator.Seed(StreamSeed);
  RaysUsed = std::clamp(RayIndex, 0, RaysRequested);
}

void TAbstractSizedSource::GetRandomPair(double& U, double& V) {
  U = RandomGenerator.Next();
  V = RandomGenerator.Next();
}

bool TAbstractSizedSource::TakeRay(bool& IsDiffuse) {
  if (RaysUsed >= RaysRequested) return false;
  ++RaysUsed;
  IsDiffuse = true;
  return true;
}

void TAbstractSizedSource::ResetRays() {
  TAbstractSendObj::ResetRays();
  SeedDirections(0, false);
}

void TAbstractSizedSource::SeekRay(int32_t RayIndex, uint32_t StreamSeed) {
  TAbstractSendObj::SeekRay(RayIndex, StreamSeed);
  SeedDirections(StreamSeed, true);
}

// ---- line ------------------------------------------------------------------------------------

TLineSendObj::TLineSendObj(int32_t NoRaysRequested, TRadiationType ARadiationType,
                           const TPt3D& ARelPoint, float ALength, float AnAzimuth,
                           float AnElevation)
    : TAbstractSizedSource(NoRaysRequested, ARadiationType),
      RelPoint(ARelPoint),
      Length(ALength),
      SourceVector(MakeSourceVector(AnAzimuth, AnElevation)),
      LineSendDir(ARadiationType, SourceVector) {
  // Any orthonormal pair across the line serves: the angle about it is uniform. Start from the
  // axis least along the line so that the cross product is well away from zero.
  const double ax = std::fabs(SourceVector.x), ay = std::fabs(SourceVector.y),
               az = std::fabs(SourceVector.z);
  // A unit vector's smallest component is at most 1 / sqrt 3, so the cross product is at least
  // sqrt(2/3), about 0.82, long. W needs no scaling, being the product of two perpendicular unit
  // vectors.
  const TPt3D Axis =
      ax <= ay && ax <= az ? TPt3D(1, 0, 0) : (ay <= az ? TPt3D(0, 1, 0) : TPt3D(0, 0, 1));
  TPt3D U, W;
  CrossProduct(SourceVector, Axis, U);
  NormalizeInPlace(U);
  CrossProduct(SourceVector, U, W);
  ProjectionMatrix[2] = U.x, ProjectionMatrix[5] = U.y, ProjectionMatrix[8] = U.z;
  ProjectionMatrix[3] = W.x, ProjectionMatrix[6] = W.y, ProjectionMatrix[9] = W.z;
}

TPt3D TLineSendObj::MakeSourceVector(float AnAzimuth, float AnElevation) {
  constexpr float ToRad = static_cast<float>(std::numbers::pi / 180);
  TPt3D V;
  AnglesToVector(V, AnAzimuth * ToRad, AnElevation * ToRad);
  return V;
}

void TLineSendObj::SeedDirections(uint32_t StreamSeed, bool PerRay) {
  constexpr uint32_t Seed = TLineSendDir::ClassSeed;
  // The ray's own seed already drives the start points, so it is mixed with the class seed to give
  // the directions a different stream.
  LineSendDir.SetSeed(PerRay ? MixSeed(StreamSeed, Seed) : Seed);
}

bool TLineSendObj::GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
                           int32_t& OriginSurface) {
  if (!TakeRay(IsDiffuse)) return false;
  double u, v;
  GetRandomPair(u, v);
  // u picks the place along the line and v the angle of the normal around it: u = 0.25 on a 4 m
  // line starts 1 m from RelPoint.
  const double t = u * Length, Phi = v * 2 * std::numbers::pi;
  RayStart = RelPoint + SourceVector * t;
  const TPt3D U(ProjectionMatrix[2], ProjectionMatrix[5], ProjectionMatrix[8]);
  const TPt3D W(ProjectionMatrix[3], ProjectionMatrix[6], ProjectionMatrix[9]);
  SourceNormal = U * std::cos(Phi) + W * std::sin(Phi);
  RayDir = LineSendDir.GetDir(SourceNormal);
  OriginSurface = -1;
  return true;
}

// ---- surfaces --------------------------------------------------------------------------------

TSurfacePatch::TSurfacePatch(int32_t ASurfaceNo) : SurfaceNo(ASurfaceNo) {
  const std::size_t w = static_cast<std::size_t>(ASurfaceNo);
  PrincipalAxis = WallPrincipalDirections[w];
  const TNormArr& N = WallNorms[w];
  A = static_cast<float>(N.A_), B = static_cast<float>(N.B_);
  C = static_cast<float>(N.C_), D = static_cast<float>(N.D_);
  GetWallCornerPoints(ASurfaceNo, CornerList, NCornersMinus1_);
  const TSBOX3D& Box = WallBoxes[w];
  // The box shrinks by Offset on both sides, hence 2 * Offset in the size. A wall in a plane x =
  // const has DimX = -2e-5, which goes unused because Sample solves x from the plane instead.
  MinX = Box.min.x + Offset, DimX = static_cast<double>(Box.max.x) - Box.min.x - 2 * Offset;
  MinY = Box.min.y + Offset, DimY = static_cast<double>(Box.max.y) - Box.min.y - 2 * Offset;
  MinZ = Box.min.z + Offset, DimZ = static_cast<double>(Box.max.z) - Box.min.z - 2 * Offset;
}

// Draws two coordinates in the box and solves the third from A x + B y + C z + D = 0, until the
// point falls inside the polygon. Projecting a plane along an axis scales its areas evenly, so
// accepted points are uniform on tilted walls too. The coefficient belonging to PrincipalAxis must
// not be zero, as it is the divisor.
bool TSurfacePatch::Sample(TRandomGenerator& G, TPt3D& P) const {
  for (int Try = 0; Try < MaxTries; ++Try) {
    const double u = G.Next(), v = G.Next();
    switch (PrincipalAxis) {
      case 1:
        P.y = u * DimY + MinY, P.z = v * DimZ + MinZ;
        P.x = -(B * P.y + C * P.z + D) / A;
        break;
      case 2:
        P.x = u * DimX + MinX, P.z = v * DimZ + MinZ;
        P.y = -(A * P.x + C * P.z + D) / B;
        break;
      default:
        P.x = u * DimX + MinX, P.y = v * DimY + MinY;
        P.z = -(A * P.x + B * P.y + D) / C;
        break;
    }
    if (PointInsideWall(P, SurfaceNo)) return true;
  }
  return false;
}

// Patch, Normal and SurfaceSendDir are initialised in the order the class declares them, each
// using the one before, so that order must stay.
TSurfaceSendObj::TSurfaceSendObj(int32_t NoRaysRequested, TRadiationType ARadiationType,
                                 int32_t ASurfaceNo, bool InvertNormal)
    : TAbstractSizedSource(NoRaysRequested, ARadiationType),
      Patch(ASurfaceNo),
      Normal(InvertNormal ? -TPt3D(Patch.A, Patch.B, Patch.C) : TPt3D(Patch.A, Patch.B, Patch.C)),
      SurfaceSendDir(ARadiationType, Normal, ASurfaceNo) {}

void TSurfaceSendObj::SeedDirections(uint32_t StreamSeed, bool PerRay) {
  constexpr uint32_t Seed = TSurfaceSendDir::ClassSeed;
  SurfaceSendDir.SetSeed(PerRay ? MixSeed(StreamSeed, Seed) : Seed);
}

bool TSurfaceSendObj::GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
                              int32_t& OriginSurface) {
  if (!TakeRay(IsDiffuse)) return false;
  // A polygon missed every time is used on its plane, unmoved.
  if (Patch.Sample(RandomGenerator, RayStart)) RayStart = RayStart + Normal * Offset;
  SourceNormal = Normal;
  RayDir = SurfaceSendDir.GetDir();
  OriginSurface = Patch.SurfaceNo;
  return true;
}

TMultiSurfaceSendObj::TMultiSurfaceSendObj(int32_t ANoRaysRequested, TRadiationType ARadiationType,
                                           int32_t ANumberOfSurfaces,
                                           const TMultiSurfaces& AMultiSurfaces)
    : TAbstractSizedSource(ANoRaysRequested, ARadiationType),
      NumberOfSurfaces(ANumberOfSurfaces),
      MultiSurfaces(AMultiSurfaces) {
  // Entries beyond ANumberOfSurfaces are dropped, missing ones become wall 0 with the default
  // normal, and a negative count gives an empty emitter.
  MultiSurfaces.resize(static_cast<std::size_t>(std::max(ANumberOfSurfaces, 0)));
  const std::size_t n = MultiSurfaces.size();
  Patches.reserve(n);
  SurfaceSendDir.reserve(n);
  std::vector<double> Weight(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TNumberAndInvertion& S = MultiSurfaces[i];
    Patches.emplace_back(S.SurfaceNo);
    const TSurfacePatch& P = Patches.back();
    TPt3D Nv(P.A, P.B, P.C);
    if (S.NormalOrientation == orientInverted) Nv = -Nv;
    Normal.push_back(Nv);
    NormalOrientation.push_back(S.NormalOrientation);
    SurfaceSendDir.emplace_back(ARadiationType, Nv, S.SurfaceNo);
    // A surface radiating from both sides counts twice its area.
    Weight[i] = WallAreas[static_cast<std::size_t>(S.SurfaceNo)] *
                (S.NormalOrientation == OrientBoth ? 2.0 : 1.0);
  }
  AccumulatedProbability.assign(n, 1.0f);
  if (n > 1) {
    double Sum = 0;
    // Weights become running sums: walls of 10 and 5 square metres, the second radiating from both
    // sides, weigh 10 and 10, giving sums 10 and 20 and entries 0.5 and 1.
    for (std::size_t i = 0; i < n; ++i) Weight[i] = Sum += Weight[i];
    for (std::size_t i = 0; i < n; ++i)
      AccumulatedProbability[i] = static_cast<float>(Weight[i] / Sum);
    AccumulatedProbability[n - 1] = 1.0f;
  }
}

void TMultiSurfaceSendObj::SeedDirections(uint32_t StreamSeed, bool PerRay) {
  // SeekRay runs before the wall is chosen, so every direction object is reseeded; adding i gives
  // each a stream of its own.
  constexpr uint32_t Seed = TSurfaceSendDir::ClassSeed;
  for (std::size_t i = 0; i < SurfaceSendDir.size(); ++i)
    SurfaceSendDir[i].SetSeed(PerRay ? MixSeed(StreamSeed, Seed + static_cast<uint32_t>(i)) : Seed);
}

bool TMultiSurfaceSendObj::GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal,
                                   bool& IsDiffuse, int32_t& OriginSurface) {
  if (Patches.empty() || !TakeRay(IsDiffuse)) return false;
  const float r = static_cast<float>(RandomGenerator.Next());
  // The search leaves out the last entry, so a draw above the others lands on the last surface and
  // i stays in range, even if r rounds up to 1. With entries 0.5 and 1, r = 0.3 picks surface 0
  // and r = 0.7 surface 1.
  const std::size_t i = static_cast<std::size_t>(
      std::lower_bound(AccumulatedProbability.begin(), AccumulatedProbability.end() - 1, r) -
      AccumulatedProbability.begin());
  const bool Back = NormalOrientation[i] == OrientBoth && RandomGenerator.Next() >= 0.5;
  SourceNormal = Back ? -Normal[i] : Normal[i];
  // Bounded like the single surface: a polygon missed every time is used on its plane.
  if (Patches[i].Sample(RandomGenerator, RayStart)) RayStart = RayStart + SourceNormal * Offset;
  RayDir = SurfaceSendDir[i].GetDir();
  // The direction object was built for the front normal; negating its direction keeps the angle to
  // the normal, which has been turned round as well.
  if (Back) RayDir = -RayDir;
  OriginSurface = Patches[i].SurfaceNo;
  return true;
}

// ---- points ----------------------------------------------------------------------------------

TPointSendObj::TPointSendObj(int32_t NoRaysRequested, const TPt3D& ARelativePoint)
    : TAbstractSendObj(NoRaysRequested),
      dlong((3 - std::sqrt(5.0)) * std::numbers::pi),
      long_(0),
      dz(2.0 / NoRaysRequested),
      z(0),
      RelPoint(ARelativePoint) {
  ResetRays();
}

// Each ray stands for a slice of height dz, and slices of equal height cover equal areas of a
// sphere; z starts at the middle of the top slice. For 4 rays dz = 0.5 and z runs 0.75, 0.25,
// -0.25, -0.75.
void TPointSendObj::ResetRays() {
  long_ = 0;
  z = 1 - dz / 2;
  k = 0;
}

// The closed form of the steps GetNext takes: ray 2 of 4 has z = 1 - 0.25 - 2 * 0.5 = -0.25.
void TPointSendObj::SeekRay(int32_t RayIndex, uint32_t) {
  k = std::clamp(RayIndex, 0, RaysRequested);
  z = 1 - dz / 2 - k * dz;
  long_ = k * dlong;
}

bool TPointSendObj::GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
                            int32_t& OriginSurface) {
  if (k >= RaysRequested) return false;
  IsDiffuse = false;
  RayStart = RelPoint;
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  RayDir = TPt3D(r * std::cos(long_), r * std::sin(long_), z);
  z -= dz;
  long_ += dlong;
  SourceNormal = RayDir;
  ++k;
  OriginSurface = -1;
  return true;
}

// The largest int32_t serves as the ray count, so the supply is practically endless and the check
// in GetNext stops RaysUsed before it can overflow.
TPointRandomSendObj::TPointRandomSendObj(const TPt3D& ARelativePoint)
    : TAbstractSendObj(std::numeric_limits<int32_t>::max()), RelPoint(ARelativePoint) {}

bool TPointRandomSendObj::GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool&,
                                  int32_t& OriginSurface) {
  if (RaysUsed >= RaysRequested) return false;
  ++RaysUsed;
  RayStart = RelPoint;
  // Uniform over the sphere (Archimedes: z uniform in [-1, 1], the azimuth uniform). A point of
  // the cube made unit would crowd the cube's corner directions about five times.
  const double zz = 2 * RandomGenerator.Next() - 1;
  const double Phi = 2 * std::numbers::pi * RandomGenerator.Next();
  const double r = std::sqrt(std::max(0.0, 1 - zz * zz));
  RayDir = TPt3D(r * std::cos(Phi), r * std::sin(Phi), zz);
  SourceNormal = RayDir;
  OriginSurface = -1;
  return true;
}

}  // namespace telvo
