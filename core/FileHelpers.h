#pragma once
// The file chores that many windows share: copying, erasing and dating files, the trash, folder
// trees, finding and listing files, checking a destination folder, disk space and cluster size,
// and fetching a small text over HTTP. Names of existing files are looked up without regard to
// case; paths use "/" ("\" in a stored path is taken as "/" too).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telvo {

// Copies Source to Dest with its contents, permissions and modification time. Does not replace
// an existing Dest (use CopyFileReplacing) and leaves no partial Dest behind on failure.
bool CopyFileTo(const std::string& Source, const std::string& Dest);
// Erases Dest when it exists, then copies. False, with Dest untouched, when Dest cannot be erased.
bool CopyFileReplacing(const std::string& Source, const std::string& Dest);
// Copies Source over Dest in blocks, reading Cancel between blocks, so that a large file can be
// given up half-way. The bytes go to a temporary file beside Dest that takes Dest's place only
// when complete: a failed or cancelled copy leaves Dest as it was and no temporary file.
// OnBytes (may be empty) gets the count of each block written.
enum class TCopyOutcome : uint8_t { Copied, Failed, Cancelled };
TCopyOutcome CopyFileCancellable(const std::string& Source, const std::string& Dest,
                                 const std::atomic<bool>& Cancel,
                                 const std::function<void(int64_t Bytes)>& OnBytes = {});
// Replaces FileName by Bytes without a moment in which the file is missing or half written: the
// bytes go to a temporary file beside it (FileName + ".tmp"), reach the disk, and only then take
// FileName's place; on any failure the temporary file goes and FileName stays as it was. Through
// a link the file it points at is replaced, not the link; the old file's permissions are kept.
// NotCreated: nothing was written (the name belongs to a folder, or the temporary file cannot be
// made); NotWritten: writing or moving failed. Error says which file and why.
enum class TReplaceFileResult : uint8_t { Replaced, NotCreated, NotWritten };
TReplaceFileResult ReplaceFileAtomically(const std::string& FileName, std::string_view Bytes,
                                         std::string& Error);
inline TReplaceFileResult ReplaceFileAtomically(const std::string& FileName,
                                                const std::vector<uint8_t>& Bytes,
                                                std::string& Error) {
  return ReplaceFileAtomically(
      FileName, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()),
      Error);
}
// True when the file exists and another program holds a lock on it, or it cannot be opened for
// reading and writing (the nearest Linux has to a file that another program holds open).
bool FileIsInUse(const std::string& FileName);
// Erases the file (never a folder) without raising errors; True when it was erased.
bool EraseFileQuiet(const std::string& FileName);
// Moves the file to the user's trash; True when it is there.
bool MoveFileToRecycleBin(const std::string& FileName);
// Erases every file below Folder and the folders themselves, then Folder. Links are removed, not
// followed. An empty path or the root folder is refused.
void DeleteFolderTree(const std::string& Folder);
// Sets the file's modification time; True on success.
bool SetFileDateTime(const std::string& FileName, std::chrono::system_clock::time_point DateTime);
// True when a temporary file could be made in Folder and deleted again.
bool FolderIsWritable(const std::string& Folder);
// Tells the user, and returns False, when Folder does not exist or cannot be written.
bool CheckDestinationFolder(const std::string& Folder);

// Free bytes available to the user and total bytes of the file system holding Path; 0 and 0 when
// it cannot be asked.
void GetDiskSpace(const std::string& Path, int64_t& FreeBytes, int64_t& TotalBytes);
// The allocation unit of the file system holding Path, for buffer sizes; 1024 when unknown.
// A network path ("\\server\..." or "//server/...") answers 1024 with Ok False.
int GetClusterSize(const std::string& Path, bool& Ok);
// The file's size in bytes; 0 when there is no such file.
int64_t GetFileSizeByName(const std::string& FileName);

// The path of the first file named FileName (ignoring case) in Folder or below it, depth first
// in name order; empty when there is none.
std::string FindFileInTree(const std::string& Folder, const std::string& FileName);
// Appends the names of the files of Folder matching Mask ("*", "?", ignoring case) in natural
// order ("Room2" before "Room10"). With WithoutExt the names lose their extensions; otherwise
// an extension that equals the mask's ignoring case is written as the mask spells it.
void ListFolderFiles(const std::string& Folder, const std::string& Mask, bool WithoutExt,
                     bool ClearFirst, std::vector<std::string>& Strings);
// ListFolderFiles into a cleared list, then sorted alphabetically ignoring case.
void ListFolderFilesSorted(const std::string& Folder, const std::string& Mask, bool WithoutExt,
                           std::vector<std::string>& Strings);
// The empty string (Folder itself) and every folder below Folder, relative and ending in "/",
// that directly holds a file with the extension Ext (any file for ".*"), sorted alphabetically.
void ListSubFoldersWithFiles(const std::string& Folder, const std::string& Ext,
                             std::vector<std::string>& List);

// Fetches Url (http or https) as text; True with the text for status 200, else False and empty.
bool HttpGetText(const std::string& Url, std::string& Response);

}  // namespace telvo
