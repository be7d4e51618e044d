#pragma once
// What the response's contributions share inside the library: an arrival computed by a worker
// and waiting to be booked, and the per-source work of a receiver.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/ReceiverVisibility.h"
#include "calc/response/ReceiverResponse.h"

namespace telvo {

struct TReceiverResponse::TPendingArrival {
  TReflData Refl;
  TPt3D Travel;  // unit travel direction at the receiver
  int8_t First = 1, Last = 8;
  TArrivalKind Kind = TArrivalKind::akImageSource;
  bool Book = true;  // False: only its time counts
  // Image sources: the size factors of the last wall of the path (1 for the direct sound).
  alignas(float) TSFreqArr DiffFactors{};
  const TReflWallList* Walls = nullptr;
};

// A late ray's arrival: only what the booking reads of it (no size factors nor walls), packed so
// that the workers write and the booking reads half as many bytes.
struct alignas(8) TReceiverResponse::TLateArrival {
  TPt3D Travel;  // unit travel direction at the receiver
  float Time = 0;
  alignas(float) TSFreqArr Strength{};  // bands First..Last
  int32_t RayNum = 0;
  uint8_t Order = 0;
  int8_t First = 1, Last = 8;
  bool Book = true;  // False: only its time counts
};
static_assert(sizeof(TReceiverResponse::TLateArrival) == 72);

// The buffers of the blocks of one window, kept from window to window and response to response.
struct TArrivalBuffers {
  template <typename T>
  using TBlocks = std::array<std::vector<T>, TResponseRun::BlocksInFlight>;
  TBlocks<TReceiverResponse::TPendingArrival> Images;
  TBlocks<TReceiverResponse::TLateArrival> Rays;
  // The bytes the buffers hold.
  std::size_t Capacity() const;
};

// The reflection-based scattering of one strike towards one receiver: the directivity of the
// strike and its specular share both need it, for the same wall, path lengths and angle.
struct TStrikeSizeScattering {
  int32_t Wall = -1;  // -1: not computed yet
  int First = 0, Last = 0;
  float Da = 0, Db = 0;
  double Cos = 0;
  alignas(float) TSFreqArr r{};
};

// The oblique Lambert lobe factor at the cosine between the lobe axis and the normal.
double ObliqueLobeFactor(double CosAngle);
// 2 |ToReceiver . Normal| / Distance.
double LambertValue(const TPt3D& ToReceiver, const TPt3D& Normal, double Distance);

// One source at one receiver. The compute routines are const and may run on any thread at once;
// the flags are set while arrivals are booked.
class TReceiverResponse::TSourceWork {
 public:
  TSourceWork(const TResponseRun& ARun, const TResponseSource& ASource, const TPt3D& AReceiver);

  void ProcessImageSource(const TResponseImageSource& I, std::vector<TPendingArrival>& Out) const;
  void ProcessRays(int64_t FirstRay, int64_t EndRay, std::vector<TLateArrival>& Out) const;
  // The diffracted direct sound; False when no path exists.
  bool Diffract(TPendingArrival& A, TDiffractionLine& Line) const;

  float Reflection(int32_t Wall, int Band, double Cos) const;
  // Reflection for the bands First..Last at once.
  void Reflections(int32_t Wall, int First, int Last, double Cos, TSFreqArr& Out) const;
  bool IsReflector(int32_t Wall) const;
  void ReflectorPassFraction(int32_t Wall, int First, int Last, TFreqArr& X,
                             double CosIncidence) const;
  void SecondarySourceDirectivity(bool Transmitted, const TDoubleReflPath& Hit,
                                  const TPt3D& IncidentDir, TFreqArr& Factors, int Last, int First,
                                  bool SurfaceSourceDirect, double Distance, const TPt3D& Normal,
                                  const TPt3D& ToReceiver, double IncomingLength,
                                  TStrikeSizeScattering* Size = nullptr) const;

  // What is left of band b after Path metres of air: 10^(a_b Path).
  double Air(int b, double Path) const {
    return std::exp(LnAir[static_cast<std::size_t>(b - 1)] * Path);
  }

  // The image sources and the late rays split the early orders between them: the image sources
  // keep the specular share ((1 - s)(1 - r) at each wall, s the wall's scattering and r its
  // reflection-based scattering), the rays what was scattered at least once. Without early
  // scatter rays the image sources subtract no scattering and keep it all.
  bool ScatteringSplit() const { return R.NumberOfEarlyScatterRays >= 1; }
  bool LateRaysCarryScattering() const {
    return ScatteringSplit() && S.RayFile != nullptr && S.RayStarts.size() > 1;
  }

  bool DirectSoundFoundThisSource = false;

 private:
  void TraceEarlyScatterRays(const TResponseImageSource& I, int32_t Wall, const TPt3D& ToReceiver,
                             const TPt3D& EmissionDir, const TFreqArr& Remainder, const TFreqArr& X,
                             std::vector<TPendingArrival>& Out) const;
  // Early scatter rays reflect specularly at every wall they hit: they never pass one.
  static constexpr bool EarlyRaysPassWalls = false;
  // RandomPass: whether the reflection direction chose at random to pass reflectors and
  // transmission walls, which the weights then compensate.
  void ApplyScatterRayReflection(int32_t Wall, double Cos, bool Transmitted, bool RandomPass, int First,
                                 int Last, double Length, TFreqArr& E) const;
  void EdgeScattering(int32_t Wall, int First, int Last, double Cos, double Da, double Db,
                      TFreqArr& E) const;
  // The share t_b of bands First..Last that a reflection at Wall (-1: none) keeps specular, with
  // segments Da before and Db after it: 0 after a transmission or at a wall that makes no image
  // sources. ScattersAt: whether any band of the wall can scatter at all.
  void SpecularShare(int32_t Wall, double Cos, bool Transmitted, double Da, double Db, int First,
                     int Last, TFreqArr& t, TStrikeSizeScattering* Size = nullptr) const;
  // The reflection-based scattering r of Wall for bands First..Last, from Size when it holds
  // that of the same wall, lengths and angle (Size may be null).
  const TSFreqArr& SizeScattering(int32_t Wall, int First, int Last, float Da, float Db, double Cos,
                                  TStrikeSizeScattering* Size, TStrikeSizeScattering& Own) const;
  bool ScattersAt(int32_t Wall, bool Transmitted, int First, int Last) const;

  const TResponseRun& R;
  const TResponseSource& S;
  const TRayGeometry& G;
  TPt3D Receiver;
  double RelDelay;
  double InvC;
  double ResponseSeconds;
  std::array<double, 8> LnAir{};  // a_b ln 10
  TReceiverVisibility Sight;      // the line of sight from strikes to the receiver
  // Per wall, what every strike on it reads, packed close together.
  struct alignas(double) TStrikeWall {
    TPt3D Normal;                           // the wall plane's normal (TRayGeometry::Normal)
    TFreqArr Scattering{};                  // the scattering coefficient in the bands 1..8
    alignas(float) TSFreqArr Reflection{};  // the factors when they do not depend on the angle
    TWallKind Kind = TWallKind::wkNormal;
    bool AngleDependent = false;  // Reflection is not used: the tables are
    bool Reflector = false;       // a single or array reflector
    bool Reflects = false;        // the wall makes image sources
  };
  std::vector<TStrikeWall> StrikeWalls;
  const TStrikeWall& WallInfo(int32_t w) const { return StrikeWalls[static_cast<std::size_t>(w)]; }
};

}  // namespace telvo
