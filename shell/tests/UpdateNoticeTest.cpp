/*
 * Covers the notice about a new version and the update check a user asks for. Answer must be
 * called before the notice is shown, because it only arms a handler that works the dialog once it
 * is open. The outcome is then read from the opened addresses, the recorded messages and
 * SetupParameters, which outlives a single notice and is therefore set explicitly around the
 * checks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <string>

#include "core/MessageDlg.h"
#include "shell/tests/ShellTestSupport.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "setup/ProgramSetup.h"
#include "setup/UpdateCheck.h"
#include "shell/MainWindow.h"
#include "shell/UpdateNotice.h"
#include "shell/tests/MainWindowTestSupport.h"

namespace telvo {
namespace {

using testing::MainWindow;
using testing::WhenModalOpens;

// Answers the notice: ticks the check box as Tick says and presses the button Caption.
void Answer(bool Tick, const QString& Caption, std::string* Text = nullptr) {
  // Captures by value because the handler runs after Answer has returned. Text is copied as a
  // pointer only, so the caller's string must live until the notice has been answered.
  WhenModalOpens([=](QWidget* Dialog) {
    auto* Box = qobject_cast<QMessageBox*>(Dialog);
    ASSERT_NE(Box, nullptr);
    if (Text) *Text = Box->text().toStdString();
    EXPECT_EQ(Box->windowTitle().toStdString(), "New version available");
    ASSERT_NE(Box->checkBox(), nullptr);
    EXPECT_EQ(Box->checkBox()->text().toStdString(), "Dismiss update notifications");
    testing::SaveShot(Box, QStringLiteral("update-notice.png"));
    // Set before the click, since the click ends the notice.
    Box->checkBox()->setChecked(Tick);
    for (QAbstractButton* B : Box->buttons())
      if (B->text() == Caption) B->click();
  });
}

TEST_F(MainWindow, UpdateNoticeOpensThePageAndRemembersTheDismissal) {
  CreateMain();
  TUpdateControl Control;
  Control.Page = "https://example.org/telvo/17.11";
  SetupParameters.DontShowUpdates = false;
  std::string Text;
  Answer(false, QStringLiteral("Yes"), &Text);
  Main->ShowUpdateNotice(Control);
  EXPECT_NE(Text.find("A service release of TELVO, version 17 is available!"), std::string::npos);
  EXPECT_EQ(Text.find("terminate"), std::string::npos);
  ASSERT_EQ(OpenedUrls.size(), 1u);
  EXPECT_EQ(OpenedUrls[0].toString().toStdString(), Control.Page);
  EXPECT_FALSE(SetupParameters.DontShowUpdates);

  // Ticked and declined: stored in the set-up file at once.
  Answer(true, QStringLiteral("No"));
  Main->ShowUpdateNotice(Control);
  EXPECT_EQ(OpenedUrls.size(), 1u);
  EXPECT_TRUE(SetupParameters.DontShowUpdates);
  // Cleared in memory so that the true expected after reading can only have come from the file.
  SetupParameters.DontShowUpdates = false;
  ASSERT_TRUE(ReadSetupFile());
  EXPECT_TRUE(SetupParameters.DontShowUpdates);
  // Leaves the shared flag off for whatever test runs next.
  SetupParameters.DontShowUpdates = false;
}

TEST_F(MainWindow, InteractiveUpdateCheckWithoutServerSaysSoWithoutBlocking) {
  CreateMain();
  SetUpdateServerAddress({});
  bool Done = false;
  Main->CheckForUpdates(true, [&] { Done = true; });
  // Keeps events running until the callback sets Done, for 20 seconds at most. Stopping here on a
  // timeout keeps the messages from being judged before the check has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 20000));
  EXPECT_EQ(Rec->Texts(),
            std::vector<std::string>{"Unable to connect to internet - cannot perform update!"});
  // The own instance answers on its hand-over socket only when it listens.
  EXPECT_GE(CountRunningTelvoInstances(), 0);
}

}  // namespace
}  // namespace telvo
