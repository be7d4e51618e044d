/*
 * Drives the copy window through real clicks and closes, on small room files in a temporary
 * folder, and checks the titles, the messages, how the run ended and what lies at the destination.
 * The fixture writes the room "Hall", Make opens a window that copies it to "Out/Hall2", and the
 * window's callback stores the outcome in Ended. Message boxes go to a recorder, which replies
 * from a list, so an answer has to be queued before the click or close that asks. Most outcomes
 * arrive through queued calls, so the tests wait in the event loop for them.
 */
#include "assignment/ui/CopyForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "assignment/RoomArchive.h"
#include "auralisation/AuralisationLists.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "sources/SourceKinds.h"
#include "sources/Sourcedf.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

// Saves a picture of the window only when TELVO_SHOTS names a folder, which is created if needed;
// an ordinary run writes nothing.
void SaveShot(QWidget* W, const char* Name) {
  const QByteArray Dir = qgetenv("TELVO_SHOTS");
  if (Dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(Dir));
  W->grab().save(QString::fromUtf8(Dir) + "/" + Name);
}

// Each test gets its own temporary folder, recorder and outcome. Ended stays empty until the
// window has called back, which tells "not yet" from every real outcome.
class CopyForm : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    fs::create_directories(Temp / "Out");
    // The lengths of these texts are used as numbers below: 8 bytes for "geometry", 9 for
    // "materials" and 6 for "energy".
    WriteTextFile(Temp / "Hall.Par", "geometry");
    WriteTextFile(Temp / "Hall.Mat", "materials");
    WriteTextFile(Temp / ("Hall" + FileExtOfKind(TFiles::Ene, 1)), "energy");
    // Large enough that the run is still going when the test looks at it.
    WriteTextFile(Temp / ("Hall" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1)),
                  std::string(48 << 20, 'w'));
    // A global shared with other tests, cleared before and after, so that no room name is carried
    // over.
    RoomBaseName.clear();
  }
  void TearDown() override { RoomBaseName.clear(); }

  // The window has no owner and frees itself on closing, so callers keep the result in a QPointer.
  // No source list is passed, so a plain copy goes through CopyRoomFiles.
  TCopyForm* Make(bool Zip) {
    auto* F = new TCopyForm(nullptr, nullptr, Temp / "Hall", [this](TCopyEnd How) { Ended = How; });
    F->SetDestination(Temp / "Out/Hall2", Zip);
    F->show();
    return F;
  }

  // Must stay ahead of Data, whose path is built from it.
  testing::TTempFolder Temp{"telvo-copyform"};
  // Data looked up below XDG_DATA_HOME comes from the temporary folder and not from the user's
  // own.
  testing::TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
  TMessageRecorder::Scope Rec;
  std::optional<TCopyEnd> Ended;
};

TEST_F(CopyForm, CopiesTheChosenFilesAndEndsOnce) {
  QPointer<TCopyForm> F = Make(false);
  EXPECT_EQ(F->windowTitle(), "Copying room files");
  EXPECT_FALSE(F->LibraryFilesGroupBox->isVisible());
  // 48 * 1048576 = 50331648 bytes, the size of the large result file.
  const int64_t Wave = 48 << 20;
  EXPECT_EQ(F->CopyChoices[0]->text().toStdString(),
            "Room files  (2 files - " + FormatByteSize(8 + 9) + ")");
  EXPECT_EQ(F->CopyChoices[1]->text().toStdString(),
            "Room and result files  (4 files - " + FormatByteSize(8 + 9 + 6 + Wave) + ")");
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  // The window's caption names the destination; the label above the bar stays.
  EXPECT_EQ(F->windowTitle(), "Copying files to Hall2");
  EXPECT_EQ(F->Label1->text(), "progress");
  EXPECT_FALSE(F->CopyRadioGroup->isEnabled());
  SaveShot(F, "copy-window-copying.png");
  // Two waits are needed: the callback runs before the window closes, and the window is freed only
  // later, from the event loop.
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Finished);
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.Mat"), "materials");
  EXPECT_EQ(fs::file_size(Temp / ("Out/Hall2" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1))),
            static_cast<uintmax_t>(Wave));
  EXPECT_TRUE(Rec->Texts().empty());
}

// A destination with less room than the chosen files is refused before anything is copied; room
// for exactly the files is enough.
TEST_F(CopyForm, TooLittleFreeSpaceAtTheDestinationStopsTheCopy) {
  const int64_t Room = 8 + 9;  // "Room files": Hall.Par and Hall.Mat
  // 16 and 17 bytes free against 17 needed: the first is refused, the second passes, which pins
  // the comparison to "less than".
  for (const int64_t Free : {Room - 1, Room}) {
    SCOPED_TRACE(Free);
    // Both rounds share one fixture, so the outcome and messages of the first must not count for
    // the second.
    Ended.reset();
    Rec->Messages.clear();
    QPointer<TCopyForm> F = Make(false);
    std::string Asked;
    F->DiskSpaceReader = [&](const std::string& Folder, int64_t& FreeBytes, int64_t& Total) {
      Asked = Folder;
      FreeBytes = Free;
      // Any total above zero will do; with zero the window would take the file system as not
      // answering and skip the check.
      Total = int64_t{1} << 40;
    };
    F->CopyChoices[0]->setChecked(true);
    QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
    ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
    // The question is about the folder of the destination, not the destination name itself.
    EXPECT_EQ(fs::path(Asked), fs::path(Temp / "Out"));
    if (Free < Room) {
      EXPECT_EQ(*Ended, TCopyEnd::Failed);
      EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Insufficient diskspace on traget drive !"});
      EXPECT_FALSE(fs::exists(Temp / "Out/Hall2.Par"));
    } else {
      EXPECT_EQ(*Ended, TCopyEnd::Finished);
      EXPECT_TRUE(Rec->Texts().empty());
      EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.Mat"), "materials");
    }
    ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  }
}

TEST_F(CopyForm, CancelledCopyLeavesNothingBehind) {
  QPointer<TCopyForm> F = Make(false);
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(F->Copying());
  // Queued before the second click, because the question is put and answered within that click.
  Rec->Answers.push_back(mrYes);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Cancelled);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Cancel file copying");
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  // Out was empty at the start, so anything left here would be a remainder of the cancelled copy.
  EXPECT_TRUE(fs::is_empty(Temp / "Out"));
}

TEST_F(CopyForm, ArchivesAndACancelledArchiveLeavesNoFile) {
  QPointer<TCopyForm> F = Make(true);
  EXPECT_EQ(F->windowTitle(), "Archive room files");
  EXPECT_TRUE(F->LibraryFilesGroupBox->isVisible());
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  EXPECT_EQ(F->windowTitle(), "Archiving files in Hall2.TelvoZipArchive");
  EXPECT_EQ(F->Label1->text(), "progress");
  SaveShot(F, "copy-window-archiving.png");
  // Closing the window while it writes asks first; No keeps it going.
  Rec->Answers.push_back(mrNo);
  // No makes closeEvent ignore the event, so the window is still there and the archive goes on.
  F->close();
  EXPECT_FALSE(F.isNull());
  Rec->Answers.push_back(mrYes);
  F->close();
  // No waiting here: on Yes, closeEvent joins the worker and ends the run itself, so the outcome
  // is known when close() returns. Only the freeing of the window is left to the event loop.
  ASSERT_TRUE(Ended.has_value());
  EXPECT_EQ(*Ended, TCopyEnd::Cancelled);
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{"Cancel file archiving", "Cancel file archiving"}));
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  EXPECT_TRUE(fs::is_empty(Temp / "Out"));

  // A second window to the same destination, now left to finish with the first choice, which is
  // checked by default.
  Ended.reset();
  F = Make(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Finished);
  TRoomArchiveReader Reader(Temp / "Out/Hall2.TelvoZipArchive");
  EXPECT_EQ(Reader.Count(), 2);  // the room files only
}

// The library files: the grid colour scale, every directivity file the sources use once (a
// loudspeaker-data file with every partner of its base name, in its sub-folder) and the input
// signals of the auralisation lists; a file that is not there is named, and the rest goes in.
TEST_F(CopyForm, ArchivesTheLibraryFilesTheRoomUses) {
  const fs::path Dir = Temp / "directivity";
  fs::create_directories(Dir / "Spk");
  WriteTextFile(Dir / "Spk/Box.lob", "balloons");
  WriteTextFile(Dir / "Spk/Box.spk", "sensitivities");
  WriteTextFile(Dir / "Spk/Other.lob", "not used");
  WriteTextFile(Dir / "Omni.So8", "omni");
  fs::create_directories(Temp / "signals/Speech");
  WriteTextFile(Temp / "signals/Speech/Talk.wav", "wave");
  fs::create_directories(GetCommonDataFolder());
  WriteTextFile(fs::path(GetCommonDataFolder()) / "Warm.clr", "colours");
  // The settings are globals, so they are saved here and put back before the first assertion that
  // could leave the test.
  const TSetupStrings SavedStrings = SetupStrings;
  const std::string SavedScale = GridColorScale.Name;
  SetupStrings.DirectivityDirectory = Dir.string();
  SetupStrings.DefaultWaveSignalDir = Temp / "signals";
  // Without a headphone name no headphone file is asked for, so none can turn up in the message
  // about missing files.
  SetupStrings.HeadPhoneFileName.clear();
  GridColorScale.Name = "Warm";
  TSourceList Sources;
  int32_t Number = 0;
  // The two spellings of Omni.So8 must give one entry. Gone.So8 is never written and is the one
  // file the message has to name.
  for (const char* Type : {"Spk/Box.lob", "Omni.So8", "omni.so8", "Gone.So8"}) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(++Number);
    S->SourceType = Type;
    Sources.AddNumberedItem("", std::move(S));
  }
  // The transducers of an array source bring their own files.
  WriteTextFile(Dir / "Spk/Horn.So8", "horn");
  auto Array = TNumberedItemObj::createNew<TArraySourceObj>(++Number);
  Array->AddTransducer(-1);
  Array->AddTransducer(-1);
  // Horn.So8 is used by this transducer alone, so its entry shows that array sources are searched.
  // Omni.So8 is already used by a point source and must not come twice.
  Array->ArrayTransducerArray[0].SourceType = "Spk/Horn.So8";
  Array->ArrayTransducerArray[1].SourceType = "Omni.So8";
  Sources.AddNumberedItem("", std::move(Array));
  TAuralisationListsObject Lists;
  // Given without an extension; the archive is expected to hold "Speech/Talk.wav".
  Lists.ConvolvesArray[1].InputSignalFileName = "Speech/Talk";
  AuralisationLists = &Lists;

  QPointer<TCopyForm> F =
      new TCopyForm(nullptr, &Sources, Temp / "Hall", [this](TCopyEnd How) { Ended = How; });
  F->SetDestination(Temp / "Out/Hall2", true);
  F->show();
  F->IncludeDiretivityHeadphoneColorFilesCheckBox->setChecked(true);
  F->IncludeWaveFilesCheckBox->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  // The result is kept and asserted further down, because a failed ASSERT returns at once and
  // would leave the globals changed and AuralisationLists pointing at a local object.
  const bool Done = testing::WaitFor([&] { return Ended.has_value(); });
  AuralisationLists = nullptr;
  SetupStrings = SavedStrings;
  GridColorScale.Name = SavedScale;
  ASSERT_TRUE(Done);
  EXPECT_EQ(*Ended, TCopyEnd::Finished);
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{
                              "Unable to include files:\n\r\n\r directivity file: Gone.So8 in zip "
                              "archive - file not found!"}));
  std::vector<std::string> Names;
  const TRoomArchiveReader Reader(Temp / "Out/Hall2.TelvoZipArchive");
  for (const TRoomArchiveEntry& E : Reader.Entries()) Names.push_back(E.Name);
  // The order of entries in the archive is not part of the test, so both lists are sorted before
  // they are compared.
  std::sort(Names.begin(), Names.end());
  const std::string Room = "Hall2";
  // Library files are stored under a leading slash and a folder made from the room name; the
  // room's own files stand at the top, renamed from Hall to Hall2. Other.lob is absent, since no
  // source uses its base name.
  std::vector<std::string> Expected{
      "/" + ArchiveFolderOfColorFiles(Room) + "/Warm.clr",
      "/" + ArchiveFolderOfDirectivityFiles(Room) + "/Omni.So8",
      "/" + ArchiveFolderOfDirectivityFiles(Room) + "/Spk/Box.lob",
      "/" + ArchiveFolderOfDirectivityFiles(Room) + "/Spk/Box.spk",
      "/" + ArchiveFolderOfDirectivityFiles(Room) + "/Spk/Horn.So8",
      "/" + ArchiveFolderOfWaveFiles(Room) + "/Speech/Talk.wav",
      "Hall2.Mat",
      "Hall2.Par"};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Names, Expected);
}

TEST_F(CopyForm, ClosingBeforeTheStartEndsTheRunBracketToo) {
  QPointer<TCopyForm> F = Make(false);
  // Nothing runs yet, so no question is asked, and closeEvent calls back before close() returns.
  F->close();
  ASSERT_TRUE(Ended.has_value());
  EXPECT_EQ(*Ended, TCopyEnd::NotStarted);
}

}  // namespace
}  // namespace telvo
