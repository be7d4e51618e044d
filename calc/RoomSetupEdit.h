#pragma once
// What the room set-up dialog decides, apart from its controls: the attention marks of settings
// outside the recommended range, the three suggested calculation set-ups, the background-noise
// totals and NC curves, and which calculation and result files an edit of the set-up makes stale.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Records.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

// Attention levels of a setting.
enum class TSetupMark : uint8_t { Normal, Attention, Below };  // Below: under the suggestion only

struct TSetupMarks {
  bool KeyDiffractionFrequency = false;
  bool DiffusionMethod = false;
  bool ScreenDiffraction = false;
  bool DiffractionSurfaces = false;
  bool ObliqueLambert = false;
  bool TransitionOrder = false;
  bool EarlyScatterRays = false;
  bool MaxReflectionOrder = false;
  bool Resolution = false;
  TSetupMark LateRays = TSetupMark::Normal;
  bool EarlyRays = false;
};
// SuggestedLate and SuggestedEarly: the suggested ray counts for R's transition order.
TSetupMarks SetupAttentionMarks(const TRoomSetupRecord& R, int32_t SuggestedLate,
                                int32_t SuggestedEarly);

enum class TSuggestedSetup : uint8_t { Survey, Engineering, Precision };
// Applies the suggestion to R (SuggestedEarly for R's transition order).
void ApplySuggestedSetup(TRoomSetupRecord& R, TSuggestedSetup Kind, int32_t SuggestedLate,
                         int32_t SuggestedEarly);

// The impulse response length (ms) that a quick estimate's longest time T (s) proposes.
int32_t ImpulseLengthFromQuickEstimate(float T);

// Total background noise, linear and A-weighted (dB), of the eight bands.
void BackgroundNoiseTotals(const TFreqArr& Noise, double& Total, double& TotalA);

// The noise criterion curves NC-15 .. NC-65 (Index 0 .. 10), octave bands 63 .. 8000 Hz.
inline constexpr int NCCurveCount = 11;
TFreqArr NCCurve(int Index);
std::string NCCurveName(int Index);  // "NC15" ...

// The fine adjustment of an applied NC curve: the step is always counted; the levels move only
// while the count stays within the limit. False (levels unchanged) when it does not.
inline constexpr char NCAdjustError[] =
    "Its only allowed to fine adjust the NC curver by maximum 2.5 dB\r\n"
    " please select lower NC curve and press Apply NC-curve";
bool AdjustNCCurve(TFreqArr& Noise, float& NCAdjustment, float Step);

// The files an edit from Old to New makes stale. Floating fields are compared at the precision
// the dialog shows them; lengths in the user's unit. LengthChanged: the impulse response length.
SetOfTFiles StaleFilesOfSetupChange(const TRoomSetupRecord& Old, const TRoomSetupRecord& New,
                                    bool& LengthChanged);

// Stores an edited set-up. Ask gets the stale files (and the question) and answers as the source
// list's confirmation does (6: erased or nothing to erase, 2: not erased, else No). A changed
// length sets RunMarker in Current before asking. On 6 the edit is taken over (RunMarker kept),
// the interior/exterior flags are rebuilt through EraseInteriorExterior and Rebuild when the
// margin changed or the ray loss moved to or from 100 %, and the set-up is saved.
struct TSetupCommitHooks {
  std::function<int(const SetOfTFiles& Stale, const std::string& Question)> Ask;
  std::function<void()> EraseInteriorExterior;
  std::function<void()> Rebuild;
  std::function<void()> Save;
};
inline constexpr char SaveSetupQuestion[] = "Save changes to room-setup ?";
int CommitRoomSetup(TRoomSetupRecord& Current, const TRoomSetupRecord& Edited,
                    const TSetupCommitHooks& Hooks);

}  // namespace telvo
