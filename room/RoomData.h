#pragma once
// The record of values derived from the whole assigned room, and the octave-band tables.

#include <cstdint>
#include <limits>

#include "core/Records.h"

namespace telvo {

// Three values, one per axis.
template <typename T>
struct TAxisTriple {
  T x{}, y{}, z{};
  T& operator[](int Axis) { return Axis == 0 ? x : (Axis == 1 ? y : z); }
  const T& operator[](int Axis) const { return Axis == 0 ? x : (Axis == 1 ? y : z); }
};

// A pair of extents across one principal direction, the larger first.
struct TSpanPair {
  float Larger = 0, Smaller = 0;
};

// Kept in memory only; filled by the geometry reader, the room set-up, the cube table and the
// materials code, each for its own fields. The point and band types are packed (alignment 1):
// their members here are aligned by hand, so that references to their elements are aligned.
struct TRoomData {
  TAxisTriple<float> HalfExtent;
  float GeometryScale = 1.0f;
  TAxisTriple<double> RoomExtent;
  alignas(double) TPt3D RoomBoxMin;
  alignas(double) TPt3D RoomBoxMax;
  TAxisTriple<int32_t> CubeCount;
  int32_t CubeTotal = 0;
  int32_t CubeStrideZ = 0;
  TAxisTriple<int32_t> CubeLastIndex;
  TAxisTriple<double> CubeEdge;
  TAxisTriple<double> CubeEdgeInverse;
  // Running extremes while the reader scans the corners: start beyond any coordinate.
  TAxisTriple<double> CornerMin{std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::max()};
  TAxisTriple<double> CornerMax{-std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max()};
  float SmallestExtent = 1e20f;
  float SmallerHorizontalExtent = 0;
  float LargestExtent = -1e20f;
  float RoomDiagonal = 0;
  int32_t LastCornerIndex = -1;
  int32_t LastWallIndex = -1;
  bool EdgeListBuilt = false;
  double SpeedOfSound = 0;
  double InverseSpeedOfSound = 0;
  float HistogramSlotsPerSecond = 0;
  alignas(float) TSFreqArr AirAttenuation{};
  float TotalWallArea = 0;
  float AbsorbingArea = 0;
  TAxisTriple<float> ProjectedAbsorbingArea;
  float SmallestWallArea = 1e20f;
  bool AllWallsHaveMaterials = false;
  int32_t MaterialRowCount = 0;
  int32_t TransmissionEntryCount = 0;
  alignas(float) TSFreqArr MeanAbsorption{};
  alignas(float) TSFreqArr EyringExponent{};
  alignas(float) TSFreqArr ProjectedEyringProduct{};
  int32_t MarkedMaterialRow = -1;
  bool TransmissionDataAllocated = false;
  alignas(TSpanPair) TIndexedArray<TSpanPair, 1, 3> FractionalSpan{};
  alignas(float) TSFreqArr BandFraction{};
  alignas(float) TSFreqArr BandFractionComplement{};
  float BandFraction16k = 0;
  float BandFraction16kComplement = 0;
};

// Lives for the whole run of the program (made with the main window); tests make their own.
extern TRoomData* RoomData;

// Index 0..9: 32 .. 16000 Hz; 1..8 are the calculation bands.
inline constexpr int32_t OctaveBandFrequencies[10] = {32,   63,   125,  250,  500,
                                                      1000, 2000, 4000, 8000, 16000};
inline constexpr TSFreqArr OctaveBandFrequenciesExact = {
    {62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f}};

// A- and C-weighting of bands 1..8 in dB and the A-weighting as energy factors; filled at start.
extern TFreqArr AWeightingTable;
extern TFreqArr CWeightingTable;
extern TFreqArr AWeightingFactors;

}  // namespace telvo
