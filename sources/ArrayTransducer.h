#pragma once
// A transducer of a loudspeaker array: its gain, place and orientation in the array's own
// coordinates, its directivity file, delay, band range, equaliser, polarity and complex filter.
// Kept apart from the array source so that the spectrum of an array can use it as well.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "setup/FileKinds.h"

namespace telvo {

// One complex filter value: real, then imaginary.
struct TSingleComplex {
  float Re = 0, Im = 0;
  friend bool operator==(const TSingleComplex&, const TSingleComplex&) = default;
};
using TSingleComplexArray = std::vector<TSingleComplex>;

struct TArrayTransducer {
  static constexpr int DummyByteCount = 194;
  std::string Description = "No description";
  double Gain = 0;
  alignas(double) TPt3D Position;
  double Azimuth = 0, Elevation = 0, Rotation = 0;
  std::string SourceType = "Omni.So8";
  double Delay = 0;
  int32_t FirstBand = 1, LastBand = 8;
  TSFreqArr EQ{};
  bool InvertPhase = false, PhaseCF2 = false;
  uint32_t CLFPartNo = 1, CLFPartMax = 1;
  bool CLFFilter = false;
  std::array<uint8_t, DummyByteCount> DummyData{};
  // Not stored: a new one whenever a transducer is made or read.
  TGUID GUID;
  // NumberOfSubBands x 10 values.
  TSingleComplexArray Filter;
};
using TArrayTransducerArray = std::vector<TArrayTransducer>;

}  // namespace telvo
