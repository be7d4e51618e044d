/*
 * Packs a room's files into a zip archive with libzip and unpacks such an archive beside a chosen
 * target room. The writer collects entries in memory and creates the file in Commit; the reader
 * lists the entries when constructed and extracts them one by one. UnpackRoomArchive drives the
 * reading side: it derives the room name from the entries, checks each name, erases an existing
 * target room if the user agrees, extracts, then moves the library folders to the set-up's
 * folders. It reports trouble by message and return value, and it sets the global RoomBaseName to
 * the target before erasing or writing.
 */
#include "assignment/RoomArchive.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "assignment/RoomFiles.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "platform/FileResolver.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* CorruptArchiveText =
    "Error can't unpack TelvozipArchive file - might be corrupted";

// The checks and splits below look for "/" only, so names pass through here first; otherwise
// "..\x" would count as one harmless-looking component.
std::string Slashed(std::string S) {
  for (char& C : S)
    if (C == '\\') C = '/';
  return S;
}

std::string ZipErrorText(int Code) {
  zip_error_t Error;
  zip_error_init_with_code(&Error, Code);
  // The text belongs to Error, so it is copied into a string before zip_error_fini releases it.
  std::string Text = zip_error_strerror(&Error);
  zip_error_fini(&Error);
  return Text;
}

// Path lies in Folder or below it, links resolved (so that a linked sub-folder that points
// elsewhere counts as outside).
bool IsInsideFolder(const std::string& Folder, const std::string& Path) {
  std::error_code Ec;
  const fs::path Base = fs::weakly_canonical(Folder, Ec);
  // A path that cannot be resolved counts as outside, so the caller stops rather than writes
  // there.
  if (Ec) return false;
  const fs::path Full = fs::weakly_canonical(Path, Ec);
  if (Ec) return false;
  auto B = Base.begin();
  auto P = Full.begin();
  // Compares whole components, not characters: "/rooms/Hall2/a" is not inside "/rooms/Hall",
  // because "Hall2" differs from "Hall", although the text starts the same.
  for (; B != Base.end(); ++B, ++P)
    if (P == Full.end() || *P != *B) return false;
  return true;
}

// The room the archive carries: its first entry at the top of the archive (the room's geometry
// file comes first), less its extension; else the first entry's file name less its extension.
std::string ArchiveRoomName(const std::vector<TRoomArchiveEntry>& Entries) {
  const TRoomArchiveEntry* First = nullptr;
  for (const TRoomArchiveEntry& E : Entries)
    if (!E.IsFolder && E.Name.find('/') == std::string::npos) {
      First = &E;
      break;
    }
  // Needs at least one entry; UnpackRoomArchive turns away an empty archive before it calls this.
  if (!First) First = &Entries.front();
  std::string Name = First->Name;
  while (!Name.empty() && Name.back() == '/') Name.pop_back();
  const std::size_t Slash = Name.rfind('/');
  if (Slash != std::string::npos) Name = Name.substr(Slash + 1);
  // Cuts at the last dot only: "Hall.v2.Par" gives "Hall.v2". With just "Lib/Tone.wav" in the
  // archive, the fallback gives "Tone".
  const std::size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

// Copies every file below Source to the same relative place below Target, creating folders on
// the way; a file that Target already holds (in any letter case) is kept.
void CopyLibraryFolder(const std::string& Source, const std::string& Target) {
  for (auto It = fs::recursive_directory_iterator(Source); It != fs::recursive_directory_iterator();
       ++It) {
    if (!It->is_regular_file()) continue;
    // The path relative to Source keeps the sub-folders: Source/a/b.wav goes to Target/a/b.wav.
    const fs::path Rel = fs::relative(It->path(), Source);
    const std::string Dest = Target + "/" + Rel.generic_string();
    if (platform::FileExistsCI(Dest)) continue;
    fs::create_directories(fs::path(Dest).parent_path());
    if (!CopyFileTo(It->path().string(), Dest))
      throw EArchiveError("Cannot copy " + It->path().string() + " to " + Dest);
  }
}

}  // namespace

bool IsRoomArchiveName(const std::string& FileName) {
  // The extension comes back in upper case, so the literals compared with it must be upper case
  // too.
  const std::string Ext = UpperCaseExtension(FileName);
  return Ext == ".TELVOZIPARCHIVE" || Ext == ".ZIP";
}

// The order is a contract with the Targets array in UnpackRoomArchive, which pairs folder and
// destination by index. Changing one without the other sends files to the wrong set-up folder.
std::vector<std::string> ArchiveLibraryFolders(const std::string& Room) {
  return {ArchiveFolderOfDirectivityFiles(Room), ArchiveFolderOfHeadphoneFiles(Room),
          ArchiveFolderOfColorFiles(Room), ArchiveFolderOfWaveFiles(Room)};
}

// Splits the name at "/", refuses it on the first broken rule, and joins the remaining parts again
// with single slashes. For example "/Lib//A.dat" gives the parts "Lib" and "A.dat" and, if "Lib"
// is in RootedFolders, the result "Lib/A.dat". The leading slash is dropped, so the result is
// always relative.
bool SafeArchiveEntryName(const std::string& Name, const std::vector<std::string>& RootedFolders,
                          std::string& Safe) {
  Safe.clear();
  const std::string S = Slashed(Name);
  if (S.empty()) return false;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
  // negative and be refused as control characters.
  for (const char C : S)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) return false;
  const bool Rooted = S.front() == '/';
  // "//server/share" is a network path.
  if (S.size() >= 2 && S[0] == '/' && S[1] == '/') return false;
  const bool IsFolder = S.back() == '/';

  std::vector<std::string> Parts;
  std::size_t Start = 0;
  // Start may equal the size after a trailing "/"; that round yields an empty part, which is
  // skipped. For the last part End is the size, so Start moves past it and the loop ends.
  while (Start <= S.size()) {
    const std::size_t End = std::min(S.find('/', Start), S.size());
    const std::string Part = S.substr(Start, End - Start);
    if (!Part.empty()) {
      if (Part == "." || Part == "..") return false;
      Parts.push_back(Part);
    }
    Start = End + 1;
  }
  // A lone "/" gets this far and has no component to unpack.
  if (Parts.empty()) return false;
  // "C:" or "C:name": a drive.
  const std::string& First = Parts.front();
  if (First.size() >= 2 && First[1] == ':' &&
      ((First[0] >= 'A' && First[0] <= 'Z') || (First[0] >= 'a' && First[0] <= 'z')))
    return false;
  if (Rooted) {
    bool Known = false;
    // The comparison is exact, letter case included, and looks at the first component only.
    for (const std::string& F : RootedFolders) Known = Known || First == F;
    if (!Known) return false;
  }
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (I > 0) Safe += '/';
    Safe += Parts[I];
  }
  if (IsFolder) Safe += '/';
  return true;
}

// ---- TRoomArchiveReader -------------------------------------------------------------------------

struct TRoomArchiveReader::TZip {
  zip_t* Handle = nullptr;
  ~TZip() {
    if (Handle) zip_discard(Handle);
  }
};

TRoomArchiveReader::TRoomArchiveReader(const std::string& FileName)
    : FZip(std::make_unique<TZip>()), FFileName(FileName) {
  int Error = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's headers with each other and refuse an
  // inconsistent file at opening.
  FZip->Handle = zip_open(FileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &Error);
  if (!FZip->Handle)
    throw EArchiveError("Cannot open the archive " + FileName + ": " + ZipErrorText(Error));
  const zip_int64_t Count = zip_get_num_entries(FZip->Handle, 0);
  for (zip_int64_t I = 0; I < Count; ++I) {
    zip_stat_t Stat;
    zip_stat_init(&Stat);
    if (zip_stat_index(FZip->Handle, static_cast<zip_uint64_t>(I), 0, &Stat) != 0 ||
        !(Stat.valid & ZIP_STAT_NAME))
      throw EArchiveError("Cannot read entry " + std::to_string(I) + " of " + FileName);
    TRoomArchiveEntry E;
    E.Index = static_cast<uint64_t>(I);
    E.Name = Slashed(Stat.name);
    // Zero also stands for a size the archive does not give, so it does not prove that the entry
    // is empty.
    E.Size = (Stat.valid & ZIP_STAT_SIZE) ? Stat.size : 0;
    E.IsFolder = !E.Name.empty() && E.Name.back() == '/';
    FEntries.push_back(std::move(E));
  }
}

// Defaulted here rather than in the header because unique_ptr needs the complete TZip to delete
// it.
TRoomArchiveReader::~TRoomArchiveReader() = default;

void TRoomArchiveReader::ExtractTo(const TRoomArchiveEntry& Entry,
                                   const std::string& DestFile) const {
  zip_file_t* File = zip_fopen_index(FZip->Handle, Entry.Index, 0);
  if (!File)
    throw EArchiveError("Cannot read " + Entry.Name + " in " + FFileName + ": " +
                        zip_strerror(FZip->Handle));
  static std::mt19937_64 Random{std::random_device{}()};
  // The temporary file lies in the same folder as DestFile, so the rename stays within one file
  // system. The random number keeps it apart from other files there.
  const std::string Temporary = DestFile + ".unpack" + std::to_string(Random() % 1000000000);
  bool Ok = false;
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    if (Out) {
      std::array<char, 65536> Buffer;
      zip_int64_t Got = 0;
      while ((Got = zip_fread(File, Buffer.data(), Buffer.size())) > 0)
        Out.write(Buffer.data(), static_cast<std::streamsize>(Got));
      // zip_fread returns 0 at the end of the entry and a negative value on an error, so only 0
      // counts as complete. The stream is tested again after closing, since the last buffered
      // bytes may fail to be written only then.
      Ok = Got == 0 && Out.good();
      Out.close();
      Ok = Ok && Out.good();
    }
  }
  zip_fclose(File);
  std::error_code Ec;
  // Runs after the block has closed the stream; Windows would not rename a file that is still
  // open.
  if (Ok) fs::rename(Temporary, DestFile, Ec);
  if (!Ok || Ec) {
    fs::remove(Temporary, Ec);
    throw EArchiveError("Cannot unpack " + Entry.Name + " to " + DestFile);
  }
}

// ---- TRoomArchiveWriter -------------------------------------------------------------------------

struct TRoomArchiveWriter::TZip {
  zip_t* Handle = nullptr;
  // Each string sits behind its own pointer because a short string holds its characters inside
  // itself: a growing vector of plain strings would move them and leave libzip with a dangling
  // address. The destructor body discards the handle before this member is destroyed.
  std::vector<std::unique_ptr<std::string>> Buffers;  // alive until the archive is written
  ~TZip() {
    if (Handle) zip_discard(Handle);
  }
};

TRoomArchiveWriter::TRoomArchiveWriter(const std::string& FileName)
    : FZip(std::make_unique<TZip>()), FFileName(FileName) {
  int Error = 0;
  FZip->Handle = zip_open(FileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
  if (!FZip->Handle)
    throw EArchiveError("Cannot create the archive " + FileName + ": " + ZipErrorText(Error));
}

TRoomArchiveWriter::~TRoomArchiveWriter() = default;

void TRoomArchiveWriter::AddFile(const std::string& SourceFile, const std::string& EntryName) {
  if (!FZip->Handle) throw EArchiveError("The archive " + FFileName + " is closed");
  // libzip reads the file's contents during zip_close, not here, so SourceFile must still exist,
  // unchanged, when Commit runs. The length -1 means up to the end of the file.
  zip_source_t* Source = zip_source_file(FZip->Handle, SourceFile.c_str(), 0, -1);
  if (!Source) throw EArchiveError("Cannot add " + SourceFile + ": " + zip_strerror(FZip->Handle));
  // An entry added again under the same name replaces the earlier one. On success the archive owns
  // Source; only after a failure must it be freed here.
  if (zip_file_add(FZip->Handle, Slashed(EntryName).c_str(), Source, ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(Source);
    throw EArchiveError("Cannot add " + SourceFile + ": " + zip_strerror(FZip->Handle));
  }
}

void TRoomArchiveWriter::AddData(const std::string& EntryName, std::string Data) {
  if (!FZip->Handle) throw EArchiveError("The archive " + FFileName + " is closed");
  auto Buffer = std::make_unique<std::string>(std::move(Data));
  // The final 0 tells libzip not to free the data; the string stays the owner and is kept in
  // Buffers until Commit ends.
  zip_source_t* Source = zip_source_buffer(FZip->Handle, Buffer->data(), Buffer->size(), 0);
  if (!Source) throw EArchiveError("Cannot add " + EntryName + ": " + zip_strerror(FZip->Handle));
  if (zip_file_add(FZip->Handle, Slashed(EntryName).c_str(), Source, ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(Source);
    throw EArchiveError("Cannot add " + EntryName + ": " + zip_strerror(FZip->Handle));
  }
  FZip->Buffers.push_back(std::move(Buffer));
}

void TRoomArchiveWriter::SetProgress(std::function<void(double Done)> Progress) {
  FProgress = std::move(Progress);
}

void TRoomArchiveWriter::SetCancel(std::function<bool()> Cancel) { FCancel = std::move(Cancel); }

// Hands the collected entries to zip_close and ends with a null handle on success, cancellation
// and failure alike. A writer is therefore good for one Commit: a later AddFile, AddData or Commit
// throws.
bool TRoomArchiveWriter::Commit() {
  if (!FZip->Handle) throw EArchiveError("The archive " + FFileName + " is closed");
  // The callback is registered only when one was set, because calling an empty std::function
  // throws. The step 0.001 limits the reports to about a thousand per archive.
  if (FProgress)
    zip_register_progress_callback_with_state(
        FZip->Handle, 0.001,
        [](zip_t*, double Done, void* Self) {
          static_cast<TRoomArchiveWriter*>(Self)->FProgress(Done);
        },
        nullptr, this);
  if (FCancel)
    zip_register_cancel_callback_with_state(
        FZip->Handle,
        [](zip_t*, void* Self) { return static_cast<TRoomArchiveWriter*>(Self)->FCancel() ? 1 : 0; },
        nullptr, this);
  // libzip writes to a temporary file beside FileName and renames it when complete.
  if (zip_close(FZip->Handle) != 0) {
    // Error code and text are taken before zip_discard, which frees the archive they belong to. A
    // failed zip_close leaves the handle open, so it has to be discarded here.
    const bool Cancelled = zip_error_code_zip(zip_get_error(FZip->Handle)) == ZIP_ER_CANCELLED;
    const std::string Text = zip_strerror(FZip->Handle);
    zip_discard(FZip->Handle);
    FZip->Handle = nullptr;
    FZip->Buffers.clear();
    if (Cancelled) return false;
    throw EArchiveError("Cannot write the archive " + FFileName + ": " + Text);
  }
  // zip_close has freed the handle; left set, it would be discarded a second time by the
  // destructor.
  FZip->Handle = nullptr;
  FZip->Buffers.clear();
  return true;
}

// ---- unpacking ----------------------------------------------------------------------------------

TUnpackResult UnpackRoomArchive(const std::string& ArchiveFile, const std::string& TargetFile,
                                std::string& InternalName,
                                const std::function<void(const std::string&)>& Status) {
  const auto Say = [&Status](const std::string& Text) {
    if (Status) Status(Text);
  };
  InternalName.clear();

  std::unique_ptr<TRoomArchiveReader> Reader;
  try {
    Reader = std::make_unique<TRoomArchiveReader>(ArchiveFile);
  } catch (const std::exception& E) {
    // The detailed reason goes to the main form, while the dialog shows the general text.
    SendTextToMainForm(E.what());
    ShowMessageDlg(CorruptArchiveText, TMsgDlgType::mtError, mbOK);
    return TUnpackResult::NothingUnpacked;
  }
  if (Reader->Count() == 0) {
    ShowMessageDlg("Zip archive did ot contain any files", TMsgDlgType::mtError, mbOK);
    return TUnpackResult::NothingUnpacked;
  }

  const std::string Room = ArchiveRoomName(Reader->Entries());
  // Set before the name check and the overwrite question, so the caller gets the room name even
  // when either of them ends in NothingUnpacked.
  InternalName = Room;
  const std::vector<std::string> LibraryFolders = ArchiveLibraryFolders(Room);

  // Every name is checked before anything is written.
  std::vector<std::string> Names;
  for (const TRoomArchiveEntry& E : Reader->Entries()) {
    std::string Safe;
    if (!SafeArchiveEntryName(E.Name, LibraryFolders, Safe)) {
      ShowMessageDlg(std::string(CorruptArchiveText) +
                         "\n\r\n\r  the archive holds a file name that points outside its "
                         "folder: " +
                         E.Name,
                     TMsgDlgType::mtError, mbOK);
      return TUnpackResult::NothingUnpacked;
    }
    Names.push_back(std::move(Safe));
  }

  // Made absolute and normalised once, so folder and name are taken from the same path.
  const fs::path TargetPath = fs::absolute(RoomKeyOfPath(TargetFile)).lexically_normal();
  const std::string Target = TargetPath.generic_string();
  const std::string TargetName = TargetPath.filename().string();
  const std::string BaseFolder = TargetPath.parent_path().string();

  if (GeometryFileExists(Target)) {
    if (ShowMessageDlg("Uncompressed room exists, overwrite ?\n\r\n\r  (internal filename in zip "
                       "archive: " +
                           Room + ")",
                       TMsgDlgType::mtInformation, mbYesNo) != mrYes)
      return TUnpackResult::NothingUnpacked;
    // EraseRoomFiles is given kinds but no path, so RoomBaseName must name the target before the
    // call.
    RoomBaseName = Target;
    Say("Removing existing room ... please wait!");
    EraseRoomFiles(AllFileKinds);
  }
  RoomBaseName = Target;

  Say("Decompressing archive ... please wait!");
  try {
    // The dot belongs to the prefix: with room "Hall" and target "Copy", "Hall.Par" becomes
    // "Copy.Par", while "Hall2.Par" keeps its name.
    const std::string RoomPrefix = Room + ".";
    for (std::size_t I = 0; I < Names.size(); ++I) {
      std::string Name = Names[I];
      // The archive's room files take the target's name.
      if (Name.find('/') == std::string::npos && Name.starts_with(RoomPrefix))
        Name = TargetName + Name.substr(Room.size());
      const std::string Dest = BaseFolder + "/" + Name;
      const TRoomArchiveEntry& Entry = Reader->Entries()[I];
      const fs::path Folder = Entry.IsFolder ? fs::path(Dest) : fs::path(Dest).parent_path();
      fs::create_directories(Folder);
      // A name without ".." can still lead elsewhere through a linked folder on disk, so the
      // resolved folder is compared before the entry's contents are written.
      if (!IsInsideFolder(BaseFolder, Folder.string()))
        throw EArchiveError("The folder of " + Entry.Name + " lies outside " + BaseFolder);
      if (!Entry.IsFolder) Reader->ExtractTo(Entry, Dest);
    }

    // Same order as ArchiveLibraryFolders: directivity, headphone, colour, wave.
    const std::string Targets[4] = {SetupStrings.DirectivityDirectory,
                                    SetupStrings.DefaultDummyHeadAndHeadPhonesDir,
                                    GetCommonDataFolder(), SetupStrings.DefaultWaveSignalDir};
    for (std::size_t I = 0; I < LibraryFolders.size(); ++I) {
      const std::string Source = BaseFolder + "/" + LibraryFolders[I];
      std::error_code Ec;
      // symlink_status does not follow links, so a link in the folder's place is passed over,
      // neither copied nor deleted, just like a folder the archive did not have.
      if (!fs::is_directory(fs::symlink_status(Source, Ec))) continue;
      // Without a folder in the set-up the files have nowhere to go; they are dropped.
      if (!Targets[I].empty()) CopyLibraryFolder(Source, platform::NormalizeSeparators(Targets[I]));
      // Reached only when the copy did not throw; after a failed copy the unpacked folder stays
      // beside the room.
      DeleteFolderTree(Source);
    }
  } catch (const std::exception& E) {
    // Entries extracted before the failure stay on disk, and RoomBaseName remains the target.
    SendTextToMainForm(std::string("Unpacking ") + ArchiveFile + ": " + E.what());
    ShowMessageDlg(CorruptArchiveText, TMsgDlgType::mtError, mbOK);
    return TUnpackResult::UnpackFailed;
  }
  return TUnpackResult::Unpacked;
}

}  // namespace telvo
