#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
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
  // The user's folder is in the documents folder, wherever the program and its data are.
  TEnvScope Install("TELVO_HOME", "/srv/telvo");
  EXPECT_EQ(UserFolder(), Temp.Path() + "/Documents/Telvo/");
  // The user's own choice of documents folder.
  telvo::testing::WriteTextFile(Temp.Path() + "/config/user-dirs.dirs",
                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), Temp.Path() + "/Dokumente");
  EXPECT_EQ(UserFolder(), Temp.Path() + "/Dokumente/Telvo/");
  EXPECT_FALSE(fs::exists(Temp.Path() + "/Dokumente"));
}

TEST(Folders, WritableFolders) {
  TTempFolder Temp("telvo-folders");
  telvo::testing::WriteTextFile(Temp / "file", "x");
  EXPECT_TRUE(FolderIsWritable(Temp.Path()));
  EXPECT_TRUE(FolderIsWritable(Temp.Path() + "/"));
  EXPECT_FALSE(FolderIsWritable(Temp / "file"));
  EXPECT_FALSE(FolderIsWritable(Temp / "missing"));
  EXPECT_FALSE(FolderIsWritable(""));
  EXPECT_FALSE(FolderIsWritable("/proc"));  // no files can be made there, not even by root
  // The test leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Temp.Path()), fs::directory_iterator()), 1);
}

}  // namespace
