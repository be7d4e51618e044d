#pragma once
// The near-field map of a loudspeaker array: the direct sound of the array's summed transducer
// spectrum over a plane section through it (distance in front of the array across, height or
// sideways position up), in three passes of rising resolution (13 x 13 blocks, 3 x 3 blocks,
// every pixel). Each pass runs as row tasks on oneTBB and stops at a shared flag; values are
// computed in parallel and written in the passes' own order, so the map is the same bytes on any
// number of threads. Also the map's geometry, zooming and colour-scale rules, and the points of
// the frequency response at a map point.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/ComplexDirectivity.h"

namespace telvo {

class TArraySourceObj;

// The section and its extent in metres, in the array's own frame (x in front of the array).
struct TNearFieldGeometry {
  int W = 0, H = 0;
  double X1 = 1000, X2 = -1000, Y_Mid = 0;
  bool Horizontal = false;
  int CentreRow() const { return H / 2; }
  // The point of pixel (Column, Row), Row 0 at the top; the unused coordinate is 0.
  TPt3D Point(int Column, int Row) const;
};

// X1 = -0.2 L; X2 = 2 W E / (1.2 H) when the transducers reach E > 0 from the array's reference
// along the section's second axis, else L (L: the room's largest extent).
void DefaultExtent(TNearFieldGeometry& G, const TArraySourceObj& Array, double LargestExtent);
// Keeps the extent at least 1 m wide; a reversed extent takes the default.
void CheckExtent(TNearFieldGeometry& G, const TArraySourceObj& Array, double LargestExtent);

// The spectrum object of the map: the working copy's transducers and levels, turned to 0 and
// with its arm at the reference, without a balloon file.
std::unique_ptr<TArraySourceSpectrum> NearFieldSpectrum(const TArraySourceObj& Array, double Azimuth = 0,
                                                        double Elevation = 0, double Rotation = 0,
                                                        const TPt3D& Arm = {});

// The eight band energies of a pixel at P: the spectrum towards P / |P| at |P|, times 1 / |P|^2
// and the air attenuation 10^(k_b |P|). False (nothing to write) closer than 0.00001 m.
bool NearFieldValue(const TAbstractSourceSpectrum& Spectrum, const TSFreqArr& AirAttenuation, const TPt3D& P,
                    TSFreqArr& Value);

// The level at the top of the colour scale after automatic scaling: 10 lg(m / r) rounded up to
// the next multiple of 10, m the largest band sum over ten directions at r = 0.05 (X2 - X1).
double InitialMaxMapValue(const TAbstractSourceSpectrum& Spectrum, const TNearFieldGeometry& G);

// Bands summed for a band width (0 one octave, 1 two, 2 three, 3 all eight) around CurrentBand.
void MapBandRange(int BandWidth, int CurrentBand, int& First, int& Last);
// 10 lg of the summed (A-weighted) bands; -1000 for an exact 0.
double MapBandLevel(const TSFreqArr& Value, int First, int Last, bool AWeighting);

class TNearFieldMap {
 public:
  // One pass done: the pass (1..3); also the rows done of the pass for the progress bar.
  using TProgress = std::function<void(int Pass, int Percent)>;

  TNearFieldMap(const TNearFieldGeometry& G, const TAbstractSourceSpectrum& Spectrum,
                const TSFreqArr& AirAttenuation);
  // Runs one pass; False when Stop was set before it ended (the values then are partly written).
  bool RunPass(int Pass, const std::atomic<bool>& Stop, const TProgress& Progress = {});
  // The three passes; False when stopped.
  bool Run(const std::atomic<bool>& Stop, const TProgress& Progress = {});

  // The centres of the blocks of pass 1 (Step 13) or 2 (Step 3): columns and distances from the
  // centre row.
  static std::vector<int> BlockCentres(int Step, int Limit);

  TNearFieldGeometry Geometry;
  // W x H, row by row from the top.
  std::vector<TSFreqArr> ImageData;

 private:
  void BlockPass(int Step, const std::atomic<bool>& Stop, const TProgress& Progress, int Pass);
  void FullPass(const std::atomic<bool>& Stop, const TProgress& Progress);
  const TAbstractSourceSpectrum& FSpectrum;
  TSFreqArr FAir;
};

// ---- mouse zooming ----
// A left drag (x1, y1) -> (x2, y2) on the map: zoom into the rectangle (to the right), reset
// (to the left; X1 > X2 asks for the default extent at the next computation); right drag pans.
// False when the movement was below 5 pixels in both directions.
bool ZoomNearFieldMap(TNearFieldGeometry& G, int x1, int y1, int x2, int y2, bool RightButton);
// The colour scale of h pixels dragged from y1 to y2: a left drag downwards zooms into the span,
// any other left click resets to the defaults, a right drag shifts the top. Both numbers end
// whole, the range at least 2.
void ZoomColourScale(double& MaxMapValue, double& DynamicRange, int y1, int y2, int h, bool RightButton,
                     double DefaultMax, double DefaultRange);

// ---- the frequency response at a point ----
struct TFrequencyPoint {
  double Frequency = 0, Level = 0;
  std::string Label;
};
// The sub-bands with a level above -999, and between two such neighbours the octave frequencies
// 32 .. 16000 Hz with the mean of the two, labelled with the frequency.
std::vector<TFrequencyPoint> FrequencyResponsePoints(const std::vector<float>& Frequencies,
                                                     const std::vector<float>& Levels);
// "75.00 dB (-5.00dB re. max) at 1000 Hz".
std::string FrequencyHintText(double Level, double MaxLevel, double Frequency);

}  // namespace telvo
