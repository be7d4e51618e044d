#pragma once
// What the point-response window shows, computed without a window: the parameter bars' axis,
// the decay, build-up and one-band energy and intensity curves of a job's energy file with
// their axes and titles, the decay-time estimate of a zoomed part, the stepping over the
// intensity blocks (FindIntensity) and the turning of a block's intensity into a room vector,
// and for the reflection-path view the path of one early reflection with its image source, the
// stepping through paths and their reflections, the time colour classes and the read-out box.
// The window (jobs/ui/PointResponseWindow.h) draws what these give.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "jobs/EarlyReflsList.h"
#include "jobs/PointResultFiles.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

// ---- the window's tables ------------------------------------------------------------------

// Factors by which the one-band decay curves combine time slots.
inline constexpr std::array<int32_t, 9> DecayReduceModTable = {1, 2, 5, 10, 20, 50, 100, 200, 500};
// How many entries of DecayReduceModTable suit a resolution of ResolutionMs: round(6 - 3 log10 r)
// kept within 1..9 (1 ms gives 6, 0.1 ms gives 9).
int32_t LengthDecayReduceModTableFor(double ResolutionMs);

enum class TDecayCurveTypeInDisplay : uint8_t { dctAllFreq, dctSelectedFreq, dctDecayBuildUp };

// ---- parameter bars -----------------------------------------------------------------------

// The left axis of the bar chart of one parameter. Automatic: the chart scales it (bars from
// 0); otherwise it runs Min..Max and the bars start at Origin when UseOrigin.
struct TParameterBarAxis {
  bool Automatic = false;
  float Min = 0, Max = 0;
  float Origin = 0;
  bool UseOrigin = false;
};
// Values are bands 1..8; negative infinity is "not available" and counts as no value.
TParameterBarAxis ParameterBarAxis(const std::array<float, 8>& Values, const TNameUnitNDec& P,
                                   bool MinMaxFromList);
// The series and left-axis title: Name + " " and "(" + unit + ")" when it has one.
std::string ParameterBarTitle(const TNameUnitNDec& P);
// The message of a click on a bar.
std::string ParameterBarClickText(const std::string& AxisTitle, float Value, int32_t Frequency);

// ---- decay curves ------------------------------------------------------------------------

struct TChartPoint {
  double x = 0, y = 0;
};

// The colour a series takes from the colour record.
enum class TDecaySeriesColour : uint8_t { Band, Energy, Corrected, Intensity };

struct TDecaySeries {
  std::string Title;
  TDecaySeriesColour Colour = TDecaySeriesColour::Band;
  int32_t Band = 1;  // 1..8 for Band
  std::vector<TChartPoint> Points;
};

// What the decay page reads of the room, the set-up and the parameters.
struct TDecayCurveInput {
  TDecayCurveTypeInDisplay Mode = TDecayCurveTypeInDisplay::dctAllFreq;
  int32_t Band = 5;         // 1..8, 9 linear sum, 10 A-weighted sum
  int32_t BlockFactor = 1;  // one-band mode: slots per point
  double ResolutionMs = 1;
  bool RelativeTimeAxis = true;
  double SpeedOfSound = 343;
  // The view parameter T(30) and its simulated band values, when it is one (HasT30).
  bool HasT30 = false;
  TNameUnitNDec T30;
  std::array<float, 8> T30Values{};
};

struct TDecayCurves {
  std::string Title, SubTitle, BottomTitle;
  std::vector<TDecaySeries> Series;
  bool HasAxes = false;
  double LeftMin = 0, LeftMax = 0, BottomMin = 0, BottomMax = 0;
  double ShortestSRTime = 0;
  // One-band mode with intensity sections: per block the intensity vector and its magnitude
  // divided by the largest one.
  std::vector<TPt3D> IntensityXYZ;
  std::vector<double> IntensityNorm;
  float MaxIntensityValue = 0;
  int32_t FirstValidIntensityIndex = 0;
  int32_t CurrentIntensityIndex = 0;
};

// The chart of one mode from the energy file's contents (N + 1 records per section).
TDecayCurves MakeDecayCurves(const TEnergyHistograms& E, const TDecayCurveInput& In);
// The one-band title without the zoom line ("Decay curves at 1000 Hz, T(30)=1.23 s at ...").
std::string OneBandDecayTitle(const TDecayCurveInput& In, bool Trimmed, bool WithTail);

// The part of the corrected curve inside a zoomed window, as point indexes First..Last.
struct TZoomWindow {
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
};
void ZoomedDecayRange(const std::vector<TChartPoint>& P, const TZoomWindow& W, int32_t& First,
                      int32_t& Last);
// The decay time over points First..Last with BlockSeconds between points: the least-squares
// slope above 25 point steps, else the two end points. 0 when no decay time follows.
double ZoomedDecayTime(const std::vector<TChartPoint>& P, int32_t First, int32_t Last,
                       double BlockSeconds);
// "Zoomed decay T(-5, -25)=1.23 s".
std::string ZoomedDecayLine(double YFirst, double YLast, double T);

// ---- intensity --------------------------------------------------------------------------

// Steps over intensity magnitudes (see the modes in the source). Index is moved to the block
// found; LevelDb = 10 log10(Scale * A[Index]). Returns whether a block was found.
bool FindIntensity(const std::vector<double>& A, int32_t FirstIndex, int32_t& Index, uint8_t Mode,
                   double& LevelDb, float Scale);
// An intensity direction U given in the receiver frame whose first axis points along Towards,
// in room coordinates (single precision).
TPt3D IntensityToRoom(const TPt3D& U, const TPt3D& Towards);

// ---- reflection paths ------------------------------------------------------------------

enum class TReflectionMode : uint8_t {
  rmNone,
  rmSelectedReflection,
  rmSelectedReflections,
  rmAllReflections
};
enum class TIntensityTimeScale : uint8_t { itsAuto, itsMusic, itsSpeech, itsStudio };

constexpr int32_t MaxPathPoints = 13;
struct T_IMS {
  std::array<TPt3D, MaxPathPoints> ReflPoints{};  // source, reflection points, receiver
  int32_t IMS_Order = 0;
  float IMS_Time = 0;
  TPt3D Pt;  // the image source
  int32_t IdNo = 0;
  bool DelayMoreThan50Ms = false;
};
using TReflSurfaces = std::array<int32_t, 12>;
using TSumReflPathLength = std::array<float, 12>;

// The room's wall planes as a path needs them: the distance along Dir from Start to the plane
// of Wall with the point reached, and the wall's unit normal.
struct TWallPlanes {
  std::function<double(const TPt3D& Start, const TPt3D& Dir, int32_t Wall, TPt3D& P)> Intersect;
  std::function<TPt3D(int32_t Wall)> Normal;
};

struct TReflectionPath {
  T_IMS IMS;
  TReflSurfaces ReflSurfaces{};
  TSumReflPathLength SumReflPathLength{};
  int32_t CurrentSource = 0;
  int32_t MaxReflOrder = 0;
};
// The path of reflection Index (Refl) from SourcePos over its walls to ReceiverPos, the walls
// met by following its radiated direction and mirroring it at each; the image source lies on the
// line from the receiver towards the last point at the whole path's length.
TReflectionPath BuildReflectionPath(const TFullEarlyReflDataWithSourceAndDiffData& Refl,
                                    int32_t Index, const TPt3D& SourcePos,
                                    const TPt3D& ReceiverPos, double DirectTime,
                                    const TWallPlanes& Walls);

inline constexpr const char* OriginOfPathText = "Origin of path reached!";
inline constexpr const char* EndOfPathText = "End of path reached!";

// The stepping through the early reflections of the path view: which reflection is current and
// how far its path is drawn (segments 0..CurrentReflOrder, -1 none).
struct TReflectionStepper {
  TReflectionMode Mode = TReflectionMode::rmNone;
  int32_t ReflCount = 0;               // early reflections
  std::vector<int32_t> DisplayList;    // the reflectogram's list (rmSelectedReflections)
  std::function<int32_t(int32_t)> OrderOf;  // reflection order of a list index
  int32_t CurrentReflOrder = -1;
  int32_t MaxReflOrder = 0;
  int32_t FCurrentSelectedRefl = -1;
  int32_t FCurrentRefl = -1;
  bool ShowDiffraction = false;
  // The signal of the last step ("" none).
  std::string Signal;

  void SetMode(TReflectionMode Value);
  // The reflection whose path is current (-1 none).
  int32_t Current() const;
  bool Back(bool AllReflPath);
  bool Forward(bool AllReflPath);
};

// The read-out box of a path at step Step (-1 the source): "Source:", "Surface:", "Refl.: ",
// "Path <unit>: " and "Time <ms>: " lines as label and value; HideSurface leaves out the
// surface and reflection lines. SurfaceUserNo gives a wall's user number.
std::vector<std::pair<std::string, std::string>> PathBoxLines(
    const TReflectionPath& Path, int32_t Step, double DirectTime, double SpeedOfSound,
    const std::string& Unit, bool HideSurface, const std::function<int32_t(int32_t)>& SurfaceUserNo);

// The reflectogram time steps of the early reflections from DirectTime to LastTime.
void ReflectogramTimeSteps(double DirectTime, double LastTime, float& StepSize, int32_t& Steps);
// The upper times of the automatic intensity colour steps; Force is set when 1 ms is no whole
// multiple of Resolution (s).
std::vector<float> IntensityTimeSteps(float Resolution, float MaxTime, bool& Force);
// The class of a time relative to the direct sound on a fixed scale: its index and label, and
// the colour index it takes.
struct TTimeClass {
  int32_t Index = 0;
  int32_t ColourIndex = 0;
  std::string Label;
};
TTimeClass TimeClassOf(TIntensityTimeScale Scale, double t);
const char* IntensityTimeScaleName(TIntensityTimeScale Scale);
// The classes of a fixed scale in order.
std::vector<TTimeClass> TimeClasses(TIntensityTimeScale Scale);
// The colour index of the automatic scale for time t: min(k + 1, 10), k the largest index >= 1
// with Steps[k] <= t (0 when none).
int32_t AutoIntensityColourIndex(const std::vector<float>& Steps, double t);

}  // namespace telvo
