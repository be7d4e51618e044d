/*
 * Checks the small windows of the program: the timed beep notice, the please-wait notice, the text
 * prompt and the debug window. The notices and the debug window delete themselves on closing, so
 * the tests hold them in a QPointer and run the event loop until it turns null. The prompt is
 * modal, so each test first sets up a callback that acts on it and then calls exec, whose result
 * is the thing checked. Message boxes and printing are replaced through a recorder and hooks, so
 * no test waits for a person.
 */
#include "core/ui/SmallForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;
using testing::WhenModalOpens;

// Runs the event loop until the widget is gone, or gives up after ten seconds. Callers may pass a
// raw pointer: the temporary QPointer built from it still follows the object, and one that is
// already null succeeds at once.
bool WaitUntilDeleted(const QPointer<QWidget>& Widget) {
  return QTest::qWaitFor([&] { return Widget.isNull(); }, 10000);
}

class SmallForms : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because Qt needs the application object before
  // any widget is made.
  static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_F(SmallForms, BeepNoticeShowsTheTextOnTopAndClosesByItsTimer) {
  QPointer<TMessageBeepForm> Form = TMessageBeepForm::Signal("Zoom limit");
  ASSERT_TRUE(Form);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowTitle(), "Silent Beep!");
  EXPECT_EQ(Form->Label1->text(), "Beeeeeeeeeep!");
  EXPECT_EQ(Form->MessageLabel->text(), "Zoom limit");
  EXPECT_EQ(Form->size(), QSize(372, 83));
  // 200 of 255 is about 0.784; the tolerance absorbs the rounding of the stored opacity.
  EXPECT_NEAR(Form->windowOpacity(), 200.0 / 255.0, 0.01);
  const Qt::WindowFlags Flags = Form->windowFlags();
  EXPECT_TRUE(Flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(Flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Flags & Qt::WindowDoesNotAcceptFocus);
  // Together with the flag that refuses focus, this lets the notice appear without taking the
  // keyboard from the window the user is working in.
  EXPECT_TRUE(Form->testAttribute(Qt::WA_ShowWithoutActivating));

  EXPECT_TRUE(Form->Timer1->isActive());
  EXPECT_TRUE(Form->Timer1->isSingleShot());
  EXPECT_EQ(Form->Timer1->interval(), 2500);
  EXPECT_TRUE(Form->Timer2->isActive());
  EXPECT_FALSE(Form->Timer2->isSingleShot());
  EXPECT_EQ(Form->Timer2->interval(), 500);

  // The handlers are called directly instead of waiting for the timers. A tick of the repeating
  // Timer2 leaves the notice up, while Timer1 closes and deletes it.
  Form->Timer2Timer();
  EXPECT_TRUE(Form->isVisible());
  Form->Timer1Timer();
  EXPECT_TRUE(WaitUntilDeleted(Form.data()));
}

TEST_F(SmallForms, BeepNoticeWithoutTextShrinksByTheMessageLine) {
  auto* Form = new TMessageBeepForm;
  // Read before the message is set, since an empty text hides the label and takes its height off
  // the 83 pixels of the form.
  const int Line = Form->MessageLabel->height();
  ASSERT_GT(Line, 0);
  Form->ShowMessage("");
  EXPECT_EQ(Form->height(), 83 - Line);
  EXPECT_FALSE(Form->MessageLabel->isVisible());
  EXPECT_EQ(Form->MessageLabel->text(), "..");
  // Taken before closing, because Form may be left dangling afterwards.
  QPointer<QWidget> Guard = Form;
  Form->close();
  EXPECT_TRUE(WaitUntilDeleted(Guard));
}

TEST_F(SmallForms, TwoBeepsShowTwoNoticesEachClosingByItsOwnTimer) {
  QPointer<TMessageBeepForm> First = TMessageBeepForm::Signal("first");
  QPointer<TMessageBeepForm> Second = TMessageBeepForm::Signal("second");
  ASSERT_TRUE(First && Second);
  EXPECT_NE(First.data(), Second.data());
  EXPECT_TRUE(First->isVisible());
  EXPECT_TRUE(Second->isVisible());
  // Each notice owns its timer, so a second beep neither restarts nor cuts short the first. The
  // wait below lets both real timers of 2500 ms run out, with ample room for a slow machine.
  EXPECT_NE(First->Timer1, Second->Timer1);
  EXPECT_TRUE(First->Timer1->isActive());
  EXPECT_TRUE(Second->Timer1->isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return First.isNull() && Second.isNull(); }, 15000));
}

TEST_F(SmallForms, BeepNoticeClosesWhenAnotherWindowIsActivated) {
  // The user works in a window when the notice comes.
  QWidget Working;
  Working.resize(100, 100);
  Working.show();
  Working.activateWindow();
  if (!QTest::qWaitForWindowActive(&Working)) GTEST_SKIP() << "this platform does not activate windows";
  QPointer<TMessageBeepForm> Form = TMessageBeepForm::Signal("Busy - wait!");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));
  // Delivers the events still pending from showing the notice before the other window is
  // activated.
  QApplication::processEvents();
  QWidget Other;
  Other.resize(100, 100);
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Other.isActiveWindow(); }));
  // The limit is shorter than the 2500 ms of Timer1, so that a notice which ignored the activation
  // and merely ran out its time is reported as a failure.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }, 1000)) << "left to its timer";
}

// A notice shown as soon as a question has been answered ("Save new point source ?", then "Point
// source added ..."): the activation that the closed question hands back to the window under it
// is not the user's and leaves the notice up; the user activating a window closes it.
TEST_F(SmallForms, BeepNoticeOutlivesTheActivationAClosedQuestionHandsBack) {
  QMainWindow Main;
  Main.resize(400, 300);
  Main.show();
  Main.activateWindow();
  if (!QTest::qWaitForWindowActive(&Main)) GTEST_SKIP() << "this platform does not activate windows";
  // A child of Main, so Main is the window that gets the activation back when the question closes.
  QDialog Question(&Main);
  auto* Yes = new QPushButton(QStringLiteral("Yes"), &Question);
  QObject::connect(Yes, &QPushButton::clicked, &Question, &QDialog::accept);
  WhenModalOpens([Yes](QWidget*) { QTest::mouseClick(Yes, Qt::LeftButton); });
  ASSERT_EQ(Question.exec(), QDialog::Accepted);
  QPointer<TMessageBeepForm> Form = TMessageBeepForm::Signal("Point source added to Source List as source: 3");
  // The activation the closed question hands back comes after the notice is up, as a window
  // system delivers it (here it may not come at all).
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));
  QApplication::processEvents();
  Main.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main.isActiveWindow(); }));
  // Gives a wrongly triggered close time to happen, while staying well within the 2500 ms after
  // which the timer would close the notice anyway.
  QTest::qWait(300);
  ASSERT_TRUE(Form) << "closed by the hand-back";
  EXPECT_TRUE(Form->isVisible());
  QWidget Other;
  Other.resize(100, 100);
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Other.isActiveWindow(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }, 1000)) << "left to its timer";
}

// Uses the same focus-refusing window flags as the beep notice, but here the test closes the
// notice itself and then expects it to be deleted.
TEST_F(SmallForms, PleaseWaitNotice) {
  QPointer<TAMESSAGEFORM> Form = new TAMESSAGEFORM;
  EXPECT_EQ(Form->windowTitle(), "AMESSAGEFORM");
  EXPECT_EQ(Form->AMessageForm->text(), "Printing");
  EXPECT_EQ(Form->Label2->text(), "Please wait .....");
  EXPECT_EQ(Form->palette().color(QPalette::Window), QColor(0, 128, 128));
  EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(Form->testAttribute(Qt::WA_ShowWithoutActivating));
  Form->ShowAndPaint();
  EXPECT_TRUE(Form->isVisible());
  Form->close();
  EXPECT_TRUE(WaitUntilDeleted(Form.data()));
}

TEST_F(SmallForms, GetStringFormDefaultsAndLimit) {
  TGetStringForm Form;
  EXPECT_EQ(Form.windowTitle(), "Title");
  EXPECT_EQ(Form.GetInputString(), "");
  EXPECT_TRUE(Form.PromptBeforeForSaving().empty());
  // The form is not shown here, so isVisible would be false for every child. isVisibleTo tells
  // whether the child would appear once the form does.
  EXPECT_FALSE(Form.CancelOKPanel->isVisibleTo(&Form));
  EXPECT_TRUE(Form.BitBtn1->isVisibleTo(&Form));

  Form.SetMaxInPutLength(255);
  EXPECT_EQ(Form.MaxInPutLength(), 255);
  // One character more than the limit is typed; the 256th is dropped.
  QTest::keyClicks(Form.DescriptionAdvEdit, QString(256, QLatin1Char('a')));
  EXPECT_EQ(Form.GetInputString(), std::string(255, 'a'));

  // The two escaped bytes are one letter in UTF-8, so this shows that text survives the way into
  // the edit and back as UTF-8.
  Form.SetInputString("Kleiner Saal \xC3\xA4");
  EXPECT_EQ(Form.GetInputString(), "Kleiner Saal \xC3\xA4");
}

TEST_F(SmallForms, GetStringFormReturnsOkWithTheTypedText) {
  TGetStringForm Form;
  Form.setWindowTitle("Type new room name!");
  Form.SetMaxInPutLength(255);
  Form.SetInputString("Hall");
  WhenModalOpens([&Form](QWidget* Dialog) {
    EXPECT_EQ(Dialog, &Form);
    EXPECT_EQ(Dialog->windowTitle(), "Type new room name!");
    // Moves the caret behind "Hall" first, so the typed text is appended whatever the caret or
    // selection was when the dialog opened.
    QTest::keyClick(Form.DescriptionAdvEdit, Qt::Key_End);
    QTest::keyClicks(Form.DescriptionAdvEdit, " B");
    QTest::mouseClick(Form.BitBtn1, Qt::LeftButton);
  });
  EXPECT_EQ(Form.exec(), mrOk);
  EXPECT_EQ(Form.GetInputString(), "Hall B");
}

TEST_F(SmallForms, GetStringFormOkAndCancelPanel) {
  struct Case {
    std::function<void(TGetStringForm&)> Act;
    int Expected;
  };
  // With the panel shown, its two buttons and the Return and Escape keys must give matching
  // results: BitBtn2 and Return accept, BitBtn3 and Escape cancel.
  const Case Cases[] = {
      {[](TGetStringForm& F) { QTest::mouseClick(F.BitBtn2, Qt::LeftButton); }, mrOk},
      {[](TGetStringForm& F) { QTest::mouseClick(F.BitBtn3, Qt::LeftButton); }, mrCancel},
      {[](TGetStringForm& F) { QTest::keyClick(&F, Qt::Key_Return); }, mrOk},
      {[](TGetStringForm& F) { QTest::keyClick(&F, Qt::Key_Escape); }, mrCancel},
  };
  for (const Case& C : Cases) {
    TGetStringForm Form;
    Form.CancelOKPanel->show();
    // Showing the panel swaps the buttons: the single BitBtn1 disappears and BitBtn2 becomes the
    // default, the button that Return presses in a QDialog.
    EXPECT_FALSE(Form.BitBtn1->isVisibleTo(&Form));
    EXPECT_TRUE(Form.BitBtn2->isDefault());
    // Capturing by reference is fine here, as the callback runs inside exec while both C and Form
    // are alive.
    WhenModalOpens([&](QWidget*) { C.Act(Form); });
    EXPECT_EQ(Form.exec(), C.Expected);
  }
}

TEST_F(SmallForms, GetStringFormClosingQuestionDecidesTheResult) {
  for (int Answer : {mrNo, mrYes}) {
    // While this scope lives, message boxes are recorded and answered from Answers instead of
    // being shown.
    TMessageRecorder::Scope Rec;
    Rec->Answers = {Answer};
    TGetStringForm Form;
    Form.SetPromptBeforeForSaving("Save changes ?");
    WhenModalOpens([&Form](QWidget*) { QTest::mouseClick(Form.BitBtn1, Qt::LeftButton); });
    // The answer to the question replaces the button's own result: clicking BitBtn1 and answering
    // No returns mrNo, not mrOk.
    EXPECT_EQ(Form.exec(), Answer);
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, "Save changes ?");
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Rec->Messages[0].Buttons, mbYesNo);
  }
}

TEST_F(SmallForms, GetStringFormIsCentredOnTheMainWindow) {
  QMainWindow Main;
  Main.setGeometry(100, 80, 900, 700);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  // Gets no parent, so the form has to find the main window by itself to centre on it.
  TGetStringForm Form;
  WhenModalOpens([&Form](QWidget*) { QTest::keyClick(&Form, Qt::Key_Escape); });
  Form.exec();
  // Read after exec has returned; the hidden dialog keeps its geometry. Two pixels of play allow
  // for halving odd sizes.
  const QPoint Centre = Form.frameGeometry().center();
  EXPECT_NEAR(Centre.x(), Main.frameGeometry().center().x(), 2);
  EXPECT_NEAR(Centre.y(), Main.frameGeometry().center().y(), 2);
}

TEST_F(SmallForms, DebugWindowCollectsLinesAndShowsThemOnUpdate) {
  QPointer<TDebugForm> Form = new TDebugForm;
  // The constructor already shows the window; only the text box inside stays hidden and disabled
  // until UpdateDisplay.
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowTitle(), "Debug window");
  EXPECT_FALSE(Form->DebugRichEdit->isVisible());
  EXPECT_FALSE(Form->DebugRichEdit->isEnabled());
  EXPECT_TRUE(Form->DebugRichEdit->isReadOnly());
  EXPECT_EQ(Form->DebugRichEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Form->DebugRichEdit->toPlainText(),
            "*DebugIsOn is TRUE at places in .par file, thus user defined 'Debug' messages may "
            "be displayed in this window.\n"
            "*In order to prepare the geometry for calculations and skip debug messages the "
            "DebugIsOn flag must be FALSE everywhere in the .par file.\n"
            "\n"
            "Geometry loaded for preview from Formvale?\n"
            "Use Save and load into TELVO for calculations from Formvale to allow "
            "calculations!");

  Form->AddString("Debug: x = 3");
  // The angle brackets check that lines are kept as plain text and not read as markup.
  Form->AddString("Debug: <y> = 4");
  EXPECT_TRUE(Form->DebugRichEdit->toPlainText().endsWith(
      "calculations!\nDebug: x = 3\nDebug: <y> = 4"));
  // The lines were already in the text box before this call, which only makes the box visible and
  // enabled.
  Form->UpdateDisplay();
  EXPECT_TRUE(Form->DebugRichEdit->isVisible());
  EXPECT_TRUE(Form->DebugRichEdit->isEnabled());

  Form->close();
  EXPECT_TRUE(WaitUntilDeleted(Form.data()));
}

TEST_F(SmallForms, DebugWindowPrintsOnlyWhenThePrintDialogIsConfirmed) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath("debug.pdf");
  // Never closed in this test, so it is not deleted by itself and the test deletes it at the end.
  auto* Form = new TDebugForm;
  Form->AddString("Debug: printed line");
  QString AskedTitle;

  // A null device stands for a cancelled print dialog: PrintForm returns false and no PDF is
  // written.
  Form->PrintDialog1 = [&](QWidget*, const QString& Title) {
    AskedTitle = Title;
    return std::unique_ptr<QPagedPaintDevice>();
  };
  EXPECT_FALSE(Form->PrintForm());
  EXPECT_EQ(AskedTitle, "Debug window");
  EXPECT_FALSE(QFileInfo::exists(Pdf));

  // A PDF writer takes the place of the chosen printer. Ownership passes to PrintForm, so the
  // writer can be finished and the file written by the time its size is read.
  Form->PrintDialog1 = [&](QWidget*, const QString& Title) {
    auto Writer = std::make_unique<QPdfWriter>(Pdf);
    Writer->setTitle(Title);
    return std::unique_ptr<QPagedPaintDevice>(std::move(Writer));
  };
  EXPECT_TRUE(Form->PrintForm());
  EXPECT_GT(QFileInfo(Pdf).size(), 0);

  // An installed line printer gets the caption and the lines.
  std::vector<std::string> Printed;
  // The line printer is static and thus shared by all debug windows. The earlier one is put back
  // right after use, because this lambda refers to the local Printed and must not outlive the
  // test.
  const auto Previous = TDebugForm::SetLinePrinter(
      [&](QPagedPaintDevice&, const std::string& Title, const std::vector<std::string>& Lines) {
        Printed = Lines;
        // The title goes in front of the copied lines, so front is the caption and back is the
        // line added last.
        Printed.insert(Printed.begin(), Title);
      });
  EXPECT_TRUE(Form->PrintForm());
  TDebugForm::SetLinePrinter(Previous);
  ASSERT_GE(Printed.size(), 2u);
  EXPECT_EQ(Printed.front(), "Debug window");
  EXPECT_EQ(Printed.back(), "Debug: printed line");

  // With no print dialog hook set, PrintForm reports false, as it does for a cancelled one.
  Form->PrintDialog1 = nullptr;
  EXPECT_FALSE(Form->PrintForm());
  delete Form;
}

}  // namespace
}  // namespace telvo
