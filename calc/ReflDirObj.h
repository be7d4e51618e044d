#pragma once
// Random directions of rays: where a line or surface source sends its next ray, and where a ray
// goes after it strikes a wall (specularly, scattered, or through the wall).
//
// Each object owns its generator, started from its class's fixed seed, so that two objects made
// alike give the same directions. An object is used by one thread at a time; SetSeed gives it the
// stream of one ray, so that a ray's directions do not depend on the thread that traces it. The
// reflection object reads only the run's packed, read-only room data.

#include <cstdint>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/RadiationType.h"
#include "calc/RayProcs.h"
#include "core/Random.h"
#include "core/Records.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

// The first tangent of a plane with unit normal N whose normal is largest along Axis (1 x, 2 y,
// 3 z): the tangent in the plane of that axis and one other, normalised.
TPt3D WallTangent(const TPt3D& N, int32_t Axis);

// The frequency (Hz) whose size-dependent scattering stands for band group Group (0-based) of
// Option: the geometric centre of the group's bands, 62.5 Hz for the lowest band.
float BandGroupFrequency(TScatterBandOption Option, int32_t Group);

class TRayDirObj {
 public:
  static constexpr uint32_t DefaultSeed = 1442366881;

  explicit TRayDirObj(uint32_t ASeed = DefaultSeed) : RandomGenerator(ASeed) {}

  void SetSeed(uint32_t ASeed) { RandomGenerator.Seed(ASeed); }
  // Uniform in [0, 1).
  double Random() { return RandomGenerator.Next(); }
  // A polar angle (radians) about a normal: cosine-weighted over the hemisphere (Lambert) while
  // the scattering s stays below UniformScatterLimit, else uniform in angle.
  float RandomPolarAngle(float s, float UniformScatterLimit);
  // The cosine and sine of the angle RandomPolarAngle draws, from the same random number. The
  // Lambert angle's come without arc cosine, sine and cosine: cos² θ = u for θ = ½ arccos(2u - 1),
  // so they differ from the angle's only by its rounding to Single.
  void RandomPolarCosSin(float s, float UniformScatterLimit, double& Cos, double& Sin);

 protected:
  // The Lambert polar angle and a uniform azimuth, as sine and cosine of both.
  void LambertAngles(double& CosTheta, double& SinTheta, double& CosPhi, double& SinPhi);

  TRandomGenerator RandomGenerator;
};

class TLineSendDir : public TRayDirObj {
 public:
  static constexpr uint32_t ClassSeed = 23;

  TLineSendDir(TRadiationType ARadiationType, const TPt3D& ALineDirection);
  // The next direction of a line element radiating about Normal (a unit vector across the line).
  TPt3D GetDir(const TPt3D& Normal);

  TRadiationType RadiationType;
  TPt3D LineDirection;  // unit
};

class TSurfaceSendDir : public TRayDirObj {
 public:
  static constexpr uint32_t ClassSeed = 43587244;

  // The tangents come from the principal direction of wall ASurfaceNo in the room model.
  TSurfaceSendDir(TRadiationType ARadiationType, const TPt3D& ANormal, int32_t ASurfaceNo);
  // The next direction into the half space in front of Normal.
  TPt3D GetDir();

  TRadiationType RadiationType;
  TPt3D Normal;
  int32_t SurfaceNo;

 private:
  TPt3D FT1, FT2;
};

// What reflections read of the room's walls, packed once per run.
class TReflectionWalls {
 public:
  struct TWall {
    TPt3D Normal;
    // The scattering lobe's tangents for Normal: WallTangent (Normal, Axis) and Normal x T1.
    // For the reversed normal the first stays and the second turns.
    TPt3D T1, T2;
    int32_t Axis = 3;  // principal direction 1..3
    TWallKind Kind = TWallKind::wkNormal;
    float Transparency = 0;
    float Scattering = 0;
    // A panel whose transmission entry is double-sided: a ray passing it may leave from its
    // other face.
    bool DoubleSided = false;
  };

  // The walls of the room model and the room set-up's uniform-scatter limit.
  static TReflectionWalls FromRoomModel();

  std::vector<TWall> Walls;
  float UniformScatterLimit = 0;
};

class TReflDirObj : public TRayDirObj {
 public:
  static constexpr uint32_t ClassSeed = 684384293;

  // ADiffusionMethod: 0 specular only, 1 by the walls' scattering, 2 fully scattered. The three
  // run objects must outlive this object.
  TReflDirObj(uint8_t ADiffusionMethod, const TRayGeometry& AGeometry,
              const TReflectionWalls& AWalls, const TReflectionScattering& AScattering);

  // Selects the band group whose scattering applies.
  void InitFreq(TScatterBandOption ALateScatterBandOption, int32_t ACurrentScatterBand);

  // At a hit of wall OnWall at RayStart after a segment of PathLength, with CosIncidentAngle =
  // wall normal . IncidentDirection: the direction the ray leaves in. A ray that passes a
  // double-sided panel may jump to its other face (OnWall, RayStart and TotalPathLength follow).
  void FindReflectedDirection(double& TotalPathLength, TPt3D& RayStart, double PathLength,
                              const TPt3D& IncidentDirection, double& CosIncidentAngle,
                              int32_t& OnWall, TPt3D& ReflectedDirection, bool& Transmitted,
                              bool ForceDiffuse);
  // A direction scattered off Wall into the side that Dir comes from, for scattering s.
  void ScatteredDirection(const TPt3D& Dir, TPt3D& Result, int32_t Wall, float s);

  uint8_t DiffusionMethod;
  TScatterBandOption LateScatterBandOption = TScatterBandOption::nsBand1;
  int32_t CurrentScatterBand = 0;

 private:
  // Brings the band group's tables up to LateScatterBandOption and CurrentScatterBand.
  void UpdateGroupTables();

  const TRayGeometry* FGeometry;
  const TReflectionWalls* FWalls;
  const TReflectionScattering* FScattering;
  // Per wall, its scattering in the band group the tables were made for, and the group's
  // frequency: looked up once per group rather than at every reflection.
  std::vector<double> FGroupScattering;
  float FGroupFrequency = 0;
  TScatterBandOption FTableOption = TScatterBandOption::nsBand1;
  int32_t FTableGroup = -1;
};

}  // namespace telvo
