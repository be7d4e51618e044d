/*
 * Derives a room's files from its base name, the path without its last extension, and looks them
 * up beside it. The working-file snapshot and the dialog preview both list the folder once and
 * compare lower-case names built from the stem and FileExtOfKind. RoomBaseName is the shared
 * state: the snapshot reads it when made and again when erasing, so it must name the same room
 * both times. The preview points it at another room for a while and then puts it back.
 */
#include "assignment/RoomFiles.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// The names in the room's folder, in lower case: one listing instead of a look-up per file.
std::set<std::string> LowerCaseNamesBeside(const std::string& Base) {
  std::set<std::string> Names;
  std::error_code Ec;
  // The error_code forms keep a missing or unreadable folder from throwing: the loop just ends
  // with the names read so far.
  for (auto It = fs::directory_iterator(fs::path(Base).parent_path(), Ec);
       !Ec && It != fs::directory_iterator(); It.increment(Ec))
    Names.insert(AsciiLowerCase(It->path().filename().string()));
  return Names;
}

std::string LowerCaseStem(const std::string& Base) {
  return AsciiLowerCase(fs::path(Base).filename().string());
}

}  // namespace

std::string LastExtension(const std::string& Path) {
  const std::string P = platform::NormalizeSeparators(Path);
  const std::size_t Slash = P.rfind('/');
  const std::size_t Start = Slash == std::string::npos ? 0 : Slash + 1;
  const std::size_t Dot = P.rfind('.');
  // A dot before the last slash belongs to a folder: "Rooms.v2/Hall" has its dot at 5 and Start at
  // 9, so the result is empty.
  if (Dot == std::string::npos || Dot < Start) return {};
  return P.substr(Dot);
}

std::string UpperCaseExtension(const std::string& Path) {
  return AsciiUpperCase(LastExtension(Path));
}

std::string RoomKeyOfPath(const std::string& Path) {
  const std::string P = platform::NormalizeSeparators(Path);
  // The extension is a tail of P, so the subtraction cannot go below zero.
  return P.substr(0, P.size() - LastExtension(P).size());
}

bool GeometryFileExists(const std::string& Base) {
  return platform::FileExistsCI(Base + FileExtOfKind(TFiles::Sur, 0)) ||
         platform::FileExistsCI(Base + FileExtOfKind(TFiles::Parametric, 0));
}

std::string StatisticsRoomBaseName() {
  // A folder of the user's own: the room's files are erased and rewritten by name, which no
  // other user may be able to arrange.
  const std::string Folder = GetCommonDataFolder() + "/Statistics";
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  // The normal form with "/" matters because IsStatisticsRoom compares plain text. The path is
  // returned even when the folder could not be created.
  return fs::path(Folder + "/Statistics").lexically_normal().generic_string();
}

bool IsStatisticsRoom(const std::string& BaseName) {
  return platform::NormalizeSeparators(BaseName) == StatisticsRoomBaseName();
}

// ---- TWorkingFilesBefore ----------------------------------------------------------------------

TWorkingFilesBefore::TWorkingFilesBefore() : FExisting(Present()) {}

void TWorkingFilesBefore::EraseNewFiles() const {
  // A second listing, compared with the one from construction. A file that was there before stays,
  // even if its content has changed since.
  const SetOfTFiles Now = Present();
  for (int K = 0; K < FileKindCount; ++K) {
    const auto Kind = static_cast<TFiles>(K);
    if (Now.Contains(Kind) && !FExisting.Contains(Kind)) EraseFileOfKind(Kind, 0);
  }
}

SetOfTFiles TWorkingFilesBefore::Present() {
  const std::set<std::string> Names = LowerCaseNamesBeside(RoomBaseName);
  const std::string Stem = LowerCaseStem(RoomBaseName);
  SetOfTFiles Found;
  for (int K = 0; K < FileKindCount; ++K) {
    const auto Kind = static_cast<TFiles>(K);
    const std::string Ending = FileExtOfKind(Kind, 0);
    // A kind whose ending changes between number 0 and 1 is numbered per job or source, and is
    // left out.
    const bool Numbered = Ending != FileExtOfKind(Kind, 1);
    // Leaving out the geometry here means EraseNewFiles cannot erase the room itself.
    if (Ending.empty() || Numbered || Kind == TFiles::Sur || Kind == TFiles::Parametric) continue;
    if (Names.count(Stem + AsciiLowerCase(Ending)) > 0) Found.Include(Kind);
  }
  return Found;
}

// ---- the open dialog's preview ----------------------------------------------------------------

TRoomPreview RoomPreview(const std::string& FileName, const std::string& DialogFileName) {
  TRoomPreview Preview;
  const std::string Saved = RoomBaseName;
  std::string Prefix;
  std::string Base;
  if (platform::FileExistsCI(FileName)) {
    Base = RoomKeyOfPath(FileName);
    Prefix = "Preview of first room in folder: ";
  } else {
    Base = RoomKeyOfPath(DialogFileName);
    Prefix = "Assign room: ";
  }
  // FileOfKindExists and RoomFileNameOfKind take no base name, so the global has to name the
  // previewed room during these calls.
  RoomBaseName = Base;
  std::string Geometry;
  // The parametric file is tried first and wins when both exist.
  for (TFiles Kind : {TFiles::Parametric, TFiles::Sur})
    if (Geometry.empty() && FileOfKindExists(Kind, 0))
      Geometry = platform::ResolveFileName(RoomFileNameOfKind(Kind, 0));
  if (!Geometry.empty()) {
    // One listing of the folder instead of 9000 look-ups.
    const std::set<std::string> Names = LowerCaseNamesBeside(Base);
    const std::string Stem = LowerCaseStem(Base);
    const auto Has = [&](TFiles Kind, int Job) {
      return Names.count(Stem + AsciiLowerCase(FileExtOfKind(Kind, Job))) > 0;
    };
    int k = 0, j = 0, i = 0, l = 0;
    for (int Job = 1; Job <= MaxFileNumber; ++Job) {
      // Each test adds 0 or 1, so k, j and i count jobs, while l below counts files: one job with
      // three wave files adds 3.
      k += Has(TFiles::Ely, Job);
      j += Has(TFiles::MPtEx, Job);
      i += Has(TFiles::GrdEx, Job);
      for (int Kind = static_cast<int>(TFiles::ConvBinauralWavResult);
           Kind <= static_cast<int>(TFiles::CombSurRoundWavResult); ++Kind)
        l += Has(static_cast<TFiles>(Kind), Job);
    }
    std::string Summary;
    if (k > 0) Summary += "Single Point: " + std::to_string(k) + ", ";
    if (j > 0) Summary += "Multi Point: " + std::to_string(j) + ", ";
    if (i > 0) Summary += "Grids: " + std::to_string(i) + ", ";
    if (l > 0) Summary += "Waves: " + std::to_string(l);
    if (!Summary.empty()) Summary = ", " + Summary;
    // With k = 2, l = 3 and the rest 0, the part after the prefix reads "Hall.Par, Single Point:
    // 2, Waves: 3".
    Preview.Caption = Prefix + fs::path(Geometry).filename().string() + Summary;
    if (FileOfKindExists(TFiles::SnapShot, 0))
      Preview.Snapshot = platform::ResolveFileName(RoomFileNameOfKind(TFiles::SnapShot, 0));
  }
  RoomBaseName = Saved;
  return Preview;
}

}  // namespace telvo
