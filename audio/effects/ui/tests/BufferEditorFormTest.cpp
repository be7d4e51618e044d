/*
 * Drives a real form through its public commands and controls, with the file, run and player hooks
 * replaced by recorders. The fixture writes two short wave files into a temporary folder, and the
 * tests open them, add effects, then save, play or run a batch. Results are judged by the tab
 * texts, the files on disk, the recorded messages and the run counter. Some tests send real mouse
 * clicks or close the window during a run, so they show the form and wait for queued events.
 */
#include "audio/effects/ui/BufferEditorForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "audio/effects/ui/FxFrameWidget.h"
#include "audio/tests/SoundOutputScope.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/WaveMatrix.h"
#include "platform/AudioDevices.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared, and that order matters: App makes sure the
// application object exists before Form, a widget, is constructed. The hooks set in SetUp capture
// the fixture and read Inputs and SaveAs at the time of the call, so a test can change them
// between commands.
class BufferEditor : public ::testing::Test {
 protected:
  // Two channels of 8000 samples at 8000 samples a second make exactly one second of sound. The
  // change of duration test relies on that length.
  void SetUp() override {
    TRealMatrix In(2, 8000);
    for (Eigen::Index K = 0; K < In.cols(); ++K) {
      // A decaying burst that starts again every 2000 samples, a quarter of a second: at sample
      // 1999 the envelope is down to exp(-2.5), about 0.08, and at 2000 it is back at 1.
      In(0, K) = 0.5 * std::sin(0.03 * double(K)) * std::exp(-double(K % 2000) / 800.0);
      In(1, K) = 0.3 * std::sin(0.05 * double(K));
    }
    WriteMatrixToWaveFile(Dir / "x.wav", In, false, 8000);
    WriteMatrixToWaveFile(Dir / "y.wav", In, false, 8000);
    Form.SelectInputFiles = [this] { return Inputs; };
    Form.AskSaveFileName = [this](const std::string& Proposed, const std::string& Title, bool) {
      Titles.push_back(Title);
      // An empty SaveAs accepts the proposed name, so these tests also check what the form
      // proposes.
      return SaveAs.empty() ? Proposed : SaveAs;
    };
    // Up by one at the start of a run and down by one at its end: 0 after a command means that
    // each run begun was also ended, after errors too.
    Form.PrepareRun = [this] {
      ++Runs;
      return true;
    };
    Form.AfterRun = [this] { --Runs; };
    Form.PlayWave = [this](const std::string& Name, const std::string&) { Played.push_back(Name); };
    // Sends the result made for playing into the temporary folder, where tests look for it.
    Form.OutputFileName = Dir / "temp.wav";
  }
  // A sound card with an output device, unless a test says otherwise.
  std::optional<testing::TSoundOutputScope> Device{std::in_place, true};
  void Open(std::vector<std::string> Files) {
    Inputs = std::move(Files);
    Form.OpenButtonClick();
  }
  // Returns the index InsertPage gave, taken before the effect is chosen.
  int Add(TFxKind Kind) {
    const int I = Form.InsertPage(false);
    Form.ChooseEffect(I, Kind);
    return I;
  }
  // The list includes the trailing "+" tab, which is a tab of the pager but not a page of the
  // chain.
  std::vector<std::string> TabTexts() const {
    std::vector<std::string> T;
    for (int I = 0; I < Form.AdvOfficePager->count(); ++I)
      T.push_back(Form.AdvOfficePager->tabText(I).toStdString());
    return T;
  }
  struct TApp {
    TApp() { testing::EnsureApplication(); }
  } App;
  testing::TTempFolder Dir{"fxeditor"};
  TMessageRecorder::Scope Messages;
  TBufferEditorForm Form;
  std::vector<std::string> Inputs, Titles, Played;
  std::string SaveAs;
  int Runs = 0;
};

TEST_F(BufferEditor, PagesKeepTheirRules) {
  Open({Dir / "x.wav"});
  EXPECT_EQ(Form.windowTitle(), "Audio Fx: x.wav");
  EXPECT_TRUE(Form.AdvOfficePager->isEnabled());
  Form.InsertPage(false);
  // While a page without an effect exists, a second insert adds no other, hence one "New effect"
  // below.
  Form.InsertPage(false);
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"New effect", "+"}));
  Form.ChooseEffect(0, TFxKind::ExtendDuration);
  // A chain takes one change of duration, so its menu item goes away until that page is closed.
  EXPECT_FALSE(Form.ItemExtendDuration->isVisible());
  Add(TFxKind::AmplitudeModulation);
  Add(TFxKind::Gain);
  // New pages go in front of the change of duration; the modulation stays behind all.
  EXPECT_EQ(TabTexts(),
            (std::vector<std::string>{"Gain", "Change Duration", "Amplitude Modulation", "+"}));
  // The change of duration starts from the input's second.
  auto* D = dynamic_cast<TFxExtendDuration*>(Form.Chain().Page(1).Effect.get());
  ASSERT_NE(D, nullptr);
  // 8000 samples at 8000 a second are 0 minutes and 1 second.
  EXPECT_EQ(D->SecondsDuration.Value, 1);
  EXPECT_EQ(D->MinuttesDuration.Value, 0);
  // The modulation dragged to the front runs last again.
  Form.AdvOfficePager->tabBar()->moveTab(2, 0);
  // The chain follows the dragged tab at once; the modulation goes back to the end when the play
  // command below runs the chain.
  EXPECT_EQ(Form.Chain().Page(0).Caption, "Amplitude Modulation");
  Form.PlayOutPutButtonClick();
  EXPECT_EQ(TabTexts(),
            (std::vector<std::string>{"Gain", "Change Duration", "Amplitude Modulation", "+"}));
  EXPECT_EQ(Played, std::vector<std::string>{Dir / "temp.wav"});
  // The check box of a tab decides whether its effect runs.
  auto* Check =
      qobject_cast<QCheckBox*>(Form.AdvOfficePager->tabBar()->tabButton(0, QTabBar::LeftSide));
  ASSERT_NE(Check, nullptr);
  Check->setChecked(false);
  EXPECT_FALSE(Form.Chain().Page(0).Checked);
  // Closing a tab frees its page.
  emit Form.AdvOfficePager->tabCloseRequested(1);
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Gain", "Amplitude Modulation", "+"}));
  // Tab 1 was the change of duration, so the menu offers it again.
  EXPECT_TRUE(Form.ItemExtendDuration->isVisible());
}

// Looks at isHidden, not isVisible: the form is never shown here, so isVisible would be false for
// every control, whatever the mode.
TEST_F(BufferEditor, ModesFollowTheNumberOfFilesOnThePages) {
  Open({Dir / "x.wav"});
  const int G = Add(TFxKind::Gain);
  Add(TFxKind::PhaseVocoder);
  Form.NumberOfFilesAdvSpinEdit->setValue(1);
  EXPECT_TRUE(Form.UpdateGraphForEachProcessedFileCheckBox->isHidden());
  TFxFrameWidget* Gain = Form.Frame(G);
  ASSERT_NE(Gain, nullptr);
  EXPECT_FALSE(Gain->SpinEdit("GainValueQzrSpinEdit")->isHidden());
  EXPECT_TRUE(Gain->SpinEdit("GainFromQzrSpinEdit")->isHidden());
  // Goes the way of a user's edit: the spin edit's change signal reaches the frame, which sets the
  // effect's parameter.
  Gain->SpinEdit("GainValueQzrSpinEdit")->SetValue(6);
  EXPECT_EQ(static_cast<TFxGain&>(Gain->Effect()).GainValue.Value, 6);
  // More than one file per input switches the effects to their random mode, so the fixed value
  // gives way to the range on the same frame, without building it anew.
  Form.NumberOfFilesAdvSpinEdit->setValue(4);
  EXPECT_TRUE(Gain->SpinEdit("GainValueQzrSpinEdit")->isHidden());
  EXPECT_FALSE(Gain->SpinEdit("GainFromQzrSpinEdit")->isHidden());
  EXPECT_FALSE(Form.UpdateGraphForEachProcessedFileCheckBox->isHidden());
}

// One output gets the suffix "_Modified"; several get "#1", "#2" and so on after the input's stem.
TEST_F(BufferEditor, SavesOneModifiedOrNumberedDifferentOutputs) {
  Open({Dir / "x.wav"});
  Add(TFxKind::PhaseVocoder);
  Form.NumberOfFilesAdvSpinEdit->setValue(1);
  Form.SaveButtonClick();
  EXPECT_TRUE(fs::exists(Dir / "x_Modified.wav"));
  EXPECT_EQ(Titles.back(), "Save as");
  Form.NumberOfFilesAdvSpinEdit->setValue(3);
  Form.SaveButtonClick();
  EXPECT_EQ(Titles.back(), "Save as (#<Number> will be appended to each of the 3 output files)");
  std::vector<TRealMatrix> Out(3);
  for (int C = 0; C < 3; ++C) {
    double Fs = 0;
    ReadWaveFileToMatrix(Dir / ("x#" + std::to_string(C + 1) + ".wav"), Out[size_t(C)], Fs);
  }
  // The lengths are compared first because Eigen's isApprox needs matrices of equal size, and
  // outputs of different length already count as different.
  EXPECT_FALSE(Out[0].cols() == Out[1].cols() && Out[0].isApprox(Out[1]));
  EXPECT_FALSE(Out[1].cols() == Out[2].cols() && Out[1].isApprox(Out[2]));
  EXPECT_EQ(Runs, 0);
  EXPECT_FALSE(Form.PreventClosing);
  EXPECT_TRUE(Form.SaveButton->isEnabled());
}

TEST_F(BufferEditor, ACloseDuringASaveStopsAfterTheCurrentFile) {
  Open({Dir / "x.wav", Dir / "y.wav"});
  EXPECT_EQ(Form.windowTitle(), "Audio Fx: x.wav - 1 extra file: y.wav/");
  Add(TFxKind::Gain);
  Form.NumberOfFilesAdvSpinEdit->setValue(5);
  // Queued before the save, as the question comes up inside SaveButtonClick and the recorder must
  // have its answer ready.
  Messages->Answers.push_back(mrYes);  // process all inputs
  Form.show();
  // The timer cannot fire until events are processed, which first happens inside the save. The
  // close thus arrives in the middle of the run: x#1.wav is finished, and neither the other four
  // outputs of x nor any of y are started.
  QTimer::singleShot(0, &Form, [this] { Form.close(); });
  Form.SaveButtonClick();
  EXPECT_TRUE(fs::exists(Dir / "x#1.wav"));
  EXPECT_FALSE(fs::exists(Dir / "x#2.wav"));
  EXPECT_FALSE(fs::exists(Dir / "y#1.wav"));
  EXPECT_TRUE(Titles.empty());  // several inputs: no save dialog
  // The close that was held back is carried out once the run has ended, possibly through the event
  // loop, so the test waits for it.
  EXPECT_TRUE(testing::WaitFor([this] { return !Form.isVisible(); }, 5000));
}

TEST_F(BufferEditor, AnErrorDuringASaveIsShownOnceAndEndsTheRun) {
  Open({Dir / "x.wav"});
  Add(TFxKind::Gain);
  Form.NumberOfFilesAdvSpinEdit->setValue(2);
  // Removed after opening, so that reading the input fails within the run and not at the open
  // command.
  fs::remove(Dir / "x.wav");
  Form.SaveButtonClick();
  EXPECT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Runs, 0);
  EXPECT_FALSE(Form.PreventClosing);
  EXPECT_TRUE(Form.SaveButton->isEnabled());
  // A null override cursor means that no busy cursor was left on the application's stack.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The window closes again.
  Form.show();
  EXPECT_TRUE(Form.close());
}

TEST_F(BufferEditor, BatchBuildsItsPagesAndClosesTheWindow) {
  // The batch gives a bare file name, which is looked up in this folder. It is written in upper
  // case, while the file on disk and the expected outputs are in lower case.
  SetupStrings.DefaultWaveSignalDir = Dir.Path();
  testing::WriteTextFile(
      Dir / "run.afx",
      "FILENAME \"X.WAV\"\nCHILDREN 2\nEFFECT GAIN 6\nEFFECT SPECTRUMIZER 40 2 512\n");
  Form.SelectAfxFiles = [this](const std::string& Pre) {
    // The name passed to the command must reach the selection hook unchanged.
    EXPECT_EQ(Pre, Dir / "run.afx");
    return std::vector<std::string>{Pre};
  };
  Form.show();
  Form.OpenBatchProcessingFileButton1Click(Dir / "run.afx");
  EXPECT_TRUE(fs::exists(Dir / "x#1.wav"));
  EXPECT_TRUE(fs::exists(Dir / "x#2.wav"));
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Gain", "Spectrumizer", "+"}));
  // CHILDREN 2 ends up in the same spin edit that the user would set, and gives the two numbered
  // files.
  EXPECT_EQ(Form.NumberOfFilesAdvSpinEdit->value(), 2);
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(testing::WaitFor([this] { return !Form.isVisible(); }, 5000));
}

// The user adds effects by clicking the "+" tab, also while it is the only (current) tab.
TEST_F(BufferEditor, ClickingThePlusTabAddsAPageAndOffersTheEffects) {
  Form.show();
  QTabBar* Bar = Form.AdvOfficePager->tabBar();
  // Worked out again for each click, because "+" moves to the right as pages are added.
  auto PlusCentre = [Bar] { return Bar->tabRect(Bar->count() - 1).center(); };
  // Before a file is open the pager takes no clicks.
  QTest::mouseClick(Bar, Qt::LeftButton, {}, PlusCentre());
  // Adding a page after a click is queued, so events must run before the unchanged tabs prove
  // anything.
  QApplication::processEvents();
  EXPECT_EQ(TabTexts(), std::vector<std::string>{"+"});
  Open({Dir / "x.wav"});
  // "+" is already the current tab, so clicking it changes no index: the page has to come from the
  // click itself.
  ASSERT_EQ(Form.AdvOfficePager->currentIndex(), 0);
  QTest::mouseClick(Bar, Qt::LeftButton, {}, PlusCentre());
  ASSERT_TRUE(testing::WaitFor([this] { return Form.PopupMenu->isVisible(); }, 5000));
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"New effect", "+"}));
  EXPECT_EQ(Form.AdvOfficePager->currentIndex(), 0);
  Form.PopupMenu->findChild<QAction*>(QStringLiteral("ItemGain"))->trigger();
  // Triggering the action from code does not close the popup, which would otherwise stay open over
  // the next click.
  Form.PopupMenu->hide();
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Gain", "+"}));
  // A double click adds one page, not two.
  QTest::mouseDClick(Bar, Qt::LeftButton, {}, PlusCentre());
  // Events are processed twice so that a second page, queued by the second press, would have time
  // to appear.
  QApplication::processEvents();
  QApplication::processEvents();
  Form.PopupMenu->hide();
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Gain", "New effect", "+"}));
  EXPECT_EQ(Form.AdvOfficePager->currentIndex(), 1);
}

// Saving without an effect would only write normalised copies: it says so and writes nothing.
TEST_F(BufferEditor, SavingWithoutAnEffectSaysSoAndWritesNothing) {
  Open({Dir / "x.wav"});
  Form.InsertPage(false);  // a page without an effect
  Form.SaveButtonClick();
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_NE(Messages->Texts().front().find("No effect"), std::string::npos);
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(Titles.empty());
  // Not even a temporary result may be left in the folder: the two inputs are all it holds.
  for (const auto& E : fs::directory_iterator(Dir.Path()))
    EXPECT_TRUE(E.path().filename() == "x.wav" || E.path().filename() == "y.wav") << E.path();
  // An unchecked effect does not run either.
  const int G = Add(TFxKind::Gain);
  // Set on the chain directly, with the same result as clearing the check box on the tab.
  Form.Chain().Page(G).Checked = false;
  Form.SaveButtonClick();
  EXPECT_EQ(Messages->Texts().size(), 2u);
  EXPECT_FALSE(fs::exists(Dir / "x#1.wav"));
}

// The chorus page's boxes carry the labels of their values, in either mode.
// Without a sound output device both play buttons say so, and nothing is run for nobody to hear.
TEST_F(BufferEditor, WithoutASoundOutputDeviceThePlayButtonsSaySo) {
  Open({Dir / "x.wav"});
  Add(TFxKind::Gain);
  Form.show();
  // emplace destroys the old scope before it builds the new one, so the two never overlap.
  Device.emplace(false);
  for (QPushButton* B : {Form.PlayInputButton, Form.PlayOutPutButton}) {
    Messages->Messages.clear();
    QTest::mouseClick(B, Qt::LeftButton);
    EXPECT_EQ(Messages->Texts(), std::vector<std::string>{platform::NoSoundOutputDevice});
    EXPECT_TRUE(B->isEnabled());
  }
  EXPECT_TRUE(Played.empty());
  // The missing file shows that the output button gave up before running the chain, not just
  // before playing.
  EXPECT_FALSE(fs::exists(Dir / "temp.wav"));
}

TEST_F(BufferEditor, ChorusBoxesAreCaptionedByTheirValues) {
  Open({Dir / "x.wav"});
  const int C = Add(TFxKind::Chorus);
  TFxFrameWidget* Chorus = Form.Frame(C);
  ASSERT_NE(Chorus, nullptr);
  Form.resize(1000, 600);
  Form.show();
  // Widgets on a tab that is not current are not visible, so without this Shown would return an
  // empty list in both modes.
  Form.AdvOfficePager->setCurrentIndex(C);
  const auto Shown = [&] {
    QStringList Titles;
    for (QGroupBox* Box : Chorus->findChildren<QGroupBox*>())
      if (Box->isVisible()) Titles << Box->title();
    return Titles;
  };
  Form.NumberOfFilesAdvSpinEdit->setValue(4);
  // The comparison covers the order of the boxes and the exact text, trailing spaces included.
  EXPECT_EQ(Shown(),
            (QStringList{"Standard deviation for random delays  (ms)",
                         "Random depth up to (% of delay)", "Random Frequency up to (Hz)"}));
  Form.NumberOfFilesAdvSpinEdit->setValue(1);
  EXPECT_EQ(Shown(),
            (QStringList{"Central Delay (ms)", "Depth (% of Central Delay) ", "Frequency (Hz) "}));
}

// The save shows its progress bar while the save dialog is open: the chart keeps its room, so
// its time labels stay readable.
TEST_F(BufferEditor, TheChartKeepsItsTimeLabelsDuringASave) {
  Open({Dir / "x.wav"});
  Add(TFxKind::Gain);
  Form.NumberOfFilesAdvSpinEdit->setValue(1);
  Form.resize(1000, 600);
  Form.show();
  QTest::mouseClick(Form.PlayOutPutButton, Qt::LeftButton);
  const auto Elided = [this] {
    // Lets pending layout and painting finish first, since Qt Charts shortens labels with "..."
    // when it lays out the axis.
    QApplication::processEvents();
    QStringList Texts;
    for (QGraphicsItem* Item : Form.SignalChart->scene()->items())
      if (auto* Text = dynamic_cast<QGraphicsTextItem*>(Item))
        if (Text->isVisible() && Text->toPlainText().contains(QStringLiteral("...")))
          Texts << Text->toPlainText();
    return Texts.join(QStringLiteral(" | ")).toStdString();
  };
  // The labels must be whole before the save, or the check during it would prove nothing.
  EXPECT_EQ(Elided(), "");
  // Stays in place if the save never asks for a name, so the final comparison then fails instead
  // of passing unnoticed.
  std::string During = "not asked";
  Form.AskSaveFileName = [&](const std::string& Proposed, const std::string&, bool) {
    // The dialog hook is called in the middle of the save, which makes it the point at which to
    // look at the chart.
    During = Elided();
    return Proposed;
  };
  QTest::mouseClick(Form.SaveButton, Qt::LeftButton);
  EXPECT_EQ(During, "");
}

// Several outputs are written as numbered files: the input's own name, which the save dialog
// proposes, brings no question about replacing it.
TEST_F(BufferEditor, NumberedOutputsAskNoReplaceQuestionForTheInputsName) {
  // A form of its own, because the fixture replaces AskSaveFileName and the built-in file dialog
  // would never open.
  TBufferEditorForm Plain;
  Plain.SelectInputFiles = [this] { return std::vector<std::string>{Dir / "x.wav"}; };
  Plain.PlayWave = nullptr;
  Plain.OpenButtonClick();
  const int I = Plain.InsertPage(false);
  Plain.ChooseEffect(I, TFxKind::Gain);
  Plain.NumberOfFilesAdvSpinEdit->setValue(2);
  std::vector<std::string> Asked;
  // A modal dialog holds up the test inside SaveButtonClick but runs its own event loop, so a
  // timer can still find the dialog and answer it.
  QTimer Answer;
  Answer.setInterval(5);
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    for (QWidget* Modal : QApplication::topLevelWidgets()) {
      // The timer fires every 5 ms and may meet the same dialog again; the property makes sure it
      // is answered once.
      if (!Modal->isVisible() || Modal->property("answered").toBool()) continue;
      if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Modal->setProperty("answered", true);
        Asked.push_back(Box->text().toStdString());
        // Queued, so that the dialog closes after the loop over the top-level widgets and not in
        // the middle of it. A question about replacing is answered too, so a failing test ends
        // instead of hanging.
        QMetaObject::invokeMethod(
            Box, [Box] { Box->button(QMessageBox::Yes)->click(); }, Qt::QueuedConnection);
      } else if (auto* Files = qobject_cast<QFileDialog*>(Modal)) {
        Modal->setProperty("answered", true);
        // Called by name because accept is protected in QFileDialog. It takes the proposed name as
        // it stands.
        QMetaObject::invokeMethod(Files, "accept", Qt::QueuedConnection);
      }
    }
  });
  Answer.start();
  QTest::mouseClick(Plain.SaveButton, Qt::LeftButton);
  Answer.stop();
  EXPECT_EQ(Asked, std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(Dir / "x#1.wav"));
  EXPECT_TRUE(fs::exists(Dir / "x#2.wav"));
}

// The window with a chain, written to TELVO_SHOT_DIR when that is set.
TEST_F(BufferEditor, Screenshot) {
  const char* ShotDir = std::getenv("TELVO_SHOT_DIR");
  // Skipped in ordinary runs. The folder must already exist, as saving the picture does not create
  // it.
  if (!ShotDir) GTEST_SKIP() << "TELVO_SHOT_DIR not set";
  Open({Dir / "x.wav"});
  Add(TFxKind::PhaseVocoder);
  Add(TFxKind::Chorus);
  const int S = Add(TFxKind::Spectrumizer);
  Add(TFxKind::AmplitudeModulation);
  Form.NumberOfFilesAdvSpinEdit->setValue(1);
  Form.resize(1000, 700);
  Form.show();
  // Runs the chain first, so that the signal chart has an output and the spectrumizer has a
  // spectrum to draw.
  Form.PlayOutPutButtonClick();
  // Brings the spectrumizer's page to the front, the one with a chart of its own, for the picture.
  Form.AdvOfficePager->setCurrentIndex(S);
  QApplication::processEvents();
  EXPECT_TRUE(
      Form.grab().save(QString::fromStdString(std::string(ShotDir) + "/audio-effects.png")));
}

}  // namespace
}  // namespace telvo
