#pragma once
// Room archives: one zip file that carries a room's files (at the top of the archive, named after
// the room) and up to four folders of library files that the room uses (directivity, headphone,
// colour scale and wave files, each folder named after the room). Unpacking writes the room's
// files beside the chosen target and the library files into the set-up's folders, never over an
// existing library file. Every entry name is checked first, so that an archive cannot write
// outside the folders it is unpacked into.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"

namespace telvo {

// The archive's extension as written; ".Zip" is read too.
inline constexpr char RoomArchiveExt[] = ".TelvoZipArchive";

// True for ".TelvoZipArchive" and ".Zip" (ignoring case).
bool IsRoomArchiveName(const std::string& FileName);

// The four library folders of an archive whose room is named Room (file name without folder and
// extension), in the order in which they are unpacked: directivity, headphone, colour, wave files.
std::vector<std::string> ArchiveLibraryFolders(const std::string& Room);

// An entry name made safe for unpacking: "\" becomes "/", runs of "/" become one, and the name
// must stay inside the folder it is unpacked into: no "." or ".." component, no drive ("C:"),
// no control character. A leading "/" is the archive's own form for its library folders and is
// accepted only before one of RootedFolders; any other absolute name is refused. A folder entry
// keeps its trailing "/". Returns False (Safe empty) for a name that is refused.
bool SafeArchiveEntryName(const std::string& Name, const std::vector<std::string>& RootedFolders,
                          std::string& Safe);

class EArchiveError : public Exception {
 public:
  using Exception::Exception;
};

struct TRoomArchiveEntry {
  uint64_t Index = 0;
  std::string Name;  // as stored, "\" turned into "/"
  uint64_t Size = 0;
  bool IsFolder = false;
};

// Reads an archive. Every failure raises EArchiveError.
class TRoomArchiveReader {
 public:
  explicit TRoomArchiveReader(const std::string& FileName);
  ~TRoomArchiveReader();
  TRoomArchiveReader(const TRoomArchiveReader&) = delete;
  TRoomArchiveReader& operator=(const TRoomArchiveReader&) = delete;

  const std::vector<TRoomArchiveEntry>& Entries() const { return FEntries; }
  int Count() const { return static_cast<int>(FEntries.size()); }

  // Writes the entry's bytes to DestFile through a temporary file beside it, so that a link at
  // DestFile is replaced rather than followed and a broken entry leaves no partial file.
  void ExtractTo(const TRoomArchiveEntry& Entry, const std::string& DestFile) const;

 private:
  struct TZip;
  std::unique_ptr<TZip> FZip;
  std::string FFileName;
  std::vector<TRoomArchiveEntry> FEntries;
};

// Writes an archive: entries are collected and the file is written by Commit (it replaces an
// existing file then). Without Commit nothing is written. Entry names are the caller's own;
// "\" in them becomes "/". Every failure raises EArchiveError.
class TRoomArchiveWriter {
 public:
  explicit TRoomArchiveWriter(const std::string& FileName);
  ~TRoomArchiveWriter();
  TRoomArchiveWriter(const TRoomArchiveWriter&) = delete;
  TRoomArchiveWriter& operator=(const TRoomArchiveWriter&) = delete;

  void AddFile(const std::string& SourceFile, const std::string& EntryName);
  void AddData(const std::string& EntryName, std::string Data);
  // While Commit writes: Progress gets the part done (0 to 1), Cancel is asked between blocks.
  // Both are called on the thread that runs Commit.
  void SetProgress(std::function<void(double Done)> Progress);
  void SetCancel(std::function<bool()> Cancel);
  // Writes the archive through a temporary file beside it, which replaces FileName only when
  // complete. False when Cancel stopped it: then nothing is written and FileName is untouched.
  bool Commit();

 private:
  struct TZip;
  std::unique_ptr<TZip> FZip;
  std::string FFileName;
  std::function<void(double)> FProgress;
  std::function<bool()> FCancel;
};

// What UnpackRoomArchive did.
enum class TUnpackResult : uint8_t {
  Unpacked,        // RoomBaseName is the target; the room's files are there
  UnpackFailed,    // RoomBaseName is the target; the unpacking broke off (reported)
  NothingUnpacked  // nothing written, RoomBaseName unchanged: empty, unsafe or unreadable archive
                   // (reported), or the user kept an existing room of the target's name
};

// The unpacking of the open command. TargetFile is the room file that the user chose to unpack to
// (its folder and name count, not its extension); InternalName returns the room name that the
// archive carries. In order:
// - The archive is read; one that cannot be read, holds no entry ("Zip archive did ot contain
//   any files") or holds an unsafe name is refused with a message and nothing is written.
// - When the target room exists, the user is asked "Uncompressed room exists, overwrite ?";
//   Yes erases all of its files first, No stops here (nothing is written).
// - RoomBaseName := the target. Every entry is unpacked below the target's folder with its path;
//   the archive's room files (named InternalName + ending) take the target's name.
// - The four library folders, where the archive had them, are copied into the set-up's
//   directivity, headphone, common data and wave folders (existing files are kept) and removed.
// A failure while writing shows "Error can't unpack TelvozipArchive file - might be corrupted".
// Status names the stages ("Removing existing room ...", "Decompressing archive ...").
TUnpackResult UnpackRoomArchive(const std::string& ArchiveFile, const std::string& TargetFile,
                                std::string& InternalName,
                                const std::function<void(const std::string&)>& Status);

}  // namespace telvo
