#pragma once
// The source-receiver script: the room's sources (array sources excepted) and receivers as a
// tab-separated text file, written with a self-describing header and read back, appended to the
// lists or in their place. An import that meets an error reads both lists again from their files
// and offers the faulty line in the text editor.

#include <functional>
#include <string>

namespace telvo {

// What replacing the lists needs above the source model: the job list and the auralisation lists
// freed (the latter saved when changed), the room's job and auralisation files erased, and new
// default lists made. The room assignment installs it while a room is open; returns the previous
// one (an empty function: none).
using TRoomListsRenewer = std::function<void()>;
TRoomListsRenewer SetRoomListsRenewer(TRoomListsRenewer Renewer);

// Writes the lists of the assigned room to FileName, asking before it overwrites a file.
void ExportSouRecScript(const std::string& FileName);
// True when the import completed or the file was missing; False when the user cancelled,
// declined the erasing of calculation files, or the file had an error.
bool ImportSouRecScript(const std::string& FileName);

}  // namespace telvo
