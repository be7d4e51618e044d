/*
 * Runs the number-entry dialog modally and checks what it returns: first for both ways of closing
 * it, with and without a prompt for saving, then for the attenuation question built on it. exec()
 * blocks, so the steps to play are queued with WhenModalOpens beforehand, and the recorder
 * supplies the answer to the closing question.
 */
#include "core/ui/GetFloatForm.h"

#include "auralisation/ui/AttenuationDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;
using testing::WhenModalOpens;

class GetFloatFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  TMessageRecorder::Scope Recorder;
};

TEST_F(GetFloatFormTest, ClosingAsksOnlyWithAPrompt) {
  struct TCase {
    const char* Prompt;
    bool ByButton;
    int Answer;  // to the closing question
    int Result;
  };
  // Without a prompt the way of closing decides: the button gives mrOk, closing the window
  // mrCancel. With a prompt the answer itself becomes the result, so the button answered with No
  // ends in mrNo, not mrOk.
  for (const TCase& C : {TCase{"", true, mrNone, mrOk}, TCase{"", false, mrNone, mrCancel},
                         TCase{"Save?", true, mrNo, mrNo}, TCase{"Save?", false, mrYes, mrYes}}) {
    Recorder->Messages.clear();
    if (C.Answer != mrNone) Recorder->Answers = {C.Answer};
    TGetFloatForm Form;
    Form.SetPromptBeforeForSaving(C.Prompt);
    WhenModalOpens([&](QWidget*) {
      if (C.ByButton)
        Form.BitBtn1->click();
      else
        Form.close();
    });
    EXPECT_EQ(Form.exec(), C.Result) << C.Prompt << C.ByButton;
    EXPECT_EQ(Recorder->Messages.size(), std::string(C.Prompt).empty() ? 0u : 1u);
  }
}

TEST_F(GetFloatFormTest, AttenuationQuestionTakesTheValueEntered) {
  WhenModalOpens([](QWidget* Dialog) {
    auto* Form = qobject_cast<TGetFloatForm*>(Dialog);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->windowTitle(), "Attenuate?");
    EXPECT_EQ(Form->AdvSpinEdit->minimum(), -200);
    EXPECT_EQ(Form->AdvSpinEdit->value(), -40);
    Form->AdvSpinEdit->setValue(-250);  // below the limit: held at it
    Form->BitBtn1->click();
  });
  EXPECT_EQ(AskAttenuationByDialog(nullptr)("Attenuate?", -200, -40), -200);
}

}  // namespace
}  // namespace telvo
