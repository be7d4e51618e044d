/*
 * Draws ray directions from seeded random streams. The two send classes turn a Lambert or cube
 * draw into a direction around a source normal, and the reflection class decides at a wall hit
 * whether the ray passes through, then mirrors it, scatters it or blends the two. Results depend
 * on the number and order of draws, so adding, dropping or swapping one shifts the rest of that
 * ray's stream. The reflection class reads room data packed beforehand by FromRoomModel and caches
 * per-wall scattering for the current band group, refreshing it when the group changes.
 */
#include "calc/ReflDirObj.h"

#include <cmath>
#include <numbers>

#include "room/RoomModel.h"

namespace telvo {

namespace {

// (2u1 - 1, 2u2 - 1): two coordinates uniform in [-1, 1).
void CentredPair(TRandomGenerator& G, double& A, double& B) {
  // A is drawn before B; the two statements fix that order, which the repeatability of a seeded
  // stream depends on.
  A = 2 * G.Next() - 1;
  B = 2 * G.Next() - 1;
}

// NormalizeInPlace inlined where every reflection needs it (the same arithmetic; a vector of no
// length stays as it is).
inline void NormalizeDirection(TPt3D& V) {
  const double L = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  // Written as a negated comparison so that a NaN length also leaves V untouched.
  if (!(L > 0)) return;
  V = V * (1.0 / L);
}

bool IsReflectorPanel(TWallKind Kind) {
  return Kind == TWallKind::wkSingleReflector || Kind == TWallKind::wkArrayReflector;
}

}  // namespace

// Each formula solves N . T = 0 with one component of T set to 1 and one to 0, dividing by the
// component along Axis. Taking the largest component keeps the divisor well away from zero. For N
// = (0.8, 0.6, 0) and Axis 1, T = (-0.75, 1, 0), which normalises to (-0.6, 0.8, 0). Values other
// than 1 and 2 are handled as axis 3.
TPt3D WallTangent(const TPt3D& N, int32_t Axis) {
  TPt3D T;
  switch (Axis) {
    case 1:
      T = TPt3D(-N.y / N.x, 1, 0);
      break;
    case 2:
      T = TPt3D(1, -N.x / N.y, 0);
      break;
    default:
      T = TPt3D(1, 0, -N.x / N.z);
      break;
  }
  NormalizeInPlace(T);
  return T;
}

// The entries are geometric means of the outer bands of a group: with two groups the lower one
// spans 62.5 to 500 Hz, giving sqrt(62.5 * 500) = 176.777. An option not listed in the switch uses
// the single-group table.
float BandGroupFrequency(TScatterBandOption Option, int32_t Group) {
  static constexpr float One[] = {707.107f};
  static constexpr float Two[] = {176.777f, 2828.427f};
  static constexpr float Four[] = {88.388f, 353.553f, 1414.214f, 5656.854f};
  static constexpr float Eight[] = {62.5f, 125, 250, 500, 1000, 2000, 4000, 8000};
  const float* Table = One;
  int32_t Count = 1;
  switch (Option) {
    case TScatterBandOption::nsBand2:
      Table = Two, Count = 2;
      break;
    case TScatterBandOption::nsBand4:
      Table = Four, Count = 4;
      break;
    case TScatterBandOption::nsBand8:
      Table = Eight, Count = 8;
      break;
    default:
      break;
  }
  // A group beyond the option's range counts as its last, as the band tables do.
  return Table[Group < 0 ? 0 : (Group >= Count ? Count - 1 : Group)];
}

// ---- TRayDirObj ------------------------------------------------------------------------------

float TRayDirObj::RandomPolarAngle(float s, float UniformScatterLimit) {
  const float u = static_cast<float>(Random());
  if (UniformScatterLimit > s) return static_cast<float>(0.5 * std::acos(2.0 * u - 1.0));
  return static_cast<float>(u * (std::numbers::pi / 2));
}

// Takes one draw on either path. In the Lambert case u = 0.25 gives cosine 0.5 and sine 0.866, an
// angle of 60 degrees. Rounding to float can lift u to exactly 1; the sine is then 0 and the root
// stays real.
void TRayDirObj::RandomPolarCosSin(float s, float UniformScatterLimit, double& Cos, double& Sin) {
  const float u = static_cast<float>(Random());
  if (UniformScatterLimit > s) {
    Cos = std::sqrt(static_cast<double>(u));
    Sin = std::sqrt(1.0 - static_cast<double>(u));
    return;
  }
  const double Theta = static_cast<float>(u * (std::numbers::pi / 2));
  Cos = std::cos(Theta);
  Sin = std::sin(Theta);
}

// Takes two draws, polar angle first and azimuth second.
void TRayDirObj::LambertAngles(double& CosTheta, double& SinTheta, double& CosPhi, double& SinPhi) {
  const float u = static_cast<float>(Random());
  const double Theta = 0.5 * std::acos(2.0 * u - 1.0);
  const double Phi = 2 * std::numbers::pi * Random();
  CosTheta = std::cos(Theta);
  SinTheta = std::sin(Theta);
  CosPhi = std::cos(Phi);
  SinPhi = std::sin(Phi);
}

// ---- emission ----------------------------------------------------------------------------------

TLineSendDir::TLineSendDir(TRadiationType ARadiationType, const TPt3D& ALineDirection)
    : TRayDirObj(ClassSeed), RadiationType(ARadiationType), LineDirection(ALineDirection) {
  // GetDir uses LineDirection as a basis vector, so it has to be unit length for the lobe to keep
  // its shape.
  NormalizeInPlace(LineDirection);
}

TPt3D TLineSendDir::GetDir(const TPt3D& Normal) {
  TPt3D R;
  if (RadiationType == rtSpherical) {
    // Points of the cube made unit: denser toward the cube's corners, as this lobe is designed.
    CentredPair(RandomGenerator, R.x, R.y);
    R.z = 2 * Random() - 1;
  } else {
    double c, s, cp, sp;
    LambertAngles(c, s, cp, sp);
    TPt3D Across;
    // Normal, LineDirection and Across form an orthonormal frame provided Normal is a unit vector
    // perpendicular to the line. The polar angle is measured from Normal, so the lobe stays on its
    // side.
    CrossProduct(Normal, LineDirection, Across);
    R = Normal * c + LineDirection * (s * cp) + Across * (s * sp);
  }
  NormalizeInPlace(R);
  return R;
}

TSurfaceSendDir::TSurfaceSendDir(TRadiationType ARadiationType, const TPt3D& ANormal,
                                 int32_t ASurfaceNo)
    : TRayDirObj(ClassSeed), RadiationType(ARadiationType), Normal(ANormal), SurfaceNo(ASurfaceNo) {
  // The cast of a negative number gives a huge index, which is why the sign is tested before w is
  // used. A surface without a principal direction falls back to axis 3.
  const std::size_t w = static_cast<std::size_t>(ASurfaceNo);
  const int32_t Axis =
      ASurfaceNo >= 0 && w < WallPrincipalDirections.size() ? WallPrincipalDirections[w] : 3;
  FT1 = WallTangent(Normal, Axis);
  CrossProduct(Normal, FT1, FT2);
}

TPt3D TSurfaceSendDir::GetDir() {
  double c, e, d;
  if (RadiationType == rtSpherical) {
    CentredPair(RandomGenerator, e, d);
    c = Random();  // the front half space only
  } else {
    double s, cp, sp;
    LambertAngles(c, s, cp, sp);
    e = s * cp;
    d = s * sp;
  }
  TPt3D R = Normal * c + FT1 * e + FT2 * d;
  // The one draw of zero length (c = e = d = 0) leaves along the normal.
  if (!NormalizeInPlace(R)) R = Normal;
  return R;
}

// ---- reflection --------------------------------------------------------------------------------

TReflectionWalls TReflectionWalls::FromRoomModel() {
  // WallNorms sets the number of walls. The other tables may be shorter: a wall beyond the end of
  // one keeps the default from TWall. Without a room set-up the limit stays 0, and a scattering of
  // 0 or more then selects the angle-uniform lobe.
  TReflectionWalls R;
  if (RoomSetup != nullptr) R.UniformScatterLimit = RoomSetup->UniformScatterLimit;
  R.Walls.resize(WallNorms.size());
  for (std::size_t w = 0; w < R.Walls.size(); ++w) {
    TWall& W = R.Walls[w];
    W.Normal = TPt3D(WallNorms[w]);
    if (w < WallPrincipalDirections.size()) W.Axis = WallPrincipalDirections[w];
    // Needs Axis, so it must follow the lookup of the principal direction.
    W.T1 = WallTangent(W.Normal, W.Axis);
    CrossProduct(W.Normal, W.T1, W.T2);
    if (w < WallKinds.size()) W.Kind = WallKinds[w];
    if (w < WallTransparencies.size()) W.Transparency = WallTransparencies[w];
    if (w < WallScattering.size()) W.Scattering = WallScattering[w];
    if (w < WallTransmissionIndex.size()) {
      // An index of 0 or less, or one past the coefficient table, leaves the wall single-sided.
      const int32_t Entry = WallTransmissionIndex[w];
      W.DoubleSided = Entry > 0 && static_cast<std::size_t>(Entry) < TransmissionCoeffs.size() &&
                      TransmissionCoeffs[static_cast<std::size_t>(Entry)].DoubleSidedSurface;
    }
  }
  return R;
}

TReflDirObj::TReflDirObj(uint8_t ADiffusionMethod, const TRayGeometry& AGeometry,
                         const TReflectionWalls& AWalls, const TReflectionScattering& AScattering)
    : TRayDirObj(ClassSeed),
      DiffusionMethod(ADiffusionMethod),
      FGeometry(&AGeometry),
      FWalls(&AWalls),
      FScattering(&AScattering) {}

void TReflDirObj::InitFreq(TScatterBandOption ALateScatterBandOption, int32_t ACurrentScatterBand) {
  LateScatterBandOption = ALateScatterBandOption;
  CurrentScatterBand = ACurrentScatterBand;
  UpdateGroupTables();
}

// The option and group are public and can be set without InitFreq, so reflections call this too,
// and it returns at once when nothing changed. The test sees the option, the group and the number
// of walls, not the scattering values, so those must stay fixed while the object is in use.
void TReflDirObj::UpdateGroupTables() {
  if (FTableGroup == CurrentScatterBand && FTableOption == LateScatterBandOption &&
      FGroupScattering.size() == FWalls->Walls.size())
    return;
  FTableOption = LateScatterBandOption;
  FTableGroup = CurrentScatterBand;
  FGroupScattering.resize(FWalls->Walls.size());
  for (std::size_t w = 0; w < FGroupScattering.size(); ++w)
    FGroupScattering[w] =
        ScatteringForBandGroup(FTableOption, FTableGroup, FWalls->Walls[w].Scattering);
  FGroupFrequency = BandGroupFrequency(FTableOption, FTableGroup);
}

void TReflDirObj::ScatteredDirection(const TPt3D& Dir, TPt3D& Result, int32_t Wall, float s) {
  const TReflectionWalls::TWall& W = FWalls->Walls[static_cast<std::size_t>(Wall)];
  double CosTheta, SinTheta;
  RandomPolarCosSin(s, FWalls->UniformScatterLimit, CosTheta, SinTheta);
  const double Phi = 2 * std::numbers::pi * Random();
  // The lobe points away from the side Dir comes from. The tangents of the reversed normal are
  // the wall's own with the second one reversed (the same numbers as computing them afresh).
  const bool Reversed = DotProduct(W.Normal, Dir) > 0;
  // n is chosen so that n . Dir is not positive. Passing a direction mirrored in the wall
  // therefore moves the lobe to the other side, which is how transmission uses this method.
  const TPt3D n = Reversed ? -W.Normal : W.Normal;
  const TPt3D& t1 = W.T1;
  const TPt3D t2 = Reversed ? -W.T2 : W.T2;
  Result = n * CosTheta + t1 * (std::cos(Phi) * SinTheta) + t2 * (std::sin(Phi) * SinTheta);
  NormalizeDirection(Result);
}

void TReflDirObj::FindReflectedDirection(double& TotalPathLength, TPt3D& RayStart,
                                         double PathLength, const TPt3D& IncidentDirection,
                                         double& CosIncidentAngle, int32_t& OnWall,
                                         TPt3D& ReflectedDirection, bool& Transmitted,
                                         bool ForceDiffuse) {
  // w keeps the wall that was struck. OnWall may move to another face below, but normal,
  // scattering and kind are still taken from w.
  const int32_t w = OnWall;
  Transmitted = false;
  // Returns before any draw, so a plain mirror reflection leaves the random stream where it was
  // and cannot transmit.
  if (!ForceDiffuse) {
    FGeometry->MirrorPointInWallPlane(IncidentDirection, w, ReflectedDirection, CosIncidentAngle);
    return;
  }
  const TReflectionWalls::TWall& W = FWalls->Walls[static_cast<std::size_t>(w)];
  TPt3D v = IncidentDirection;
  const bool Panel = IsReflectorPanel(W.Kind);
  // Panels pass half of their hits and transmission walls a tenth, whatever their Transparency;
  // other walls use Transparency as the probability. With p = 0 no random number is taken.
  const double p = Panel ? 0.5 : (W.Kind == TWallKind::wkTransmission ? 0.1 : W.Transparency);
  if (p > 0 && Random() <= p) {
    Transmitted = true;
    // Mirrored with the sign of the cosine turned, the specular reflection below gives back the
    // incident direction and the scattering lobe lies behind the wall.
    FGeometry->MirrorPointInWallPlane(IncidentDirection, w, v, CosIncidentAngle);
    CosIncidentAngle = -CosIncidentAngle;
    if ((Panel || W.Kind == TWallKind::wkTransmission) && W.DoubleSided) {
      // Searches for the opposite face straight along the normal, on the side the ray is heading
      // for, skipping w itself. If nothing is hit, or the wall found is not double-sided, the ray
      // goes on from the original point.
      const TPt3D Travel = DotProduct(W.Normal, IncidentDirection) > 0 ? W.Normal : -W.Normal;
      TDoubleReflPath Hit;
      double Dist = 0;
      if (FGeometry->FindNextWallHit(w, RayStart, Travel, Hit, Dist) &&
          FWalls->Walls[static_cast<std::size_t>(Hit.EndSurface)].DoubleSided) {
        OnWall = Hit.EndSurface;
        TotalPathLength += Dist;
        RayStart = Hit.EndPt;
      }
    }
  }
  TPt3D Mirrored;
  FGeometry->MirrorPointInWallPlane(v, w, Mirrored, CosIncidentAngle);
  // Method 0 needs no further draw. Method 2 passes a scattering of 0, so it gets the Lambert lobe
  // whenever the room's limit is above 0.
  switch (DiffusionMethod) {
    case 0:
      ReflectedDirection = Mirrored;
      return;
    case 2:
      ScatteredDirection(v, ReflectedDirection, w, 0);
      return;
    default:
      break;
  }
  UpdateGroupTables();
  const double s1 = FGroupScattering[static_cast<std::size_t>(w)];
  double s2 =
      FScattering->DiffractionScatterCoefficient(w, FGroupFrequency, static_cast<float>(PathLength),
                                                 static_cast<float>(PathLength), CosIncidentAngle);
  if (Panel) {
    // For a panel, size-dependent scattering counts only for a transmitted ray, as its share of
    // diffraction plus transparency: 0.2 with transparency 0.3 becomes 0.4. The test on Share
    // avoids dividing by zero.
    const double Share = s2 + W.Transparency;
    s2 = Transmitted && Share > 0 ? s2 / Share : 0;
  }
  // Combines two independent causes of scattering: s1 = 0.2 and s2 = 0.5 give 1 - 0.8 * 0.5 = 0.6.
  // The result reaches 1 as soon as either one does.
  const float s = static_cast<float>(1 - (1 - s1) * (1 - s2));
  TPt3D Scattered;
  // Drawn before s is examined, so the number of draws is the same for a specular outcome as for a
  // scattered one.
  ScatteredDirection(v, Scattered, w, s);
  if (s >= 1) {
    ReflectedDirection = Scattered;
  } else if (s <= 0) {
    ReflectedDirection = Mirrored;
  } else {
    // A weighted sum of two unit vectors is generally shorter than 1, hence the normalisation.
    // With s = 0.6 the scattered direction weighs 0.6 and the mirrored one 0.4.
    ReflectedDirection = Scattered * s + Mirrored * (1 - s);
    NormalizeDirection(ReflectedDirection);
  }
}

}  // namespace telvo
