/*
 * Tests zipped rooms from the check of a single entry name up to whole archives unpacked on disk.
 * The fixture points the program's library folders and data folder into a temporary folder, so
 * that files unpacked there can be inspected. Its tests mostly build an archive with the writer,
 * commit it, and pass it to the unpacker. They then compare the returned result, the recorded
 * messages, the global room name and the files on disk. Answers to the unpacker's questions come
 * from the message recorder and have to be set before the call that asks.
 */
#include "assignment/RoomArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

TEST(RoomArchiveNames, EntryNamesStayInsideTheirFolder) {
  // The room name is part of the folder names, so entries under a folder made for "Hall" are
  // accepted below and those under the one for "Other" are refused.
  const std::vector<std::string> Rooted = ArchiveLibraryFolders("Hall");
  ASSERT_EQ(Rooted.size(), 4u);
  EXPECT_EQ(Rooted[0], "TEMPHalldirectivityfilesTEMP");
  struct TCase {
    const char* Name;
    bool Ok;
    const char* Safe;
  };
  // Backslashes count as separators and doubled ones collapse. A leading slash passes only in
  // front of one of the Rooted folders and is then dropped. Dot segments are refused even where
  // they would stay inside, as in "./Hall.Par", and so is a drive letter without a slash.
  const TCase Cases[] = {
      {"Hall.Par", true, "Hall.Par"},
      {"sub\\deeper\\Hall.BFormat01.Wav", true, "sub/deeper/Hall.BFormat01.Wav"},
      {"a//b/", true, "a/b/"},
      {"\\TEMPHalldirectivityfilesTEMP\\Genelec\\8030.So8", true,
       "TEMPHalldirectivityfilesTEMP/Genelec/8030.So8"},
      {"/TEMPHallwavefilesTEMP/speech.wav", true, "TEMPHallwavefilesTEMP/speech.wav"},
      {"../evil.txt", false, ""},
      {"..\\evil.txt", false, ""},
      {"room/../../evil.txt", false, ""},
      {"./Hall.Par", false, ""},
      {"/etc/passwd", false, ""},
      {"\\TEMPOtherdirectivityfilesTEMP\\x.So8", false, ""},
      {"//server/share/x", false, ""},
      {"C:\\Windows\\x.dll", false, ""},
      {"c:x", false, ""},
      {"bad\nname", false, ""},
      {"", false, ""},
      {"/", false, ""},
  };
  for (const TCase& C : Cases) {
    // Preset to a text that no case expects, so a refused name passes only if the function empties
    // the result itself.
    std::string Safe = "unchanged";
    EXPECT_EQ(SafeArchiveEntryName(C.Name, Rooted, Safe), C.Ok) << C.Name;
    EXPECT_EQ(Safe, C.Safe) << C.Name;
  }
  EXPECT_TRUE(IsRoomArchiveName("/x/Hall.TELVOZIPARCHIVE"));
  EXPECT_TRUE(IsRoomArchiveName("Hall.zip"));
  // Here ".zip" belongs to a folder name; only the ending of the last part counts.
  EXPECT_FALSE(IsRoomArchiveName("Hall.zip/Room.Par"));
}

class RoomArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setup strings are global, so the whole record is kept and put back in TearDown for the
    // tests that follow.
    SavedStrings = SetupStrings;
    SetupStrings.DirectivityDirectory = Temp / "DirFiles";
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Temp / "HeadAndPhones";
    SetupStrings.DefaultWaveSignalDir = Temp / "WaveSignals";
    for (const char* F : {"DirFiles", "HeadAndPhones", "WaveSignals", "Rooms", "Source", "data"})
      fs::create_directory(Temp / F);
    // A marker: tests of a declined or refused archive check that it is still there, since the
    // room name may change only once a room is unpacked.
    RoomBaseName = "unchanged";
  }
  void TearDown() override {
    SetupStrings = SavedStrings;
    RoomBaseName.clear();
  }

  // An archive of the room "Hall" with two library folders, as the archive command writes it.
  std::string HallArchive() {
    const std::string Name = Temp / "Source/Hall.TelvoZipArchive";
    TRoomArchiveWriter W(Name);
    W.AddData("Hall.Par", "geometry");
    W.AddData("Hall.Mat", "materials");
    W.AddData("Hall.ConvAural01.Wav", "wave");
    W.AddData("\\TEMPHalldirectivityfilesTEMP\\Genelec\\8030.So8", "new directivity");
    // Has the same name as a file that one test puts into DirFiles beforehand, with other
    // contents, so the text shows which copy survived.
    W.AddData("\\TEMPHalldirectivityfilesTEMP\\Kept.So8", "archived copy");
    W.AddData("\\TEMPHallcolorfileTEMP\\Geography.clr", "colours");
    W.Commit();
    return Name;
  }

  // Stages is not cleared between calls, so a test that unpacks twice sees the stages of both.
  TUnpackResult Unpack(const std::string& Archive, const std::string& Target) {
    return UnpackRoomArchive(Archive, Target, Internal,
                             [this](const std::string& S) { Stages.push_back(S); });
  }

  // Must stay declared before Data, whose initialiser takes a path from it; members are built in
  // order of declaration.
  testing::TTempFolder Temp{"telvo-archive"};
  testing::TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
  TMessageRecorder::Scope Rec;
  TSetupStrings SavedStrings;
  std::string Internal;
  std::vector<std::string> Stages;
};

TEST_F(RoomArchive, UnpacksTheRoomUnderTheTargetNameAndKeepsExistingLibraryFiles) {
  WriteTextFile(Temp / "DirFiles/Kept.So8", "the user's own");
  const std::string Archive = HallArchive();
  const std::string Rooms = Temp / "Rooms";

  EXPECT_EQ(Unpack(Archive, Rooms + "/Concert.Par"), TUnpackResult::Unpacked)
      << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(Internal, "Hall");
  EXPECT_EQ(RoomBaseName, Rooms + "/Concert");
  EXPECT_EQ(Stages, std::vector<std::string>{"Decompressing archive ... please wait!"});
  EXPECT_EQ(ReadTextFile(Rooms + "/Concert.Par"), "geometry");
  EXPECT_EQ(ReadTextFile(Rooms + "/Concert.Mat"), "materials");
  // Only the room name is exchanged: "Hall.ConvAural01.Wav" becomes "Concert.ConvAural01.Wav",
  // with everything after the name kept.
  EXPECT_EQ(ReadTextFile(Rooms + "/Concert.ConvAural01.Wav"), "wave") << "endings with dots";
  EXPECT_FALSE(fs::exists(Rooms + "/Hall.Par"));

  EXPECT_EQ(ReadTextFile(Temp / "DirFiles/Genelec/8030.So8"), "new directivity");
  EXPECT_EQ(ReadTextFile(Temp / "DirFiles/Kept.So8"), "the user's own");
  EXPECT_EQ(ReadTextFile(GetCommonDataFolder() + "/Geography.clr"), "colours");
  // The library folders do not stay beside the room.
  EXPECT_FALSE(fs::exists(Rooms + "/TEMPHalldirectivityfilesTEMP"));
  EXPECT_FALSE(fs::exists(Rooms + "/TEMPHallcolorfileTEMP"));
}

TEST_F(RoomArchive, AnExistingRoomIsOnlyReplacedWhenTheUserSaysSo) {
  const std::string Archive = HallArchive();
  const std::string Rooms = Temp / "Rooms";
  WriteTextFile(Rooms + "/Hall.Par", "the room on disk");
  // The archive has no such entry, so its absence at the end proves that the old room was removed
  // and not just overwritten file by file.
  WriteTextFile(Rooms + "/Hall.Notes", "its notes");

  Rec->Answers = {mrNo};
  EXPECT_EQ(Unpack(Archive, Rooms + "/Hall.Par"), TUnpackResult::NothingUnpacked);
  EXPECT_EQ(Rec->Texts(),
            std::vector<std::string>{"Uncompressed room exists, overwrite ?\n\r\n\r  (internal "
                                     "filename in zip archive: Hall)"});
  EXPECT_EQ(RoomBaseName, "unchanged");
  EXPECT_EQ(ReadTextFile(Rooms + "/Hall.Par"), "the room on disk");
  EXPECT_FALSE(fs::exists(Rooms + "/Hall.Mat"));
  // Library files wait for the answer too, not just the room's own.
  EXPECT_FALSE(fs::exists(Temp / "DirFiles/Genelec"));

  Rec->Answers = {mrYes};
  EXPECT_EQ(Unpack(Archive, Rooms + "/Hall.Par"), TUnpackResult::Unpacked);
  // Both stages come from the second call; the declined one reported none.
  EXPECT_EQ(Stages, (std::vector<std::string>{"Removing existing room ... please wait!",
                                              "Decompressing archive ... please wait!"}));
  EXPECT_EQ(ReadTextFile(Rooms + "/Hall.Par"), "geometry");
  EXPECT_FALSE(fs::exists(Rooms + "/Hall.Notes")) << "the old room went as a whole";
}

TEST_F(RoomArchive, AnArchiveThatPointsOutsideIsRefusedBeforeAnythingIsWritten) {
  const std::string Archive = Temp / "Source/Evil.Zip";
  {
    TRoomArchiveWriter W(Archive);
    // A harmless entry comes first, so the absence of Evil.Par shows that all names are checked
    // before the first file is written.
    W.AddData("Evil.Par", "geometry");
    W.AddData("../../Escaped.txt", "outside");
    W.Commit();
  }
  // Two levels below Temp, so "../../Escaped.txt" would land at Temp/Escaped.txt, the path checked
  // below.
  fs::create_directory(Temp / "Rooms/Deep");
  EXPECT_EQ(Unpack(Archive, Temp / "Rooms/Deep/Evil.Par"), TUnpackResult::NothingUnpacked);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(
      Rec->Texts()[0].rfind("Error can't unpack TelvozipArchive file - might be corrupted", 0), 0u);
  EXPECT_NE(Rec->Texts()[0].find("../../Escaped.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(Temp / "Escaped.txt"));
  EXPECT_FALSE(fs::exists(Temp / "Rooms/Deep/Evil.Par"));
  EXPECT_EQ(RoomBaseName, "unchanged");
}

TEST_F(RoomArchive, AFolderLinkedOutsideIsNotFollowed) {
  const std::string Archive = Temp / "Source/Linked.Zip";
  {
    TRoomArchiveWriter W(Archive);
    W.AddData("Linked.Par", "geometry");
    W.AddData("sub/Planted.txt", "outside");
    W.Commit();
  }
  // The name "sub/Planted.txt" is acceptable in itself; only this link leads it out of the target.
  // The failure therefore comes while extracting, giving UnpackFailed instead of NothingUnpacked.
  fs::create_directory_symlink(Temp / "Source", Temp / "Rooms/sub");
  EXPECT_EQ(Unpack(Archive, Temp / "Rooms/Linked.Par"), TUnpackResult::UnpackFailed);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Error can't unpack TelvozipArchive file - might be corrupted"});
  EXPECT_FALSE(fs::exists(Temp / "Source/Planted.txt"));
}

TEST_F(RoomArchive, EmptyAndBrokenArchivesAreReported) {
  // The end record of a zip file without entries.
  std::vector<uint8_t> Empty = {'P', 'K', 5, 6};
  // Four signature bytes and 18 zeros make the 22 bytes of an end record without a comment, with
  // an entry count of zero.
  Empty.resize(22, 0);
  testing::WriteBinaryFile(Temp / "Source/Empty.Zip", Empty);
  EXPECT_EQ(Unpack(Temp / "Source/Empty.Zip", Temp / "Rooms/Empty.Par"),
            TUnpackResult::NothingUnpacked);
  EXPECT_EQ(Rec->Texts().back(), "Zip archive did ot contain any files");

  WriteTextFile(Temp / "Source/Broken.TelvoZipArchive", "this is no zip file at all");
  EXPECT_EQ(Unpack(Temp / "Source/Broken.TelvoZipArchive", Temp / "Rooms/Broken.Par"),
            TUnpackResult::NothingUnpacked);
  EXPECT_EQ(Rec->Texts().back(), "Error can't unpack TelvozipArchive file - might be corrupted");
  EXPECT_EQ(RoomBaseName, "unchanged");
  EXPECT_TRUE(fs::is_empty(Temp / "Rooms"));
}

TEST_F(RoomArchive, TheWriterAndReaderAgreeOnEntries) {
  const std::string Name = Temp / "Source/Round.Zip";
  // The length is given because the text starts with a null byte, which would otherwise end it:
  // three control bytes and six letters make 9.
  WriteTextFile(Temp / "Source/input.bin", std::string("\0\1\2binary", 9));
  {
    TRoomArchiveWriter W(Name);
    W.AddFile(Temp / "Source/input.bin", "Round.Bin");
    W.AddData("folder\\Round.Notes", "text");
    W.Commit();
  }
  TRoomArchiveReader R(Name);
  // Stops the test here on a wrong count, as the entries are indexed next.
  ASSERT_EQ(R.Count(), 2);
  EXPECT_EQ(R.Entries()[0].Name, "Round.Bin");
  EXPECT_EQ(R.Entries()[0].Size, 9u);
  // Written with a backslash, read back with a forward slash.
  EXPECT_EQ(R.Entries()[1].Name, "folder/Round.Notes");
  R.ExtractTo(R.Entries()[0], Temp / "out.bin");
  EXPECT_EQ(ReadTextFile(Temp / "out.bin"), std::string("\0\1\2binary", 9));
  EXPECT_THROW(TRoomArchiveReader(Temp / "Source/missing.zip"), EArchiveError);
}

}  // namespace
}  // namespace telvo
