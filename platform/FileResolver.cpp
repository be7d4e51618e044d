/*
 * Finds existing files and folders whose names may differ from the asked ones in letter case. The
 * public functions turn the separators into "/" and call Resolve, which tries the path as given
 * and only then lets TSearch walk it component by component from the root or the current folder.
 * The walk backtracks: a matching folder that leads nowhere is given up for the next spelling.
 * Nothing is cached, so each call reads the disk anew.
 */
#include "FileResolver.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "NaturalCompare.h"

namespace telvo::platform {

namespace fs = std::filesystem;

namespace {

enum class TWant { Any, File, Folder };

bool Fits(const std::string& P, TWant Want) {
  std::error_code Ec;
  const fs::file_status St = fs::status(P, Ec);
  switch (Want) {
    case TWant::Folder:
      return fs::is_directory(St);
    case TWant::File:
      return fs::exists(St) && !fs::is_directory(St);
    case TWant::Any:
      // A dangling link still is an entry that can be erased or replaced.
      return fs::exists(St) || fs::is_symlink(fs::symlink_status(P, Ec));
  }
  return false;
}

std::string Join(const std::string& Base, const std::string& Name) {
  if (Base.empty()) return Name;
  if (Base.back() == '/') return Base + Name;
  return Base + "/" + Name;
}

std::vector<std::string> SplitComponents(const std::string& Path) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  while (Start <= Path.size()) {
    size_t End = Path.find('/', Start);
    if (End == std::string::npos) End = Path.size();
    // Empty pieces are dropped: "/a//b/" gives "a" and "b". Resolve looks at the path's own first
    // and last character to restore the outer slashes.
    if (End > Start) Parts.push_back(Path.substr(Start, End - Start));
    Start = End + 1;
  }
  return Parts;
}

struct TSearch {
  TSearch(const std::vector<std::string>& AParts, TWant AWant) : Parts(AParts), Want(AWant) {}

  const std::vector<std::string>& Parts;
  TWant Want;
  // Bounds the work for folders full of names that differ only in case.
  int FolderReadsLeft = 256;
  std::string Found;

  // Matches the components from Index on below Base, and sets Found only once the whole rest has
  // matched.
  bool From(const std::string& Base, size_t Index) {
    if (Index == Parts.size()) {
      if (!Fits(Base.empty() ? "." : Base, Want)) return false;
      Found = Base;
      return true;
    }
    const bool Last = Index + 1 == Parts.size();
    const TWant Need = Last ? Want : TWant::Folder;
    const std::string& Part = Parts[Index];
    const std::string Exact = Join(Base, Part);
    // Taken as they stand, since a directory_iterator does not list these two entries.
    if (Part == "." || Part == "..") return From(Exact, Index + 1);
    // An exact match does not end the search. If "Room" lacks "x.par" but "ROOM" holds it,
    // "Room/x.par" still resolves to "ROOM/x.par".
    if (Fits(Exact, Need) && From(Exact, Index + 1)) return true;
    // The allowance is shared by the whole search. Once it is spent no further folder is read, and
    // only exact spellings and matches already collected are followed.
    if (FolderReadsLeft <= 0) return false;
    --FolderReadsLeft;
    std::vector<std::string> Matches;
    std::error_code Ec;
    fs::directory_iterator It(Base.empty() ? fs::path(".") : fs::path(Base), Ec);
    for (; !Ec && It != fs::directory_iterator(); It.increment(Ec)) {
      std::string Name = It->path().filename().string();
      if (Name != Part && SameNameIgnoringCase(Name, Part)) Matches.push_back(std::move(Name));
    }
    // Directory entries come in no fixed order; sorting makes the choice among several spellings
    // repeatable.
    std::sort(Matches.begin(), Matches.end());
    for (const std::string& Name : Matches) {
      const std::string Candidate = Join(Base, Name);
      if (Fits(Candidate, Need) && From(Candidate, Index + 1)) return true;
    }
    return false;
  }
};

// The resolved path, or an empty text when nothing matches.
std::string Resolve(const std::string& Normal, TWant Want) {
  if (Normal.empty()) return {};
  if (Fits(Normal, Want)) return Normal;
  const std::vector<std::string> Parts = SplitComponents(Normal);
  TSearch Search(Parts, Want);
  if (!Search.From(Normal.front() == '/' ? "/" : "", 0)) return {};
  std::string Out = Search.Found;
  if (Normal.back() == '/' && !Out.empty() && Out.back() != '/') Out += '/';
  return Out;
}

}  // namespace

std::string NormalizeSeparators(const std::string& Path) {
  std::string Out = Path;
  std::replace(Out.begin(), Out.end(), '\\', '/');
  return Out;
}

std::string ResolveFileName(const std::string& Path) {
  const std::string Normal = NormalizeSeparators(Path);
  std::string Found = Resolve(Normal, TWant::Any);
  return Found.empty() ? Normal : Found;
}

std::string ResolveFileNameForWriting(const std::string& Path) {
  const std::string Normal = NormalizeSeparators(Path);
  std::string Found = Resolve(Normal, TWant::Any);
  if (!Found.empty()) return Found;
  const size_t Slash = Normal.find_last_of('/');
  if (Slash == std::string::npos || Slash + 1 == Normal.size()) return Normal;
  // Only the folder is resolved, the new name keeps its spelling: "DATA/New.par" becomes
  // "Data/New.par" when the folder is called "Data".
  const std::string Folder = Slash == 0 ? "/" : Normal.substr(0, Slash);
  const std::string Resolved = Resolve(Folder, TWant::Folder);
  if (Resolved.empty()) return Normal;
  return Join(Resolved, Normal.substr(Slash + 1));
}

bool FileExistsCI(const std::string& Path) {
  return !Resolve(NormalizeSeparators(Path), TWant::File).empty();
}

bool DirectoryExistsCI(const std::string& Path) {
  return !Resolve(NormalizeSeparators(Path), TWant::Folder).empty();
}

}  // namespace telvo::platform
