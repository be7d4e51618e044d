// The contributions of one source to a receiver: direct sound and image sources with the energy
// they scatter, the late rays of the ray-strike file and diffraction of blocked direct sound.
// Workers only compute arrivals into buffers; the buffers are booked in a fixed order.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include "calc/BandScattering.h"
#include "calc/ImageTree.h"
#include "calc/ReflDirObj.h"
#include "calc/response/ResponseWork.h"
#include "calc/trace/RayStrikeFile.h"
#include "calc/trace/RayTracer.h"
#include "core/Random.h"
#include "platform/MappedFile.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/SendObj.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;

// DotProduct and VectorLength, inlined where every strike needs them (the same arithmetic).
double Dot(const TPt3D& A, const TPt3D& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }
double Length(const TPt3D& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }

// A zero vector comes back unchanged instead of being divided by zero, so a caller gets either a
// unit vector or zero, not NaN.
TPt3D Unit(const TPt3D& V) {
  const double L = Length(V);
  return L > 0 ? V / L : V;
}

// The value of a packed reflection table at u = |cos| ReflectionSteps.
float TableValue(const std::vector<float>& T, double u) {
  // A table of one entry stands for a value that does not depend on the angle, so u is ignored.
  // The code below needs at least two entries, and the table must not be empty.
  if (T.size() == 1) return T[0];
  // Holding k at the last interval makes the upper end of the table readable: with 11 entries and
  // u = 10, k is 9 and f is 1, which gives exactly T[10] without reading T[11].
  const auto k = std::min(static_cast<std::size_t>(u), T.size() - 2);
  const double f = u - static_cast<double>(k);
  return static_cast<float>(T[k] * (1 - f) + T[k + 1] * f);
}

// A record of the mapped ray-strike file. On a little-endian machine its bytes are the record as
// it is: one copy instead of GetReflPath's assembly byte by byte.
TDoubleReflPath ReadStrike(const uint8_t* In) {
  TDoubleReflPath D;
  if constexpr (std::endian::native == std::endian::little) {
    TReflPathRecord Raw;
    // The copy works whatever the alignment of In is; reading through a cast pointer would need
    // records that start at aligned addresses.
    std::memcpy(&Raw, In, sizeof Raw);
    D.EndSurface = Raw.EndSurface;
    D.EndPt = TPt3D(Raw.EndPt[0], Raw.EndPt[1], Raw.EndPt[2]);
    D.WasTransmitted = Raw.WasTransmitted != 0;
    D.CosIncidence = Raw.CosIncidence;
  } else {
    const TReflPath P = GetReflPath(In);
    D.EndSurface = P.EndSurface;
    D.EndPt = TPt3D(P.EndPt.x, P.EndPt.y, P.EndPt.z);
    D.WasTransmitted = P.WasTransmitted != 0;
    D.CosIncidence = P.CosIncidence;
  }
  return D;
}

// The bands of band group Group of Option.
void GroupBands(TScatterBandOption Option, int32_t Group, int& First, int& Last) {
  const int Groups = ScatterBandGroups(Option);
  const int Width = 8 / Groups;
  // A group number outside the option's range falls back to the nearest group. With 4 groups the
  // width is 2, so group 1 covers bands 3 to 4, and group 7 is treated as group 3 and covers bands
  // 7 to 8.
  Group = std::clamp(Group, 0, Groups - 1);
  First = Group * Width + 1;
  Last = First + Width - 1;
}

// PlaneAngleDifference and friends of the edge frame.
double PlaneAngle(const TPt3D& W) {
  // Close to the y axis the angle is set to exactly plus or minus a quarter turn, so tiny noise in
  // x cannot shift it. A vector with no extent in the plane also lands here and counts as pointing
  // up.
  if (std::fabs(W.x) < 1e-5) return W.y >= 0 ? Pi / 2 : -Pi / 2;
  return std::atan2(W.y, W.x);
}
double PlaneAngleDifference(const TPt3D& U, const TPt3D& V) {
  return PlaneAngle(V) - PlaneAngle(U);
}
// One added turn is enough for what PlaneAngleDifference returns, since both of its angles lie
// within -pi to pi. A difference of -1.5 pi becomes 0.5 pi.
double WrapAngle(double x) { return x < 0 ? x + 2 * Pi : x; }
TPt3D EdgePlaneDirection(const TPt3D& A, const TPt3D& B) {
  TPt3D D = B - A;
  // Dropping z, which runs along the edge in this frame, leaves the direction across the edge. The
  // wedge angles are measured in that plane.
  D.z = 0;
  return Unit(D);
}
double AcrossAxis(const TPt3D& A, const TPt3D& B) { return std::hypot(A.x - B.x, A.y - B.y); }

}  // namespace

// An upright lobe (x = 1) gets factor 1 and one lying flat on the wall (x = 0) gets 2. The clamp
// treats a negative cosine as 0, so the factor stays between 1 and 2.
double ObliqueLobeFactor(double x) {
  // A cosine lobe whose axis leans from the normal by an angle of cosine x puts
  // pi (1 + x) / 2 of its pi into the room's half-space: the factor gives the cut part back, so
  // that a reflection radiates all its energy whatever the lean.
  return 2 / (1 + std::clamp(x, 0.0, 1.0));
}

// ToReceiver is the full vector of length Distance, not a unit vector; the division turns the dot
// product into a cosine. The result is 2 |cos|, whose mean over the half-space is 1: 2 straight
// ahead, 1 at 60 degrees. Distance must be above zero.
double LambertValue(const TPt3D& ToReceiver, const TPt3D& Normal, double Distance) {
  return 2 * std::fabs(Dot(ToReceiver, Normal)) / Distance;
}

// ---- per source
// ----------------------------------------------------------------------------------

TReceiverResponse::TSourceWork::TSourceWork(const TResponseRun& ARun,
                                            const TResponseSource& ASource, const TPt3D& AReceiver)
    : R(ARun),
      S(ASource),
      G(ARun.Room->Geometry),
      Receiver(AReceiver),
      RelDelay(ASource.Delay - ARun.MinSourceDelay),
      InvC(1.0 / ARun.SoundSpeed),
      ResponseSeconds(ARun.ImpulseResponseLength / 1000.0),
      Sight(G, AReceiver,
            static_cast<double>(ASource.RayStarts.empty() ? 0 : ASource.RayStarts.back())) {
  // With ln 10 multiplied in, a power of ten can be evaluated as a natural exponential: 10^(a L)
  // equals e^(a ln 10 L). Band b is stored at index b - 1.
  for (int b = 1; b <= 8; ++b)
    LnAir[static_cast<std::size_t>(b - 1)] = ARun.AirAttenuation[b] * std::log(10.0);
  StrikeWalls.resize(ARun.Walls.size());
  const std::vector<uint8_t>& Reflects = ARun.Room->TreeRoom.Reflects;
  for (std::size_t w = 0; w < ARun.Walls.size(); ++w) {
    const TResponseWall& W = ARun.Walls[w];
    TStrikeWall& P = StrikeWalls[w];
    BandScatteringCoefficients(1, 8, P.Scattering, W.Scattering);
    // Entries past the geometry's wall count keep the normal they were constructed with, because
    // the geometry has none to give for them.
    if (static_cast<int32_t>(w) < G.WallCount()) P.Normal = G.Normal(static_cast<int32_t>(w));
    P.Kind = W.Kind;
    P.Reflector = W.Kind == TWallKind::wkSingleReflector || W.Kind == TWallKind::wkArrayReflector;
    // A wall that the tree room's list does not reach counts as making no image sources.
    // SpecularShare then gives it no specular share, and its rays carry the full energy.
    P.Reflects = w < Reflects.size() && Reflects[w] != 0;
    for (int b = 1; b <= 8; ++b) {
      // One band with a longer table is enough to make the wall angle dependent. Reflections then
      // reads the tables for each band asked for, so the constants copied here matter only when
      // the eight tables all have a single entry.
      const std::vector<float>& T = W.Reflection[static_cast<std::size_t>(b - 1)];
      if (T.size() == 1)
        P.Reflection[b] = T[0];
      else
        P.AngleDependent = true;
    }
  }
}

// The sign of the cosine is dropped, so both faces of a wall reflect alike. The cap at 1 keeps a
// cosine that rounding pushed slightly over 1 from extrapolating past the end of the table.
float TReceiverResponse::TSourceWork::Reflection(int32_t Wall, int Band, double Cos) const {
  return TableValue(
      R.Walls[static_cast<std::size_t>(Wall)].Reflection[static_cast<std::size_t>(Band - 1)],
      std::min(std::fabs(Cos), 1.0) * TResponseRun::ReflectionSteps);
}

void TReceiverResponse::TSourceWork::Reflections(int32_t Wall, int First, int Last, double Cos,
                                                 TSFreqArr& Out) const {
  const TStrikeWall& P = WallInfo(Wall);
  // For walls without angle dependence the constants gathered in the constructor are copied and no
  // table is touched. Both ways write just First to Last and leave the other bands of Out as they
  // were.
  if (!P.AngleDependent) {
    for (int b = First; b <= Last; ++b) Out[b] = P.Reflection[b];
    return;
  }
  const TResponseWall& W = R.Walls[static_cast<std::size_t>(Wall)];
  const double u = std::min(std::fabs(Cos), 1.0) * TResponseRun::ReflectionSteps;
  for (int b = First; b <= Last; ++b)
    Out[b] = TableValue(W.Reflection[static_cast<std::size_t>(b - 1)], u);
}

const TSFreqArr& TReceiverResponse::TSourceWork::SizeScattering(int32_t Wall, int First, int Last,
                                                                float Da, float Db, double Cos,
                                                                TStrikeSizeScattering* Size,
                                                                TStrikeSizeScattering& Own) const {
  TStrikeSizeScattering& Z = Size != nullptr ? *Size : Own;
  // The last result is kept together with the full set of arguments that produced it, and is
  // reused only when they match exactly. A new argument that affects the result has to join this
  // comparison and the assignments below. The returned reference points into *Size or Own, so that
  // object must outlive its use.
  if (Z.Wall != Wall || Z.First != First || Z.Last != Last || Z.Da != Da || Z.Db != Db ||
      Z.Cos != Cos) {
    // Clearing first leaves zeros in the bands outside First to Last, rather than values from the
    // memo's previous wall.
    Z.r = TSFreqArr{};
    R.Room->Scattering.ReflectionBasedScattering(Wall, First, Last, Da, Db, Cos, Z.r);
    Z.Wall = Wall;
    Z.First = First;
    Z.Last = Last;
    Z.Da = Da;
    Z.Db = Db;
    Z.Cos = Cos;
  }
  return Z.r;
}

bool TReceiverResponse::TSourceWork::IsReflector(int32_t Wall) const {
  return WallInfo(Wall).Reflector;
}

// Gives the share of the energy that goes past a wall through its openings. With Transparency 0.5,
// e is 0.25 and 0.75 passes at or above the limit frequency fc. Below it more slips through: at
// half of fc the share is 1 - 0.25 * 0.25 = 0.9375.
void TReceiverResponse::TSourceWork::ReflectorPassFraction(int32_t Wall, int First, int Last,
                                                           TFreqArr& X, double CosIncidence) const {
  const TResponseWall& W = R.Walls[static_cast<std::size_t>(Wall)];
  const double d = W.Transparency;
  for (int b = First; b <= Last; ++b) X[b] = 0;
  // A closed wall passes nothing. The zeros have to be written before this return, because callers
  // read X afterwards.
  if (d == 0) return;
  const double e = (1 - d) * (1 - d);
  // fc stays 0 unless the wall is an array with both lamella sizes set, and then the bands all get
  // 1 - e. For lamellas of 1 by 0.5 at a sound speed of 340 and normal incidence, fc = 0.5 * 340 *
  // 1.5 / (2 * 0.5) = 255; a slanting cosine lowers it in proportion.
  double fc = 0;
  if (W.Kind == TWallKind::wkArrayReflector && W.LammellaLength > 0 && W.LammellaWidth > 0)
    fc = 0.5 * R.SoundSpeed * (W.LammellaLength + W.LammellaWidth) /
         (2.0 * W.LammellaLength * W.LammellaWidth) * CosIncidence;
  for (int b = First; b <= Last; ++b) {
    const double fb = OctaveBandFrequencies[b];
    X[b] = fc > fb ? 1 - e * (fb / fc) * (fb / fc) : 1 - e;
  }
}

void TReceiverResponse::TSourceWork::EdgeScattering(int32_t Wall, int First, int Last, double Cos,
                                                    double Da, double Db, TFreqArr& E) const {
  TSFreqArr S{};
  R.Room->Scattering.ReflectorEdgeScattering(Wall, R.Walls[static_cast<std::size_t>(Wall)].QFactor,
                                             First, static_cast<float>(Da), static_cast<float>(Db),
                                             Cos, Last, S);
  // Bands outside First to Last of E are not written, so callers pass an array that is already
  // zeroed.
  for (int b = First; b <= Last; ++b) E[b] = S[b];
}

void TReceiverResponse::TSourceWork::SecondarySourceDirectivity(
    bool Transmitted, const TDoubleReflPath& Hit, const TPt3D& IncidentDir, TFreqArr& Factors,
    int Last, int First, bool SurfaceSourceDirect, double Distance, const TPt3D& Normal,
    const TPt3D& ToReceiver, double IncomingLength, TStrikeSizeScattering* Size) const {
  // Without the oblique model, for transmitted sound and for points on no wall, the factor is the
  // same in each band: the plain Lambert value, or 1 for a start point whose source radiates
  // directly from its surface. The Lambert value divides by Distance, which is why callers test it
  // first.
  if (!R.ObliqueLambert || Transmitted || Hit.EndSurface < 0) {
    const double F = Hit.EndSurface == -1 && SurfaceSourceDirect
                         ? 1.0
                         : LambertValue(ToReceiver, Normal, Distance);
    for (int b = First; b <= Last; ++b) Factors[b] = F;
    return;
  }
  const int32_t Wall = Hit.EndSurface;
  const TStrikeWall& P = WallInfo(Wall);
  // The incident direction mirrored in the wall's plane (TRayGeometry::MirrorPointInWallPlane).
  const double d = Hit.CosIncidence;
  // This is a true mirror image only if CosIncidence is the signed cosine between IncidentDir and
  // the wall's own normal, not its absolute value. Both vectors must be unit vectors.
  const TPt3D m(IncidentDir.x - 2 * d * P.Normal.x, IncidentDir.y - 2 * d * P.Normal.y,
                IncidentDir.z - 2 * d * P.Normal.z);
  TPt3D n = Normal;
  // The normal is turned to the side on which the mirrored direction leaves, so the lobe built
  // below leans between two directions in the same half-space.
  if (Dot(n, m) < 0) n = -n;
  if (!(Distance > 0)) {
    for (int b = First; b <= Last; ++b) Factors[b] = 0;
    return;
  }
  const TFreqArr& s = P.Scattering;
  TStrikeSizeScattering Own;
  const TSFreqArr& r = SizeScattering(Wall, First, Last, static_cast<float>(IncomingLength),
                                      static_cast<float>(Distance), Hit.CosIncidence, Size, Own);
  // A reflector's size scattering counts only for what it transmits, and this is a reflection.
  const bool Reflector = P.Reflector;
  for (int b = First; b <= Last; ++b) {
    const double rb = Reflector ? 0.0 : r[b];
    // Surface and size scattering act as two independent chances, and S is the chance that at
    // least one of them scatters. With s = 0.2 and rb = 0.5, S = 1 - 0.8 * 0.5 = 0.6. Above
    // UniformScatterLimit the lobe is given up for an even factor of 1.
    const double S = 1 - (1 - s[b]) * (1 - rb);
    if (S > R.UniformScatterLimit) {
      Factors[b] = 1;
      continue;
    }
    // The lobe's axis slides from the mirror direction (S = 0) to the normal (S = 1). At S = 1 the
    // lean factor is 1 and the result 2 cos is the plain Lambert value again. A receiver behind
    // the lobe, where H is negative, gets nothing.
    const TPt3D v = Unit(n * S + m * (1 - S));
    const double H = Dot(v, ToReceiver) / Distance;
    Factors[b] = H < 0 ? 0 : 2 * H * ObliqueLobeFactor(Dot(v, n));
  }
}

// ---- image sources and their scattered energy
// -------------------------------------------------------

void TReceiverResponse::TSourceWork::ProcessImageSource(const TResponseImageSource& I,
                                                        std::vector<TPendingArrival>& Out) const {
  const int32_t n = I.Order;
  const TReflWallList& W = I.WallsReflected;
  double L = 0;
  TPt3D Emission, ToReceiver;
  TDiffractionPath DiffData{};
  if (n > 0) {
    // The path data uses entries 0 to n, so both the fixed array and the wall list need n + 1
    // places. An image source of higher order gives no arrival.
    if (n + 1 > static_cast<int32_t>(DiffData.size()) || static_cast<int32_t>(W.size()) < n + 1)
      return;
    // The straight line from the image position to the receiver is as long as the folded path over
    // the walls, so L serves for travel time, air absorption and spreading alike.
    ToReceiver = Receiver - I.ImagePosition;
    L = VectorLength(ToReceiver);
    if (L <= 1e-5) return;
    ToReceiver = ToReceiver / L;
    if (!G.TraceImageSourcePath(Receiver, ToReceiver, n + 1, n + 1, W, S.Position, Emission,
                                DiffData))
      return;
  } else {
    TPt3D V;
    // Order 0 is the direct sound. It needs a free line of sight and more than 0.1 of distance;
    // otherwise no arrival is made, and RunSource may later try diffraction.
    if (!G.IsPointVisible(-1, S.Position, Receiver, L, V) || L <= 0.1) return;
    Emission = V;
    ToReceiver = V / L;
  }
  const TPt3D E = Unit(Emission);
  const TSFreqArr p0 = S.Spectrum->GetWithDistance(E, static_cast<float>(L));
  TFreqArr p{}, q{};
  for (int b = 1; b <= 8; ++b) p[b] = p0[b];
  // Without early scatter rays no scattered share is split off: s is set to 0 and F to 1 further
  // down, and the image source keeps the full reflected energy.
  const bool Scatter = R.NumberOfEarlyScatterRays >= 1;
  TFreqArr F{}, s{};
  for (int k = 1; k <= n; ++k) {
    const TDiffractionData& D = DiffData[static_cast<std::size_t>(k)];
    // The size factors of the wall at this reflection.
    if (Scatter) {
      s = WallInfo(D.WallNum).Scattering;
      R.Room->Scattering.PathSizeFactors(DiffData, k, F);
    } else {
      s = TFreqArr{};
      for (int b = 1; b <= 8; ++b) F[b] = 1;
    }
    // The last wall is left out here. Its s and F stay set after the loop, and the code below
    // applies its reflection separately, because there the energy is divided into a specular and a
    // scattered part instead of simply being reduced.
    if (k < n) {
      for (int b = 1; b <= 8; ++b)
        p[b] = Reflection(D.WallNum, b, D.CosInc) * (1 - s[b]) * p[b] * F[b];
    }
  }
  TFreqArr X{};
  if (n > 0) {
    const TDiffractionData& D = DiffData[static_cast<std::size_t>(n)];
    if (IsReflector(D.WallNum)) {
      TFreqArr e{}, x{};
      EdgeScattering(D.WallNum, 1, 8, D.CosInc,
                     DiffData[static_cast<std::size_t>(n - 1)].WallRecDistance, D.WallRecDistance,
                     e);
      ReflectorPassFraction(D.WallNum, 1, 8, x,
                            std::fabs(DotProduct(G.Normal(D.WallNum), ToReceiver)));
      // X is the share of the remainder that ends up behind the reflector: passed through
      // openings, bent round the edges or scattered. With x = 0.5, e = 0.2 and s = 0.1 it is 1 -
      // (1 - 0.6) * 0.9 = 0.64. TraceEarlyScatterRays weights its two sides with it.
      for (int b = 1; b <= 8; ++b) X[b] = 1 - (1 - (x[b] + (1 - x[b]) * e[b])) * (1 - s[b]);
    }
    for (int b = 1; b <= 8; ++b) {
      p[b] *= Reflection(D.WallNum, b, D.CosInc);
      // t is the part that stays specular. For p = 1, s = 0.2 and F = 0.9, t is 0.72: q takes 0.72
      // and p keeps 0.28 for the scatter rays. q must be taken before p is overwritten, and the
      // two add up to the reflected energy.
      const double t = (1 - s[b]) * F[b];
      q[b] = p[b] * t;
      p[b] = (1 - t) * p[b];
    }
  } else {
    q = p;
  }
  TPendingArrival A;
  for (int b = 1; b <= 8; ++b) A.Refl.Strength[b] = static_cast<float>(Air(b, L) * q[b] / (L * L));
  A.Refl.Time = static_cast<float>(L * InvC + RelDelay);
  A.Refl.Order = static_cast<uint8_t>(n);
  A.Refl.RayNum = -1;
  A.Refl.RadiatedDir = TSPt3D(E);
  A.Travel = ToReceiver;
  A.Kind = TArrivalKind::akImageSource;
  // The arrival only points at the wall list inside the image source, so the source's image list
  // must stay in place until the arrival has been booked.
  A.Walls = &W;
  for (int b = 1; b <= 8; ++b) A.DiffFactors[b] = n > 0 ? static_cast<float>(F[b]) : 1.0f;
  Out.push_back(A);
  // Where late rays follow, they carry every scattered share, this one included.
  if (n > 0 && R.NumberOfEarlyScatterRays > 0 && !LateRaysCarryScattering())
    TraceEarlyScatterRays(I, DiffData[static_cast<std::size_t>(n)].WallNum, ToReceiver, E, p, X,
                          Out);
}

void TReceiverResponse::TSourceWork::TraceEarlyScatterRays(
    const TResponseImageSource& I, int32_t Wall, const TPt3D& ToReceiver, const TPt3D& EmissionDir,
    const TFreqArr& Remainder, const TFreqArr& X, std::vector<TPendingArrival>& Out) const {
  const int32_t n = I.Order;
  // The generator is local with a fixed seed, so the choices made for one image source do not
  // depend on the thread that handles it or on what was computed before.
  TRandomGenerator Random(23);
  const TPt3D WallNormal = G.Normal(Wall);
  // The remainder leaves the wall on the side the receiver's path leaves it.
  const bool Inverted = DotProduct(ToReceiver, WallNormal) < 0;
  const TPt3D EmitNormal = Inverted ? -WallNormal : WallNormal;
  TSurfaceSendObj Emitter(R.NumberOfEarlyScatterRays, rtLambert, Wall, Inverted);
  TReflDirObj DirObj(1, G, R.Room->Walls, R.Room->Scattering);
  const bool Reflector = IsReflector(Wall);
  const int Groups = ScatterBandGroups(R.EarlyRaysScatterBands);
  const double Scale = 1.0 / R.NumberOfEarlyScatterRays;
  TPt3D Start, d, SourceNormal;
  bool IsDiffuse = true;
  int32_t Origin = -1;
  while (Emitter.GetNext(Start, d, SourceNormal, IsDiffuse, Origin)) {
    bool Transmitted = false;
    int32_t OnWall = Wall;
    TPt3D P = Start;
    // Half of the rays of a reflector start on its far side. Side makes up for the even split:
    // with X = 0.64, rays behind carry 1.28 and rays in front 0.72, so together they again carry
    // the whole remainder on average.
    if (Reflector && Random.Next() < 0.5) {
      Transmitted = true;
      d = -d;
      // A double-sided reflector has a second face. The ray is moved to the wall found straight
      // behind its start point and goes on from there; if none is found it stays on the first
      // face.
      if (R.Walls[static_cast<std::size_t>(Wall)].DoubleSided) {
        TDoubleReflPath Hit;
        double Dist = 0;
        if (G.FindNextWallHit(Wall, P, -EmitNormal, Hit, Dist) && Hit.EndSurface >= 0) {
          P = Hit.EndPt;
          OnWall = Hit.EndSurface;
        }
      }
    }
    // Measured from the image position, l0 already contains the whole way over the earlier walls.
    // The length of the path so far starts from it.
    const double l0 = VectorLength(P - I.ImagePosition);
    // The weight of the side the ray started on, behind a reflector.
    TFreqArr Side{};
    for (int b = 1; b <= 8; ++b)
      Side[b] = Reflector ? (Transmitted ? 2 * X[b] : 2 * (1 - X[b])) : 1;
    auto Arrive = [&](const TPt3D& V, double r, const TFreqArr& Energy, const TFreqArr& Factors,
                      int First, int Last, double PathLength) {
      const double Time = PathLength * InvC + RelDelay;
      // Arrivals after the end of the response are dropped here, before anything is added to the
      // buffer.
      if (Time > ResponseSeconds) return;
      TPendingArrival A;
      const double K = Scale / ((l0 + r) * (l0 + r));
      for (int b = First; b <= Last; ++b)
        A.Refl.Strength[b] =
            static_cast<float>(Air(b, PathLength) * Energy[b] * K * Factors[b] * Side[b]);
      A.Refl.Time = static_cast<float>(Time);
      A.Refl.RayNum = -1;
      A.Refl.RadiatedDir = TSPt3D(EmissionDir);
      A.Travel = Unit(V);
      A.First = static_cast<int8_t>(First);
      A.Last = static_cast<int8_t>(Last);
      A.Kind = TArrivalKind::akEarlyScatter;
      A.Walls = &I.WallsReflected;
      Out.push_back(A);
    };
    double r = 0;
    TPt3D V;
    // The energy reaching the receiver straight from the start point does not depend on the
    // direction of the ray, so it is added once for the eight bands, before the ray is followed
    // separately for each band group.
    if (Sight.IsVisible(OnWall, P, r, V) && r > 1e-5) {
      TFreqArr Factors{};
      const double F = LambertValue(V, G.Normal(OnWall), r);
      for (int b = 1; b <= 8; ++b) Factors[b] = F;
      Arrive(V, r, Remainder, Factors, 1, 8, l0 + r);
    }
    // From the transition order on there are no further early reflections to follow. With
    // TransitionOrder 3 and n = 1, the loop below takes at most two more steps.
    if (n >= R.TransitionOrder) continue;
    for (int g = 0; g < Groups; ++g) {
      int f = 1, l = 8;
      GroupBands(R.EarlyRaysScatterBands, g, f, l);
      DirObj.InitFreq(R.EarlyRaysScatterBands, g);
      // Each band group starts over from the same point with the full remainder, since its
      // reflected directions, and so its whole path, may differ from those of the other groups.
      TFreqArr E = Remainder;
      TPt3D Q = P, Dir = d;
      int32_t Surface = OnWall;
      double Length = l0;
      for (int32_t Step = 0; Step < R.TransitionOrder - n; ++Step) {
        TDoubleReflPath Hit;
        double Segment = 0;
        if (!G.FindNextWallHit(Surface, Q, Dir, Hit, Segment) || Hit.EndSurface < 0) break;
        // A strike on an absorbent wall ends the path, as does a segment too short to give a
        // usable direction.
        if (R.Room->Absorbent[static_cast<std::size_t>(Hit.EndSurface)] != 0 || Segment <= 1e-5)
          break;
        Length += Segment;
        TPt3D NewDir;
        bool Passed = false;
        double Cos = Hit.CosIncidence;
        int32_t HitWall = Hit.EndSurface;
        TPt3D HitPt = Hit.EndPt;
        // Cosine, wall and point are passed as copies of the hit. The code below works on these
        // copies and not on Hit, so whatever the call leaves in them decides the energy, the
        // directivity and the next step.
        DirObj.FindReflectedDirection(Length, HitPt, Segment, Dir, Cos, HitWall, NewDir, Passed,
                                      EarlyRaysPassWalls);
        // This has to follow the choice of direction, because Passed decides between the reflected
        // and the transmitted energy balance. E then holds the energy that leaves the wall and is
        // used both for the arrival and for the next step.
        ApplyScatterRayReflection(HitWall, Cos, Passed, EarlyRaysPassWalls, f, l, Length, E);
        if (Sight.IsVisible(HitWall, HitPt, r, V) && r > 1e-5) {
          TFreqArr Factors{};
          TDoubleReflPath At = Hit;
          At.EndSurface = HitWall;
          At.EndPt = HitPt;
          At.CosIncidence = Cos;
          // Last comes before First in this parameter list, hence l before f. The incoming length
          // is the latest segment alone, not the whole path.
          SecondarySourceDirectivity(false, At, Dir, Factors, l, f, false, r, G.Normal(HitWall), V,
                                     Segment);
          Arrive(V, r, E, Factors, f, l, Length + r);
        }
        Q = HitPt;
        Surface = HitWall;
        Dir = NewDir;
      }
    }
  }
}

void TReceiverResponse::TSourceWork::ApplyScatterRayReflection(int32_t w, double Cos,
                                                               bool Transmitted, bool RandomPass,
                                                               int First, int Last, double Length,
                                                               TFreqArr& E) const {
  const TResponseWall& W = R.Walls[static_cast<std::size_t>(w)];
  const bool Reflector = IsReflector(w);
  const bool Transmission = W.Kind == TWallKind::wkTransmission;
  TFreqArr x{}, e{};
  // For other kinds of wall x and e stay 0, and a reflected ray is multiplied by the reflection
  // factor alone.
  if (Reflector || Transmission) {
    ReflectorPassFraction(w, First, Last, x, std::fabs(Cos));
    EdgeScattering(w, First, Last, Cos, Length, Length, e);
  }
  // A ray that passes reflectors (one half) and transmission walls (0.1) at random carries the
  // inverse chance of the way it took; a ray that always reflects carries the reflected share alone.
  const double ReflectorWeight = RandomPass ? 2 : 1;
  const double TransmissionWeight = RandomPass ? 1 / 0.9 : 1;
  for (int b = First; b <= Last; ++b) {
    const double tau = W.Transmission[b];
    if (!Transmitted) {
      E[b] *= Reflection(w, b, Cos);
      if (Reflector)
        E[b] = ReflectorWeight * E[b] * (1 - x[b]) * (1 - e[b]);
      else if (Transmission)
        E[b] = E[b] * (1 - x[b]) * TransmissionWeight * (1 - tau);
    } else if (Reflector) {
      // With tau = 0, x = 0.5 and e = 0.2 a passing ray carries 2 * (0.2 + 0.4) = 1.2 and a
      // reflected one 2 * 0.5 * 0.8 = 0.8 before the reflection factor. Averaged over the even
      // chance this is 1, so the choice itself neither adds nor loses energy.
      E[b] = 2 * E[b] * (e[b] + (1 - x[b]) * tau + (1 - e[b]) * x[b]);
    } else if (Transmission) {
      // The factor 10 is the inverse of the 0.1 chance. With x = 0.2, tau = 0.1 and e = 0, a
      // reflected ray carries 0.72 / 0.9 = 0.8 and a passing one 2.8, and 0.9 * 0.8 + 0.1 * 2.8 =
      // 1.
      E[b] = 10 * E[b] * ((1 - x[b]) * tau + (1 - e[b]) * x[b]);
    }
  }
}

// ---- late rays
// ------------------------------------------------------------------------------------

bool TReceiverResponse::TSourceWork::ScattersAt(int32_t Wall, bool Transmitted, int First,
                                                int Last) const {
  if (Wall < 0) return false;
  const TStrikeWall& P = WallInfo(Wall);
  // A cheap test that leans towards yes: with size scattering enabled it does not work out whether
  // that is above zero. It has to agree with SpecularShare, because a no makes ProcessRays drop
  // the arrival as purely specular.
  if (Transmitted || !P.Reflects || R.Room->Scattering.Enabled()) return true;
  const TFreqArr& s = P.Scattering;
  for (int b = First; b <= Last; ++b)
    if (s[b] > 0) return true;
  return false;
}

void TReceiverResponse::TSourceWork::SpecularShare(int32_t Wall, double Cos, bool Transmitted,
                                                   double Da, double Db, int First, int Last,
                                                   TFreqArr& t, TStrikeSizeScattering* Size) const {
  // The start point of a ray (Wall below 0) scatters nothing, so its specular share is 1.
  for (int b = First; b <= Last; ++b) t[b] = 1;
  if (Wall < 0) return;
  const TStrikeWall& P = WallInfo(Wall);
  // No image source goes through a wall that makes none, nor through a transmission.
  if (Transmitted || !P.Reflects) {
    for (int b = First; b <= Last; ++b) t[b] = 0;
    return;
  }
  const TFreqArr& s = P.Scattering;
  TStrikeSizeScattering Own;
  const TSFreqArr& r = SizeScattering(Wall, First, Last, static_cast<float>(Da),
                                      static_cast<float>(Db), Cos, Size, Own);
  // This is the complement of the combined scattering in SecondarySourceDirectivity: s = 0.2 and r
  // = 0.5 leave 0.8 * 0.5 = 0.4 specular.
  for (int b = First; b <= Last; ++b) t[b] = (1 - s[b]) * (1 - r[b]);
}

// Flattened: every routine of this file that a strike calls (the directivity, the size
// scattering, the specular share, the reflection factors) is compiled into the strike loop.
[[gnu::flatten]] void TReceiverResponse::TSourceWork::ProcessRays(
    int64_t FirstRay, int64_t EndRay, std::vector<TLateArrival>& Out) const {
  const uint8_t* Data = S.RayFile->Data();
  auto Rec = [Data](uint64_t i) { return ReadStrike(Data + i * ReflPathSize); };
  const double RevFactor = 2.0 / std::max(R.NumberOfRays, 1);
  for (int64_t k = FirstRay; k < EndRay; ++k) {
    // RayStarts holds record numbers and one entry more than there are rays, so the entry after a
    // ray's own is its end.
    const uint64_t Begin = S.RayStarts[static_cast<std::size_t>(k)];
    const uint64_t End = S.RayStarts[static_cast<std::size_t>(k) + 1];
    // A ray needs at least three records: one whose EndPt holds the normal at the start, the start
    // point itself and the first strike.
    if (Begin + 3 > End) continue;
    int f = 1, l = 8;
    // The rays of the band groups follow one another in the file, NumberOfRays of them per group.
    // With 1000 rays per group, ray 2500 belongs to group 2.
    GroupBands(R.LateRaysScatterBands, static_cast<int32_t>(k / std::max(R.NumberOfRays, 1)), f, l);
    const TDoubleReflPath NormalRec = Rec(Begin);
    TDoubleReflPath PRec = Rec(Begin + 1);
    const TDoubleReflPath FirstStrike = Rec(Begin + 2);
    // The direction from the start point to the first strike fixes what the source radiates into
    // this ray. It stays the same for all arrivals of the ray; the losses gather in E.
    const TSFreqArr Strength = S.Spectrum->Get(FirstStrike.EndPt - PRec.EndPt);
    TFreqArr E{}, Specular{};
    for (int b = f; b <= l; ++b) E[b] = Specular[b] = 1;
    TPt3D P = PRec.EndPt;
    int32_t Surface = -1;
    double PCos = PRec.CosIncidence;
    PRec.EndSurface = -1;
    TPt3D NormalAtP = NormalRec.EndPt;
    TPt3D ArrivalDir;
    double InLength = 0, E0 = 0;
    int32_t i = 0;
    // The ray's reflections so far as a path of the image-source tree; -1 once it has left it.
    int32_t Node = 0;
    // C is the strike ahead and P the point the ray is leaving. What P sends to the receiver can
    // be worked out only now, since C.WasTransmitted tells whether the ray passed through the wall
    // at P or was reflected by it.
    for (uint64_t c = Begin + 2; c < End; ++c) {
      const TDoubleReflPath C = Rec(c);
      if (C.EndSurface == RayMarkRecord) break;
      double T = E0;
      const TPt3D M = C.EndPt - P;
      const double d = Length(M);
      // A segment of almost no length counts neither as a reflection nor as travelled distance: i,
      // E and T stay as they are, and no arrival is made.
      if (d > 1e-5) {
        if (++i > 10001) break;
        // The energy left after the surface the ray is leaving.
        if (!C.WasTransmitted) {
          if (Surface == -1) {
            for (int b = f; b <= l; ++b) E[b] = 1;
          } else if (WallInfo(Surface).Kind == TWallKind::wkTransmission) {
            // The wall let this ray through with a chance of 0.1, so a reflected one is divided by
            // 0.9. The reflection is also held to what the wall does not transmit.
            TFreqArr x{};
            ReflectorPassFraction(Surface, f, l, x, std::fabs(PCos));
            for (int b = f; b <= l; ++b)
              E[b] =
                  (1 - x[b]) * E[b] *
                  std::min<double>(Reflection(Surface, b, PCos),
                                   1 - R.Walls[static_cast<std::size_t>(Surface)].Transmission[b]) /
                  0.9;
          } else {
            TSFreqArr Rf{};
            Reflections(Surface, f, l, PCos, Rf);
            for (int b = f; b <= l; ++b) E[b] *= Rf[b];
          }
        } else if (Surface >= 0 && WallInfo(Surface).Kind == TWallKind::wkTransmission) {
          TFreqArr x{}, e{};
          ReflectorPassFraction(Surface, f, l, x, std::fabs(PCos));
          EdgeScattering(Surface, f, l, PCos, d, InLength, e);
          for (int b = f; b <= l; ++b)
            E[b] = 10 * E[b] *
                   ((1 - e[b]) * x[b] +
                    (1 - x[b]) * R.Walls[static_cast<std::size_t>(Surface)].Transmission[b]);
        }
        T = E0 + d;
        const int32_t Order = i - 1;  // of the reflection at P
        // The walk down the tree must take in each counted reflection, whether or not an arrival
        // comes of it, because the next lookup starts from this node. Once Node is -1 it stays -1
        // for the rest of the ray.
        if (Order >= 1 && Node >= 0)
          Node = C.WasTransmitted || Surface < 0 ? -1 : S.TreeChild(Node, Surface);
        // Up to the transition order the image sources carry the specular energy of the paths
        // their tree holds; along such a path the ray gives only what was scattered at least
        // once on its way, at P included. A path the tree missed (it is built from a finite
        // number of rays, and small faces slip through them) has no image source: its ray gives
        // all of it. The start point of a point source never radiates.
        const bool Early = !S.ImageSources.empty() && Order <= R.TransitionOrder;
        const bool Shared = Early && Order >= 1 && Node >= 0;
        // Early arrivals from the start point are left to the image sources. On a path the tree
        // holds, the ray is also skipped completely when scattering is not split, since the image
        // source then has all of its energy.
        bool Skip = Early && (Order == 0 || (Shared && !ScatteringSplit()));
        if (Shared && ScatteringSplit()) {
          bool Any = false;
          for (int b = f; b <= l; ++b) Any = Any || Specular[b] < 1;
          // Nothing scattered yet and a wall that scatters nothing: all of it is specular.
          Skip = !Any && !ScattersAt(Surface, C.WasTransmitted, f, l);
        }
        if (!Skip) {
          const TPt3D h = Receiver - P;
          const TPt3D Nrm = Surface == -1 ? NormalAtP : WallInfo(Surface).Normal;
          double r = 0;
          TPt3D v;
          // Both dot products need the same sign: the receiver must lie on the side of the wall to
          // which the ray leaves. This costs little and comes before the visibility test.
          if (Dot(h, Nrm) * Dot(M, Nrm) > 1e-5 && Sight.IsVisible(Surface, P, r, v) && r > 1e-5) {
            TFreqArr Factors{};
            // The directivity and the specular share ask for the size scattering of the same wall,
            // lengths and angle. Sharing this memo lets the second call reuse the first result.
            TStrikeSizeScattering Size;
            SecondarySourceDirectivity(C.WasTransmitted, PRec, ArrivalDir, Factors, l, f,
                                       S.DirectFromSurface, r, NormalAtP, v, InLength, &Size);
            if (Shared) {
              // The share scattered at least once: 1 - the specular share of every wall so
              // far, P's own taken towards the receiver.
              TFreqArr t{};
              SpecularShare(Surface, PCos, C.WasTransmitted, InLength, r, f, l, t, &Size);
              // If 0.6 of the energy came here unscattered and P passes 0.5 of that on specularly
              // towards the receiver, the image source holds 0.3 and the ray gives the remaining
              // 0.7.
              for (int b = f; b <= l; ++b) Factors[b] *= 1 - Specular[b] * t[b];
            }
            const double Path = E0 + r;
            TLateArrival& A = Out.emplace_back();
            bool Any = false;
            for (int b = f; b <= l; ++b) {
              // Air absorption covers the whole path, but the spreading only the last leg r, since
              // the spreading up to P already shows in how thinly the rays strike.
              A.Strength[b] = static_cast<float>(Air(b, Path) * Strength[b] * E[b] *
                                                 (RevFactor / (r * r)) * Factors[b]);
              Any = Any || A.Strength[b] > 0;
            }
            A.Time = static_cast<float>(Path * InvC + RelDelay);
            // The order is stored in one byte; without the cap, order 256 would wrap round to 0
            // and look like direct sound.
            A.Order = static_cast<uint8_t>(std::min(Order, 255));
            A.RayNum = static_cast<int32_t>(k);
            A.Travel = v / r;
            A.First = static_cast<int8_t>(f);
            A.Last = static_cast<int8_t>(l);
            // An arrival without energy stays in the buffer with Book off: booking still lets its
            // time count for FirstLate, but adds no reflection.
            A.Book = Any;
          }
        }
      }
      // The specular share of the ray's way on from P, while later orders still need it (a ray
      // that has left the image-source tree never reads it again).
      if (ScatteringSplit() && Surface >= 0 && d > 1e-5 && i - 1 < R.TransitionOrder && Node >= 0) {
        TFreqArr t{};
        SpecularShare(Surface, PCos, C.WasTransmitted, InLength, d, f, l, t);
        for (int b = f; b <= l; ++b) Specular[b] *= t[b];
      }
      // Normal, incoming direction and incoming length describe the last real wall and are kept
      // when a record names no surface. Position, surface number, cosine and path length below
      // move on with each record.
      if (C.EndSurface >= 0) {
        NormalAtP = WallInfo(C.EndSurface).Normal;
        ArrivalDir = d > 0 ? M / d : M;
        PRec = C;
        InLength = d;
      }
      P = C.EndPt;
      Surface = C.EndSurface;
      PCos = C.CosIncidence;
      E0 = T;
    }
  }
}

// ---- diffraction of blocked direct sound
// -----------------------------------------------------------

bool TReceiverResponse::TSourceWork::Diffract(TPendingArrival& A, TDiffractionLine& Line) const {
  const TPt3D S0 = S.Position, R0 = Receiver;
  TDoubleReflPath HitS, HitR;
  double Dist = 0;
  // One ray from each end towards the other finds the first wall that blocks the line on that
  // side. If one of them meets no wall, there is no obstacle to bend around and no diffracted
  // arrival.
  if (!G.FindNextWallHit(-1, S0, Unit(R0 - S0), HitS, Dist) || HitS.EndSurface < 0) return false;
  if (!G.FindNextWallHit(-1, R0, Unit(S0 - R0), HitR, Dist) || HitR.EndSurface < 0) return false;
  int32_t Ws = HitS.EndSurface, Wr = HitR.EndSurface;
  TPt3D Hs = HitS.EndPt, Hr = HitR.EndPt;
  auto Sees = [this](const TPt3D& A, const TPt3D& B, double& Len) {
    TPt3D V;
    return G.IsPointVisible(-1, A, B, Len, V);
  };
  // The point of edge j of Wall closest to H, moved 0.1 mm outward.
  auto EdgePoint = [this](int32_t Wall, std::size_t j, const TPt3D& H) {
    const std::vector<TPt3D>& C = R.Walls[static_cast<std::size_t>(Wall)].Corners;
    const TPt3D& A = C[j];
    const TPt3D& B = C[(j + 1) % C.size()];
    double D = 0;
    TPt3D Foot, Closest;
    ClosestPointOnSegment(A, B, Unit(B - A), H, D, Foot, Closest);
    // The small shift away from the hit point takes the edge point just off the wall, so that the
    // wall itself does not block the sight tests to it.
    return Closest + Unit(Closest - H) * 0.0001;
  };
  // W and H are written only when a wall is hit. Callers rely on this to keep their earlier wall
  // and point after a miss.
  auto Hit = [this](const TPt3D& From, const TPt3D& To, int32_t& W, TPt3D& H) {
    TDoubleReflPath P;
    double Dist = 0;
    if (G.FindNextWallHit(-1, From, Unit(To - From), P, Dist) && P.EndSurface >= 0) {
      W = P.EndSurface;
      H = P.EndPt;
      return true;
    }
    return false;
  };
  const std::vector<TPt3D>& CornersR = R.Walls[static_cast<std::size_t>(Wr)].Corners;
  const std::vector<TPt3D>& CornersS = R.Walls[static_cast<std::size_t>(Ws)].Corners;
  if (CornersR.size() < 2 || CornersS.size() < 2) return false;
  struct TCand {
    TPt3D P;
    double d;
    std::size_t j;
  };
  std::vector<TCand> SourceSide;
  bool Built = false;
  double Best = 1e20, ds = 0, dr = 0;
  TPt3D Es, Er;
  std::size_t js = 0, jr = 0;
  bool Found = false;
  for (std::size_t j = 0; j < CornersR.size(); ++j) {
    const TPt3D Erj = EdgePoint(Wr, j, Hr);
    double drj = 0;
    if (!Sees(R0, Erj, drj)) continue;
    // The source's side is examined once, when the first edge visible from the receiver turns up.
    // If the source sees none of its own edges, no later pair can succeed.
    if (!Built) {
      Built = true;
      for (std::size_t i = 0; i < CornersS.size(); ++i) {
        const TPt3D P = EdgePoint(Ws, i, Hs);
        double d = 0;
        if (Sees(S0, P, d)) SourceSide.push_back({P, d, i});
      }
      if (SourceSide.empty()) return false;
    }
    for (const TCand& C : SourceSide) {
      double m = 0;
      // The shortest detour wins, and its middle leg must be free as well. The strict comparison
      // keeps the first pair found when two are equally long.
      if (Sees(C.P, Erj, m) && C.d + m + drj < Best) {
        Best = C.d + m + drj;
        Es = C.P;
        Er = Erj;
        ds = C.d;
        dr = drj;
        js = C.j;
        jr = j;
        Found = true;
      }
    }
  }
  if (!Found) return false;
  // Around a single wall both ends must bend at the same point, to within 0.001. If the shortest
  // pair uses two separate points, no arrival is made.
  if (Ws == Wr) {
    if (VectorLength(Es - Er) > 0.001) return false;
  } else if (VectorLength(Es - Er) > 0.001) {
    double L = 0;
    // If one end can see the other side's edge point, one edge is enough and both points become
    // the same. The wall and hit point of the moved side are then looked up again along a line
    // aimed a little inside the edge, 0.8 of the way from the far end to the edge point.
    if (Sees(R0, Es, L)) {
      Er = Es;
      dr = L;
      Hit(R0, S0 * 0.2 + Es * 0.8, Wr, Hr);
    } else if (Sees(S0, Er, L)) {
      Es = Er;
      ds = L;
      Hit(S0, R0 * 0.2 + Er * 0.8, Ws, Hs);
    } else {
      // Both edge points move: each side's point is looked for again from its end towards the
      // other side's point, the receiver side first.
      auto Refine = [&](const TPt3D& From, const TPt3D& Other, const TPt3D& Far, int32_t& Wall,
                        TPt3D& HitPt, TPt3D& Edge, double& Dist, std::size_t j) {
        int32_t W = -1;
        TPt3D H;
        if (Hit(From, Other, W, H)) {
          const TPt3D P = EdgePoint(Wall, j, H);
          double d = 0, m = 0;
          // The new point must be nearer to its end than the old one and still see the other
          // side's point; otherwise the earlier choice stands.
          if (Sees(From, P, d) && d < Dist && Sees(P, Other, m)) {
            Edge = P;
            Dist = d;
            Wall = W;
            HitPt = H;
          }
        } else {
          // Nothing stands between this end and the other side's point, so that point serves both
          // sides. The wall is then sought just beside it, 0.01 of the way towards the far end.
          Edge = Other;
          Dist = VectorLength(Other - From);
          Hit(From, Far * 0.01 + Other * 0.99, Wall, HitPt);
        }
      };
      Refine(R0, Es, S0, Wr, Hr, Er, dr, jr);
      // The source side is refined against the receiver's point as the call above left it, so
      // swapping the two calls can change the result.
      Refine(S0, Er, R0, Ws, Hs, Es, ds, js);
    }
  }
  // The frame of the edge: z along it, y from the hit points towards the edge.
  const TPt3D Mh = (Hr + Hs) * 0.5, Me = (Es + Er) * 0.5;
  TPt3D y = Unit(Me - Mh);
  auto EdgeDir = [this](int32_t Wall, std::size_t j) {
    const std::vector<TPt3D>& C = R.Walls[static_cast<std::size_t>(Wall)].Corners;
    return Unit(C[(j + 1) % C.size()] - C[j % C.size()]);
  };
  const TPt3D Ds = EdgeDir(Ws, js), Dr = EdgeDir(Wr, jr);
  TPt3D Axis;
  // Edges may be listed in opposite senses: for directions (0,0,1) and (0,0,-1) the sum would
  // vanish, so the difference is taken. For edges at right angles the sign cannot decide, and the
  // combination more nearly at right angles to y is used.
  if (std::fabs(DotProduct(Dr, Ds)) < 1e-10)
    Axis =
        std::fabs(DotProduct(y, Dr + Ds)) < std::fabs(DotProduct(y, Dr - Ds)) ? Dr + Ds : Dr - Ds;
  else
    Axis = DotProduct(Dr, Ds) >= 0 ? Dr + Ds : Dr - Ds;
  const TPt3D z = Unit(Axis);
  TPt3D x;
  CrossProduct(z, y, x);
  x = Unit(x);
  // y is rebuilt from x and z because the direction towards the edge need not be at right angles
  // to it. What remains is its part across the axis, which gives three perpendicular axes.
  CrossProduct(x, z, y);
  y = Unit(y);
  auto Frame = [&](const TPt3D& P) {
    return TPt3D(static_cast<float>(DotProduct(P, x)), static_cast<float>(DotProduct(P, y)),
                 static_cast<float>(DotProduct(P, z)));
  };
  const TPt3D S0f = Frame(S0), R0f = Frame(R0), Esf = Frame(Es), Erf = Frame(Er), Hsf = Frame(Hs),
              Hrf = Frame(Hr);
  const double c = R.SoundSpeed;
  const double w = AcrossAxis(Erf, Esf);
  // Bands 1 to Count see the obstacle as one edge, the higher ones as two edges w apart. At a
  // sound speed of 340, w = 1 gives fx = 42.5 and two edges in all bands; w = 0.005 gives 8500 and
  // one edge in all of them.
  int Count = 8;
  if (w >= 1e-5) {
    const double fx = c / (8 * w);
    Count = fx < 63 ? 0 : (fx > 8000 ? 8 : FrequencyToBand(fx));
  }
  const double L = VectorLength(Er - Es) + ds + dr;
  const TPt3D e = Unit(Es - S0);
  A.Refl.RadiatedDir = TSPt3D(e);
  // This fills the eight bands with the source's strength towards its edge point. The loops below
  // scale these values in place, so each band must be handled exactly once: Count + 1 to 8 by the
  // first and 1 to Count by the second.
  A.Refl.Strength = S.Spectrum->GetWithDistance(e, static_cast<float>(ds));
  A.Refl.Time = static_cast<float>(L * InvC + RelDelay);
  A.Refl.Order = 0;
  A.Refl.RayNum = -1;
  const double rs = AcrossAxis(S0f, Esf), rr = AcrossAxis(R0f, Erf);
  if (Count < 8) {
    // Two edges.
    double ts = PlaneAngleDifference(Esf - Hsf, Esf - S0f);
    double tr = PlaneAngleDifference(Erf - Hrf, Erf - R0f);
    double ps = PlaneAngleDifference(Esf - Hsf, Esf - Erf);
    double pr = PlaneAngleDifference(Esf - Erf, Erf - Hrf);
    // Each side is mirrored so that the angle to its end is positive. The angle to the other edge
    // has to change sign with it, or the two would describe different sides of the wall.
    if (ts < 0) ts = -ts, ps = -ps;
    if (tr < 0) tr = -tr, pr = -pr;
    const double ns = WrapAngle(ps) / Pi, nr = WrapAngle(pr) / Pi;
    const double vs = 1 / ns, vr = 1 / nr;
    const double As = (std::cos(Pi * vs) - std::cos(Pi - ts * vs)) * ns / std::sin(Pi * vs);
    const double Ar = (std::cos(Pi * vr) - std::cos(Pi - tr * vr)) * nr / std::sin(Pi * vr);
    const double Bs = 2 * rs * (w + rr) / (c * L);
    const double Br = 2 * dr * (w + rs) / (c * L);
    for (int j = Count + 1; j <= 8; ++j) {
      const double fj = OctaveBandFrequencies[j];
      const double Xs = std::fabs(As * std::sqrt(fj * Bs)), Xr = std::fabs(Ar * std::sqrt(fj * Br));
      double p1 = 0, q1 = 0, p2 = 0, q2 = 0;
      // One pair at the larger argument, the other at the smaller: the product of the two edges.
      TImageTree::FresnelTableValue(p1, q1, std::max(Xs, Xr));
      TImageTree::FresnelTableValue(p2, q2, std::min(Xs, Xr));
      A.Refl.Strength[j] = static_cast<float>(Air(j, L) * (p1 * p1 + q1 * q1) *
                                              (p2 * p2 + q2 * q2) * A.Refl.Strength[j] / (L * L));
    }
  }
  if (Count > 0) {
    // One edge, at Es.
    auto Dir = [&](const TPt3D& P) { return EdgePlaneDirection(Esf, P); };
    double ts = PlaneAngleDifference(Dir(Hsf), Dir(S0f));
    double tr = PlaneAngleDifference(Dir(Hsf), Dir(R0f));
    // n is the open angle around the edge in units of pi. A single wall is a thin screen with the
    // full turn open, so n = 2. For two walls a value below 1 was measured through the solid side:
    // 0.5 becomes 1.5, the outside of a right-angled corner.
    double n = 2;
    if (Ws != Wr) {
      n = WrapAngle(PlaneAngleDifference(Dir(Hsf), EdgePlaneDirection(Erf, Hrf))) / Pi;
      if (n < 1) n = 2 - n;
    }
    const double v = 1 / n;
    ts = WrapAngle(ts);
    tr = WrapAngle(tr);
    // The smaller angle has to be the source's. If it is not, both are measured from the other
    // face: 200 and 40 degrees become 160 and 320. The two branches above assume nothing about
    // this order.
    if (ts > tr) ts = 2 * Pi - ts, tr = 2 * Pi - tr;
    // For a thin screen v is 0.5, the cosine term is 0 and K is 2, which leaves Xp = -2 Y cos((tr
    // + ts) / 2) and the same with tr - ts for Xm.
    const double K = n / std::sin(Pi * v);
    for (int j = 1; j <= Count; ++j) {
      const double Y = std::sqrt(2 * rs * rr * OctaveBandFrequencies[j] / (c * L));
      double Xp = Y * (std::cos(Pi * v) - K * std::cos((tr + ts) * v));
      double Xm = Y * (std::cos(Pi * v) - K * std::cos((tr - ts) * v));
      // Arguments this close to zero are rounding noise and are set to exactly 0 before the
      // Fresnel table is read.
      if (std::fabs(Xp) < 1e-5) Xp = 0;
      if (std::fabs(Xm) < 1e-5) Xm = 0;
      double pp = 0, qp = 0, pm = 0, qm = 0;
      TImageTree::FresnelTableValue(pp, qp, std::fabs(Xp));
      TImageTree::FresnelTableValue(pm, qm, std::fabs(Xm));
      A.Refl.Strength[j] =
          static_cast<float>(Air(j, L) * ((pp + pm) * (pp + pm) + (qp + qm) * (qp + qm)) * 0.5 *
                             A.Refl.Strength[j] / (L * L));
    }
  }
  // The sound reaches the receiver from the edge point on its own side, not from the source's
  // direction.
  A.Travel = Unit(R0 - Er);
  A.Kind = TArrivalKind::akDiffracted;
  Line = {TSurfSPt3D{TSPt3D(S0), S.ItemNo}, TSurfSPt3D{TSPt3D(Es), Ws}, TSurfSPt3D{TSPt3D(Er), Wr},
          TSurfSPt3D{TSPt3D(R0), -1}};
  return true;
}

// ---- the driver of one source
// ----------------------------------------------------------------------

std::size_t TArrivalBuffers::Capacity() const {
  // Capacity is counted and not size, because a cleared vector still holds its memory and that
  // memory is what the pool would keep.
  std::size_t n = 0;
  for (const auto& B : Images) n += B.capacity() * sizeof(TReceiverResponse::TPendingArrival);
  for (const auto& B : Rays) n += B.capacity() * sizeof(TReceiverResponse::TLateArrival);
  return n;
}

TArrivalBufferPool::TArrivalBufferPool() = default;
// A copy starts with an empty pool of its own, and assignment leaves the existing pool alone. The
// buffers are scratch memory and the mutex cannot be copied, so the owner of a pool can be copied
// without sharing either.
TArrivalBufferPool::TArrivalBufferPool(const TArrivalBufferPool&) {}
TArrivalBufferPool& TArrivalBufferPool::operator=(const TArrivalBufferPool&) { return *this; }
TArrivalBufferPool::~TArrivalBufferPool() = default;

std::unique_ptr<TArrivalBuffers> TArrivalBufferPool::Take() {
  {
    std::lock_guard<std::mutex> Hold(Lock);
    // The lock covers just the look into the free list. A new set of buffers is allocated after it
    // is released, and the caller owns what it gets until it is handed to Give.
    if (!Free.empty()) {
      std::unique_ptr<TArrivalBuffers> B = std::move(Free.back());
      Free.pop_back();
      return B;
    }
  }
  return std::make_unique<TArrivalBuffers>();
}

void TArrivalBufferPool::Give(std::unique_ptr<TArrivalBuffers> Buffers, std::size_t MaxBytes) {
  // Growth by doubling may leave each buffer up to twice what it held; more than that is what an
  // unusual window left behind and is not kept.
  if (Buffers == nullptr || Buffers->Capacity() > 2 * MaxBytes) return;
  std::lock_guard<std::mutex> Hold(Lock);
  Free.push_back(std::move(Buffers));
}

void TReceiverResponse::RunSource(const TResponseSource& Source) {
  TSourceWork Work(*Run, Source, RelReceiverPosition);
  // Without a flag the run cannot be cancelled. The flag is read between windows and before
  // diffraction, so a window that has begun is computed and booked in full.
  auto Cancelled = [this] { return PtrUserQuit != nullptr && PtrUserQuit->load(); };
  // Items are computed a window at a time on any thread and booked in item order; WindowEnd
  // gives the end of the window that starts at an item.
  // The buffers come from the run's pool and go back to it (not per thread: a thread waiting in
  // a window may meanwhile run a window of another receiver).
  struct TGiveBack {
    const TResponseRun& R;
    std::unique_ptr<TArrivalBuffers> B;
    // The destructor returns the buffers however the function ends, by an exception too. Leftover
    // contents do no harm, because each buffer is cleared before it is filled.
    ~TGiveBack() { R.ArrivalBuffers.Give(std::move(B), R.ArrivalBytesInFlight()); }
  } Held{*Run, Run->ArrivalBuffers.Take()};
  auto InWindows = [&](int64_t Items, const auto& WindowEnd, const auto& Produce, auto& Buffers) {
    for (int64_t From = 0, To = 0; From < Items && !Cancelled(); From = To) {
      // WindowEnd must return more than From, or the loop would not advance, and the window must
      // not be longer than Buffers has places.
      To = std::min(Items, WindowEnd(From));
      tbb::parallel_for(From, To, [&](int64_t k) {
        auto& B = Buffers[static_cast<std::size_t>(k - From)];
        B.clear();
        Produce(k, B);
      });
      // Booking runs on the calling thread after the parallel part is done. Sums of floating-point
      // values depend on their order, so the fixed item order gives the same response whatever the
      // threads did.
      for (int64_t k = From; k < To; ++k) {
        auto& B = Buffers[static_cast<std::size_t>(k - From)];
        if constexpr (std::is_same_v<decltype(B), std::vector<TLateArrival>&>)
          BookArrivals(B);
        else
          BookArrivals(B, Work);
        B.clear();
      }
      Produce.Done(From, To);
    }
  };
  // Image sources come first, because booking them sets DirectSoundFoundThisSource, which the
  // diffraction step at the end reads.
  if (Source.PointSource && !Source.ImageSources.empty()) {
    struct {
      const TSourceWork& W;
      const TResponseSource& S;
      void operator()(int64_t k, std::vector<TPendingArrival>& B) const {
        W.ProcessImageSource(S.ImageSources[static_cast<std::size_t>(k)], B);
      }
      void Done(int64_t, int64_t) const {}
    } Images{Work, Source};
    InWindows(
        static_cast<int64_t>(Source.ImageSources.size()),
        [](int64_t From) { return From + TResponseRun::BlocksInFlight; }, Images, Held.B->Images);
  }
  if (Source.RayFile != nullptr && Source.RayStarts.size() > 1) {
    const int64_t Rays = static_cast<int64_t>(Source.RayStarts.size()) - 1;
    // Rounds up so that a last, partly filled block is counted: 1000 rays in blocks of 256 would
    // make 4 blocks. The block's end is cut to the number of rays where it is used.
    const int64_t Blocks = (Rays + TResponseRun::RaysPerBlock - 1) / TResponseRun::RaysPerBlock;
    struct {
      const TSourceWork& W;
      TReceiverResponse& Owner;
      const TResponseSource& S;
      int64_t Rays;
      void operator()(int64_t k, std::vector<TLateArrival>& B) const {
        const int64_t First = k * TResponseRun::RaysPerBlock;
        W.ProcessRays(First, std::min(Rays, First + TResponseRun::RaysPerBlock), B);
      }
      void Done(int64_t From, int64_t To) const {
        const int64_t First = From * TResponseRun::RaysPerBlock;
        const int64_t End = std::min(Rays, To * TResponseRun::RaysPerBlock);
        // This receiver reads the file once from end to end: the window just booked need not
        // stay resident in a large file (another receiver still reading it reads it again from
        // the file).
        if (S.RayFile->Size() > TResponseRun::ResidentRayFileBytes)
          S.RayFile->Release(S.RayStarts[static_cast<std::size_t>(First)] * ReflPathSize,
                             S.RayStarts[static_cast<std::size_t>(End)] * ReflPathSize);
        // Done runs on the calling thread between windows, so the counter and the callback need no
        // lock against the workers of this receiver.
        Owner.TotalRays += End - First;
        if (Owner.OnRaysRead) Owner.OnRaysRead(static_cast<int32_t>(End - First));
      }
    } Late{Work, *this, Source, Rays};
    InWindows(
        Blocks,
        [&Source](int64_t From) { return TResponseRun::RayWindowEnd(Source.RayStarts, From); },
        Late, Held.B->Rays);
  }
  // Diffraction stands in for direct sound that was not found, so this has to wait until the image
  // sources are booked. It is also left out when direct sound is excluded.
  if (Run->ScreenDiffraction && Source.PointSource && !Work.DirectSoundFoundThisSource &&
      !ExcludeDirectSound && !Cancelled()) {
    TPendingArrival A;
    TDiffractionLine Line;
    if (Work.Diffract(A, Line)) {
      DiffractedSoundFound = true;
      std::vector<TPendingArrival> One{A};
      BookArrivals(One, Work);
      DiffractionLines.push_back(Line);
    }
  }
}

void TReceiverResponse::BookArrivals(const std::vector<TLateArrival>& Arrivals) {
  static const TReflWallList NoWalls;
  for (const TLateArrival& A : Arrivals) {
    // The time counts even for an arrival that is not booked, so this line has to stay before the
    // Book test.
    FirstLate = std::min(FirstLate, static_cast<double>(A.Time));
    if (!A.Book) continue;
    TReflData Refl;
    Refl.Time = A.Time;
    Refl.Strength = A.Strength;
    Refl.Order = A.Order;
    Refl.RayNum = A.RayNum;
    // The qualified name fixes the call to this class's own routine; the other branch lets a
    // derived class's override receive the arrival. PlainBooking therefore may be on only where no
    // override needs to see it. The band limits are passed last band first.
    if (PlainBooking)
      TReceiverResponse::AddReflectionFromDirection(Refl, A.Travel, A.Last, A.First, NoWalls,
                                                    TArrivalKind::akLateRay);
    else
      AddReflectionFromDirection(Refl, A.Travel, A.Last, A.First, NoWalls, TArrivalKind::akLateRay);
  }
}

void TReceiverResponse::BookArrivals(std::vector<TPendingArrival>& Arrivals, TSourceWork& Work) {
  static const TReflWallList NoWalls;
  const double ResponseSeconds = Run->ImpulseResponseLength / 1000.0;
  for (TPendingArrival& A : Arrivals) {
    // Excluded direct sound is dropped before it can touch FirstEarly, LastEarly or the
    // direct-sound flag.
    if (ExcludeDirectSound && A.Kind == TArrivalKind::akImageSource && A.Refl.Order == 0) continue;
    switch (A.Kind) {
      case TArrivalKind::akImageSource:
        FirstEarly = std::min(FirstEarly, static_cast<double>(A.Refl.Time));
        LastEarly = std::max(LastEarly, static_cast<double>(A.Refl.Time));
        if (A.Refl.Order == 0) Work.DirectSoundFoundThisSource = true;
        break;
      case TArrivalKind::akEarlyScatter:
      case TArrivalKind::akLateRay:
        FirstLate = std::min(FirstLate, static_cast<double>(A.Refl.Time));
        break;
      case TArrivalKind::akDiffracted:
        // A diffracted arrival moves FirstLate only if it falls within the response, a limit that
        // the other kinds are not tested against here.
        if (A.Refl.Time <= ResponseSeconds && A.Refl.Time < FirstLate) FirstLate = A.Refl.Time;
        break;
    }
    if (!A.Book) continue;
    // The factors are stored before the booking call, so they belong to the image source being
    // booked. Other kinds of arrival leave the earlier values in place.
    if (A.Kind == TArrivalKind::akImageSource)
      for (int b = 1; b <= 8; ++b) OutPutDiffFactor[b] = A.DiffFactors[b];
    if (PlainBooking)
      TReceiverResponse::AddReflectionFromDirection(A.Refl, A.Travel, A.Last, A.First, NoWalls,
                                                    A.Kind);
    else
      AddReflectionFromDirection(A.Refl, A.Travel, A.Last, A.First,
                                 A.Walls != nullptr ? *A.Walls : NoWalls, A.Kind);
  }
}

}  // namespace telvo
