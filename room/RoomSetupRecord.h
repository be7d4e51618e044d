#pragma once
// The calculation set-up of the assigned room. The room set-up file holds it as one 7496-byte
// block; the fields here are in that order, but the struct has the compiler's own layout: the
// set-up file's serializer (calc/Readpck.h) reads and writes every field at its file offset, so
// the program never forms references to misaligned fields.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Records.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// The scatter bands of early and late rays: one central band, two (low, high), four or eight.
enum class TScatterBandOption : uint8_t { nsBand1, nsBand2, nsBand4, nsBand8 };

// The reserved stretches keep whatever the file held and are written back as they are.
struct TRoomSetupRecord {
  float Temperature = 0;       // degrees C
  float RelativeHumidity = 0;  // %
  float MaxWarp = 0;           // m, model check
  float MaxWallOverlap = 0;    // m, model check
  double UserDefinedVolume = 0;
  uint8_t Reserved24[4] = {};
  bool VolumeIsSetByUser = false;
  uint8_t DiffusionMethod = 0;  // 0 none, 1 actual, 2 full scatter
  bool DisableAirAbsorption = false;
  uint8_t Reserved31[36] = {};
  float Version = 0;  // ProgramVersion of the program that last wrote the file
  // The job last chosen for measured parameters, 1..1000 (0 in the defaults: job 1 is offered).
  int32_t MeasuredParametersJob = 0;
  uint8_t Reserved75 = 0;
  int32_t CurrentJob = 0;
  int32_t GeometryVersion = 0;
  int32_t MaterialVersion = 0;
  int32_t SourceVersion = 0;
  uint8_t Reserved92 = 0;
  uint8_t Reserved93[3] = {};
  bool RunMarker = false;
  uint8_t Reserved97[2] = {};
  bool ManualNumberOfEarlyRays = false;
  int32_t NumberOfRays = 0;
  int32_t MaxReflectionOrder = 0;
  int32_t ImpulseResponseLength = 0;  // ms
  int32_t TransitionOrder = 0;
  int32_t NumberOfEarlyRays = 0;
  uint8_t Reserved120[800] = {};
  float ImpulseResponseResolution = 0;  // ms
  uint8_t Reserved924 = 0;
  int32_t NumberOfEarlyScatterRays = 0;
  float InteriorMargin = 0;  // m
  int32_t DetailedSpectrumLimit = 0;
  float RayLossAllowed = 0;  // %
  uint8_t Reserved941[91] = {};
  alignas(double) TFreqArr BackgroundNoise{};  // dB, bands 1..8
  int32_t SpareTransitionOrder = 0;
  int32_t SpareNumberOfRays = 0;
  float UniformScatterLimit = 0;
  bool ObliqueLambert = false;
  uint8_t DiffractionSurfaces = 0;      // reflection-based scatter: 0 disabled, 1 enabled
  int32_t KeyDiffractionFrequency = 0;  // Hz
  float MinReceiverWallDistance = 0;    // m
  TScatterBandOption EarlyRaysScatterBands = TScatterBandOption::nsBand1;
  TScatterBandOption LateRaysScatterBands = TScatterBandOption::nsBand1;
  uint8_t Reserved1120[2447] = {};
  bool ScreenDiffraction = false;
  uint8_t AngularAbsorptionMethod = 0;  // 0 disabled, 1 all materials, 2 soft materials only
  TAuralisationSetup AuralisationSetup;
  uint8_t Reserved7490[6] = {};
};

// The size of the record in the room set-up file.
inline constexpr std::size_t RoomSetupRecordSize = 7496;

// The index of the last bin of a receiver's energy histograms (they hold one bin more): the
// response length over the bin width, both in ms, divided in single precision and rounded with
// halves to the even neighbour (1001 ms at 2 ms: 500). The result files of a response hold that
// many bins, so every reader of them takes the count from here. A set-up without a bin width
// gives 0.
inline int32_t HistogramLastBin(int32_t ImpulseResponseLength, float ImpulseResponseResolution) {
  const float Bins = static_cast<float>(ImpulseResponseLength) / ImpulseResponseResolution;
  return Bins >= 0 && Bins < 2e9f ? static_cast<int32_t>(std::nearbyint(Bins)) : 0;
}

// The room's headphone filter and HRTF set.
struct TRunStrings {
  std::string HeadPhoneFileName;
  std::string HRTFFile;
};

// Allocated when a room is assigned and freed when it is de-assigned.
extern TRoomSetupRecord* RoomSetup;
extern TRunStrings RunStrings;

}  // namespace telvo
