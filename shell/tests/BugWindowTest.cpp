/*
 * Tests how program events are collected in the bug window and saved to the bug file, and that the
 * About box exists once at a time. Events come in by three ways: an exception escaping an event
 * handler, a text sent from a worker thread, and a direct Report. The window is made by the first
 * event, and its lines are written when the main window goes or on SaveNow. Each test starts
 * without a bug file, so a file found later was written by that test.
 */
#include "shell/BugWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "shell/AboutBox.h"
#include "shell/StartUp.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;
using testing::ReadTextFile;

// An object whose event handler fails, as any window's handler may.
class TFailingObject : public QObject {
 public:
  // Throws for QEvent::User and leaves other events to QObject, so a test chooses when the handler
  // fails.
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::User) throw Exception("Range check error");
    return QObject::event(Event);
  }
};

class BugWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    QFile::remove(QString::fromStdString(BugFileName()));
    Owner = std::make_unique<QMainWindow>();
    // Owner is the host's parent and deletes it, unless a test has deleted the host first.
    Host = new TBugWindowHost(Owner.get());
    Host->OnCreated = [this] { ++Created; };
  }

  std::unique_ptr<QMainWindow> Owner;
  TBugWindowHost* Host = nullptr;
  int Created = 0;
};

TEST_F(BugWindow, AnExceptionThatEscapesAHandlerIsCollected) {
  TFailingObject Failing;
  QEvent Event(QEvent::User);
  // sendEvent delivers at once, so the exception has been caught and reported by the time it
  // returns.
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&Failing, &Event));
  ASSERT_NE(Host->ExceptionForm(), nullptr);
  EXPECT_EQ(Created, 1);
  EXPECT_FALSE(Host->ExceptionForm()->isVisible()) << "nothing is shown to the user";
  EXPECT_EQ(Host->ExceptionForm()->windowTitle().toStdString(), "Bug window /exceptions");

  const std::vector<std::string> Lines = Host->ExceptionForm()->Lines();
  // Three heading lines come before the first event, which makes the fourth.
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0], "TELVO 17.10 Tuvan");
  EXPECT_EQ(Lines[1].rfind("Last revision date: ", 0), 0u);
  EXPECT_EQ(Lines[2].rfind("Time/Date of executable:", 0), 0u);
  EXPECT_EQ(Lines[3].rfind("Date: ", 0), 0u);
  EXPECT_NE(Lines[3].find(", time: "), std::string::npos);
  // The text is 17 characters long; with the colon and the tab before it that makes 19.
  EXPECT_EQ(Lines[3].substr(Lines[3].size() - 19), ":\tRange check error");

  // The next event goes to the same window.
  QEvent Again(QEvent::User);
  QCoreApplication::sendEvent(&Failing, &Again);
  EXPECT_EQ(Created, 1);
  EXPECT_EQ(Host->ExceptionForm()->Lines().size(), 5u);

  Host->ShowBugWindow();
  EXPECT_TRUE(Host->ExceptionForm()->isVisible());
}

TEST_F(BugWindow, TextsFromWorkersArriveOnTheWindowsThread) {
  std::thread Worker([] { SendTextToMainForm("Ray tracing: lost rays 12"); });
  Worker.join();
  // Queued: the window is made by the main thread when it gets to it.
  EXPECT_EQ(Host->ExceptionForm(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Host->ExceptionForm() != nullptr; }, 5000));
  const std::vector<std::string> Lines = Host->ExceptionForm()->Lines();
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_NE(Lines[3].find(":\tRay tracing: lost rays 12"), std::string::npos);

  // Once the host is gone the texts no longer reach it.
  delete Host;
  // Must return without touching the deleted host; processEvents then runs whatever might still be
  // queued.
  SendTextToMainForm("after the host");
  QCoreApplication::processEvents();
}

TEST_F(BugWindow, TheLinesAreSavedWhenTheWindowGoes) {
  Host->Report("First");
  // Copied now, because the memo is destroyed together with Owner.
  const std::vector<std::string> Lines = Host->ExceptionForm()->Lines();
  Owner.reset();  // the main window takes the bug window with it
  std::string Expected;
  for (const std::string& Line : Lines) Expected += Line + "\n";
  // The file holds the lines and one empty line after them.
  EXPECT_EQ(ReadTextFile(BugFileName()), Expected + "\n");
}

TEST_F(BugWindow, ARunWithoutEventsWritesNoFile) {
  Owner.reset();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(BugFileName())));
}

TEST_F(BugWindow, AMemoOfAThousandLinesIsNotSaved) {
  Host->Report("start");  // four lines
  for (int I = 5; I <= 999; ++I) Host->ExceptionForm()->Memo->appendPlainText("line");
  ASSERT_EQ(Host->ExceptionForm()->Lines().size(), 999u);
  Host->SaveNow();
  // Saving adds a line to the memo itself, so 999 becomes 1000, and the file has as many line
  // ends.
  EXPECT_EQ(Host->ExceptionForm()->Lines().size(), 1000u);
  const std::string Saved = ReadTextFile(BugFileName());
  EXPECT_EQ(std::count(Saved.begin(), Saved.end(), '\n'), 1000);

  // The earlier file is removed, so that its absence at the end proves that closing with 1001
  // lines wrote nothing.
  QFile::remove(QString::fromStdString(BugFileName()));
  Host->ExceptionForm()->AppendPara("one more");  // 1001 lines
  Owner.reset();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(BugFileName())));
}

TEST_F(BugWindow, TheAboutBoxIsRaisedNotDuplicated) {
  // The QPointer turns null when the box is deleted, which the wait below relies on.
  QPointer<TAboutBox> Box = ShowAboutBox(Owner.get());
  ASSERT_TRUE(Box);
  EXPECT_EQ(Box->windowTitle().toStdString(), "About TELVO 17.10 Tuvan");
  EXPECT_EQ(Box->ProductName->text().toStdString(), "TELVO 17.10 Tuvan");
  EXPECT_EQ(Box->DateTitle->text().toStdString().rfind("Last revision date: ", 0), 0u);
  EXPECT_EQ(ShowAboutBox(Owner.get()), Box.data());
  Box->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Box.isNull(); }, 5000)) << "closing frees it";
  TAboutBox* Next = ShowAboutBox(Owner.get());
  EXPECT_NE(Next, nullptr);
  Next->close();
}

}  // namespace
}  // namespace telvo
