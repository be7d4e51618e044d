/*
 * Drives the real Qt message and question dialogs, the notice form, the delay loop and the scroll
 * bar measurements. A call that shows a dialog blocks until it is closed, so a test first queues
 * its answer with AnswerNextModal and then makes the call; the answer runs from a timer inside the
 * dialog's own event loop. The dialog tests install a fresh handler each time and count its beeps
 * instead of sounding them. The delay tests share one installed message pump and a global flag for
 * the ending program, which is cleared after each test.
 */
#include "core/ui/MessageDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "core/ui/SmallForms.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;
using testing::SilentBeepGuard;

// The text has to match exactly, the ampersand of the shortcut key included: "&Yes" is found,
// "Yes" is not. Returns null when no button matches.
QPushButton* ButtonWithText(QWidget* Dialog, const QString& Text) {
  for (QPushButton* Button : Dialog->findChildren<QPushButton*>())
    if (Button->text() == Text) return Button;
  return nullptr;
}

// Sorted, so that comparisons do not depend on the order in which the buttons were created.
QStringList ButtonTexts(QWidget* Dialog) {
  QStringList Texts;
  for (QPushButton* Button : Dialog->findChildren<QPushButton*>()) Texts << Button->text();
  Texts.sort();
  return Texts;
}

// Runs Action on the next modal dialog as soon as it is open. Unlike the shared WhenModalOpens,
// Action must close it; when it does not, the dialog is rejected so that the test goes on and
// fails.
void AnswerNextModal(std::function<void(QWidget*)> Action) {
  auto* Poll = new QTimer;
  Poll->setInterval(5);
  QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Action = std::move(Action)] {
    QWidget* Dialog = QApplication::activeModalWidget();
    if (!Dialog || !Dialog->isVisible()) return;
    // Action may run the event loop itself, and a timer still running would then start it a second
    // time. The timer is deleted later, not here, because it owns the function being executed.
    Poll->stop();
    Poll->deleteLater();
    // Answering may destroy the dialog; the guarded pointer then turns null instead of dangling.
    QPointer<QWidget> Guard = Dialog;
    Action(Dialog);
    if (Guard && Guard->isVisible() && QApplication::activeModalWidget() == Guard) {
      ADD_FAILURE() << "the dialog stayed open";
      // Ends the dialog's event loop, so that the blocked call under test returns.
      if (auto* Box = qobject_cast<QDialog*>(Guard.data())) Box->done(mrNone);
    }
  });
  Poll->start();
}

// A failed ASSERT leaves only this function. The dialog is then still open, and AnswerNextModal
// closes it.
void Click(QWidget* Dialog, const QString& Text) {
  QPushButton* Button = ButtonWithText(Dialog, Text);
  ASSERT_NE(Button, nullptr) << Text.toStdString() << " not among "
                             << ButtonTexts(Dialog).join(", ").toStdString();
  QTest::mouseClick(Button, Qt::LeftButton);
}

class QtMessageDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    Handler = InstallQtMessageHandler();
    Handler->Beep = [this] { ++Beeps; };
  }
  void TearDown() override {
    SetMessageHandler(nullptr);
    // A notice is a top-level window that no test owns, so one left over would be counted by the
    // next test. The loop walks a copy of the list, which the deletions do not disturb.
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (qobject_cast<TMessageBeepForm*>(Widget)) delete Widget;
  }

  std::shared_ptr<TQtMessageHandler> Handler;
  int Beeps = 0;
};

TEST_F(QtMessageDialogs, TypesShowTheirCaptionIconAndTextAndAnswerTheClickedButton) {
  struct Case {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    QString Caption;
    QMessageBox::Icon Icon;
    QString Click;
    int Expected;
  };
  const Case Cases[] = {
      {TMsgDlgType::mtWarning, mbOK, "Warning", QMessageBox::Warning, "OK", mrOk},
      {TMsgDlgType::mtError, mbYesNo, "Error", QMessageBox::Critical, "&No", mrNo},
      {TMsgDlgType::mtInformation, mbOKCancel, "Information", QMessageBox::Information, "Cancel",
       mrCancel},
      {TMsgDlgType::mtConfirmation, mbYesNoCancel, "Confirm", QMessageBox::Question, "&Yes",
       mrYes},
      {TMsgDlgType::mtCustom, mbAbort | mbRetry | mbIgnore,
       QGuiApplication::applicationDisplayName(), QMessageBox::NoIcon, "&Retry", mrRetry},
  };
  // Plain text: the markup-like name is shown as written.
  const std::string Msg = "Could not read <b>room</b>.Par & go on?";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Caption.toStdString());
    // Capturing the loop's variables by reference works because ShowMessageDlg returns only once
    // the dialog has been answered.
    AnswerNextModal([&](QWidget* Dialog) {
      auto* Box = qobject_cast<QMessageBox*>(Dialog);
      ASSERT_NE(Box, nullptr);
      EXPECT_EQ(Box->windowTitle(), C.Caption);
      EXPECT_EQ(Box->icon(), C.Icon);
      EXPECT_EQ(Box->text().toStdString(), Msg);
      EXPECT_EQ(Box->textFormat(), Qt::PlainText);
      EXPECT_EQ(Box->layoutDirection(), Qt::LeftToRight);
      Click(Dialog, C.Click);
    });
    EXPECT_EQ(ShowMessageDlg(Msg, C.Type, C.Buttons), C.Expected);
  }
}

// The question dialog: caption, prompt, proposal and length limit; the field's text comes back
// also when the dialog is cancelled.
TEST_F(QtMessageDialogs, InputQueryShowsTheQuestionAndReturnsTheField) {
  for (const bool Accept : {true, false}) {
    SCOPED_TRACE(Accept);
    AnswerNextModal([&](QWidget* Dialog) {
      auto* Input = qobject_cast<QInputDialog*>(Dialog);
      ASSERT_NE(Input, nullptr);
      EXPECT_EQ(Input->windowTitle(), QStringLiteral("Search"));
      EXPECT_EQ(Input->labelText(), QStringLiteral("Name to search for"));
      auto* Edit = Input->findChild<QLineEdit*>();
      ASSERT_NE(Edit, nullptr);
      EXPECT_EQ(Edit->text(), QStringLiteral("old"));
      EXPECT_EQ(Edit->maxLength(), 5);
      Edit->clear();
      // Seven keys are typed into a field limited to five characters, so "abcde" stays.
      QTest::keyClicks(Edit, QStringLiteral("abcdefg"));
      if (Accept)
        Input->accept();
      else
        Input->reject();
    });
    std::string Text = "old";
    // Text is overwritten in both cases, so only the return value tells a caller whether the user
    // agreed.
    EXPECT_EQ(InputQuery("Search", "Name to search for", Text, 5), Accept);
    EXPECT_EQ(Text, "abcde");
  }

  AnswerNextModal([](QWidget* Dialog) {
    auto* Input = qobject_cast<QInputDialog*>(Dialog);
    ASSERT_NE(Input, nullptr);
    EXPECT_EQ(Input->windowTitle(), QStringLiteral("Goto surface number"));
    EXPECT_EQ(Input->inputMode(), QInputDialog::IntInput);
    EXPECT_EQ(Input->intValue(), 7);
    // The dialog limits the value to its range, so getting -42 back shows that negative numbers
    // are allowed.
    Input->setIntValue(-42);
    Input->accept();
  });
  int32_t N = 7;
  EXPECT_TRUE(InputQueryInt("Goto surface number", "", N));
  EXPECT_EQ(N, -42);
}

// A question or a message asked from a child window gives the keys back to that window: its
// one-key commands work again at once, without a click into it first.
TEST_F(QtMessageDialogs, TheChildWindowKeepsTheKeysAfterAQuestionOrAMessage) {
  QMainWindow Main;
  // Main owns the area and, through it, the sub-window, the child and the field, so only Main
  // needs to live on the stack.
  auto* Area = new QMdiArea(&Main);
  Main.setCentralWidget(Area);
  auto* Child = new QWidget;
  auto* Grid = new QLineEdit(Child);
  QMdiSubWindow* Sub = Area->addSubWindow(Child);
  Main.resize(600, 400);
  Main.show();
  Sub->show();
  QApplication::setActiveWindow(&Main);
  // A widget gets the keyboard focus only in an active window, so setting the focus has to wait
  // for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  Area->setActiveSubWindow(Sub);
  Grid->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), Grid);

  const std::function<void()> Asks[] = {
      [] {
        int32_t N = 5;
        EXPECT_FALSE(InputQueryInt("Goto surface number", "", N));
      },
      [] { EXPECT_EQ(ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK), mrOk); },
  };
  for (const auto& Ask : Asks) {
    AnswerNextModal([](QWidget* Dialog) {
      if (auto* Input = qobject_cast<QInputDialog*>(Dialog))
        Input->reject();
      else
        Click(Dialog, "OK");
    });
    Ask();
    // Delivers pending activation and focus events before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    EXPECT_EQ(Area->activeSubWindow(), Sub);
  }
}

// A pair is taken as a unit from left to right: "\n\r\n\r" is two pairs, thus two breaks with one
// empty line between them, and not three breaks. A lone "\r" is also one break.
TEST_F(QtMessageDialogs, EitherOrderOfLineBreakPairsIsOneBreak) {
  TMessageRequest Request;
  Request.Msg = "One\n\rTwo\r\nThree\n\r\n\rFour\rFive";
  // The box is only built, not shown, and belongs to the caller.
  std::unique_ptr<QMessageBox> Box(CreateMessageDialog(Request));
  EXPECT_EQ(Box->text(), QStringLiteral("One\nTwo\nThree\n\nFour\nFive"));
}

// No help file ships: the hint to press F1 is not shown, wherever it stands in the message.
TEST_F(QtMessageDialogs, TheF1HintIsNotShown) {
  // The breaks and blanks before the hint go with it, two pairs of breaks in the second case. Text
  // after the hint keeps its own break, and the indent of other lines stays.
  const std::pair<const char*, const char*> Cases[] = {
      {"Cannot run job 4!\r\n  no active sources!\r\n    (Press F1 for help!)",
       "Cannot run job 4!\n  no active sources!"},
      {"check marks!\n\r\n\r (Press F1 for help!)", "check marks!"},
      {"First\r\n    (Press F1 for help!)\r\nSecond", "First\nSecond"},
      {"No hint here", "No hint here"},
  };
  for (const auto& [Msg, Shown] : Cases) {
    TMessageRequest Request;
    Request.Msg = Msg;
    std::unique_ptr<QMessageBox> Box(CreateMessageDialog(Request));
    EXPECT_EQ(Box->text().toStdString(), Shown) << Msg;
  }
}

TEST_F(QtMessageDialogs, EveryButtonAnswersItsModalResult) {
  const TMsgDlgButtons All = mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore |
                             mbAll | mbNoToAll | mbYesToAll | mbHelp | mbClose;
  // Help is missing here because it does not close the dialog: 12 buttons are shown, 11 of them
  // answer.
  const std::pair<QString, int> Answers[] = {
      {"&Yes", mrYes},       {"&No", mrNo},       {"OK", mrOk},
      {"Cancel", mrCancel},  {"&Abort", mrAbort}, {"&Retry", mrRetry},
      {"&Ignore", mrIgnore}, {"&All", mrAll},     {"N&o to All", mrNoToAll},
      {"Yes to &All", mrYesToAll},                {"&Close", mrClose},
  };
  for (const auto& [Text, Result] : Answers) {
    SCOPED_TRACE(Text.toStdString());
    AnswerNextModal([&](QWidget* Dialog) {
      EXPECT_EQ(Dialog->findChildren<QPushButton*>().size(), 12);
      Click(Dialog, Text);
    });
    EXPECT_EQ(ShowMessageDlg("Which?", TMsgDlgType::mtConfirmation, All), Result);
  }
}

TEST_F(QtMessageDialogs, KeyboardDefaultAndEscape) {
  struct Case {
    TMsgDlgButtons Buttons;
    Qt::Key Key;
    int Expected;
  };
  // Escape answers Cancel where there is one, else No, and OK when that is the only button. Return
  // takes Yes or OK, but Retry rather than Abort in the last case.
  const Case Cases[] = {
      {mbYesNo, Qt::Key_Return, mrYes},
      {mbYesNo, Qt::Key_Escape, mrNo},
      {mbYesNoCancel, Qt::Key_Escape, mrCancel},
      {mbOKCancel, Qt::Key_Return, mrOk},
      {mbOK, Qt::Key_Escape, mrOk},
      {mbAbort | mbRetry | mbIgnore, Qt::Key_Return, mrRetry},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Buttons);
    // The key goes to the dialog and not to a button, so the dialog's own default and escape
    // buttons decide.
    AnswerNextModal([&](QWidget* Dialog) { QTest::keyClick(Dialog, C.Key); });
    EXPECT_EQ(ShowMessageDlg("Key?", TMsgDlgType::mtConfirmation, C.Buttons), C.Expected);
  }
}

TEST_F(QtMessageDialogs, HelpLeavesTheMessageOpen) {
  AnswerNextModal([](QWidget* Dialog) {
    Click(Dialog, "&Help");
    // If the click had closed the dialog by a queued event, this would let it happen before the
    // checks.
    QApplication::processEvents();
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), Dialog);
    Click(Dialog, "OK");
  });
  EXPECT_EQ(ShowMessageDlg("Help?", TMsgDlgType::mtInformation, mbOK | mbHelp), mrOk);

  // A message without a closing button still gets one.
  AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "OK"); });
  EXPECT_EQ(ShowMessageDlg("Only help", TMsgDlgType::mtInformation, mbHelp), mrOk);
}

// The texts replace the captions in the order Yes, No, Cancel, while the results stay those of the
// buttons: "Wave files" answers mrYes and "Room" mrNo. Cancel has no text of its own here and
// keeps its caption.
TEST_F(QtMessageDialogs, CustomButtonsRelabelTheFirstButtonsRightToLeft) {
  const std::vector<std::string> Texts = {"Wave files", "Room"};
  AnswerNextModal([](QWidget* Dialog) {
    EXPECT_EQ(Dialog->windowTitle(), "Dropped files");
    EXPECT_EQ(Dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ButtonTexts(Dialog), (QStringList{"Cancel", "Room", "Wave files"}));
    Click(Dialog, "Room");
  });
  EXPECT_EQ(MessageDlgCustomButtons("Open the wave files or the room?",
                                    TMsgDlgType::mtConfirmation, mbYesNoCancel, "Dropped files",
                                    Texts),
            mrNo);

  AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "Wave files"); });
  EXPECT_EQ(MessageDlgCustomButtons("Open?", TMsgDlgType::mtConfirmation, mbYesNoCancel, "Drop",
                                    Texts),
            mrYes);

  // More texts than buttons: the extra texts are not used.
  AnswerNextModal([](QWidget* Dialog) {
    // Two buttons take the first two of three texts. Escape still finds the No button under its
    // new caption.
    EXPECT_EQ(ButtonTexts(Dialog), (QStringList{"Room", "Wave files"}));
    QTest::keyClick(Dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageDlgCustomButtons("Open?", TMsgDlgType::mtConfirmation, mbYesNo, "Drop",
                                    {"Wave files", "Room", "Unused"}),
            mrNo);
}

TEST_F(QtMessageDialogs, PositionedMessageOpensAtItsPoint) {
  AnswerNextModal([](QWidget* Dialog) {
    // For a window, pos is the corner of its frame, so the point is where the frame starts and not
    // the contents.
    EXPECT_EQ(Dialog->pos(), QPoint(40, 60));
    Click(Dialog, "OK");
  });
  EXPECT_EQ(ShowMessageDlgPos("Here", TMsgDlgType::mtInformation, mbOK, 40, 60), mrOk);
}

TEST_F(QtMessageDialogs, SilentBeepKeepsMessagesQuiet) {
  {
    SilentBeepGuard Loud(false);
    AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "OK"); });
    ShowMessageDlg("Error !", TMsgDlgType::mtError, mbOK);
    AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "OK"); });
    ShowMessageDlg("Note", TMsgDlgType::mtInformation, mbOK);
  }
  // Two messages, one beep: the error sounds, the information does not.
  EXPECT_EQ(Beeps, 1);
  {
    SilentBeepGuard Silent(true);
    AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "OK"); });
    ShowMessageDlg("Error !", TMsgDlgType::mtError, mbOK);
    AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "OK"); });
    ShowMessageDlg("Warning !", TMsgDlgType::mtWarning, mbOK);
  }
  // The count runs on through the test, so an unchanged 1 means that neither the error nor the
  // warning sounded.
  EXPECT_EQ(Beeps, 1);
}

TEST_F(QtMessageDialogs, SignalBeepSoundsOrShowsTheNotice) {
  // Collects only visible notices, so a form that exists but is hidden does not count.
  auto Notices = [] {
    std::vector<TMessageBeepForm*> Found;
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* Form = qobject_cast<TMessageBeepForm*>(Widget); Form && Form->isVisible())
        Found.push_back(Form);
    return Found;
  };
  {
    SilentBeepGuard Loud(false);
    SignalBeep("Zoom limit");
  }
  EXPECT_EQ(Beeps, 1);
  EXPECT_TRUE(Notices().empty());
  {
    SilentBeepGuard Silent(true);
    SignalBeep("Move limit");
  }
  EXPECT_EQ(Beeps, 1);
  const auto Shown = Notices();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0]->MessageLabel->text(), "Move limit");
}

TEST_F(QtMessageDialogs, AMessageMakesANoticeGiveWay) {
  // The pointer turns null when the notice is deleted, so the wait below asks for more than a
  // hidden window.
  QPointer<TMessageBeepForm> Notice = TMessageBeepForm::Signal("Busy - wait!");
  AnswerNextModal([&Notice](QWidget* Dialog) {
    // The message became the active window: the notice closes, the message stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Notice.isNull(); }, 5000));
    EXPECT_TRUE(Dialog->isVisible());
    Click(Dialog, "&No");
  });
  EXPECT_EQ(ShowMessageDlg("Go on?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
}

TEST_F(QtMessageDialogs, MessagesFromAWorkerAreShownByTheMainThread) {
  AnswerNextModal([](QWidget* Dialog) { Click(Dialog, "&Yes"); });
  // -1 stands for no answer yet; the wait below ends as soon as the worker stores a result.
  std::atomic<int> Result = -1;
  std::thread Worker([&Result] {
    Result = ShowMessageDlg("From a worker", TMsgDlgType::mtConfirmation, mbYesNo);
  });
  // The main thread must go on handling events here, because it shows the dialog and runs the
  // timer that answers it. Joining the worker first would block both threads for good.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result != -1; }, 20000));
  Worker.join();
  EXPECT_EQ(Result, mrYes);
}

class DelayProcessing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    InstallQtMessagePump();
  }
  // The ending test leaves the flag set, and a later delay would then return without waiting.
  void TearDown() override { SetApplicationTerminating(false); }
};

TEST_F(DelayProcessing, ProcessesPendingEventsOnceForZeroAndNegative) {
  // No time to wait still means one pass over the pending events, so a timer of 0 ms runs exactly
  // once.
  for (int Milliseconds : {0, -1}) {
    int Ran = 0;
    QTimer::singleShot(0, [&Ran] { ++Ran; });
    DelayProcessingMessages(Milliseconds);
    EXPECT_EQ(Ran, 1) << Milliseconds;
  }
  // The engine's waiting loops reach the same event processing.
  int Ran = 0;
  QTimer::singleShot(0, [&Ran] { ++Ran; });
  ProcessPendingMessages();
  EXPECT_EQ(Ran, 1);
}

TEST_F(DelayProcessing, KeepsProcessingUntilTheTimeIsUp) {
  bool Fired = false;
  // At 30 ms the timer is not yet due when the delay starts, so it fires only if events are
  // handled during the 150 ms as well.
  QTimer::singleShot(30, [&Fired] { Fired = true; });
  DelayProcessingMessages(150);
  EXPECT_TRUE(Fired);
  EXPECT_FALSE(ApplicationTerminating());
}

TEST_F(DelayProcessing, ReturnsWhenTheProgramIsEnding) {
  // Already ending: pending events still run once, then it returns without waiting the minute.
  EXPECT_FALSE(ApplicationTerminating());
  SetApplicationTerminating(true);
  EXPECT_TRUE(ApplicationTerminating());
  int Ran = 0;
  QTimer::singleShot(0, [&Ran] { ++Ran; });
  DelayProcessingMessages(60000);
  EXPECT_EQ(Ran, 1);

  // Ending while it waits.
  SetApplicationTerminating(false);
  // The flag is raised from inside the wait, 20 ms into the minute, so the loop has to look at it
  // again and again and not only at the start.
  QTimer::singleShot(20, [] { SetApplicationTerminating(true); });
  DelayProcessingMessages(60000);
  EXPECT_TRUE(ApplicationTerminating());
}

TEST(WindowUtilities, ScrollBarSizes) {
  EnsureApplication();
  const int Extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // With an extent of 0, a shown bar could not be told from a hidden one.
  ASSERT_GT(Extent, 0);

  QPlainTextEdit Edit;
  Edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The widget has not been shown yet, so the fixed policies alone give these sizes.
  EXPECT_EQ(VertScrollBarWidth(&Edit), Extent);
  EXPECT_EQ(HorzScrollBarHeight(&Edit), 0);

  Edit.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With wrapping on, the long line would be broken to fit and the horizontal bar would not be
  // needed. The 400 characters exceed the width of 200 pixels, and 60 breaks make 61 lines, too
  // many for 120 pixels.
  Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit.resize(200, 120);
  Edit.setPlainText(QString(400, QLatin1Char('x')) + QString(60, QLatin1Char('\n')));
  Edit.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Edit));
  // The text is laid out in steps: wait until both bars are there.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return VertScrollBarWidth(&Edit) == Extent && HorzScrollBarHeight(&Edit) == Extent; },
      5000));
  Edit.setPlainText("short");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return VertScrollBarWidth(&Edit) == 0 && HorzScrollBarHeight(&Edit) == 0; }, 5000));

  // A widget without scroll bars and a null pointer both measure 0, so callers need not check
  // first.
  QLabel Plain("no scroll bars");
  EXPECT_EQ(VertScrollBarWidth(&Plain), 0);
  EXPECT_EQ(HorzScrollBarHeight(&Plain), 0);
  EXPECT_EQ(VertScrollBarWidth(nullptr), 0);
  EXPECT_EQ(HorzScrollBarHeight(nullptr), 0);
}

}  // namespace
}  // namespace telvo
