#pragma once
// The main window keeps the room keys of the rooms opened last in a plain file in the common data
// folder, through the shared recent-files list.

#include <string>

#include "core/ui/MRUFiles.h"

namespace telvo {

// The name of the main program's recent-files file: "Telvo" + the major version + "Tuvan.mru".
extern const std::string MruFileName;
// Its path: the common data folder + "/" + MruFileName.
std::string MruFilePath();

// The main program's list at start: the recent-files file is read when it exists, and every
// entry whose room has neither a ".Sur" nor a ".Par" file is removed.
void LoadProgramRecentFiles(TMRUFiles& Files);
// Removes every entry whose ".Par" file is gone (after the statistics room was erased); True
// when any went.
bool RemoveRecentRoomsWithoutParFile(TMRUFiles& Files);

}  // namespace telvo
