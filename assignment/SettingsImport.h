#pragma once
// Settings from another room, without windows: which results the chosen groups make stale, the
// copying of the groups' files from the import room I to the room C, and the merge of the grid
// scales of the parameter list. The command itself (questions, de-assigning and assigning the
// room) is the main window's.

#include <array>
#include <string>
#include <vector>

#include "setup/FileKinds.h"

namespace telvo {

// The groups of the selection, in the order shown.
enum TSettingsGroup : int {
  sgCalculationParameters = 0,
  sgParameterList,
  sgGridScalesOnly,
  sgSourcesReceiversJobs,
  sgReceiverGrid,
  sgReflectorSurfaces,
  sgViewLists,
  sgMaterials,
  sgMaterialLibrary,
  SettingsGroupCount
};
using TSettingsGroups = std::array<bool, SettingsGroupCount>;

// The captions of the groups and whether each is checked at the start.
const std::array<const char*, SettingsGroupCount>& SettingsGroupCaptions();
const TSettingsGroups& SettingsGroupDefaults();

// The result and calculation kinds that the chosen groups make stale.
SetOfTFiles SettingsImportEraseKinds(const TSettingsGroups& Groups);

// Copies the chosen groups' files of I over those of C (both base names: folder and name without
// extension), group by group; a file that I lacks is passed over. With "Grid scales only" but not
// the whole parameter list, the grid scales are merged instead. Returns the files of I that exist
// and could not be copied (or merged), for one message.
std::vector<std::string> ImportSettingFiles(const std::string& C, const std::string& I,
                                            const TSettingsGroups& Groups);

// The message for files that did not copy.
std::string SettingsNotCopiedText(const std::vector<std::string>& Files);

// For each frequency parameter of C's list, the first of I's with the same name and type lends
// it its grid scale settings (origin, maximum, minimum, manual scale); the rest stays. C's file
// is written again. False (nothing written) when either file is missing or cannot be read.
bool MergeGridScales(const std::string& C, const std::string& I);

}  // namespace telvo
