// The sweep measurement window off screen on the loopback device, as a new user: the meters of
// "Test", a measurement that is saved and opened, the cancels from overload and from a volume
// changed outside, and the calibration file's check of the devices; then on made-up sound cards
// (exclusive input, mixers, two cards) and with no card at all. TELVO_SHOTS=folder keeps a
// picture of the window measuring there.

#include "measurement/ui/SweepForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QWheelEvent>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "auralisation/FftConvolution.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "core/MessageDlg.h"
#include "core/ui/AdvStringGridForm.h"
#include "core/ui/GetFloatForm.h"
#include "core/ui/tests/UiTestSupport.h"
#include "measurement/CalibrationFiles.h"
#include "measurement/CalibrationRoutines.h"
#include "measurement/ui/CalibrationCommands.h"
#include "measurement/tests/MeasuredFiles.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ShowWaveModel.h"
#include "platform/LoopbackAudio.h"
#include "platform/tests/FakeSoundCard.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WaitFor;
namespace fs = std::filesystem;

namespace {

constexpr double SweepRate = 48000;

class SweepWindow : public ::testing::Test {
 protected:
  TTempFolder Dir;
  TEnvScope Data{"XDG_DATA_HOME", Dir / "data"};
  TEnvScope Home{"HOME", Dir.Path()};
  TMessageRecorder::Scope Rec;
  std::vector<double> H = telvo::testing::DecayResponse(0.5, SweepRate, 1.0);
  double RoomGain = 0.05;
  bool RealTime = false;
  TSweepForm* W = nullptr;

  void SetUp() override {
    telvo::testing::EnsureApplication();
    SetDefaultSetup();
    SetupStrings.MeasurementsDirectory = Dir / "measurements";
    TSweepForm::LoopbackFactory = [this] {
      std::vector<double> Scaled = H;
      for (double& V : Scaled) V *= RoomGain;
      auto Room = telvo::testing::LoopbackRoom({Scaled}, 1e-4);
      return std::make_unique<platform::TLoopbackAudioDevice>(std::move(Room), RealTime);
    };
  }
  void TearDown() override {
    delete W;
    TSweepForm::LoopbackFactory = nullptr;
    TSweepForm::ChooseSaveFile = nullptr;
    TSweepForm::SoundCards = {};
    SetMeasuredResponseOpener(nullptr);
  }
  void Open() {
    W = new TSweepForm;
    W->resize(1200, 800);
    W->show();
    W->SweepDurationSpinEdit->setValue(1000);
    W->SilenceBeforeSpinEdit->setValue(50);
    W->EscapeTimeSpinEdit->setValue(100);
    W->SilenceAfterSpinEdit->setValue(1000);
    W->RangePresetComboBox->setCurrentText("TELVO");
  }
  bool Idle() const { return W->TransportState() == TTransportState::tsIdle; }
};

size_t PeakIndex(const std::vector<double>& V) {
  size_t P = 0;
  for (size_t i = 0; i < V.size(); ++i)
    if (std::fabs(V[i]) > std::fabs(V[P])) P = i;
  return P;
}

}  // namespace

TEST_F(SweepWindow, TestLoopsAndStartMeasuresSavesAndOpens) {
  Open();
  ASSERT_EQ(W->InputDeviceComboBox->currentText(), "Loopback");
  ASSERT_EQ(W->OutputDeviceComboBox->currentText(), "Loopback");
  EXPECT_EQ(W->EndsAtLabel->text(), "(ends at 11314 Hz)");

  // "Test" plays the sweep again and again; the meters follow.
  W->TestButtonClick();
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  ASSERT_TRUE(WaitFor(
      [&] { return W->HoldSet->at(0) - MeterFloorDb > -60 && W->MaxSet->at(0) > 0; }, 20000));
  EXPECT_FALSE(W->StartButton->isEnabled());
  QApplication::processEvents();
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  // An outside volume change in a test only moves the slider.
  W->Loopback()->SetMasterVolumeDb(true, -6);
  ASSERT_TRUE(WaitFor([&] { return W->OutputLevelSlider->value() == -600; }, 5000));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  W->StopButtonClick();
  EXPECT_TRUE(Idle());
  // "-3 dB" brings the highest hold level up to -3 dB: the output slider takes what it can.
  W->HoldMaxLevelMeter.assign(1, -20.0f);
  W->MinusThreeDbClick();
  EXPECT_EQ(W->OutputLevelSlider->value(), 0);
  EXPECT_EQ(W->InputLevelSlider->value(), 0);

  // "Start" measures once, saves the response and opens it.
  const std::string Saved = Dir / "measured.wav";
  std::string Shown;
  TSweepForm::ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
    return Saved;
  };
  SetMeasuredResponseOpener([&](const std::string& File, const std::string&) { Shown = File; });
  W->StartButtonClick();
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackAndRecord);
  EXPECT_FALSE(W->OutputLevelSlider->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return Idle() && !Shown.empty(); }, 60000))
      << (Rec->Texts().empty() ? std::string() : Rec->Texts().back());
  EXPECT_EQ(Shown, Saved);
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();

  // The saved response is the loopback room's, seen through the sweep's band.
  TWAveObject F(Saved, TWAveObject::fmOpenRead);
  ASSERT_TRUE(F.ReadHeader());
  EXPECT_EQ(F.WaveInDevice, "Loopback");
  std::vector<double> Measured;
  TOneSamplePerchannel Frame{};
  for (int64_t i = 0; i < F.NSamples(); ++i) {
    F.ReadSample(Frame);
    Measured.push_back(Frame[0]);
  }
  TTveSignalSweep Same;
  Same.SetSampleRate(SweepRate);
  Same.SetSlopeIndB(-3);
  Same.SetStartFrequency(63);
  Same.SetStopFrequency(8000);
  Same.SetSweepLengthInMS(1000);
  Same.SetPreSilenceLengthInMS(50);
  Same.CreateSweep();
  const std::vector<double> Reference =
      FftConvolve(H, FftConvolve(Same.Sequence(), Same.InvSequence()));
  const size_t Top = PeakIndex(Measured), RefTop = PeakIndex(Reference);
  ASSERT_GE(RefTop, Top);
  const double Scale = Measured[Top] / Reference[RefTop];
  double Error = 0, Energy = 0;
  for (size_t i = Top; i < Top + static_cast<size_t>(0.5 * SweepRate) && i < Measured.size(); ++i) {
    const double Want = Reference[RefTop - Top + i] * Scale;
    Error += (Measured[i] - Want) * (Measured[i] - Want);
    Energy += Want * Want;
  }
  EXPECT_LT(10 * std::log10(Error / Energy), -40);

  // "Calculate from impulse response" proposes the folder of the saved response and sets the
  // corrections that even out its decay ranges, keeping the sweep's power.
  std::string Proposed;
  TSweepForm::ChooseResponseFiles = [&](const std::string& Folder) {
    Proposed = Folder;
    return std::vector<std::string>{Saved};
  };
  W->CorrectionFromIRButton->click();
  TSweepForm::ChooseResponseFiles = nullptr;
  EXPECT_EQ(fs::path(Proposed), fs::path(Saved).parent_path());
  const auto Share = PowerRatio(W->SlopeSpinEdit->value(), 2, 9);
  double Power = 0;
  int Nonzero = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const int C = W->CorrectionSpinEdits[k]->value();
    Power += Share[k] * std::pow(10.0, C / 10.0);
    Nonzero += C != 0;
  }
  EXPECT_GT(Nonzero, 0);
  EXPECT_NEAR(10 * std::log10(Power), 0, 1.0);  // whole dB steps
  EXPECT_FALSE(W->SuggestedLabel->text().isEmpty());
}

// A scale factor other than 1 (a scale model): "Air conditions defined at measurement" is ticked
// and cannot be cleared, and the response is saved at 44100 Hz.
TEST_F(SweepWindow, AScaleModelKeepsItsAirConditionsAndIsSavedAt44100Hz) {
  SetupParameters.Measurement.MeasurementConditionsScaleFactor = 2;
  SetupParameters.Measurement.AirConditionsDEfinedAtMeasurement = false;
  Open();
  EXPECT_TRUE(W->AirConditionsCheckBox->isChecked());
  EXPECT_FALSE(W->AirConditionsCheckBox->isEnabled());
  QTest::mouseClick(W->AirConditionsCheckBox, Qt::LeftButton);
  EXPECT_TRUE(W->AirConditionsCheckBox->isChecked());

  const std::string Saved = Dir / "model.wav";
  std::string Shown;
  TSweepForm::ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
    return Saved;
  };
  SetMeasuredResponseOpener([&](const std::string& File, const std::string&) { Shown = File; });
  W->StartButton->click();
  EXPECT_FALSE(W->AirConditionsCheckBox->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return Idle() && !Shown.empty(); }, 60000))
      << (Rec->Texts().empty() ? std::string() : Rec->Texts().back());
  EXPECT_FALSE(W->AirConditionsCheckBox->isEnabled()) << "still locked when idle again";
  TWAveObject F(Saved, TWAveObject::fmOpenRead);
  ASSERT_TRUE(F.ReadHeader());
  EXPECT_EQ(F.SampleRate(), 44100);
  EXPECT_TRUE(F.CalibRecord.AirConditionsDefinedAtMeasurement);
  EXPECT_EQ(F.CalibRecord.MeasurementConditionsScaleFactor, 2);

  // Back at full scale the box is free again.
  delete W;
  W = nullptr;
  SetupParameters.Measurement.MeasurementConditionsScaleFactor = 1;
  Open();
  EXPECT_FALSE(W->AirConditionsCheckBox->isChecked());
  EXPECT_TRUE(W->AirConditionsCheckBox->isEnabled());
}

// The mouse wheel over a level slider: one step per notch, up raises the level, never past the
// ends; the card takes the level and the tool tip shows it.
TEST_F(SweepWindow, TheWheelMovesALevelSliderOneStepPerNotch) {
  Open();
  QSlider* S = W->OutputLevelSlider;
  ASSERT_TRUE(S->isEnabled());
  auto Wheel = [S](int Delta) {
    const QPointF At(S->width() / 2.0, S->height() / 2.0);
    QWheelEvent E(At, S->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(S, &E);
  };
  S->setValue(S->maximum() - 5 * S->singleStep());
  const int Start = S->value();
  Wheel(-120);
  EXPECT_EQ(S->value(), Start - S->singleStep());
  Wheel(-240);
  EXPECT_EQ(S->value(), Start - 3 * S->singleStep());
  Wheel(60);  // half a notch: nothing yet
  EXPECT_EQ(S->value(), Start - 3 * S->singleStep());
  Wheel(60);
  EXPECT_EQ(S->value(), Start - 2 * S->singleStep());
  EXPECT_NEAR(W->Loopback()->MasterVolumeDb(true), S->value() / 100.0, 1e-6);
  EXPECT_EQ(S->toolTip(), QString::asprintf("%.2f", S->value() / 100.0));
  Wheel(120 * 20);
  EXPECT_EQ(S->value(), S->maximum());
}

// The sliders keep their length whatever their value reads: at -24 dB the scale keeps every
// number it had at 0 dB, and the value is written whole.
TEST_F(SweepWindow, TheLevelSlidersKeepTheirLengthAsTheirValueChanges) {
  Open();
  QApplication::processEvents();
  for (QSlider* S : {W->OutputLevelSlider, W->InputLevelSlider}) {
    if (!S->isEnabled()) continue;
    QLabel* Label = S == W->OutputLevelSlider ? W->OutputLevelLabel : W->InputLevelLabel;
    S->setFocus();
    QTest::keyClick(S, Qt::Key_End);  // to the top, 0 dB
    QApplication::processEvents();
    const int Length = S->width();
    std::vector<int> Lengths;
    for (const int Db : {-24, -45}) {
      for (int i = 0; i < 100 && S->value() > Db * 100; ++i) QTest::keyClick(S, Qt::Key_PageDown);
      QApplication::processEvents();
      Lengths.push_back(S->width());
      EXPECT_GE(Label->contentsRect().width(), Label->fontMetrics().horizontalAdvance(Label->text()))
          << Label->text().toStdString();
    }
    EXPECT_EQ(Label->text(), QString::asprintf("%g dB", S->minimum() / 100.0));
    EXPECT_EQ(Lengths, (std::vector<int>{Length, Length}));
    // The widest value a sound card's step gives still fits.
    Label->setText(QStringLiteral("-88.88 dB"));
    EXPECT_GE(Label->contentsRect().width(), Label->fontMetrics().horizontalAdvance(Label->text()));
  }
}

// The level sliders carry their scale: numbers under the ticks, black while idle and grey while
// the sweep plays.
TEST_F(SweepWindow, TheLevelSlidersShowTheirScaleGreyWhileRunning) {
  Open();
  QSlider* S = W->OutputLevelSlider;
  const auto Darkest = [S] {
    const QImage Picture = S->grab().toImage();
    const int Strip = S->fontMetrics().height();
    int Min = 255, Inked = 0;
    for (int y = Picture.height() - Strip; y < Picture.height(); ++y)
      for (int x = 0; x < Picture.width(); ++x) {
        const int Grey = qGray(Picture.pixel(x, y));
        Min = std::min(Min, Grey);
        Inked += Grey < 160;
      }
    return std::pair{Min, Inked};
  };
  QApplication::processEvents();
  QApplication::processEvents();
  // The meter's levels stand far enough apart to be written whole.
  auto* Levels = qobject_cast<QCategoryAxis*>(W->LevelChart->axes(Qt::Vertical).value(0));
  ASSERT_NE(Levels, nullptr);
  const QStringList Labels = Levels->categoriesLabels();
  ASSERT_GE(Labels.size(), 3);
  EXPECT_EQ(Labels.first(), "-96");
  EXPECT_EQ(Labels.last(), "0");
  QStringList Shown;
  for (QGraphicsItem* Item : W->LevelChart->scene()->items())
    if (auto* Text = dynamic_cast<QGraphicsTextItem*>(Item); Text && Text->isVisible())
      Shown << Text->toPlainText();
  EXPECT_TRUE(Shown.contains("-96")) << Shown.join(' ').toStdString();
  for (const QString& T : Shown) EXPECT_FALSE(T.contains("...")) << Shown.join(' ').toStdString();
  const auto [IdleMin, IdleInk] = Darkest();
  EXPECT_LT(IdleMin, 50);
  EXPECT_GT(IdleInk, 20) << "numbers under the slider";
  if (const char* Shots = std::getenv("TELVO_SHOTS")) {
    W->grab().save(QString::fromStdString(std::string(Shots) + "/sweep-window.png"));
    S->grab().save(QString::fromStdString(std::string(Shots) + "/sweep-slider.png"));
  }
  W->TestButton->click();
  ASSERT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  EXPECT_GE(Darkest().first, 70);
  W->StopButton->click();
  EXPECT_LT(Darkest().first, 50);
}

TEST_F(SweepWindow, OverloadAndVolumeChangesCancelAMeasurementOnly) {
  RealTime = true;
  RoomGain = 3;  // the microphone clips
  Open();
  W->TestButtonClick();
  WaitFor([] { return false; }, 1500);
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  EXPECT_TRUE(Rec->Texts().empty());
  W->StopButtonClick();

  W->StartButtonClick();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000));
  ASSERT_EQ(Rec->Texts().size(), 1U);
  EXPECT_EQ(Rec->Texts()[0], OverloadMessage);

  // A volume changed outside during a measurement cancels it.
  delete W;
  W = nullptr;
  RoomGain = 0.05;
  Open();
  W->StartButtonClick();
  WaitFor([] { return false; }, 600);
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    W->grab().save(QString::fromStdString(std::string(Shots) + "/sweep-window-measuring.png"));
  W->Loopback()->SetMasterVolumeDb(false, -10);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }, 5000));
  ASSERT_EQ(Rec->Texts().size(), 2U);
  EXPECT_EQ(Rec->Texts()[1], VolumeChangedMessage);
  EXPECT_EQ(W->InputLevelSlider->value(), -1000);
}

// The loopback of TELVO_LOOPBACK_RESPONSE plays into a response as the program writes it, its
// peak near full scale; like a sound card it plays and records at the sliders' levels, so a
// lowered output level keeps the recording below overload and the response keeps its level.
TEST_F(SweepWindow, AResponseFileIsMeasuredAtTheSameLevelAtEveryOutputLevel) {
  std::vector<float> Response;
  for (const double V : telvo::testing::DecayResponse(0.5, SweepRate, 1.0))
    Response.push_back(static_cast<float>(1.98 * V));
  const std::string File = Dir / "response.wav";
  telvo::testing::WriteTestWave(File, static_cast<int32_t>(SweepRate), {Response});
  TSweepForm::LoopbackFactory = nullptr;
  const TEnvScope Env{"TELVO_LOOPBACK_RESPONSE", File};
  Open();
  ASSERT_EQ(W->InputDeviceComboBox->currentText(), "Loopback");
  std::vector<double> Peaks;
  for (const int Db : {-30, -40}) {
    W->OutputLevelSlider->setValue(Db * 100);
    const std::string Saved = Dir / ("at" + std::to_string(-Db) + ".wav");
    std::string Shown;
    TSweepForm::ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
      return Saved;
    };
    SetMeasuredResponseOpener([&](const std::string& Name, const std::string&) { Shown = Name; });
    QTest::mouseClick(W->StartButton, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return Idle() && (!Shown.empty() || !Rec->Texts().empty()); }, 60000));
    ASSERT_TRUE(Rec->Texts().empty()) << Db << " dB: " << Rec->Texts().front();
    TWAveObject F(Saved, TWAveObject::fmOpenRead);
    ASSERT_TRUE(F.ReadHeader());
    double Peak = 0;
    TOneSamplePerchannel Frame{};
    for (int64_t i = 0; i < F.NSamples(); ++i) {
      F.ReadSample(Frame);
      Peak = std::max(Peak, std::fabs(static_cast<double>(Frame[0])));
    }
    Peaks.push_back(Peak / F.AttenuationFactor);
  }
  EXPECT_NEAR(20 * std::log10(Peaks[0] / Peaks[1]), 0, 0.5);
}

// A loopback response that cannot be read is named, once, and the run does not start.
TEST_F(SweepWindow, AnUnreadableLoopbackResponseIsNamedOnce) {
  TSweepForm::LoopbackFactory = nullptr;
  const std::string Missing = Dir / "absent.wav";
  const TEnvScope Env{"TELVO_LOOPBACK_RESPONSE", Missing};
  Open();
  ASSERT_EQ(W->OutputDeviceComboBox->currentText(), "Loopback");
  Rec->Messages.clear();
  QTest::mouseClick(W->StartButton, Qt::LeftButton);
  ASSERT_EQ(Rec->Texts().size(), 1u) << ::testing::PrintToString(Rec->Texts());
  EXPECT_NE(Rec->Texts()[0].find("The loopback response " + Missing + " cannot be read"),
            std::string::npos)
      << Rec->Texts()[0];
  EXPECT_TRUE(Idle());
}

// The meters' bars rise from the floor at -96 dB: a silent input shows no bar, a loud one a bar
// from the floor up to its level.
TEST_F(SweepWindow, LevelBarsRiseFromTheFloor) {
  H = {1.0};
  RoomGain = 0.2;
  RealTime = true;
  Open();
  W->resize(1200, 800);
  W->show();
  auto* View = W->LevelChart->scene()->views().value(0);
  ASSERT_NE(View, nullptr);
  auto* Series = W->LevelChart->series().value(0);
  // Whether the hold bar of channel 1 covers the level Db.
  const auto HoldBarAt = [&](double Db) {
    QApplication::processEvents();
    const QImage Shot = View->viewport()->grab().toImage();
    const QPointF In = W->LevelChart->mapToPosition(QPointF(-0.125, Db + MeterFloorDb), Series);
    const QPoint At = View->mapFromScene(W->LevelChart->mapToScene(In));
    return Shot.pixelColor(At) == W->HoldSet->color();
  };
  W->SignalTimer->stop();
  EXPECT_FALSE(HoldBarAt(-48)) << "silence";
  W->TestButtonClick();
  WaitFor([] { return false; }, 1600);
  W->SignalTimerTimer();
  ASSERT_GT(W->HoldMaxLevelMeter[0], -30);
  ASSERT_LT(W->HoldMaxLevelMeter[0], -3);
  EXPECT_TRUE(HoldBarAt(-90));
  EXPECT_TRUE(HoldBarAt(W->HoldMaxLevelMeter[0] - 2));
  EXPECT_FALSE(HoldBarAt(-1));
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    W->grab().save(QString::fromStdString(std::string(Shots) + "/sweep-meters.png"));
  W->StopButtonClick();
}

// The level meters show every frame the overload test looks at, not only the frames that happen
// to be the latest when the display reads them: the hold is the peak of the input so far.
TEST_F(SweepWindow, TheHoldLevelIsThePeakOfEveryFrameSinceTheLastReading) {
  H = {1.0};  // a wire: every sweep sounds the same
  RoomGain = 0.2;
  RealTime = true;
  Open();
  W->SignalTimer->stop();
  W->TestButtonClick();
  // A whole sweep and part of the next one.
  WaitFor([] { return false; }, 1600);
  W->SignalTimerTimer();
  const std::vector<std::vector<float>> Picked = W->Loopback()->Recording();
  ASSERT_FALSE(Picked.empty());
  float Peak = 0;
  for (const float V : Picked[0]) Peak = std::max(Peak, std::fabs(V));
  ASSERT_GT(Peak, 0.01f);
  EXPECT_NEAR(W->HoldSet->at(0) - MeterFloorDb, 20 * std::log10(Peak), 0.1);
  W->StopButtonClick();
}

TEST_F(SweepWindow, CalibrationFilesLockOrWarn) {
  TCalibrationSettings C;
  C.InputDevice = "Loopback";
  C.OutputDevice = "Loopback";
  WriteCalibrationFile(CalibrationsFolder() + "/present.Calibration", C);
  C.InputDevice = "Absent microphone";
  WriteCalibrationFile(CalibrationsFolder() + "/absent.Calibration", C);

  SetupStrings.CalibrationFile = "present.Calibration";
  Open();
  EXPECT_EQ(W->CalibrationFileComboBox->currentText(), "present.Calibration");
  EXPECT_FALSE(W->InputDeviceComboBox->isEnabled());
  EXPECT_EQ(W->InputDeviceComboBox->toolTip(), "Defined by Calibration file can't be changed!");
  EXPECT_EQ(W->CalibrationWarningLabel->text(), "");

  W->CalibrationFileComboBox->setCurrentText("absent.Calibration");
  W->CalibrationFileComboBoxChange();
  EXPECT_TRUE(W->InputDeviceComboBox->isEnabled());
  EXPECT_EQ(W->InputDeviceComboBox->toolTip(),
            "Input device in Calibration file not found: Absent microphone");
  EXPECT_FALSE(W->OutputDeviceComboBox->isEnabled());
  EXPECT_EQ(W->CalibrationWarningLabel->text(),
            "Devices or filters used for calibration is not matching those available - hover "
            "mouse over marked fields for details!");
  EXPECT_EQ(SetupStrings.CalibrationFile, "absent.Calibration");
}

TEST_F(SweepWindow, ACalibrationShowsItsTable) {
  // A diffuse-field calibration of two responses measured through the loopback room.
  std::vector<std::string> Files;
  for (int i = 0; i < 2; ++i)
    Files.push_back(telvo::testing::MeasureToFile(Dir / ("m" + std::to_string(i) + ".wav"),
                                                  {telvo::testing::DecayResponse(0.6, SweepRate)},
                                                  "Loopback", "Loopback"));
  std::vector<QWidget*> Tables;
  TCalibrationDialogs D;
  D.ChooseWaveFiles = [&](const std::string&, const std::string&) { return Files; };
  D.AskNumber = [](const std::string&, double, double, double) { return std::optional<double>(245); };
  D.ChooseSaveFile = [](const std::string&, const std::string&, const std::string&) {
    return std::string();
  };
  D.ShowTable = [&](const TCalibrationTable& T) { Tables.push_back(ShowCalibrationTable(nullptr, T)); };
  TCalibrationState State;
  DiffuseFieldOneStep(State, D);
  ASSERT_EQ(Tables.size(), 1U);
  EXPECT_EQ(Tables[0]->windowTitle(), "SPL and T30 calibration values");
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    Tables[0]->grab().save(QString::fromStdString(std::string(Shots) + "/calibration-table.png"));
  Tables[0]->close();
}

// The figure-of-eight command from the menu: its table is the read-only grid window, with the
// sub-columns in italics in row 1 and the band values merged in the result rows, and its menu
// copies the table.
TEST_F(SweepWindow, FigureOf8CalibrationShowsItsTableInTheGridWindow) {
  std::vector<std::string> Files;
  for (int i = 0; i < 2; ++i)
    Files.push_back(telvo::testing::MeasureToFile(
        Dir / ("f" + std::to_string(i) + ".wav"),
        {telvo::testing::DecayResponse(0.6, SweepRate),
         telvo::testing::DecayResponse(0.4, SweepRate)},
        "Loopback", "Loopback"));
  Rec->Answers = {mrOk};
  QTimer Answer;
  Answer.setInterval(5);
  int Dialogs = 0;
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr || !Dialog->isVisible() || Dialog->property("answered").toBool()) return;
    Dialog->setProperty("answered", true);
    if (Dialogs++ == 0) {
      Dialog->setDirectory(QString::fromStdString(Dir.Path()));
      Dialog->selectFile(QStringLiteral("\"f0.wav\" \"f1.wav\""));
      QMetaObject::invokeMethod(Dialog, "accept", Qt::QueuedConnection);
    } else {
      QMetaObject::invokeMethod(Dialog, "reject", Qt::QueuedConnection);  // not saved
    }
  });
  Answer.start();
  RunCalibrationCommand(nullptr, TCalibrationCommand::FigureOf8);
  Answer.stop();
  TAdvStringGridForm* Table = nullptr;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* T = qobject_cast<TAdvStringGridForm*>(W); T && T->isVisible()) Table = T;
  ASSERT_NE(Table, nullptr) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(Table->windowTitle(), "Figure 8 microphone calibration");
  EXPECT_EQ(Table->ColCount(), 17);
  EXPECT_EQ(Table->RowCount(), 2 + 5);
  EXPECT_EQ(Table->Cell(1, 0), "SPL@63 Hz");
  EXPECT_EQ(Table->AdvStringGrid1->columnSpan(0, 1), 2);
  EXPECT_EQ(Table->Cell(2, 1), "Chan. 2 (figure 8)");
  EXPECT_TRUE(
      Table->AdvStringGrid1->model()->index(1, 2).data(Qt::FontRole).value<QFont>().italic());
  EXPECT_EQ(Table->Cell(0, 2), "f0.wav");
  EXPECT_EQ(Table->Cell(0, 4), "Average SPL Difference");
  EXPECT_EQ(Table->AdvStringGrid1->columnSpan(4, 1), 2);
  EXPECT_EQ(Table->Cell(0, 5), "STD of Differences");
  QAction* CopyAll = Table->StringGridMenu->actions().value(1);
  ASSERT_NE(CopyAll, nullptr);
  CopyAll->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("File name\tSPL@63 Hz\t\tSPL@125 Hz"));
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    Table->grab().save(QString::fromStdString(std::string(Shots) + "/figure8-table.png"));
  Table->close();
}

// The one-step diffuse-field calibration asks the chamber's volume in the number-entry dialog
// (limits 0.1 to 100000 m³, 245 proposed); the volume enters the adjustments (ten times the
// volume, 10 dB less), and closing the dialog ends the command before any file is asked for.
TEST_F(SweepWindow, DiffuseFieldCalibrationAsksTheVolumeInTheNumberEntryDialog) {
  const std::string File = telvo::testing::MeasureToFile(
      Dir / "chamber.wav", {telvo::testing::DecayResponse(0.8, SweepRate)}, "Loopback", "Loopback");
  ASSERT_FALSE(File.empty());
  struct TRun {
    double Volume;  // typed into the dialog; 0: the dialog is closed
    bool FileAsked;
  };
  std::vector<double> Adjustment1k;
  for (const TRun& R : {TRun{245, true}, TRun{2450, true}, TRun{0, false}}) {
    SCOPED_TRACE(R.Volume);
    bool Asked = false, FileAsked = false;
    QTimer Answer;
    Answer.setInterval(5);
    QObject::connect(&Answer, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (Modal == nullptr || !Modal->isVisible() || Modal->property("answered").toBool()) return;
      Modal->setProperty("answered", true);
      if (auto* Number = qobject_cast<TGetFloatForm*>(Modal)) {
        Asked = true;
        EXPECT_EQ(Number->windowTitle(), "Please enter volume of reverberation chamber <m3>");
        EXPECT_DOUBLE_EQ(Number->AdvSpinEdit->minimum(), 0.1);
        EXPECT_DOUBLE_EQ(Number->AdvSpinEdit->maximum(), 100000);
        EXPECT_DOUBLE_EQ(Number->AdvSpinEdit->value(), 245);
        if (R.Volume == 0) {
          QMetaObject::invokeMethod(Number, "reject", Qt::QueuedConnection);
          return;
        }
        Number->AdvSpinEdit->setValue(R.Volume);
        QMetaObject::invokeMethod(Number->BitBtn1, "click", Qt::QueuedConnection);
      } else if (auto* Dialog = qobject_cast<QFileDialog*>(Modal)) {
        if (Dialog->acceptMode() == QFileDialog::AcceptOpen) {
          FileAsked = true;
          Dialog->setDirectory(QString::fromStdString(Dir.Path()));
          Dialog->selectFile(QStringLiteral("chamber.wav"));
          QMetaObject::invokeMethod(Dialog, "accept", Qt::QueuedConnection);
        } else {
          QMetaObject::invokeMethod(Dialog, "reject", Qt::QueuedConnection);  // not saved
        }
      }
    });
    Answer.start();
    RunCalibrationCommand(nullptr, TCalibrationCommand::DiffuseOneStep);
    Answer.stop();
    EXPECT_TRUE(Asked);
    EXPECT_EQ(FileAsked, R.FileAsked);
    QTableWidget* Table = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* T = qobject_cast<QTableWidget*>(W);
          T && T->isVisible() && T->windowTitle() == "SPL and T30 calibration values")
        Table = T;
    if (!R.FileAsked) {
      EXPECT_EQ(Table, nullptr);
      continue;
    }
    ASSERT_NE(Table, nullptr) << ::testing::PrintToString(Rec->Texts());
    const int Last = Table->rowCount() - 1;
    EXPECT_EQ(Table->item(Last, 0)->text(), "Diffuse Calibration");
    EXPECT_EQ(Table->horizontalHeaderItem(5)->text(), "SPL@1000 Hz");
    // Every heading shows whole.
    for (int c = 0; c < Table->columnCount(); ++c)
      EXPECT_GE(Table->columnWidth(c), Table->horizontalHeader()->sectionSizeHint(c))
          << Table->horizontalHeaderItem(c)->text().toStdString();
    Adjustment1k.push_back(Table->item(Last, 5)->text().toDouble());
    Table->close();
  }
  ASSERT_EQ(Adjustment1k.size(), 2u);
  EXPECT_NEAR(Adjustment1k[1] - Adjustment1k[0], -10, 0.011);
}

namespace {

// A microphone card that takes 16 and 24 bits alone and has a "Mic" volume, a card for the
// speakers, and the sound server with its "Master" volume; every stream is a loopback device.
struct TTwoCards {
  static constexpr const char* Mic = "Mic card: USB Audio (hw:1,0)";
  static constexpr const char* Speakers = "HDA Intel: ALC892 Analog (hw:0,0)";
  std::shared_ptr<platform::TFakeApi> Api = std::make_shared<platform::TFakeApi>();
  std::vector<std::string> Opened;

  TTwoCards() {
    Api->Formats["hw:1,0"] = {platform::TAudioSampleFormat::Int16, platform::TAudioSampleFormat::Int24};
    Api->Mixers["hw:1"] = {platform::Element("Mic", {}, platform::DbSide(40, -20, 20))};
    Api->Mixers["default"] = {platform::Element("Master", platform::DbSide(30, -45, 0))};
    TSweepForm::SoundCards.List = [] {
      return std::vector<platform::TAudioDeviceInfo>{
          {Mic, "ALSA", 2, 0, 48000}, {Speakers, "ALSA", 0, 2, 48000}, {"pulse", "ALSA", 32, 32, 48000}};
    };
    TSweepForm::SoundCards.Api = Api;
    TSweepForm::SoundCards.Factory = [this](const std::string& Name) -> std::unique_ptr<platform::TAudioDevice> {
      Opened.push_back(Name);
      return std::make_unique<platform::TLoopbackAudioDevice>(telvo::testing::LoopbackRoom({{0.01}}, 1e-4), true);
    };
    TSweepForm::LoopbackFactory = nullptr;
    SetupStrings.WaveInDevice = Mic;
    SetupStrings.WaveOutDevice = Speakers;
  }
};

std::vector<std::string> LogLines(const TSweepForm* W) {
  std::vector<std::string> Lines;
  for (const QString& L : W->LogMemo->toPlainText().split('\n')) Lines.push_back(L.toStdString());
  return Lines;
}

}  // namespace

TEST_F(SweepWindow, SoundCardsRecordAloneAndPlayThroughTheSoundServer) {
  TTwoCards Cards;
  Open();
  ASSERT_EQ(W->InputDeviceComboBox->currentText(), TTwoCards::Mic);
  ASSERT_EQ(W->OutputDeviceComboBox->currentText(), TTwoCards::Speakers);
  // The sliders are the two mixers' volumes in dB: the microphone card's and the sound server's.
  EXPECT_TRUE(W->InputLevelSlider->isEnabled());
  EXPECT_EQ(W->InputLevelSlider->minimum(), -2000);
  EXPECT_EQ(W->InputLevelSlider->maximum(), 2000);
  EXPECT_EQ(W->InputLevelSlider->value(), 2000);
  EXPECT_EQ(W->OutputLevelSlider->minimum(), -4500);
  EXPECT_EQ(W->OutputLevelSlider->singleStep(), 150);
  // A level between two steps becomes the step below, and the slider shows it.
  W->OutputLevelSlider->setValue(-1000);
  EXPECT_EQ(W->OutputLevelSlider->value(), -1050);
  EXPECT_EQ(Cards.Api->Step("default", 0, true), 23);

  W->TestButtonClick();
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  const auto Lines = LogLines(W);
  ASSERT_GE(Lines.size(), 4U);
  EXPECT_EQ(Lines[0], std::string("Audio input: ") + TTwoCards::Mic);
  EXPECT_EQ(Lines[1], "  Exclusive mode, bit depth = 24bit");
  EXPECT_EQ(Lines[2], std::string("Audio output: ") + TTwoCards::Speakers);
  EXPECT_EQ(Lines[3], "  Shared mode, bit depth = 32bit float");
  // Two cards, two streams: the microphone card alone, the output through the server.
  ASSERT_GE(Cards.Opened.size(), 2U);
  EXPECT_EQ(Cards.Opened[Cards.Opened.size() - 2], "pulse");
  EXPECT_EQ(Cards.Opened.back(), TTwoCards::Mic);
  if (const char* Shots = std::getenv("TELVO_SHOTS")) {
    WaitFor([] { return false; }, 600);
    W->grab().save(QString::fromStdString(std::string(Shots) + "/sweep-window-sound-cards.png"));
  }

  // Someone turns the microphone card down: the display timer finds it and, in a test, only
  // the slider moves.
  Cards.Api->Step("hw:1", 0, false) = 10;  // -10 dB
  ASSERT_TRUE(WaitFor([&] { return W->InputLevelSlider->value() == -1000; }, 5000));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  EXPECT_TRUE(Rec->Texts().empty());
  W->StopButtonClick();

  // During a measurement the same cancels it.
  W->StartButtonClick();
  WaitFor([] { return false; }, 300);
  Cards.Api->Step("default", 0, true) = 5;
  ASSERT_TRUE(WaitFor([&] { return Idle(); }, 5000));
  ASSERT_EQ(Rec->Texts().size(), 1U);
  EXPECT_EQ(Rec->Texts()[0], VolumeChangedMessage);
  EXPECT_EQ(W->OutputLevelSlider->value(), -3750);
}

TEST_F(SweepWindow, AMicrophoneCardWithoutTheSweepsRateIsResampled) {
  TTwoCards Cards;
  Cards.Api->Rates[TTwoCards::Mic] = {22050, 44100};
  Open();
  W->TestButtonClick();
  EXPECT_EQ(W->TransportState(), TTransportState::tsPlaybackOnly);
  const auto Lines = LogLines(W);
  ASSERT_GE(Lines.size(), 4U);
  EXPECT_EQ(Lines[1], "  Exclusive mode, bit depth = 24bit");
  EXPECT_EQ(Lines[2], "Resampling input from 44100 Hz to 48000 Hz");
  EXPECT_EQ(Lines[3], std::string("Audio output: ") + TTwoCards::Speakers);
  W->StopButtonClick();

  // A card that records at the sweep's rate is not resampled.
  Cards.Api->Rates[TTwoCards::Mic] = {44100, 48000};
  W->TestButtonClick();
  EXPECT_EQ(LogLines(W)[2], std::string("Audio output: ") + TTwoCards::Speakers);
  W->StopButtonClick();
}

TEST_F(SweepWindow, ACardHeldElsewhereOrTheServerItselfRecordsShared) {
  TTwoCards Cards;
  Cards.Api->Formats.clear();  // the sound server holds the microphone card
  Cards.Api->Mixers.erase("hw:1");
  Open();
  EXPECT_FALSE(W->InputLevelSlider->isEnabled());
  W->TestButtonClick();
  const auto Lines = LogLines(W);
  ASSERT_GE(Lines.size(), 2U);
  EXPECT_EQ(Lines[1], "  Shared mode, bit depth = 32bit float");
  // Both directions through the server: one stream in step.
  EXPECT_EQ(Cards.Opened.back(), "pulse");
  W->StopButtonClick();
  // Exclusive mode is still wanted: the next device that can have it gets it.
  EXPECT_TRUE(W->AudioInExclusive);
}

TEST_F(SweepWindow, WithoutASoundCardEveryPathSaysWhy) {
  TSweepForm::LoopbackFactory = nullptr;
  TSweepForm::SoundCards.List = [] { return std::vector<platform::TAudioDeviceInfo>{}; };
  Open();
  EXPECT_EQ(W->InputDeviceComboBox->count(), 0);
  // No mixer: the output slider scales the sweep, the input slider is off.
  EXPECT_TRUE(W->OutputLevelSlider->isEnabled());
  EXPECT_FALSE(W->InputLevelSlider->isEnabled());
  W->TestButtonClick();
  W->StartButtonClick();
  ASSERT_EQ(Rec->Texts().size(), 2U);
  EXPECT_EQ(Rec->Texts()[0], "Please select an audio input as well as an output device!\n\r in right panel of this window.");
  EXPECT_EQ(Rec->Texts()[1], "Please select an input as well as an output device!\n\r in right panel of this window.");
  EXPECT_TRUE(Idle());
  if (QStandardPaths::findExecutable("pavucontrol").isEmpty()) {
    W->InputSetupButton->click();
    ASSERT_EQ(Rec->Texts().size(), 3U);
    EXPECT_EQ(Rec->Texts()[2], "Failed to launch sound control/recording devices.");
  }

  // A device that was there when chosen and is gone at the start.
  bool Gone = false;
  TSweepForm::SoundCards.List = [&] {
    return Gone ? std::vector<platform::TAudioDeviceInfo>{{"pulse", "ALSA", 32, 32, 48000}}
                : std::vector<platform::TAudioDeviceInfo>{{"USB (hw:1,0)", "ALSA", 2, 2, 48000},
                                                          {"pulse", "ALSA", 32, 32, 48000}};
  };
  TSweepForm::SoundCards.Factory = [](const std::string&) -> std::unique_ptr<platform::TAudioDevice> {
    return std::make_unique<platform::TLoopbackAudioDevice>(telvo::testing::LoopbackRoom({{0.01}}, 0), false);
  };
  TSweepForm::SoundCards.Api = std::make_shared<platform::TFakeApi>();
  SetupStrings.WaveInDevice = "USB (hw:1,0)";
  SetupStrings.WaveOutDevice = "USB (hw:1,0)";
  delete W;
  W = nullptr;
  Rec->Messages.clear();
  Open();
  ASSERT_EQ(W->InputDeviceComboBox->currentText(), "USB (hw:1,0)");
  Gone = true;
  W->StartButtonClick();
  ASSERT_EQ(Rec->Texts().size(), 1U);
  EXPECT_EQ(Rec->Texts()[0], "An audio input device has been connected or disconned!\n\r select audio input device.");
  EXPECT_TRUE(Idle());
}


// A measurement through the loopback room is linear: its response reports no distortion ahead
// of the onset, although the sweep's band-pass rings there far above the noise.
TEST_F(SweepWindow, ALinearMeasurementReportsNoDistortion) {
  Open();
  const std::string Saved = Dir / "linear.wav";
  TSweepForm::ChooseSaveFile = [&](const std::string&, const std::string&, const std::string&) {
    return Saved;
  };
  std::string Shown;
  SetMeasuredResponseOpener([&](const std::string& F, const std::string&) { Shown = F; });
  W->StartButtonClick();
  ASSERT_TRUE(WaitFor([&] { return Idle() && !Shown.empty(); }, 60000));
  TShowWaveModel M;
  TShowWaveSettings S;
  S.BackGroundNoise.Fill(-99);
  ASSERT_EQ(M.LoadFile(Saved, "", GateNone, 0, 0, true, false, S), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_GT(M.Results.Peak2Noise[5], 60);
  EXPECT_LT(M.Results.Distortion2NoiseBroad, 3);
}
