/*
 * Turns a file kind and a number into the name of a room's file, and renames, copies, counts,
 * cleans and erases a room's files in bulk. A name is RoomBaseName plus the ending that
 * FileExtOfKind builds from KindEndings, while NumbersOfKind says which numbers to look for. The
 * bulk operations list the folder once into a TRoomFolder and look the endings up there, so names
 * in another letter case are found too. Two replaceable handlers let other code take part in
 * erasing. The rest keeps the material history, reads and writes GUID tags, hashes files and names
 * archive folders.
 */
#include "setup/FileKinds.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/FileHelpers.h"
#include "core/MathHelpers.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/NaturalCompare.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace fs = std::filesystem;

// Path and name of the current room without an ending. The single-file functions build their names
// from it at each call, so changing it switches them to another room at once.
std::string RoomBaseName;
std::string RoomGeometryExt;

const std::array<uint8_t, 16> RoomFileFormatTag = {142, 8,  206, 228, 77, 13,  170, 73,
                                                   172, 31, 92,  196, 97, 214, 203, 230};

namespace {

// An ending is Prefix, the number text and Suffix: {".J", true, "Left.Sim"} with number 7 gives
// ".J07Left.Sim". Suffix counts only when Numbered is set.
struct TKindEnding {
  const char* Prefix;
  bool Numbered;
  const char* Suffix;
};

// Indexed by kind; the spelling is the one the files are written with.
constexpr TKindEnding KindEndings[FileKindCount] = {
    {".Sur", false, ""},
    {".Par", false, ""},
    {".Bak", false, ""},
    {".TelvoOpen", false, ""},
    {".UpdateMaterials", false, ""},
    {".BinaryEx4", false, ""},
    {".Edges", false, ""},
    {".Tab", false, ""},
    {".InteriorExterior", false, ""},
    {".Notes", false, ""},
    {"", false, ""},
    {".Dxf", false, ""},
    {".Skp", false, ""},
    {".Pcv", false, ""},
    {".PcvOGL", false, ""},
    {".Mat", false, ""},
    {".MatHistory", true, ""},
    {".MatHistoryList", false, ""},
    {".Mbk", false, ""},
    {".Li8", false, ""},
    {".JPG", false, ""},
    {".SouRecScript", false, ""},
    {".Pck", false, ""},
    {".PcE", false, ""},
    {".PcS", false, ""},
    {".PcR", false, ""},
    {".PcJ", false, ""},
    {".PcG", false, ""},
    {".PcL", false, ""},
    {".PcA", false, ""},
    {".Afx", false, ""},
    {".RaysAndTransitionOrder", false, ""},
    {".LocalSouDir", true, ""},
    {".Measured", true, ""},
    {".MeasuredEx", true, ""},
    {".Est", true, ""},
    {".Mfp", true, ""},
    {".Ene", true, ""},
    {".DecayRose", true, ""},
    {".Dietsch", true, ""},
    {".Density", true, ""},
    {".Ely", true, ""},
    {".Spectrum", true, ""},
    {".DiffractionLines", true, ""},
    {".G", true, ""},
    {".GEx", true, ""},
    {".SPLDirectEx", true, ""},
    {".M", true, ""},
    {".MEx", true, ""},
    {".3DMatrix", false, ""},
    {".MSource", true, ""},
    {".MSourceActive", true, ""},
    {".P", true, ""},
    {".PEx", true, ""},
    {".ST", true, ""},
    {".Binaural", true, ""},
    {".BFormat", true, ".Wav"},
    {".SurRound", true, ".Wav"},
    {".IACC", true, ""},
    {".J", true, "Left.Sim"},
    {".J", true, "Right.Sim"},
    {".J", true, ".Wav"},
    {".ConvAural", true, ".Wav"},
    {".MixAural", true, ".Wav"},
    {".ConvBFormatAural", true, ".Wav"},
    {".MixBFormatAural", true, ".Wav"},
    {".ConvSurRoundAural", true, ".Wav"},
    {".MixSurRoundAural", true, ".Wav"},
    {".RayHst", true, ""},
    {".RayHstWallHit", true, ""},
    {".IMSTree", true, ""},
    {".Quick", true, ""},
    {".QuickBackup", true, ""},
    {".ReflCov", true, ""},
    {".Targets", false, ""},
};

constexpr TFiles KindAt(int N) { return static_cast<TFiles>(N); }

// The ranges follow the order of the enumeration, so a kind inserted inside one joins the class
// without a change here. The gaps between them leave out Bak and Unused10.
constexpr SetOfTFiles MakeRoomFileKinds() {
  SetOfTFiles S = SetOfTFiles::Range(TFiles::Sur, TFiles::Parametric) +
                  SetOfTFiles::Range(TFiles::TelvoOpen, TFiles::Notes) +
                  SetOfTFiles::Range(TFiles::Dxf, TFiles::RaysAndTransitionOrder);
  S.Include(TFiles::MeasuredOld);
  S.Include(TFiles::MeasuredEx);
  S.Include(TFiles::_3DMatrix);
  S.Include(TFiles::Targets);
  return S;
}

constexpr SetOfTFiles MakeJobFileKinds() {
  SetOfTFiles S = SetOfTFiles::Range(TFiles::Ene, TFiles::MPtEx) +
                  SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR);
  S.Include(TFiles::MSource);
  return S;
}

// RaysAndTransitionOrder is left out, so erasing with this set keeps that file. EraseRoomFiles
// also compares its argument with this set to decide about the trash.
constexpr SetOfTFiles MakeAllFileKinds() {
  SetOfTFiles S = SetOfTFiles::Range(TFiles::Sur, TFiles::Targets);
  S.Exclude(TFiles::RaysAndTransitionOrder);
  return S;
}

// The bulk operations visit the kinds in this order. The target file is the last kind and is
// visited too, so that a room keeps it when it is renamed, copied or erased.
constexpr int FirstVisitedKind = 0;
constexpr int LastVisitedKind = FileKindCount - 1;

// The default value is the empty range: a loop from 0 to -1 does not run, which is how a kind
// without files is passed over.
struct TNumberRange {
  int First = 0;
  int Last = -1;  // empty when Last < First
};

// Bak, LocalSouDir, MSourceActive and QRvBackUp are in none of these classes although
// NumbersOfKind gives them numbers. CleanRoomFiles therefore leaves them alone, while rename and
// copy still reach them.
bool InAnyClass(TFiles Kind) {
  return RoomFileKinds.Contains(Kind) || SourceFileKinds.Contains(Kind) ||
         JobFileKinds.Contains(Kind) || ConvolutionFileKinds.Contains(Kind) ||
         MixFileKinds.Contains(Kind);
}

// The numbers under which the bulk operations look for files of a kind. Beyond the classes,
// the history slots, the backup of the geometry, the local directivities, the active-source
// lists and the quick-estimate backups belong to the room as well: leaving them behind on a
// rename or a copy would lose them (the material history above all).
TNumberRange NumbersOfKind(TFiles Kind) {
  // These cases must come before the class tests below: MatHistory, MeasuredOld and MeasuredEx are
  // room kinds as well, and the room test would give them number 0 only, so that their numbered
  // files would not be found.
  switch (Kind) {
    case TFiles::Unused10:
      return {};
    case TFiles::MatHistory:
      return {1, MaxMaterialHistory};
    case TFiles::MeasuredOld:
    case TFiles::MeasuredEx:
      return {1, MaxFileNumber};
    case TFiles::Bak:
      return {0, 0};
    case TFiles::LocalSouDir:
    case TFiles::MSourceActive:
    case TFiles::QRvBackUp:
      return {1, MaxFileNumber};
    default:
      break;
  }
  // Room files carry no number in their name. The single pass with 0 is there just to visit them
  // once.
  if (RoomFileKinds.Contains(Kind)) return {0, 0};
  if (MixFileKinds.Contains(Kind)) return {1, MaxMixNumber};
  if (SourceFileKinds.Contains(Kind) || JobFileKinds.Contains(Kind) ||
      ConvolutionFileKinds.Contains(Kind))
    return {1, MaxFileNumber};
  return {};
}

// Only A to Z change, so the bytes of UTF-8 characters outside ASCII stay intact. TRoomFolder
// passes both its keys and the endings it looks up through this function, and the two must keep
// matching.
std::string AsciiLower(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

// A failure reads as size 0, the same as an empty file. A caller that has to tell a missing file
// from an empty one asks Exists first, as EraseEmptyFileOfKind does.
int64_t SizeOf(const std::string& Path) {
  std::error_code Ec;
  const uintmax_t Size = fs::file_size(Path, Ec);
  return Ec ? 0 : static_cast<int64_t>(Size);
}

// The link itself is examined and not its target, so a symbolic link that points nowhere still
// counts as an existing name.
bool Exists(const std::string& Path) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(Path, Ec));
}

// Clears a read-only state before erasing, as the erase of a whole room must not stop at one.
void MakeWritable(const std::string& Path) {
  std::error_code Ec;
  fs::permissions(Path, fs::perms::owner_write, fs::perm_options::add, Ec);
}

// The operating system's move, which does not replace an existing file. Across file systems the
// file is copied and the original erased.
bool MoveFileNoReplace(const std::string& Source, const std::string& Dest) {
  std::error_code Ec;
  // A Dest that is the same file as Source is let through, so that a name can change in letter
  // case alone on a file system that ignores case.
  if (Exists(Dest) && !fs::equivalent(Source, Dest, Ec)) return false;
  fs::rename(Source, Dest, Ec);
  if (!Ec) return true;
  Ec.clear();
  // Any failed rename comes here, not only one across file systems. With copy_options::none the
  // copy fails when Dest has appeared meanwhile, which keeps the promise not to replace.
  if (!fs::copy_file(Source, Dest, fs::copy_options::none, Ec) || Ec) return false;
  // The copy is complete at this point, so the result is true even when the original cannot be
  // erased and both files remain.
  fs::remove(Source, Ec);
  return true;
}

// The user's own files, which erasing a room as a whole sends to the trash.
bool GoesToTrashWithRoom(TFiles Kind) {
  // Bak has to be named because it lies outside RoomFileKinds and the default would answer false.
  // The second group has to be named for the opposite reason: the default sends room kinds to the
  // trash. Results of sources and jobs fall through to false.
  switch (Kind) {
    case TFiles::MeasuredEx:
    case TFiles::MatHistory:
    case TFiles::Bak:
      return true;
    case TFiles::Bin:
    case TFiles::Edges:
    case TFiles::Tab:
    case TFiles::InteriorExterior:
    case TFiles::MBk:
    case TFiles::SnapShot:
    case TFiles::RaysAndTransitionOrder:
    case TFiles::_3DMatrix:
    case TFiles::MeasuredOld:
      return false;
    default:
      return RoomFileKinds.Contains(Kind);
  }
}

// Called by EraseFileOfKind before it erases, with the number alone and whatever the kind is. It
// may be empty.
TJobFilesErasedHandler JobFilesErasedHandler;
// When set, it takes over the whole work of EraseRoomFilesThroughEraser; when empty, the functions
// of this module do the erasing.
TRoomFilesEraser RoomFilesEraser;

// How long EraseFileOfKind waits for an erased file to disappear.
constexpr int EraseWaitLimitMs = 5000;

// Reads a text file whole as UTF-8, decoded by its byte-order mark.
std::string ReadTextAsUtf8(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return platform::TextFileBytesToUtf8(
      std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()));
}

// The first word of a line; words are separated by tabs, blanks and non-breaking spaces.
std::string FirstWord(const std::string& Line) {
  static const std::string Nbsp = "\xC2\xA0";
  // Gives the length in bytes of the separator at I, or 0 when there is none. The non-breaking
  // space takes two bytes in UTF-8, so the caller must skip by this length and not by one.
  auto IsSeparatorAt = [&](size_t I) -> size_t {
    if (Line[I] == '\t' || Line[I] == ' ') return 1;
    if (Line.compare(I, Nbsp.size(), Nbsp) == 0) return Nbsp.size();
    return 0;
  };
  size_t I = 0;
  // Leading separators are skipped, so an indented line still yields its first word. An empty or
  // blank line yields an empty word.
  while (I < Line.size()) {
    const size_t Skip = IsSeparatorAt(I);
    if (Skip == 0) break;
    I += Skip;
  }
  const size_t Start = I;
  while (I < Line.size() && IsSeparatorAt(I) == 0) ++I;
  return Line.substr(Start, I - Start);
}

}  // namespace

const SetOfTFiles RoomFileKinds = MakeRoomFileKinds();
// Kinds numbered from 1 to MaxFileNumber. Four of them, His, HisHit, IMSTree and Ill, are in
// CalculationFileKinds too, so the order in which the sets are asked matters in CountRoomFiles.
const SetOfTFiles SourceFileKinds = {TFiles::Est, TFiles::MFP, TFiles::His, TFiles::HisHit,
                                     TFiles::IMSTree, TFiles::QRv, TFiles::Ill};
const SetOfTFiles JobFileKinds = MakeJobFileKinds();
const SetOfTFiles ConvolutionFileKinds = {TFiles::ConvBinauralWavResult,
                                          TFiles::ConvBFormatWavResult,
                                          TFiles::ConvSurRoundWavResult};
const SetOfTFiles MixFileKinds = {TFiles::CombBinauralWavResult, TFiles::CombBFormatWavResult,
                                  TFiles::CombSurRoundWavResult};
// This set cuts across the other classes and is not asked by InAnyClass or NumbersOfKind. Here it
// only sorts files into the totals of CountRoomFiles.
const SetOfTFiles CalculationFileKinds = {TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir,
                                          TFiles::His, TFiles::HisHit, TFiles::IMSTree,
                                          TFiles::Ill};
const SetOfTFiles AllFileKinds = MakeAllFileKinds();

// The width grows in steps and has no four-digit form: 7 gives "07", 123 gives "123" and 1234
// gives "01234". Files on disk are found by this exact text, so changing a width would hide
// existing ones.
std::string FileNumberText(int Number) {
  if (Number < 100) return fmt::format("{:02}", Number);
  if (Number < 1000) return fmt::format("{:03}", Number);
  return fmt::format("{:05}", Number);
}

// ---- TRoomFolder --------------------------------------------------------------------------

TRoomFolder::TRoomFolder(const std::string& Base) {
  // The folder is read once, here, so that trying thousands of numbers costs a table lookup each
  // and no further disk access. The listing is a snapshot: files created or erased afterwards do
  // not change it.
  const std::string Normal = platform::NormalizeSeparators(Base);
  const size_t Slash = Normal.find_last_of('/');
  std::string Folder;
  if (Slash == std::string::npos) {
    FBaseName = Normal;
  } else {
    // For a base such as "/Hall" the part before the slash is empty, and an empty Folder would
    // mean the current folder below. The root is therefore kept as "/".
    Folder = Slash == 0 ? "/" : Normal.substr(0, Slash);
    FBaseName = Normal.substr(Slash + 1);
  }
  // Every file name begins with an empty base, so a base that is empty or ends in a slash would
  // claim the whole folder. The listing stays empty instead.
  if (FBaseName.empty()) return;
  std::string Dir = Folder.empty() ? std::string(".") : platform::ResolveFileName(Folder);
  // Without a folder in the base, "." is listed but FPrefix stays empty, so that the names found
  // remain relative just as the base was given.
  if (!Folder.empty()) FPrefix = Dir.back() == '/' ? Dir : Dir + "/";
  std::error_code Ec;
  fs::directory_iterator It(Dir, Ec);
  for (; !Ec && It != fs::directory_iterator(); It.increment(Ec)) {
    std::error_code Ec2;
    if (It->is_directory(Ec2)) continue;
    std::string Name = It->path().filename().string();
    // A name no longer than the base has no ending. This also keeps the empty ending of Unused10
    // from matching a file.
    if (Name.size() <= FBaseName.size()) continue;
    if (!platform::SameNameIgnoringCase(Name.substr(0, FBaseName.size()), FBaseName)) continue;
    // The key is what follows the base, in lower case. With base "Hall", "hall.J07Left.Sim" is
    // kept under ".j07left.sim". "Hall2.Sur" is kept under "2.sur", which no kind asks for, so the
    // files of a room with a longer name are not mixed in. On a file system that tells letter case
    // apart, several names can share one key.
    FEntries[AsciiLower(std::string_view(Name).substr(FBaseName.size()))].push_back(
        std::move(Name));
  }
  // Directory order is arbitrary; sorting makes the choice among several spellings repeatable.
  for (auto& [Key, Names] : FEntries) std::sort(Names.begin(), Names.end());
}

// The exact spelling comes first, so FindFirst prefers it to variants in other letter case. The
// variants follow because erasing and cleaning have to reach all of them.
std::vector<std::string> TRoomFolder::Find(const std::string& Ending) const {
  std::vector<std::string> Out;
  const auto It = FEntries.find(AsciiLower(Ending));
  if (It == FEntries.end()) return Out;
  const std::string Exact = FBaseName + Ending;
  for (const std::string& Name : It->second)
    if (Name == Exact) Out.push_back(FPrefix + Name);
  for (const std::string& Name : It->second)
    if (Name != Exact) Out.push_back(FPrefix + Name);
  return Out;
}

std::string TRoomFolder::FindFirst(const std::string& Ending) const {
  std::vector<std::string> All = Find(Ending);
  return All.empty() ? std::string() : All.front();
}

std::string FileExtOfKind(TFiles Kind, int Number) {
  const int N = static_cast<int>(Kind);
  if (N < 0 || N >= FileKindCount) return {};
  const TKindEnding& E = KindEndings[N];
  // Number is ignored for an unnumbered kind: asking for Mat with 5 gives the same ".Mat" as
  // asking with 0.
  if (!E.Numbered) return E.Prefix;
  return std::string(E.Prefix) + FileNumberText(Number) + E.Suffix;
}

std::string RoomFileNameOfKind(TFiles Kind, int Number) {
  return RoomBaseName + FileExtOfKind(Kind, Number);
}

bool FileOfKindExists(TFiles Kind, int Number) {
  return platform::FileExistsCI(RoomFileNameOfKind(Kind, Number));
}

int64_t FileSizeOfKind(TFiles Kind, int Number) {
  return SizeOf(platform::ResolveFileName(RoomFileNameOfKind(Kind, Number)));
}

// True means that the file is gone at the end, which includes a file that was not there to begin
// with. In that case the handler is not called.
bool EraseFileOfKind(TFiles Kind, int Number) {
  if (!FileOfKindExists(Kind, Number)) return true;
  if (JobFilesErasedHandler) JobFilesErasedHandler(Number);
  // The handler may have let windows close files or even erase this one.
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(Kind, Number));
  if (!Exists(Name)) return true;
  if (!EraseFileQuiet(Name)) return false;
  // The limit counts sleeps of at least 1 ms each, not measured time, so the wait can last
  // somewhat longer than EraseWaitLimitMs.
  for (int Waited = 0; Exists(Name) && Waited < EraseWaitLimitMs; ++Waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !Exists(Name);
}

void EraseEmptyFileOfKind(TFiles Kind, int Number) {
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(Kind, Number));
  // Fewer than 8 bytes counts as empty here and in CleanRoomFiles; a file of exactly 8 bytes is
  // kept.
  if (!Exists(Name) || SizeOf(Name) >= 8) return;
  MakeWritable(Name);
  EraseFileQuiet(Name);
}

void CleanRoomFiles() {
  // These three kinds go whatever their size. They are erased before Folder is built, so its
  // listing does not hold them any more.
  EraseRoomFiles({TFiles::Bin, TFiles::Edges, TFiles::InteriorExterior});
  const TRoomFolder Folder(RoomBaseName);
  // The loop stops before Targets, so a short target file is kept, unlike in the operations that
  // run to LastVisitedKind.
  for (int N = 0; N < static_cast<int>(TFiles::Targets); ++N) {
    const TFiles Kind = KindAt(N);
    if (!InAnyClass(Kind)) continue;
    const TNumberRange Numbers = NumbersOfKind(Kind);
    for (int Number = Numbers.First; Number <= Numbers.Last; ++Number)
      for (const std::string& Name : Folder.Find(FileExtOfKind(Kind, Number))) {
        if (SizeOf(Name) >= 8) continue;
        MakeWritable(Name);
        EraseFileQuiet(Name);
      }
  }
}

void RenameRoomFiles(const std::string& NewBase) {
  const TRoomFolder Folder(RoomBaseName);
  const std::string Dest = platform::NormalizeSeparators(NewBase);
  for (int N = FirstVisitedKind; N <= LastVisitedKind; ++N) {
    const TFiles Kind = KindAt(N);
    const TNumberRange Numbers = NumbersOfKind(Kind);
    for (int Number = Numbers.First; Number <= Numbers.Last; ++Number) {
      const std::string Ending = FileExtOfKind(Kind, Number);
      // One spelling is moved for each ending, the exact one if it exists. The file arrives under
      // the spelling of KindEndings, whatever its letter case was before.
      const std::string Source = Folder.FindFirst(Ending);
      if (!Source.empty()) MoveFileNoReplace(Source, Dest + Ending);
    }
  }
  // Set last, once the files have been moved. From here on the single-file functions look for the
  // room under its new name.
  RoomBaseName = NewBase;
}

void CopyRoomFiles(const SetOfTFiles& Kinds, const std::string& SourceBase,
                   const std::string& NewBase, const TCopyProgress& Progress,
                   const std::atomic<bool>& Cancel) {
  // Progress receives the size of each copied file as an increment, not a running sum. One of the
  // codes for cancelled, failed or finished ends the run. Files copied before a cancellation or a
  // failure stay at the destination.
  auto Report = [&](int64_t Value) {
    if (Progress) Progress(Value);
  };
  const TRoomFolder Folder(SourceBase);
  const std::string Dest = platform::NormalizeSeparators(NewBase);
  for (int N = FirstVisitedKind; N <= LastVisitedKind; ++N) {
    const TFiles Kind = KindAt(N);
    if (!Kinds.Contains(Kind)) continue;
    // A measurement that will not copy is left out; any other file ends the run.
    const bool MayFail = Kind == TFiles::MeasuredOld || Kind == TFiles::MeasuredEx;
    const TNumberRange Numbers = NumbersOfKind(Kind);
    for (int Number = Numbers.First; Number <= Numbers.Last; ++Number) {
      const std::string Ending = FileExtOfKind(Kind, Number);
      const std::string Source = Folder.FindFirst(Ending);
      if (Source.empty()) continue;
      const int64_t Size = SizeOf(Source);
      std::error_code Ec;
      // The destination's files were erased first: one that is there now is not ours to replace.
      const TCopyOutcome Outcome = fs::exists(fs::symlink_status(Dest + Ending, Ec))
                                       ? TCopyOutcome::Failed
                                       : CopyFileCancellable(Source, Dest + Ending, Cancel);
      if (Outcome == TCopyOutcome::Cancelled) return Report(CopyProgressCancelled);
      if (Outcome == TCopyOutcome::Copied)
        Report(Size);
      else if (!MayFail)
        return Report(CopyProgressFailed);
    }
    // Asked again after a kind is done, so that a request to stop also counts while no file of
    // that kind is found, or when it arrives after the last copy.
    if (Cancel.load()) return Report(CopyProgressCancelled);
  }
  Report(CopyProgressFinished);
}

void CopyRoomFiles(const SetOfTFiles& Kinds, const std::string& NewBase,
                   const TCopyProgress& Progress, const std::atomic<bool>& Cancel) {
  CopyRoomFiles(Kinds, RoomBaseName, NewBase, Progress, Cancel);
}

void CountRoomFiles(const SetOfTFiles& Kinds, int64_t& RoomBytes, int32_t& RoomCount,
                    int32_t& ResultCount, int64_t& ResultBytes, int32_t& CalcCount,
                    int64_t& CalcBytes) {
  RoomBytes = ResultBytes = CalcBytes = 0;
  RoomCount = ResultCount = CalcCount = 0;
  const TRoomFolder Folder(RoomBaseName);
  // Beside the classes, every kind that CopyRoomFiles takes along is counted, so that the copy
  // window's total and its check of the free space match what is copied.
  const SetOfTFiles SourceResults = {TFiles::Est, TFiles::MFP, TFiles::QRv, TFiles::QRvBackUp,
                                     TFiles::MSourceActive};
  for (int N = FirstVisitedKind; N <= LastVisitedKind; ++N) {
    const TFiles Kind = KindAt(N);
    if (!Kinds.Contains(Kind)) continue;
    int32_t* Count = nullptr;
    int64_t* Bytes = nullptr;
    // The order of the tests decides where a kind in two sets is counted: RaysAndTransitionOrder
    // goes to the room and not to the calculations, and His goes to the calculations although it
    // is a source kind too. Bak is named because it is in no class.
    if (RoomFileKinds.Contains(Kind) || Kind == TFiles::Bak) {
      Count = &RoomCount;
      Bytes = &RoomBytes;
    } else if (CalculationFileKinds.Contains(Kind)) {
      Count = &CalcCount;
      Bytes = &CalcBytes;
    } else if (SourceResults.Contains(Kind) || JobFileKinds.Contains(Kind)) {
      Count = &ResultCount;
      Bytes = &ResultBytes;
    } else {
      continue;
    }
    const TNumberRange Numbers = NumbersOfKind(Kind);
    for (int Number = Numbers.First; Number <= Numbers.Last; ++Number) {
      // Only the first spelling is counted, as CopyRoomFiles copies only that one.
      const std::string Source = Folder.FindFirst(FileExtOfKind(Kind, Number));
      if (Source.empty()) continue;
      ++*Count;
      *Bytes += SizeOf(Source);
    }
  }
}

void EraseRoomFiles(const SetOfTFiles& Kinds) {
  // Only the exact set AllFileKinds means erasing the room as a whole. With any other set, even
  // one that lacks a single kind, nothing goes to the trash and the files are erased at once.
  const bool Everything = Kinds == AllFileKinds;
  const TRoomFolder Folder(RoomBaseName);
  for (int N = FirstVisitedKind; N <= LastVisitedKind; ++N) {
    const TFiles Kind = KindAt(N);
    if (!Kinds.Contains(Kind)) continue;
    const bool ToTrash = Everything && GoesToTrashWithRoom(Kind);
    const TNumberRange Numbers = NumbersOfKind(Kind);
    for (int Number = Numbers.First; Number <= Numbers.Last; ++Number)
      for (const std::string& Name : Folder.Find(FileExtOfKind(Kind, Number))) {
        MakeWritable(Name);
        if (ToTrash)
          MoveFileToRecycleBin(Name);
        else
          EraseFileQuiet(Name);
      }
  }
}

void SaveMaterialHistory(const std::string& Description) {
  if (!FileOfKindExists(TFiles::Mat, 0)) return;
  // Slot 0 stands for "none found yet", which works because the history slots start at 1. The loop
  // ends at the first free slot, so a gap is filled before an old entry is given up.
  int Slot = 0;
  for (int I = 1; I <= MaxMaterialHistory && Slot == 0; ++I)
    if (!FileOfKindExists(TFiles::MatHistory, I)) Slot = I;
  if (Slot == 0) {
    Slot = 1;
    // All slots are taken, so the one with the oldest file time is reused. The comparison is
    // strict, so the lowest slot wins a tie: with times 10:00, 9:00 and 9:00 in slots 1 to 3, slot
    // 2 is chosen. A file whose time cannot be read gets the clock's epoch and so ranks as very
    // old.
    auto Oldest = FileDateTime(platform::ResolveFileName(RoomFileNameOfKind(TFiles::MatHistory, 1)));
    for (int I = 2; I <= MaxMaterialHistory; ++I) {
      const auto When =
          FileDateTime(platform::ResolveFileName(RoomFileNameOfKind(TFiles::MatHistory, I)));
      if (When < Oldest) {
        Oldest = When;
        Slot = I;
      }
    }
    EraseRoomFilesThroughEraser({TFiles::MatHistory}, Slot);
  }
  CopyFileReplacing(
      platform::ResolveFileName(RoomFileNameOfKind(TFiles::Mat, 0)),
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::MatHistory, Slot)));

  const std::string ListName =
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::MatHistoryList, 0));
  std::vector<std::string> Lines;
  if (Exists(ListName)) Lines = SplitLines(ReadTextAsUtf8(ListName));
  const std::string SlotText = std::to_string(Slot);
  const std::string NewLine = SlotText + "\t" + Description;
  bool Replaced = false;
  // The whole first word is compared, so slot 1 does not match the line of slot 12. Replacing the
  // line in place keeps one entry for a reused slot; a slot without a line is appended at the end.
  for (std::string& Line : Lines)
    if (FirstWord(Line) == SlotText) {
      Line = NewLine;
      Replaced = true;
    }
  if (!Replaced) Lines.push_back(NewLine);
  // UTF-8 with a byte-order mark and CR LF line ends, as the list was always written.
  std::ofstream Out(ListName, std::ios::binary | std::ios::trunc);
  Out << "\xEF\xBB\xBF";
  for (const std::string& Line : Lines) Out << Line << "\r\n";
}

void SetJobFilesErasedHandler(TJobFilesErasedHandler Handler) {
  JobFilesErasedHandler = std::move(Handler);
}

void SetRoomFilesEraser(TRoomFilesEraser Eraser) { RoomFilesEraser = std::move(Eraser); }

// Number 0 means all files of the kinds, any other value just the files with that number. Without
// an eraser the second case runs through EraseFileOfKind, so the erase handler is told. An
// unnumbered kind in Kinds would be erased there whatever Number is, since its ending carries
// none.
void EraseRoomFilesThroughEraser(const SetOfTFiles& Kinds, int Number) {
  if (RoomFilesEraser) {
    RoomFilesEraser(Kinds, Number);
  } else if (Number == 0) {
    EraseRoomFiles(Kinds);
  } else {
    for (int K = 0; K < FileKindCount; ++K)
      if (Kinds.Contains(static_cast<TFiles>(K))) EraseFileOfKind(static_cast<TFiles>(K), Number);
  }
}

// The bytes are taken out by shifts, so the result depends neither on the processor's byte order
// nor on the padding of TGUID. D1, D2 and D3 go lowest byte first and D4 as it stands: a D1 of
// 0x01020304 gives 4, 3, 2, 1.
std::array<uint8_t, 16> GUIDBytes(const TGUID& Tag) {
  std::array<uint8_t, 16> B{};
  for (int I = 0; I < 4; ++I) B[I] = static_cast<uint8_t>(Tag.D1 >> (8 * I));
  for (int I = 0; I < 2; ++I) B[4 + I] = static_cast<uint8_t>(Tag.D2 >> (8 * I));
  for (int I = 0; I < 2; ++I) B[6 + I] = static_cast<uint8_t>(Tag.D3 >> (8 * I));
  for (int I = 0; I < 8; ++I) B[8 + I] = Tag.D4[I];
  return B;
}

void WriteGUIDTag(TStream& F, const TGUID& Tag) {
  const std::array<uint8_t, 16> B = GUIDBytes(Tag);
  F.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

bool ReadGUIDTag(TStream& F, const TGUID& Tag) {
  // The size of the whole stream is tested, not what is left of it. A stream with room for the tag
  // and nothing else does not count as tagged.
  if (F.Size() <= 16) return false;
  const std::array<uint8_t, 16> Want = GUIDBytes(Tag);
  std::array<uint8_t, 16> Got{};
  const int64_t Read = F.Read(Got.data(), static_cast<int64_t>(Got.size()));
  if (Read == 16 && SameBytes(Got.data(), Want.data(), 16)) return true;
  // Goes back by the number of bytes really read, so that on false the caller finds the stream
  // where it was and can read it as untagged. On true the stream stands just behind the tag.
  F.Seek(-Read, TSeekOrigin::soCurrent);
  return false;
}

// The digest comes as 40 upper-case hexadecimal digits. An empty result means failure; an empty
// file still has a digest.
std::string FileSHA1Hex(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!Ctx || EVP_DigestInit_ex(Ctx.get(), EVP_sha1(), nullptr) != 1) return {};
  std::vector<char> Buffer(1 << 16);
  // The last read usually falls short and sets the end and fail states, but gcount still gives the
  // bytes it got, so they are hashed before the loop ends.
  while (In) {
    In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
    const std::streamsize Got = In.gcount();
    if (Got > 0 && EVP_DigestUpdate(Ctx.get(), Buffer.data(), static_cast<size_t>(Got)) != 1)
      return {};
  }
  // Reaching the end of the file is normal, but a real read error would leave a digest of only
  // part of the file, so it is reported as failure.
  if (In.bad()) return {};
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (EVP_DigestFinal_ex(Ctx.get(), Digest, &Length) != 1) return {};
  std::string Hex;
  Hex.reserve(2 * Length);
  for (unsigned int I = 0; I < Length; ++I) Hex += fmt::format("{:02X}", Digest[I]);
  return Hex;
}

std::chrono::system_clock::time_point FileDateTime(const std::string& FileName) {
  std::error_code Ec;
  const fs::file_time_type When = fs::last_write_time(FileName, Ec);
  // On failure the result is the epoch of the system clock and no exception. SaveMaterialHistory
  // compares such values like any other time.
  if (Ec) return {};
  // The file clock may have another epoch and a finer resolution than the system clock, hence the
  // conversion and then the cast to the system clock's own unit.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      fs::file_time_type::clock::to_sys(When));
}

std::string RoomAcousticsParametersFolderName(double Version) {
  // Only the whole part of the version counts, so 9.25 and 9.75 share the folder
  // "/RoomAcousticsParameters9". The leading slash is part of the result, for appending to a
  // folder path without one at its end.
  return "/RoomAcousticsParameters" + std::to_string(static_cast<long long>(std::trunc(Version)));
}

std::string RoomAcousticsParametersFolderName() {
  return RoomAcousticsParametersFolderName(ProgramVersion);
}

namespace {
// The file name keeps its extension but loses its folder: "rooms/Hall.Par" with "colorfile" gives
// "TEMPHall.ParcolorfileTEMP". The four functions below differ only in What, which keeps their
// folders apart within one archive.
std::string ArchiveFolder(const std::string& RoomFile, const char* What) {
  return "TEMP" + fs::path(platform::NormalizeSeparators(RoomFile)).filename().string() + What +
         "TEMP";
}
}  // namespace

std::string ArchiveFolderOfColorFiles(const std::string& RoomFile) {
  return ArchiveFolder(RoomFile, "colorfile");
}
std::string ArchiveFolderOfHeadphoneFiles(const std::string& RoomFile) {
  return ArchiveFolder(RoomFile, "headphone");
}
std::string ArchiveFolderOfDirectivityFiles(const std::string& RoomFile) {
  return ArchiveFolder(RoomFile, "directivityfiles");
}
std::string ArchiveFolderOfWaveFiles(const std::string& RoomFile) {
  return ArchiveFolder(RoomFile, "wavefiles");
}

}  // namespace telvo
