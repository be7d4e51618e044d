#pragma once
// The ripple tank of the "3D Billiard" window: a fan or a cloud of billiard balls leaves one
// source, each ball flies straight on by a fixed distance per step, is reflected at the walls by
// the calculation's reflection model (specular, scattered or through the wall), loses energy per
// band to the walls, the air and optionally spherical spreading, and dies when it is too weak,
// reaches a totally absorbing wall, leaves the room or exceeds the maximum reflection order.
//
// This is the engine: launching, stepping, and what a ball looks like (its dot size, level and
// colour, the legend texts). The widget (views/ui/RippleTankView.h) draws it over the room.
//
// A step may split the balls over threads. Each ball draws its scattering from a stream of its
// own, seeded from the launch and the ball's number at each reflection, and the dead balls are
// counted after the step, so positions and strengths do not depend on the number of threads.
// Launching and stepping run on the main thread; the room model must not change meanwhile.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "setup/ColorScales.h"

namespace telvo {

class TRayGeometry;
class TReflDirObj;
class TReflectionScattering;
class TReflectionWalls;

// NextReflectingWall of a ball that flies into the open, and of a dead ball.
inline constexpr int32_t NoWallAhead = -1;
inline constexpr int32_t DeadBall = -10000;

// One ball.
struct TPointAndDir {
  int32_t ReflOrder = 0;
  alignas(double) TPt3D StartPoint;  // present position, relative to the room model origin
  alignas(double) TPt3D StopPoint;   // where the present flight ends: the next wall hit
  alignas(double) TPt3D Direction;   // unit
  double CosIncidence = 0;
  // From StartPoint to StopPoint; negative while a step has overshot the wall.
  double FlightLengthLeftUntilNextHit = 0;
  double IncidentPathLength = 0;  // the whole present flight
  int32_t NextReflectingWall = NoWallAhead;
  alignas(float) TSFreqArr Strength{};  // energy per band, 1 at the start

  bool Alive() const { return NextReflectingWall >= -9999; }
};

enum class TSourceTypes : uint8_t { Point, PointArray, Line, Surface, MultiSurface };

// How the balls leave the source.
enum TWhichFront : int32_t { wfXZ = 0, wfYZ = 1, wfXY = 2, wf3DRandom = 3 };

// The settings of one launch, as the window's controls give them.
struct TRippleTankLaunch {
  int32_t WhichFront = wfXY;
  int32_t SourceItemNo = 0;
  uint8_t DiffusionMethod = 1;  // 0 none, 1 the surfaces' own scattering, 2 full
  int32_t NRays = 5000;
  int32_t MaxReflOrder = 100000;
  float DeltaStep = 0.1f;  // metres per step
  bool ReflectorsOnly = false;
  float MinStrengthIndB = 60;  // the dynamic range: a band this far down is dead
  bool RaysRelSource = false;
  bool SphericalDecay = false;
  int32_t FreqAveraging = 0;  // 0 linear mean, 1 A-weighted, 2 one band
  int32_t FrequencyBand = 4;  // 0-based band for FreqAveraging 2
  std::string ColorFileName;
};

// One coloured text of the legend line.
struct TLegendPiece {
  std::string Text;
  TColor Colour = 0;
};

// The dot radius (device units before device scaling) of NRays balls at the user's ball scale.
float RippleDotRadius(int32_t NRays, float BallScale);

// M = Rz(-a) . Ry(e) . Rx(r) for azimuth a, elevation e and rotation r in degrees.
TMat3D RippleSourceRotation(double Azimuth, double Elevation, double Rotation);

class TRippleTank {
 public:
  TRippleTank();
  ~TRippleTank();
  TRippleTank(const TRippleTank&) = delete;
  TRippleTank& operator=(const TRippleTank&) = delete;

  // Launches all balls from source L.SourceItemNo of the room's source list, discarding the
  // previous ones. A source outside the room is reported and the balls are launched all the
  // same; the result is then False. PtrQuit (may be null) is set when every ball is dead.
  bool InitializeWaveFront(const TRippleTankLaunch& L, bool* APtrQuit);
  // One step of every living ball. Threads: 0 the present task arena's, else at most that many.
  void DrawNextFront(int Threads = 0);

  // AFreqBand is 0-based.
  void SetStrengthDisplay(int32_t AFreqAveraging, int32_t AFreqBand);
  void ReadColorFile(const std::string& AColorFileName);
  void SetShowAbsorption(bool Value) { FShowAbsorption = Value; }
  bool ShowAbsorption() const { return FShowAbsorption; }
  void SetBallScale(float Value);
  float BallScale() const { return FBallScale; }
  void ToggleSetLowOrder() { LowOrder = (LowOrder + 1) % 12; }

  // A flight ending at Wall ends the ball.
  bool IsDeadEndWall(int32_t Wall) const;
  bool HasStrength(const TSFreqArr& Strength) const;

  // Drawing: whether the ball is drawn, its level in dB as FreqAveraging asks, its colour.
  bool BallShown(const TPointAndDir& Ball) const;
  float BallLevel(const TPointAndDir& Ball) const;
  TColor BallColour(const TPointAndDir& Ball) const;
  // The legend's caption for the level colours ("SPL(Lin)[dB]" ...).
  std::string LevelCaption() const;
  // The reflection-order legend, caption first.
  std::vector<TLegendPiece> OrderLegend() const;
  // The counters box: three caption and value pairs (path, time, dead balls).
  std::vector<std::pair<std::string, std::string>> Counters() const;

  std::string ColorFileName;
  int32_t MaxReflOrder = 100000;
  int32_t LowOrder = 10;  // orders with a colour of their own; 11: cyclic colours
  TSourceTypes SourceType = TSourceTypes::Point;
  int32_t SourceItemNo = 0;
  bool* PtrQuit = nullptr;
  std::vector<TPointAndDir> WaveFront;
  int32_t LostRaysThisSource = 0;
  int32_t NStepsDone = 0;
  int32_t NRays = 0;
  float DeltaStep = 0.1f;
  bool ReflectorsOnly = false;
  float DotRadius = 1;
  float MinStrength = 1e-6f;
  bool RaysRelSource = false;
  bool SphericalDecay = false;
  int32_t FreqAveraging = 0;
  int32_t FrequencyBand = 5;  // 1 = 63 Hz ... 8 = 8000 Hz
  float TotalPath = 0;
  alignas(double) TFreqArr AirAbsorption{};  // energy factor of the air over one step, per band
  std::unique_ptr<TColorScaleObj> ColorScaleObj;

 private:
  // The room as the balls see it, packed at each launch.
  struct TRoom;
  void Kill(TPointAndDir& Ball, int32_t& Died) const;
  void StepBall(TPointAndDir& Ball, uint32_t Index, TReflDirObj& Refl, double g, bool Spread,
                int32_t& Died) const;
  // The flight from Ball.StartPoint along Ball.Direction, leaving Skip: its end, wall, length
  // and cosine.
  void NextFlight(TPointAndDir& Ball, int32_t Skip, const TPt3D& From) const;

  std::unique_ptr<TRoom> FRoom;
  std::unique_ptr<TReflDirObj> ReflDirObj;
  uint32_t FLaunches = 0;
  float FBallScale = 2.0f;
  bool FShowAbsorption = false;
};

}  // namespace telvo
