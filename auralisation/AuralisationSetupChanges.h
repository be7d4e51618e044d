#pragma once
// What the auralisation set-up window does with its settings when it closes: which calculation
// and result files a change makes stale, the one question and erase, storing the settings into
// the room's set-up record and saving it; the adjustment of the recording levels to the loudest
// made convolution or mix; and the listings of the dummy-head and headphone folder.

#include <functional>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

// The dialog's settings: the set-up record's auralisation fields as the controls show them (the
// rig from the working copy of the surround record) and the binaural file names.
struct TAuralisationSettings {
  TAuralisationSetup Setup;
  TRunStrings Run;
};

// The kinds of files that become stale when the room's settings Old become New.
SetOfTFiles StaleAuralisationKinds(const TAuralisationSettings& Old, const TAuralisationSettings& New);

// Writes the fields the dialog edits from New into Room and Run (of the surround record only the
// speakers, their count and the three shown settings). A rig of at most three speakers that does
// not have its first two on opposite sides of the x axis gets them at (1, 1) and (1, -1); such a
// rig never compensates delays nor is parametrised.
void StoreAuralisationSettings(const TAuralisationSettings& New, TAuralisationSetup& Room,
                               TRunStrings& Run);

// The recording level of Mode made to bring the loudest made convolution (or mix, when louder)
// just below full scale: false, and Level unchanged, when the mode has no made convolution.
bool AdjustRecordingLevel(const TAuralisationListsObject& Lists, TPlayBackMode Mode, float& Level);

// The folder's HRTF banks ("*.hrtfEx3", names without extension), sorted; and its headphone
// filters ("*.Wav", then "*.hph", any case) whose sample rate is Rate, each group sorted.
std::vector<std::string> ListHRTFBanks(const std::string& Folder);
std::vector<std::string> ListHeadphoneFilters(const std::string& Folder, int32_t Rate);
// The full names in the dummy-head and headphone folder.
std::string HRTFBankFileName(const std::string& Bank);
std::string HeadphoneFilterFileName(const std::string& Name);

// The closing of the window: missing bank or headphone file fall back to the room's (with a
// message; New.Run changes), the stale kinds are gathered, BringToFront runs when there are any,
// the source list asks once and erases them, and on Yes the lists' levels are reset (when
// LevelsAdjusted), the settings stored and the room set-up file saved. mrYes, mrNo (nothing
// stored) or mrCancel (the erase failed, nothing stored).
int ConfirmAndSaveAuralisationSettings(TAuralisationSettings& New, bool LevelsAdjusted,
                                       const std::function<void()>& BringToFront);

}  // namespace telvo
