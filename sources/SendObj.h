#pragma once
// Ray emitters: each turns one source of the assigned room into the rays that a calculation
// traces, giving per ray its start point, direction, the normal of the radiating element, whether
// it counts as diffuse, and the wall it leaves from (-1 for none). Point sources send a
// deterministic spiral over the sphere or random directions; line and surface sources draw
// their points and leave the directions to the direction objects of calc/ReflDirObj.h.
//
// An emitter is used by one thread. Called ray after ray it gives its designed sequence; a tracer
// that spreads a source's rays over threads calls SeekRay before each ray instead, so that every
// ray draws from a stream of its own and the results do not depend on the thread count.

#include <cstdint>
#include <vector>

#include "calc/RadiationType.h"
#include "calc/ReflDirObj.h"
#include "core/Random.h"
#include "core/Records.h"
#include "room/RoomModel.h"

namespace telvo {

enum TNormalOrientation : uint8_t { orientDefault, orientInverted, OrientBoth };

struct TNumberAndInvertion {
  int32_t SurfaceNo = 0;
  TNormalOrientation NormalOrientation = orientDefault;
};
using TMultiSurfaces = std::vector<TNumberAndInvertion>;

class TAbstractSendObj {
 public:
  static constexpr uint32_t ClassSeed = 435039310;

  explicit TAbstractSendObj(int32_t NoRaysRequested);
  virtual ~TAbstractSendObj() = default;

  // Back to the first ray: the same rays come again.
  virtual void ResetRays();
  // False, with the outputs untouched, once RaysRequested rays have been given.
  virtual bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
                       int32_t& OriginSurface) = 0;
  // The next GetNext gives ray RayIndex (from 0), drawn from the stream StreamSeed alone (say
  // RayStreamSeed of the run's seed and the ray's number).
  virtual void SeekRay(int32_t RayIndex, uint32_t StreamSeed);

  int32_t RaysRequested;
  int32_t RaysUsed = 0;

 protected:
  TRandomGenerator RandomGenerator{ClassSeed};
};

class TAbstractSizedSource : public TAbstractSendObj {
 public:
  TAbstractSizedSource(int32_t NoRaysRequested, TRadiationType ARadiationType)
      : TAbstractSendObj(NoRaysRequested), RadiationType(ARadiationType) {}

  // Both restart the direction objects too, so that the directions repeat with the points.
  void ResetRays() override;
  void SeekRay(int32_t RayIndex, uint32_t StreamSeed) override;

  TRadiationType RadiationType;

 protected:
  // Two successive numbers of the generator, U first.
  void GetRandomPair(double& U, double& V);
  // Counts a ray: False when all have been given.
  bool TakeRay(bool& IsDiffuse);
  // Seeds the direction objects: with their classes' seeds (PerRay False), or each with a seed
  // of its own derived from the ray's StreamSeed.
  virtual void SeedDirections(uint32_t StreamSeed, bool PerRay) = 0;
};

// A line from RelPoint over Length metres along SourceVector.
class TLineSendObj : public TAbstractSizedSource {
 public:
  // Angles in degrees.
  TLineSendObj(int32_t NoRaysRequested, TRadiationType ARadiationType, const TPt3D& ARelPoint,
               float ALength, float AnAzimuth, float AnElevation);
  bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
               int32_t& OriginSurface) override;

  TPt3D RelPoint;
  double Length;
  TPt3D SourceVector;
  // Columns 2 and 3: two unit vectors across the line and across each other.
  TMat3D ProjectionMatrix{};
  TLineSendDir LineSendDir;

 protected:
  void SeedDirections(uint32_t StreamSeed, bool PerRay) override;

 private:
  static TPt3D MakeSourceVector(float AnAzimuth, float AnElevation);
};

// One wall of the room model with its sampling box and plane; the points it gives lie inside the
// wall's polygon.
struct TSurfacePatch {
  explicit TSurfacePatch(int32_t ASurfaceNo);
  // A point of the plane inside the polygon; after MaxTries misses the last candidate is given
  // and the result is False.
  bool Sample(TRandomGenerator& G, TPt3D& P) const;

  static constexpr int MaxTries = 10000;
  int32_t SurfaceNo;
  int32_t PrincipalAxis;
  double MinX, MinY, MinZ, DimX, DimY, DimZ;
  TCornerArr CornerList;
  int32_t NCornersMinus1_ = -1;
  float A, B, C, D;
};

class TSurfaceSendObj : public TAbstractSizedSource {
 public:
  TSurfaceSendObj(int32_t NoRaysRequested, TRadiationType ARadiationType, int32_t ASurfaceNo,
                  bool InvertNormal);
  bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
               int32_t& OriginSurface) override;

  TSurfacePatch Patch;
  TPt3D Normal;
  TSurfaceSendDir SurfaceSendDir;

 protected:
  void SeedDirections(uint32_t StreamSeed, bool PerRay) override;
};

class TMultiSurfaceSendObj : public TAbstractSizedSource {
 public:
  TMultiSurfaceSendObj(int32_t ANoRaysRequested, TRadiationType ARadiationType,
                       int32_t ANumberOfSurfaces, const TMultiSurfaces& AMultiSurfaces);
  bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
               int32_t& OriginSurface) override;

  int32_t NumberOfSurfaces;
  TMultiSurfaces MultiSurfaces;
  std::vector<TSurfacePatch> Patches;
  std::vector<TPt3D> Normal;
  std::vector<TNormalOrientation> NormalOrientation;
  std::vector<TSurfaceSendDir> SurfaceSendDir;
  // Rising to exactly 1: surface i is chosen for a draw r up to its entry.
  std::vector<float> AccumulatedProbability;

 protected:
  void SeedDirections(uint32_t StreamSeed, bool PerRay) override;
};

// The golden-angle spiral: ray k has z = 1 - (2k + 1) / N and azimuth k (3 - sqrt 5) pi, the N
// directions covering the sphere evenly from the top down.
class TPointSendObj : public TAbstractSendObj {
 public:
  TPointSendObj(int32_t NoRaysRequested, const TPt3D& ARelativePoint);
  void ResetRays() override;
  bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
               int32_t& OriginSurface) override;
  // Places the spiral at ray RayIndex directly; the spiral draws no random numbers.
  void SeekRay(int32_t RayIndex, uint32_t StreamSeed) override;

  double dlong, long_, dz, z;
  int32_t k = 0;
  TPt3D RelPoint;
};

// Random directions uniform over the sphere, as many as the caller asks for.
class TPointRandomSendObj : public TAbstractSendObj {
 public:
  explicit TPointRandomSendObj(const TPt3D& ARelativePoint);
  bool GetNext(TPt3D& RayStart, TPt3D& RayDir, TPt3D& SourceNormal, bool& IsDiffuse,
               int32_t& OriginSurface) override;

  TPt3D RelPoint;
};

}  // namespace telvo
