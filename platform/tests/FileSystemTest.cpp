#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DiskSpace.h"
#include "platform/FileResolver.h"
#include "platform/NaturalCompare.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;
using namespace telvo::platform;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "telvo-fs-XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
  }
  ~TempFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  std::string operator/(const std::string& Rel) const { return FPath + "/" + Rel; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

void Touch(const std::string& P, const std::string& Text = "x") {
  fs::create_directories(fs::path(P).parent_path());
  std::ofstream(P) << Text;
}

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
  TempFolder T;
  Touch(T / "Rooms/Hall.PAR");
  Touch(T / "Rooms/Ärger.txt");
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
  TempFolder T;
  Touch(T / "data.txt", "lower");
  Touch(T / "Data.txt", "mixed");
  EXPECT_EQ(ResolveFileName(T / "data.txt"), T / "data.txt");
  EXPECT_EQ(ResolveFileName(T / "Data.txt"), T / "Data.txt");
  // Several candidates and none exact: the same one every time.
  EXPECT_EQ(ResolveFileName(T / "DATA.TXT"), T / "Data.txt");

  // The first folder that matches by case does not hold the file; the second does.
  fs::create_directories(T / "A");
  Touch(T / "a/Inner/x.par");
  EXPECT_EQ(ResolveFileName(T / "A/inner/X.PAR"), T / "a/Inner/x.par");
  // Asked for a folder where a file of the same name (other case) also exists.
  Touch(T / "Set");
  fs::create_directories(T / "SET");
  EXPECT_TRUE(DirectoryExistsCI(T / "set"));
  EXPECT_TRUE(FileExistsCI(T / "set"));
}

TEST(Trash, MovesFileIntoTheUsersTrash) {
  TempFolder T;
  const char* Old = std::getenv("XDG_DATA_HOME");
  const std::string Saved = Old ? Old : "";
  fs::create_directories(T / "xdg");
  ::setenv("XDG_DATA_HOME", (T / "xdg").c_str(), 1);

  Touch(T / "Old room.par", "keep me");
  EXPECT_TRUE(MoveToTrash(T / "Old room.par"));
  EXPECT_FALSE(fs::exists(T / "Old room.par"));
  std::ifstream In(T / "xdg/Trash/files/Old room.par");
  std::string Text;
  std::getline(In, Text);
  EXPECT_EQ(Text, "keep me");
  EXPECT_TRUE(fs::exists(T / "xdg/Trash/info/Old room.par.trashinfo"));

  EXPECT_FALSE(MoveToTrash(T / "missing.par"));
  EXPECT_FALSE(MoveToTrash(""));

  if (Old)
    ::setenv("XDG_DATA_HOME", Saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(DiskSpace, AsksTheFileSystemOfTheNearestExistingFolder) {
  TempFolder T;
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
