/*
 * Checks reading and writing of editor files against real files in a temporary folder. Bytes are
 * written raw, read through ReadEditorFile and compared as UTF-8; saved text is checked at byte
 * level and then read back. The failure cases use folders and missing names to make a read or save
 * fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "notewell/EditorFiles.h"
#include "testsupport/TestSupport.h"

using namespace telvo::notewell;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

TEST(NotewellFiles, ReadsByMarkAndSavesUtf16WithMark) {
  TTempFolder Dir("notewell-files");
  const std::string Name = Dir / "Room.Par";
  // UTF-8 without a mark, and Windows-1252 bytes that are no UTF-8, both arrive intact.
  for (const auto& [Bytes, Expected] :
       {std::pair<std::string, std::string>{"Pt 1 \xC3\xA5 0\r\n", "Pt 1 \xC3\xA5 0\r\n"},
        {"; \xE5\r\n", "; \xC3\xA5\r\n"},
        {"\xEF\xBB\xBFPt", "Pt"}}) {
    WriteTextFile(Name, Bytes);
    std::string Text, Error;
    ASSERT_TRUE(ReadEditorFile(Name, Text, Error)) << Error;
    EXPECT_EQ(Text, Expected);
  }

  std::string Error;
  ASSERT_TRUE(WriteEditorFile(Name, "Pt\t\xC3\xA5\r\n", Error)) << Error;
  // The length 14 is given because the literal holds zero bytes, at which a plain C string would
  // end: 2 bytes of mark plus 6 UTF-16 units of 2 bytes, low byte first.
  EXPECT_EQ(ReadTextFile(Name), std::string("\xFF\xFEP\0t\0\t\0\xE5\0\r\0\n\0", 14));
  std::string Back;
  ASSERT_TRUE(ReadEditorFile(Name, Back, Error));
  EXPECT_EQ(Back, "Pt\t\xC3\xA5\r\n");
  EXPECT_NE(FileAge(Name), NoFileAge);
  EXPECT_EQ(FileAge(Dir / "gone.Par"), NoFileAge);
}

TEST(NotewellFiles, AFailedSaveKeepsTheOldFile) {
  TTempFolder Dir("notewell-files");
  const std::string Name = Dir / "Room.Par";
  WriteTextFile(Name, "old");
  // The temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directory(Name + ".tmp");
  std::string Error;
  EXPECT_FALSE(WriteEditorFile(Name, "new", Error));
  EXPECT_FALSE(Error.empty());
  // The save must fail before it touches the target, so the old content is still whole.
  EXPECT_EQ(ReadTextFile(Name), "old");

  std::string Text;
  EXPECT_FALSE(ReadEditorFile(Dir / "gone.Par", Text, Error));
  // A folder exists but has no text to read, so it must fail just like the missing file above.
  EXPECT_FALSE(ReadEditorFile(Dir.Path(), Text, Error));
}
