// The runners' progress windows: the convolution window asks before cancelling and never closes
// while it runs (No goes on, Yes stops every task after its block and leaves no file); the mix
// window's "Abort" stops at once without a question and a close waits for the end.

#include "auralisation/ui/RunnerForms.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <string>
#include <vector>

#include "auralisation/tests/RunnerTestLists.h"
#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

// Two binaural convolutions of a long signal through job 1.
class RunnerFormsTest : public ::testing::Test, public testing::TRunnerTestLists {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    InstallQtMessagePump();
  }
  RunnerFormsTest() : TRunnerTestLists("telvo-runner-forms", {1}) {
    PlayDry(1, 1);
    PlayDry(2, 1);
    WriteDry(8000, size_t{1} << 21);
    WriteImpulse(1, 8000, 8192);
  }

  TMessageRecorder::Scope Recorder;
};

TEST_F(RunnerFormsTest, TheConvolutionWindowAsksAndStaysOpenUntilItsCreatorFreesIt) {
  TConvForm Form;
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Simulating recording(s)"));
  EXPECT_EQ(Form.MaxdBAdvEdit->text(), QStringLiteral("-99"));
  Recorder->Answers = {mrNo, mrYes};
  int BlocksAtNo = -1;
  // The button at once (answered No), then again a few blocks later (answered Yes).
  QTimer::singleShot(0, &Form, [&] {
    Form.BitBtn1->click();
    BlocksAtNo = Form.NBlocksAdvEdit->text().toInt();
    auto* Poll = new QTimer(&Form);
    QObject::connect(Poll, &QTimer::timeout, &Form, [&, Poll] {
      if (Form.NBlocksAdvEdit->text().toInt() < BlocksAtNo + 2) return;
      Poll->stop();
      Form.BitBtn1->click();
    });
    Poll->start(1);
  });
  std::vector<int32_t> Finished;
  float Level = 0;
  EXPECT_FALSE(Form.Convolve(*Lists, -1, Level,
                             [&](TPlayBackMode, int32_t No) { Finished.push_back(No); }));
  EXPECT_EQ(Recorder->Texts(),
            (std::vector<std::string>{"Cancel convolution ?", "Cancel convolution ?"}));
  EXPECT_GE(Form.NBlocksAdvEdit->text().toInt(), BlocksAtNo + 2);  // No went on
  EXPECT_LT(Form.NBlocksAdvEdit->text().toInt(), 2 * 256);         // Yes stopped
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(Form.FinishedFlag);
  EXPECT_TRUE(Finished.empty());
  for (const int32_t r : {1, 2}) EXPECT_FALSE(Lists->ConvolvedFileExists(playBinaural, r)) << r;
  // After the run the window closes without a question.
  Form.close();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Recorder->Messages.size(), 2u);
}

TEST_F(RunnerFormsTest, OneConvolutionShowsItsModeAndNumber) {
  WriteDry(8000, 3000);
  Lists->SetPlayBackMode(playBinaural);
  TConvForm Form;
  float Level = 0;
  EXPECT_TRUE(Form.Convolve(*Lists, 2, Level));
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Convolution status."));
  EXPECT_EQ(Form.ConvolutionGroupBox->title(),
            QStringLiteral("Convolving Binaural Recording, convolution 2"));
  EXPECT_GT(Level, NotMadeLevel);
  EXPECT_TRUE(Form.MaxdBAdvEdit->isVisible());
  EXPECT_EQ(Form.MaxdBAdvEdit->text().toFloat(), std::round(Level * 10) / 10);
  EXPECT_TRUE(Lists->ConvolvedFileExists(playBinaural, 2));
  testing::SaveShot(&Form, "convolution-status.png");
}

TEST_F(RunnerFormsTest, TheMixWindowAbortsAtOnceAndClosesOnlyAfterTheRun) {
  // Results of the long signal: the mix is still at work when the button is pressed.
  TConvForm Conv;
  ASSERT_TRUE(Conv.ConvolveList(*Lists, {1, 2}));
  Lists->CombinedConvolvesListArray[1].Convolves[1] = {1, 0, 0, {}};
  Lists->CombinedConvolvesListArray[1].Convolves[2] = {2, 0, 0, {}};

  TMixConvolutionForm Form;
  EXPECT_EQ(Form.BitBtn1->text(), QStringLiteral("Abort"));
  Form.show();
  Form.close();
  EXPECT_TRUE(Form.isVisible());  // nothing has run yet
  QTimer::singleShot(0, &Form, [&] { Form.BitBtn1->click(); });
  float Level = 0;
  EXPECT_FALSE(Form.RunCombNo(*Lists, -1, Level));
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_FALSE(Lists->CombinedFileExists(playBinaural, 1));
  // The next run makes it; then the window closes.
  std::vector<int32_t> Finished;
  EXPECT_TRUE(Form.RunListCombNo(*Lists, {1}, [&](TPlayBackMode, int32_t No) {
    Finished.push_back(No);
  }));
  EXPECT_EQ(Finished, std::vector<int32_t>{1});
  EXPECT_TRUE(Lists->CombinedFileExists(playBinaural, 1));
  EXPECT_EQ(Form.SamplesToMixAdvEdit->text().toLongLong() > 0, true);
  testing::SaveShot(&Form, "mix-status.png");
  Form.close();
  EXPECT_FALSE(Form.isVisible());
}

}  // namespace
}  // namespace telvo
