#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace telvo::platform;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "telvo-folders-XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
  }
  ~TempFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class EnvScope {
 public:
  EnvScope(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  ~EnvScope() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(Folders, CommonAppDataFolderFollowsXdgAndIsCreated) {
  TempFolder Temp;
  {
    EnvScope Home("HOME", Temp.Path() + "/home");
    EnvScope Xdg("XDG_DATA_HOME", Temp.Path() + "/data/");
    EXPECT_EQ(CommonAppDataFolder(), Temp.Path() + "/data/Telvo");
    EXPECT_TRUE(fs::is_directory(Temp.Path() + "/data/Telvo"));
  }
  // Unset, or not an absolute path: the XDG default below the home folder.
  for (std::optional<std::string> Value :
       {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
    EnvScope Home("HOME", Temp.Path() + "/home");
    EnvScope Xdg("XDG_DATA_HOME", Value);
    EXPECT_EQ(CommonAppDataFolder(), Temp.Path() + "/home/.local/share/Telvo");
    EXPECT_TRUE(fs::is_directory(Temp.Path() + "/home/.local/share/Telvo"));
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST(Folders, ProgramAndInstallFolders) {
  const std::string Expected = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ProgramFolder(), Expected);
  // A test program is not installed: its data lies beside it.
  EXPECT_EQ(ProgramDataFolder(), Expected);
  {
    EnvScope Home("TELVO_HOME", std::nullopt);
    EXPECT_EQ(InstallFolder(), Expected);
  }
  {
    EnvScope Home("TELVO_HOME", "");
    EXPECT_EQ(InstallFolder(), Expected);
  }
  {
    EnvScope Home("TELVO_HOME", "/srv/telvo");
    EXPECT_EQ(InstallFolder(), "/srv/telvo/");
  }
}

TEST(Folders, HomeAndDocuments) {
  TempFolder Temp;
  EnvScope Home("HOME", Temp.Path());
  EnvScope Config("XDG_CONFIG_HOME", Temp.Path() + "/config");
  EXPECT_EQ(HomeFolder(), Temp.Path());
  EXPECT_EQ(DocumentsFolder(), Temp.Path() + "/Documents");
}

}  // namespace
