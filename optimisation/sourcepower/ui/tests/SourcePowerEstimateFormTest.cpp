// The estimation window on a traced shoebox with 2 point sources of known powers and 5
// receivers: the synthetic measurement, the estimation that recovers the powers, the result
// pages, cancel, and the powers written on closing.

#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"

#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"

#include <QTabBar>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QImage>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTest>
#include <QTabWidget>
#include <QValueAxis>
#include "core/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "core/ui/ChartWidgets.h"
#include "optimisation/sourcepower/SourcePowerFiles.h"
#include "optimisation/sourcepower/ui/TRConSolverForm.h"
#include "calc/ui/ThreadedResponseForm.h"
#include "setup/FileKinds.h"
#include "sources/Sourcedf.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"

namespace telvo {
namespace {

using testing::TTraceTestRoom;

// Gain and EQ of the two sources.
constexpr double SpfGain[2] = {88.0, 81.5};
double SpfEQ(int Source, int b) { return Source == 0 ? 0.5 * b - 2.0 : 3.0 - 0.75 * b; }
double SpfLevel(int Source, int b) { return SpfGain[Source] + SpfEQ(Source, b); }

class TSpfRoom : public TTraceTestRoom {
 public:
  TSpfRoom() : TTraceTestRoom("telvo-source-power") {
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    Open(testing::BoxWalls(6, 5, 3));
    WallScattering.assign(WallScattering.size(), 0.3f);
    RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand2;
    RoomSetup->NumberOfRays = 300;
    RoomSetup->ImpulseResponseLength = 600;
    RoomSetup->RayLossAllowed = 100;
    const TPt3D At[2] = {TPt3D(1.5, 2.2, 1.4), TPt3D(4.1, 1.1, 2.2)};
    for (int s = 0; s < 2; ++s) {
      TPointSourceObj& S = AddPointSource(s + 1, At[s]);
      S.Gain = SpfGain[s];
      for (int b = 1; b <= 8; ++b) S.EQ[b] = SpfEQ(s, b);
    }
    // Two receivers near each source and one between them, so that the measurement tells the
    // sources apart.
    PlaceReceivers({TPt3D(1.0, 1.8, 1.2), TPt3D(2.0, 2.8, 1.6), TPt3D(4.6, 1.6, 2.0),
                    TPt3D(3.6, 0.7, 2.5), TPt3D(3.0, 3.5, 1.2)});
    TTracingRun Trace({}, 2);
    EXPECT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
  }
  ~TSpfRoom() {
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  // The added-SPL run of job 1, waited for; its files then serve as the job's measurement.
  void SimulateAddedSPLs() {
    auto* F = new TSourcePowerEstimateForm;
    F->setAttribute(Qt::WA_DeleteOnClose);
    F->NCores = 2;
    F->showMinimized();
    QSignalSpy Gone(F, &QObject::destroyed);
    F->WriteAddedSimulSPLForGivenPowers(1);
    ASSERT_TRUE(testing::WaitFor([&] { return Gone.count() == 1; }, 60000));
    std::filesystem::copy_file(FakeMeasurementFileName(1),
                               RoomBaseName + FileExtOfKind(TFiles::MeasuredEx, 1));
  }

  // A window that has estimated job 1 on Cores threads.
  std::unique_ptr<TSourcePowerEstimateForm> Estimate(int32_t Cores) {
    auto F = std::make_unique<TSourcePowerEstimateForm>();
    F->NCores = Cores;
    F->show();
    F->CalculateSpeedButton->click();
    EXPECT_TRUE(testing::WaitFor([&] { return F->SomethingComputed; }, 60000));
    return F;
  }

  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

// Pictures of the windows for the record, when TELVO_SHOTS names a folder.
void SpfShot(QWidget* W, const char* Name) {
  const QByteArray Folder = qgetenv("TELVO_SHOTS");
  if (Folder.isEmpty()) return;
  QApplication::processEvents();
  W->grab().save(QString::fromUtf8(Folder) + "/" + Name);
}

// The item of the page's menu in the window's menu bar, as the user finds it there.
QAction* SpfMenuItem(TSourcePowerEstimateForm* F, const QString& Menu, const QString& Item) {
  for (QAction* M : F->MenuBar->actions())
    if (M->menu() && M->text() == Menu)
      for (QAction* A : M->menu()->actions())
        if (A->text() == Item) return A;
  return nullptr;
}

QScatterSeries* SpfSeries(QChartView* V, int k) {
  return static_cast<QScatterSeries*>(V->chart()->series()[k]);
}
QValueAxis* SpfY(QChartView* V) {
  return static_cast<QValueAxis*>(V->chart()->axes(Qt::Vertical).first());
}

TEST(SourcePowerEstimateForm, SimulatedMeasurementGivesBackTheKnownPowers) {
  testing::EnsureApplication();
  TSpfRoom Room;
  Room.SimulateAddedSPLs();
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_NE(Room.Messages->Texts().back().find("have been created"), std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(SourcesPowersFileName(1)));

  auto One = Room.Estimate(1);
  auto Eight = Room.Estimate(8);
  EXPECT_EQ(One->ActiveJobsComboBox->itemText(0), "  1  -> 2 sources, 5 receivers");
  const TSourcePowerEstimate& E = One->Session.Estimate;
  ASSERT_EQ(E.SourcesNo, 2);
  for (int s = 0; s < 2; ++s)
    for (int b = 1; b <= 8; ++b) {
      EXPECT_NEAR(E.OptimalSourcePower[s][b], SpfLevel(s, b), 0.05) << s << " " << b;
      EXPECT_EQ(E.OptimalSourcePower[s][b], Eight->Session.Estimate.OptimalSourcePower[s][b]);
    }
  const char* const Shots[] = {"sp-3d.png", "sp-one-source.png", "sp-all-sources.png",
                               "sp-one-receiver.png", "sp-all-receivers.png"};
  for (int p = 0; p < 5; ++p) {
    One->AdvPageControl1->setCurrentIndex(p);
    SpfShot(One.get(), Shots[p]);
  }
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgOneSource);
  // The sources have their powers back while the results are shown.
  EXPECT_EQ(SourceList->Source(0)->Gain, SpfGain[0]);

  // Result pages: One Source is shown first with the original powers from the powers file.
  EXPECT_EQ(One->AdvPageControl1->currentIndex(), TSourcePowerEstimateForm::pgOneSource);
  EXPECT_TRUE(One->Session.isOriginalPowerSourcesFile);
  EXPECT_EQ(SpfSeries(One->OneSourcechart, 0)->count(), 8);
  EXPECT_EQ(One->FCurrentSCounter, 1);
  EXPECT_EQ(One->OneSourcechart->chart()->title(), "Source 2");
  // The power axis runs from min − 1 to max + 1 of the values shown.
  double Min = 1e9, Max = -1e9;
  for (int b = 1; b <= 8; ++b)
    for (const double v :
         {double{E.OptimalSourcePower[1][b]}, double{One->Session.OriginalSourcePower[1][b]}}) {
      Min = std::min(Min, v);
      Max = std::max(Max, v);
    }
  EXPECT_NEAR(SpfY(One->OneSourcechart)->min(), Min - 1, 1e-9);
  EXPECT_NEAR(SpfY(One->OneSourcechart)->max(), Max + 1, 1e-9);

  // All Receivers: bands wrap from 8000 Hz to 63 Hz and back.
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgAllReceivers);
  EXPECT_EQ(One->AllReceiversChart->chart()->title(), "1000 Hz");
  EXPECT_EQ(SpfSeries(One->AllReceiversChart, 0)->count(), 5);
  for (int k = 0; k < 3; ++k) One->NextFreqBand(true);
  EXPECT_EQ(One->AllReceiversChart->chart()->title(), "8000 Hz");
  One->NextFreqBand(true);
  EXPECT_EQ(One->AllReceiversChart->chart()->title(), "63 Hz");
  One->NextFreqBand(false);
  EXPECT_EQ(One->FCurrentFreqBand, 8);
  // Receivers wrap too.
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgOneReceiver);
  One->FCurrentRCounter = 4;
  One->NextReceiver(true);
  EXPECT_EQ(One->FCurrentRCounter, 0);
  EXPECT_EQ(One->OneReceiverchart->chart()->title(), "Receiver 1");
  One->NextReceiver(false);
  EXPECT_EQ(One->FCurrentRCounter, 4);
  // Predicted and measured levels agree within 2 dB: a fixed axis of min − 1 to max + 1.
  double RMin = 1e9, RMax = -1e9;
  for (int b = 1; b <= 8; ++b)
    for (const double v :
         {double{E.MeasuredSPLatReceivers[4][b]}, double{E.OptimalSimulSPLatReceivers[4][b]}}) {
      RMin = std::min(RMin, v);
      RMax = std::max(RMax, v);
    }
  if (RMax - RMin < 2) {
    EXPECT_NEAR(SpfY(One->OneReceiverchart)->min(), RMin - 1, 1e-9);
    EXPECT_NEAR(SpfY(One->OneReceiverchart)->max(), RMax + 1, 1e-9);
  }

  // The pages' menus in the window's menu bar: the band of All Sources steps from its menu, and
  // One Source's "ASCII output" writes the table of estimated powers and offers it.
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgAllSources);
  EXPECT_EQ(SpfMenuItem(One.get(), "One Source", "ASCII output"), nullptr);
  QAction* NextBand = SpfMenuItem(One.get(), "All Receivers Or Sources", "Next Frequency Band");
  ASSERT_NE(NextBand, nullptr);
  NextBand->trigger();
  EXPECT_EQ(One->AllSourcesChart->chart()->title(), "63 Hz");
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgOneSource);
  QAction* Ascii = SpfMenuItem(One.get(), "One Source", "ASCII output");
  ASSERT_NE(Ascii, nullptr);
  Room.Messages->Answers.push_back(mrNo);
  Ascii->trigger();
  EXPECT_EQ(Room.Messages->Texts().back().rfind("Textfile has been generated.", 0), 0u);
  // "Copy to clipboard" of the page's menu: the chart on white, at its size.
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  QApplication::clipboard()->clear();
  QAction* Copy = SpfMenuItem(One.get(), "One Source", "Copy to clipboard");
  ASSERT_NE(Copy, nullptr);
  Copy->trigger();
  const QImage Clip = QApplication::clipboard()->image();
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  ASSERT_FALSE(Clip.isNull());
  EXPECT_EQ(Clip.size(), One->OneSourcechart->size());
  EXPECT_EQ(Clip.pixelColor(2, 2), QColor(Qt::white));
  std::ifstream Table(EstimatedPowersTableFileName(1));
  std::string Line;
  ASSERT_TRUE(std::getline(Table, Line));
  EXPECT_NE(Line.find("Sound power levels (dB)"), std::string::npos);

  // The stepping items of the pages' menus, as the user picks them: they wrap at both ends.
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgOneReceiver);
  One->FCurrentRCounter = 0;
  ASSERT_NE(SpfMenuItem(One.get(), "One Receiver", "Previous Receiver"), nullptr);
  SpfMenuItem(One.get(), "One Receiver", "Previous Receiver")->trigger();
  EXPECT_EQ(One->FCurrentRCounter, 4);
  EXPECT_EQ(One->OneReceiverchart->chart()->title(), "Receiver 5");
  SpfMenuItem(One.get(), "One Receiver", "Next Receiver")->trigger();
  EXPECT_EQ(One->OneReceiverchart->chart()->title(), "Receiver 1");
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgOneSource);
  ASSERT_NE(SpfMenuItem(One.get(), "One Source", "Next Source"), nullptr);
  SpfMenuItem(One.get(), "One Source", "Next Source")->trigger();  // from the last (2) to the first
  EXPECT_EQ(One->OneSourcechart->chart()->title(), "Source 1");
  SpfMenuItem(One.get(), "One Source", "Previous Source")->trigger();
  EXPECT_EQ(One->OneSourcechart->chart()->title(), "Source 2");
  One->AdvPageControl1->setCurrentIndex(TSourcePowerEstimateForm::pgAllSources);
  SpfMenuItem(One.get(), "All Receivers Or Sources", "Previous Frequency Band")->trigger();  // from 63 Hz
  EXPECT_EQ(One->AllSourcesChart->chart()->title(), "8000 Hz");

  // Pressing Calculate again for the job shown does nothing.
  One->CalculateSpeedButton->click();
  EXPECT_FALSE(One->CalculationInProgress);

  // Closing, answered Yes: gain 0 and the rounded estimates.
  Room.Messages->Answers.push_back(mrYes);
  Eight.reset();  // closes nothing: a window that is destroyed asks nothing
  One->close();
  auto* S0 = SourceList->Source(0);
  EXPECT_EQ(S0->Gain, 0.0);
  for (int b = 1; b <= 8; ++b) {
    EXPECT_NEAR(S0->EQ[b], SpfLevel(0, b), 0.05);
    EXPECT_EQ(S0->EQ[b], std::nearbyint(E.OptimalSourcePower[0][b] * 100.0) * 0.01);
  }
}

// File > Exit after an estimate, answered No to writing the estimates: the room frees its
// sources before the window goes, and the window must not reach for them then.
TEST(SourcePowerEstimateForm, AWindowFreedAfterTheRoomLeavesItsSourcesAlone) {
  testing::EnsureApplication();
  TSpfRoom Room;
  Room.SimulateAddedSPLs();
  auto F = Room.Estimate(2);
  ASSERT_TRUE(F->SomethingComputed);
  Room.Messages->Answers.push_back(mrNo);
  EXPECT_TRUE(F->close());
  EXPECT_EQ(SourceList->Source(0)->Gain, SpfGain[0]);
  EXPECT_EQ(SourceList->Source(1)->EQ[3], SpfEQ(1, 3));
  Room.Sources.reset();
  SourceList = nullptr;
  F.reset();
}

// Notes whether the room's parameter definitions are on file when the window's multi-point
// response window shows, that is before its run reads them.
class TDefinitionsWatch : public QObject {
 public:
  int Seen = 0;
  bool OnFile = false;
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::ChildPolished &&
        qobject_cast<TNewThreadedMultiResponseForm*>(static_cast<QChildEvent*>(E)->child())) {
      ++Seen;
      OnFile = std::filesystem::exists(RoomFileNameOfKind(TFiles::PcEnergy, 0));
    }
    return false;
  }
};

TEST(SourcePowerEstimateForm, TheParameterDefinitionsAreOnFileBeforeTheResponseRun) {
  testing::EnsureApplication();
  TSpfRoom Room;
  std::filesystem::remove(RoomFileNameOfKind(TFiles::PcEnergy, 0));
  auto* F = new TSourcePowerEstimateForm;
  F->setAttribute(Qt::WA_DeleteOnClose);
  F->NCores = 2;
  F->showMinimized();
  TDefinitionsWatch Watch;
  F->installEventFilter(&Watch);
  QSignalSpy Gone(F, &QObject::destroyed);
  F->WriteAddedSimulSPLForGivenPowers(1);
  ASSERT_TRUE(testing::WaitFor([&] { return Gone.count() == 1; }, 60000));
  EXPECT_EQ(Watch.Seen, 1);
  EXPECT_TRUE(Watch.OnFile);
  EXPECT_NE(Room.Messages->Texts().back().find("have been created"), std::string::npos);
}

TEST(SourcePowerEstimateForm, CancelInTheSolverRestoresTheSourcesAndCloses) {
  testing::EnsureApplication();
  TSpfRoom Room;
  Room.SimulateAddedSPLs();
  auto* F = new TSourcePowerEstimateForm;
  F->setAttribute(Qt::WA_DeleteOnClose);
  F->NCores = 1;
  F->show();
  QSignalSpy Gone(F, &QObject::destroyed);
  F->CalculateSpeedButton->click();
  ASSERT_TRUE(F->Threaded_TRConSolver);
  // While the solver runs the sources are zeroed and the window stays.
  EXPECT_EQ(SourceList->Source(1)->Gain, 0.0);
  EXPECT_FALSE(F->close());
  F->Threaded_TRConSolver->BitBtn1->click();
  ASSERT_TRUE(testing::WaitFor([&] { return Gone.count() == 1; }, 60000));
  EXPECT_EQ(SourceList->Source(1)->Gain, SpfGain[1]);
  EXPECT_EQ(SourceList->Source(1)->EQ[3], SpfEQ(1, 3));
}

// The 3-D page's menu in the window's menu bar: zoom, perspective and the descriptions reach the
// view; the result pages' menus are not there before a calculation.
TEST(SourcePowerEstimateForm, TheThreeDPageMenuDrivesTheView) {
  testing::EnsureApplication();
  TSpfRoom Room;
  TSourcePowerEstimateForm F;
  F.show();
  const QString Menu = QStringLiteral("3D Sources and Receivers View");
  EXPECT_EQ(SpfMenuItem(&F, "All Receivers Or Sources", "Next Frequency Band"), nullptr);
  QAction* ZoomIn = SpfMenuItem(&F, Menu, "Zoom In");
  ASSERT_NE(ZoomIn, nullptr);
  const double Before = F._3DSources->Scale();
  ZoomIn->trigger();
  EXPECT_GT(F._3DSources->Scale(), Before);
  QAction* Perspective = SpfMenuItem(&F, Menu, "Perspective");
  ASSERT_NE(Perspective, nullptr);
  const bool Was = F._3DSources->GetProjection();
  Perspective->trigger();
  EXPECT_EQ(F._3DSources->GetProjection(), !Was);
  EXPECT_EQ(Perspective->isChecked(), !Was);
  QAction* Descriptions = SpfMenuItem(&F, Menu, "Show source and receiver description");
  ASSERT_NE(Descriptions, nullptr);
  const bool Shown = F._3DSources->DoDrawDescriptions();
  Descriptions->trigger();
  EXPECT_EQ(F._3DSources->DoDrawDescriptions(), !Shown);
  // Before a calculation only the 3-D page is shown: the tab keys and Ctrl+Tab stay on it.
  QTabBar* Bar = F.AdvPageControl1->tabBar();
  for (const QKeyCombination Key : {QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Left),
                                    QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)}) {
    QTest::keyClick(Bar, Key.key(), Key.keyboardModifiers());
    EXPECT_EQ(F.AdvPageControl1->currentIndex(), TSourcePowerEstimateForm::pg3D);
  }
}

// A source whose directivity file is missing stops the calculation with the error; the window
// then starts no further calculation until it is closed.
TEST(SourcePowerEstimateForm, ASourceWithoutItsDirectivityStopsTheCalculation) {
  testing::EnsureApplication();
  TSpfRoom Room;
  Room.SimulateAddedSPLs();
  auto* Point = dynamic_cast<TPointSourceObj*>(SourceList->Source(1));
  ASSERT_NE(Point, nullptr);
  Point->SourceType = "NoSuchDirectivity.SPL";
  TSourcePowerEstimateForm F;
  F.show();
  Room.Messages->Messages.clear();
  QTest::mouseClick(F.CalculateSpeedButton, Qt::LeftButton);
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts()[0],
            "SouRec Response cannot run!\r\n  One of the point sources defined in the room;\r\n"
            "    - has not been assigned a directivity file \r\n    - that directivity file is not found.\r\n"
            "\t\t - or the source is outside the room.\r\n  Please check the Sources in the 'Source receiver "
            "list'.\r\n    (Press F1 for help!)");
  EXPECT_TRUE(F.CalculationInProgress);
  EXPECT_FALSE(F.SomethingComputed);
  QTest::mouseClick(F.CalculateSpeedButton, Qt::LeftButton);
  EXPECT_EQ(Room.Messages->Texts().size(), 1u) << "no second calculation";
  EXPECT_TRUE(F.close());
}

TEST(SourcePowerEstimateForm, NoJobAndAnInfiniteMarginToTheAxisEnd) {
  testing::EnsureApplication();
  TSpfRoom Room;
  TSourcePowerEstimateForm F;
  EXPECT_EQ(F.ActiveJobsComboBox->itemText(0).left(15), "No Job availabl");
  F.CalculateSpeedButton->click();
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_EQ(Room.Messages->Texts().back().substr(0, 27), "No Job is available for Opt");
  EXPECT_FALSE(F.CalculationInProgress);
  F.PrintForm();
  EXPECT_EQ(Room.Messages->Texts().back().substr(0, 32), "Printing not supported by the Es");
  F.AsciiOutClick();  // nothing computed: nothing written
  EXPECT_FALSE(std::filesystem::exists(EstimatedPowersTableFileName(-2)));

  // Results of two sources, one band of source 2 with an unbounded upper margin and one band
  // without an estimate.
  TSourcePowerSession& S = F.Session;
  S.ListOfSourceCounters = {0, 1};
  S.ListOfReceiverCounters = {0};
  TSourcePowerEstimate& E = S.Estimate;
  E.SourcesNo = 2;
  E.ReceiversNo = 1;
  E.OptimalSourcePower.assign(2, TSFreqArr{});
  E.OptimalSourcePowerMarginsPLUS.assign(2, TSFreqArr{});
  E.OptimalSourcePowerMarginsMINUS.assign(2, TSFreqArr{});
  for (int b = 1; b <= 8; ++b) {
    E.OptimalSourcePower[1][b] = 80.0f + b;
    E.OptimalSourcePowerMarginsPLUS[1][b] = 0.5f;
    E.OptimalSourcePowerMarginsMINUS[1][b] = 0.25f;
  }
  E.OptimalSourcePowerMarginsPLUS[1][2] = std::numeric_limits<float>::infinity();
  E.OptimalSourcePowerMarginsMINUS[1][3] = std::numeric_limits<float>::infinity();
  E.OptimalSourcePower[1][8] = -std::numeric_limits<float>::infinity();
  F.SomethingComputed = true;
  F.FCurrentSCounter = 0;
  F.NextSource(true);
  EXPECT_EQ(F.OneSourcechart->chart()->title(), "Source 2");
  const auto& Bars = F.OneSourceBars->Bars();
  ASSERT_EQ(Bars.size(), 7u);  // 8000 Hz has no estimate
  EXPECT_EQ(SpfY(F.OneSourcechart)->min(), 80.0);
  EXPECT_EQ(SpfY(F.OneSourcechart)->max(), 88.0);
  EXPECT_DOUBLE_EQ(Bars[1].Upper, 88.0 - 82.0);  // to the top of the axis
  EXPECT_DOUBLE_EQ(Bars[1].Lower, 0.25);
  EXPECT_DOUBLE_EQ(Bars[2].Lower, 83.0 - 80.0);  // to the bottom
  EXPECT_DOUBLE_EQ(Bars[0].Upper, 0.5);
  // Receiver levels within 2 dB of each other: the axis is fixed at min − 1 .. max + 1; a band
  // that the receiver did not measure is left out.
  E.MeasuredSPLatReceivers.assign(1, TSFreqArr{});
  E.OptimalSimulSPLatReceivers.assign(1, TSFreqArr{});
  for (int b = 1; b <= 8; ++b) {
    E.MeasuredSPLatReceivers[0][b] = 60.0f + 0.2f * b;
    E.OptimalSimulSPLatReceivers[0][b] = 60.5f;
  }
  E.MeasuredSPLatReceivers[0][8] = -std::numeric_limits<float>::infinity();
  F.NextReceiver(true);
  EXPECT_EQ(SpfSeries(F.OneReceiverchart, 0)->count(), 7);
  EXPECT_NEAR(SpfY(F.OneReceiverchart)->min(), 59.2, 1e-5);
  EXPECT_NEAR(SpfY(F.OneReceiverchart)->max(), 62.4, 1e-5);
}

}  // namespace
}  // namespace telvo
