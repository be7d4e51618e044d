#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "notewell/AutoReplace.h"
#include "testsupport/TestSupport.h"

using namespace telvo::notewell;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {
using TEntries = std::vector<TAutoReplaceList::TEntry>;
}

TEST(NotewellAutoReplace, BuiltInListUntilAFileReplacesIt) {
  TAutoReplaceList List;
  EXPECT_EQ(List.Entries(), (TEntries{{"ad", "add"}, {"thsi", "this"}, {"gte", "get"}}));

  TTempFolder Dir("notewell-ari");
  const std::string Name = Dir / "Notewell.ari";
  // LF or CR LF; a line without "=" or with nothing before it is skipped; the replacement is all
  // after the first "="; a second entry for the same abbreviation is dropped.
  WriteTextFile(Name, "teh=the\r\nno equals\r\n=x\nrt=a=b\r\nteh=ten\r\n");
  std::string Error;
  ASSERT_TRUE(List.LoadFromFile(Name, Error)) << Error;
  EXPECT_EQ(List.Entries(), (TEntries{{"teh", "the"}, {"rt", "a=b"}}));
  EXPECT_EQ(List.Replacement("teh"), "the");
  EXPECT_EQ(List.Replacement("Teh"), std::nullopt);
  EXPECT_EQ(List.Replacement("ad"), std::nullopt);

  // Saved and read back; an empty file is an empty list, not the built-in one.
  ASSERT_TRUE(List.SaveToFile(Name, Error)) << Error;
  EXPECT_EQ(ReadTextFile(Name), "teh=the\r\nrt=a=b\r\n");
  WriteTextFile(Name, "");
  ASSERT_TRUE(List.LoadFromFile(Name, Error));
  EXPECT_TRUE(List.Entries().empty());

  // A file that cannot be read leaves the list as it is.
  List.SetText("a=b");
  EXPECT_FALSE(List.LoadFromFile(Dir / "missing.ari", Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_EQ(List.Entries(), (TEntries{{"a", "b"}}));
  // A folder in the file's place keeps the list and reports the failed save.
  std::filesystem::create_directory(Dir / "folder.ari");
  EXPECT_FALSE(List.SaveToFile(Dir / "folder.ari", Error));
}

TEST(NotewellAutoReplace, ReplacesTheWordBeforeTheSeparator) {
  const TAutoReplaceList List;
  struct TCase {
    const char* Line;  // the line up to the typed separator
    bool Replaced;
    std::size_t Start, Length;
    const char* Text;
  };
  const TCase Cases[] = {
      {"thsi", true, 0, 4, "this"},
      {"Pt 1 gte", true, 5, 3, "get"},
      {"x;ad", true, 2, 2, "add"},
      {"\tad", true, 1, 2, "add"},
      {"bad", false, 0, 0, ""},      // "ad" inside a longer word
      {"ad_", false, 0, 0, ""},      // the underscore belongs to the word
      {"ad ", false, 0, 0, ""},      // the word ended before: nothing behind it now
      {"", false, 0, 0, ""},
      {"\xC3\xA5" "ad", false, 0, 0, ""},  // a letter beyond ASCII is part of the word
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    const auto R = AutoReplacementBefore(List, C.Line);
    ASSERT_EQ(R.has_value(), C.Replaced);
    if (!R) continue;
    EXPECT_EQ(R->Start, C.Start);
    EXPECT_EQ(R->Length, C.Length);
    EXPECT_EQ(R->Text, C.Text);
  }
}
