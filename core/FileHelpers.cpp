/*
 * Carries out file chores on Linux through std::filesystem, and through raw descriptors where
 * syncing or locks matter. Copying, erasing and listing first turn the given name into a real one
 * with ResolveFileName, or ResolveFileNameForWriting for a copy's target, while
 * ReplaceFileAtomically takes its name as given. An existing file is replaced by filling a
 * temporary file in the same folder and renaming it over the old one, so a failure on the way
 * leaves the old file in place. Tree walks carry their depth, and those that follow links also
 * keep a set of folders already visited. File system errors are taken as error codes and turned
 * into return values.
 */
#include "core/FileHelpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "core/MessageDlg.h"
#include "platform/DiskSpace.h"
#include "platform/FileResolver.h"
#include "platform/Http.h"
#include "platform/NaturalCompare.h"
#include "platform/Trash.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// Deep enough for any real library tree, and a stop for trees that loop through links.
constexpr int MaxTreeDepth = 64;

// Looks at the entry itself, so a link that points nowhere still counts as existing and its name
// as taken. IsFolder and IsRegularFile follow links instead.
bool EntryExists(const std::string& P) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(P, Ec));
}

bool IsFolder(const std::string& P) {
  std::error_code Ec;
  return fs::is_directory(fs::status(P, Ec));
}

bool IsRegularFile(const std::string& P) {
  std::error_code Ec;
  return fs::is_regular_file(fs::status(P, Ec));
}

// An empty Folder leaves Name relative, and a closing slash is not doubled: "/" and "a" give "/a".
std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  if (Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

// The extension of a file name from its last dot, dot included; empty when there is none.
std::string ExtOf(const std::string& Name) {
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension. A leading dot does
  // count, so ".profile" is extension as a whole.
  const size_t Dot = Name.find_last_of('.');
  const size_t Slash = Name.find_last_of('/');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  return Name.substr(Dot);
}

std::string WithoutExtOf(const std::string& Name) {
  return Name.substr(0, Name.size() - ExtOf(Name).size());
}

// The names in Folder, in natural order (bytes decide between names equal ignoring case).
std::vector<fs::directory_entry> SortedEntries(const std::string& Folder) {
  std::vector<fs::directory_entry> Entries;
  std::error_code Ec;
  fs::directory_iterator It(Folder, Ec);
  // A failing step ends the loop, and the entries read so far are still returned.
  for (; !Ec && It != fs::directory_iterator(); It.increment(Ec)) Entries.push_back(*It);
  std::sort(Entries.begin(), Entries.end(),
            [](const fs::directory_entry& A, const fs::directory_entry& B) {
              const std::string NA = A.path().filename().string();
              const std::string NB = B.path().filename().string();
              const int C = platform::CompareNatural(NA, NB);
              // The byte comparison settles ties, so names that differ just in case have a fixed
              // order whatever order the disk lists them in.
              return C != 0 ? C < 0 : NA < NB;
            });
  return Entries;
}

std::string RandomHex() {
  // One generator per thread needs no lock. The buffer takes 16 hex digits and the closing zero.
  thread_local std::mt19937_64 Gen{std::random_device{}()};
  char Buf[17];
  std::snprintf(Buf, sizeof Buf, "%016llx", static_cast<unsigned long long>(Gen()));
  return Buf;
}

// Creates a new, empty file with a name of Prefix and random letters in Folder; its path, or
// empty when the folder takes no new file.
std::string CreateUniqueFile(const std::string& Folder, const std::string& Prefix) {
  // Another try is worth it only when the random name was taken. Mode "x" makes fopen fail on an
  // existing file, so a file of someone else is never opened or emptied.
  for (int Try = 0; Try < 8; ++Try) {
    const std::string P = JoinPath(Folder, Prefix + RandomHex() + ".tmp");
    if (std::FILE* F = std::fopen(P.c_str(), "wbx")) {
      std::fclose(F);
      return P;
    }
    if (!EntryExists(P)) return {};  // not a clash of names: the folder refuses
  }
  return {};
}

// Copies the contents, permissions and modification time of Src over Target, a file that may
// already exist. A failed copy leaves no partial Target when Target was created here.
bool CopyOver(const std::string& Src, const std::string& Target, bool TargetIsOurs) {
  std::error_code Ec;
  const fs::copy_options Opt =
      TargetIsOurs ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(Src, Target, Opt, Ec) || Ec) {
    // Without TargetIsOurs, file_exists means that a file stood at the name after all; it is not
    // ours and stays. After other errors the partial copy is removed.
    if (TargetIsOurs || Ec != std::errc::file_exists) fs::remove(Target, Ec);
    return false;
  }
  const fs::file_time_type Time = fs::last_write_time(Src, Ec);
  if (!Ec) fs::last_write_time(Target, Time, Ec);  // the copy stands even when this fails
  return true;
}

void DeleteTree(const std::string& Folder, int Depth) {
  std::error_code Ec;
  // Below the depth limit a folder is not emptied, so removing it fails and its parents stay as
  // well.
  if (Depth < MaxTreeDepth) {
    // The names are gathered before anything is erased, because it is unspecified whether a
    // running directory iterator notices entries removed meanwhile.
    std::vector<std::string> Names;
    fs::directory_iterator It(Folder, Ec);
    for (; !Ec && It != fs::directory_iterator(); It.increment(Ec))
      Names.push_back(It->path().string());
    for (const std::string& P : Names) {
      // symlink_status: a link to a folder is removed itself; what it points to stays.
      if (fs::is_directory(fs::symlink_status(P, Ec)))
        DeleteTree(P, Depth + 1);
      else
        fs::remove(P, Ec);
    }
  }
  // fs::remove takes a folder only when it is empty, so an entry that could not be erased keeps
  // the folders above it.
  fs::remove(Folder, Ec);
}

bool FindInTree(const std::string& Folder, const std::string& FileName, int Depth,
                std::set<fs::path>& Visited, std::string& Result) {
  std::error_code Ec;
  const fs::path Canon = fs::canonical(Folder, Ec);
  // Links to folders are followed here, so the canonical path tells whether a folder was already
  // searched by another way; a loop of links ends at its second visit.
  if (Ec || Depth > MaxTreeDepth || !Visited.insert(Canon).second) return false;
  for (const fs::directory_entry& E : SortedEntries(Folder)) {
    const std::string Name = E.path().filename().string();
    const std::string P = JoinPath(Folder, Name);
    // A folder is searched at its place in the name order, before files that sort after it:
    // looking for "m.txt", "a/m.txt" is found ahead of "m.txt" in the folder itself.
    if (E.is_directory(Ec)) {
      if (FindInTree(P, FileName, Depth + 1, Visited, Result)) return true;
    } else if (platform::SameNameIgnoringCase(Name, FileName)) {
      Result = P;
      return true;
    }
  }
  return false;
}

void CollectSubFolders(const std::string& Folder, const std::string& Relative,
                       const std::string& Ext, int Depth, std::set<fs::path>& Visited,
                       std::vector<std::string>& List) {
  std::error_code Ec;
  const fs::path Canon = fs::canonical(Folder, Ec);
  if (Ec || Depth > MaxTreeDepth || !Visited.insert(Canon).second) return;
  // Notes whether this folder directly holds a matching file and gathers its subfolders for later.
  // Relative is empty for the top folder and otherwise ends in "/", so it can be put before a name
  // as it is.
  bool Holds = false;
  std::vector<std::string> Subs;
  fs::directory_iterator It(Folder, Ec);
  for (; !Ec && It != fs::directory_iterator(); It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    // A separate error code, so that an entry whose type cannot be read does not end the loop over
    // the others.
    std::error_code Ec2;
    if (It->is_directory(Ec2))
      Subs.push_back(Name);
    else if (Ext == ".*" || ExtOf(Name) == Ext)
      Holds = true;
  }
  // The top folder is left out here because ListSubFoldersWithFiles has already listed it as the
  // empty string.
  if (Holds && !Relative.empty()) List.push_back(Relative);
  for (const std::string& Name : Subs)
    CollectSubFolders(JoinPath(Folder, Name), Relative + Name + "/", Ext, Depth + 1, Visited, List);
}

bool LessIgnoringCase(const std::string& A, const std::string& B) {
  return platform::CompareIgnoringCase(A, B) < 0;
}

}  // namespace

bool CopyFileTo(const std::string& Source, const std::string& Dest) {
  const std::string Src = platform::ResolveFileName(Source);
  if (!IsRegularFile(Src)) return false;
  const std::string Dst = platform::ResolveFileNameForWriting(Dest);
  // Also true for a link that points nowhere, so such a link is not replaced or written through.
  if (EntryExists(Dst)) return false;
  return CopyOver(Src, Dst, false);
}

bool CopyFileReplacing(const std::string& Source, const std::string& Dest) {
  const std::string Src = platform::ResolveFileName(Source);
  if (!IsRegularFile(Src)) return false;  // nothing to copy: keep the old Dest
  const std::string Dst = platform::ResolveFileNameForWriting(Dest);
  // With no Dest there is nothing to preserve, so the copy goes straight to its name.
  if (!EntryExists(Dst)) return CopyOver(Src, Dst, false);
  std::error_code Ec;
  if (fs::equivalent(Src, Dst, Ec)) return false;  // erasing Dest would erase Source
  if (IsFolder(Dst)) return false;
  // The copy goes to a new file beside Dest that then takes Dest's place, so Dest survives a
  // copy that fails half-way; a folder that allows no erasing allows neither step.
  const fs::path Parent = fs::path(Dst).parent_path();
  // A bare file name has no parent path and means the current folder. The temporary file must lie
  // in Dest's folder because rename does not work across file systems.
  const std::string Tmp = CreateUniqueFile(Parent.empty() ? "." : Parent.string(), "$copy");
  if (Tmp.empty()) return false;
  // CopyOver removes Tmp itself when it fails, as it was told that the file is ours.
  if (!CopyOver(Src, Tmp, true)) return false;
  // The rename swaps the new file in as one step; at no moment is the name Dst without a file.
  fs::rename(Tmp, Dst, Ec);
  if (Ec) {
    fs::remove(Tmp, Ec);
    return false;
  }
  return true;
}

TCopyOutcome CopyFileCancellable(const std::string& Source, const std::string& Dest,
                                 const std::atomic<bool>& Cancel,
                                 const std::function<void(int64_t Bytes)>& OnBytes) {
  const std::string Src = platform::ResolveFileName(Source);
  if (!IsRegularFile(Src)) return TCopyOutcome::Failed;
  const std::string Dst = platform::ResolveFileNameForWriting(Dest);
  std::error_code Ec;
  // Refuses a folder as the target, and a copy of a file onto itself, whether by the same name, a
  // link or a hard link.
  if (EntryExists(Dst) && (IsFolder(Dst) || fs::equivalent(Src, Dst, Ec)))
    return TCopyOutcome::Failed;
  const fs::path Parent = fs::path(Dst).parent_path();
  const std::string Tmp = CreateUniqueFile(Parent.empty() ? "." : Parent.string(), "$copy");
  if (Tmp.empty()) return TCopyOutcome::Failed;
  // Removes the temporary file and hands the outcome back, so that the exits below can clean up
  // and return in one statement.
  const auto GiveUp = [&Tmp](TCopyOutcome Outcome) {
    std::error_code E;
    fs::remove(Tmp, E);
    return Outcome;
  };
  {
    // The streams live in an inner block and are closed at its end, before the file gets its
    // permissions, time and final name.
    std::ifstream In(Src, std::ios::binary);
    std::ofstream Out(Tmp, std::ios::binary | std::ios::trunc);
    if (!In || !Out) return GiveUp(TCopyOutcome::Failed);
    // 1 MiB blocks: a cancel is seen within a few milliseconds even on slow disks.
    std::vector<char> Block(size_t{1} << 20);
    while (In) {
      // Cancel is read before a block, not after the last one: a request that arrives once the end
      // of the file is reached no longer stops the copy.
      if (Cancel.load()) return GiveUp(TCopyOutcome::Cancelled);
      In.read(Block.data(), static_cast<std::streamsize>(Block.size()));
      const std::streamsize Got = In.gcount();
      // A file of 2.5 MiB comes as 1, 1 and 0.5 MiB, and the short read ends the loop. One of
      // exactly 2 MiB needs a third read, which gets nothing and leaves here.
      if (Got <= 0) break;
      if (!Out.write(Block.data(), Got)) return GiveUp(TCopyOutcome::Failed);
      if (OnBytes) OnBytes(static_cast<int64_t>(Got));
    }
    // Reaching the end sets the eof and fail bits; the bad bit stands for a real read error, after
    // which the copy would be too short.
    if (In.bad()) return GiveUp(TCopyOutcome::Failed);
    // Flushing brings out errors for bytes still in the buffer, such as a full disk, before the
    // file may replace Dest.
    Out.flush();
    if (!Out) return GiveUp(TCopyOutcome::Failed);
  }
  // Permissions and time are copied as far as possible. A failure here does not fail the copy;
  // from here on the rename alone decides.
  fs::permissions(Tmp, fs::status(Src, Ec).permissions(), Ec);
  const fs::file_time_type Time = fs::last_write_time(Src, Ec);
  if (!Ec) fs::last_write_time(Tmp, Time, Ec);
  Ec.clear();
  fs::rename(Tmp, Dst, Ec);
  if (Ec) return GiveUp(TCopyOutcome::Failed);
  return TCopyOutcome::Copied;
}

TReplaceFileResult ReplaceFileAtomically(const std::string& FileName, std::string_view Bytes,
                                         std::string& Error) {
  const auto ErrnoText = [](int Code) {
    return std::error_code(Code, std::generic_category()).message();
  };
  std::string Target = FileName;
  std::error_code Ec;
  // Through a link the file it points at is replaced, not the link.
  if (fs::is_symlink(Target, Ec)) {
    const fs::path Real = fs::canonical(Target, Ec);
    if (!Ec) Target = Real.string();
  }
  if (fs::is_directory(Target, Ec)) {
    Error = "the name belongs to a folder";
    return TReplaceFileResult::NotCreated;
  }
  struct stat St {};
  // For a new file there is no mode to keep, and the 0666 given to open, less the process's umask,
  // stands.
  const bool KeepMode = ::stat(Target.c_str(), &St) == 0;
  const std::string Temporary = Target + ".tmp";
  // O_TRUNC reuses a temporary file left by an interrupted run, and O_NOFOLLOW makes the open fail
  // when that name is a link, instead of writing to the file behind it.
  const int Fd =
      ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (Fd < 0) {
    Error = Temporary + ": " + ErrnoText(errno);
    return TReplaceFileResult::NotCreated;
  }
  // The error code comes in as a value because close and unlink may overwrite errno.
  const auto Abandon = [&](int Code) {
    Error = Temporary + ": " + ErrnoText(Code);
    ::close(Fd);
    ::unlink(Temporary.c_str());
    return TReplaceFileResult::NotWritten;
  };
  size_t Done = 0;
  while (Done < Bytes.size()) {
    // write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the 4
    // from offset 6. A call interrupted by a signal is simply repeated.
    const ssize_t Got = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (Got < 0) {
      if (errno == EINTR) continue;
      return Abandon(errno);
    }
    Done += static_cast<size_t>(Got);
  }
  // The mode is set on the descriptor because the one given to open is cut by the umask. The mask
  // drops the file type bits: 0100644 becomes 0644.
  if (KeepMode && ::fchmod(Fd, St.st_mode & 07777) != 0) return Abandon(errno);
  // The bytes must be on the disk before the rename, or a power cut could leave the new name with
  // an empty file. Other errors are let pass, since some file systems do not support syncing.
  if (::fsync(Fd) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT))
    return Abandon(errno);
  // Some file systems report a failed write only on close. Abandon is not used here because it
  // would close the descriptor a second time.
  if (::close(Fd) != 0) {
    const int Code = errno;
    ::unlink(Temporary.c_str());
    Error = Temporary + ": " + ErrnoText(Code);
    return TReplaceFileResult::NotWritten;
  }
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) {
    const int Code = errno;
    ::unlink(Temporary.c_str());
    Error = Target + ": " + ErrnoText(Code);
    return TReplaceFileResult::NotWritten;
  }
  // The new name itself lives in the folder; make it durable too.
  const fs::path Parent = fs::path(Target).parent_path();
  // The replacement has already happened, so a folder that cannot be opened or synced does not
  // change the result.
  const int Dir = ::open(Parent.empty() ? "." : Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    (void)::fsync(Dir);
    ::close(Dir);
  }
  return TReplaceFileResult::Replaced;
}

bool FileIsInUse(const std::string& FileName) {
  const std::string Name = platform::ResolveFileName(FileName);
  std::error_code Ec;
  if (!fs::exists(Name, Ec)) return false;
  const int Fd = ::open(Name.c_str(), O_RDWR | O_CLOEXEC);
  // A file that cannot be opened for writing counts as in use, which includes one that is merely
  // read-only for this user.
  if (Fd < 0) return true;
  // Asks for an exclusive lock without waiting, which fails against shared locks too. flock is
  // advisory: it shows programs that lock with flock, not those that just have the file open.
  // Closing gives up a lock gained here.
  const bool Locked = ::flock(Fd, LOCK_EX | LOCK_NB) != 0;
  ::close(Fd);
  return Locked;
}

bool EraseFileQuiet(const std::string& FileName) {
  const std::string F = platform::ResolveFileName(FileName);
  std::error_code Ec;
  // The entry itself is examined, so a link to a folder passes the folder test and the link alone
  // is erased.
  const fs::file_status St = fs::symlink_status(F, Ec);
  if (Ec || !fs::exists(St) || fs::is_directory(St)) return false;
  return fs::remove(F, Ec) && !Ec;
}

bool MoveFileToRecycleBin(const std::string& FileName) {
  const std::string F = platform::ResolveFileName(FileName);
  if (!EntryExists(F)) return false;
  return platform::MoveToTrash(F);
}

void DeleteFolderTree(const std::string& Folder) {
  const std::string F = platform::ResolveFileName(Folder);
  if (F.empty()) return;
  std::error_code Ec;
  const fs::file_status St = fs::symlink_status(F, Ec);
  if (Ec || !fs::is_directory(St)) return;  // also a link to a folder: not followed
  // The canonical path also catches roundabout names of the root, such as "/usr/..", which a
  // comparison of the text would miss.
  const fs::path Canon = fs::canonical(F, Ec);
  if (Ec || Canon == Canon.root_path()) return;
  DeleteTree(F, 0);
}

bool SetFileDateTime(const std::string& FileName, std::chrono::system_clock::time_point DateTime) {
  const std::string F = platform::ResolveFileName(FileName);
  if (!EntryExists(F) || IsFolder(F)) return false;
  std::error_code Ec;
  // The file clock may count from another epoch than the system clock, so the time is converted,
  // not reinterpreted.
  fs::last_write_time(F, fs::file_time_type::clock::from_sys(DateTime), Ec);
  return !Ec;
}

bool FolderIsWritable(const std::string& Folder) {
  const std::string F = platform::ResolveFileName(Folder);
  if (!IsFolder(F)) return false;
  // Really creating a file also detects a file system mounted read-only, which permission bits do
  // not show.
  const std::string Tmp = CreateUniqueFile(F, "$");
  if (Tmp.empty()) return false;
  std::error_code Ec;
  return fs::remove(Tmp, Ec) && !Ec;
}

bool CheckDestinationFolder(const std::string& Folder) {
  // Existence is tested first because FolderIsWritable answers False for a missing folder too, and
  // the user would read about permissions instead.
  if (!platform::DirectoryExistsCI(Folder)) {
    ShowMessageDlg("Sorry the directory: \"" + Folder + "\" does not exist - renamed or deleted?",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (!FolderIsWritable(Folder)) {
    ShowMessageDlg("Sorry unable to write file to destination path: " + Folder + "\r\n" +
                       "This error may occur:" + "\r\n" +
                       "  -if you do not have permission to write files to this location," +
                       "\r\n" + "  -if external disk is has power failure" + "\r\n" +
                       "  -due to problems with network drive.",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void GetDiskSpace(const std::string& Path, int64_t& FreeBytes, int64_t& TotalBytes) {
  platform::GetFileSystemSpace(platform::ResolveFileName(Path), FreeBytes, TotalBytes);
}

int GetClusterSize(const std::string& Path, bool& Ok) {
  Ok = false;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // It looks at the name as given, before ResolveFileName.
  if (Path.rfind("\\\\", 0) == 0 || Path.rfind("//", 0) == 0) return 1024;
  const int64_t Size = platform::GetFileSystemBlockSize(platform::ResolveFileName(Path));
  Ok = Size > 0;
  if (Size <= 0 || Size > INT_MAX) return 1024;
  return static_cast<int>(Size);
}

int64_t GetFileSizeByName(const std::string& FileName) {
  const std::string F = platform::ResolveFileName(FileName);
  std::error_code Ec;
  // Folders and devices give 0, as does a file that vanishes before its size is read; the caller
  // cannot tell these from an empty file.
  if (!fs::is_regular_file(fs::status(F, Ec))) return 0;
  const uintmax_t Size = fs::file_size(F, Ec);
  return Ec ? 0 : static_cast<int64_t>(Size);
}

std::string FindFileInTree(const std::string& Folder, const std::string& FileName) {
  const std::string F = platform::ResolveFileName(Folder);
  if (FileName.empty() || !IsFolder(F)) return {};
  std::set<fs::path> Visited;
  std::string Result;
  FindInTree(F, FileName, 0, Visited, Result);
  return Result;
}

void ListFolderFiles(const std::string& Folder, const std::string& Mask, bool WithoutExt,
                     bool ClearFirst, std::vector<std::string>& Strings) {
  // Clearing comes before the folder check, so a missing folder leaves an empty list and not the
  // names of an earlier one.
  if (ClearFirst) Strings.clear();
  const std::string F = platform::ResolveFileName(Folder);
  if (!IsFolder(F)) return;
  const std::string MaskExt = ExtOf(Mask);
  // The mask "*.jpg" has a plain extension, so "A.JPG" is listed as "A.jpg". "*.*" has none, and
  // the names stay as they are on the disk.
  const bool MaskExtIsPlain =
      MaskExt.size() > 1 && MaskExt.find_first_of("*?") == std::string::npos;
  // Each name: the text it sorts by and the text listed.
  std::vector<std::pair<std::string, std::string>> Names;
  std::error_code Ec;
  fs::directory_iterator It(F, Ec);
  for (; !Ec && It != fs::directory_iterator(); It.increment(Ec)) {
    std::error_code Ec2;
    if (It->is_directory(Ec2)) continue;
    const std::string Name = It->path().filename().string();
    if (!platform::MatchesMask(Name, Mask)) continue;
    if (WithoutExt) {
      Names.emplace_back(WithoutExtOf(Name), WithoutExtOf(Name));
    } else if (MaskExtIsPlain && platform::SameNameIgnoringCase(ExtOf(Name), MaskExt)) {
      // Listed with the extension spelt as in the mask.
      Names.emplace_back(WithoutExtOf(Name), WithoutExtOf(Name) + MaskExt);
    } else {
      Names.emplace_back(Name, Name);
    }
  }
  // Only the names found now are sorted; with ClearFirst False they follow what Strings already
  // held. The listed text breaks ties, for instance between two files with the same name before
  // the extension.
  std::sort(Names.begin(), Names.end(), [](const auto& A, const auto& B) {
    const int C = platform::CompareNatural(A.first, B.first);
    return C != 0 ? C < 0 : A.second < B.second;
  });
  for (auto& N : Names) Strings.push_back(std::move(N.second));
}

void ListFolderFilesSorted(const std::string& Folder, const std::string& Mask, bool WithoutExt,
                           std::vector<std::string>& Strings) {
  ListFolderFiles(Folder, Mask, WithoutExt, true, Strings);
  // Replaces the natural order by a plain alphabetical one, so "Room10" comes before "Room2".
  // Being stable, the sort keeps names equal ignoring case in the order they had.
  std::stable_sort(Strings.begin(), Strings.end(), LessIgnoringCase);
}

void ListSubFoldersWithFiles(const std::string& Folder, const std::string& Ext,
                             std::vector<std::string>& List) {
  List.clear();
  // The entry for Folder itself is added without a look at its files, and it is there even when
  // the folder does not exist.
  List.emplace_back();
  const std::string F = platform::ResolveFileName(Folder);
  if (!IsFolder(F)) return;
  std::set<fs::path> Visited;
  CollectSubFolders(F, "", Ext, 0, Visited, List);
  std::stable_sort(List.begin(), List.end(), LessIgnoringCase);
}

bool HttpGetText(const std::string& Url, std::string& Response) {
  std::string Error;
  if (platform::HttpGet(Url, Response, Error)) return true;
  // Whatever a failed request left in Response is dropped, so callers never see part of a text;
  // the reason in Error is not passed on.
  Response.clear();
  return false;
}

}  // namespace telvo
