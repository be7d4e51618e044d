#pragma once
// The calculation set-up of the assigned room, one packed record as the room set-up file holds it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Records.h"

namespace telvo {

#pragma pack(push, 1)
struct TRoomSetupRecord {
  float Temperature;
  float RelativeHumidity;
  float MaxWarp;
  float MaxWallOverlap;
  double UserDefinedVolume;
  uint8_t Reserved24[4];
  bool VolumeIsSetByUser;
  uint8_t DiffusionMethod;
  bool DisableAirAbsorption;
  uint8_t Reserved31[36];
  float Version;
  int32_t Reserved71;
  uint8_t Reserved75;
  int32_t CurrentJob;
  int32_t GeometryVersion;
  int32_t MaterialVersion;
  int32_t SourceVersion;
  uint8_t Reserved92;
  uint8_t Reserved93[3];
  bool RunMarker;
  uint8_t Reserved97[2];
  bool ManualNumberOfEarlyRays;
  int32_t NumberOfRays;
  int32_t MaxReflectionOrder;
  int32_t ImpulseResponseLength;
  int32_t TransitionOrder;
  int32_t NumberOfEarlyRays;
  uint8_t Reserved120[800];
  float ImpulseResponseResolution;
  uint8_t Reserved924;
  int32_t NumberOfEarlyScatterRays;
  float InteriorMargin;
  int32_t DetailedSpectrumLimit;
  float RayLossAllowed;
  uint8_t Reserved941[91];
  TFreqArr BackgroundNoise;
  int32_t SpareTransitionOrder;
  int32_t SpareNumberOfRays;
  float UniformScatterLimit;
  bool ObliqueLambert;
  uint8_t DiffractionSurfaces;
  int32_t KeyDiffractionFrequency;
  float MinReceiverWallDistance;
  uint8_t EarlyRaysScatterBands;
  uint8_t LateRaysScatterBands;
  uint8_t Reserved1120[2447];
  bool ScreenDiffraction;
  uint8_t AngularAbsorptionMethod;
  // Not yet: the auralisation settings record; kept as its stored bytes until it is declared.
  uint8_t AuralisationSetup[3921];
  uint8_t Reserved7490[6];
};
#pragma pack(pop)

static_assert(sizeof(TRoomSetupRecord) == 7496);
static_assert(offsetof(TRoomSetupRecord, VolumeIsSetByUser) == 28);
static_assert(offsetof(TRoomSetupRecord, Version) == 67);
static_assert(offsetof(TRoomSetupRecord, CurrentJob) == 76);
static_assert(offsetof(TRoomSetupRecord, RunMarker) == 96);
static_assert(offsetof(TRoomSetupRecord, NumberOfRays) == 100);
static_assert(offsetof(TRoomSetupRecord, ImpulseResponseResolution) == 920);
static_assert(offsetof(TRoomSetupRecord, NumberOfEarlyScatterRays) == 925);
static_assert(offsetof(TRoomSetupRecord, BackgroundNoise) == 1032);
static_assert(offsetof(TRoomSetupRecord, KeyDiffractionFrequency) == 1110);
static_assert(offsetof(TRoomSetupRecord, LateRaysScatterBands) == 1119);
static_assert(offsetof(TRoomSetupRecord, ScreenDiffraction) == 3567);
static_assert(offsetof(TRoomSetupRecord, AuralisationSetup) == 3569);

// The room's headphone filter and HRTF set.
struct TRunStrings {
  std::string HeadPhoneFileName;
  std::string HRTFFile;
};

// Allocated when a room is assigned and freed when it is de-assigned.
extern TRoomSetupRecord* RoomSetup;
extern TRunStrings RunStrings;

}  // namespace telvo
