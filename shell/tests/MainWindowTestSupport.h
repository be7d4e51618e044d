#pragma once
// The main window's test fixture, shared by the test files of the main window: a private install
// folder with the shipped Quick Start Guide, a folder for rooms copied from the example shoebox,
// recorded messages, desktop openings, file dialogs and keep-awake requests, and the window made
// as the program makes it.

#include <gtest/gtest.h>

#include <QFile>
#include <QMdiSubWindow>
#include <QObject>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "shell/BugWindow.h"
#include "shell/InstanceHandOver.h"
#include "shell/MainWindow.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

namespace fs = std::filesystem;

// The example room of the program: a shoebox of 20 x 12 x 8 m.
inline std::string ShoeboxSource() { return fs::path(TELVO_EXAMPLES) / "Shoebox.Par"; }

// The names of the files in a folder.
inline std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Names.insert(Entry.path().filename().string());
  return Names;
}

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  void SetUp() override {
    // The program's settings as the test found them, for its end: a test that reads the set-up
    // file points the folders at the user's documents, whose missing HRTF sources the next
    // start would report.
    SavedSetupStrings = SetupStrings;
    SavedSetupParameters = SetupParameters;
    SetApplicationTerminating(false);
    // The welcome comes once per installation; these tests start after it.
    testing::WriteTextFile(WelcomeMarkerFileName(), "shown");
    QFile::remove(QString::fromStdString(MruFilePath()));
    QFile::remove(QString::fromStdString(BugFileName()));
    PreviousKeepAwake = SetKeepAwakeHandler([this](bool On) { AwakeCalls.push_back(On); });
    PreviousOpener = SetUrlOpener([this](const QUrl& Url) {
      OpenedUrls.push_back(Url);
      return DesktopOpens;
    });
    // The shipped documents as the build made them, in an install folder of the test's own.
    fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / QuickStartGuideFileName,
                  Installed / QuickStartGuideFileName);
    fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / QuickStartGuideHtmlFileName,
                  Installed / QuickStartGuideHtmlFileName);
    RoomBaseName.clear();
  }

  void TearDown() override {
    Main.reset();
    SetUrlOpener(std::move(PreviousOpener));
    SetKeepAwakeHandler(std::move(PreviousKeepAwake));
    SetProgramHandOver(nullptr);
    RoomBaseName.clear();
    SetupStrings = SavedSetupStrings;
    SetupParameters = SavedSetupParameters;
  }

  // A copy of the shoebox in the test's folder under Name; its key (path without extension).
  std::string MakeRoom(const std::string& Name) {
    const std::string Key = Rooms / Name;
    fs::copy_file(ShoeboxSource(), Key + ".Par", fs::copy_options::overwrite_existing);
    return Key;
  }

  // The window as the program starts it: made, shown, and once on the screen its first
  // activation.
  void CreateMain() {
    Main = std::make_unique<TMainForm>();
    QObject::connect(Main.get(), &TMainForm::CaptionChanged,
                     [this](const QString& C) { Captions.push_back(C.toStdString()); });
    // Every file dialog picks the next prepared answer; none left: cancelled.
    Main->FileDialogRunner = [this](TFileDialogRequest& Request) {
      Dialogs.push_back(Request);
      if (DialogAnswers.empty()) return false;
      Request.FileName = DialogAnswers.front();
      DialogAnswers.erase(DialogAnswers.begin());
      return true;
    };
    Main->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->FirstActivation; }, 60000));
  }

  bool Opened(const std::string& Key) {
    return QTest::qWaitFor([&] { return RoomAssigned && RoomBaseName == Key; }, 10000);
  }

  int OpenWindows() const {
    int N = 0;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) N += !Sub->isHidden();
    return N;
  }

  QMdiSubWindow* AddChild(QWidget* Widget) {
    QMdiSubWindow* Sub = Main->MdiArea->addSubWindow(Widget);
    Sub->setAttribute(Qt::WA_DeleteOnClose);
    Sub->show();
    return Sub;
  }

  testing::TTempFolder Rooms{"telvo-main"};
  testing::TTempFolder Installed{"telvo-install"};
  testing::TEnvScope InstallFolder{"TELVO_HOME", Installed.Path()};
  TMessageRecorder::Scope Rec;
  std::vector<QUrl> OpenedUrls;
  bool DesktopOpens = true;
  TUrlOpener PreviousOpener;
  std::unique_ptr<TMainForm> Main;
  std::vector<std::string> Captions;
  std::vector<TFileDialogRequest> Dialogs;
  std::vector<std::string> DialogAnswers;
  std::vector<bool> AwakeCalls;
  TKeepAwakeHandler PreviousKeepAwake;
  TSetupStrings SavedSetupStrings;
  TSetupParameters SavedSetupParameters;
};

inline bool Contains(const std::vector<std::string>& List, const std::string& Text) {
  return std::find(List.begin(), List.end(), Text) != List.end();
}

}  // namespace telvo::testing
