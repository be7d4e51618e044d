// The room key and extensions of file names, the statistics room, and the open dialog's preview
// of a room and its results.

#include "assignment/RoomFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::WriteTextFile;

TEST(RoomKey, IsThePathWithoutItsLastExtension) {
  const struct {
    const char* Path;
    const char* Key;
  } Cases[] = {
      {"/rooms/Hall.Par", "/rooms/Hall"},
      {"/rooms/Hall.v2.Par", "/rooms/Hall.v2"},
      {"/rooms/Hall.sur", "/rooms/Hall"},
      {"/rooms/Hall.TelvoZipArchive", "/rooms/Hall"},
      {"/rooms.d/Hall", "/rooms.d/Hall"},
      {"C:\\rooms\\Hall.Par", "C:/rooms/Hall"},
      {"Hall.Par", "Hall"},
      {"", ""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(RoomKeyOfPath(Case.Path), Case.Key) << Case.Path;
}

TEST(RoomNames, ExtensionsAndTheStatisticsRoom) {
  EXPECT_EQ(UpperCaseExtension("/rooms.d/Hall.v2.Par"), ".PAR");
  EXPECT_EQ(UpperCaseExtension("C:\\rooms.d\\Hall"), "");
  EXPECT_EQ(LastExtension("/rooms/Hall.TelvoZipArchive"), ".TelvoZipArchive");

  // The statistics room lives in the user's own data folder, never in the shared temporary one.
  testing::TTempFolder Data;
  testing::TEnvScope Env("XDG_DATA_HOME", Data.Path());
  testing::TEnvScope Temp("TMPDIR", "/tmp");
  const std::string Statistics = StatisticsRoomBaseName();
  EXPECT_EQ(Statistics, Data / "Telvo/Statistics/Statistics");
  EXPECT_TRUE(std::filesystem::is_directory(Data / "Telvo/Statistics"));
  EXPECT_TRUE(IsStatisticsRoom(Statistics));
  EXPECT_FALSE(IsStatisticsRoom(Statistics + "2"));
  EXPECT_FALSE(IsStatisticsRoom("/tmp/Statistics"));
}

class RoomPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { RoomBaseName = "unchanged"; }
  void TearDown() override { RoomBaseName.clear(); }
  // A file of Kind and job Job beside the room Hall, its name written in the case given.
  void Put(TFiles Kind, int Job, bool Upper = false) {
    std::string Name = "Hall" + FileExtOfKind(Kind, Job);
    if (Upper)
      for (char& C : Name) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    WriteTextFile(Dir / Name, "x");
  }
  testing::TTempFolder Dir{"telvo-preview"};
};

TEST_F(RoomPreviewTest, CountsTheResultsOfAllJobsAndFindsTheSnapshot) {
  WriteTextFile(Dir / "Hall.Par", "geometry");
  // Nothing yet: the file name alone, no snapshot.
  TRoomPreview P = RoomPreview(Dir / "Hall.Par", "");
  EXPECT_EQ(P.Caption, "Preview of first room in folder: Hall.Par");
  EXPECT_EQ(P.Snapshot, "");

  Put(TFiles::Ely, 1);
  Put(TFiles::Ely, 1000, true);  // names are compared without case
  Put(TFiles::MPtEx, 7);
  Put(TFiles::ConvBinauralWavResult, 2);
  Put(TFiles::CombSurRoundWavResult, 2);
  Put(TFiles::CombSurRoundWavResult, 3);
  Put(TFiles::SnapShot, 0);
  P = RoomPreview(Dir / "Hall.Par", "");
  EXPECT_EQ(P.Caption,
            "Preview of first room in folder: Hall.Par, Single Point: 2, Multi Point: 1, Waves: 3");
  EXPECT_EQ(P.Snapshot, Dir / ("Hall" + FileExtOfKind(TFiles::SnapShot, 0)));

  // A file that is not there: the dialog's own file name is previewed.
  Put(TFiles::GrdEx, 4);
  P = RoomPreview(Dir / "Missing.Par", Dir / "Hall.Sur");
  EXPECT_EQ(P.Caption, "Assign room: Hall.Par, Single Point: 2, Multi Point: 1, Grids: 1, Waves: 3");
  // No room at all: nothing to say.
  P = RoomPreview(Dir / "Missing.Par", Dir / "Other.Par");
  EXPECT_EQ(P.Caption, "");
  EXPECT_EQ(P.Snapshot, "");
  EXPECT_EQ(RoomBaseName, "unchanged");
}

}  // namespace
}  // namespace telvo
