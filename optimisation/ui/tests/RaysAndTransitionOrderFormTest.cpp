// The rays and transition-order study window on the fitting shoebox with measured T(20) for jobs
// 1 and 2: two real rows of passes into one line per order, the band range and its subtitle, a stop
// inside a pass kept in the study file and resumed by the next window at the right ray count and
// order, the end after the last ray count, a changed range erasing the study and the rays, the
// set-up given back on closing, and the chart copied on white. Beyond the first row the passes
// are a stand-in: the real ones would trace up to 2e9 rays.

#include "optimisation/ui/RaysAndTransitionOrderForm.h"

#include <QProgressBar>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/UiHelpers.h"
#include "core/ui/tests/ChartTexts.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/JobList.h"
#include "optimisation/fitting/tests/FitTestRoom.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

// A pass that tells which set-up it saw: band j's error is the late rays' decades plus the order
// as a tenth plus j / 100; 1000 Hz never has a value. One call can be held in work until the
// study is stopped, as a long trace would be.
struct TStandIn {
  struct TCall {
    int32_t Order, Late;
  };
  std::mutex Lock;
  std::vector<TCall> Calls;
  std::atomic<int> HoldAt{-1};  // the call (counted from 1) that waits for a stop

  static double Error(int32_t Order, int32_t Late, int j) { return std::log10(Late) + Order / 10.0 + j / 100.0; }

  TPassStatus Pass(const TRaysAndTransitionOrderStudy& S, TPassResult& R) {
    const TCall C{RoomSetup->TransitionOrder, RoomSetup->NumberOfRays};
    int N = 0;
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      Calls.push_back(C);
      N = static_cast<int>(Calls.size());
    }
    if (N == HoldAt.load()) {
      while (!S.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return TPassStatus::psCancelled;
    }
    for (int j = 1; j <= 8; ++j) R.AverageError[j] = Error(C.Order, C.Late, j);
    R.AverageError[5] = -std::numeric_limits<double>::infinity();
    return TPassStatus::psDone;
  }
  std::vector<TCall> Taken() {
    const std::lock_guard<std::mutex> Hold(Lock);
    return Calls;
  }
};

struct TRaysFormFixture {
  testing::TFitTestRoom Room{200};
  TJobListObject Jobs;
  TStandIn Stand;
  int Prepared = 0, After = 0;
  QPointer<TTestRaysAndTransitionOrderMultipleJobsForm> Form;

  TRaysFormFixture() {
    JobList = &Jobs;
    // Jobs 1 and 2 both hear source 1 and both have a multi-point calculation and measured data.
    static_cast<TAbstractSourceObj*>(SourceList->GetItemWithThisNumber(1))->Active[2] = true;
    Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
    std::filesystem::copy_file(RoomFileNameOfKind(TFiles::MeasuredEx, 1), RoomFileNameOfKind(TFiles::MeasuredEx, 2));
    Jobs.SetMultiOn(1, true);
    Jobs.SetMultiOn(2, true);
    RoomSetup->TransitionOrder = 1;
    RoomSetup->NumberOfEarlyRays = 999;
    RoomSetup->ManualNumberOfEarlyRays = false;
  }
  ~TRaysFormFixture() {
    delete Form.data();
    JobList = nullptr;
  }

  void Open(bool StandIn) {
    testing::EnsureApplication();
    TRaysStudyHooks H{[this] { return ++Prepared > 0; }, [this] { ++After; }, {}};
    if (StandIn)
      H.Pass = [this](const TRaysAndTransitionOrderStudy& S, TPassResult& R, std::string&) { return Stand.Pass(S, R); };
    Form = new TTestRaysAndTransitionOrderMultipleJobsForm(std::move(H));
    Form->show();
  }
  void SetOrders(int Min, int Max) {
    Form->MaxTOAdvSpinEdit->setValue(Max);
    Form->MinTOAdvSpinEdit->setValue(Min);
  }
  void Check(int Row, bool On) {
    Form->JobCheckListBox->item(Row)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
  }
  bool Checked(int Row) const { return Form->JobCheckListBox->item(Row)->checkState() == Qt::Checked; }
  void Stop() {
    Form->CalculateButtonClick();
    ASSERT_FALSE(Form->CalculationInProgress());
    ASSERT_TRUE(testing::WaitFor([&] { return !Form->PassInWork(); }));
  }
  // Closing gives the set-up back as it was before the window.
  void CloseAndExpectSetupBack() {
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(RoomSetup->NumberOfRays, 200);
    EXPECT_EQ(RoomSetup->NumberOfEarlyRays, 999);
    EXPECT_EQ(RoomSetup->TransitionOrder, 1);
    EXPECT_FALSE(RoomSetup->ManualNumberOfEarlyRays);
  }
};

TEST(RaysAndTransitionOrderForm, RealPassesGiveOneLinePerOrderOverTheRayCounts) {
  TRaysFormFixture F;
  F.Open(false);
  EXPECT_EQ(F.Form->windowTitle().toStdString(),
            "Calculating average error between simulated and measured result with different transition orders and "
            "number of rays.");
  ASSERT_EQ(F.Form->JobCheckListBox->count(), 2);
  F.SetOrders(2, 4);
  F.Check(1, false);
  ASSERT_EQ(F.Form->ChartSubtitle(), "(Average error for frequency range 500 to 2000 Hz)");
  for (int32_t k = 2; k <= 4; ++k) {
    ASSERT_NE(F.Form->OrderSeries(k), nullptr);
    EXPECT_EQ(F.Form->OrderSeries(k)->name().toStdString(), "Transition order = " + std::to_string(k));
    EXPECT_EQ(F.Form->OrderSeries(k)->color(), ToQColor(GUIColors.LayerColours[k]));
    // Lines 2 wide, the points diagonal crosses in the line's colour: the centre and the corners
    // are drawn, the middle of each edge is left clear.
    EXPECT_EQ(F.Form->OrderSeries(k)->pen().width(), 2);
    const QImage Pointer = F.Form->OrderSeries(k)->lightMarker();
    ASSERT_FALSE(Pointer.isNull());
    const int n = Pointer.width() - 1, m = n / 2;
    for (QPoint Drawn :
         {QPoint(m, m), QPoint(1, 1), QPoint(n - 1, 1), QPoint(1, n - 1), QPoint(n - 1, n - 1)})
      EXPECT_EQ(Pointer.pixelColor(Drawn).rgb(), F.Form->OrderSeries(k)->color().rgb())
          << Drawn.x() << "," << Drawn.y();
    for (QPoint Clear : {QPoint(m, 0), QPoint(0, m), QPoint(n, m), QPoint(m, n)})
      EXPECT_EQ(Pointer.pixelColor(Clear).alpha(), 0) << Clear.x() << "," << Clear.y();
  }
  EXPECT_EQ(F.Form->OrderSeries(5), nullptr);

  F.Form->CalculateButtonClick();
  ASSERT_TRUE(F.Form->CalculationInProgress());
  EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Stop Calculation"));
  EXPECT_EQ(F.Form->ChartTitle(), "Error as a function of transition order and late rays");
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 6; }, 180000))
      << (F.Room.Messages->Texts().empty() ? "" : F.Room.Messages->Texts().back());
  F.Stop();
  testing::SaveShot(F.Form, "rays-and-transition-order-study.png");
  const TRaysAndTransitionOrderStudy& S = F.Form->Study();
  ASSERT_GE(S.ArrayOfJNDsFreqArr.size(), 2u);
  for (int32_t k = 2; k <= 4; ++k)
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(std::to_string(k) + " " + std::to_string(r));
      const QLineSeries* L = F.Form->OrderSeries(k);
      ASSERT_GE(L->count(), r + 1);
      EXPECT_EQ(L->at(r).x(), r);
      // The mean of the 500, 1000 and 2000 Hz errors of the pass.
      const TFreqArr& E = S.ArrayOfJNDsFreqArr[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
      double Sum = 0;
      int N = 0;
      for (int j = 4; j <= 6; ++j)
        if (std::isfinite(E[j])) {
          Sum += E[j];
          ++N;
        }
      ASSERT_GT(N, 0);
      EXPECT_DOUBLE_EQ(L->at(r).y(), Sum / N);
    }
  const auto* Axis = qobject_cast<QBarCategoryAxis*>(F.Form->TO_RaysChart_Chart->chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(Axis, nullptr);
  EXPECT_EQ(Axis->at(0), QStringLiteral("50"));
  EXPECT_EQ(Axis->at(1), QStringLiteral("100"));
  EXPECT_EQ(Axis->titleText(), QStringLiteral("Number of rays"));
  F.CloseAndExpectSetupBack();
  EXPECT_EQ(F.After, 1);
}

TEST(RaysAndTransitionOrderForm, TheBandRangeAveragesItsBandsAndNeverEndsBelowItsStart) {
  TRaysFormFixture F;
  F.Open(true);
  F.SetOrders(2, 4);
  F.Form->CalculateButtonClick();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 3; }));
  F.Stop();
  // 1000 Hz has no value: the point is the mean of 500 and 2000 Hz.
  const QLineSeries* L = F.Form->OrderSeries(3);
  ASSERT_GE(L->count(), 1);
  EXPECT_DOUBLE_EQ(L->at(0).y(), (TStandIn::Error(3, 50, 4) + TStandIn::Error(3, 50, 6)) / 2);

  F.Form->FirstFrequencyComboBox->setCurrentIndex(6);  // 4000 Hz, above the last band
  EXPECT_EQ(F.Form->LastFrequencyComboBox->currentIndex(), 6);
  EXPECT_EQ(F.Form->ChartSubtitle(), "(Error for 4000 Hz octave band)");
  ASSERT_GE(F.Form->OrderSeries(3)->count(), 1);
  EXPECT_DOUBLE_EQ(F.Form->OrderSeries(3)->at(0).y(), TStandIn::Error(3, 50, 7));
  F.Form->FirstFrequencyComboBox->setCurrentIndex(4);  // 1000 Hz alone: no value, no point
  F.Form->LastFrequencyComboBox->setCurrentIndex(4);
  EXPECT_EQ(F.Form->OrderSeries(3)->count(), 0);
  // Band changes keep the study.
  EXPECT_TRUE(FileOfKindExists(TFiles::RaysAndTransitionOrder, 0));

  // The copy is the chart on white; the window keeps its own background.
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  QApplication::clipboard()->clear();
  const QBrush Before = F.Form->TO_RaysChart_Chart->chart()->backgroundBrush();
  ASSERT_NE(Before.color(), QColor(Qt::white));
  F.Form->CopytoClipboard1->trigger();
  const QImage Clip = QApplication::clipboard()->image();
  ASSERT_FALSE(Clip.isNull());
  EXPECT_EQ(Clip.size(), F.Form->TO_RaysChart_Chart->size());
  EXPECT_EQ(Clip.pixelColor(3, 3), QColor(Qt::white));
  EXPECT_EQ(F.Form->TO_RaysChart_Chart->chart()->backgroundBrush(), Before);
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
}

// The ray counts along the bottom: side by side while they fit, upright once the longer counts
// would crowd each other, and then drawn whole (no "1000..." for 1000000).
TEST(RaysAndTransitionOrderForm, TheRayCountsAlongTheAxisAreShownWhole) {
  TRaysFormFixture F;
  F.Open(true);
  F.Form->resize(1000, 760);  // as the main window shows it on a 1600 x 1000 screen
  F.SetOrders(0, 0);
  F.Stand.HoldAt = 4;  // three ray counts, then a stop
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 3; }));
  F.Stop();
  auto* X = qobject_cast<QBarCategoryAxis*>(F.Form->TO_RaysChart_Chart->chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->categories(), (QStringList{"50", "100", "200"}));
  EXPECT_EQ(X->labelsAngle(), 0);

  // Every text of the chart whole, the given counts among them.
  const auto ExpectWhole = [&](std::vector<const char*> Counts) {
    QApplication::processEvents();
    const std::vector<QString> Texts =
        testing::VisibleSceneTexts(F.Form->TO_RaysChart_Chart->scene());
    for (const QString& T : Texts) EXPECT_FALSE(testing::IsElided(T)) << T.toStdString();
    for (const char* Count : Counts)
      EXPECT_NE(std::find(Texts.begin(), Texts.end(), QString::fromLatin1(Count)), Texts.end()) << Count;
  };
  ExpectWhole({"50", "200"});

  // Fourteen counts or so, up to 1000000 (where the last one was cut short), then all 24.
  const int Held = static_cast<int>(F.Stand.Taken().size()) + 12;
  F.Stand.HoldAt = Held;
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return static_cast<int>(F.Stand.Taken().size()) >= Held; }));
  F.Stop();
  EXPECT_GE(X->count(), 14);
  EXPECT_EQ(X->labelsAngle(), -90);
  ExpectWhole({"50", "1000000"});
  F.Stand.HoldAt = -1;
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return X->count() == 24 && !F.Form->PassInWork(); }));
  EXPECT_EQ(X->labelsAngle(), -90);
  ExpectWhole({"1000000", "2000000000"});
  testing::SaveShot(F.Form, "rays-study-all-ray-counts.png");
  F.Stop();
  F.CloseAndExpectSetupBack();
}

// Stopped inside call HoldAt: after two orders (3), before the first pass ended (1), after a
// complete row (4). The next window checks the study's jobs again and goes on where the study
// stopped, with row r always at RayCountSteps[r], until no ray count is left.
TEST(RaysAndTransitionOrderForm, AStoppedStudyIsKeptAndResumedByTheNextWindow) {
  const struct {
    int HoldAt;
    int32_t Rows, LastOrder, NextOrder, NextLate;
  } Cases[] = {{3, 1, 3, 4, 50}, {1, 0, -1, 2, 50}, {4, 1, -1, 2, 100}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.HoldAt);
    TRaysFormFixture F;
    F.Open(true);
    F.SetOrders(2, 4);
    F.Check(0, false);  // job 2 alone
    F.Stand.HoldAt = C.HoldAt;
    F.Form->CalculateButtonClick();
    ASSERT_TRUE(testing::WaitFor([&] { return static_cast<int>(F.Stand.Taken().size()) == C.HoldAt; }));
    F.Stop();
    F.CloseAndExpectSetupBack();

    TRayTestDataRec R;
    std::vector<TRayTestRow> Rows;
    std::string Error;
    ASSERT_TRUE(ReadRayTestFile(RoomFileNameOfKind(TFiles::RaysAndTransitionOrder, 0), R, Rows, Error)) << Error;
    EXPECT_EQ(R.firstOctave, 4);
    EXPECT_EQ(R.lastOctave, 6);
    EXPECT_EQ(R.MinTransitionOrder, 2);
    EXPECT_EQ(R.MaxTransitionOrder, 4);
    EXPECT_EQ(R.NumberOfRaysPoints, C.Rows);
    EXPECT_EQ(R.LastTOOrderLasTRayCount, C.LastOrder);
    EXPECT_EQ(R.NumberOfJobsInList, 1);
    EXPECT_EQ(R.ListOfJobs[0], 2);
    EXPECT_EQ(R.TestOption, 0);
    if (C.Rows > 0) {
      EXPECT_DOUBLE_EQ(Rows[0][2][4], TStandIn::Error(2, 50, 4));
    }

    F.Stand.HoldAt = -1;
    F.Open(true);
    EXPECT_FALSE(F.Checked(0));
    EXPECT_TRUE(F.Checked(1));
    EXPECT_EQ(F.Form->MaxTOAdvSpinEdit->value(), 4);
    EXPECT_EQ(F.Form->OrderSeries(2)->count(), C.Rows);
    const std::size_t Before = F.Stand.Taken().size();
    F.Form->CalculateButtonClick();
    ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork() && F.Form->StatusPanels[0]->text() == "Calculation ended"; }));
    const std::vector<TStandIn::TCall> Calls = F.Stand.Taken();
    ASSERT_GT(Calls.size(), Before);
    EXPECT_EQ(Calls[Before].Order, C.NextOrder);
    EXPECT_EQ(Calls[Before].Late, C.NextLate);
    // After the 24th ray count no pass starts.
    EXPECT_EQ(Calls.back().Late, 2000000000);
    EXPECT_EQ(Calls.back().Order, 4);
    const std::size_t Done = static_cast<std::size_t>(C.HoldAt - 1);
    EXPECT_EQ(Calls.size() - Before + Done, 72u);
    for (int32_t k = 2; k <= 4; ++k) EXPECT_EQ(F.Form->OrderSeries(k)->count(), 24);
    const TRaysAndTransitionOrderStudy& S = F.Form->Study();
    ASSERT_EQ(S.ArrayOfJNDsFreqArr.size(), 24u);
    for (std::size_t r = 0; r < 24; ++r)
      EXPECT_DOUBLE_EQ(S.ArrayOfJNDsFreqArr[r][3][4], TStandIn::Error(3, RayCountSteps[r], 4)) << r;
    EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Stop Calculation"));
    F.Stop();
  }
}

TEST(RaysAndTransitionOrderForm, ChangingTheOrderRangeErasesTheStudyAndTheRays) {
  TRaysFormFixture F;
  F.Open(true);
  F.SetOrders(2, 4);
  F.Stand.HoldAt = 2;
  F.Form->CalculateButtonClick();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Stand.Taken().size() == 2; }));
  F.Stop();
  ASSERT_TRUE(FileOfKindExists(TFiles::RaysAndTransitionOrder, 0));
  std::ofstream(RoomFileNameOfKind(TFiles::His, 1)) << "rays";
  F.Form->MaxTOAdvSpinEdit->setValue(3);
  EXPECT_FALSE(FileOfKindExists(TFiles::RaysAndTransitionOrder, 0));
  EXPECT_FALSE(FileOfKindExists(TFiles::His, 1));
  EXPECT_EQ(F.Form->OrderSeries(2)->count(), 0);
  EXPECT_EQ(F.Form->OrderSeries(4), nullptr);
  // The minimum pulls the maximum along.
  F.Form->MinTOAdvSpinEdit->setValue(6);
  EXPECT_EQ(F.Form->MaxTOAdvSpinEdit->value(), 6);
  // Closing while a pass runs asks first.
  F.Stand.HoldAt = 3;
  F.Form->CalculateButtonClick();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Stand.Taken().size() == 3; }));
  F.Room.Messages->Answers = {mrNo};
  EXPECT_FALSE(F.Form->close());
  EXPECT_EQ(F.Room.Messages->Texts().back(), "Cancel ray tracing");
  F.Room.Messages->Answers = {mrYes};
  F.Form->close();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form.isNull(); }));
  EXPECT_EQ(F.After, 1);
  EXPECT_EQ(RoomSetup->TransitionOrder, 1);
}

// The test option as the user clicks it: the late-ray field shows for the fixed-late-rays option only
// and names the chart; the settings are locked while the study runs and given back when it stops.
TEST(RaysAndTransitionOrderForm, TheTestOptionShowsTheLateRaysAndRunsLockTheSettings) {
  TRaysFormFixture F;
  F.Open(true);
  QSpinBox* Late = F.Form->LateRaysAdvSpinEdit;
  EXPECT_FALSE(Late->isVisible());
  EXPECT_FALSE(F.Form->LateRaysLabel->isVisible());
  EXPECT_EQ(Late->minimum(), 10);
  EXPECT_EQ(Late->singleStep(), 5);
  const auto Click = [](QRadioButton* R) { QTest::mouseClick(R, Qt::LeftButton, {}, QPoint(6, R->height() / 2)); };
  const auto Title = [&F] { return F.Form->TO_RaysChart_Chart->chart()->title(); };
  Click(F.Form->TestOptionRadios[1]);
  EXPECT_TRUE(Late->isVisible());
  EXPECT_TRUE(F.Form->LateRaysLabel->isVisible());
  EXPECT_TRUE(Title().contains(QStringLiteral("number early of rays."))) << Title().toStdString();
  Click(F.Form->TestOptionRadios[0]);
  EXPECT_FALSE(Late->isVisible());
  EXPECT_TRUE(Title().contains(QStringLiteral("number late of rays."))) << Title().toStdString();

  F.SetOrders(2, 2);
  F.Stand.HoldAt = 1;
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return F.Stand.Taken().size() == 1; }));
  EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Stop Calculation"));
  for (QWidget* W : std::initializer_list<QWidget*>{F.Form->MinTOAdvSpinEdit, F.Form->MaxTOAdvSpinEdit,
                                                    F.Form->JobCheckListBox, F.Form->TestOptionRadioGroup, Late})
    EXPECT_FALSE(W->isEnabled()) << W->metaObject()->className();
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork(); }));
  EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Start Calculation"));
  EXPECT_EQ(F.Form->StatusPanels[0]->text(), QStringLiteral("Ready for user input...."));
  for (QWidget* W : std::initializer_list<QWidget*>{F.Form->MinTOAdvSpinEdit, F.Form->MaxTOAdvSpinEdit,
                                                    F.Form->JobCheckListBox, F.Form->TestOptionRadioGroup, Late})
    EXPECT_TRUE(W->isEnabled()) << W->metaObject()->className();
}

// While a pass traces the rays that are missing, the status bar counts them against the total,
// names the job and the time left, and the progress bar follows.
TEST(RaysAndTransitionOrderForm, TheStatusBarFollowsTheTracingOfTheMissingRays) {
  TRaysFormFixture F;
  F.Open(false);
  // Fixed late rays, enough to be traced for a while.
  QTest::mouseClick(F.Form->TestOptionRadios[1], Qt::LeftButton, {}, QPoint(6, F.Form->TestOptionRadios[1]->height() / 2));
  ASSERT_TRUE(F.Form->LateRaysAdvSpinEdit->isVisible());
  F.Form->LateRaysAdvSpinEdit->setValue(4000000);
  F.Check(0, false);
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(F.Form->CalculationInProgress());
  const auto Panel = [&](int p) { return F.Form->StatusPanels[static_cast<std::size_t>(p)]->text(); };
  ASSERT_TRUE(testing::WaitFor([&] { return Panel(1).startsWith(QStringLiteral("Tracing rays: ")); }));
  EXPECT_EQ(Panel(0), QStringLiteral("Receiver independent ray tracing"));
  EXPECT_TRUE(Panel(1).endsWith(QStringLiteral(" of 4000000"))) << Panel(1).toStdString();
  EXPECT_EQ(Panel(2), QStringLiteral("Job: 2"));
  EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("Remaining time (h:m:s): "))) << Panel(3).toStdString();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->ProgressBar->value() > 0; }));
  EXPECT_LT(F.Form->ProgressBar->value(), 100);
  F.Stop();
  EXPECT_EQ(Panel(0), QStringLiteral("Ready for user input...."));
}

}  // namespace
}  // namespace telvo
