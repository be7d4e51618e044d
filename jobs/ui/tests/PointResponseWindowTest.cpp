// The point-response window on a computed single-point job of a traced shoebox: which pages it
// shows, the parameter bars stepping round, the decay page's modes, bands, intensity cursor,
// hedgehog and zoomed estimate, the path view beside the chart and on its own page with image
// sources where the mirror images of the source lie, the stepping through all paths, and the
// closing when the job's files are erased. With TELVO_SHOTS set, the decay page and the
// path view are saved there as pictures.

#include "jobs/ui/PointResponseWindow.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMenuBar>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "calc/trace/SourceTracing.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/PointResultFiles.h"
#include "jobs/point/PointResponse.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "jobs/ui/ReflectionPathView.h"
#include "jobs/ui/tests/ComputedJob.h"
#include "core/ui/tests/SaveShot.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/ui/ParametersMemo.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

using testing::SaveShot;

// The source mirrored in the six walls of the 6 x 5 x 3 m box, in the calculation's coordinates.
std::vector<TPt3D> FirstOrderImages(const TPt3D& UserSource) {
  const TPt3D S = testing::TTraceTestRoom::Internal(UserSource);
  const TPt3D Lo = testing::TTraceTestRoom::Internal({0, 0, 0}), Hi = testing::TTraceTestRoom::Internal({6, 5, 3});
  return {{2 * Lo.x - S.x, S.y, S.z}, {2 * Hi.x - S.x, S.y, S.z}, {S.x, 2 * Lo.y - S.y, S.z},
          {S.x, 2 * Hi.y - S.y, S.z}, {S.x, S.y, 2 * Lo.z - S.z}, {S.x, S.y, 2 * Hi.z - S.z}};
}

TEST(PointResponseWindow, ParametersThatCouldNotBeDerivedAreSaidAboveEveryPage) {
  testing::EnsureApplication();
  testing::TComputedJob Room(40);  // far too short for a decay
  QPointer<TPointRespForm> W = new TPointRespForm();
  W->resize(1200, 600);
  W->LoadPointResponseData(1);
  W->show();
  const std::string Warning = W->ParametersMemo->Notebook.ErrorString();
  EXPECT_NE(Warning.find("could not be derived: "), std::string::npos) << Warning;
  EXPECT_EQ(W->WarningLine->text().toStdString(), Warning);
  for (const int p : {TPointRespForm::pgParameterChart, TPointRespForm::pgDecayCurves}) {
    W->SetPage(p);
    EXPECT_TRUE(W->WarningLine->isVisible()) << p;
  }
  EXPECT_FALSE(W->WarningLine->toolTip().isEmpty());
  // The printed document is named after the caption without the warning.
  QString Document;
  W->PrintDialog = [&](QWidget*, const QString& Title) -> std::unique_ptr<QPagedPaintDevice> {
    Document = Title;
    return nullptr;
  };
  EXPECT_FALSE(W->WMPrintForm());
  EXPECT_EQ(Document, "Single Point response - job 1");
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A response length half a bin over whole bins: 301 ms at 2 ms ends at bin 150 (the even one),
// and the window reads the energy file the response wrote with that many bins.
TEST(PointResponseWindow, DecayCurvesOfAResponseHalfABinOverWholeBinsLoad) {
  testing::EnsureApplication();
  testing::TComputedJob Room(301, 2);
  const auto Size = std::filesystem::file_size(RoomFileNameOfKind(TFiles::Ene, 1));
  EXPECT_EQ(Size, static_cast<std::uintmax_t>(EnergyHeaderSize + 151 * EnergyBinSize));
  QPointer<TPointRespForm> W = new TPointRespForm();
  W->resize(1200, 600);
  W->LoadPointResponseData(1);
  W->show();
  W->SetPage(TPointRespForm::pgDecayCurves);
  EXPECT_TRUE(Room.Messages->Texts().empty()) << ::testing::PrintToString(Room.Messages->Texts());
  ASSERT_FALSE(W->DecayCurves.Series.empty());
  EXPECT_FALSE(W->DecayCurves.Series.front().Points.empty());
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PointResponseWindow, StepsThroughTheBuiltPagesOfAComputedJob) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  QPointer<TPointRespForm> W = new TPointRespForm();
  W->resize(1200, 600);
  W->LoadPointResponseData(1);
  W->show();
  EXPECT_EQ(W->windowTitle().toStdString().rfind("Single Point response - job 1", 0), 0u);
  EXPECT_EQ(W->WarningLine->isVisibleTo(W),
            !W->ParametersMemo->Notebook.ErrorString().empty());
  EXPECT_EQ(W->LengthDecayReduceModTable, LengthDecayReduceModTableFor(RoomSetup->ImpulseResponseResolution));

  // Pages: the built ones are enabled; a job without binaural response has no BRIR tab.
  for (const int p : {TPointRespForm::pgParameterChart, TPointRespForm::pgPointParameters,
                      TPointRespForm::pgDecayCurves, TPointRespForm::pgReflectionPaths})
    EXPECT_TRUE(W->PageShown(p) && W->PageEnabled(p)) << p;
  EXPECT_FALSE(W->PageShown(TPointRespForm::pgBRIR));
  EXPECT_TRUE(W->PageShown(TPointRespForm::pgReflectogram));  // the job has early reflections
  EXPECT_TRUE(W->PageEnabled(TPointRespForm::pgReflectogram));
  EXPECT_TRUE(W->PageShown(TPointRespForm::pgDDC));

  // The arrow keys on the tab bar step over the hidden pages, both ways.
  {
    QTabBar* Bar = W->PageControl1->tabBar();
    W->SetPage(TPointRespForm::pgParameterChart);
    for (const Qt::Key Key : {Qt::Key_Right, Qt::Key_Left})
      for (int k = 0; k < TPointRespForm::PageCount; ++k) {
        QTest::keyClick(Bar, Key);
        EXPECT_TRUE(W->PageShown(W->PageControl1->currentIndex())) << W->PageControl1->currentIndex();
      }
    EXPECT_EQ(W->PageControl1->currentIndex(), TPointRespForm::pgParameterChart);
  }
  // Parameter bars: one series of eight bands, stepping round the view parameters.
  W->SetPage(TPointRespForm::pgParameterChart);
  EXPECT_EQ(W->menuBar()->actions().at(0)->text(), "Parameter curves");
  ASSERT_EQ(W->ParametersChart->SeriesCount(), 1);
  EXPECT_EQ(W->ParametersChart->Series(0).Values.size(), 8u);
  const QString First = W->ParametersChart->LeftAxisTitle;
  const size_t Count = W->ParametersMemo->Notebook.View().ViewRoomAcouParameterArray.size();
  ASSERT_GT(Count, 1u);
  W->NextParameter();
  EXPECT_NE(W->ParametersChart->LeftAxisTitle, First);
  for (size_t k = 1; k < Count; ++k) W->NextParameter();
  EXPECT_EQ(W->CurrentGraphParam, 0);
  EXPECT_EQ(W->ParametersChart->LeftAxisTitle, First);
  W->PreviousParameter();
  EXPECT_EQ(W->CurrentGraphParam, static_cast<int32_t>(Count) - 1);

  W->SetPage(TPointRespForm::pgPointParameters);
  EXPECT_EQ(W->menuBar()->actions().at(0)->text(), "Energy_Parameters");
  EXPECT_FALSE(W->ParametersMemo->toPlainText().isEmpty());

  // Decay curves: all bands, then one band, stepping over the two sums.
  W->SetPage(TPointRespForm::pgDecayCurves);
  QChart* Chart = W->DecayCurvesChart->chart();
  EXPECT_EQ(Chart->series().size(), 8);
  EXPECT_EQ(W->DecayTitle(), "Decay curves");
  W->ToggleDecayCurves();
  ASSERT_EQ(Chart->series().size(), 5);
  EXPECT_TRUE(W->DecayTitle().startsWith("Decay curves at 1000 Hz"));
  for (const auto& [Band, Title] : {std::pair{6, "Decay curves at 2000 Hz"}, {7, "Decay curves at 4000 Hz"},
                                    {8, "Decay curves at 8000 Hz"}, {9, "Decay curves (Linear weighted)"},
                                    {10, "Decay curves (A-weighted)"}, {1, "Decay curves at 63 Hz"}}) {
    W->NextFrequencyBand();
    EXPECT_EQ(W->CurrentDecayCurveBand, Band);
    EXPECT_TRUE(W->DecayTitle().startsWith(Title)) << W->DecayTitle().toStdString();
  }
  W->PreviousFrequencyBand();
  EXPECT_EQ(W->CurrentDecayCurveBand, 10);
  while (W->CurrentDecayCurveBand != 5) W->NextFrequencyBand();

  // The path view beside the chart, with the intensity cursor and the hedgehog.
  W->SharedDecayCurvesDisplayClick();
  EXPECT_TRUE(W->Toggle3DGeometryItem->isChecked());
  EXPECT_EQ(W->_3DReflectionPaths->parentWidget(), W->DecayCurvesChart->parentWidget());
  EXPECT_EQ(Chart->series().size(), 6);  // the five curves and the "I cursor"
  EXPECT_EQ(Chart->axes().size(), 2);
  EXPECT_TRUE(W->_3DReflectionPaths->PointerVectorIsOn());
  EXPECT_FALSE(W->_3DReflectionPaths->HedgeHog().empty());
  ASSERT_FALSE(W->IntensityNorm.empty());
  const int32_t Was = W->CurrentIntensityIndex;
  W->SelectNextIntensityPeak();
  EXPECT_GT(W->CurrentIntensityIndex, Was);
  W->SelectFirstIntensityPeak();
  EXPECT_EQ(W->CurrentIntensityIndex, W->FirstValidIntensityIndex);
  // A click on the intensity curve, without a drag, moves the cursor there and zooms nothing.
  W->PeakDetectionItem->trigger();  // no snapping to peaks
  QApplication::processEvents();
  auto* Intensity = static_cast<QXYSeries*>(Chart->series().at(3));
  auto* AxisX = static_cast<QValueAxis*>(Chart->axes(Qt::Horizontal).first());
  auto* AxisY = static_cast<QValueAxis*>(Chart->axes(Qt::Vertical).first());
  int Pick = -1;
  for (int i = W->FirstValidIntensityIndex + 10; i < Intensity->count() && Pick < 0; ++i) {
    const QPointF P = Intensity->at(i);
    if (W->IntensityNorm[static_cast<size_t>(i)] > 1e-6 && P.y() > AxisY->min() + 5 &&
        P.y() < AxisY->max() - 5 && P.x() < AxisX->max())
      Pick = i;
  }
  ASSERT_GE(Pick, 0);
  const double Left = AxisX->min(), Right = AxisX->max();
  const QPoint At = W->DecayCurvesChart->mapFromScene(Chart->mapToPosition(Intensity->at(Pick), Intensity));
  QTest::mouseClick(W->DecayCurvesChart->viewport(), Qt::LeftButton, {}, At);
  EXPECT_NEAR(W->CurrentIntensityIndex, Pick, 2);
  EXPECT_EQ(AxisX->min(), Left);
  EXPECT_EQ(AxisX->max(), Right);
  W->PeakDetectionItem->trigger();

  // A zoom gives the decay-time estimate of the zoomed part; undoing it takes the line away.
  const TDecayCurves& D = W->DecayCurves;
  W->DecayZoom(0.005, 0.15, D.LeftMin, D.LeftMax - 3);
  EXPECT_TRUE(W->DecayTitle().contains("Zoomed decay T(")) << W->DecayTitle().toStdString();
  W->DecayUndoZoom();
  EXPECT_FALSE(W->DecayTitle().contains("Zoomed decay"));
  QApplication::processEvents();
  SaveShot(W, "decay-page.png");

  // Coarser blocks, then the full resolution again.
  W->DecreaseResolution();
  EXPECT_EQ(W->DecayReduceIndex, 1);
  EXPECT_EQ(W->DecayCurveTypeInDisplay, TDecayCurveTypeInDisplay::dctSelectedFreq);
  EXPECT_TRUE(W->Toggle3DGeometryItem->isChecked());
  W->IncreaseResolution();
  EXPECT_EQ(W->DecayReduceIndex, 0);

  // The path page takes the view back and shows every image-source path, each image source
  // where the mirror images of its source lie.
  W->SetPage(TPointRespForm::pgReflectionPaths);
  EXPECT_EQ(W->menuBar()->actions().at(0)->text(), "3D Reflection Paths");
  T_3DReflectionPaths* V = W->_3DReflectionPaths;
  EXPECT_NE(V->parentWidget(), W->DecayCurvesChart->parentWidget());
  EXPECT_EQ(V->ReflectionMode(), TReflectionMode::rmAllReflections);
  const int32_t Reflections = W->EarlyReflsForTeeChartDisplay.EarlyReflsList.Count();
  ASSERT_GT(Reflections, 2);
  EXPECT_EQ(V->GetCurrentSelectedRefl(), Reflections - 1);
  // The diffraction lines shown with all paths are hidden by the first step back.
  EXPECT_FALSE(V->OperateOnePathBack(true));
  int Checked = 0;
  std::vector<int32_t> Seen;
  do {
    Seen.push_back(V->GetCurrentSelectedRefl());
    const T_IMS& P = V->Path.IMS;
    const TPt3D UserSource = V->Path.CurrentSource == 1 ? TPt3D(1.5, 2.2, 1.4) : TPt3D(4.1, 1.1, 2.2);
    if (P.IMS_Order == 0) {
      EXPECT_LT(Distance(P.Pt, testing::TTraceTestRoom::Internal(UserSource)), 1e-3);
      ++Checked;
    } else if (P.IMS_Order == 1) {
      double Nearest = 1e9;
      for (const TPt3D& I : FirstOrderImages(UserSource)) Nearest = std::min(Nearest, Distance(P.Pt, I));
      EXPECT_LT(Nearest, 1e-3) << "reflection " << P.IdNo;
      ++Checked;
    }
  } while (V->OperateOnePathBack(true) && Seen.size() < 1000);
  EXPECT_EQ(Seen.back(), 0);
  EXPECT_GE(Checked, 3);
  EXPECT_EQ(Room.Messages->Signals.back().Text, "Origin of path reached!");
  // Forward to the end: past the last path the diffraction lines come first, then the end.
  while (V->OperateOnePathForward(true)) {
  }
  EXPECT_EQ(V->GetCurrentSelectedRefl(), Reflections - 1);
  EXPECT_TRUE(V->Stepper.ShowDiffraction);
  EXPECT_FALSE(V->OperateOnePathForward(true));
  EXPECT_EQ(Room.Messages->Signals.back().Text, "End of path reached!");
  W->SetPage(TPointRespForm::pgReflectionPaths);
  QApplication::processEvents();
  (void)V->grab();  // draws, and so fills the path box
  ASSERT_FALSE(V->PathBox.empty());
  EXPECT_EQ(V->PathBox[0].first, "Source:");
  EXPECT_EQ(V->PathBox[1].second, "*Receiver*");
  // "Toggle Interior/Exterior" steps through the four drawing modes and back.
  QAction* Toggle = nullptr;
  for (QAction* A : W->findChildren<QAction*>())
    if (A->text() == "Toggle Interior/Exterior") Toggle = A;
  ASSERT_NE(Toggle, nullptr);
  EXPECT_TRUE(V->ShowInterior && V->ShowExterior);
  for (const auto& [Interior, Exterior] :
       std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}, {true, true}}) {
    Toggle->trigger();
    EXPECT_EQ(V->ShowInterior, Interior);
    EXPECT_EQ(V->ShowExterior, Exterior);
  }
  // The picture: the first few paths, the whole room in sight.
  while (V->GetCurrentSelectedRefl() > 6) V->OperateOnePathBack(true);
  V->OperateOnePathForward(false);
  V->OperateOnePathForward(false);
  for (int k = 0; k < 3; ++k) V->ChangeView(TViewOperation::cvZoomOut, V->width() / 2, V->height() / 2);
  V->Repaint();
  SaveShot(V, "path-view.png");

  // Erasing another job's files leaves the window open; its own closes it.
  W->JobFilesErased(2);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(W.isNull());
  W->JobFilesErased(1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
}

// The page menus' keys reach the page shown: the same letter means "Small steps" on the path
// page and "Toggle scale type" on the decay page, and a key of another page's menu does nothing.
TEST(PointResponseWindow, KeysReachTheCommandsOfThePageShown) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  QPointer<TPointRespForm> W = new TPointRespForm();
  W->resize(1200, 600);
  W->LoadPointResponseData(1);
  W->show();
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  const int32_t Param = W->CurrentGraphParam;
  QTest::keyClick(W, Qt::Key_Right);
  EXPECT_NE(W->CurrentGraphParam, Param);
  W->SetPage(TPointRespForm::pgReflectionPaths);
  const bool Small = W->SmallStepsItem->isChecked(), Images = W->ShowImageSourcesItem->isChecked();
  QTest::keyClick(W, Qt::Key_S);
  EXPECT_NE(W->SmallStepsItem->isChecked(), Small);
  QTest::keyClick(W, Qt::Key_S, Qt::ShiftModifier);
  EXPECT_NE(W->ShowImageSourcesItem->isChecked(), Images);
  // "Show hedgehog" (H) belongs to the decay page.
  const bool Hedgehog = W->ShowHedgehogItem->isChecked();
  QTest::keyClick(W, Qt::Key_H);
  EXPECT_EQ(W->ShowHedgehogItem->isChecked(), Hedgehog);
  W->SetPage(TPointRespForm::pgDecayCurves);
  QTest::keyClick(W, Qt::Key_H);
  EXPECT_NE(W->ShowHedgehogItem->isChecked(), Hedgehog);
  const bool SmallNow = W->SmallStepsItem->isChecked();
  QTest::keyClick(W, Qt::Key_S);
  EXPECT_EQ(W->SmallStepsItem->isChecked(), SmallNow);
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PointResponseWindow, AJobWithoutResultFilesShowsEmptyPages) {
  testing::EnsureApplication();
  testing::TRunRoom Room;
  auto W = std::make_unique<TPointRespForm>();
  W->setAttribute(Qt::WA_DeleteOnClose, false);
  W->LoadPointResponseData(2);
  EXPECT_EQ(W->DecayCurvesChart->chart()->series().size(), 0);
  EXPECT_FALSE(W->PageShown(TPointRespForm::pgReflectogram));
  EXPECT_TRUE(W->PageShown(TPointRespForm::pgReflectionPaths));
  W->SetPage(TPointRespForm::pgReflectionPaths);
  EXPECT_FALSE(W->_3DReflectionPaths->OperateOnePathForward(false));
  ASSERT_EQ(W->ParametersChart->SeriesCount(), 1);
  for (const double v : W->ParametersChart->Series(0).Values) EXPECT_TRUE(IsNullChartValue(v));

  // With 0.3 ms blocks the fixed time scales cannot be used while a vector is shown.
  T_3DReflectionPaths* V = W->_3DReflectionPaths;
  V->SetIntensityResolutionAndMaxTime(0.0003f, 0.3f);
  V->ShowPointerVector({1, 0, 0}, 0.01f);
  V->IncIntensityTimeScale();
  EXPECT_EQ(V->IntensityTimeScale(), TIntensityTimeScale::itsMusic);
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_EQ(Room.Messages->Texts().back().rfind("Can't select time scales Music, Speech and Studio", 0), 0u);
}

}  // namespace
}  // namespace telvo
