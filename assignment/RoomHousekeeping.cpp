/*
 * Selects, counts, archives, renames and tidies the files of a room, working with sets of file
 * kinds. The choice functions build the sets, and the counting, archiving and erasing turn each
 * kind and number into a file name through FileExtOfKind. Some helpers take a base name, while
 * others act on the global RoomBaseName; TRoomBaseScope bridges the two by swapping the global and
 * restoring it on the way out. Code that calls the global helpers for another room has to do so
 * while such a scope is alive.
 */
#include "assignment/RoomHousekeeping.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "assignment/RoomArchive.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/NaturalCompare.h"

namespace telvo {

namespace fs = std::filesystem;

// Range follows the order of the TFiles enumerators, so a kind inserted between two ends joins the
// set without any change here.
const SetOfTFiles CopyResultKinds = SetOfTFiles::Range(TFiles::Est, TFiles::MSource) +
                                    SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR) +
                                    SetOfTFiles{TFiles::QRv};
const SetOfTFiles WaveResultKinds =
    SetOfTFiles::Range(TFiles::ConvBinauralWavResult, TFiles::CombSurRoundWavResult);

namespace {

// Left out of archives, and erased by tidying as the fast load files.
const SetOfTFiles GeometryCaches = {TFiles::Bin, TFiles::InteriorExterior};

int64_t SizeOf(const std::string& Path) {
  std::error_code Ec;
  const uintmax_t Size = fs::file_size(Path, Ec);
  // A file whose size cannot be read counts as 0 bytes, so totals stay usable and nothing is
  // thrown.
  return Ec ? 0 : static_cast<int64_t>(Size);
}

std::string FileNameOf(const std::string& Path) {
  return fs::path(platform::NormalizeSeparators(Path)).filename().string();
}

}  // namespace

SetOfTFiles CopyCountedKinds(bool Zip) {
  SetOfTFiles S = SetOfTFiles::Range(TFiles::Sur, TFiles::Targets);
  S.Exclude(TFiles::Unused10);
  return Zip ? S - GeometryCaches : S;
}

SetOfTFiles CopyRoomFileKinds(bool Zip) {
  SetOfTFiles S = SetOfTFiles{TFiles::Sur, TFiles::Parametric} +
                  SetOfTFiles::Range(TFiles::TelvoOpen, TFiles::Afx) +
                  SetOfTFiles{TFiles::MeasuredOld, TFiles::MeasuredEx, TFiles::Targets};
  S.Exclude(TFiles::Unused10);
  // Subtracting the caches at the end also removes those that came in through the range above.
  return Zip ? S - GeometryCaches : S;
}

SetOfTFiles CopyChoiceKinds(int Item, bool Zip) {
  switch (Item) {
    case 1:
      return CopyRoomFileKinds(Zip) + CopyResultKinds + WaveResultKinds;
    case 2:
      return CopyRoomFileKinds(Zip) + CopyResultKinds - WaveResultKinds;
    default:
      return CopyRoomFileKinds(Zip);
  }
}

int64_t CopyChoiceBytes(int Item, const TCopyCounts& C) {
  switch (Item) {
    case 1:
      return C.RoomBytes + C.ResultBytes + C.WaveBytes;
    case 2:
      return C.RoomBytes + C.ResultBytes - C.WaveBytes;
    default:
      return C.RoomBytes;
  }
}

std::vector<std::string> CopyChoiceTexts(const TCopyCounts& C) {
  const auto Line = [](const std::string& Text, int64_t Count, int64_t Bytes) {
    return Text + "  (" + std::to_string(Count) + " file" + PluralSuffix(Count) + " - " +
           FormatByteSize(static_cast<long double>(Bytes)) + ")";
  };
  // Widening the first term makes the whole sum 64-bit, so three large 32-bit counts cannot
  // overflow.
  const int64_t All = int64_t{C.RoomCount} + C.ResultCount + C.WaveCount;
  const int64_t NoWave = int64_t{C.RoomCount} + C.ResultCount;
  return {Line("Room files", C.RoomCount, C.RoomBytes),
          Line("Room and result files", All, C.RoomBytes + C.ResultBytes + C.WaveBytes),
          Line("Room and result files - excluding wave result files", NoWave,
               C.RoomBytes + C.ResultBytes)};
}

namespace {
// RoomBaseName names Base for the life of the object.
class TRoomBaseScope {
 public:
  // The old name is copied before the assignment, so Base may even be RoomBaseName itself, as in
  // TidyFolderTree.
  explicit TRoomBaseScope(const std::string& Base) : FKept(RoomBaseName) { RoomBaseName = Base; }
  ~TRoomBaseScope() { RoomBaseName = FKept; }
  // A copy would restore the name a second time, at a moment nobody expects.
  TRoomBaseScope(const TRoomBaseScope&) = delete;
  TRoomBaseScope& operator=(const TRoomBaseScope&) = delete;

 private:
  std::string FKept;
};
}  // namespace

void EraseRoomFilesAt(const std::string& Base, const SetOfTFiles& Kinds) {
  const TRoomBaseScope Scope(Base);
  EraseRoomFiles(Kinds);
}

TCopyCounts CountCopyFiles(const std::string& Base, bool Zip) {
  TCopyCounts C;
  {
    // The inner block gives RoomBaseName back before the wave count, which needs only the folder
    // object made from Base.
    const TRoomBaseScope Scope(Base);
    CountRoomFiles(CopyCountedKinds(Zip), C.RoomBytes, C.RoomCount, C.ResultCount, C.ResultBytes,
                   C.CalcCount, C.CalcBytes);
  }
  const TRoomFolder Folder(Base);
  for (int K = static_cast<int>(TFiles::ConvBinauralWavResult);
       K <= static_cast<int>(TFiles::CombSurRoundWavResult); ++K) {
    const TFiles Kind = static_cast<TFiles>(K);
    // Mix kinds are numbered up to a limit of their own, not up to the job limit.
    const int Last = MixFileKinds.Contains(Kind) ? MaxMixNumber : MaxFileNumber;
    for (int N = 1; N <= Last; ++N) {
      const std::string File = Folder.FindFirst(FileExtOfKind(Kind, N));
      if (File.empty()) continue;
      ++C.WaveCount;
      C.WaveBytes += SizeOf(File);
    }
  }
  return C;
}

bool SameRoomBase(const std::string& A, const std::string& B) {
  const fs::path PA(platform::NormalizeSeparators(A));
  const fs::path PB(platform::NormalizeSeparators(B));
  std::error_code Ec1, Ec2;
  // A bare name has no folder part and is taken to lie in the current folder. Resolving to
  // canonical form lets "a/../b" and "b", or a link and its target, compare equal.
  const fs::path FA = fs::weakly_canonical(fs::absolute(PA.parent_path().empty() ? "." : PA.parent_path()), Ec1);
  const fs::path FB = fs::weakly_canonical(fs::absolute(PB.parent_path().empty() ? "." : PB.parent_path()), Ec2);
  // A folder that cannot be resolved makes the answer "not the same".
  if (Ec1 || Ec2) return false;
  return FA == FB && platform::SameNameIgnoringCase(PA.filename().string(), PB.filename().string());
}

// ---- the archive --------------------------------------------------------------------------------

TArchiveOutcome WriteRoomArchive(const TRoomArchiveRequest& Request, const TCopyProgress& Progress,
                                 const std::atomic<bool>& Cancel, std::string& Missing) {
  Missing.clear();
  const std::string D = platform::NormalizeSeparators(Request.Destination);
  const std::string Name = FileNameOf(D);
  const TRoomFolder Folder(Request.SourceBase);
  TRoomArchiveWriter Writer(D + RoomArchiveExt);
  int64_t Total = 0;
  // Total has to grow with every entry, because the progress below scales the writer's fraction by
  // it.
  const auto Add = [&](const std::string& File, const std::string& Entry) {
    Writer.AddFile(File, Entry);
    Total += SizeOf(File);
  };
  // Adds the existing files numbered First to Last and tells whether there was one. Numbers
  // without a file are skipped, so gaps do no harm.
  const auto AddKind = [&](TFiles Kind, int First, int Last) {
    bool Any = false;
    for (int N = First; N <= Last; ++N) {
      const std::string Ending = FileExtOfKind(Kind, N);
      const std::string File = Folder.FindFirst(Ending);
      if (File.empty()) continue;
      // The entry takes the archive's name, not the source room's: archiving Old to "D:/New"
      // stores Old.Par as New.Par.
      Add(File, Name + Ending);
      Any = true;
    }
    return Any;
  };
  const SetOfTFiles RoomKinds = CopyRoomFileKinds(true);
  bool AnyJobFile = false;
  for (int K = 0; K < FileKindCount; ++K) {
    const TFiles Kind = static_cast<TFiles>(K);
    // Wave results wait for the second loop, since whether they go in depends on the job files
    // found in this one.
    if (!Request.Kinds.Contains(Kind) || WaveResultKinds.Contains(Kind)) continue;
    if (Kind == TFiles::MeasuredOld || Kind == TFiles::MeasuredEx) {
      AddKind(Kind, 1, MaxFileNumber);
    } else if (Kind == TFiles::MatHistory) {
      AddKind(Kind, 1, MaxMaterialHistory);
    } else if (RoomKinds.Contains(Kind) || Kind == TFiles::RaysAndTransitionOrder ||
               Kind == TFiles::_3DMatrix) {
      // These kinds have one file per room, looked up under number 0.
      AddKind(Kind, 0, 0);
    } else if (SourceFileKinds.Contains(Kind)) {
      // Without source numbers the whole range is tried; otherwise just the listed ones, each as a
      // range of one.
      if (Request.SourceNumbers.empty())
        AddKind(Kind, 1, MaxFileNumber);
      else
        for (int32_t N : Request.SourceNumbers) AddKind(Kind, N, N);
    } else if (JobFileKinds.Contains(Kind)) {
      // AddKind must stand on the left of the "or": the other way round, the first job kind found
      // would stop all later kinds from being added.
      AnyJobFile = AddKind(Kind, 1, MaxFileNumber) || AnyJobFile;
    }
  }
  // The auralisation results belong to the jobs: without job files they would be orphans.
  if (AnyJobFile)
    for (int K = static_cast<int>(TFiles::ConvBinauralWavResult);
         K <= static_cast<int>(TFiles::CombSurRoundWavResult); ++K) {
      const TFiles Kind = static_cast<TFiles>(K);
      if (Request.Kinds.Contains(Kind))
        AddKind(Kind, 1, MixFileKinds.Contains(Kind) ? MaxMixNumber : MaxFileNumber);
    }
  for (const TArchiveLibraryFile& L : Request.Library) {
    const std::string File = platform::ResolveFileName(L.File);
    std::error_code Ec;
    // A missing library file does not stop the archive; it is noted in Missing for the caller to
    // show.
    if (!fs::is_regular_file(File, Ec)) {
      Missing += "\n\r" + L.Label + FileNameOf(L.File) + " in zip archive - file not found!";
      continue;
    }
    Add(File, "\\" + L.Folder + "\\" + L.Relative);
  }
  int64_t Reported = 0;
  Writer.SetProgress([&](double Done) {
    // Done is a fraction of the whole and Progress wants steps. With Total 1000, fractions 0.25
    // and 0.6 report 250 and then 350.
    const auto Now = static_cast<int64_t>(Done * static_cast<double>(Total));
    if (Now > Reported && Progress) Progress(Now - Reported);
    // Reported never falls, so a fraction that goes back cannot make bytes count twice.
    Reported = std::max(Reported, Now);
  });
  Writer.SetCancel([&Cancel] { return Cancel.load(); });
  // The first test spares starting Commit when the user has already cancelled; a false Commit is a
  // cancel during the writing.
  if (Cancel.load() || !Writer.Commit()) return TArchiveOutcome::Cancelled;
  // Hands over what rounding or a missing last call left, so the steps add up to Total.
  if (Total > Reported && Progress) Progress(Total - Reported);
  return TArchiveOutcome::Written;
}

// ---- renaming -----------------------------------------------------------------------------------

TRenameOutcome RenameRoom(const std::string& Text, std::string& NewBase) {
  NewBase.clear();
  if (Text.empty() || RoomBaseName.empty()) return TRenameOutcome::Empty;
  const fs::path Folder = fs::path(platform::NormalizeSeparators(RoomBaseName)).parent_path();
  fs::path N = Folder / platform::NormalizeSeparators(Text);
  // Only the last extension goes: "Hall.v2" becomes "Hall".
  N.replace_extension();
  NewBase = N.string();
  // Text that ends in a separator leaves no file name, and nothing is renamed.
  if (NewBase.empty() || FileNameOf(NewBase).empty()) return TRenameOutcome::Empty;
  // NewBase is already set here, so on Exists the caller can pass it to RenameExistsText.
  if (platform::FileExistsCI(NewBase + FileExtOfKind(TFiles::Parametric, 0)) ||
      platform::FileExistsCI(NewBase + FileExtOfKind(TFiles::Sur, 0)))
    return TRenameOutcome::Exists;
  RenameRoomFiles(NewBase);
  return TRenameOutcome::Renamed;
}

std::string RenameExistsText(const std::string& NewBase) {
  return "Can't rename room name to " + NewBase + " file already exists.";
}

// ---- tidying ------------------------------------------------------------------------------------

SetOfTFiles TidyKinds(bool CalculationFiles, bool BackupFiles, bool FastLoadFiles,
                      bool WaveResultFiles) {
  // With no box ticked the set is empty, yet TidyRoom still runs CleanRoomFiles and removes the
  // leftovers.
  SetOfTFiles S;
  if (CalculationFiles) S = S + CalculationFileKinds;
  if (BackupFiles) S = S + SetOfTFiles{TFiles::Bak, TFiles::MBk, TFiles::QRvBackUp};
  if (FastLoadFiles) S = S + GeometryCaches;
  if (WaveResultFiles) S = S + WaveResultKinds;
  return S;
}

namespace {

void EraseLeftover(const std::string& Name) {
  std::error_code Ec;
  // symlink_status looks at the link itself, so a link with a leftover's name is kept.
  if (!fs::is_regular_file(fs::symlink_status(Name, Ec))) return;
  // Windows refuses to delete a read-only file, so write permission is added first.
  fs::permissions(Name, fs::perms::owner_write, fs::perm_options::add, Ec);
  EraseFileQuiet(Name);
}

void TidyRoom(const std::string& Base, const SetOfTFiles& Kinds) {
  // CleanRoomFiles and EraseRoomFiles act on the global name, so it is set first. TidyFolderTree
  // restores it after the whole scan.
  RoomBaseName = Base;
  CleanRoomFiles();
  EraseRoomFiles(Kinds);
  for (const char* Old : {".Binary", ".BinaryEx", ".BinaryEx2", ".BinaryEx3", ".Binary1"})
    EraseLeftover(Base + Old);
  for (int N = 1; N <= 99; ++N) EraseLeftover(Base + ".h" + std::to_string(N));
  for (int N = 1; N <= MaxFileNumber; ++N) EraseLeftover(Base + ".SPLDirect" + FileNumberText(N));
}

// Depth-first, as a folder is met; links to folders are not entered, so a link cannot lead the
// scan in circles or out of the tree the user chose.
void TidyFolder(const fs::path& Folder, const SetOfTFiles& Kinds, int Depth, int& Rooms) {
  // A second stop besides the links: the chosen folder is depth 0, and anything deeper than 64 is
  // left alone.
  if (Depth > 64) return;
  std::error_code Ec;
  std::vector<fs::path> Entries;
  // The entries are collected before any is handled, because TidyRoom erases files in this same
  // folder and would disturb a running listing.
  for (fs::directory_iterator It(Folder, Ec); !Ec && It != fs::directory_iterator();
       It.increment(Ec))
    Entries.push_back(It->path());
  for (const fs::path& P : Entries) {
    // A file erased since the listing has neither type and is passed over.
    const fs::file_status St = fs::symlink_status(P, Ec);
    if (fs::is_directory(St)) {
      TidyFolder(P, Kinds, Depth + 1, Rooms);
    } else if (fs::is_regular_file(St)) {
      const std::string Ext = P.extension().string();
      if (Ext != ".Par" && Ext != ".Sur") continue;
      fs::path Base = P;
      Base.replace_extension();
      TidyRoom(Base.string(), Kinds);
      ++Rooms;
    }
  }
}

}  // namespace

int TidyFolderTree(const std::string& Folder, const SetOfTFiles& Kinds) {
  // Setting the name to itself changes nothing; the scope is here to restore it after TidyRoom has
  // moved it from room to room.
  const TRoomBaseScope Scope(RoomBaseName);
  int Rooms = 0;
  TidyFolder(fs::path(platform::NormalizeSeparators(Folder)), Kinds, 0, Rooms);
  return Rooms;
}

}  // namespace telvo
