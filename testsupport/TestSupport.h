#pragma once
// What the test programs share: a temporary folder of the test's own, a scoped environment
// variable, and whole-file reads and writes for setting up fixtures and checking results.

#include <stdlib.h>  // mkdtemp, setenv, unsetenv

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace telvo::testing {

// A new, empty folder below the system's temporary folder, named Prefix plus six random
// characters; it goes with all it holds when the object goes.
class TTempFolder {
 public:
  explicit TTempFolder(const std::string& Prefix = "telvo-test") {
    std::string Pattern = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    if (::mkdtemp(Pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder " + Pattern);
    FPath = Pattern;
  }
  ~TTempFolder() {
    namespace fs = std::filesystem;
    std::error_code Ec;
    // A test may leave a folder read-only; give the owner its rights back so that all of it
    // can go. Links are not followed: what they point to is not ours.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ec);
    for (auto It = fs::recursive_directory_iterator(FPath, Ec); !Ec && It != fs::end(It);
         It.increment(Ec))
      if (fs::is_directory(It->symlink_status(Ec)))
        fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::remove_all(FPath, Ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The folder's full name, without a separator at the end.
  const std::string& Path() const { return FPath; }
  // The full name of Rel inside the folder.
  std::string operator/(const std::string& Rel) const { return FPath + "/" + Rel; }

 private:
  std::string FPath;
};

// Sets an environment variable (or with nullopt removes it) for the life of the object, then
// puts back what was there before.
class TEnvScope {
 public:
  TEnvScope(std::string Name, const std::optional<std::string>& Value) : FName(std::move(Name)) {
    if (const char* Old = std::getenv(FName.c_str())) FOld = Old;
    if (Value)
      ::setenv(FName.c_str(), Value->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  ~TEnvScope() {
    if (FOld)
      ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

// The whole file as it is on disk; empty when it cannot be read.
inline std::string ReadTextFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> ReadBinaryFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

namespace detail {
inline void MakeParentFolder(const std::string& Path) {
  const std::filesystem::path Parent = std::filesystem::path(Path).parent_path();
  std::error_code Ec;
  if (!Parent.empty()) std::filesystem::create_directories(Parent, Ec);
}
}  // namespace detail

// Writes Text byte for byte (no line-end translation), replacing the file; missing folders on
// the way are made. A file that cannot be written is left for the test's own checks to notice.
inline void WriteTextFile(const std::string& Path, const std::string& Text) {
  detail::MakeParentFolder(Path);
  std::ofstream(Path, std::ios::binary)
      .write(Text.data(), static_cast<std::streamsize>(Text.size()));
}

inline void WriteBinaryFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  detail::MakeParentFolder(Path);
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

#ifdef TELVO_TEST_DATA
// The full name of a fixture file in the test program's data folder.
inline std::string FixtureFile(const std::string& Name) {
  return std::string(TELVO_TEST_DATA) + "/" + Name;
}
#endif

// The byte strings one after the other, for building binary fixtures from their parts.
inline std::vector<uint8_t> ConcatBytes(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> Out;
  for (const std::vector<uint8_t>& P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// True when Text matches Pattern, in which '#' stands for one digit, '+' for one or more digits
// and every other character for itself. Enough for dates and clock times, without std::regex.
inline bool MatchesDigitPattern(std::string_view Text, std::string_view Pattern) {
  auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  if (Pattern.empty()) return Text.empty();
  if (Pattern.front() == '+') {
    size_t N = 0;
    while (N < Text.size() && IsDigit(Text[N])) ++N;
    for (size_t K = N; K >= 1; --K)
      if (MatchesDigitPattern(Text.substr(K), Pattern.substr(1))) return true;
    return false;
  }
  if (Text.empty()) return false;
  const bool Same = Pattern.front() == '#' ? IsDigit(Text.front()) : Pattern.front() == Text.front();
  return Same && MatchesDigitPattern(Text.substr(1), Pattern.substr(1));
}

}  // namespace telvo::testing
