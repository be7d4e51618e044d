#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DiskSpace.h"
#include "platform/FileResolver.h"
#include "platform/NaturalCompare.h"
#include "platform/Trash.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace telvo::platform;

namespace {

using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

int Sign(int V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

}  // namespace

TEST(NaturalCompare, Table) {
  struct TCase {
    const char* A;
    const char* B;
    int Expected;
  };
  const TCase Cases[] = {
      {"Room2", "Room10", -1},
      {"room10", "ROOM2", 1},
      {"Hall.par", "hall.PAR", 0},
      {"a", "a1", -1},
      {"a1b", "a1c", -1},
      {"a9z", "a10a", -1},
      {"x12345678901234567890", "x12345678901234567891", -1},   // beyond 64 bits
      {"x99999999999999999999", "x100000000000000000000", -1},
      {"a1", "a01", -1},  // equal numbers: fewer leading zeros first, never 0
      {"a01", "a1", 1},
      {"a01b", "a1c", -1},  // a later difference outranks the leading zeros
      {"", "", 0},
      {"", "a", -1},
      {"1", "a", -1},  // digits before letters
      {"Äpfel", "äPFEL", 0},
      {"Ölraum 3", "ölraum 20", -1},
      {"Zimmer", "Äpfel", -1},  // non-ASCII letters after ASCII ones
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Sign(CompareNatural(C.A, C.B)), C.Expected) << C.A << " vs " << C.B;
    EXPECT_EQ(Sign(CompareNatural(C.B, C.A)), -C.Expected) << C.B << " vs " << C.A;
  }
  // A broken UTF-8 byte must neither crash nor equal a real character.
  EXPECT_NE(CompareNatural(std::string("a\xC3"), "a\xC3\x83"), 0);
  EXPECT_NE(CompareNatural(std::string("\xFF"), "\xFE"), 0);
}

TEST(NaturalCompare, IgnoringCaseAndMasks) {
  EXPECT_LT(CompareIgnoringCase("Room10", "room2"), 0);  // plain alphabetical
  EXPECT_NE(CompareIgnoringCase("abc", "ABC"), 0);        // fixed order, but not equal
  EXPECT_EQ(CompareIgnoringCase("abc", "abc"), 0);
  EXPECT_TRUE(SameNameIgnoringCase("Straße.WAV", "straße.wav"));
  EXPECT_FALSE(SameNameIgnoringCase("a.wav", "a.wa"));

  struct TCase {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const TCase Cases[] = {
      {"Hall.PAR", "*.par", true},   {"Hall.par", "*.PAR", true},  {"Hall.parx", "*.par", false},
      {"README", "*.*", true},       {"a.b.c", "*.c", true},       {"Room1.par", "Room?.par", true},
      {"Room12.par", "Room?.par", false}, {"Ä.clr", "?.CLR", true}, {"x", "", false},
      {"abcabd", "*abd", true},      {"", "*", true},              {"data.txt", "d*t*t", true},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MatchesMask(C.Name, C.Mask), C.Match) << C.Name << " ~ " << C.Mask;
}

TEST(FileResolver, FindsNamesIgnoringCase) {
  TTempFolder T("telvo-fs");
  WriteTextFile(T / "Rooms/Hall.PAR", "x");
  WriteTextFile(T / "Rooms/Ärger.txt", "x");
  fs::create_directories(T / "Library");

  EXPECT_EQ(ResolveFileName(T / "rooms/HALL.par"), T / "Rooms/Hall.PAR");
  EXPECT_EQ(ResolveFileName(T / "Rooms/Hall.PAR"), T / "Rooms/Hall.PAR");
  EXPECT_EQ(ResolveFileName(T / "ROOMS/äRGER.TXT"), T / "Rooms/Ärger.txt");
  // Backslashes from stored Windows paths work as separators.
  std::string Windows = T / "ROOMS\\hall.par";
  EXPECT_EQ(ResolveFileName(Windows), T / "Rooms/Hall.PAR");
  // A folder name keeps its trailing separator.
  EXPECT_EQ(ResolveFileName(T / "library/"), T / "Library/");
  // Nothing matching: the path comes back as given, separators normalised.
  EXPECT_EQ(ResolveFileName(T / "Rooms\\Missing.par"), T / "Rooms/Missing.par");
  EXPECT_EQ(ResolveFileName(""), "");

  EXPECT_TRUE(FileExistsCI(T / "ROOMS/hall.par"));
  EXPECT_FALSE(FileExistsCI(T / "library"));  // a folder is not a file
  EXPECT_TRUE(DirectoryExistsCI(T / "LIBRARY"));
  EXPECT_FALSE(DirectoryExistsCI(T / "rooms/hall.par"));
  EXPECT_FALSE(FileExistsCI(T / "rooms/other.par"));

  // A new file goes into the existing folder under the name given.
  EXPECT_EQ(ResolveFileNameForWriting(T / "ROOMS/New.par"), T / "Rooms/New.par");
  EXPECT_EQ(ResolveFileNameForWriting(T / "rooms/HALL.PAR"), T / "Rooms/Hall.PAR");
  EXPECT_EQ(ResolveFileNameForWriting(T / "Nowhere/New.par"), T / "Nowhere/New.par");
}

TEST(FileResolver, PrefersExactSpellingAndTriesEveryCandidate) {
  TTempFolder T("telvo-fs");
  WriteTextFile(T / "data.txt", "lower");
  WriteTextFile(T / "Data.txt", "mixed");
  EXPECT_EQ(ResolveFileName(T / "data.txt"), T / "data.txt");
  EXPECT_EQ(ResolveFileName(T / "Data.txt"), T / "Data.txt");
  // Several candidates and none exact: the same one every time.
  EXPECT_EQ(ResolveFileName(T / "DATA.TXT"), T / "Data.txt");

  // The first folder that matches by case does not hold the file; the second does.
  fs::create_directories(T / "A");
  WriteTextFile(T / "a/Inner/x.par", "x");
  EXPECT_EQ(ResolveFileName(T / "A/inner/X.PAR"), T / "a/Inner/x.par");
  // Asked for a folder where a file of the same name (other case) also exists.
  WriteTextFile(T / "Set", "x");
  fs::create_directories(T / "SET");
  EXPECT_TRUE(DirectoryExistsCI(T / "set"));
  EXPECT_TRUE(FileExistsCI(T / "set"));
}

TEST(Trash, MovesFileIntoTheUsersTrash) {
  TTempFolder T("telvo-fs");
  fs::create_directories(T / "xdg");
  TEnvScope DataHome("XDG_DATA_HOME", T / "xdg");

  WriteTextFile(T / "Old room.par", "keep me");
  EXPECT_TRUE(MoveToTrash(T / "Old room.par"));
  EXPECT_FALSE(fs::exists(T / "Old room.par"));
  std::ifstream In(T / "xdg/Trash/files/Old room.par");
  std::string Text;
  std::getline(In, Text);
  EXPECT_EQ(Text, "keep me");
  EXPECT_TRUE(fs::exists(T / "xdg/Trash/info/Old room.par.trashinfo"));

  EXPECT_FALSE(MoveToTrash(T / "missing.par"));
  EXPECT_FALSE(MoveToTrash(""));
}

TEST(DiskSpace, AsksTheFileSystemOfTheNearestExistingFolder) {
  TTempFolder T("telvo-fs");
  int64_t Free = -1;
  int64_t Total = -1;
  ASSERT_TRUE(GetFileSystemSpace(T.Path(), Free, Total));
  EXPECT_GT(Total, 0);
  EXPECT_GE(Free, 0);
  EXPECT_LE(Free, Total);

  int64_t Free2 = -1;
  int64_t Total2 = -1;
  ASSERT_TRUE(GetFileSystemSpace(T / "not/yet/made.par", Free2, Total2));
  EXPECT_EQ(Total2, Total);

  const int64_t Block = GetFileSystemBlockSize(T / "not/yet");
  EXPECT_GT(Block, 0);
  EXPECT_EQ(Block & (Block - 1), 0) << "block size " << Block << " is not a power of two";
  EXPECT_EQ(GetFileSystemBlockSize(T.Path()), Block);
}
