// The impulse-response tool windows off screen, driven as a user would: averaging loaded
// responses, a response from spectrum texts, and an inverse filter designed and installed where
// the sweep window finds it. TELVO_SHOTS=folder keeps pictures of the three windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <functional>

#include "audio/WaveObject.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "auralisation/ui/HeadphoneEQForm.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "measurement/tests/MeasuredFiles.h"
#include "measurement/ui/IRFromSpectrumForm.h"
#include "measurement/ui/ImpAverageForm.h"
#include "measurement/ui/InverseFilterForm.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ui/SweepForm.h"
#include "platform/LoopbackAudio.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WaitFor;
namespace fs = std::filesystem;

namespace {

// A response with a direct sound at 260 of 6000 samples.
std::vector<float> ToolFormsResponse(float Gain) {
  std::vector<float> L(6000, 0.0F);
  // Silence up to sample 200, then 60 quiet samples, then the loud decay from 260 on. The first
  // 200 samples leave room to cut or shift before the peak.
  for (size_t n = 200; n < L.size(); ++n)
    L[n] = Gain * static_cast<float>((n < 260 ? 0.02 : 0.8) * std::exp(-(n - 200.0) / 300) *
                                     std::cos(0.3 * n));
  // The decay reaches at most 0.8 * exp(-0.2), about 0.65, from here on, so 0.9 makes this sample
  // the one clear peak that the tests can count from.
  L[260] = 0.9F * Gain;
  return L;
}

class ImpulseToolForms : public ::testing::Test {
 protected:
  // Declared first, because the members below take their paths from it; members are destroyed in
  // reverse order, so the folder also outlasts them.
  TTempFolder Dir;
  // Data folder and home both point into the temporary folder, so the tests do not touch the
  // user's own files.
  TEnvScope Data{"XDG_DATA_HOME", Dir / "data"};
  TEnvScope Home{"HOME", Dir.Path()};
  TMessageRecorder::Scope Rec;
  // The files handed to the opener, in order. Tests check it to see what a window showed, and what
  // it did not.
  std::vector<std::string> Opened;
  QMdiArea* Area = nullptr;

  void SetUp() override {
    // Must come first: Qt allows no widget before the application object exists.
    telvo::testing::EnsureApplication();
    // Defaults go in before the two folders, so that these values are the ones that stand.
    SetDefaultSetup();
    SetupStrings.MeasurementsDirectory = Dir / "measurements";
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Dir / "phones";
    // By default a response to be shown is just noted here and no window opens for it. The last
    // but one test puts in an opener that does open windows.
    SetMeasuredResponseOpener(
        [this](const std::string& File, const std::string&) { Opened.push_back(File); });
    Area = new QMdiArea;
    Area->resize(1200, 900);
    Area->show();
  }
  void TearDown() override {
    // Takes the tool windows still open inside it along.
    delete Area;
    QApplication::processEvents();
    // The hooks are static and outlive the test, while the functions in them refer to its local
    // variables or to the fixture. They are cleared whether or not the test set them, or the next
    // test could call into variables that are gone.
    SetMeasuredResponseOpener(nullptr);
    TImpAverageForm::AskOpenFiles = nullptr;
    TImpAverageForm::AskSaveFile = nullptr;
    TIRFromSpectrumForm::AskOpenFile = nullptr;
    TIRFromSpectrumForm::AskSaveFile = nullptr;
    TInverseFilterForm::AskOpenFile = nullptr;
    THeadphoneEQForm::AskSaveFile = nullptr;
    TSweepForm::LoopbackFactory = nullptr;
  }
  std::string LastText() const {
    // An empty string when there was no message, so a comparison fails plainly and does not read
    // past an empty list.
    return Rec->Texts().empty() ? std::string() : Rec->Texts().back();
  }
};

TEST_F(ImpulseToolForms, AveragingWritesTheAverageAndShowsOnlyIt) {
  // A QPointer becomes null when its window is deleted, which the end of this test relies on.
  QPointer<TImpAverageForm> F = OpenImpAverageWindow(Area);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Impulse response averaging"));
  EXPECT_EQ(F->TypeOfAvrCombox->count(), 2);
  EXPECT_EQ(F->TypeOfAvrCombox->currentText(), QStringLiteral("Frequency-domain Average"));
  EXPECT_DOUBLE_EQ(F->WindowAdvSpinEdit->Value(), 50.0);
  EXPECT_DOUBLE_EQ(F->WindowAdvSpinEdit->MinValue(), 0.1);
  EXPECT_DOUBLE_EQ(F->WindowAdvSpinEdit->MaxValue(), 10000);
  QMdiSubWindow* Sub = Area->subWindowList().front();
  QApplication::processEvents();
  EXPECT_EQ(Sub->minimumSize(), Sub->maximumSize());  // a fixed border
  EXPECT_FALSE(Sub->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  // Nothing is loaded yet, so this must end in the message and leave the window open for the steps
  // below.
  F->CalculateBtn->click();
  EXPECT_EQ(LastText(), NoAverageFilesMessage);

  const std::string A = Dir / "measurements/a.wav", B = Dir / "measurements/b.wav";
  fs::create_directories(Dir / "measurements");
  telvo::testing::WriteTestWave(A, 44100, {ToolFormsResponse(0.5F), ToolFormsResponse(0.25F)});
  // The second file's left channel is the same response 100 samples later, with its peak at 360.
  // Cutting back to 6000 samples drops the end of the decay and keeps both files equally long. Its
  // right channel is not shifted.
  auto Shifted = ToolFormsResponse(0.5F);
  Shifted.insert(Shifted.begin(), 100, 0.0F);
  Shifted.resize(6000);
  telvo::testing::WriteTestWave(B, 44100, {Shifted, ToolFormsResponse(0.25F)});
  // 1 ms at 44100 Hz is 44.1 samples, so the average should start at 260 - 44 = 216 and have its
  // peak at index 44.
  F->WindowAdvSpinEdit->SetValue(1.0);  // 44 samples before the peak
  std::string AskedIn;
  TImpAverageForm::AskOpenFiles = [&](const std::string& Folder) {
    AskedIn = Folder;
    return std::vector<std::string>{A, B};
  };
  F->LoadFilesBtn->click();
  EXPECT_EQ(AskedIn, SetupStrings.MeasurementsDirectory);
  EXPECT_EQ(Opened, (std::vector<std::string>{A, B}));
  EXPECT_EQ(F->Average.NFiles, 2);

  // A measured-response window open before is closed when the average is shown.
  QPointer<TShowWaveForm> Before = OpenMeasuredResponseWindow(A, "");
  std::string Proposed;
  TImpAverageForm::AskSaveFile = [&](const std::string& P) {
    Proposed = P;
    // The name does not end in .wav, although it contains .WAV; the file written must have the
    // ending added after the whole name.
    return Dir / "measurements/mean.WAV.txt";
  };
  F->TypeOfAvrCombox->setCurrentIndex(0);
  telvo::testing::SaveShot(F, "impulse-response-averaging.png");
  F->CalculateBtn->click();
  // The proposal is built from the last file loaded, b.wav, not from the first.
  EXPECT_EQ(Proposed, Dir / "measurements/b_average.wav");
  const std::string Written = Dir / "measurements/mean.WAV.txt.wav";
  ASSERT_TRUE(fs::exists(Written));
  EXPECT_EQ(Opened.back(), Written);
  float Attenuation = 0;
  const auto Back = telvo::testing::ReadTestWave(Written, nullptr, &Attenuation);
  ASSERT_EQ(Back.size(), 2u);
  // Aligned, the two left channels are the same: the average is the original, 1 ms before its peak.
  const size_t Peak = 44;
  // The left peak is 0.9 * 0.5 = 0.45. The file holds it raised to full scale, with the factor 1 /
  // 0.45, about 2.22, returned as Attenuation; dividing gives the original back. Had the shift
  // stayed in, the average at this place would be a different value.
  EXPECT_NEAR(Back[0][Peak] / Attenuation, 0.45, 1e-6);
  EXPECT_NEAR(Attenuation, 1 / 0.45, 1e-4);
  // Lets the closing of both windows run through the event loop before the pointers are checked.
  QApplication::processEvents();
  EXPECT_TRUE(Before == nullptr);
  EXPECT_TRUE(F == nullptr);  // the window closes after a calculation
}

TEST_F(ImpulseToolForms, SpectrumWindowWritesMonoFromTheRightSpectrumAlone) {
  QPointer<TIRFromSpectrumForm> F = OpenIRFromSpectrumWindow(Area);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Create Impulse Response from Spectrum"));
  EXPECT_EQ(F->LoadLeftFileBtn->text(),
            QStringLiteral("Load mono or left (for 2 channels) spectrum text file (.txt)"));
  EXPECT_EQ(F->LoadRightFileBtn->text(),
            QStringLiteral("Load right (for 2 channels) spectrum text file (.txt)"));
  F->CreateIRBtn->click();
  EXPECT_EQ(LastText(), NoSpectrumMessage);

  std::string Text;
  // Decimal commas, a tab between the columns and CRLF line ends: the reader has to take this form
  // as well. The level is flat at -6 dB up to 24000 Hz.
  for (int f = 20; f <= 24000; f += 20) Text += std::to_string(f) + ",0\t-6,0\r\n";
  const std::string Spectrum = Dir / "right.txt";
  telvo::testing::WriteTextFile(Spectrum, Text);
  std::string Title;
  TIRFromSpectrumForm::AskOpenFile = [&](const std::string&, const std::string& T) {
    Title = T;
    // The dialog title tells the two sides apart: the right side gets a real file, the left one a
    // path that does not exist.
    return Title.find("right") != std::string::npos ? Spectrum : Dir / "missing.txt";
  };
  F->LoadLeftFileBtn->click();  // a missing file leaves the side unloaded
  EXPECT_EQ(Title, "Select Spectrum file (left/mono)");
  EXPECT_FALSE(F->ChanBool[0]);
  F->LoadRightFileBtn->click();
  EXPECT_TRUE(F->ChanBool[1]);
  EXPECT_EQ(F->RightFileMemo->toPlainText().toStdString(), Spectrum);

  // An empty name is how the save dialog reports that the user cancelled.
  TIRFromSpectrumForm::AskSaveFile = [](const std::string&) { return std::string(); };
  F->CreateIRBtn->click();  // cancelled: nothing written
  EXPECT_TRUE(Opened.empty());
  TIRFromSpectrumForm::AskSaveFile = [&](const std::string& Proposed) {
    // With no left spectrum loaded, the proposal takes the right file's name.
    EXPECT_EQ(Proposed, Dir / "right.wav");
    // Here the ending .dat is replaced, and the file expected below is pulse.wav.
    return Dir / "pulse.dat";
  };
  telvo::testing::SaveShot(F, "impulse-response-from-spectrum.png");
  F->CreateIRBtn->click();
  ASSERT_EQ(Opened, std::vector<std::string>{Dir / "pulse.wav"});
  int32_t Rate = 0;
  const auto Back = telvo::testing::ReadTestWave(Dir / "pulse.wav", &Rate);
  // The spectrum ends at 24000 Hz, which as half the sampling rate gives 48000.
  EXPECT_EQ(Rate, 48000);
  // One loaded side gives one channel, even though it is the right one.
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_NEAR(Back[0][0], 1.0F, 1e-4);  // a flat spectrum: one pulse at full scale
  EXPECT_NEAR(Back[0][1], 0.0F, 1e-4);

  // Unloading the side clears its flag and the file name shown together.
  F->Button2->click();
  EXPECT_FALSE(F->ChanBool[1]);
  EXPECT_TRUE(F->RightFileMemo->toPlainText().isEmpty());
}

TEST_F(ImpulseToolForms, InverseFilterIsDesignedAndInstalledForTheSweepWindow) {
  QPointer<TInverseFilterForm> F = OpenInverseFilterWindow(Area);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Create Inverse Filter"));
  // The index of a button stands for its target: 0 the input filters, 1 the output filters, 2 the
  // headphone folder.
  EXPECT_EQ(F->CopyButtons[0]->text().toStdString(),
            "Copy inverse filter to:\n" + GetMeasurementFiltersInputFolder());
  EXPECT_EQ(F->CopyButtons[1]->text().toStdString(),
            "Copy inverse filter to:\n" + GetMeasurementFiltersOutputFolder());
  EXPECT_EQ(F->CopyButtons[2]->text().toStdString(),
            "Copy inverse filter to:\n" + SetupStrings.DefaultDummyHeadAndHeadPhonesDir);
  // Nothing can be copied before a design is finished, and nothing designed before a file is
  // loaded.
  for (QPushButton* B : F->CopyButtons) EXPECT_FALSE(B->isEnabled());
  EXPECT_FALSE(F->InverseFilterBtn->isEnabled());
  EXPECT_FALSE(F->SaveInverseFilter->isVisibleTo(F));

  const std::string Three = Dir / "three.wav", Phones = Dir / "Phones.wav";
  const auto L = ToolFormsResponse(1);
  // Three channels are one more than the window takes; the refusal must leave it as if nothing had
  // been loaded.
  telvo::testing::WriteTestWave(Three, 44100, {L, L, L});
  telvo::testing::WriteTestWave(Phones, 44100, {L, L});
  TInverseFilterForm::AskOpenFile = [&](const std::string&) { return Three; };
  F->LoadFilesBtn->click();
  EXPECT_EQ(LastText(), "The measurement file must be up to 2 channels\r\n (Press F1 for help!)");
  EXPECT_FALSE(F->InverseFilterBtn->isEnabled());
  EXPECT_FALSE(F->FileLoaded);

  TInverseFilterForm::AskOpenFile = [&](const std::string&) { return Phones; };
  F->LoadFilesBtn->click();
  EXPECT_TRUE(F->FileLoaded);
  // Only the accepted file is in the list, so the refused one was not shown either.
  EXPECT_EQ(Opened, std::vector<std::string>{Phones});
  ASSERT_TRUE(F->InverseFilterBtn->isEnabled());
  const std::string Filter = Dir / "designs/PhonesInverse.wav";
  fs::create_directories(Dir / "designs");
  THeadphoneEQForm::AskSaveFile = [&](QWidget*, const std::string&) { return Filter; };
  F->InverseFilterBtn->click();
  ASSERT_TRUE(F->HeadphoneForm != nullptr);
  // The button stays off while the designer is open, so a second one cannot be started from it.
  EXPECT_FALSE(F->InverseFilterBtn->isEnabled());
  F->HeadphoneForm->close();
  // The result of closing the designer may come through the event loop, so the test waits for the
  // buttons and does not check them at once.
  ASSERT_TRUE(WaitFor([&] { return F->CopyButtons[0]->isEnabled(); }, 10000));
  telvo::testing::SaveShot(F, "create-inverse-filter.png");
  EXPECT_EQ(F->SaveDialogFileName, Filter);
  for (QPushButton* B : F->CopyButtons) EXPECT_TRUE(B->isEnabled());

  // An older filter of the same name is replaced; then no copy is possible without a new design.
  const std::string Installed = GetMeasurementFiltersInputFolder() + "/PhonesInverse.wav";
  // Different content under the same name, so that the comparison below can only hold if the copy
  // replaced the file.
  telvo::testing::WriteTextFile(Installed, "old");
  F->CopyButtons[0]->click();
  EXPECT_EQ(telvo::testing::ReadBinaryFile(Installed), telvo::testing::ReadBinaryFile(Filter));
  for (QPushButton* B : F->CopyButtons) EXPECT_FALSE(B->isEnabled());

  // Set before the window is made, so that it can work with a simulated device and needs no sound
  // hardware.
  TSweepForm::LoopbackFactory = [] {
    return std::make_unique<platform::TLoopbackAudioDevice>(
        telvo::testing::LoopbackRoom({{1.0}}, 0), false);
  };
  auto* Sweep = new TSweepForm;
  // The sweep window lists the filter by its file name without the ending.
  EXPECT_GE(Sweep->InPutFilterComboBox->findText(QStringLiteral("PhonesInverse")), 0);
  // Made without a parent, so the test has to delete it.
  delete Sweep;
}

// Each tool window shows what it loads or makes in measured-response windows, which open after
// the click as the main window opens them; the tool window then comes back to the front over
// them, active. The averaging window's fixed border leaves its controls the room they need.
TEST_F(ImpulseToolForms, ToolWindowsComeToTheFrontOverTheResponsesTheyOpen) {
  // Takes the place of the opener from SetUp. The file name is captured by value, because the
  // queued call runs after the opener has returned and its argument may be gone.
  SetMeasuredResponseOpener([this](const std::string& File, const std::string&) {
    Opened.push_back(File);
    QMetaObject::invokeMethod(
        qApp,
        [this, File] {
          auto* W = new TShowWaveForm;
          ShowInMdiArea(Area, W);
          int N = 0;
          W->LoadFile(File, "", GateNone, 0, 0, false, N, false);
        },
        Qt::QueuedConnection);
  });
  const std::string A = Dir / "a.wav";
  telvo::testing::WriteTestWave(A, 44100, {ToolFormsResponse(0.5F), ToolFormsResponse(0.25F)});
  std::string Spectrum;
  // This time with a space between the columns and no decimals.
  for (int f = 20; f <= 24000; f += 20) Spectrum += std::to_string(f) + " -6\r\n";
  telvo::testing::WriteTextFile(Dir / "flat.txt", Spectrum);
  TImpAverageForm::AskOpenFiles = [&](const std::string&) { return std::vector<std::string>{A}; };
  TInverseFilterForm::AskOpenFile = [&](const std::string&) { return A; };
  TIRFromSpectrumForm::AskOpenFile = [&](const std::string&, const std::string&) {
    return Dir / "flat.txt";
  };
  TIRFromSpectrumForm::AskSaveFile = [&](const std::string&) { return Dir / "flat.wav"; };
  // After the responses have opened: the form's child window on top of all and active.
  const auto ComesToFront = [&](QWidget* Form, const std::function<void()>& Action) {
    const size_t Before = Opened.size();
    Action();
    ASSERT_GT(Opened.size(), Before);
    // Opening is queued, so the response window appears only once events are handled.
    ASSERT_TRUE(WaitFor([&] { return !Area->findChildren<TShowWaveForm*>().isEmpty(); }, 10000));
    // A further round of events gives the form time to come back over the response before the
    // order is checked.
    QApplication::processEvents();
    auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Sub, nullptr);
    EXPECT_EQ(Area->activeSubWindow(), Sub);
    // In stacking order the topmost window is the last in the list.
    EXPECT_EQ(Area->subWindowList(QMdiArea::StackingOrder).back(), Sub);
    // Deletes each response with the frame around it. Without this, the wait above would find an
    // old window in the next step and end too early.
    for (TShowWaveForm* W : Area->findChildren<TShowWaveForm*>()) delete W->parentWidget();
  };

  QPointer<TImpAverageForm> Average = OpenImpAverageWindow(Area);
  // A control that asks for more room once the window runs (as a larger font or a filled list
  // would).
  Average->CalculateBtn->setMinimumHeight(Average->height());
  QApplication::processEvents();
  const QSize Need = Average->minimumSizeHint();
  EXPECT_GE(Average->width(), Need.width());
  EXPECT_GE(Average->height(), Need.height());
  auto* AverageFrame = qobject_cast<QMdiSubWindow*>(Average->parentWidget());
  // The frame must have grown and still be fixed, with its smallest and largest size equal.
  EXPECT_EQ(AverageFrame->minimumSize(), AverageFrame->maximumSize());
  telvo::testing::SaveShot(Average, "impulse-response-averaging-room.png");
  {
    SCOPED_TRACE("averaging");
    ComesToFront(Average, [&] { Average->LoadFilesBtn->click(); });
  }
  QPointer<TInverseFilterForm> Inverse = OpenInverseFilterWindow(Area);
  {
    SCOPED_TRACE("inverse filter, loaded");
    ComesToFront(Inverse, [&] { Inverse->LoadFilesBtn->click(); });
  }
  {
    SCOPED_TRACE("inverse filter, designed");
    // The designer shows its filter, then tells the form.
    ComesToFront(Inverse, [&] {
      // Stands in for the designer, in its order: the response is opened first, then the form is
      // told. This order matters to the check, since the form must come forward over a window that
      // was asked for before.
      OpenMeasuredResponse(A, std::string());
      Inverse->HeadphoneEQExecuted = true;
      Inverse->DesignFinished(A);
    });
  }
  QPointer<TIRFromSpectrumForm> FromSpectrum = OpenIRFromSpectrumWindow(Area);
  // Loaded outside the helper, because loading a spectrum opens no response; creating one from it
  // does.
  FromSpectrum->LoadLeftFileBtn->click();
  {
    SCOPED_TRACE("response from a spectrum");
    ComesToFront(FromSpectrum, [&] { FromSpectrum->CreateIRBtn->click(); });
  }
}

TEST_F(ImpulseToolForms, AFailedCopyIsReportedAndCanBeRetried) {
  QPointer<TInverseFilterForm> F = OpenInverseFilterWindow(Area);
  const std::string Filter = Dir / "f.wav";
  telvo::testing::WriteTestWave(Filter, 44100, {ToolFormsResponse(1)});
  // Set by hand together with the call below, so the copy buttons can be tested without running
  // the designer.
  F->HeadphoneEQExecuted = true;
  F->DesignFinished(Filter);
  ASSERT_TRUE(F->CopyButtons[2]->isEnabled());
  // The headphone folder cannot be made: a file stands in its way.
  telvo::testing::WriteTextFile(SetupStrings.DefaultDummyHeadAndHeadPhonesDir, "x");
  F->CopyButtons[2]->click();
  // The failure comes as an error message that names the folder.
  EXPECT_EQ(Rec->Messages.back().DlgType, TMsgDlgType::mtError);
  EXPECT_NE(LastText().find("phones"), std::string::npos);
  // After a successful copy the buttons go off; after a failed one they must stay on, so the
  // design is not lost.
  for (QPushButton* B : F->CopyButtons) EXPECT_TRUE(B->isEnabled());
  // The same design can still go to another folder, under its own file name.
  F->CopyButtons[1]->click();
  EXPECT_TRUE(fs::exists(GetMeasurementFiltersOutputFolder() + "/f.wav"));
}

}  // namespace
