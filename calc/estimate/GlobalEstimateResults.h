#pragma once
// What the global estimate window shows and writes, without the window: the source's stored
// results (".Est" with the decay levels, ".Mfp" with the free-path histogram), the texts of the
// curves, charts and read-outs, the band stepping, the axis range of the stored curves, and the
// ASCII export with its proposed file name. Main thread; reads the room set-up and room data.

#include <cstdint>
#include <string>
#include <vector>

#include "calc/estimate/RTGlobal.h"

namespace telvo {

inline constexpr int32_t EstimateBandFrequencies[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};

// N: the index of the last time step of the decay curves, Round(response length / time step)
// of the room set-up; time step k lies at k * step / 1000 s.
int32_t EstimateHistogramLength();
double EstimateTimeStepSeconds();

struct TGlobalEstimateResult {
  TGlobalRTData Data;
  // N + 1 rows of the eight bands' levels in dB: Levels[k * 8 + b - 1].
  std::vector<float> Levels;
  bool HasFreePaths = false;
  float BinWidth = 0;  // m
  std::vector<int32_t> Hits;

  float Level(int32_t Step, int32_t Band) const {
    return Levels[static_cast<std::size_t>(Step) * 8 + static_cast<std::size_t>(Band - 1)];
  }
};

enum class TStoredEstimate { None, Unusable, Read };
// Reads the estimate file of N + 1 steps and, when it exists, the free-path file. None when
// there is no estimate file; Unusable (Why says why) when it cannot be read or is shorter than
// its record and N + 1 rows (the response length or time step changed since it was written):
// the window then runs a new estimate. A broken free-path file leaves an empty histogram.
TStoredEstimate ReadStoredEstimate(const std::string& EstFileName, const std::string& MfpFileName,
                                   int32_t N, TGlobalEstimateResult& Result, std::string& Why);

// The T20 that a progress message carries as hundredths of a second in its low 16 bits; minus
// infinity when they are negative as a signed number.
float RunningCurveT20(int32_t WParam);
int32_t NextFrequencyBand(int32_t Band);      // 8 wraps to 1
int32_t PreviousFrequencyBand(int32_t Band);  // 1 wraps to 8

// A time in seconds as the curve titles show it: 2 decimals, stars for minus infinity.
std::string EstimateSeconds(float Seconds);
std::string RunningCurveTitle(int32_t Ray, float T20);
std::string StoredCurveTitle(int32_t Band, float T30);
std::string StoredEstimateTitle(int32_t UserNumber, int32_t RayNumber);
std::string RunningEstimateTitle(int32_t UserNumber);
// The mean free path (stored in metres) in the user's unit, as the histogram's x values are.
std::string FreePathTitle(const TGlobalRTData& Data, int32_t UserNumber);

// The axes of the stored curves: the first step whose highest level is below -60 dB (or not a
// number) ends the time axis with the level axis at -60 .. 0; else the whole response with the
// level axis from the last step's lowest level (at most -60) to 0.
struct TCurveAxes {
  double LevelMin = -60, LevelMax = 0, TimeMax = 0;
};
TCurveAxes StoredCurveAxes(const TGlobalEstimateResult& Result, int32_t N, double StepSeconds);

// The histogram bars: bin i at (i + 0.5) * width in the user's unit, its hit count as height.
struct TFreePathBar {
  double X = 0;
  int32_t Hits = 0;
};
std::vector<TFreePathBar> FreePathBars(const TGlobalEstimateResult& Result);

std::string RevTimeReadout(const std::string& SeriesTitle, double Seconds, const std::string& Label);
// X in the user's unit: its travel time and the resonance of a path of that length, both from
// the length in metres.
std::string FreePathReadout(double X);

// The export's lines; Separator from the program set-up.
std::vector<std::string> GlobalEstimateAsciiLines(const std::string& SourceText,
                                                  const TGlobalRTData& Data,
                                                  const std::vector<TFreePathBar>& Bars,
                                                  const std::string& Separator);
// The room's base name + "." + the first five-digit counter from 1 whose file does not exist in
// the room's folder + ".txt".
std::string ProposeEstimateAsciiName(const std::string& RoomBase);

}  // namespace telvo
