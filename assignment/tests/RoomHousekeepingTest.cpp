/*
 * Exercises copying, archiving, renaming and tidying of room files on real files in a temporary
 * folder. Before a test body runs, the fixture points the set-up folders there and writes a small
 * room, Hall, whose files hold known texts. A test then calls a housekeeping function directly and
 * compares what is on disk with those texts. The shared state is the global SetupStrings and
 * RoomBaseName, which the fixture restores or clears afterwards. Cancelling is tested without
 * threads: the progress callback raises the flag itself, so the stop falls at a known point.
 */
#include "assignment/RoomHousekeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assignment/RoomArchive.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

// Directory iteration has no fixed order, so the names are sorted to make two listings comparable
// with ==. Subfolders are searched but not listed themselves, and an empty folder gives an empty
// list.
std::vector<std::string> FilesBelow(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file()) Names.push_back(fs::relative(E.path(), Folder).string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// googletest builds a new fixture object for each test, so a test may rename, erase or overwrite
// Hall's files without affecting the next one.
class RoomHousekeeping : public ::testing::Test {
 protected:
  // The old SetupStrings is saved before the first folder is changed, and the folders are created
  // before the room files that go into them. RoomBaseName carries no ending, because endings such
  // as .Par are appended to it.
  void SetUp() override {
    SavedStrings = SetupStrings;
    SetupStrings.DirectivityDirectory = Temp / "DirFiles";
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Temp / "HeadAndPhones";
    SetupStrings.DefaultWaveSignalDir = Temp / "WaveSignals";
    for (const char* F : {"DirFiles", "HeadAndPhones", "WaveSignals", "Rooms", "Out", "data"})
      fs::create_directory(Temp / F);
    // The room Hall: geometry, materials, a history slot, a job result, a source result, a
    // measurement and a wave result of job 1.
    for (const auto& [Ending, Text] : HallFiles) WriteTextFile(Temp / ("Rooms/Hall" + Ending), Text);
    RoomBaseName = Temp / "Rooms/Hall";
  }
  void TearDown() override {
    SetupStrings = SavedStrings;
    RoomBaseName.clear();
  }

  // Maps a file ending to its content. The contents all differ, so a file that lands under the
  // wrong ending is noticed when contents are compared. The wave result is 3 << 20 = 3,145,728
  // bytes, so that a cancel can land inside one file rather than between two.
  const std::map<std::string, std::string> HallFiles = {
      {".Par", "geometry"},           {".Mat", "materials"},
      {FileExtOfKind(TFiles::MatHistory, 3), "history"},   {".PcJ", "jobs"},
      {FileExtOfKind(TFiles::Ene, 1), "energy of job 1"},
      {FileExtOfKind(TFiles::QRv, 7), "estimate of source 7"},
      {FileExtOfKind(TFiles::Bin, 0), "cache"},              {FileExtOfKind(TFiles::MeasuredEx, 2), "measured"},
      {FileExtOfKind(TFiles::ConvBinauralWavResult, 1), std::string(3 << 20, 'w')}};

  TSetupStrings SavedStrings;
  testing::TTempFolder Temp{"telvo-housekeeping"};
  // Must stay declared after Temp, whose path it uses: members are built in declaration order and
  // destroyed in reverse.
  testing::TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
  TMessageRecorder::Scope Rec;
};

// Choice 0 is the room files, choice 1 adds results and waves, choice 2 leaves the wave results
// out. With these counts choice 1 shows 1 + 2 + 1 = 4 files and 100 + 2048 + 1024 = 3172 bytes;
// choice 2 shows 1 + 2 = 3 files and 100 + 2048 = 2148 bytes.
TEST_F(RoomHousekeeping, ChoicesCarryTheirKindsCountsAndSizes) {
  TCopyCounts C;
  C.RoomCount = 1;
  C.RoomBytes = 100;
  C.ResultCount = 2;
  C.ResultBytes = 2048;
  C.WaveCount = 1;
  C.WaveBytes = 1024;
  const std::vector<std::string> Texts = CopyChoiceTexts(C);
  ASSERT_EQ(Texts.size(), 3u);
  EXPECT_EQ(Texts[0], "Room files  (1 file - " + FormatByteSize(100) + ")");
  EXPECT_EQ(Texts[1], "Room and result files  (4 files - " + FormatByteSize(3172) + ")");
  EXPECT_EQ(Texts[2], "Room and result files - excluding wave result files  (3 files - " +
                          FormatByteSize(2148) + ")");
  EXPECT_EQ(CopyChoiceBytes(2, C), 100 + 2048 - 1024);

  // Passing true as the second argument takes the cache kind Bin out of the set. In the tests
  // below the archives pass true and the copy passes false.
  EXPECT_TRUE(CopyChoiceKinds(0, false).Contains(TFiles::Bin));
  EXPECT_FALSE(CopyChoiceKinds(0, true).Contains(TFiles::Bin));
  EXPECT_FALSE(CopyChoiceKinds(0, false).Contains(TFiles::RaysAndTransitionOrder));
  EXPECT_FALSE(CopyChoiceKinds(0, false).Contains(TFiles::_3DMatrix));
  EXPECT_TRUE(CopyChoiceKinds(0, false).Contains(TFiles::Targets));
  EXPECT_TRUE(CopyChoiceKinds(1, false).Contains(TFiles::CombSurRoundWavResult));
  EXPECT_TRUE(CopyChoiceKinds(2, false).Contains(TFiles::QRv));
  EXPECT_FALSE(CopyChoiceKinds(2, false).Contains(TFiles::ConvBinauralWavResult));
  EXPECT_FALSE(CopyChoiceKinds(1, false).Contains(TFiles::MSourceActive));
}

// The folder part is resolved, so a link and a ".." step lead to the same room, while in the name
// part only case is ignored. Hall2 guards against a comparison that stops at the end of the
// shorter name.
TEST_F(RoomHousekeeping, SameRoomComparesFoldersThroughLinksAndNamesWithoutCase) {
  fs::create_directory_symlink(Temp / "Rooms", Temp / "Link");
  EXPECT_TRUE(SameRoomBase(Temp / "Rooms/Hall", Temp / "Link/HALL"));
  EXPECT_TRUE(SameRoomBase(Temp / "Rooms/Hall", Temp / "Out/../Rooms/Hall"));
  EXPECT_FALSE(SameRoomBase(Temp / "Rooms/Hall", Temp / "Out/Hall"));
  EXPECT_FALSE(SameRoomBase(Temp / "Rooms/Hall", Temp / "Rooms/Hall2"));
}

// Packs Hall as Hall2, lists the archive, then unpacks it as Copy. The three names differ so that
// a step which keeps the wrong one is caught.
TEST_F(RoomHousekeeping, ArchiveHoldsEveryRoomFileUnderTheNewNameAndUnpacksToTheSameBytes) {
  WriteTextFile(Temp / "HeadAndPhones/Phones.Hph", "phones");
  TRoomArchiveRequest R;
  R.SourceBase = RoomBaseName;
  R.Destination = Temp / "Out/Hall2";
  R.Kinds = CopyChoiceKinds(1, true);
  // Matches the number of the QRv file in HallFiles, which the expected entries below include.
  R.SourceNumbers = {7};
  // Gone.Hph is never created. A missing library file does not fail the archive: the outcome is
  // still Written, and the file is named in Missing with the label given here in front.
  R.Library = {{Temp / "HeadAndPhones/Phones.Hph", ArchiveFolderOfHeadphoneFiles("Hall2"),
                "Phones.Hph", " headphone file: "},
               {Temp / "HeadAndPhones/Gone.Hph", ArchiveFolderOfHeadphoneFiles("Hall2"),
                "Gone.Hph", " headphone file: "}};
  // A file of the user's own beside the archive must survive.
  WriteTextFile(Temp / "Out/Hall2.Zip", "mine");
  std::atomic<bool> Cancel{false};
  int64_t Bytes = 0;
  std::string Missing;
  // The callback receives increments, not a running total. They are summed here and must equal the
  // summed entry sizes below.
  ASSERT_EQ(WriteRoomArchive(R, [&](int64_t B) { Bytes += B; }, Cancel, Missing),
            TArchiveOutcome::Written);
  EXPECT_EQ(Missing, "\n\r headphone file: Gone.Hph in zip archive - file not found!");
  EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.Zip"), "mine");

  TRoomArchiveReader Reader(Temp / "Out/Hall2.TelvoZipArchive");
  std::vector<std::string> Names;
  int64_t Stored = 0;
  for (const TRoomArchiveEntry& E : Reader.Entries()) {
    Names.push_back(E.Name);
    Stored += static_cast<int64_t>(E.Size);
  }
  std::sort(Names.begin(), Names.end());
  // Library files are stored in a folder with a leading slash, room files at the top level under
  // the new name. That makes nine entries: the nine Hall files less the cache, plus Phones.Hph.
  std::vector<std::string> Expected = {"/" + ArchiveFolderOfHeadphoneFiles("Hall2") + "/Phones.Hph"};
  for (const auto& [Ending, Text] : HallFiles)
    if (Ending != FileExtOfKind(TFiles::Bin, 0)) Expected.push_back("Hall2" + Ending);  // the cache stays behind
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Names, Expected);
  EXPECT_EQ(Bytes, Stored);

  // Unpacked by the open command: the same bytes under the target's name, the library file in
  // the set-up's folder.
  fs::remove(Temp / "HeadAndPhones/Phones.Hph");
  std::string Internal;
  ASSERT_EQ(UnpackRoomArchive(Temp / "Out/Hall2.TelvoZipArchive", Temp / "Out/Copy.Par", Internal,
                              {}),
            TUnpackResult::Unpacked);
  // Internal receives the name the archive was made under, not the name it is unpacked to.
  EXPECT_EQ(Internal, "Hall2");
  for (const auto& [Ending, Text] : HallFiles) {
    if (Ending == FileExtOfKind(TFiles::Bin, 0)) continue;
    EXPECT_EQ(ReadTextFile(Temp / ("Out/Copy" + Ending)), Text) << Ending;
  }
  EXPECT_EQ(ReadTextFile(Temp / "HeadAndPhones/Phones.Hph"), "phones");
}

// A cancelled archive must leave the destination folder as it was, both when the flag rises during
// writing and when it is already set at the start.
TEST_F(RoomHousekeeping, CancelledArchiveLeavesNoFileAndKeepsAnOldOne) {
  TRoomArchiveRequest R;
  R.SourceBase = RoomBaseName;
  R.Destination = Temp / "Out/Hall2";
  R.Kinds = CopyChoiceKinds(1, true);
  const std::vector<std::string> Before = FilesBelow(Temp / "Out");
  std::atomic<bool> Cancel{false};
  std::string Missing;
  // Cancelled while the large wave result is being written.
  EXPECT_EQ(WriteRoomArchive(R, [&](int64_t) { Cancel = true; }, Cancel, Missing),
            TArchiveOutcome::Cancelled);
  EXPECT_EQ(FilesBelow(Temp / "Out"), Before);

  WriteTextFile(Temp / "Out/Hall2.TelvoZipArchive", "old archive");
  Cancel = true;
  EXPECT_EQ(WriteRoomArchive(R, {}, Cancel, Missing), TArchiveOutcome::Cancelled);
  EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.TelvoZipArchive"), "old archive");
  // A count of one means that no partial archive lies beside the old one.
  EXPECT_EQ(FilesBelow(Temp / "Out").size(), 1u);
}

TEST_F(RoomHousekeeping, CopyReadsItsOwnSourceAndStopsInsideALargeFile) {
  const std::string Source = RoomBaseName;
  RoomBaseName = Temp / "Rooms/Other";  // a room opened meanwhile does not change the copy
  std::atomic<bool> Cancel{false};
  std::vector<int64_t> Reports;
  CopyRoomFiles(CopyChoiceKinds(1, false), Source, Temp / "Out/Hall2",
                [&](int64_t V) { Reports.push_back(V); }, Cancel);
  ASSERT_FALSE(Reports.empty());
  // The finish value has to come last; a listener waiting for it would otherwise stop early or
  // miss the end.
  EXPECT_EQ(Reports.back(), CopyProgressFinished);
  EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.Mat"), "materials");
  EXPECT_EQ(ReadTextFile(Temp / ("Out/Hall2" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1))),
            HallFiles.at(FileExtOfKind(TFiles::ConvBinauralWavResult, 1)));

  // A cancel during the large file: it is not left half-written.
  fs::remove_all(Temp / "Out");
  fs::create_directory(Temp / "Out");
  Reports.clear();
  std::atomic<bool> Late{false};
  std::atomic<int> Chunks{0};
  const std::string Big = Temp / ("Rooms/Hall" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1));
  EXPECT_EQ(CopyFileCancellable(Big, Temp / "Out/Big", Late,
                                [&](int64_t) {
                                  // Raises the flag at the first report only. A final count of 1
                                  // then shows that no further chunk was reported after the
                                  // cancel, and the empty folder shows that the begun target did
                                  // not stay.
                                  if (++Chunks == 1) Late = true;
                                }),
            TCopyOutcome::Cancelled);
  EXPECT_EQ(Chunks.load(), 1);
  EXPECT_TRUE(FilesBelow(Temp / "Out").empty());
}

// Taken.par has a lower-case ending, yet the room must still be found. A refusal returns the full
// wanted base in N and leaves the files and RoomBaseName alone.
TEST_F(RoomHousekeeping, RenameRefusesAnExistingRoomAndMovesEverythingOtherwise) {
  WriteTextFile(Temp / "Rooms/Taken.par", "other room");
  std::string N;
  EXPECT_EQ(RenameRoom("Taken", N), TRenameOutcome::Exists);
  EXPECT_EQ(N, Temp / "Rooms/Taken");
  EXPECT_EQ(RenameExistsText(N), "Can't rename room name to " + N + " file already exists.");
  EXPECT_TRUE(fs::exists(Temp / "Rooms/Hall.Par"));
  EXPECT_EQ(RoomBaseName, Temp / "Rooms/Hall");

  EXPECT_EQ(RenameRoom("", N), TRenameOutcome::Empty);
  // The typed .Par is dropped; otherwise endings would be appended to Auditorium.Par. The loop
  // below includes the cache, so that file has to move as well.
  EXPECT_EQ(RenameRoom("Auditorium.Par", N), TRenameOutcome::Renamed);
  EXPECT_EQ(RoomBaseName, Temp / "Rooms/Auditorium");
  for (const auto& [Ending, Text] : HallFiles) {
    EXPECT_EQ(ReadTextFile(Temp / ("Rooms/Auditorium" + Ending)), Text) << Ending;
    EXPECT_FALSE(fs::exists(Temp / ("Rooms/Hall" + Ending))) << Ending;
  }
}

// Two rooms count here, Hall with .Par and Sub/Small with .Sur. Two others must be passed over:
// Far, which lies behind a link, and Lower, whose ending is .par.
TEST_F(RoomHousekeeping, TidyErasesTheChosenKindsOfEveryRoomAndFollowsNoLinks) {
  const std::string His = FileExtOfKind(TFiles::His, 1);
  WriteTextFile(Temp / "Rooms/Sub/Small.Sur", "geometry");
  WriteTextFile(Temp / ("Rooms/Sub/Small" + His), "histogram");
  WriteTextFile(Temp / "Rooms/Sub/Small.h12", "old");
  WriteTextFile(Temp / "Rooms/Sub/Small.BinaryEx2", "old");
  WriteTextFile(Temp / "Rooms/Sub/Small.Bak", "backup");
  WriteTextFile(Temp / ("Rooms/Hall" + His), "histogram");
  // Outside the chosen tree, reached only through a link: untouched.
  WriteTextFile(Temp / "Elsewhere/Far.Par", "geometry");
  WriteTextFile(Temp / ("Elsewhere/Far" + His), "histogram");
  fs::create_directory_symlink(Temp / "Elsewhere", Temp / "Rooms/Link");
  // Not a room: the ending must be spelled ".Par".
  WriteTextFile(Temp / "Rooms/Lower.par", "geometry");
  WriteTextFile(Temp / ("Rooms/Lower" + His), "histogram");

  EXPECT_EQ(TidyKinds(true, false, false, false), CalculationFileKinds);
  RoomBaseName.clear();
  // The result counts rooms, not files: it is 2, for Hall and Small, although the checks below
  // find five files gone. RoomBaseName is empty before the call and must be empty after it, so the
  // walk may not leave a room set.
  EXPECT_EQ(TidyFolderTree(Temp / "Rooms", TidyKinds(true, false, false, false)), 2);
  EXPECT_TRUE(RoomBaseName.empty());
  EXPECT_FALSE(fs::exists(Temp / ("Rooms/Sub/Small" + His)));
  EXPECT_FALSE(fs::exists(Temp / ("Rooms/Hall" + His)));
  EXPECT_FALSE(fs::exists(Temp / "Rooms/Sub/Small.h12"));
  EXPECT_FALSE(fs::exists(Temp / "Rooms/Sub/Small.BinaryEx2"));
  // A cache always goes.
  EXPECT_FALSE(fs::exists(Temp / ("Rooms/Hall" + FileExtOfKind(TFiles::Bin, 0))));
  EXPECT_TRUE(fs::exists(Temp / "Rooms/Sub/Small.Bak"));
  EXPECT_TRUE(fs::exists(Temp / "Rooms/Hall.Mat"));
  EXPECT_TRUE(fs::exists(Temp / ("Elsewhere/Far" + His)));
  EXPECT_TRUE(fs::exists(Temp / ("Rooms/Lower" + His)));

  // With the calculation flag off, the second and fourth flags together take the backups and the
  // wave results.
  TidyFolderTree(Temp / "Rooms", TidyKinds(false, true, false, true));
  EXPECT_FALSE(fs::exists(Temp / "Rooms/Sub/Small.Bak"));
  EXPECT_FALSE(fs::exists(Temp / ("Rooms/Hall" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1))));
}

}  // namespace
}  // namespace telvo
