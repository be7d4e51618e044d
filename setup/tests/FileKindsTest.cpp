/*
 * Checks the files that belong to a room: their names, and finding, erasing, renaming, copying,
 * counting and cleaning them, along with the material history, SHA-1 digests, format tags, file
 * dates and folder names. A file's path is the global RoomBaseName followed by an ending made from
 * a kind and sometimes a number, so the tests on room files set that global before they call
 * anything. The bulk operations take a set of kinds and pick the matching files of the room, and
 * most tests compare the folder's contents afterwards. The fixture gives a test its own folder and
 * puts back the base name and the handlers.
 */
#include "setup/FileKinds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/FileHelpers.h"
#include "core/ProgramVersion.h"
#include "core/Stream.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace telvo;

namespace {

using telvo::testing::ReadTextFile;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

// The names in a folder, for comparing whole sets of room files.
std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> Out;
  for (const auto& E : fs::directory_iterator(Folder))
    if (!E.is_directory()) Out.push_back(E.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before lists are compared.
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Each test works on a room of its own and leaves the globals as it found them.
class FileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { FSavedBase = RoomBaseName; }
  void TearDown() override {
    RoomBaseName = FSavedBase;
    // The handlers are global and refer to local variables of a test body, so they are removed
    // before another test runs.
    SetJobFilesErasedHandler(nullptr);
    SetRoomFilesEraser(nullptr);
  }
  TTempFolder T{"telvo-kinds"};

 private:
  std::string FSavedBase;
};

// A room with files of every sort the bulk operations treat differently; the contents tell
// the files apart.
const std::map<std::string, std::string> HallFiles = {
    {"Hall.Par", "geometry"},
    {"Hall.Mat", "materials"},
    {"Hall.Bak", "backup of geometry"},
    {"Hall.Targets", "targets"},
    {"Hall.MatHistory01", "history 1"},
    {"Hall.MatHistory10", "history 10"},
    {"Hall.MatHistoryList", "1\tfirst\r\n10\ttenth\r\n"},
    {"Hall.Measured05", "old measurement"},
    {"Hall.MeasuredEx1000", "not a room file: wrong number text"},
    {"Hall.MeasuredEx01000", "measurement 1000"},
    {"Hall.Est02", "estimate of source 2"},
    {"Hall.Ene07", "energy of job 7"},
    {"Hall.QRv03", "not a room file"},
    {"Hall.Quick03", "quick estimate"},
    {"Hall.QuickBackup03", "quick backup"},
    {"Hall.LocalSouDir02", "directivity"},
    {"Hall.MSourceActive04", "active sources"},
    {"Hall.ConvAural03.Wav", "convolution"},
    {"Hall.MixAural50.Wav", "mix"},
    {"Hall.J05Left.Sim", "left"},
    {"Hall.RaysAndTransitionOrder", "rays"},
};

void MakeHall(const TTempFolder& T) {
  // Hallway.Par begins with the same letters as the room but has no dot after them, which catches
  // a match on the bare prefix.
  for (const auto& [Name, Text] : HallFiles) WriteTextFile(T / Name, Text);
  WriteTextFile(T / "Hallway.Par", "another room");
}

}  // namespace

TEST(FileKinds, EndingsOfKindsAndNumbers) {
  struct TCase {
    TFiles Kind;
    int Number;
    const char* Ending;
  };
  // Numbers are padded to two digits and longer ones are written as they are, up to 999; from 1000
  // on they get five digits, so 1000 gives 01000. In the simulation and wave names the number
  // stands inside the ending, not at its end. The ending need not resemble the name of the kind:
  // QRv gives .Quick03.
  const TCase Cases[] = {
      {TFiles::Ene, 7, ".Ene07"},
      {TFiles::Ene, 99, ".Ene99"},
      {TFiles::Ene, 123, ".Ene123"},
      {TFiles::Ene, 999, ".Ene999"},
      {TFiles::Ene, 1000, ".Ene01000"},
      {TFiles::ConvBinauralWavResult, 3, ".ConvAural03.Wav"},
      {TFiles::CombSurRoundWavResult, 50, ".MixSurRoundAural50.Wav"},
      {TFiles::LeftSim, 5, ".J05Left.Sim"},
      {TFiles::LeftSim, 123, ".J123Left.Sim"},
      {TFiles::RightSim, 1, ".J01Right.Sim"},
      {TFiles::WavBRIR, 12, ".J12.Wav"},
      {TFiles::BFormat, 2, ".BFormat02.Wav"},
      {TFiles::MatHistory, 10, ".MatHistory10"},
      {TFiles::MeasuredEx, 1000, ".MeasuredEx01000"},
      {TFiles::QRv, 3, ".Quick03"},
      {TFiles::QRvBackUp, 3, ".QuickBackup03"},
      {TFiles::Ill, 4, ".ReflCov04"},
      {TFiles::GrdOld, 8, ".G08"},
      {TFiles::MPtOld, 8, ".M08"},
      {TFiles::ParOld, 8, ".P08"},
      {TFiles::Dns, 8, ".Density08"},
      // Kinds without a number ignore it.
      {TFiles::Sur, 5, ".Sur"},
      {TFiles::Parametric, 0, ".Par"},
      {TFiles::Bin, 0, ".BinaryEx4"},
      {TFiles::MBk, 0, ".Mbk"},
      {TFiles::SnapShot, 0, ".JPG"},
      {TFiles::PcEnergy, 0, ".PcE"},
      {TFiles::_3DMatrix, 7, ".3DMatrix"},
      {TFiles::Targets, 0, ".Targets"},
      {TFiles::Unused10, 0, ""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(FileExtOfKind(C.Kind, C.Number), C.Ending)
        << "kind " << static_cast<int>(C.Kind) << " number " << C.Number;

  // This test does not use the fixture, so it saves and restores the base name itself.
  const std::string Saved = RoomBaseName;
  RoomBaseName = "/rooms/Hall";
  EXPECT_EQ(RoomFileNameOfKind(TFiles::LeftSim, 5), "/rooms/Hall.J05Left.Sim");
  RoomBaseName = Saved;
}

TEST(FileKinds, KindSets) {
  // Kind n is bit n % 8 of byte n / 8. Sur is kind 0 and sets bit 0 of byte 0; for Targets, 74 = 9
  // * 8 + 2 gives the value 4 in byte 9.
  SetOfTFiles S{TFiles::Sur, TFiles::Targets};
  EXPECT_EQ(S.Bits[0], 0x01);
  EXPECT_EQ(S.Bits[9], 0x04);  // kind 74: byte 9, bit 2
  EXPECT_TRUE(S.Contains(TFiles::Targets));
  EXPECT_FALSE(S.Contains(TFiles::Bak));
  // The set of all kinds leaves this one out on purpose of the check: copying or erasing with
  // AllFileKinds does not touch such a file, while renaming does move it.
  EXPECT_FALSE(AllFileKinds.Contains(TFiles::RaysAndTransitionOrder));
  EXPECT_TRUE(AllFileKinds.Contains(TFiles::Targets));
  EXPECT_TRUE(RoomFileKinds.Contains(TFiles::MeasuredEx));
  EXPECT_FALSE(RoomFileKinds.Contains(TFiles::Bak));
  EXPECT_FALSE(JobFileKinds.Contains(TFiles::MSourceActive));
  EXPECT_TRUE(JobFileKinds.Contains(TFiles::MSource));
}

TEST_F(FileKindsTest, SingleFilesAreFoundIgnoringCase) {
  RoomBaseName = T / "Hall";
  // The program itself would write .Ene05, so this is found only if the search ignores case.
  WriteTextFile(T / "Hall.ENE05", "12345");
  EXPECT_TRUE(FileOfKindExists(TFiles::Ene, 5));
  EXPECT_EQ(FileSizeOfKind(TFiles::Ene, 5), 5);
  EXPECT_FALSE(FileOfKindExists(TFiles::Ene, 6));
  // A missing file has size 0, so the size alone does not tell it from an empty one.
  EXPECT_EQ(FileSizeOfKind(TFiles::Ene, 6), 0);
}

TEST_F(FileKindsTest, EraseFileOfKindTellsTheWindowsFirst) {
  RoomBaseName = T / "Hall";
  WriteTextFile(T / "Hall.Ene07", "energy");
  std::vector<int> Told;
  // The handler is called once with the number of the job and before the file is removed, so that
  // whoever shows the job can let go of it.
  SetJobFilesErasedHandler([&](int Number) {
    Told.push_back(Number);
    EXPECT_TRUE(fs::exists(T / "Hall.Ene07"));  // still there while windows let go of it
  });
  EXPECT_TRUE(EraseFileOfKind(TFiles::Ene, 7));
  EXPECT_FALSE(fs::exists(T / "Hall.Ene07"));
  EXPECT_EQ(Told, std::vector<int>{7});
  // Nothing to erase: done, and nobody is disturbed.
  EXPECT_TRUE(EraseFileOfKind(TFiles::Ene, 7));
  EXPECT_EQ(Told.size(), 1u);
}

TEST_F(FileKindsTest, RenameMovesEveryFileOfTheRoom) {
  MakeHall(T);
  // Job 8 is spelt differently from what the program writes, and the rename is expected to correct
  // the spelling as well.
  WriteTextFile(T / "Hall.ENE08", "energy of job 8, other spelling");
  RoomBaseName = T / "Hall";
  RenameRoomFiles(T / "Atrium");

  EXPECT_EQ(RoomBaseName, T / "Atrium");
  for (const auto& [Name, Text] : HallFiles) {
    // These two only look like room files: the number 1000 would be written 01000, and QRv is not
    // the ending its kind uses. They must stay where they are.
    if (Name == "Hall.MeasuredEx1000" || Name == "Hall.QRv03") continue;
    // Cuts off the four letters of "Hall", so "Hall.Ene07" becomes "Atrium.Ene07".
    const std::string NewName = "Atrium" + Name.substr(4);
    EXPECT_EQ(ReadTextFile(T / NewName), Text) << NewName;
    EXPECT_FALSE(fs::exists(T / Name)) << Name;
  }
  // The history, the targets and the geometry backup go along with the room.
  EXPECT_TRUE(fs::exists(T / "Atrium.MatHistory01"));
  EXPECT_TRUE(fs::exists(T / "Atrium.MatHistory10"));
  EXPECT_TRUE(fs::exists(T / "Atrium.Targets"));
  EXPECT_TRUE(fs::exists(T / "Atrium.Bak"));
  // Written with the program's spelling.
  EXPECT_EQ(ReadTextFile(T / "Atrium.Ene08"), "energy of job 8, other spelling");
  // Files that are not the room's stay.
  EXPECT_TRUE(fs::exists(T / "Hall.MeasuredEx1000"));
  EXPECT_TRUE(fs::exists(T / "Hall.QRv03"));
  EXPECT_TRUE(fs::exists(T / "Hallway.Par"));
}

TEST_F(FileKindsTest, RenameKeepsAFileWhoseNewNameIsTaken) {
  WriteTextFile(T / "Hall.Par", "geometry");
  WriteTextFile(T / "Hall.Ene01", "new result");
  WriteTextFile(T / "Atrium.Ene01", "left over");
  RoomBaseName = T / "Hall";
  RenameRoomFiles(T / "Atrium");
  EXPECT_EQ(ReadTextFile(T / "Atrium.Par"), "geometry");
  // A file already in place is never overwritten: the new result keeps its old name, and the
  // geometry is still moved.
  EXPECT_EQ(ReadTextFile(T / "Atrium.Ene01"), "left over");
  EXPECT_EQ(ReadTextFile(T / "Hall.Ene01"), "new result");
}

TEST_F(FileKindsTest, CopyTakesTheChosenKindsAsASet) {
  MakeHall(T);
  fs::create_directory(T / "copy");
  RoomBaseName = T / "Hall";

  // The copy window's "Room files": kinds 0, 1, 3 to 30, 33, 34 and 74.
  SetOfTFiles RoomOnly = SetOfTFiles::Range(TFiles::Sur, TFiles::Afx) + SetOfTFiles{TFiles::MeasuredOld, TFiles::MeasuredEx, TFiles::Targets};
  // The range from Sur to Afx takes in the geometry backup, kind 2, which the window's choice
  // leaves out.
  RoomOnly.Exclude(TFiles::Bak);
  std::vector<int64_t> Reports;
  std::atomic<bool> Cancel{false};
  // The callback gets the size of each copied file and, as the last value, a code that tells how
  // the run ended.
  CopyRoomFiles(RoomOnly, T / "copy/Hall2", [&](int64_t V) { Reports.push_back(V); }, Cancel);

  // Listed in the sorted order that Names returns. Results, backups and the two names with wrong
  // endings are absent.
  const std::vector<std::string> Want = {"Hall2.Mat",          "Hall2.MatHistory01",
                                         "Hall2.MatHistory10", "Hall2.MatHistoryList",
                                         "Hall2.Measured05",   "Hall2.MeasuredEx01000",
                                         "Hall2.Par",          "Hall2.Targets"};
  EXPECT_EQ(Names(T / "copy"), Want);
  for (const std::string& Name : Want)
    EXPECT_EQ(ReadTextFile(T / ("copy/" + Name)), HallFiles.at("Hall" + Name.substr(5))) << Name;
  // Stops here if nothing was reported, since back() on an empty vector is undefined.
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back(), CopyProgressFinished);
  int64_t Sum = 0;
  // The last report is a code and not a size, so it stays out of the sum. Writing I + 1 on the
  // left also avoids an underflow if there are no reports.
  for (size_t I = 0; I + 1 < Reports.size(); ++I) Sum += Reports[I];
  int64_t RoomBytes = 0, ResultBytes = 0, CalcBytes = 0;
  int32_t RoomCount = 0, ResultCount = 0, CalcCount = 0;
  // For room files the bytes come before the count, for the other two classes the count comes
  // first.
  CountRoomFiles(RoomOnly, RoomBytes, RoomCount, ResultCount, ResultBytes, CalcCount, CalcBytes);
  EXPECT_EQ(Sum, RoomBytes);  // the progress bar reaches its end
  EXPECT_EQ(Reports.size() - 1, static_cast<size_t>(RoomCount));

  // Everything: the results and the no-class files come along too.
  fs::remove_all(T / "copy");
  // Starts from an empty folder, because a copy does not replace a file that is already there.
  fs::create_directory(T / "copy");
  Reports.clear();
  CopyRoomFiles(AllFileKinds, T / "copy/Hall2", [&](int64_t V) { Reports.push_back(V); }, Cancel);
  EXPECT_EQ(Reports.back(), CopyProgressFinished);
  for (const char* Name : {"Hall2.Bak", "Hall2.Ene07", "Hall2.Quick03", "Hall2.QuickBackup03",
                           "Hall2.LocalSouDir02", "Hall2.MSourceActive04",
                           "Hall2.ConvAural03.Wav", "Hall2.MixAural50.Wav", "Hall2.J05Left.Sim"})
    EXPECT_TRUE(fs::exists(T / (std::string("copy/") + Name))) << Name;
  EXPECT_FALSE(fs::exists(T / "copy/Hall2.RaysAndTransitionOrder"));
  // The count covers every file copied but the wave outputs, which the copy window counts from
  // the auralisation lists.
  Sum = 0;
  for (size_t I = 0; I + 1 < Reports.size(); ++I) Sum += Reports[I];
  CountRoomFiles(AllFileKinds, RoomBytes, RoomCount, ResultCount, ResultBytes, CalcCount,
                 CalcBytes);
  // The two wave files hold 11 and 3 bytes, so 14 bytes are copied that CountRoomFiles does not
  // include.
  const int64_t WaveBytes = static_cast<int64_t>(HallFiles.at("Hall.ConvAural03.Wav").size() +
                                                 HallFiles.at("Hall.MixAural50.Wav").size());
  EXPECT_EQ(Sum, RoomBytes + ResultBytes + CalcBytes + WaveBytes);
  // The 2 stands for those two wave files; each of them brings a report of its own.
  EXPECT_EQ(Reports.size() - 1, static_cast<size_t>(RoomCount + ResultCount + CalcCount + 2));
  // The source room is untouched.
  EXPECT_EQ(RoomBaseName, T / "Hall");
  EXPECT_TRUE(fs::exists(T / "Hall.Par"));
}

TEST_F(FileKindsTest, CopyStopsOnCancelAndOnFailure) {
  WriteTextFile(T / "Hall.Par", "geometry");
  WriteTextFile(T / "Hall.Mat", "materials");
  WriteTextFile(T / "Hall.MeasuredEx01", "measurement");
  RoomBaseName = T / "Hall";
  std::vector<int64_t> Reports;
  auto Record = [&](int64_t V) { Reports.push_back(V); };

  // Cancelled: the cancel is seen before the next file, then -2.
  std::atomic<bool> Cancel{false};
  CopyRoomFiles({TFiles::Parametric, TFiles::Mat}, T / "A",
                [&](int64_t V) {
                  // The cancel is set while the first file is being reported. That file is
                  // complete, so its 8 bytes and its copy remain, and the second file is not
                  // begun.
                  Record(V);
                  Cancel = true;
                },
                Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{8, CopyProgressCancelled}));
  EXPECT_TRUE(fs::exists(T / "A.Par"));
  EXPECT_FALSE(fs::exists(T / "A.Mat"));
  Reports.clear();
  // Cancel is still set from the run before, so this one ends before its first file.
  CopyRoomFiles({TFiles::Parametric, TFiles::Mat}, T / "A2", Record, Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{CopyProgressCancelled}));
  EXPECT_FALSE(fs::exists(T / "A2.Par"));

  // A measurement that will not copy is skipped; a room file that will not copy ends the run.
  Cancel = false;
  Reports.clear();
  // A name already taken makes the copy of this file fail. For a measurement the run goes on and
  // nothing is reported for it, so only the 8 bytes of the geometry appear.
  WriteTextFile(T / "B.MeasuredEx01", "in the way");
  CopyRoomFiles({TFiles::Parametric, TFiles::MeasuredEx}, T / "B", Record, Cancel);
  EXPECT_EQ(Reports, (std::vector<int64_t>{8, CopyProgressFinished}));
  Reports.clear();
  WriteTextFile(T / "C.Par", "in the way");
  CopyRoomFiles({TFiles::Parametric, TFiles::Mat}, T / "C", Record, Cancel);
  // The geometry is a file the room cannot do without, so its failure ends the run at once and the
  // materials are not copied.
  EXPECT_EQ(Reports, (std::vector<int64_t>{CopyProgressFailed}));
  EXPECT_FALSE(fs::exists(T / "C.Mat"));
}

TEST_F(FileKindsTest, CountSortsFilesIntoClasses) {
  MakeHall(T);
  RoomBaseName = T / "Hall";
  // Starting from -1 shows that the totals are set by the call and not added to what the variables
  // held.
  int64_t RoomBytes = -1, ResultBytes = -1, CalcBytes = -1;
  int32_t RoomCount = -1, ResultCount = -1, CalcCount = -1;
  CountRoomFiles(AllFileKinds, RoomBytes, RoomCount, ResultCount, ResultBytes, CalcCount,
                 CalcBytes);
  // Looks up the text the file was made from; at() throws on a misspelt name, so a typing error
  // cannot pass as size 0.
  auto Size = [](const char* Name) { return static_cast<int64_t>(HallFiles.at(Name).size()); };
  // Par, Mat, Targets, the geometry backup, two history files, the history list, two
  // measurements.
  EXPECT_EQ(RoomCount, 9);
  EXPECT_EQ(RoomBytes, Size("Hall.Par") + Size("Hall.Mat") + Size("Hall.Targets") +
                           Size("Hall.Bak") + Size("Hall.MatHistory01") +
                           Size("Hall.MatHistory10") + Size("Hall.MatHistoryList") +
                           Size("Hall.Measured05") + Size("Hall.MeasuredEx01000"));
  // Source results with their backups and active-source lists, and job results; no wave
  // outputs.
  EXPECT_EQ(ResultCount, 6);
  EXPECT_EQ(ResultBytes, Size("Hall.Est02") + Size("Hall.Ene07") + Size("Hall.Quick03") +
                             Size("Hall.QuickBackup03") + Size("Hall.MSourceActive04") +
                             Size("Hall.J05Left.Sim"));
  // Of the files in this room, only the directivity file falls into the third class.
  EXPECT_EQ(CalcCount, 1);
  EXPECT_EQ(CalcBytes, Size("Hall.LocalSouDir02"));

  // Rays and transition orders count as a room file.
  CountRoomFiles({TFiles::RaysAndTransitionOrder}, RoomBytes, RoomCount, ResultCount,
                 ResultBytes, CalcCount, CalcBytes);
  EXPECT_EQ(RoomCount, 1);
  EXPECT_EQ(CalcCount, 0);
  EXPECT_EQ(ResultCount, 0);
}

TEST_F(FileKindsTest, EraseTakesOnlyTheChosenKinds) {
  MakeHall(T);
  // Erasing must find other spellings too, as finding a single file does.
  WriteTextFile(T / "Hall.QUICKBACKUP04", "other spelling");
  RoomBaseName = T / "Hall";
  // The tidy command's backup files.
  EraseRoomFiles({TFiles::Bak, TFiles::MBk, TFiles::QRvBackUp});
  EXPECT_FALSE(fs::exists(T / "Hall.Bak"));
  EXPECT_FALSE(fs::exists(T / "Hall.QuickBackup03"));
  EXPECT_FALSE(fs::exists(T / "Hall.QUICKBACKUP04"));
  EXPECT_TRUE(fs::exists(T / "Hall.Quick03"));
  EXPECT_TRUE(fs::exists(T / "Hall.Par"));

  // A file marked read-only must be erased all the same.
  fs::permissions(T / "Hall.Ene07", fs::perms::owner_read);
  EraseRoomFiles({TFiles::Ene, TFiles::MatHistory, TFiles::LocalSouDir});
  EXPECT_FALSE(fs::exists(T / "Hall.Ene07"));
  EXPECT_FALSE(fs::exists(T / "Hall.MatHistory01"));
  EXPECT_FALSE(fs::exists(T / "Hall.MatHistory10"));
  EXPECT_FALSE(fs::exists(T / "Hall.LocalSouDir02"));
  // The list of the history is a kind of its own, so erasing the history copies leaves it behind.
  EXPECT_TRUE(fs::exists(T / "Hall.MatHistoryList"));
  EXPECT_TRUE(fs::exists(T / "Hall.J05Left.Sim"));
}

TEST_F(FileKindsTest, EraseOfTheWholeRoomSendsTheUsersFilesToTheTrash) {
  fs::create_directories(T / "xdg");
  TEnvScope DataHome("XDG_DATA_HOME", T / "xdg");
  // The home folder is redirected as well, so that nothing here can reach the trash of the person
  // running the tests.
  TEnvScope Home("HOME", T.Path());

  fs::create_directory(T / "room");
  // Each file holds its own name as text, so a file found in the trash can be recognised by its
  // contents.
  for (const char* Name : {"Hall.Par", "Hall.BinaryEx4", "Hall.Mat", "Hall.MatHistory03",
                           "Hall.Targets", "Hall.Bak", "Hall.MeasuredEx02", "Hall.Measured02",
                           "Hall.Ene07", "Hall.RaysAndTransitionOrder"})
    WriteTextFile(T / (std::string("room/") + Name), Name);
  RoomBaseName = T / "room/Hall";
  EraseRoomFiles(AllFileKinds);

  // Rays and transition orders are not part of AllFileKinds and therefore survive.
  EXPECT_EQ(Names(T / "room"), std::vector<std::string>{"Hall.RaysAndTransitionOrder"});
  std::vector<std::string> Trashed = Names(T / "xdg/Trash/files");
  // The cache, the job result and the old measurement are missing from this list: they are deleted
  // outright, while these six can still be brought back.
  EXPECT_EQ(Trashed, (std::vector<std::string>{"Hall.Bak", "Hall.Mat", "Hall.MatHistory03",
                                                "Hall.MeasuredEx02", "Hall.Par",
                                                "Hall.Targets"}));
  EXPECT_EQ(ReadTextFile(T / "xdg/Trash/files/Hall.Par"), "Hall.Par");
}

TEST_F(FileKindsTest, CleanErasesCachesAndFilesNeverWritten) {
  WriteTextFile(T / "Hall.Par", "geometry");
  WriteTextFile(T / "Hall.BinaryEx4", "a cache much longer than eight bytes");
  WriteTextFile(T / "Hall.Edges", "edges of the room");
  WriteTextFile(T / "Hall.InteriorExterior", "inside and out");
  // Files of 7 and 8 bytes mark the limit: a result shorter than 8 bytes counts as never written
  // and goes, one of 8 bytes stays. The cache, the edges and the interior file above go whatever
  // their length.
  WriteTextFile(T / "Hall.Ene05", "1234567");
  WriteTextFile(T / "Hall.Ene06", "12345678");
  WriteTextFile(T / "Hall.Notes", "");
  WriteTextFile(T / "Hall.MixAural50.Wav", "");
  WriteTextFile(T / "Hall.Bak", "");  // no class: left alone
  RoomBaseName = T / "Hall";
  CleanRoomFiles();
  EXPECT_EQ(Names(T.Path()), (std::vector<std::string>{"Hall.Bak", "Hall.Ene06", "Hall.Par"}));

  WriteTextFile(T / "Hall.Ely03", "1");
  // The single-file form follows the same limit: 1 byte is erased here, and the 8 bytes of job 6
  // below are kept.
  EraseEmptyFileOfKind(TFiles::Ely, 3);
  EXPECT_FALSE(fs::exists(T / "Hall.Ely03"));
  EraseEmptyFileOfKind(TFiles::Ene, 6);
  EXPECT_TRUE(fs::exists(T / "Hall.Ene06"));
}

TEST_F(FileKindsTest, MaterialHistoryKeepsTenCopies) {
  RoomBaseName = T / "Hall";
  SaveMaterialHistory("no material file yet");
  // With no material file to copy, neither a history slot nor the list is created.
  EXPECT_EQ(Names(T.Path()), std::vector<std::string>{});

  std::vector<std::string> Lines;
  for (int I = 1; I <= 10; ++I) {
    // The material file is rewritten in each round, so every slot ends up with different contents
    // and can be told from the others.
    WriteTextFile(T / "Hall.Mat", "materials " + std::to_string(I));
    SaveMaterialHistory("version " + std::to_string(I));
    Lines.push_back(std::to_string(I) + "\tversion " + std::to_string(I));
  }
  // The list begins with a UTF-8 byte-order mark and has one line for each slot: the number, a
  // tab, the text and CRLF.
  std::string Want = "\xEF\xBB\xBF";
  for (const std::string& L : Lines) Want += L + "\r\n";
  EXPECT_EQ(ReadTextFile(T / "Hall.MatHistoryList"), Want);
  EXPECT_EQ(ReadTextFile(T / "Hall.MatHistory04"), "materials 4");

  // Slot 4 is the oldest; slot 7 has the same date but comes later.
  const auto Now = fs::file_time_type::clock::now();
  for (int I = 1; I <= 10; ++I)
    fs::last_write_time(T / ("Hall" + FileExtOfKind(TFiles::MatHistory, I)),
                        Now - std::chrono::hours(I == 4 || I == 7 ? 48 : 1));
  std::vector<int> Freed;
  // With all ten slots full, room is made through this eraser. It replaces the usual one, so it
  // has to remove the file itself.
  SetRoomFilesEraser([&](const SetOfTFiles& Kinds, int Number) {
    EXPECT_EQ(Kinds, SetOfTFiles{TFiles::MatHistory});
    Freed.push_back(Number);
    fs::remove(RoomFileNameOfKind(TFiles::MatHistory, Number));
  });
  WriteTextFile(T / "Hall.Mat", "materials 11");
  SaveMaterialHistory("version 11");
  // Of the two oldest slots the lower number is freed.
  EXPECT_EQ(Freed, std::vector<int>{4});
  EXPECT_EQ(ReadTextFile(T / "Hall.MatHistory04"), "materials 11");
  // The vector counts from 0, so index 3 is slot 4. Its line is replaced in place and the order of
  // the list does not change.
  Lines[3] = "4\tversion 11";
  Want = "\xEF\xBB\xBF";
  for (const std::string& L : Lines) Want += L + "\r\n";
  EXPECT_EQ(ReadTextFile(T / "Hall.MatHistoryList"), Want);
}

TEST_F(FileKindsTest, MaterialHistoryListFromElsewhere) {
  // A list without a byte-order mark, with LF line ends and other separators after the number.
  RoomBaseName = T / "Hall";
  WriteTextFile(T / "Hall.Mat", "materials");
  // The first line begins with the digit 1 but belongs to 12, so it must not be taken for slot 1.
  // In the second, a no-break space follows the number instead of a tab.
  WriteTextFile(T / "Hall.MatHistoryList", "12 not a slot\n1\xC2\xA0old text\n\nextra\n");
  SaveMaterialHistory("new text");
  // Lines that belong to no slot are kept, the empty one too; only the line ends and the mark are
  // brought into the usual form. The literal is split because a hex escape would otherwise swallow
  // the digits 12.
  EXPECT_EQ(ReadTextFile(T / "Hall.MatHistoryList"),
            "\xEF\xBB\xBF" "12 not a slot\r\n1\tnew text\r\n\r\nextra\r\n");
}

TEST(FileKinds, Sha1OfFiles) {
  TTempFolder T{"telvo-kinds"};
  struct TCase {
    std::string Bytes;
    const char* Digest;
  };
  const TCase Cases[] = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"The quick brown fox jumps over the lazy dog", "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"},
      // Longer than one read buffer.
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const TCase& C : Cases) {
    // The same file is written again for each case, so old contents must be replaced and not added
    // to.
    WriteTextFile(T / "f", C.Bytes);
    EXPECT_EQ(FileSHA1Hex(T / "f"), C.Digest) << C.Bytes.size();
  }
  // A missing file gives an empty text, which differs from the digest of a file without contents.
  EXPECT_EQ(FileSHA1Hex(T / "missing"), "");
}

TEST(FileKinds, KindTags) {
  const std::array<uint8_t, 16> Shared = {142, 8,  206, 228, 77, 13,  170, 73,
                                          172, 31, 92,  196, 97, 214, 203, 230};
  EXPECT_EQ(RoomFileFormatTag, Shared);

  // The first three fields are stored with the low byte first and the last eight bytes as they
  // stand, so 0x8D6C is written as 6C 8D.
  constexpr TGUID Tag{0x45346651, 0x8D6C, 0x4AA1, {0xBA, 0x96, 0x4B, 0x21, 0xA4, 0x3F, 0xE0, 0xAE}};
  const std::vector<uint8_t> Bytes = {0x51, 0x66, 0x34, 0x45, 0x6C, 0x8D, 0xA1, 0x4A,
                                      0xBA, 0x96, 0x4B, 0x21, 0xA4, 0x3F, 0xE0, 0xAE};
  TMemoryStream Written;
  WriteGUIDTag(Written, Tag);
  EXPECT_EQ(Written.Bytes(), Bytes);

  // Tagged file with contents: true, the contents follow.
  std::vector<uint8_t> Tagged = Bytes;
  // One byte after the 16 of the tag is enough to count as contents.
  Tagged.push_back(42);
  TMemoryStream A(Tagged);
  EXPECT_TRUE(ReadGUIDTag(A, Tag));
  EXPECT_EQ(A.Position(), 16);

  // Only the tag: no contents to read, nothing read.
  TMemoryStream B(Bytes);
  EXPECT_FALSE(ReadGUIDTag(B, Tag));
  EXPECT_EQ(B.Position(), 0);

  // Untagged, or one byte off: read from the start in the oldest layout.
  std::vector<uint8_t> Untagged(40, 7);
  TMemoryStream C(Untagged);
  EXPECT_FALSE(ReadGUIDTag(C, Tag));
  EXPECT_EQ(C.Position(), 0);
  // The changed byte lies in the first field, the third field and at the very end, so a comparison
  // of only part of the tag would be noticed.
  for (size_t I : {size_t{0}, size_t{7}, size_t{15}}) {
    std::vector<uint8_t> Off = Tagged;
    Off[I] ^= 1;
    TMemoryStream D(Off);
    EXPECT_FALSE(ReadGUIDTag(D, Tag)) << I;
    // After a mismatch the stream is back at its start, so the caller can read the old layout
    // without seeking.
    EXPECT_EQ(D.Position(), 0);
  }

  // The same on a file.
  TTempFolder T{"telvo-kinds"};
  {
    // The block closes the file before it is opened again for reading.
    TFileStream F(T / "tagged", TFileStream::fmCreate);
    WriteGUIDTag(F, Tag);
    F.WriteValue<int32_t>(5);
  }
  TFileStream F(T / "tagged", TFileStream::fmOpenRead);
  EXPECT_TRUE(ReadGUIDTag(F, Tag));
  EXPECT_EQ(F.ReadValue<int32_t>(), 5);
}

TEST(FileKinds, FileDatesAndUse) {
  TTempFolder T{"telvo-kinds"};
  WriteTextFile(T / "f", "x");
  const auto When = std::chrono::system_clock::now() - std::chrono::hours(30);
  fs::last_write_time(T / "f", fs::file_time_type::clock::from_sys(When));
  // The cast cuts off fractions, so a difference below one second passes.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(FileDateTime(T / "f") - When).count(), 0);
  // A missing file gives the epoch of the clock instead of an error.
  EXPECT_EQ(FileDateTime(T / "missing"), std::chrono::system_clock::time_point{});

  EXPECT_FALSE(FileIsInUse(T / "f"));
  EXPECT_FALSE(FileIsInUse(T / "missing"));
  if (::geteuid() != 0) {  // root opens anything
    fs::permissions(T / "f", fs::perms::owner_read);
    // A file that may not be written to counts as in use, just like one held by another program.
    EXPECT_TRUE(FileIsInUse(T / "f"));
  }
}

TEST(FileKinds, FolderNames) {
  EXPECT_EQ(RoomAcousticsParametersFolderName(17.1), "/RoomAcousticsParameters17");
  const double SavedVersion = ProgramVersion;
  // Without an argument the name follows the global version. 9.99 must give 9: the number is cut
  // off, not rounded to 10.
  ProgramVersion = 9.99;
  EXPECT_EQ(RoomAcousticsParametersFolderName(), "/RoomAcousticsParameters9");
  ProgramVersion = SavedVersion;
  // The folder is dropped but the ending of the room file stays in the name. The next case shows
  // that backslashes separate folders here as well.
  EXPECT_EQ(ArchiveFolderOfColorFiles("/rooms/Hall.Par"), "TEMPHall.ParcolorfileTEMP");
  EXPECT_EQ(ArchiveFolderOfHeadphoneFiles("C:\\rooms\\Hall.Par"), "TEMPHall.ParheadphoneTEMP");
  EXPECT_EQ(ArchiveFolderOfDirectivityFiles("Hall"), "TEMPHalldirectivityfilesTEMP");
  EXPECT_EQ(ArchiveFolderOfWaveFiles("/r/Hall.Sur"), "TEMPHall.SurwavefilesTEMP");
}
