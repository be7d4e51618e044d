// The streaming convolution window on the loopback device (a mono file forces "Mono source", a
// file or a job of another rate is refused, the first close is refused until the stream has
// played out) and the mixer expert's window (the close question's three answers, and every way
// out ending the run state).

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "auralisation/StreamingConvolver.h"
#include "auralisation/tests/MixerTestRoom.h"
#include "auralisation/ui/MixerExpertForm.h"
#include "auralisation/ui/RealConvolverForm.h"
#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "platform/LoopbackAudio.h"

namespace telvo {
namespace {

using testing::SaveShot;

class StreamingWindowsTest : public ::testing::Test, public testing::TMixerTestRoom {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    InstallQtMessagePump();
  }
  StreamingWindowsTest() : TMixerTestRoom("telvo-streaming-ui") { Open(3); }

  // Job J's binaural response: a decaying pair of taps, Samples long at Rate.
  static void Response(int32_t J, int32_t Rate, size_t Samples) {
    std::vector<float> L(Samples, 0.0f), R(Samples, 0.0f);
    L[0] = 0.5f;
    R[3] = 0.4f;
    L[Samples / 2] = 0.1f;
    testing::WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, J), Rate, {L, R});
  }

  TMessageRecorder::Scope Recorder;
};

TEST_F(StreamingWindowsTest, ConvolverRefusesOtherRatesAndClosesOncePlayedOut) {
  Jobs->Jobs[1].PointReceiver = 1;
  Jobs->Jobs[2].PointReceiver = 1;
  Response(1, 8000, 800);
  Response(2, 16000, 800);
  testing::WriteTestWave(Signal("mono"), 8000, {std::vector<float>(4000, 0.2f)});
  testing::WriteTestWave(Signal("other"), 16000, {std::vector<float>(4000, 0.2f)});

  TRealConvolverForm Form([] {
    return std::make_unique<platform::TLoopbackAudioDevice>(platform::TLoopbackRoom{}, true);
  });
  Form.show();
  ASSERT_TRUE(Form.AllocateBRIRFile(1));
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Streaming convolution - Binaural mode"));
  EXPECT_EQ(Form.FirstChannelComboBox->count(), 1) << "the first job's entry only";
  EXPECT_EQ(Form.FirstChannelComboBox->currentText(),
            QStringLiteral("1 - receiver:1, aiming towards -X - ") +
                QString::fromStdString(SourceList->ActiveSourcesThisJobString(1)));
  EXPECT_EQ(Form.FirstBlockPanel->text(),
            QStringLiteral("Silence while reading first input block - duration: 0.10 s"));
  EXPECT_EQ(Form.PathComboBox->itemText(0), QStringLiteral("*Soundcard /recording input*"));
  EXPECT_EQ(Form.PathComboBox->currentIndex(), 1);
  EXPECT_EQ(Form.FileComboBox->currentText(), QStringLiteral("cello"));
  EXPECT_TRUE(Form.Convolver()->Paused());
  // The box shows the gain in use, 200 dB at the start and after "Maximize Gain".
  EXPECT_EQ(Form.GaindBQzrSpinEdit->text(), QStringLiteral("200.0 dB"));
  Form.GaindBQzrSpinEdit->setFocus();
  Form.GaindBQzrSpinEdit->selectAll();
  QTest::keyClicks(Form.GaindBQzrSpinEdit, QStringLiteral("-150"));
  EXPECT_DOUBLE_EQ(Form.Convolver()->Gain(), -150);
  Form.MaximizeGainButton->click();
  EXPECT_EQ(Form.GaindBQzrSpinEdit->text(), QStringLiteral("200.0 dB"));
  EXPECT_DOUBLE_EQ(Form.Convolver()->Gain(), StreamingMaxGain);

  Form.ChannelsRadioGroupClick(chSymmetric);
  EXPECT_EQ(Form.ChannelRadioGroup->checkedId(), chSymmetric);
  Form.FileComboBox->setCurrentText(QStringLiteral("mono"));
  EXPECT_EQ(Form.ChannelRadioGroup->checkedId(), chMonoSource);
  Form.ChannelsRadioGroupClick(chSymmetric);
  EXPECT_EQ(Form.ChannelRadioGroup->checkedId(), chMonoSource);

  Form.FileComboBox->setCurrentText(QStringLiteral("other"));
  EXPECT_EQ(Form.StatusPanel->text(), QStringLiteral("Incompatible sample rate - closing file!"));
  EXPECT_FALSE(Form.Convolver()->SignalFileIsOpen());

  // A job at another rate would play at the wrong pitch: the first response stays.
  Form.ChangeBRIR(2);
  EXPECT_EQ(Form.PrimaryBRIRNo, 1);
  EXPECT_EQ(Form.StatusPanel->text().toStdString(), StreamingResponseRateMessage(2, 16000, 8000));

  Form.FileComboBox->setCurrentText(QStringLiteral("violin"));
  Form.RepeatCheckBox->setChecked(true);
  Form.PlayClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.Convolver()->BlocksDone() >= 4; }, 5000));
  QTest::qWait(200);
  SaveShot(&Form, "streaming-convolution.png");

  Form.close();
  EXPECT_TRUE(Form.isVisible()) << "the first close is refused";
  EXPECT_EQ(Form.StatusPanel->text(), QStringLiteral("Convolver shutdown in progress."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.isVisible(); }, 5000));
}

// A sound card that lacks one direction: opening says which, as the sound system does.
class TOneSidedCard final : public platform::TAudioDevice {
 public:
  explicit TOneSidedCard(std::string Why) : FWhy(std::move(Why)) {}
  std::string Name() const override { return "one-sided"; }
  std::string Open(const platform::TAudioStreamParameters&, platform::TAudioCallback) override {
    return FWhy;
  }
  std::string Start() override { return {}; }
  void Stop() override {}
  void Close() override {}
  bool IsActive() const override { return false; }
  int64_t FramesDone() const override { return 0; }

 private:
  std::string FWhy;
};

// Without a recording or a playing device the convolver names the missing card and closes.
TEST_F(StreamingWindowsTest, ConvolverNamesTheMissingSoundCardAndCloses) {
  Jobs->Jobs[1].PointReceiver = 1;
  Response(1, 8000, 800);
  struct TCase {
    const char* Why;
    const char* Message;
  };
  for (const TCase C :
       {TCase{platform::NoSoundInputDevice,
              "No audio-in sound card - closing convolver!\n\r check that a cable is connected to "
              "the default input device."},
        TCase{platform::NoSoundOutputDevice, "No audio-out sound card - closing convolver!"}}) {
    SCOPED_TRACE(C.Why);
    Recorder->Messages.clear();
    auto* Form = new TRealConvolverForm(
        [Why = std::string(C.Why)] { return std::make_unique<TOneSidedCard>(Why); });
    QPointer<TRealConvolverForm> Open(Form);
    Form->show();
    EXPECT_FALSE(Form->AllocateBRIRFile(1));
    ASSERT_EQ(Recorder->Texts().size(), 1u);
    EXPECT_EQ(Recorder->Texts()[0], C.Message);
    EXPECT_EQ(Recorder->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Open.isNull() || !Open->isVisible(); }, 2000));
    delete Open.data();
  }
}

// The playback keys of the active window: Space pauses and resumes, Enter (either key) plays
// from the start, Right and Left move the track bar by a tenth.
TEST_F(StreamingWindowsTest, ConvolverPlaybackKeys) {
  Jobs->Jobs[1].PointReceiver = 1;
  Response(1, 8000, 800);
  TRealConvolverForm Form([] {
    return std::make_unique<platform::TLoopbackAudioDevice>(platform::TLoopbackRoom{}, true);
  });
  Form.show();
  ASSERT_TRUE(Form.AllocateBRIRFile(1));
  QApplication::setActiveWindow(&Form);
  ASSERT_TRUE(Form.Convolver()->SignalFileIsOpen());
  ASSERT_TRUE(Form.Convolver()->Paused());
  QTest::keyClick(&Form, Qt::Key_Space);
  EXPECT_FALSE(Form.Convolver()->Paused());
  QTest::keyClick(&Form, Qt::Key_Space);
  EXPECT_TRUE(Form.Convolver()->Paused());
  for (const Qt::Key Enter : {Qt::Key_Return, Qt::Key_Enter}) {
    Form.Convolver()->SetPaused(true);
    QTest::keyClick(&Form, Enter);
    EXPECT_FALSE(Form.Convolver()->Paused()) << Enter;
  }
  const int Tenth = static_cast<int>(std::lround((Form.TrackBar->maximum() - Form.TrackBar->minimum()) / 10.0));
  ASSERT_GT(Tenth, 0);
  Form.TrackBar->setValue(Form.TrackBar->minimum() + 2 * Tenth);
  QTest::keyClick(&Form, Qt::Key_Right);
  EXPECT_EQ(Form.TrackBar->value(), Form.TrackBar->minimum() + 3 * Tenth);
  QTest::keyClick(&Form, Qt::Key_Left);
  QTest::keyClick(&Form, Qt::Key_Left);
  EXPECT_EQ(Form.TrackBar->value(), Form.TrackBar->minimum() + Tenth);
  Form.Convolver()->Stop();
}

TEST_F(StreamingWindowsTest, MixerExpertAsksAndEndsTheRunOnEveryWayOut) {
  struct TCase {
    int Answer;
    bool Closes, Builds;
  };
  for (const TCase& C : {TCase{mrCancel, false, false}, TCase{mrNo, true, false},
                         TCase{mrYes, true, true}}) {
    SCOPED_TRACE(C.Answer);
    int AfterRuns = 0, Updates = 0;
    std::vector<TMixerViewSelection> Shown;
    TMixerExpertHooks Hooks;
    Hooks.AfterRun = [&] { ++AfterRuns; };
    Hooks.UpdateOwner = [&] { ++Updates; };
    Hooks.ShowInView = [&](const TMixerViewSelection& S) { Shown.push_back(S); };
    auto* Form = new TMixerExpertForm(Hooks);
    Form->SetData(2);
    Form->resize(1100, 360);
    Form->show();
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.back().Source, 1);
    EXPECT_EQ(Form->ConvolveAdvStringGrid->rowCount(), 3);
    // Every fixed column shows its whole caption ("#Source" was cut).
    for (int c : {mcSource, mcDelay, mcChannel, mcCalib, mcRcdLevel, mcMixLevel, mcMaxOut})
      EXPECT_GE(Form->ConvolveAdvStringGrid->columnWidth(c),
                Form->ConvolveAdvStringGrid->horizontalHeader()->sectionSizeHint(c))
          << Form->ConvolveAdvStringGrid->horizontalHeaderItem(c)->text().toStdString();
    EXPECT_EQ(Form->SourceTowardsAdvComboBox->itemText(0),
              QStringLiteral("Direction towards main axis, -X"));
    Form->ReceiverAdvComboBox->setCurrentIndex(1);
    EXPECT_EQ(Shown.back().Receiver, 2);
    Form->Model().SetCellText(1, mcFile, "violin");
    Form->Model().SetCellText(2, mcSubPath, "sub/");
    Form->Model().SetCellText(2, mcFile, "flute");
    Form->Model().SetCellText(2, mcDelay, "30");
    Form->FillRows();
    EXPECT_EQ(Form->ConvolveAdvStringGrid->item(0, mcFile)->background().color(),
              QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(Form->ConvolveAdvStringGrid->item(2, mcFile)->background().color(), QColor(Qt::red));
    if (C.Answer == mrYes) SaveShot(Form, "mixer-expert.png");
    QPointer<TMixerExpertForm> Alive(Form);
    Recorder->Answers = {C.Answer};
    Form->close();
    QApplication::processEvents();
    EXPECT_EQ(Alive.isNull(), C.Closes);
    EXPECT_EQ(AfterRuns, C.Closes ? 1 : 0);
    EXPECT_EQ(Updates, C.Builds ? 1 : 0);
    EXPECT_EQ(Lists->GetCombinedConvolveNumbersString(2), C.Builds ? "1/2/" : "");
    if (Alive) {
      Alive->Model().Changed = false;
      Alive->close();
      QApplication::processEvents();
      EXPECT_TRUE(Alive.isNull());
      EXPECT_EQ(AfterRuns, 1);
    }
  }
}

// The mixer expert's keys on its grid: Ctrl+C marks the current row, Ctrl+V pastes it into the
// selected rows, Alt+V only the current column, Ctrl+T turns the calibration of every row to the
// opposite of the current row's, Del gives the selected rows their defaults.
TEST_F(StreamingWindowsTest, MixerExpertKeysCopyPasteToggleAndDelete) {
  TMixerExpertHooks Hooks;
  auto* Form = new TMixerExpertForm(Hooks);
  Form->SetData(2);
  Form->resize(1100, 360);
  Form->show();
  QApplication::setActiveWindow(Form);
  QTableWidget* Grid = Form->ConvolveAdvStringGrid;
  Grid->setFocus();
  Form->Model().SetCellText(1, mcFile, "violin");
  Form->Model().SetCellText(1, mcDelay, "30");
  Form->FillRows();
  const auto Select = [Grid](std::initializer_list<int> Rows, int Column) {
    Grid->clearSelection();
    Grid->setCurrentCell(*Rows.begin() - 1, Column, QItemSelectionModel::NoUpdate);
    for (int r : Rows)
      Grid->selectionModel()->select(Grid->model()->index(r - 1, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  Select({1}, mcFile);
  QTest::keyClick(Grid, Qt::Key_C, Qt::ControlModifier);
  Select({3}, mcDelay);
  QTest::keyClick(Grid, Qt::Key_V, Qt::AltModifier);  // the delay alone
  EXPECT_EQ(Form->Model().Row(3).Delay, 30);
  EXPECT_NE(Form->Model().Row(3).File, "violin");
  Select({2, 3}, mcFile);
  QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
  for (int r : {2, 3}) {
    EXPECT_EQ(Form->Model().Row(r).File, "violin") << r;
    EXPECT_EQ(Form->Model().Row(r).Delay, 30) << r;
  }
  Select({1}, mcFile);
  QTest::keyClick(Grid, Qt::Key_T, Qt::ControlModifier);
  for (int r : {1, 2, 3}) EXPECT_TRUE(Form->Model().Row(r).Calib) << r;
  Select({2}, mcFile);
  QTest::keyClick(Grid, Qt::Key_Delete);
  EXPECT_EQ(Form->Model().Row(2).Delay, 0);
  EXPECT_FALSE(Form->Model().Row(2).Calib);
  EXPECT_EQ(Form->Model().Row(1).File, "violin");
  EXPECT_TRUE(Form->Model().Changed);
  Form->Model().Changed = false;
  Form->close();
  QApplication::processEvents();
}

// Calibration toggled for all rows while one row has a file: the rows without one play
// nothing, so the close question counts one calibrated file of one and adds no note.
TEST_F(StreamingWindowsTest, MixerExpertCountsOnlyCalibratedRowsWithAFile) {
  TMixerExpertHooks Hooks;
  auto* Form = new TMixerExpertForm(Hooks);
  Form->SetData(2);
  Form->show();
  Form->Model().SetCellText(1, mcFile, "violin");
  Form->FillRows();
  Form->ConvolveAdvStringGrid->setCurrentCell(0, mcFile);
  Form->ToggleCalibrationAction->trigger();
  ASSERT_TRUE(Form->Model().Row(3).Calib);
  QPointer<TMixerExpertForm> Alive(Form);
  Recorder->Answers = {mrNo};
  Form->close();
  QApplication::processEvents();
  EXPECT_TRUE(Alive.isNull());
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_EQ(Recorder->Texts()[0].find("CALIBRATION"), std::string::npos) << Recorder->Texts()[0];
}

}  // namespace
}  // namespace telvo
