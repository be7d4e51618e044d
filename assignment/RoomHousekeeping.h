#pragma once
// The room file housekeeping that the File menu offers, without windows: which files the copy
// window offers to copy or archive, writing a room archive, renaming a room, and tidying a folder
// tree of expendable files. The copy itself is CopyRoomFiles (setup/FileKinds.h) or the source
// list's CopyTelvoFiles.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/FileKinds.h"

namespace telvo {

// The kinds the copy window counts: every kind (an archive leaves out the geometry caches).
SetOfTFiles CopyCountedKinds(bool Zip);
// The kinds of the choice "Room files": the room class less the ray files and the source matrix
// (an archive also leaves out the geometry caches).
SetOfTFiles CopyRoomFileKinds(bool Zip);
// The result kinds that the choices 1 and 2 add, and the six wave-result kinds.
extern const SetOfTFiles CopyResultKinds;
extern const SetOfTFiles WaveResultKinds;

// What the copy window counted of the source room.
struct TCopyCounts {
  int32_t RoomCount = 0, ResultCount = 0, CalcCount = 0, WaveCount = 0;
  int64_t RoomBytes = 0, ResultBytes = 0, CalcBytes = 0, WaveBytes = 0;
};

// The kinds and the byte total of choice Item (0 room files, 1 room and result files, 2 room and
// result files without the wave results).
SetOfTFiles CopyChoiceKinds(int Item, bool Zip);
int64_t CopyChoiceBytes(int Item, const TCopyCounts& Counts);
// The three texts of the choices, with counts and sizes.
std::vector<std::string> CopyChoiceTexts(const TCopyCounts& Counts);

// EraseRoomFiles and CountRoomFiles on the room Base instead of the assigned one.
void EraseRoomFilesAt(const std::string& Base, const SetOfTFiles& Kinds);
// Counts the files of the copy window's choices in the room Base; the wave results are counted
// from the room's folder.
TCopyCounts CountCopyFiles(const std::string& Base, bool Zip);

// Two room base names (folder and name without extension) name the same room: the same folder,
// links resolved, and the same name ignoring case.
bool SameRoomBase(const std::string& A, const std::string& B);

// A library file that goes into the archive's folder Folder as Relative; Label names it in the
// message about files not found (" headphone file: ", ...).
struct TArchiveLibraryFile {
  std::string File;
  std::string Folder;
  std::string Relative;
  std::string Label;
};

struct TRoomArchiveRequest {
  std::string SourceBase;   // the room: folder and name without extension
  std::string Destination;  // D: the archive is D + ".TelvoZipArchive"
  SetOfTFiles Kinds;
  // The user numbers of the room's sources for the per-source kinds; empty: 1..1000.
  std::vector<int32_t> SourceNumbers;
  std::vector<TArchiveLibraryFile> Library;
};

enum class TArchiveOutcome : uint8_t { Written, Cancelled };

// Writes the room's existing files of the kinds into D + ".TelvoZipArchive", each under D's
// name plus its own ending, and the library files into their folders. The archive is written
// through a temporary file beside it (no other file is touched) and replaces an existing one
// only when complete. Progress gets the bytes written as they go; Cancel is polled while
// writing; a cancelled run leaves no file. Missing library files are listed in Missing as the
// lines of the message "Unable to include files:". A failure raises EArchiveError.
TArchiveOutcome WriteRoomArchive(const TRoomArchiveRequest& Request, const TCopyProgress& Progress,
                                 const std::atomic<bool>& Cancel, std::string& Missing);

// The rename: N := the room's folder + Text less any extension. Renamed: every room file moved
// and RoomBaseName = N; Exists: N + ".Par" or N + ".Sur" exists and nothing was renamed; Empty:
// nothing to do.
enum class TRenameOutcome : uint8_t { Renamed, Exists, Empty };
TRenameOutcome RenameRoom(const std::string& Text, std::string& NewBase);
// The error text of a rename onto an existing room.
std::string RenameExistsText(const std::string& NewBase);

// The kinds that "Tidy directory" erases for the four boxes.
SetOfTFiles TidyKinds(bool CalculationFiles, bool BackupFiles, bool FastLoadFiles,
                      bool WaveResultFiles);
// Every room below Folder (a ".Par" or ".Sur" file, the ending spelled so) loses its caches,
// its empty files, its files of Kinds and the leftovers of older versions. Links to folders are
// not followed. Returns the number of rooms found. RoomBaseName is as before afterwards.
int TidyFolderTree(const std::string& Folder, const SetOfTFiles& Kinds);

}  // namespace telvo
