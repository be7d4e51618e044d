/*
 * Answers size questions even for paths that do not exist yet, by climbing to the nearest existing
 * folder and asking the file system there.
 */
#include "DiskSpace.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

namespace telvo::platform {

namespace fs = std::filesystem;

namespace {

// The path itself when it exists, else its nearest existing parent; empty when none exists.
fs::path NearestExisting(const std::string& Path) {
  fs::path P = Path.empty() ? fs::path(".") : fs::path(Path);
  std::error_code Ec;
  for (;;) {
    if (fs::exists(P, Ec)) return P;
    if (!P.has_relative_path()) return {};  // the root itself is missing
    // One level per round: a missing "a/b" is tried as "a/b", "a" and then ".", because the parent
    // of a bare name is empty.
    fs::path Parent = P.parent_path();
    if (Parent.empty()) Parent = ".";
    if (Parent == P) return {};
    P = Parent;
  }
}

}  // namespace

bool GetFileSystemSpace(const std::string& Path, int64_t& FreeBytes, int64_t& TotalBytes) {
  FreeBytes = 0;
  TotalBytes = 0;
  const fs::path P = NearestExisting(Path);
  if (P.empty()) return false;
  std::error_code Ec;
  const fs::space_info Info = fs::space(P, Ec);
  if (Ec) return false;
  FreeBytes = static_cast<int64_t>(Info.available);
  TotalBytes = static_cast<int64_t>(Info.capacity);
  return true;
}

int64_t GetFileSystemBlockSize(const std::string& Path) {
  const fs::path P = NearestExisting(Path);
  if (P.empty()) return 0;
  struct statvfs Info {};
  if (::statvfs(P.c_str(), &Info) != 0) return 0;
  // statvfs counts blocks in units of f_frsize; f_bsize, the preferred transfer size, serves only
  // when f_frsize is 0.
  return static_cast<int64_t>(Info.f_frsize != 0 ? Info.f_frsize : Info.f_bsize);
}

}  // namespace telvo::platform
