// The File menu's housekeeping commands driven as a user would: copy, archive, rename, tidy,
// settings from another room, and the calculator.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <functional>

#include "assignment/RoomArchive.h"
#include "assignment/ui/CopyForm.h"
#include "core/ui/SelectDirectoryDlg.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "geometry/ui/CalculatorForm.h"
#include "shell/tests/MainWindowTestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::MainWindow;
using testing::ReadTextFile;
using testing::WriteTextFile;

// The copy window, a child window of the main window's area.
TCopyForm* OpenCopyForm() {
  for (QWidget* W : QApplication::allWidgets())
    if (auto* F = qobject_cast<TCopyForm*>(W); F && F->isVisible()) {
      EXPECT_NE(qobject_cast<QMdiSubWindow*>(F->parentWidget()), nullptr);
      EXPECT_FALSE(F->isWindow());
      return F;
    }
  return nullptr;
}

class Housekeeping : public MainWindow {
 protected:
  void OpenHall() {
    Hall = MakeRoom("Hall");
    CreateMain();
    DialogAnswers = {Hall + ".Par"};
    Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
    ASSERT_TRUE(Opened(Hall));
    Main->InstanceLauncher = [this](const std::vector<std::string>& Argv) {
      Launched.push_back(Argv);
      return true;
    };
  }
  std::string Hall;
  std::vector<std::vector<std::string>> Launched;
};

TEST_F(Housekeeping, CopyOntoItselfIsRefusedAndReleasesTheRun) {
  OpenHall();
  DialogAnswers = {Hall + ".par"};
  Main->Actions.CopyFilesAction->trigger();
  ASSERT_FALSE(Dialogs.empty());
  EXPECT_EQ(Dialogs.back().Title, "Copy files to....geometry file name");
  EXPECT_TRUE(testing::Contains(Rec->Texts(), "Illegal operaton, can't copy fileset to itself"));
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_EQ(OpenCopyForm(), nullptr);
}

TEST_F(Housekeeping, CopyKeepsTheRunUntilItEndsThenStartsAnInstanceOnTheCopy) {
  OpenHall();
  RoomData->AllWallsHaveMaterials = true;
  Main->EnableControls();
  // A result of the room (the opening has cleaned away results of jobs it does not know).
  WriteTextFile(Hall + FileExtOfKind(TFiles::Ene, 1), "energy of job 1");
  DialogAnswers = {Rooms / "Hall2.Par"};
  Main->Actions.CopyFilesAction->trigger();
  QPointer<TCopyForm> Form = OpenCopyForm();
  ASSERT_TRUE(Form);
  EXPECT_EQ(Form->windowTitle(), "Copying room files");
  EXPECT_EQ(Main->GetnumberOfRunners(), 1);
  EXPECT_FALSE(Main->Actions.CopyFilesAction->isEnabled());
  // Meanwhile the room's files neither go nor move.
  Main->MenuItem("Cleandisk1")->trigger();
  Main->MenuItem("RenameFilesMenu")->trigger();
  EXPECT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[0].rfind("Active processes!", 0), 0u);
  EXPECT_TRUE(RoomAssigned);
  EXPECT_TRUE(Rec->Inputs.empty());
  Form->CopyChoices[1]->setChecked(true);
  Rec->Answers.push_back(mrYes);  // keep this instance
  QTest::mouseClick(Form->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }, 60000));
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_TRUE(Main->Actions.CopyFilesAction->isEnabled());
  EXPECT_TRUE(testing::Contains(Rec->Texts(), "Keep instance with existing room: " + Hall + "?"));
  ASSERT_EQ(Launched.size(), 1u);
  EXPECT_EQ(Launched[0].back(), Rooms / "Hall2.Par");
  EXPECT_EQ(ReadTextFile(Rooms / "Hall2.Par"), ReadTextFile(Hall + ".Par"));
  EXPECT_EQ(ReadTextFile(Rooms / ("Hall2" + FileExtOfKind(TFiles::Ene, 1))), "energy of job 1");
  EXPECT_TRUE(Main->isVisible());
}

// Answers from the recorder's queue, each after an event loop of its own as a message box runs
// one: what the program posted before the question (a window's deletion) happens under it.
class TModalQuestions : public TMessageRecorder {
 public:
  int Show(const TMessageRequest& Request) override {
    QEventLoop Loop;
    QTimer::singleShot(20, &Loop, &QEventLoop::quit);
    Loop.exec();
    return TMessageRecorder::Show(Request);
  }
};

// Without a room, the copy is opened when the user says Yes to loading it: the room's opening
// closes the copy window from within the copy's end.
TEST_F(Housekeeping, ACopyLoadedIntoMemoryEndsItsWindowOnce) {
  // Freed memory is filled with a pattern meanwhile: the window reached after it has gone fails
  // at once instead of by chance.
  struct TFreedCopyPattern {
    TFreedCopyPattern() { mallopt(M_PERTURB, 0xA5); }
    ~TFreedCopyPattern() { mallopt(M_PERTURB, 0); }
  } Pattern;
  const std::string Source = MakeRoom("Hall");
  CreateMain();
  auto Questions = std::make_shared<TModalQuestions>();
  struct TQuestionsScope {
    std::shared_ptr<TMessageHandler> Previous;
    ~TQuestionsScope() { SetMessageHandler(Previous); }
  } Scope{SetMessageHandler(Questions)};
  DialogAnswers = {Source + ".Par", Rooms / "Hall2.Par"};
  Main->Actions.CopyFilesAction->trigger();
  QPointer<TCopyForm> Form = OpenCopyForm();
  ASSERT_TRUE(Form);
  Questions->Answers.push_back(mrYes);  // Load ... into memory ?
  QTest::mouseClick(Form->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(Opened(Rooms / "Hall2"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }, 10000));
  EXPECT_EQ(Questions->Texts(),
            std::vector<std::string>{"Load " + Rooms / "Hall2" + " into memory ?"});
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_TRUE(Main->Actions.CopyFilesAction->isEnabled());
}

TEST_F(Housekeeping, ArchiveNeverTouchesAZipOfTheSameName) {
  OpenHall();
  WriteTextFile(Rooms / "Hall2.Zip", "the user's own");
  // The lists in memory are written before archiving, so files gone from the disk come back.
  const std::vector<TFiles> Lists{TFiles::PcJ, TFiles::PcA};
  for (TFiles Kind : Lists) fs::remove(Hall + FileExtOfKind(Kind, 0));
  DialogAnswers = {Rooms / "Hall2.TelvoZipArchive"};
  Main->Actions.CreateArchiveAction->trigger();
  EXPECT_EQ(Dialogs.back().Title, "Compress files to....indicate archive name");
  QPointer<TCopyForm> Form = OpenCopyForm();
  ASSERT_TRUE(Form);
  EXPECT_EQ(Form->windowTitle(), "Archive room files");
  QTest::mouseClick(Form->StartStopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }, 60000));
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_EQ(ReadTextFile(Rooms / "Hall2.Zip"), "the user's own");
  TRoomArchiveReader Reader(Rooms / "Hall2.TelvoZipArchive");
  bool HasGeometry = false;
  for (const TRoomArchiveEntry& E : Reader.Entries()) {
    EXPECT_EQ(E.Name.rfind("Hall2.", 0), 0u) << E.Name;
    HasGeometry = HasGeometry || E.Name == "Hall2.Par";
  }
  EXPECT_TRUE(HasGeometry);
  for (TFiles Kind : Lists) {
    const std::string Name = "Hall2" + FileExtOfKind(Kind, 0);
    EXPECT_TRUE(std::any_of(Reader.Entries().begin(), Reader.Entries().end(),
                            [&](const TRoomArchiveEntry& E) { return E.Name == Name; }))
        << Name;
  }
}

// Answers the program's own file dialogs as a user would, typing each name in turn and pressing
// Return (no names left: Cancel), and counts the questions of the dialogs themselves about
// replacing a file, answered Yes.
class TTypedFileNames : public QObject {
 public:
  explicit TTypedFileNames(std::vector<std::string> Names) : FNames(std::move(Names)) {
    connect(&FDialogs, &QTimer::timeout, this, [this] { AnswerFileDialog(); });
    // A timer of its own: the question comes while the file dialog's answer is still running.
    connect(&FQuestions, &QTimer::timeout, this, [this] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); Box && Box->isVisible()) {
        ++DialogQuestions;
        Box->button(QMessageBox::Yes)->click();
      }
    });
    FDialogs.start(5);
    FQuestions.start(5);
  }
  int DialogQuestions = 0;

 private:
  void AnswerFileDialog() {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr || !Dialog->isVisible()) return;
    if (FNames.empty()) {
      Dialog->reject();
      return;
    }
    auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Edit, nullptr);
    const QString Name = QString::fromStdString(FNames.front());
    FNames.erase(FNames.begin());
    // Picked in the dialog's list (the file is there), which fills in the name; then Return.
    Dialog->selectFile(Name);
    QTest::keyClick(Edit, Qt::Key_Return);
  }
  std::vector<std::string> FNames;
  QTimer FDialogs;
  QTimer FQuestions;
};

// Saving onto an existing room, archive or room file asks once, in the program's own words: the
// file dialog leaves the question to the command (copy, archive, unzip and the CAD import).
TEST_F(Housekeeping, AnExistingDestinationIsAskedAboutOnce) {
  OpenHall();
  Main->FileDialogRunner = nullptr;
  const std::string Taken = MakeRoom("Taken");
  WriteTextFile(Rooms / "Taken.TelvoZipArchive", "an older archive");
  WriteTextFile(Rooms / "plan.dxf", "0\nEOF\n");
  const std::string Archive = Rooms / "Packed.TelvoZipArchive";
  {
    TRoomArchiveWriter Writer(Archive);
    Writer.AddFile(Hall + ".Par", "Packed.Par");
    Writer.Commit();
  }
  struct TCase {
    const char* Name;
    std::function<void()> Command;
    std::vector<std::string> Typed;
    std::vector<int> Answers;
    std::string Question;
  };
  const std::vector<TCase> Cases = {
      {"copy", [this] { Main->Actions.CopyFilesAction->trigger(); }, {Taken + ".Par"}, {mrNo},
       Taken + " already exists, overwrite?"},
      {"archive", [this] { Main->Actions.CreateArchiveAction->trigger(); },
       {Taken + ".TelvoZipArchive"}, {mrNo}, Taken + ".TelvoZipArchive already exists, overwrite?"},
      {"import", [this] { Main->MenuItem("ImportDXFfiles1")->trigger(); },
       {Rooms / "plan.dxf", Taken + ".Par"}, {mrYes, mrNo}, Taken + ".Par already exists, overwrite ?"},
      {"unzip", [this] { Main->Actions.UnzipArchiveAction->trigger(); }, {Archive, Taken + ".Par"},
       {mrNo}, "Uncompressed room exists, overwrite ?\n\r\n\r  (internal filename in zip archive: Packed)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Rec->Messages.clear();
    Rec->Answers.assign(C.Answers.begin(), C.Answers.end());
    TTypedFileNames User(C.Typed);
    C.Command();
    EXPECT_EQ(User.DialogQuestions, 0);
    EXPECT_TRUE(testing::Contains(Rec->Texts(), C.Question)) << ::testing::PrintToString(Rec->Texts());
    EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  }
  // Nothing was replaced.
  EXPECT_EQ(ReadTextFile(Taken + ".Par"), ReadTextFile(testing::ShoeboxSource()));
  EXPECT_EQ(ReadTextFile(Rooms / "Taken.TelvoZipArchive"), "an older archive");
}

TEST_F(Housekeeping, RenameRefusesAnExistingRoomAndFollowsTheRoomOtherwise) {
  OpenHall();
  WriteTextFile(Rooms / "Taken.Par", "x");
  Rec->InputAnswers.push_back({true, "Taken"});
  Main->MenuItem("RenameFilesMenu")->trigger();
  ASSERT_EQ(Rec->Inputs.size(), 1u);
  EXPECT_EQ(Rec->Inputs[0].Caption, "Type new room name!");
  EXPECT_EQ(Rec->Inputs[0].Value, "Hall");
  EXPECT_TRUE(testing::Contains(
      Rec->Texts(), "Can't rename room name to " + Rooms / "Taken" + " file already exists."));
  EXPECT_TRUE(fs::exists(Hall + ".Par"));
  EXPECT_EQ(RoomBaseName, Hall);

  Rec->InputAnswers.push_back({true, "Auditorium"});
  Main->MenuItem("RenameFilesMenu")->trigger();
  EXPECT_EQ(RoomBaseName, Rooms / "Auditorium");
  EXPECT_TRUE(fs::exists(Rooms / "Auditorium.Par"));
  EXPECT_FALSE(fs::exists(Hall + ".Par"));
  EXPECT_EQ(Main->OpenRoomDialogFileName, Rooms / "Auditorium");
  // The recent files follow the room, in memory and in their file.
  EXPECT_EQ(Main->RecentFiles().Files(), std::vector<std::string>{Rooms / "Auditorium"});
  TMRUFiles Saved;
  Saved.LoadFromFile(MruFilePath());
  EXPECT_EQ(Saved.Files(), std::vector<std::string>{Rooms / "Auditorium"});
}

TEST_F(Housekeeping, TidyWithCalculationFilesOnlyAsksNoSecondWarning) {
  CreateMain();
  const std::string Small = MakeRoom("Small");
  WriteTextFile(Small + FileExtOfKind(TFiles::His, 1), "histogram");
  WriteTextFile(Small + FileExtOfKind(TFiles::Bak, 0), "backup");
  Rec->Answers.push_back(mrOk);
  testing::WhenModalOpens([this](QWidget* W) {
    auto* Select = qobject_cast<TSelectionsForm*>(W);
    ASSERT_NE(Select, nullptr);
    EXPECT_EQ(Select->windowTitle(), "Select Telvo file types to erase..");
    EXPECT_TRUE(Select->CheckBoxArray[0]->isChecked());
    EXPECT_TRUE(Select->CheckBoxArray[1]->isChecked());
    EXPECT_FALSE(Select->CheckBoxArray[2]->isChecked());
    Select->CheckBoxArray[1]->setChecked(false);
    testing::WhenModalOpens([this](QWidget* D) {
      auto* Folder = qobject_cast<TSelectDirectoryDlg*>(D);
      ASSERT_NE(Folder, nullptr);
      EXPECT_EQ(Folder->windowTitle(), "Directory to scan for obsolete or expendable files...");
      Folder->SetDirectory(QString::fromStdString(Rooms.Path()));
      QTest::mouseClick(Folder->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(Select->BitBtn3, Qt::LeftButton);
  });
  Main->MenuItem("Cleandisk1")->trigger();
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{
                              "Before proceeding, please make sure that no Telvo calculations are "
                              "in progress!"}));
  EXPECT_FALSE(fs::exists(Small + FileExtOfKind(TFiles::His, 1)));
  EXPECT_TRUE(fs::exists(Small + FileExtOfKind(TFiles::Bak, 0)));
}

// Fast load files or wave results ask a second time; Abort there stops before the folder is
// asked for, OK erases them in the chosen folder.
TEST_F(Housekeeping, TidyWithFastLoadOrWaveFilesWarnsOnceMore) {
  CreateMain();
  const std::string Small = MakeRoom("Small");
  const std::string Cache = Small + FileExtOfKind(TFiles::Bin, 0);
  const std::string Wave = Small + FileExtOfKind(TFiles::ConvBinauralWavResult, 2);
  WriteTextFile(Cache, "cache of the geometry");
  WriteTextFile(Wave, "a convolution result");
  const std::string Warning =
      "You have selected to erase fast load files auralization results!\r\n  - if proceeding ALL "
      "such files will be erased from the directory chosen in a moment.";
  for (const int Box : {2, 3}) {
    SCOPED_TRACE(Box);
    Rec->Messages.clear();
    Rec->Answers = {mrOk, mrAbort};
    // The folder dialog must not come; a watch that lives only for this round closes it if it does.
    bool FolderAsked = false;
    QTimer Watch;
    Watch.setInterval(5);
    QObject::connect(&Watch, &QTimer::timeout, [&FolderAsked] {
      if (auto* D = qobject_cast<TSelectDirectoryDlg*>(QApplication::activeModalWidget())) {
        FolderAsked = true;
        D->close();
      }
    });
    Watch.start();
    testing::WhenModalOpens([Box](QWidget* W) {
      auto* Select = qobject_cast<TSelectionsForm*>(W);
      ASSERT_NE(Select, nullptr);
      Select->CheckBoxArray[Box]->setChecked(true);
      QTest::mouseClick(Select->BitBtn3, Qt::LeftButton);
    });
    Main->MenuItem("Cleandisk1")->trigger();
    Watch.stop();
    ASSERT_EQ(Rec->Texts().size(), 2u);
    EXPECT_EQ(Rec->Texts()[1], Warning);
    // Both are questions with OK and Abort.
    for (const TMessageRequest& M : Rec->Messages) {
      EXPECT_EQ(M.DlgType, TMsgDlgType::mtConfirmation) << M.Msg;
      EXPECT_EQ(M.Buttons, mbOK | mbAbort) << M.Msg;
    }
    EXPECT_FALSE(FolderAsked);
    EXPECT_TRUE(fs::exists(Cache));
    EXPECT_TRUE(fs::exists(Wave));
  }

  Rec->Answers = {mrOk, mrOk};
  testing::WhenModalOpens([this](QWidget* W) {
    auto* Select = qobject_cast<TSelectionsForm*>(W);
    ASSERT_NE(Select, nullptr);
    Select->CheckBoxArray[3]->setChecked(true);
    testing::WhenModalOpens([this](QWidget* D) {
      auto* Folder = qobject_cast<TSelectDirectoryDlg*>(D);
      ASSERT_NE(Folder, nullptr);
      Folder->SetDirectory(QString::fromStdString(Rooms.Path()));
      QTest::mouseClick(Folder->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(Select->BitBtn3, Qt::LeftButton);
  });
  Main->MenuItem("Cleandisk1")->trigger();
  EXPECT_FALSE(fs::exists(Wave));
  EXPECT_FALSE(fs::exists(Cache)) << "the scan rebuilds every room's caches";
  EXPECT_TRUE(fs::exists(Small + ".Par"));
}

TEST_F(Housekeeping, SettingsImportRefusesTheSameRoomAndCopiesTheChosenGroups) {
  OpenHall();
  DialogAnswers = {Hall + ".Par"};
  Main->Actions.ImportsettingfromanotherroomMenuItem->trigger();
  EXPECT_EQ(Dialogs.back().Title, "Select room from which settings should be imported");
  EXPECT_TRUE(testing::Contains(
      Rec->Texts(), "Can't import settings - current room and import room are identical!"));

  const std::string Other = MakeRoom("Other");
  WriteTextFile(Other + FileExtOfKind(TFiles::PcG, 0), "imported grid");
  WriteTextFile(Hall + FileExtOfKind(TFiles::GrdEx, 1), "stale grid result");
  DialogAnswers = {Other + ".Par"};
  Rec->Answers.push_back(mrYes);  // erase the stale results
  testing::WhenModalOpens([](QWidget* W) {
    auto* Select = qobject_cast<TSelectionsForm*>(W);
    ASSERT_NE(Select, nullptr);
    EXPECT_EQ(Select->windowTitle(), "Setups to import");
    for (QCheckBox* B : Select->CheckBoxArray) B->setChecked(false);
    Select->CheckBoxArray[4]->setChecked(true);  // receiver grid
    QTest::mouseClick(Select->BitBtn3, Qt::LeftButton);
  });
  Main->Actions.ImportsettingfromanotherroomMenuItem->trigger();
  EXPECT_TRUE(Opened(Hall));
  EXPECT_EQ(ReadTextFile(Hall + FileExtOfKind(TFiles::PcG, 0)), "imported grid");
  EXPECT_FALSE(fs::exists(Hall + FileExtOfKind(TFiles::GrdEx, 1)));
}

// It opens centred in the main window's area; a second command brings the same one back.
TEST_F(Housekeeping, CalculatorOpensOnceAndCalculates) {
  CreateMain();
  Main->resize(1200, 800);
  Main->MenuItem("Calculator1")->trigger();
  Main->MenuItem("Calculator1")->trigger();
  int Calculators = 0;
  TCalculatorForm* Calc = nullptr;
  QMdiSubWindow* Frame = nullptr;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (auto* C = qobject_cast<TCalculatorForm*>(Sub->widget())) {
      ++Calculators;
      Calc = C;
      Frame = Sub;
    }
  ASSERT_EQ(Calculators, 1);
  const QPoint Centre = Main->MdiArea->viewport()->rect().center();
  EXPECT_NEAR(Frame->geometry().center().x(), Centre.x(), 2);
  EXPECT_NEAR(Frame->geometry().center().y(), Centre.y(), 2);
  Calc->InPutEditMemo->setPlainText("2^10");
  QTest::mouseClick(Calc->BitBtn1, Qt::LeftButton);
  EXPECT_EQ(Calc->ResultEdit->text(), "1024");
}

}  // namespace
}  // namespace telvo
