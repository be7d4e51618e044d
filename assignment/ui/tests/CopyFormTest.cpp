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

#include <filesystem>
#include <optional>

#include "assignment/RoomArchive.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/tests/UiTestSupport.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

void SaveShot(QWidget* W, const char* Name) {
  const QByteArray Dir = qgetenv("TELVO_SHOTS");
  if (Dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(Dir));
  W->grab().save(QString::fromUtf8(Dir) + "/" + Name);
}

class CopyForm : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    fs::create_directories(Temp / "Out");
    WriteTextFile(Temp / "Hall.Par", "geometry");
    WriteTextFile(Temp / "Hall.Mat", "materials");
    WriteTextFile(Temp / ("Hall" + FileExtOfKind(TFiles::Ene, 1)), "energy");
    // Large enough that the run is still going when the test looks at it.
    WriteTextFile(Temp / ("Hall" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1)),
                  std::string(48 << 20, 'w'));
    RoomBaseName.clear();
  }
  void TearDown() override { RoomBaseName.clear(); }

  TCopyForm* Make(bool Zip) {
    auto* F = new TCopyForm(nullptr, nullptr, Temp / "Hall", [this](TCopyEnd How) { Ended = How; });
    F->SetDestination(Temp / "Out/Hall2", Zip);
    F->show();
    return F;
  }

  testing::TTempFolder Temp{"telvo-copyform"};
  testing::TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
  TMessageRecorder::Scope Rec;
  std::optional<TCopyEnd> Ended;
};

TEST_F(CopyForm, CopiesTheChosenFilesAndEndsOnce) {
  QPointer<TCopyForm> F = Make(false);
  EXPECT_EQ(F->windowTitle(), "Copying room files");
  EXPECT_FALSE(F->LibraryFilesGroupBox->isVisible());
  const int64_t Wave = 48 << 20;
  EXPECT_EQ(F->CopyChoices[0]->text().toStdString(),
            "Room files  (2 files - " + FormatByteSize(8 + 9) + ")");
  EXPECT_EQ(F->CopyChoices[1]->text().toStdString(),
            "Room and result files  (4 files - " + FormatByteSize(8 + 9 + 6 + Wave) + ")");
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  EXPECT_EQ(F->Label1->text(), "Copying files to Hall2");
  EXPECT_FALSE(F->CopyRadioGroup->isEnabled());
  SaveShot(F, "copy-window-copying.png");
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Finished);
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  EXPECT_EQ(ReadTextFile(Temp / "Out/Hall2.Mat"), "materials");
  EXPECT_EQ(fs::file_size(Temp / ("Out/Hall2" + FileExtOfKind(TFiles::ConvBinauralWavResult, 1))),
            static_cast<uintmax_t>(Wave));
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(CopyForm, CancelledCopyLeavesNothingBehind) {
  QPointer<TCopyForm> F = Make(false);
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(F->Copying());
  Rec->Answers.push_back(mrYes);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Cancelled);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Cancel file copying");
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  EXPECT_TRUE(fs::is_empty(Temp / "Out"));
}

TEST_F(CopyForm, ArchivesAndACancelledArchiveLeavesNoFile) {
  QPointer<TCopyForm> F = Make(true);
  EXPECT_EQ(F->windowTitle(), "Archive room files");
  EXPECT_TRUE(F->LibraryFilesGroupBox->isVisible());
  F->CopyChoices[1]->setChecked(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  EXPECT_EQ(F->Label1->text(), "Archiving files in Hall2.TelvoZipArchive");
  SaveShot(F, "copy-window-archiving.png");
  // Closing the window while it writes asks first; No keeps it going.
  Rec->Answers.push_back(mrNo);
  F->close();
  EXPECT_FALSE(F.isNull());
  Rec->Answers.push_back(mrYes);
  F->close();
  ASSERT_TRUE(Ended.has_value());
  EXPECT_EQ(*Ended, TCopyEnd::Cancelled);
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{"Cancel file archiving", "Cancel file archiving"}));
  ASSERT_TRUE(testing::WaitFor([&] { return F.isNull(); }));
  EXPECT_TRUE(fs::is_empty(Temp / "Out"));

  Ended.reset();
  F = Make(true);
  QTest::mouseClick(F->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return Ended.has_value(); }));
  EXPECT_EQ(*Ended, TCopyEnd::Finished);
  TRoomArchiveReader Reader(Temp / "Out/Hall2.TelvoZipArchive");
  EXPECT_EQ(Reader.Count(), 2);  // the room files only
}

TEST_F(CopyForm, ClosingBeforeTheStartEndsTheRunBracketToo) {
  QPointer<TCopyForm> F = Make(false);
  F->close();
  ASSERT_TRUE(Ended.has_value());
  EXPECT_EQ(*Ended, TCopyEnd::NotStarted);
}

}  // namespace
}  // namespace telvo
