#pragma once
// Haas delays and levels: for one primary point source and the other active point sources of a
// job (delay loudspeakers), each secondary source's delay and gain are set so that at a listening
// point in front of it its direct sound arrives a chosen time after the primary's and a chosen
// number of decibels louder (the precedence effect). The dialog collects the settings; the
// calculation, its questions and the changes to the lists are here.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TAPointSourceObj;
class TRayGeometry;
class TSourceList;

#pragma pack(push, 1)
struct THAASData {
  float ReceiverHeight = 1.2f;       // listening point above the first surface below it, m
  float NearZoneRadius = 2.0f;       // listening point in front of each secondary source, m
  float SecSourceExtraLevel = 5.0f;  // dB above the primary's direct sound
  float SecSourceExtraDelay = 15.0f; // ms after the primary's direct sound
  int32_t HAASBand = 5;              // 0 the average of the eight bands, 1..8 63 Hz .. 8 kHz
  bool AddReceiversToReceiverList = false;
};
#pragma pack(pop)
static_assert(sizeof(THAASData) == 21);
static_assert(offsetof(THAASData, HAASBand) == 16 && offsetof(THAASData, AddReceiversToReceiverList) == 20);

inline constexpr const char* HaasNoMaterials = "Assign materials to all surfaces before running the HAAS utility!";
inline constexpr const char* HaasNoEligibleJob =
    "To 'Calculate HAAS delays and levels'\n\r  at least one job including more than one active point source "
    "must be defined in the JOB LIST!";

// More than one active point source and no active source of another kind.
bool IsHaasEligibleJob(const TSourceList& Sources, int32_t JobNo);
std::vector<int32_t> HaasEligibleJobs(const TSourceList& Sources);

// What the calculation gives one secondary source.
struct THaasSecondary {
  TPt3D ListeningPoint;  // relative to the room's minimum corner, m
  double Delay = 0;      // ms
  double Gain = 0;       // dB; 0 when the level failed
  bool LevelFailed = false;
};
// One secondary source S against the primary P (positions relative to the room's minimum corner).
// Geometry nullptr: no surface below anywhere. S's gain is taken as 0 for its band powers.
THaasSecondary HaasForSecondary(const THAASData& Data, const TAPointSourceObj& P, const TAPointSourceObj& S,
                                const TRayGeometry* Geometry, double SpeedOfSound);

// The whole command after the dialog said Yes, for job JobNo and the primary source at list index
// PrimaryIndex: the checks, the questions, the changed sources and added receivers, the saved
// lists and the message about failed levels. False when it stopped before changing anything.
bool RunHaasCalculation(const THAASData& Data, int32_t JobNo, int PrimaryIndex);

}  // namespace telvo
