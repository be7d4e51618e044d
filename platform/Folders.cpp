/*
 * Works out the program's folders from the environment, the password database, the running
 * program's own path and Qt's standard locations. Each look-up has a fallback, so a missing
 * variable or a failed call leads to the next source instead of an error. Results are computed
 * anew on each call, except the start folder, which is taken once and kept.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <stdlib.h>  // mkstemp
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace telvo::platform {

namespace fs = std::filesystem;

namespace {

// The value of an environment variable; empty when unset.
std::string EnvValue(const char* Name) {
  const char* V = std::getenv(Name);
  return V != nullptr ? std::string(V) : std::string();
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string WithoutTrailingSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

std::string WithTrailingSlash(std::string Path) {
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

// The current folder when the program started. Relative folders of the environment are taken
// against it, so that a later change of the current folder does not move them.
const std::string& StartFolder() {
  static const std::string Folder = [] {
    std::error_code Ec;
    const fs::path Current = fs::current_path(Ec);
    return Ec ? std::string("/") : Current.string();
  }();
  return Folder;
}
// Forces the capture while static objects are initialised; otherwise the first InstallFolder call
// with a relative TELVO_HOME would fix the folder, perhaps after it had changed.
[[maybe_unused]] const bool StartFolderTaken = !StartFolder().empty();

}  // namespace

std::string HomeFolder() {
  std::string Home = EnvValue("HOME");
  if (!Home.empty() && Home.front() == '/') return WithoutTrailingSlash(Home);
  // Without HOME (started by a service, say) the password database still knows the folder.
  long Size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and then leaves Found null. pw_dir
  // points into Buffer, so it is copied into a string before returning.
  if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
      Found != nullptr && Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
    return WithoutTrailingSlash(Found->pw_dir);
  std::error_code Ec;
  return WithoutTrailingSlash(fs::temp_directory_path(Ec).string());
}

std::string CommonAppDataFolder() {
  // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG rules ask.
  std::string Base = EnvValue("XDG_DATA_HOME");
  if (Base.empty() || Base.front() != '/') Base = HomeFolder() + "/.local/share";
  const std::string Folder = WithoutTrailingSlash(Base) + "/Telvo";
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  return Folder;
}

std::string ProgramFolder() {
  std::error_code Ec;
  // The link names the running program file itself, however it was started and whatever the
  // current folder is.
  fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  if (Ec || Exe.empty()) return WithTrailingSlash(fs::current_path(Ec).string());
  return WithTrailingSlash(Exe.parent_path().string());
}

std::string ProgramDataFolder() {
  const std::string Program = ProgramFolder();
  // The trailing "/" has to go first, or filename() would be empty. With the program in /usr/bin,
  // the folder tried is /usr/share/telvo.
  const fs::path Folder = fs::path(WithoutTrailingSlash(Program));
  if (Folder.filename() == "bin") {
    const fs::path Shared = Folder.parent_path() / "share" / "telvo";
    std::error_code Ec;
    if (fs::is_directory(Shared, Ec)) return WithTrailingSlash(Shared.string());
  }
  return Program;
}

std::string InstallFolder() {
  const std::string Home = EnvValue("TELVO_HOME");
  if (!Home.empty()) {
    const fs::path Path(Home);
    if (Path.is_absolute()) return WithTrailingSlash(Home);
    // Started in /srv/work, a TELVO_HOME of "../telvo" gives "/srv/telvo/". The ".." is removed as
    // text, without following links.
    return WithTrailingSlash((fs::path(StartFolder()) / Path).lexically_normal().string());
  }
  return ProgramDataFolder();
}

std::string UserFolder() { return DocumentsFolder() + "/Telvo/"; }

std::string DocumentsFolder() {
  const QString Docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (Docs.isEmpty()) return HomeFolder();
  return WithoutTrailingSlash(Docs.toStdString());
}

bool FolderIsWritable(const std::string& Folder) {
  std::error_code Ec;
  if (Folder.empty() || !fs::is_directory(Folder, Ec)) return false;
  std::string Probe = WithTrailingSlash(Folder) + ".telvo-write-test-XXXXXX";
  // mkstemp writes the name it chose over the X's in Probe, which is the name erased below. It
  // creates only new files, so an existing one is not touched.
  const int Fd = ::mkstemp(Probe.data());
  if (Fd < 0) return false;
  ::close(Fd);
  ::unlink(Probe.c_str());
  return true;
}

}  // namespace telvo::platform
