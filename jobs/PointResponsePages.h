#pragma once
// What the further pages of the point-response window show, computed without a window: the
// reflectogram's selected reflection (band bars and description), the decay roses of one band
// (cumulated, floored and smoothed), the reflection density and narrow-band spectrum as read so
// far from a file that may end early, the band spectrum summed from the lines, and the dynamic
// diffusivity curves with their fits. The window (jobs/ui/PointResponseWindow.h and its page
// files) draws what these give.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "jobs/EarlyReflsDisplay.h"
#include "jobs/PointResponseView.h"
#include "jobs/PointResultFiles.h"

namespace telvo {

// ---- reflectogram -----------------------------------------------------------------------

// The lower end of the band-bar axis of the selected reflection: 10 % of the spread below the
// weakest band, but never more than 20 dB under the strongest.
double ReflectionBandBarsLow(const TSFreqArr& Strength);
// The four lines under the reflectogram for the selected reflection (SelectedRefl a list index).
std::vector<std::string> SelectedReflectionLines(const TSelectedReflDisplayData& D,
                                                 int32_t SelectedRefl, int32_t Band);
inline constexpr const char* NoReflectionSelectedText = "No relcection selected";
// The rose angles (degrees) of a displayed reflection.
double ReflectionAzimuthAngle(const TReflDisplayData& D);
double ReflectionElevationAngle(const TReflDisplayData& D);

// ---- decay roses ------------------------------------------------------------------------

inline constexpr std::array<int32_t, 6> RoseSmoothingWidths = {1, 3, 5, 6, 8, 10};

// The two roses of one band, in dB: Level(Rose, Slice, Degree), Rose 0 azimuth, 1 elevation;
// slice k holds what arrived before the end of slice k.
struct TDecayRoseLevels {
  double TopLevel = -9990;
  int32_t Width = 3;
  std::array<std::vector<double>, 2> Levels;  // slice-major, 7 x 360 each
  std::array<std::string, DecayRoseSlices> Titles;
  double Level(int Rose, int Slice, int Degree) const {
    return Levels[static_cast<size_t>(Rose)][static_cast<size_t>(Slice * 360 + Degree)];
  }
};
// Band 1..8; W one of RoseSmoothingWidths (the degrees a - W div 2 .. a + W - 1 - W div 2 are
// averaged). Values 45 dB under the band's largest are raised to that floor.
TDecayRoseLevels MakeDecayRoseLevels(const TDecayRoses& R, int32_t Band, int32_t W);

// ---- reflection density -----------------------------------------------------------------

// The records of a density file as far as they are whole; Error says why reading stopped early
// ("" when the file was read to its end).
struct TDensityRead {
  bool Tagged = false;  // four counts a record; the untagged older files hold three
  std::vector<TDensityBin> Bins;
  std::string Error;
};
TDensityRead ReadDensityRecords(TStream& F);

// ---- spectrum ---------------------------------------------------------------------------

// The narrow-band spectrum file: f0 and df (Hz), then N levels (dB). Lines holds what was read;
// Error why reading stopped before N lines ("" when all were read).
struct TLineSpectrum {
  float f0 = 0, df = 0;
  int32_t N = 0;
  std::vector<float> Lines;
  std::string Error;
};
TLineSpectrum ReadLineSpectrum(TStream& F);
void WriteLineSpectrum(TStream& F, float f0, float df, const std::vector<float>& Levels);

inline constexpr std::array<int32_t, 7> SubOctaveDivisors = {1, 3, 6, 12, 24, 48, 96};
enum TSubOctaveBands : int32_t {
  subBands1,
  subBands3,
  subBands6,
  subBands12,
  subBands24,
  subBands48,
  subBands96
};
struct TBandBar {
  double Value = 0;  // dB
  int32_t Label = 0;  // the band's centre frequency, Hz
};
// The lines summed into 1/D-octave bands; lines after the last closed band form no bar.
std::vector<TBandBar> SynthesizeBands(const TLineSpectrum& S, int32_t D);
// Where the bars grow from: max - 2 (max - min) of the values (0 without bars).
double BandBarsOrigin(const std::vector<TBandBar>& Bars);

// ---- dynamic diffusivity ----------------------------------------------------------------

struct TDiffusivityInput {
  bool AbscissaInDb = true;  // else seconds
  bool InPercent = false;
  double ResolutionMs = 1;
  double ShortestSRTime = 0;
};
struct TDiffusivityCurves {
  bool HasIntensity = false;
  // Per band (0..7) the curve in slot order; a y that is NaN is a null point.
  std::array<std::vector<TChartPoint>, 8> Curves;
  std::array<bool, 8> HasFit{};
  std::array<std::array<TChartPoint, 2>, 8> Fit{};
  // Per mille; negative infinity where the band has no fit.
  std::array<float, 8> NonLinearity{};
  double LeftMax = 0;
  double BottomMin = 0, BottomMax = 0;
};
TDiffusivityCurves MakeDiffusivityCurves(const TEnergyHistograms& E, const TDiffusivityInput& In);
// The grid of the fits: a header row and one row per band, five columns.
std::vector<std::vector<std::string>> DiffusivityGrid(const TDiffusivityCurves& C, bool InPercent);

}  // namespace telvo
