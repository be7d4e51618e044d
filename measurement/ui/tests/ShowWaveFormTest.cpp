// The measured-response window off screen on omni, binaural and four-channel responses: band
// stepping, onset and truncation clicks, saving, cropping, deleting, zooming, exports, the
// spectral pages, printing and "Play it!". TELVO_SHOTS=folder keeps pictures of the pages there;
// the hedgehog beside the decay chart needs OpenGL and runs only on a (virtual) display.

#include "measurement/ui/ShowWaveForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <QTimer>
#include "audio/WaveObject.h"
#include "audio/tests/SoundOutputScope.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/UiHelpers.h"

#include "assignment/RoomAssigner.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/WaveMatrix.h"
#include "jobs/ui/ReflectionPathView.h"
#include "jobs/ui/ZoomDecayForm.h"
#include "measurement/CalibrationFiles.h"
#include "measurement/tests/MeasuredTestSignals.h"
#include "measurement/ui/AddMeasuredParametersForm.h"
#include "measurement/ui/ShowWaveConvolutionFrame.h"
#include "measurement/ui/ShowWaveFormCharts.h"
#include "platform/AudioDevices.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"
#include "core/ui/tests/PictureProposal.h"

namespace telvo::testing {
namespace {
namespace fs = std::filesystem;

constexpr int Rate = 48000;

// The first-order channels carry a direct sound from the side.
TRealMatrix Decay(int Channels, double T, double Lead, double Seconds, uint32_t Seed) {
  return MeasuredDecay(Channels, T, Lead, Seconds, Seed, {1.0, 0.2, 0.8, 0.2});
}

class ShowWaveFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    SetupParameters.ASCIIseperator = u'\t';
    SetupParameters.Measurement.NoiseFloorWindowLength = 10;
    SetupParameters.Measurement.TriggerLevel = -20;
    SetupParameters.Measurement.ImpulseResponseResolutionInMs = 1;
    SetupStrings.DefaultWaveSignalDir = Temp / "signals";
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Temp / "heads";
    fs::create_directories(Temp / "signals");
    fs::create_directories(Temp / "heads");
    TShowWaveForm::AskSaveFileName = [this](const std::string& Folder, const std::string& Proposed,
                                            const std::string&) {
      Proposals.push_back(Proposed);
      EXPECT_EQ(Folder, Temp.Path());
      return SaveAnswer.empty() ? (fs::path(Folder) / Proposed).string() : SaveAnswer;
    };
  }
  void TearDown() override {
    TShowWaveForm::AskSaveFileName = nullptr;
    TShowWaveForm::AskPrintPages = nullptr;
    TShowWaveForm::RunAddParametersDialog = nullptr;
    TShowWaveForm::AskImpulseResponseType = nullptr;
    delete Window;
  }
  TShowWaveForm* Open(const std::string& Name, const TRealMatrix& M) {
    const std::string File = Temp / Name;
    WriteMatrixToWaveFile(File, M, false, Rate);
    return Show(File, static_cast<int>(M.rows()));
  }
  TShowWaveForm* Show(const std::string& File, int Channels) {
    delete Window;
    Window = new TShowWaveForm;
    Window->setAttribute(Qt::WA_DeleteOnClose, false);
    Window->resize(1000, 680);
    Window->show();
    int N = 0;
    Window->LoadFile(File, "", GateNone, 0, 0, true, N, false);
    EXPECT_EQ(N, Channels);
    return Window;
  }
  void Shot(const char* Name) {
    const char* Folder = std::getenv("TELVO_SHOTS");
    if (!Folder) return;
    QApplication::processEvents();
    Window->grab().save(QString::fromStdString(fs::path(Folder) / Name));
  }
  QString ChartTitle(QChartView* V) { return V->chart()->title(); }
  // Where a point of the chart's axes is on its view.
  static QPoint ViewPoint(QChartView* V, QPointF Value) {
    QChart* C = V->chart();
    return V->mapFromScene(C->mapToScene(C->mapToPosition(Value)));
  }
  // A press at From, a move and a release at To (points of the axes), as the mouse does them: the
  // same point clicks, two points drag a rubber band.
  static void Drag(QChartView* V, QPointF From, QPointF To) {
    const QPoint A = ViewPoint(V, From), B = ViewPoint(V, To);
    auto Send = [V](QEvent::Type Type, QPoint At, Qt::MouseButton Button,
                    Qt::MouseButtons Buttons) {
      QMouseEvent E(Type, QPointF(At), V->viewport()->mapToGlobal(QPointF(At)), Button, Buttons,
                    Qt::NoModifier);
      QApplication::sendEvent(V->viewport(), &E);
    };
    Send(QEvent::MouseButtonPress, A, Qt::LeftButton, Qt::LeftButton);
    if (A != B) Send(QEvent::MouseMove, B, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, B, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }

  TTempFolder Temp{"telvo-showwaveform"};
  TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};
  TMessageRecorder::Scope Messages;
  TShowWaveForm* Window = nullptr;
  std::vector<std::string> Proposals;
  std::string SaveAnswer;
};

TEST_F(ShowWaveFormTest, ChannelCountsPagesAndBandStepping) {
  struct TCase {
    const char* Name;
    int Channels;
    TMicroPhoneReceiver Type;
  };
  for (const TCase C : {TCase{"omni.wav", 1, mrOmni}, TCase{"binaural.wav", 2, mrOmniAnd8},
                        TCase{"bformat.wav", 4, mrFirstOrderAmbisonics}}) {
    SCOPED_TRACE(C.Name);
    TShowWaveForm* W = Open(C.Name, Decay(C.Channels, 0.5, 0.1, 1.2, 1));
    EXPECT_EQ(W->Model.R.IRType, C.Type);
    EXPECT_EQ(W->windowTitle().endsWith(QString::fromStdString("Measured response - " + W->CutWaveFileName)), true);
    EXPECT_EQ(W->PageControl->tabText(0), "Raw Impulse response (broad band)");
    EXPECT_EQ(W->Action("Change impulse response type")->isVisible(), C.Channels > 1);
    EXPECT_EQ(W->Action("Toggle 3D")->isEnabled(), C.Channels == 4);
    // Eight steps from the broad band reach 8000 Hz; the ninth comes back to the broad band.
    for (int k = 0; k < 8; ++k) W->Trigger("Next frequency band");
    EXPECT_EQ(W->Model.FrequencyBand, 8);
    EXPECT_EQ(W->PageControl->tabText(0), "Raw Impulse response at 8000Hz");
    W->Trigger("Next frequency band");
    EXPECT_EQ(W->Model.FrequencyBand, 0);
    EXPECT_EQ(W->PageControl->tabText(0), "Raw Impulse response (broad band)");
    W->ShowPage(TShowWaveForm::pgDecay);
    EXPECT_TRUE(ChartTitle(W->ImpulseSqrTruncChart).contains("(time resolution: 1 ms (c x t = 0.34 metres))"));
    EXPECT_EQ(W->ImpulseSqrTruncChart->chart()->series().size(), C.Channels == 4 ? 5 : 3);
    // Every page draws.
    for (int P = 0; P < TShowWaveForm::PageCount; ++P) W->ShowPage(P);
    if (C.Channels == 2) {
      // The type changes to binaural and the window reloads.
      TShowWaveForm::AskImpulseResponseType = [](const QStringList& Items) {
        return static_cast<int>(Items.indexOf("Binaural"));
      };
      W->Trigger("Change impulse response type");
      EXPECT_EQ(W->Model.R.IRType, mrBinaural);
    }
  }
}

// The decay page's tab reads as its chart's title (band and T(30)) and follows the band, also when
// the band is changed on another page.
TEST_F(ShowWaveFormTest, TheDecayTabNamesTheBandAndItsDecayTime) {
  TShowWaveForm* W = Open("decaytab.wav", Decay(1, 0.5, 0.1, 1.2, 2));
  QTabBar* Tabs = W->PageControl->tabBar();
  QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(TShowWaveForm::pgDecay).center());
  ASSERT_EQ(W->PageControl->currentIndex(), TShowWaveForm::pgDecay);
  const QString Broad = W->PageControl->tabText(TShowWaveForm::pgDecay);
  EXPECT_TRUE(Broad.startsWith("Decay curves (broad band) T(30) = ")) << Broad.toStdString();
  EXPECT_TRUE(Broad.endsWith(" seconds"));
  EXPECT_TRUE(ChartTitle(W->ImpulseSqrTruncChart).contains(Broad));
  W->Trigger("Next frequency band");
  EXPECT_TRUE(W->PageControl->tabText(TShowWaveForm::pgDecay).startsWith("Decay curves at 63Hz T(30) = "));
  QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(TShowWaveForm::pgRaw).center());
  W->Trigger("Next frequency band");
  EXPECT_TRUE(W->PageControl->tabText(TShowWaveForm::pgDecay).startsWith("Decay curves at 125Hz T(30) = "));
}

// A chart's picture saved to a file is proposed under the wave's name in the wave's folder, not
// in the program's working folder.
TEST_F(ShowWaveFormTest, APictureSavedToAFileIsProposedInTheWavesFolder) {
  TShowWaveForm* W = Open("picture.wav", Decay(1, 0.5, 0.1, 1.2, 2));
  EXPECT_EQ(ProposedPictureName([W] { W->Trigger("Copy to clipboard"); }),
            fs::path(W->Model.WaveFileName).replace_extension().string());
  EXPECT_EQ(fs::path(W->Model.WaveFileName).parent_path(), fs::path(Temp.Path()));
}

// The energy parameters' text holds no character that a font cannot print: the mark that keeps
// an empty or unit column a cell of its own shows (and prints) as a no-break space, so units
// read "(s)" and cross parameters "STI", not with a box before or after them.
TEST_F(ShowWaveFormTest, TheEnergyParametersShowNoControlCharacter) {
  TShowWaveForm* W = Open("energy.wav", Decay(1, 0.5, 0.1, 1.2, 3));
  W->ShowPage(TShowWaveForm::pgEnergy);
  // The raw text: the plain text turns no-break spaces into blanks.
  const QString Text = W->ParametersMemo->document()->toRawText();
  ASSERT_TRUE(Text.contains("(s)"));
  for (const QChar C : Text)
    EXPECT_FALSE(C.category() == QChar::Other_Control)
        << "U+" << std::hex << static_cast<int>(C.unicode());
  EXPECT_TRUE(Text.contains(QChar(0x00A0) + QStringLiteral("(s)")));
  for (const std::string& L : W->MemoText) EXPECT_EQ(L.find('\x1D'), std::string::npos) << L;
}

// The page is written in the program's fixed-pitch font (whichever the start-up chose) at size 10.
TEST_F(ShowWaveFormTest, TheEnergyParametersAreInTheProgramsFixedPitchFont) {
  const QString Chosen = FixedPitchFontName;
  FixedPitchFontName = QStringLiteral("Courier");
  TShowWaveForm* W = Open("font.wav", Decay(1, 0.5, 0.1, 1.2, 3));
  FixedPitchFontName = Chosen;
  W->ShowPage(TShowWaveForm::pgEnergy);
  EXPECT_EQ(W->ParametersMemo->font().family(), QStringLiteral("Courier"));
  EXPECT_EQ(W->ParametersMemo->font().pointSize(), 10);
}

// The notes of a calibrated measurement find its calibration file where the capture keeps it,
// and warn when that file was made for other devices than the measurement's.
TEST_F(ShowWaveFormTest, TheNotesNameTheCalibrationFileAndWarnOfOtherDevices) {
  const std::string File = Temp / "calibrated.wav";
  {
    const TRealMatrix M = Decay(1, 0.5, 0.1, 1.0, 14);
    TWAveObject W(File, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    W.CalibFileName = "chain.Calibration";
    W.WaveInDevice = "Interface In";
    W.WaveOutDevice = "Interface Out";
    ASSERT_TRUE(W.WriteHeader(Rate, 1, M.cols(), wav32IEEEfloat, 1.0F, false, 0));
    const double Peak = MatrixPeak(M);
    TOneSamplePerchannel F{};
    for (Eigen::Index n = 0; n < M.cols(); ++n) {
      F[0] = static_cast<float>(0.5 * M(0, n) / Peak);
      ASSERT_TRUE(W.WriteSample(F));
    }
  }
  const std::string Warning =
      "WARNING! Calibration file: \"chain.Calibration\" not consistent with selected audio devices";
  const struct {
    const char* What;
    const char* InDevice;  // of the calibration file; none: no file
    const char* Line;
  } Cases[] = {
      {"no file", nullptr, "Calibration file: chain.Calibration not found"},
      {"the same devices", "Interface In", "Calibration file: chain.Calibration\n"},
      {"another input device", "USB In", "WARNING! Calibration file: \"chain.Calibration\""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    fs::remove(CalibrationsFolder() + "/chain.Calibration");
    if (C.InDevice) {
      TCalibrationSettings Cal;
      Cal.InputDevice = C.InDevice;
      Cal.OutputDevice = "Interface Out";
      WriteCalibrationFile(CalibrationsFolder() + "/chain.Calibration", Cal);
    }
    TShowWaveForm* W = Show(File, 1);
    W->ShowPage(TShowWaveForm::pgEnergy);
    const QString Text = W->ParametersMemo->toPlainText();
    EXPECT_TRUE(Text.contains(QString::fromUtf8(C.Line))) << Text.toStdString();
    EXPECT_EQ(Text.contains(QString::fromStdString(Warning)),
              C.InDevice && std::string(C.InDevice) == "USB In");
  }
}

// A file whose rate or attenuation factor is damaged is refused with a message: a shown response
// stays, a window that has none closes.
TEST_F(ShowWaveFormTest, ADamagedFileIsRefusedWithAMessage) {
  TShowWaveForm* W = Open("good.wav", Decay(1, 0.4, 0.05, 0.5, 15));
  const std::string Good = W->Model.WaveFileName, Bad = Temp / "bad.wav";
  const std::vector<float> X(4800, 0.25F);
  for (const bool Factor : {true, false}) {
    SCOPED_TRACE(Factor ? "a factor that is no number" : "a rate of 0");
    WriteTestWave(Bad, Rate, {X}, 0.5F);
    if (Factor)
      PatchWaveAttenuation(Bad, std::nanf(""));
    else
      PatchWaveSampleRate(Bad, 0);
    Messages->Messages.clear();
    int N = 0;
    W->LoadFile(Bad, "", GateNone, 0, 0, true, N, false);
    ASSERT_EQ(Messages->Texts().size(), 1u);
    EXPECT_NE(
        Messages->Texts()[0].find(Factor ? "damaged attenuation factor" : "no sample rate above 0"),
        std::string::npos)
        << Messages->Texts()[0];
    EXPECT_EQ(W->Model.WaveFileName, Good);
    EXPECT_TRUE(W->isVisible());
  }
  auto* Fresh = new TShowWaveForm;
  QPointer<TShowWaveForm> Alive(Fresh);
  Fresh->show();
  int N = 0;
  Fresh->LoadFile(Bad, "", GateNone, 0, 0, true, N, false);
  EXPECT_TRUE(WaitFor([&] { return Alive.isNull() || !Alive->isVisible(); }));
  delete Alive.data();
}

TEST_F(ShowWaveFormTest, OnsetAndTruncationClicksSaveCropAndDelete) {
  TShowWaveForm* W = Open("edit.wav", Decay(1, 0.5, 0.1, 1.0, 2));
  const std::string File = W->Model.WaveFileName;
  EXPECT_FALSE(W->Action("Save impulse response")->isEnabled());
  W->Action("Manual truncation time")->setChecked(true);
  W->RawChartClicked(-0.01);
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0], "Truncation time cannot be earlier than onset time!");
  EXPECT_FALSE(W->Action("Save impulse response")->isEnabled());
  W->RawChartClicked(0.3);
  EXPECT_TRUE(W->Action("Save impulse response")->isEnabled());
  // In the broad band a truncation ends the mode.
  EXPECT_FALSE(W->Action("Manual truncation time")->isChecked());
  EXPECT_EQ(W->Model.R.IndexTruncManual[4], W->Model.Onset() + static_cast<int>(0.3 * Rate));
  EXPECT_TRUE(W->Curves.ManualLine == "manual truncation time");

  // Saved under its own name: no "old" file stays behind.
  W->Trigger("Save impulse response");
  EXPECT_FALSE(fs::exists(File + "old"));
  EXPECT_FALSE(W->Action("Save impulse response")->isEnabled());
  EXPECT_EQ(W->Model.R.IndexTruncManual[4], W->Model.Onset() + static_cast<int>(0.3 * Rate));

  // Cropping the visible range.
  SetXRange(W->ImpulseChart->chart(), -0.05, 0.4);
  SaveAnswer = Temp / "cropped";
  W->Trigger("Crop Impulse Response");
  EXPECT_EQ(W->Model.WaveFileName, Temp / "cropped.wav");
  EXPECT_NEAR(W->Model.R.NSamples, 0.45 * Rate, 2);
  EXPECT_EQ(W->Model.R.Manual_t_Zero_SampleNo, -1);

  // Deleting asks, removes the file and closes the window.
  Messages->Answers.push_back(mrYes);
  QPointer<TShowWaveForm> Alive(W);
  W->Trigger("Delete this impulse response file");
  EXPECT_FALSE(fs::exists(Temp / "cropped.wav"));
  EXPECT_EQ(Messages->Texts().back(), "Delete this impulse response/wave file: \n\r" + (Temp / "cropped.wav"));
  EXPECT_FALSE(W->isVisible());
  // A file gone meanwhile is only reported.
  W->Trigger("Delete this impulse response file");
  EXPECT_EQ(Messages->Texts().back(), "File in window " + (Temp / "cropped.wav") + " does not exist anymore.");
}

TEST_F(ShowWaveFormTest, ManualOnsetClickMovesTheOnset) {
  TShowWaveForm* W = Open("onset.wav", Decay(1, 0.5, 0.1, 1.0, 3));
  const int Before = W->Model.Onset();
  W->Action("Manual onset time")->setChecked(true);
  EXPECT_FALSE(W->Action("Manual truncation time")->isChecked());
  W->RawChartClicked(-0.002);
  EXPECT_NEAR(W->Model.Onset(), Before - 0.002 * Rate, 2);
  EXPECT_EQ(W->Model.R.Manual_t_Zero_SampleNo, W->Model.Onset());
  EXPECT_TRUE(W->Action("Save impulse response")->isEnabled());
  W->Trigger("Restore automatic onset and truncation times");
  EXPECT_EQ(W->Model.Onset(), Before);
  // Closing after the edit asks; No closes without writing.
  Messages->Answers.push_back(mrNo);
  const auto Size = fs::file_size(W->Model.WaveFileName);
  W->close();
  EXPECT_EQ(Messages->Texts().back(), "Onset or truncation time has been edited - save file?");
  EXPECT_EQ(fs::file_size(W->Model.WaveFileName), Size);
}

// Picking a time by a click shows a cross over both raw charts until the mode ends; the mouse
// over the raw curve tips its value and time.
TEST_F(ShowWaveFormTest, ManualModesShowACrossAndTheRawCurveTipsItsPoints) {
  TShowWaveForm* W = Open("tips.wav", Decay(1, 0.5, 0.1, 1.0, 3));
  const auto Shapes = [W] {
    return std::pair{W->ImpulseChart->viewport()->cursor().shape(),
                     W->ImpulseSqrChart->viewport()->cursor().shape()};
  };
  EXPECT_EQ(Shapes(), std::pair(Qt::ArrowCursor, Qt::ArrowCursor));
  W->Action("Manual onset time")->trigger();
  EXPECT_EQ(Shapes(), std::pair(Qt::CrossCursor, Qt::CrossCursor));
  W->Action("Manual truncation time")->trigger();  // the other mode: still a cross
  EXPECT_FALSE(W->Action("Manual onset time")->isChecked());
  EXPECT_EQ(Shapes(), std::pair(Qt::CrossCursor, Qt::CrossCursor));
  W->Action("Manual truncation time")->trigger();
  EXPECT_EQ(Shapes(), std::pair(Qt::ArrowCursor, Qt::ArrowCursor));
  W->Action("Manual onset time")->trigger();
  W->ShowPage(TShowWaveForm::pgRawDecay);  // a page change ends the mode
  EXPECT_EQ(Shapes(), std::pair(Qt::ArrowCursor, Qt::ArrowCursor));

  QChartView* V = W->ImpulseSqrChart;
  auto* Curve = qobject_cast<QLineSeries*>(V->chart()->series().value(0));
  ASSERT_NE(Curve, nullptr);
  ASSERT_GT(Curve->count(), 10);
  const QPointF On = Curve->at(Curve->count() / 4);
  const QPoint At = ViewPoint(V, On);
  QMouseEvent Move(QEvent::MouseMove, QPointF(At), V->viewport()->mapToGlobal(QPointF(At)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(V->viewport(), &Move);
  QApplication::processEvents();
  EXPECT_TRUE(QToolTip::text().startsWith("Pressure = ")) << QToolTip::text().toStdString();
  EXPECT_TRUE(QToolTip::text().contains(" dB  at ")) << QToolTip::text().toStdString();
  EXPECT_TRUE(QToolTip::text().endsWith(" seconds ")) << QToolTip::text().toStdString();
}

TEST_F(ShowWaveFormTest, ZoomingTheDecayChartEstimatesTheDecayTime) {
  TShowWaveForm* W = Open("zoom.wav", Decay(1, 0.8, 0.1, 2.0, 4));
  W->ShowPage(TShowWaveForm::pgDecay);
  const QString Base = ChartTitle(W->ImpulseSqrTruncChart);
  const double Top = W->Curves.LevelMax;
  // Under two points: no line.
  W->DecayZoomed(0.1, 0.1005, Top - 100, Top, false);
  EXPECT_EQ(ChartTitle(W->ImpulseSqrTruncChart), Base);
  W->DecayZoomed(0.05, 0.5, Top - 35, Top - 5, false);
  const QString Zoomed = ChartTitle(W->ImpulseSqrTruncChart);
  ASSERT_TRUE(Zoomed.contains("Zoomed decay T(")) << Zoomed.toStdString();
  const double T = Zoomed.section("Zoomed decay T(", 1).section('=', 1).section(' ', 0, 0).toDouble();
  EXPECT_NEAR(T, 0.8, 0.8 * 0.05);
  W->DecayZoomed(0, W->Curves.TimeMax, W->Curves.LevelMin, W->Curves.LevelMax, true);
  EXPECT_EQ(ChartTitle(W->ImpulseSqrTruncChart), Base);
}

// The raw charts zoom with a rubber band, and their commands work on the zoomed part: cropping
// writes it, "Invert zoom" shows what lies outside it. A click without a drag still sets the
// truncation and zooms nothing.
TEST_F(ShowWaveFormTest, RawChartsZoomWithTheMouseForCropAndInvertZoom) {
  TShowWaveForm* W = Open("rawzoom.wav", Decay(1, 0.5, 0.1, 1.0, 16));
  W->ShowPage(TShowWaveForm::pgRaw);
  QChart* Chart = W->ImpulseChart->chart();
  const double End = W->Curves.Raw[0].X(W->Curves.Raw[0].Y.size() - 1);
  const double Top = W->Curves.MaxImpulseChart;
  // A click without a drag in truncation mode.
  W->Action("Manual truncation time")->setChecked(true);
  const double FullMax = XAxis(Chart)->max();
  Drag(W->ImpulseChart, {0.3, 0}, {0.3, 0});
  EXPECT_NEAR(W->Model.R.IndexTruncManual[4], W->Model.Onset() + 0.3 * Rate, 0.01 * Rate);
  EXPECT_DOUBLE_EQ(XAxis(Chart)->max(), FullMax);
  // A drag zooms to about 0.1 .. 0.4 s.
  Drag(W->ImpulseChart, {0.1, Top * 0.9}, {0.4, -Top * 0.9});
  EXPECT_NEAR(XAxis(Chart)->min(), 0.1, 0.01);
  EXPECT_NEAR(XAxis(Chart)->max(), 0.4, 0.01);
  W->Trigger("Invert zoom");
  EXPECT_NEAR(XAxis(Chart)->min(), W->Curves.Raw[0].X0, 1e-9);
  EXPECT_NEAR(XAxis(Chart)->max(), 0.1, 0.01);
  // Zoomed again across the onset: the inverse is from the zoom's end to the end.
  Drag(W->ImpulseChart, {-0.02, Top * 0.9}, {0.2, -Top * 0.9});
  W->Trigger("Invert zoom");
  EXPECT_NEAR(XAxis(Chart)->min(), 0.2, 0.01);
  EXPECT_NEAR(XAxis(Chart)->max(), End, 1e-9);
  // Cropping writes the zoomed part.
  Drag(W->ImpulseChart, {0.3, Top * 0.9}, {0.6, -Top * 0.9});
  Shot("raw_zoomed.png");
  EXPECT_NEAR(XAxis(Chart)->min(), 0.3, 0.01);
  EXPECT_NEAR(XAxis(Chart)->max(), 0.6, 0.01);
  const double Span = XAxis(Chart)->max() - XAxis(Chart)->min();
  SaveAnswer = Temp / "rawzoom-cropped";
  W->Trigger("Crop Impulse Response");
  EXPECT_EQ(W->Model.WaveFileName, Temp / "rawzoom-cropped.wav");
  EXPECT_NEAR(W->Model.R.NSamples, Span * Rate, 2);
}

// A rubber band on the decay chart estimates the decay of what it shows: the start of the
// estimate lies within the zoomed level range.
TEST_F(ShowWaveFormTest, RubberBandOnTheDecayChartUsesTheZoomedLevels) {
  TShowWaveForm* W = Open("decayband.wav", Decay(1, 0.8, 0.1, 2.0, 17));
  W->ShowPage(TShowWaveForm::pgDecay);
  const double Top = W->Curves.LevelMax;
  Drag(W->ImpulseSqrTruncChart, {0.02, Top - 8}, {0.6, Top - 40});
  QChart* Chart = W->ImpulseSqrTruncChart->chart();
  const double Upper = YAxis(Chart)->max(), Lower = YAxis(Chart)->min();
  EXPECT_NEAR(Upper, Top - 8, 1);
  const QString Title = ChartTitle(W->ImpulseSqrTruncChart);
  Shot("decay_rubber_band.png");
  ASSERT_TRUE(Title.contains("Zoomed decay T(")) << Title.toStdString();
  const QString Levels = Title.section("Zoomed decay T(", 1).section(')', 0, 0);
  const double Li = Levels.section(',', 0, 0).toDouble(), Lj = Levels.section(',', 1, 1).toDouble();
  EXPECT_LE(Li, Upper);
  EXPECT_GE(Li, Lower);
  EXPECT_GE(Lj, Lower - 1);
  EXPECT_LT(Lj, Li);
}

TEST_F(ShowWaveFormTest, ZoomRectZoomsTheDecayChartToTheTypedRectangle) {
  TShowWaveForm* W = Open("zoomrect.wav", Decay(1, 0.8, 0.1, 2.0, 5));
  W->ShowPage(TShowWaveForm::pgDecay);
  const double Top = W->Curves.LevelMax;
  bool Seen = false;
  QTimer::singleShot(0, [&] {
    auto* D = qobject_cast<TZoomDecayFormForm*>(QApplication::activeModalWidget());
    if (!D) {
      if (QWidget* Other = QApplication::activeModalWidget()) Other->close();
      return;
    }
    Seen = true;
    D->MinTimeAdvSpinEdit->setValue(50);
    D->MaxTimeAdvSpinEdit->setValue(500);
    D->MaxdBAdvSpinEdit->setValue(Top - 5);
    D->RangeInDBAdvSpinEdit->setValue(30);
    D->Button2->click();
  });
  W->Action("Zoom rect")->trigger();
  ASSERT_TRUE(Seen);
  QChart* Chart = W->ImpulseSqrTruncChart->chart();
  EXPECT_NEAR(XAxis(Chart)->min(), 0.05, 1e-9);
  EXPECT_NEAR(XAxis(Chart)->max(), 0.5, 1e-9);
  // The dialog's level fields hold two decimals.
  EXPECT_NEAR(YAxis(Chart)->max(), Top - 5, 0.006);
  EXPECT_NEAR(YAxis(Chart)->min(), Top - 35, 0.006);
  EXPECT_TRUE(ChartTitle(W->ImpulseSqrTruncChart).contains("Zoomed decay T("));
  // Closing the dialog without its button leaves the chart as it was.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  W->Action("Zoom rect")->trigger();
  EXPECT_NEAR(XAxis(Chart)->max(), 0.5, 1e-9);
}

TEST_F(ShowWaveFormTest, BroadBandExportKeepsTheExtensionInItsName) {
  TShowWaveForm* W = Open("Hall_R12.wav", Decay(2, 0.3, 0.05, 0.2, 5));
  Messages->Answers.push_back(mrNo);  // no editor
  W->ShowPage(TShowWaveForm::pgRaw);
  W->Trigger("ASCII Output");
  ASSERT_EQ(Proposals.size(), 1u);
  EXPECT_EQ(Proposals[0], "Hall_R12.wav.00001ImpulseResp32Hz.txt");
  const std::string Text = ReadTextFile(Temp / Proposals[0]);
  EXPECT_EQ(Text.rfind("Source file: " + (Temp / "Hall_R12.wav") + "\r\n", 0), 0u);
  // The first data line: time, two channels, the closing tab.
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (Lines.size() < 10) {
    const std::size_t E = Text.find("\r\n", At);
    Lines.push_back(Text.substr(At, E - At));
    At = E + 2;
  }
  EXPECT_EQ(std::count(Lines[8].begin(), Lines[8].end(), '\t'), 4);
  // Answering No to an existing file writes nothing.
  SaveAnswer = Temp / Proposals[0];
  const auto Size = fs::file_size(SaveAnswer);
  Messages->Answers.push_back(mrNo);
  W->Trigger("ASCII Output");
  EXPECT_EQ(fs::file_size(SaveAnswer), Size);
  // The parameter file of the energy page.
  SaveAnswer.clear();
  Messages->Answers.push_back(mrNo);
  W->ShowPage(TShowWaveForm::pgEnergy);
  W->Trigger("ASCII output");
  EXPECT_EQ(Proposals.back(), "Hall_R12.wav.00001.txt");
  EXPECT_NE(ReadTextFile(Temp / Proposals.back()).find("IACCearly"), std::string::npos);
}

TEST_F(ShowWaveFormTest, SpectrumBarsAndSpectrogramPages) {
  TShowWaveForm* W = Open("spectra.wav", Decay(1, 0.4, 0.05, 1.0, 6));
  W->ShowPage(TShowWaveForm::pgSpectrum);
  ASSERT_FALSE(W->Spectrum.High.empty());
  EXPECT_NEAR(*std::max_element(W->Spectrum.High.begin(), W->Spectrum.High.end()), 0, 1e-4);
  EXPECT_TRUE(W->Action("Normalized (dB)")->isChecked());
  // Every doubling from 16 Hz up to half the rate, named by the nominal octave frequencies.
  auto* FrequencyAxis =
      qobject_cast<QCategoryAxis*>(W->SpectrumChart->chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(FrequencyAxis, nullptr);
  EXPECT_EQ(FrequencyAxis->categoriesLabels(),
            (QStringList{"16", "31", "63", "125", "250", "500", "1000", "2000", "4000", "8000",
                         "16000"}));
  EXPECT_DOUBLE_EQ(FrequencyAxis->endValue("31"), std::log2(32.0));
  EXPECT_DOUBLE_EQ(FrequencyAxis->endValue("8000"), std::log2(8192.0));
  W->Trigger("Normalized (dB)");
  EXPECT_GT(std::fabs(*std::max_element(W->Spectrum.High.begin(), W->Spectrum.High.end())), 1);
  W->ShowPage(TShowWaveForm::pgBars);
  const auto [Lo, Hi] = W->ParametersChart->AxisRange();
  EXPECT_GE(Hi - Lo, 0.1 * 1.1 - 1e-9);
  W->ShowPage(TShowWaveForm::pgSpectrogram);
  ASSERT_TRUE(WaitFor([W] { return W->SpectrogramData.has_value(); }));
  EXPECT_EQ(W->SpectrogramChart->Rows(), 513);
  EXPECT_GT(W->SpectrogramChart->Columns(), 1000);
  // A reload cancels a running spectrogram and starts afresh when the page shows again.
  W->SpectrogramActivated = false;
  W->SpectrogramData.reset();
  W->ShowPage(TShowWaveForm::pgSpectrogram);
  W->Trigger("Restore automatic truncation times");
  int N = 0;
  W->LoadFile(W->Model.WaveFileName, "", GateNone, 0, 0, true, N, false);
  EXPECT_FALSE(W->SpectrogramData.has_value());
}

TEST_F(ShowWaveFormTest, PrintingReachesThePdfAndNothingChosenPrintsNothing) {
  TShowWaveForm* W = Open("print.wav", Decay(1, 0.4, 0.05, 0.8, 7));
  const std::string Pdf = Temp / "pages.pdf";
  {
    QPrinter Printer(QPrinter::ScreenResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(Pdf));
    std::vector<bool> Pages(TShowWaveForm::pgPlayIt, false);
    Pages[TShowWaveForm::pgDecay] = Pages[TShowWaveForm::pgEnergy] = true;
    W->PrintPages(Printer, Pages);
  }
  ASSERT_TRUE(fs::exists(Pdf));
  const std::string Txt = Temp / "pages.txt";
  ASSERT_EQ(std::system(("pdftotext '" + Pdf + "' '" + Txt + "'").c_str()), 0);
  const std::string Text = ReadTextFile(Txt);
  EXPECT_NE(Text.find("Measured response: "), std::string::npos);
  EXPECT_NE(Text.find("Measured energy parameters"), std::string::npos);
  EXPECT_NE(Text.find("Sampling frequency"), std::string::npos);
  EXPECT_NE(Text.find("Page 2"), std::string::npos) << "framed report pages with their foot";
  EXPECT_NE(Text.find("Peak/Noise"), std::string::npos) << "the measured rows of the energy table";
  EXPECT_EQ(W->CurrentPage(), TShowWaveForm::pgRaw);
  // None chosen: the print command ends before any printer.
  TShowWaveForm::AskPrintPages = [](std::vector<bool>& P) {
    std::fill(P.begin(), P.end(), false);
    return true;
  };
  const std::string None = Temp / "none.pdf";
  {
    QPrinter Printer(QPrinter::ScreenResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(None));
    W->PrintPages(Printer, std::vector<bool>(TShowWaveForm::pgPlayIt, false));
  }
  W->PrintForm();
  EXPECT_FALSE(fs::exists(None));
}

TEST_F(ShowWaveFormTest, ParametersNeedARoomAndTheDialogPreselectsTheReceiver) {
  TShowWaveForm* W = Open("Hall_R12.wav", Decay(1, 0.4, 0.05, 0.5, 8));
  // Without a room the items are hidden; the command refuses.
  EXPECT_FALSE(W->Action("Add measured Parameters to Multi point job")->isVisible());
  W->Trigger("Add measured Parameters to Multi point job");
  EXPECT_TRUE(Messages->Texts().empty());  // disabled
  W->Action("Add measured Parameters to Multi point job")->setVisible(true);
  W->Action("Add measured Parameters to Multi point job")->setEnabled(true);
  W->Trigger("Add measured Parameters to Multi point job");
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0].rfind("In order to add measured data to a Job/receiver:\n\r", 0), 0u);
  TAddMeasuredParametersForm Form("Hall_R12.wav");
  EXPECT_EQ(Form.JobComboBoxEx->count(), 1000);
  for (int R : {3, 12, 15}) Form.ReceiverComboBoxEx->addItem(QString::number(R), R);
  Form.ReceiverComboBoxEx->setCurrentIndex(0);
  Form.SelectReceiver(ReceiverNumberFromWaveName(W->Model.WaveFileName));
  EXPECT_EQ(Form.ReceiverNumber(), 12);
  Form.SelectReceiver(99);
  EXPECT_EQ(Form.ReceiverNumber(), 12);
  Form.SelectJob(7);
  EXPECT_EQ(Form.Job(), 7);
}

// The job chosen in the dialog is offered again next time, also after the room was closed and
// opened again: the room's set-up file keeps it, whether the dialog was confirmed or cancelled.
TEST_F(ShowWaveFormTest, TheJobChosenForParametersIsKeptWithTheRoom) {
  const fs::path Dir = Temp / "room";
  fs::create_directories(Dir);
  for (const char* Ext : {".Par", ".PcS", ".PcR"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / ("Shoebox" + std::string(Ext)), Dir / ("Hall" + std::string(Ext)));
  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  const auto Reopen = [&] {
    if (RoomAssigned) Assigner.DeAssignRoom();
    RoomBaseName = (Dir / "Hall").string();
    return Assigner.AssignRoom(false, true);
  };
  ASSERT_TRUE(Reopen());
  ASSERT_NE(ReceiverList, nullptr);
  ASSERT_GT(ReceiverList->Count(), 0);
  const int Receiver = ReceiverList->GetUserNo(0);
  const std::string Wave = "Hall_R" + std::to_string(Receiver) + ".wav";
  const TRealMatrix Response = Decay(1, 0.6, 0.05, 0.8, 13);
  const char* const Command = "Add measured Parameters to Multi point job";

  int Offered = 0;
  const auto Answer = [&](int Job, bool Ok) {
    TShowWaveForm::RunAddParametersDialog = [&Offered, Job, Ok](TAddMeasuredParametersForm& F) {
      Offered = F.Job();
      F.SelectJob(Job);
      return Ok;
    };
  };
  // A new room offers job 1; job 7 is chosen and its file written.
  Answer(7, true);
  Messages->Messages.clear();
  Open(Wave, Response)->Trigger(Command);
  EXPECT_EQ(Offered, 1);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::MeasuredEx, 7)));
  EXPECT_TRUE(Messages->Texts().empty());

  // Opened again: job 7 is offered; job 12 is chosen and the dialog cancelled.
  delete Window;
  Window = nullptr;
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(RoomSetup->MeasuredParametersJob, 7);
  Answer(12, false);
  Open(Wave, Response)->Trigger(Command);
  EXPECT_EQ(Offered, 7);
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::MeasuredEx, 12)));

  delete Window;
  Window = nullptr;
  ASSERT_TRUE(Reopen());
  Answer(3, false);
  Open(Wave, Response)->Trigger(Command);
  EXPECT_EQ(Offered, 12);
  delete Window;
  Window = nullptr;
  Assigner.DeAssignRoom();
  RoomBaseName.clear();
  ViewList = nullptr;
}

TEST_F(ShowWaveFormTest, PlayItPageWritesThePureResponse) {
  {
    TRealMatrix M = Decay(1, 0.1, 0.0, 0.2, 9);
    WriteMatrixToWaveFile(Temp / "signals/speech.wav", M, false, Rate);
  }
  TShowWaveForm* W = Open("playPure.wav", Decay(2, 0.3, 0.05, 0.6, 10));
  const TSoundOutputScope Device(true);
  std::vector<std::string> Played;
  W->Playit->Engine.Player = [&](const std::string& F, const std::string&, const std::string&) {
    Played.push_back(F);
  };
  W->ShowPage(TShowWaveForm::pgPlayIt);
  EXPECT_EQ(fs::path(W->Playit->Engine.WaveFileNamePure()).filename(), "playPurePure.wav");
  EXPECT_TRUE(fs::exists(W->Playit->Engine.WaveFileNamePure()));
  EXPECT_EQ(W->Playit->FileComboBox->currentText(), "speech");
  EXPECT_FALSE(W->Playit->BinauralGroup->isVisible());
  W->Playit->PlayResponse(false);
  ASSERT_EQ(Played.size(), 1u);
  EXPECT_EQ(fs::path(Played[0]).filename(), "playPurePureMono.wav");
  W->Playit->PlayResponse(true);
  ASSERT_EQ(Played.size(), 2u);
  EXPECT_EQ(fs::path(Played[1]).filename(), "playPurePureConvolution.wav");
  // The gauge: a click straight below the centre is azimuth -90 ... wrapped to whole degrees.
  W->Playit->AzimuthGaugeClick(0, 10);
  EXPECT_EQ(W->Playit->AzimuthSpinEdit->value(), -90);
  W->Playit->ElevationGaugeClick(5, 5);  // right half: ignored
  EXPECT_EQ(W->Playit->ElevationSpinEdit->value(), 0);
  Shot("playit.png");
}

// Without a sound output device every play command of the window says so before anything is
// worked out or played: the three buttons of "Play it!" and the menu's own command.
TEST_F(ShowWaveFormTest, WithoutASoundOutputDeviceEveryPlayCommandSaysSo) {
  {
    TRealMatrix M = Decay(1, 0.1, 0.0, 0.2, 9);
    WriteMatrixToWaveFile(Temp / "signals/speech.wav", M, false, Rate);
  }
  TShowWaveForm* W = Open("noDevice.wav", Decay(1, 0.3, 0.05, 0.6, 10));
  const TSoundOutputScope NoDevice(false);
  std::vector<std::string> Played;
  W->Playit->Engine.Player = [&](const std::string& F, const std::string&, const std::string&) {
    Played.push_back(F);
  };
  W->ShowPage(TShowWaveForm::pgPlayIt);
  const std::string Working = W->Playit->Engine.WaveFileNamePure();
  for (QPushButton* B : {W->Playit->PlayInputButton, W->Playit->PlayResponseButton,
                         W->Playit->PlayConvolutionButton}) {
    Messages->Messages.clear();
    ASSERT_TRUE(B->isVisible());
    QTest::mouseClick(B, Qt::LeftButton);
    EXPECT_EQ(Messages->Texts(), std::vector<std::string>{platform::NoSoundOutputDevice})
        << B->text().toStdString();
    EXPECT_TRUE(B->isEnabled());
  }
  EXPECT_TRUE(Played.empty()) << ::testing::PrintToString(Played);
  // Nothing was convolved for nobody to hear.
  EXPECT_FALSE(fs::exists(fs::path(Working).replace_extension().string() + "Convolution.wav"));
  Messages->Messages.clear();
  W->Trigger("Play Impulse Response file");
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{platform::NoSoundOutputDevice});
}

// The signal folders and files stand in natural name order, as a file manager shows them:
// letters without regard to case, numbers by their value.
TEST_F(ShowWaveFormTest, PlayItListsSignalsInNaturalOrder) {
  const std::vector<float> X(64, 0.1F);
  for (const char* Name : {"b2.wav", "B10.wav", "a1.WAV", "a10.wav", "a2.wav", "Zebra.wav"})
    WriteTestWave(Temp / ("signals/" + std::string(Name)), Rate, {X});
  for (const char* Folder : {"Voice10", "voice2", "Music"}) {
    const std::string Sub = Temp / ("signals/" + std::string(Folder));
    fs::create_directories(Sub);
    WriteTestWave(Sub + "/x1.wav", Rate, {X});
    WriteTestWave(Sub + "/X02.wav", Rate, {X});
  }
  TShowWaveConvolutionFrame Frame;
  const auto Items = [](const QComboBox* C) {
    QStringList L;
    for (int i = 0; i < C->count(); ++i) L << C->itemText(i);
    return L.join('|').toStdString();
  };
  EXPECT_EQ(Items(Frame.PathComboBox), "|\\..root directory..\\|Music/|voice2/|Voice10/");
  EXPECT_EQ(Items(Frame.FileComboBox), "a1|a2|a10|b2|B10|Zebra");
  Frame.PathComboBox->setCurrentIndex(3);
  EXPECT_EQ(Items(Frame.FileComboBox), "x1|X02");
}

// The listener's orientation by a click on a gauge: the angle of the click around the gauge's
// centre goes into the spin edit and the needle points at the click.
TEST_F(ShowWaveFormTest, PlayItGaugesTakeTheAngleOfAClick) {
  TShowWaveConvolutionFrame Frame;
  Frame.SetImpulseResponseType(mrFirstOrderAmbisonics);
  Frame.show();
  ASSERT_TRUE(Frame.AzimuthGauge->isVisible());
  struct TCase {
    bool Azimuth;
    QPoint Offset;  // from the gauge's centre, screen y downwards
    double Angle;   // in the spin edit afterwards
    bool Taken;     // the elevation gauge takes only clicks on its left half
  };
  for (const TCase& C : {TCase{true, {-20, 0}, 0, true}, TCase{true, {0, -20}, 90, true},
                         TCase{true, {0, 20}, -90, true}, TCase{true, {14, -14}, 135, true},
                         TCase{true, {20, 0}, 180, true}, TCase{false, {-20, 0}, 90, true},
                         TCase{false, {-14, -14}, 45, true}, TCase{false, {0, -20}, 0, true},
                         TCase{false, {20, -5}, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << C.Azimuth << " " << C.Offset.x() << "," << C.Offset.y());
    TAngleGauge* G = C.Azimuth ? Frame.AzimuthGauge : Frame.ElevationGauge;
    QDoubleSpinBox* Spin = C.Azimuth ? Frame.AzimuthSpinEdit : Frame.ElevationSpinEdit;
    const QPoint Centre = G->rect().center() + QPoint(1, 1);
    QTest::mouseClick(G, Qt::LeftButton, Qt::NoModifier, Centre + C.Offset);
    EXPECT_EQ(Spin->value(), C.Angle);
    EXPECT_EQ(G->Angle(), C.Angle);
    if (!C.Taken) continue;
    // The needle's red lies along the click's direction.
    const QPointF Unit = QPointF(C.Offset) / std::hypot(C.Offset.x(), C.Offset.y());
    EXPECT_NEAR(G->NeedleDirection().x(), Unit.x(), 1e-9);
    EXPECT_NEAR(G->NeedleDirection().y(), Unit.y(), 1e-9);
    const QImage Picture = G->grab().toImage();
    const QPoint OnNeedle = (QPointF(Centre) + 16 * Unit).toPoint();
    const QColor Pixel = Picture.pixelColor(OnNeedle);
    EXPECT_GT(Pixel.red(), 150);
    EXPECT_LT(Pixel.green(), 120);
  }
  if (const char* Folder = std::getenv("TELVO_SHOTS"))
    Frame.grab().save(QString::fromStdString(fs::path(Folder) / "playit-gauges.png"));
}

// The Play it! frame's HRTF and headphone lists behave as in the auralisation set-up: read again
// when they drop down, headphone filters only at the chosen set's rate, the set-up's headphone
// filter chosen at the start, and a filter of another rate given up when another set is chosen.
TEST_F(ShowWaveFormTest, PlayItListsAreReadAgainAndFollowTheSetsRate) {
  const auto PlainSet = [this](const std::string& Name, int32_t Rate) {
    std::vector<uint8_t> Bytes(2021, 0);
    std::memcpy(Bytes.data() + 8, &Rate, sizeof Rate);
    WriteBinaryFile(Temp / ("heads/" + Name + ".plainhrtf"), Bytes);
  };
  PlainSet("Set44", 44100);
  WriteTestWave(Temp / "heads/Cans.wav", 44100, {std::vector<float>(64, 0.1f)});
  WriteTestWave(Temp / "heads/Studio.wav", 48000, {std::vector<float>(64, 0.1f)});
  const std::string SavedHRTF = SetupStrings.HRTFFile, SavedPhone = SetupStrings.HeadPhoneFileName;
  SetupStrings.HRTFFile = "Set44";
  SetupStrings.HeadPhoneFileName = "Cans.wav";
  TShowWaveConvolutionFrame Frame;
  SetupStrings.HRTFFile = SavedHRTF;
  SetupStrings.HeadPhoneFileName = SavedPhone;
  Frame.SetImpulseResponseType(mrBinaural);
  Frame.show();
  EXPECT_EQ(Frame.HRTFTypeComboBox->currentText(), "Set44");
  EXPECT_EQ(Frame.HeadphoneComboBox->currentText(), "Cans.wav");
  EXPECT_EQ(Frame.HeadphoneComboBox->findText("Studio.wav"), -1);
  // Made while the window is open.
  PlainSet("Set48", 48000);
  WriteTestWave(Temp / "heads/Later.wav", 44100, {std::vector<float>(64, 0.1f)});
  for (QComboBox* List : {Frame.HRTFTypeComboBox, Frame.HeadphoneComboBox}) {
    QTest::mouseClick(List, Qt::LeftButton);
    QApplication::processEvents();
    List->hidePopup();
  }
  EXPECT_GE(Frame.HRTFTypeComboBox->findText("Set48"), 0);
  EXPECT_GE(Frame.HeadphoneComboBox->findText("Later.wav"), 0);
  EXPECT_EQ(Frame.HeadphoneComboBox->currentText(), "Cans.wav");
  // The 48 kHz set: the 44.1 kHz filter goes, and the list offers the 48 kHz one.
  Frame.HRTFTypeComboBox->setCurrentText("Set48");
  EXPECT_EQ(Frame.HeadphoneComboBox->currentText(), "");
  QTest::mouseClick(Frame.HeadphoneComboBox, Qt::LeftButton);
  QApplication::processEvents();
  Frame.HeadphoneComboBox->hidePopup();
  EXPECT_GE(Frame.HeadphoneComboBox->findText("Studio.wav"), 0);
  EXPECT_EQ(Frame.HeadphoneComboBox->findText("Cans.wav"), -1);
}

TEST_F(ShowWaveFormTest, Screenshots) {
  if (!std::getenv("TELVO_SHOTS")) GTEST_SKIP() << "TELVO_SHOTS not set";
  TShowWaveForm* W = Open("Hall_R12.wav", Decay(1, 0.9, 0.1, 2.0, 11));
  W->ShowPage(TShowWaveForm::pgRaw);
  Shot("raw.png");
  W->ShowPage(TShowWaveForm::pgAllBands);
  Shot("allbands.png");
  W->ShowPage(TShowWaveForm::pgSpectrum);
  Shot("spectrum.png");
  W->ShowPage(TShowWaveForm::pgSpectrogram);
  ASSERT_TRUE(WaitFor([W] { return W->SpectrogramData.has_value(); }));
  Shot("spectrogram.png");
  W->ShowPage(TShowWaveForm::pgEnergy);
  Shot("energy.png");
  W->ShowPage(TShowWaveForm::pgBars);
  Shot("bars.png");
}

TEST_F(ShowWaveFormTest, HedgehogBesideTheDecayChart) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "needs OpenGL (xvfb-run)";
  TShowWaveForm* W = Open("bformat.wav", Decay(4, 0.6, 0.1, 1.2, 12));
  W->ShowPage(TShowWaveForm::pgDecay);
  W->Trigger("Toggle 3D");
  ASSERT_NE(W->ReflectionPaths, nullptr);
  EXPECT_FALSE(W->ReflectionPaths->HedgeHog().empty());
  EXPECT_TRUE(W->ReflectionPaths->PointerVectorIsOn());
  // The "I cursor" marks the current bin and follows the selection.
  const auto Cursor = [W]() -> QLineSeries* {
    for (QAbstractSeries* S : W->ImpulseSqrTruncChart->chart()->series())
      if (S->name() == "I cursor") return qobject_cast<QLineSeries*>(S);
    return nullptr;
  };
  const double Bin = W->Model.SingleBandBinWidth();
  ASSERT_NE(Cursor(), nullptr);
  EXPECT_NEAR(Cursor()->at(0).x(), W->CurrentIntensityIndex * Bin, 1e-9);
  const int Before = W->CurrentIntensityIndex;
  W->Trigger("Select next intensity peak/slice");
  EXPECT_GT(W->CurrentIntensityIndex, Before);
  EXPECT_NEAR(Cursor()->at(0).x(), W->CurrentIntensityIndex * Bin, 1e-9);
  // With "Peak detection" the steps go from peak to peak.
  const std::vector<double>& N = W->Intensity.Norm;
  for (int Step = 0; Step < 3; ++Step) {
    W->Trigger("Select next intensity peak/slice");
    const auto k = static_cast<std::size_t>(W->CurrentIntensityIndex);
    ASSERT_TRUE(k > 0 && k + 1 < N.size());
    EXPECT_TRUE(N[k] >= N[k - 1] && N[k] >= N[k + 1]) << k;
  }
  // The saved views step forward and back.
  const int View = W->ReflectionPaths->CurrViewNo;
  W->Trigger("Next view");
  EXPECT_NE(W->ReflectionPaths->CurrViewNo, View);
  W->Trigger("Previous  view");
  EXPECT_EQ(W->ReflectionPaths->CurrViewNo, View);
  WaitFor([] { return false; }, 500);
  Shot("decay_bformat_hedgehog.png");
  W->Trigger("Toggle 3D");
  EXPECT_EQ(W->ReflectionPaths, nullptr);
  EXPECT_EQ(Cursor(), nullptr);
}

// A click on the intensity curve of a first-order response selects its bin; with "Peak
// detection" a bin lower than its neighbouring peaks gives the nearer of them. A click away from
// the curve selects nothing.
TEST_F(ShowWaveFormTest, ClickingTheIntensityCurveSelectsTheNearerPeak) {
  TShowWaveForm* W = Open("bformatclick.wav", Decay(4, 0.6, 0.1, 1.2, 12));
  W->ShowPage(TShowWaveForm::pgDecay);
  ASSERT_GE(W->Curves.Decay.size(), 4u);
  const TSeriesData& Curve = W->Curves.Decay[3];
  ASSERT_EQ(Curve.Title, "I, Measured");
  const std::vector<double>& N = W->Intensity.Norm;
  const int Bins = static_cast<int>(std::min(N.size(), Curve.Y.size()));
  const auto Peak = [&](int k) {
    return k > 0 && k + 1 < Bins && N[k] > 0 && N[k] >= N[k - 1] && N[k] >= N[k + 1];
  };
  // A bin between two peaks, nearer to one of them, drawn inside the chart.
  int Clicked = -1, Nearer = -1;
  for (int k = W->Intensity.FirstValid + 2; k < Bins - 2 && Clicked < 0; ++k) {
    if (Peak(k) || Curve.Y[k] < W->Curves.LevelMin + 3 || Curve.Y[k] > W->Curves.LevelMax - 3)
      continue;
    int Before = k - 1, After = k + 1;
    while (Before > 0 && !Peak(Before)) --Before;
    while (After < Bins - 1 && !Peak(After)) ++After;
    if (!Peak(Before) || !Peak(After) || k - Before == After - k) continue;
    Clicked = k;
    Nearer = k - Before < After - k ? Before : After;
  }
  ASSERT_GE(Clicked, 0);
  const double Bin = W->Model.SingleBandBinWidth();
  const QPointF OnCurve(Clicked * Bin, Curve.Y[Clicked]);
  W->CurrentIntensityIndex = 0;
  Drag(W->ImpulseSqrTruncChart, OnCurve + QPointF(0, 20), OnCurve + QPointF(0, 20));
  EXPECT_EQ(W->CurrentIntensityIndex, 0) << "off the curve";
  ASSERT_TRUE(W->Action("Peak detection")->isChecked());
  const QString Title = ChartTitle(W->ImpulseSqrTruncChart);
  Drag(W->ImpulseSqrTruncChart, OnCurve, OnCurve);
  EXPECT_EQ(W->CurrentIntensityIndex, Nearer);
  EXPECT_EQ(ChartTitle(W->ImpulseSqrTruncChart), Title) << "a click zooms nothing";
  W->Trigger("Peak detection");
  Drag(W->ImpulseSqrTruncChart, OnCurve, OnCurve);
  EXPECT_EQ(W->CurrentIntensityIndex, Clicked);
}

TEST_F(ShowWaveFormTest, Toggle3DWithoutIntensityDoesNothing) {
  TShowWaveForm* W = Open("omni3d.wav", Decay(1, 0.4, 0.05, 0.5, 13));
  W->ShowPage(TShowWaveForm::pgDecay);
  W->Action("Toggle 3D")->setEnabled(true);
  W->Trigger("Toggle 3D");
  EXPECT_EQ(W->ReflectionPaths, nullptr);
  EXPECT_FALSE(W->Action("Toggle 3D")->isChecked());
}

}  // namespace
}  // namespace telvo::testing
