#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace telvo::platform;

namespace {

using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;

TEST(Folders, CommonAppDataFolderFollowsXdgAndIsCreated) {
  TTempFolder Temp("telvo-folders");
  {
    TEnvScope Home("HOME", Temp.Path() + "/home");
    TEnvScope Xdg("XDG_DATA_HOME", Temp.Path() + "/data/");
    EXPECT_EQ(CommonAppDataFolder(), Temp.Path() + "/data/Telvo");
    EXPECT_TRUE(fs::is_directory(Temp.Path() + "/data/Telvo"));
  }
  // Unset, or not an absolute path: the XDG default below the home folder.
  for (std::optional<std::string> Value :
       {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
    TEnvScope Home("HOME", Temp.Path() + "/home");
    TEnvScope Xdg("XDG_DATA_HOME", Value);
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
    TEnvScope Home("TELVO_HOME", std::nullopt);
    EXPECT_EQ(InstallFolder(), Expected);
  }
  {
    TEnvScope Home("TELVO_HOME", "");
    EXPECT_EQ(InstallFolder(), Expected);
  }
  {
    TEnvScope Home("TELVO_HOME", "/srv/telvo");
    EXPECT_EQ(InstallFolder(), "/srv/telvo/");
  }
  {
    // Relative: against the folder the program started in, not the current one.
    const fs::path Start = fs::current_path();
    TTempFolder Elsewhere("telvo-folders");
    fs::current_path(Elsewhere.Path());
    TEnvScope Home("TELVO_HOME", "data/../telvo");
    const std::string Got = InstallFolder();
    fs::current_path(Start);
    EXPECT_EQ(Got, (Start / "telvo").string() + "/");
  }
}

TEST(Folders, HomeAndDocuments) {
  TTempFolder Temp("telvo-folders");
  TEnvScope Home("HOME", Temp.Path());
  TEnvScope Config("XDG_CONFIG_HOME", Temp.Path() + "/config");
  EXPECT_EQ(HomeFolder(), Temp.Path());
  EXPECT_EQ(DocumentsFolder(), Temp.Path() + "/Documents");
}

}  // namespace
