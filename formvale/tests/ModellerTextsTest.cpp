// The caption and the start folder of the project dialogs.

#include "formvale/ModellerTexts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Folders.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

// Checks the texts and paths that the project dialogs get from plain functions, with temporary
// folders in place of the user's own.
TEST(ModellerTextsTest, CaptionNamesTheProject) {
  EXPECT_EQ(CaptionFor(""), "Telvo extrusion modeller version 4.03");
  EXPECT_EQ(CaptionFor("/rooms/Hall.KSX"), "Telvo extrusion modeller version 4.03 - /rooms/Hall.KSX");
}

TEST(ModellerTextsTest, ProjectDialogsStartInTheRoomsFolders) {
  telvo::testing::TTempFolder Home("formvale-home");
  // Both variables point into the temporary folder while the test runs, so the folders created
  // below do not end up in the real home.
  telvo::testing::TEnvScope H("HOME", Home.Path());
  telvo::testing::TEnvScope C("XDG_CONFIG_HOME", Home / ".config");
  EXPECT_EQ(ProjectStartFolder("/plans/a.b/Hall.KSX"), "/plans/a.b");
  // No documents folder: the home folder, not a file named like the missing folder.
  EXPECT_EQ(ProjectStartFolder(""), Home.Path());
  // From here each step creates a folder that is preferred to the one before: documents, then
  // rooms, then rooms/Ksx. The order matters, since a later folder hides the earlier ones.
  std::filesystem::create_directories(platform::DocumentsFolder());
  EXPECT_EQ(ProjectStartFolder(""), platform::DocumentsFolder());
  std::filesystem::create_directories(platform::UserFolder() + "rooms");
  EXPECT_EQ(ProjectStartFolder(""), platform::UserFolder() + "rooms/");
  std::filesystem::create_directories(platform::UserFolder() + "rooms/Ksx");
  EXPECT_EQ(ProjectStartFolder(""), platform::UserFolder() + "rooms/Ksx/");
  EXPECT_EQ(platform::UserFolder(), Home / "Documents/Telvo/");
}

TEST(ModellerTextsTest, TheOpenDialogPreviewsAProjectsJpgPicture) {
  telvo::testing::TTempFolder Dir("formvale-preview");
  // The picture is looked for beside the project under the same name; without one the result is
  // empty.
  EXPECT_EQ(ProjectPreviewPicture(Dir / "Hall.KSX"), "");
  telvo::testing::WriteTextFile(Dir / "Hall.jpg", "x");
  EXPECT_EQ(ProjectPreviewPicture(Dir / "Hall.KSX"), Dir / "Hall.jpg");
  EXPECT_EQ(ProjectPreviewPicture(""), "");
}

}  // namespace
}  // namespace telvo::formvale
