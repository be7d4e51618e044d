// The further pages of the point-response window on a computed single-point job, stepped through
// with their menu commands: the reflectogram with its roses and band bars, the decay roses, the
// reflection density, Dietsch and diffusivity pages, the spectra, the binaural response; the
// text exports and the printing of chosen pages to a PDF file. With TELVO_SHOTS set,
// the reflectogram, decay-rose, diffusivity and binaural pages are saved there as pictures.

#include "jobs/ui/PointResponseWindow.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/PolarRoseChart.h"
#include "core/ui/tests/PictureProposal.h"
#include "core/ui/tests/TextRecorder.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/WaveMatrix.h"
#include "jobs/ui/ReflectionPathView.h"
#include "jobs/ui/VolumeBars.h"
#include "jobs/ui/tests/ComputedJob.h"
#include "core/ui/tests/SaveShot.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/ui/StringGridForm.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

using testing::SaveShot;

std::unique_ptr<TPointRespForm> OpenJob(int32_t Job = 1) {
  auto W = std::make_unique<TPointRespForm>();
  W->setAttribute(Qt::WA_DeleteOnClose, false);
  W->resize(1300, 700);
  W->LoadPointResponseData(Job);
  W->show();
  return W;
}

QAction* Item(TPointRespForm& W, int Page, const QString& Text) {
  for (QAction* A : W.PageMenus[static_cast<size_t>(Page)]->actions())
    if (A->text() == Text) return A;
  ADD_FAILURE() << "no item " << Text.toStdString();
  return nullptr;
}

void WriteFile(const std::string& Name, const std::function<void(TStream&)>& Write) {
  TMemoryStream S;
  Write(S);
  std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(S.Bytes().data()),
                                              static_cast<std::streamsize>(S.Bytes().size()));
}

void CutFile(const std::string& Name, std::uintmax_t Size) { std::filesystem::resize_file(Name, Size); }

TEST(PointResponsePages, ReflectogramBarsRosesAndSelection) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  auto W = OpenJob();
  W->SetPage(TPointRespForm::pgReflectogram);
  EXPECT_EQ(W->menuBar()->actions().at(0)->text(), "Reflectogram");
  const TEarlyReflsList& L = W->EarlyReflsForTeeChartDisplay.EarlyReflsList;
  ASSERT_GT(L.Count(), 3);
  std::vector<TVolumeBars::TBar>& Bars = W->ReflectogramSeries->Bars;
  ASSERT_EQ(Bars.size(), static_cast<size_t>(L.Count()) + 1);
  EXPECT_EQ(Bars.back().y, -990);
  EXPECT_NEAR(W->ReflAxisY->max(), L.MaxStrength[5], 1e-4);
  EXPECT_NEAR(W->ReflAxisY->min(), L.MaxStrength[5] - 60, 1e-4);
  EXPECT_NEAR(Bars[0].x, 0, 1e-9);  // relative to the first arrival
  // The path view stands beside the reflectogram.
  EXPECT_EQ(W->_3DReflectionPaths->parentWidget(), W->ReflectogramPanel->parentWidget());
  EXPECT_EQ(W->AzimuthChart->Series(0).Points.size(), 3 * W->EarlyReflsForTeeChartDisplay.EarlyReflsInDisplayList.size());

  // "Relative Time Axis" twice gives back every bar and the axis.
  std::vector<double> Xs;
  for (const auto& B : Bars) Xs.push_back(B.x);
  const double Min = W->ReflAxisX->min(), Max = W->ReflAxisX->max();
  QAction* Relative = Item(*W, TPointRespForm::pgReflectogram, "Relative Time Axis");
  Relative->trigger();
  EXPECT_EQ(WrappedAxisTitle(W->ReflAxisX), "Time (seconds)");
  EXPECT_NEAR(Bars[0].x, L.FirstTime, 1e-7);
  Relative->trigger();
  EXPECT_EQ(WrappedAxisTitle(W->ReflAxisX), "Time (seconds rel. direct sound)");
  for (size_t i = 0; i < Bars.size(); ++i) EXPECT_NEAR(Bars[i].x, Xs[i], 1e-12) << i;
  EXPECT_NEAR(W->ReflAxisX->min(), Min, 1e-12);
  EXPECT_NEAR(W->ReflAxisX->max(), Max, 1e-12);

  // A click on a bar selects it: its description, the band bars within 20 dB of the strongest
  // band, the red rose markers on its spike.
  const std::vector<int32_t> Shown = W->EarlyReflsForTeeChartDisplay.EarlyReflsInDisplayList;
  ASSERT_GE(Shown.size(), 2u);
  const int32_t Pick = Shown[1];
  W->ReflectogramBarClick(Pick);
  EXPECT_EQ(W->EarlyReflsForTeeChartDisplay.SelectedRefl, Pick);
  EXPECT_TRUE(W->ReflectogramSubTitle().contains("Arrival time:")) << W->ReflectogramSubTitle().toStdString();
  // At the window's opening size the reflectogram beside the path view is narrow: the four lines
  // of the description are broken at blanks, none of them cut.
  {
    const QSize Was = W->size();
    W->resize(904, 457);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    QString Shown;
    for (QGraphicsItem* I : W->ReflectogramChart->scene()->items())
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->toPlainText().contains("Arrival"))
        Shown = T->toPlainText().replace(QChar(0x00A0), u' ');
    for (const QString& Line : W->ReflectogramSubTitle().split(u'\n'))
      for (const QString& Word : Line.split(u' ', Qt::SkipEmptyParts))
        EXPECT_TRUE(Shown.contains(Word)) << Word.toStdString() << " in " << Shown.toStdString();
    EXPECT_FALSE(Shown.contains(QChar(0x2026)) || Shown.contains("...")) << Shown.toStdString();
    // The time axis' title is broken too, not cut.
    for (QGraphicsItem* I : W->ReflectogramChart->scene()->items())
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->toPlainText().startsWith("Time")) {
        const QString Title = T->toPlainText().replace(QChar(0x00A0), u' ').simplified();
        EXPECT_EQ(Title, "Time (seconds rel. direct sound)");
      }
    SaveShot(W->PageControl1->currentWidget(), "reflectogram-small.png");
    W->resize(Was);
    QApplication::processEvents();
  }
  EXPECT_TRUE(W->ReflectionModeItems[1]->isChecked());
  const auto [Low, High] = W->FrequencyChart->AxisRange();
  EXPECT_GE(Low, High - 20 - 1e-9);
  // The point marker on the selected bar; the highlight bar too while the bars have one colour.
  EXPECT_EQ(W->ReflectogramPointSeries->at(0), QPointF(Bars[static_cast<size_t>(Pick)].x, Bars[static_cast<size_t>(Pick)].y));
  if (W->_3DReflectionPaths->ReflectogramColorMode() == TReflectogramColorMode::rcmNone)
    EXPECT_EQ(Bars.back().x, Bars[static_cast<size_t>(Pick)].x);
  else
    EXPECT_EQ(Bars.back().y, -990);
  const int k = W->EarlyReflsForTeeChartDisplay.SelectedReflInDisplay;
  for (TPolarRoseChart* R : {W->AzimuthChart, W->ElevationChart}) {
    ASSERT_EQ(R->Series(1).Points.size(), 1u);
    EXPECT_EQ(R->Series(1).Points[0].Angle, R->Series(0).Points[static_cast<size_t>(3 * k + 1)].Angle);
  }
  Item(*W, TPointRespForm::pgReflectogram, "Previous Reflection Time")->trigger();
  EXPECT_EQ(W->EarlyReflsForTeeChartDisplay.SelectedRefl, Shown[0]);
  // The next band: every bar takes its level there.
  Item(*W, TPointRespForm::pgReflectogram, "Next frequency Band")->trigger();
  EXPECT_EQ(W->CurrentReflGramBand, 6);
  for (int32_t i = 0; i < L.Count(); ++i) EXPECT_EQ(Bars[static_cast<size_t>(i)].y, L.Item(i).Refl.Strength[6]);
  W->BandBarClick(4);
  EXPECT_EQ(W->CurrentReflGramBand, 5);
  QApplication::processEvents();
  SaveShot(W->PageControl1->currentWidget(), "reflectogram-page.png");

  // A time range without reflections empties the roses.
  W->ReflectogramZoom(10, 11, W->ReflAxisY->min(), W->ReflAxisY->max());
  EXPECT_TRUE(W->AzimuthChart->Series(0).Points.empty());
  EXPECT_TRUE(W->ElevationChart->Series(1).Points.empty());
  W->ReflectogramUndoZoom();
  EXPECT_FALSE(W->AzimuthChart->Series(0).Points.empty());
  // The path view can be put away and back.
  W->ToggleReflectogram3DGeometry();
  EXPECT_NE(W->_3DReflectionPaths->parentWidget(), W->ReflectogramPanel->parentWidget());
  Item(*W, TPointRespForm::pgReflectogram, "Show all reflections in 3D")->trigger();
  EXPECT_EQ(W->_3DReflectionPaths->parentWidget(), W->ReflectogramPanel->parentWidget());
  EXPECT_EQ(W->_3DReflectionPaths->ReflectionMode(), TReflectionMode::rmAllReflections);

  // One reflection: two bars, three rose points and the marker.
  TEarlyReflsList One;
  TFullEarlyReflDataWithSourceAndDiffData R = L.GetRefl(0);
  for (int b = 1; b <= 8; ++b) R.Refl.Strength[b] = std::pow(10.0f, R.Refl.Strength[b] / 10);
  One.AddRefl(R);
  One.WriteToFile(RoomFileNameOfKind(TFiles::Ely, 1));
  auto V = OpenJob();
  EXPECT_TRUE(V->PageShown(TPointRespForm::pgReflectogram));
  EXPECT_EQ(V->ReflectogramSeries->Bars.size(), 2u);
  EXPECT_EQ(V->AzimuthChart->Series(0).Points.size(), 3u);
  EXPECT_EQ(V->AzimuthChart->Series(1).Points.size(), 1u);
  EXPECT_EQ(V->ElevationChart->Series(0).Points.size(), 3u);
}

TEST(PointResponsePages, DecayRosesByBandWithSmoothingAndLegend) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  auto W = OpenJob();
  ASSERT_TRUE(W->PageShown(TPointRespForm::pgDecayRoses));
  W->SetPage(TPointRespForm::pgDecayRoses);
  EXPECT_EQ(W->menuBar()->actions().at(0)->text(), "Decay Roses");
  ASSERT_EQ(W->DecayAzimuthChart->SeriesCount(), 7);
  EXPECT_EQ(W->DecayAzimuthChart->Title, "Azimuth decay rose at 1000 Hz");
  EXPECT_EQ(W->DecayElevationChart->Series(6).Title, " - infinity");
  EXPECT_TRUE(W->DecayAzimuthChart->Foot.startsWith("3"));
  QApplication::processEvents();
  SaveShot(W->PageControl1->currentWidget(), "decay-roses-page.png");

  // A file of our own: one value in band 5, slice 2, degree 100 of the azimuth rose.
  TDecayRoses R;
  R.Azimuth[static_cast<size_t>((5 - 1) * 2520 + 2 * 360 + 100)] = 2.0f;
  WriteFile(RoomFileNameOfKind(TFiles::DecayRose, 1), [&](TStream& F) { WriteDecayRoses(F, R); });
  Item(*W, TPointRespForm::pgDecayRoses, "Next frequency band")->trigger();
  Item(*W, TPointRespForm::pgDecayRoses, "Previous frequency band")->trigger();
  const double Top = 10 * std::log10(2.0);
  EXPECT_NEAR(W->DecayAzimuthChart->RadiusMax(), Top, 1e-6);
  EXPECT_NEAR(W->DecayAzimuthChart->RadiusMin(), Top - 60, 1e-6);
  const auto Level = [&](int Slice, int Degree) {
    const TPolarPoint& P = W->DecayAzimuthChart->Series(Slice).Points[static_cast<size_t>(Degree)];
    EXPECT_EQ(P.Angle, 360 - Degree);
    return P.Radius;
  };
  // W = 3 around degree 100; the floor 45 dB under the maximum elsewhere.
  EXPECT_NEAR(Level(2, 100), 10 * std::log10((2 + 2 * 2 * std::pow(10.0, -4.5)) / 3), 1e-6);
  EXPECT_NEAR(Level(1, 100), Top - 45, 1e-6);
  EXPECT_NEAR(Level(6, 200), Top - 45, 1e-6);
  // Two steps on: W = 6 averages a - 3 .. a + 2.
  Item(*W, TPointRespForm::pgDecayRoses, "Toggle Smoothing angle interval")->trigger();
  Item(*W, TPointRespForm::pgDecayRoses, "Toggle Smoothing angle interval")->trigger();
  EXPECT_TRUE(W->DecayAzimuthChart->Foot.startsWith("6"));
  for (int a = 96; a <= 105; ++a) EXPECT_EQ(Level(3, a) > Top - 44, a >= 98 && a <= 103) << a;

  // Shift-click on a legend entry of the elevation rose: only that time limit in both roses.
  TPolarRoseChart* E = W->DecayElevationChart;
  QPoint Entry;
  for (int y = 0; y < E->height() && Entry.isNull(); ++y)
    if (E->LegendEntryAt(QPoint(E->width() - 40, y)) == 4) Entry = QPoint(E->width() - 40, y + 3);
  ASSERT_FALSE(Entry.isNull());
  QTest::mouseClick(E, Qt::LeftButton, Qt::ShiftModifier, Entry);
  for (int s = 0; s < 7; ++s) {
    EXPECT_EQ(E->Series(s).Active, s == 4) << s;
    EXPECT_EQ(W->DecayAzimuthChart->Series(s).Active, s == 4) << s;
  }
  // Without Shift the azimuth rose follows the elevation rose.
  QTest::mouseClick(E, Qt::LeftButton, {}, Entry - QPoint(0, 16));
  EXPECT_TRUE(W->DecayAzimuthChart->Series(3).Active);
}

TEST(PointResponsePages, DensityDietschAndDiffusivity) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  auto W = OpenJob();
  ASSERT_TRUE(W->PageShown(TPointRespForm::pgDDC));
  W->SetPage(TPointRespForm::pgDDC);
  EXPECT_EQ(W->DynamicDiffusionCurveChart->chart()->title(), "Dynamic diffusivity curves");
  EXPECT_GE(W->DynamicDiffusionCurveChart->chart()->series().size(), 8);
  QApplication::processEvents();
  SaveShot(W->PageControl1->currentWidget(), "diffusivity-page.png");
  // A fit line starts hidden with its legend entry shown, greyed; the entry switches it on.
  QLineSeries* Fit = nullptr;
  for (QAbstractSeries* S : W->DynamicDiffusionCurveChart->chart()->series())
    if (S->name().startsWith("Fit -") && Fit == nullptr) Fit = static_cast<QLineSeries*>(S);
  ASSERT_NE(Fit, nullptr);
  EXPECT_FALSE(Fit->isVisible());
  QLegendMarker* FitEntry = W->DynamicDiffusionCurveChart->chart()->legend()->markers(Fit).first();
  EXPECT_TRUE(FitEntry->isVisible());
  EXPECT_EQ(FitEntry->labelBrush().color(), QColor(Qt::gray));
  EXPECT_TRUE(FitEntry->label().startsWith(QChar(0x2610)));  // an empty box
  emit FitEntry->clicked();
  EXPECT_TRUE(Fit->isVisible());
  EXPECT_EQ(FitEntry->labelBrush().color(), W->DynamicDiffusionCurveChart->chart()->legend()->labelColor());
  EXPECT_TRUE(FitEntry->label().startsWith(QChar(0x2611)));

  // The density legend's check boxes: a click on "Late reflections" switches its bars off.
  W->SetPage(TPointRespForm::pgReflectionDensity);
  QApplication::processEvents();
  {
    TBarChart* D = W->DensityChart;
    ASSERT_EQ(D->SeriesCount(), 4);
    ASSERT_EQ(D->Series(3).Title, "Late reflections");
    QPoint Late;
    for (int y = 0; y < D->height() && Late.isNull(); ++y)
      if (D->LegendEntryAt(QPoint(D->width() - 30, y)) == 3) Late = QPoint(D->width() - 30, y + 4);
    ASSERT_FALSE(Late.isNull());
    QTest::mouseClick(D, Qt::LeftButton, {}, Late);
    EXPECT_FALSE(D->Series(3).Active);
    EXPECT_TRUE(D->Series(0).Active);
    SaveShot(D, "density-legend-late-off.png");
    QTest::mouseClick(D, Qt::LeftButton, {}, Late);
    EXPECT_TRUE(D->Series(3).Active);
  }

  // Every density bar has its time label; the chart shows as many as fit.
  ASSERT_GT(W->DensityChart->Labels().size(), 10);
  for (const QString& L : W->DensityChart->Labels()) EXPECT_FALSE(L.isEmpty());
  // With the path view beside the decay chart, a click on a density bar moves the intensity
  // cursor to that bar's time slot.
  W->SetPage(TPointRespForm::pgDecayCurves);
  W->SharedDecayCurvesDisplayClick();
  ASSERT_TRUE(W->Toggle3DGeometryItem->isChecked());
  W->PeakDetectionItem->trigger();  // no snapping to peaks
  ASSERT_FALSE(W->PeakDetectionItem->isChecked());
  W->SetPage(TPointRespForm::pgReflectionDensity);
  QApplication::processEvents();
  W->DensityChart->repaint();
  const int Wanted = static_cast<int>(W->IntensityNorm.size()) / 3;
  int Bar = -1, s = 0, p = 0;
  QPoint At;
  for (int x = 0; x < W->DensityChart->width() && Bar < Wanted; ++x)
    for (int y = W->DensityChart->height() - 1; y > 0; --y)
      if (W->DensityChart->BarAt(QPoint(x, y), s, p)) {
        Bar = p;
        At = QPoint(x, y);
        break;
      }
  ASSERT_GE(Bar, Wanted);
  W->CurrentIntensityIndex = 0;
  QTest::mouseClick(W->DensityChart, Qt::LeftButton, {}, At);
  EXPECT_NEAR(W->CurrentIntensityIndex, Bar, 3);
  EXPECT_NEAR(W->_3DReflectionPaths->ShownPointerVector().Time, (Bar + 1) * RoomSetup->ImpulseResponseResolution / 1000,
              1e-6);

  // An old density file without its tag: three counts a record, drawn in the four series with
  // the screen diffraction left empty.
  const std::string Dns = RoomFileNameOfKind(TFiles::Dns, 1);
  WriteFile(Dns, [](TStream& F) {
    for (int32_t v : {2, 4, 6, 1, 3, 5}) F.WriteValue(v);
  });
  W->LoadReflectionDensity();
  ASSERT_EQ(W->DensityChart->SeriesCount(), 4);
  EXPECT_EQ(W->DensityChart->Labels().size(), 2);
  EXPECT_EQ(W->DensityChart->Series(1).Title, "");
  EXPECT_EQ(W->DensityChart->Series(1).Values, (std::vector<double>{0, 0}));
  EXPECT_EQ(W->DensityChart->Series(0).Values, (std::vector<double>{2, 1}));  // r = 1 ms
  EXPECT_EQ(W->DensityChart->Series(2).Values, (std::vector<double>{4, 3}));
  EXPECT_EQ(W->DensityChart->Series(3).Values, (std::vector<double>{6, 5}));
  // A tagged file that ends inside its second record: the first drawn, the error reported.
  WriteFile(Dns, [](TStream& F) { WriteReflectionDensity(F, {{1, 2, 3, 4}, {5, 6, 7, 8}}); });
  CutFile(Dns, 16 + 16 + 5);
  const size_t Before = Room.Messages->Texts().size();
  W->LoadReflectionDensity();
  EXPECT_EQ(W->DensityChart->Labels().size(), 1);
  EXPECT_EQ(W->DensityChart->Series(1).Title, "Screen diffraction");
  ASSERT_EQ(Room.Messages->Texts().size(), Before + 1);
  EXPECT_NE(Room.Messages->Texts().back().find("ends inside record 2"), std::string::npos);

  // The Dietsch page goes when its parameter is removed from the parameter list.
  EXPECT_TRUE(W->PageShown(TPointRespForm::pgDietsch));
  EXPECT_EQ(W->DietschChart->chart()->series().size(), 11);
  // Its band entries, which differ only at their ends, stand one a line beside the chart.
  EXPECT_EQ(W->DietschChart->chart()->legend()->alignment(), Qt::AlignRight);
  auto& Params = W->ViewParameters().ViewRoomAcouParameterArray;
  std::erase_if(Params, [](const TNameUnitNDec& P) { return P.Name == "Echo(Dietsch)"; });
  W->LoadDietschCurves();
  EXPECT_FALSE(W->PageShown(TPointRespForm::pgDietsch));
  EXPECT_TRUE(W->DietschChart->chart()->title().startsWith("Dietsch parameter has been deleted"));

  // Energy curves where the 250 Hz band decays by 20 dB only: no fit there, empty grid cells.
  const int64_t Bins =
      HistogramLastBin(RoomSetup->ImpulseResponseLength, RoomSetup->ImpulseResponseResolution) + 1;
  TEnergyHistograms H;
  for (auto* B : {&H.Log10EnergyHistogram, &H.SumEnergyHistogram, &H.CorrectedEnergyHistogram, &H.X, &H.Y, &H.Z})
    B->assign(static_cast<size_t>(Bins), TBandSingles{});
  for (int64_t i = 0; i < Bins; ++i)
    for (size_t b = 0; b < 8; ++b) {
      const double Slope = b == 2 ? 20.0 / static_cast<double>(Bins) : 0.5;
      const double L = -Slope * static_cast<double>(i);
      H.SumEnergyHistogram[static_cast<size_t>(i)][b] = H.CorrectedEnergyHistogram[static_cast<size_t>(i)][b] =
          static_cast<float>(L);
      H.X[static_cast<size_t>(i)][b] = static_cast<float>(0.3 * std::pow(10.0, L / 10));
    }
  WriteFile(RoomFileNameOfKind(TFiles::Ene, 1), [&](TStream& F) { WriteEnergyHistograms(F, H); });
  Item(*W, TPointRespForm::pgDDC, "Diffusion in %")->trigger();
  Item(*W, TPointRespForm::pgDDC, "Diffusion in %")->trigger();
  EXPECT_FALSE(W->Diffusivity.HasFit[2]);
  EXPECT_TRUE(W->Diffusivity.HasFit[0]);
  EXPECT_EQ(W->DiffusionNonLinaretyParameter[2], -std::numeric_limits<float>::infinity());
  W->ShowDiffusivityGrid();
  auto* Grid = W->findChild<TStringGridForm*>();
  ASSERT_NE(Grid, nullptr);
  const QStringList Rows = QString::fromStdString(Grid->CellsAsTabText()).split('\n');
  ASSERT_GE(Rows.size(), 9);
  EXPECT_TRUE(Rows[0].startsWith("Frequency\tSlope (dB/dB)\tDss (dB)\tAverage (dB)\tXi(diff) o/oo"));
  EXPECT_EQ(Rows[3], "250\t\t\t\t\t");
  EXPECT_FALSE(Rows[1].split('\t').at(1).isEmpty());
}

TEST(PointResponsePages, SpectraFromAFileOfOurOwn) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  const std::string Name = RoomFileNameOfKind(TFiles::Spectrum, 1);
  WriteFile(Name, [](TStream& F) { WriteLineSpectrum(F, 20, 1, std::vector<float>(200, 3.0f)); });
  auto W = OpenJob();
  ASSERT_TRUE(W->PageShown(TPointRespForm::pgLineSpectrum) && W->PageShown(TPointRespForm::pgSynthesizedSpectrum));
  W->SetPage(TPointRespForm::pgSynthesizedSpectrum);
  EXPECT_EQ(W->BandSpectrumChart->Title.join(""), "1/48 octave spectrum");
  Item(*W, TPointRespForm::pgSynthesizedSpectrum, "Toggle band width ")->trigger();
  EXPECT_EQ(W->CurrentSubBand, subBands1);
  EXPECT_EQ(W->BandSpectrumChart->Title.join(""), "1/1 octave spectrum");
  ASSERT_GE(W->BandSpectrumChart->Labels().size(), 2);
  EXPECT_EQ(W->BandSpectrumChart->Labels()[0], "57");
  // The band labels stand turned 90 degrees.
  QApplication::processEvents();
  {
    const auto Texts = testing::TTextRecorder::TextsOf(W->BandSpectrumChart);
    const testing::TDrawnText* First = testing::TTextRecorder::Find(Texts, "57");
    ASSERT_NE(First, nullptr);
    EXPECT_NEAR(std::abs(First->Angle), 90, 1e-6);
  }
  SaveShot(W->BandSpectrumChart, "band-spectrum-1-1.png");
  EXPECT_NEAR(W->BandSpectrumChart->Series(0).Values[0], 10 * std::log10(20 * std::pow(10.0, 0.3)) - 10 * std::log10(40.0 / 63),
              1e-6);
  Item(*W, TPointRespForm::pgSynthesizedSpectrum, "Toggle band width")->trigger();
  EXPECT_EQ(W->CurrentSubBand, subBands48);
  W->SetPage(TPointRespForm::pgLineSpectrum);
  auto* Line = static_cast<QLineSeries*>(W->LineSpectrumChart->chart()->series().at(0));
  EXPECT_EQ(Line->count(), 200);
  Item(*W, TPointRespForm::pgLineSpectrum, "Logaritmic frecuency axis")->trigger();
  EXPECT_EQ(W->LineSpectrumChart->chart()->axes(Qt::Horizontal).first()->titleText(), "Log(Frequency) (Hz)");

  // Shorter than its N: the lines read are drawn and the error is reported.
  CutFile(Name, 12 + 4 * 50);
  W->LoadSpectrum();
  EXPECT_EQ(static_cast<QLineSeries*>(W->LineSpectrumChart->chart()->series().at(0))->count(), 50);
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_NE(Room.Messages->Texts().back().find("50 of its 200 lines"), std::string::npos);
}

// The decay curves' legend: a check box a curve; a click on an entry hides its curve and keeps the
// entry, and a second click shows the curve again.
TEST(PointResponsePages, DecayCurveLegendHidesCurves) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  auto W = OpenJob();
  W->SetPage(TPointRespForm::pgDecayCurves);
  QApplication::processEvents();
  QChartView* V = W->DecayCurvesChart;
  const auto Series = V->chart()->series();
  ASSERT_EQ(Series.size(), 8);
  const QString Name = Series[2]->name();
  const auto ClickEntry = [V](const QString& Text) {
    QApplication::processEvents();
    for (QGraphicsItem* I : V->scene()->items())
      // The entries are rich text: runs of blanks show as one.
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->isVisible() && T->toPlainText() == Text.simplified()) {
        QTest::mouseClick(V->viewport(), Qt::LeftButton, {}, V->mapFromScene(T->mapToScene(T->boundingRect().center())));
        return true;
      }
    return false;
  };
  ASSERT_TRUE(ClickEntry(QString(QChar(0x2611)) + " " + Name));
  EXPECT_FALSE(Series[2]->isVisible());
  EXPECT_TRUE(Series[1]->isVisible());
  EXPECT_TRUE(V->chart()->legend()->markers(Series[2]).first()->isVisible());
  SaveShot(W->PageControl1->currentWidget(), "decay-legend-one-off.png");
  ASSERT_TRUE(ClickEntry(QString(QChar(0x2610)) + " " + Name));
  EXPECT_TRUE(Series[2]->isVisible());
  // The one-band mode's curves have their boxes too.
  Item(*W, TPointRespForm::pgDecayCurves, "Toggle decay curves")->trigger();
  const auto One = V->chart()->series();
  ASSERT_GE(One.size(), 3);
  EXPECT_TRUE(V->chart()->legend()->markers(One[0]).first()->label().startsWith(QChar(0x2611)));
  // The page's picture saved to a file is proposed under the room's name in the room's folder.
  EXPECT_EQ(testing::ProposedPictureName([&] { Item(*W, TPointRespForm::pgDecayCurves, "Copy to clipboard")->trigger(); }),
            RoomBaseName);
}

TEST(PointResponsePages, BinauralChartsZoomTogether) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  // A 2 s response at 44.1 kHz.
  TRealMatrix Ears(2, 88200);
  for (Eigen::Index n = 0; n < Ears.cols(); ++n) {
    Ears(0, n) = std::exp(-static_cast<double>(n) / 8000) * std::sin(static_cast<double>(n) * 0.05);
    Ears(1, n) = -0.5 * Ears(0, n);
  }
  WriteWaveResponse(RoomFileNameOfKind(TFiles::WavBRIR, 1), Ears, 1, 44100, 0, wav16bitPCM);
  auto W = OpenJob();
  ASSERT_TRUE(W->PageShown(TPointRespForm::pgBRIR));
  EXPECT_FALSE(W->BRIRIsLoaded);
  W->SetPage(TPointRespForm::pgBRIR);
  ASSERT_TRUE(W->BRIRIsLoaded);
  auto Series = [](QChartView* V) { return static_cast<QLineSeries*>(V->chart()->series().at(0)); };
  auto Axis = [](QChartView* V, Qt::Orientation O) { return static_cast<QValueAxis*>(V->chart()->axes(O).first()); };
  EXPECT_EQ(Series(W->BRIR_L_Chart)->count(), 88200);
  EXPECT_EQ(Series(W->BRIR_R_Chart)->count(), 88200);
  EXPECT_DOUBLE_EQ(Axis(W->BRIR_L_Chart, Qt::Horizontal)->max(), 2.0);
  EXPECT_NEAR(Series(W->BRIR_L_Chart)->at(100).y(), 100 * Ears(0, 100) * 32767 / 32767, 0.01);
  QApplication::processEvents();
  SaveShot(W->PageControl1->currentWidget(), "binaural-page.png");
  // Zooming the right ear zooms the left one.
  Axis(W->BRIR_R_Chart, Qt::Horizontal)->setRange(0.1, 0.3);
  Axis(W->BRIR_R_Chart, Qt::Vertical)->setRange(-20, 20);
  EXPECT_DOUBLE_EQ(Axis(W->BRIR_L_Chart, Qt::Horizontal)->min(), 0.1);
  EXPECT_DOUBLE_EQ(Axis(W->BRIR_L_Chart, Qt::Vertical)->max(), 20);
  W->BRIR_L_Chart->chart()->zoomReset();
  EXPECT_DOUBLE_EQ(Axis(W->BRIR_R_Chart, Qt::Horizontal)->max(), Axis(W->BRIR_L_Chart, Qt::Horizontal)->max());
  // At the window's opening size the axes keep their numbers and titles whole (the large lettering
  // was cut to "..." in charts that low).
  W->resize(904, 457);
  W->BRIR_L_Chart->chart()->zoomReset();
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  for (QChartView* V : {W->BRIR_L_Chart, W->BRIR_R_Chart}) {
    int Texts = 0;
    for (QGraphicsItem* I : V->scene()->items())
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->isVisible()) {
        const QString Text = T->toPlainText();
        if (Text.isEmpty()) continue;
        ++Texts;
        EXPECT_FALSE(Text.contains(QChar(0x2026)) || Text.contains("...")) << Text.toStdString();
      }
    EXPECT_GE(Texts, 8);
  }
  SaveShot(W->PageControl1->currentWidget(), "binaural-page-small.png");
  // Back on the page later: the file is not read again.
  std::filesystem::remove(RoomFileNameOfKind(TFiles::WavBRIR, 1));
  W->SetPage(TPointRespForm::pgParameterChart);
  W->SetPage(TPointRespForm::pgBRIR);
  EXPECT_EQ(Series(W->BRIR_L_Chart)->count(), 88200);
}

class PointResponseOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    W = OpenJob();
    W->SaveName = [this](QWidget*, const std::string& Proposed) {
      Proposals.push_back(Proposed);
      return Proposed;
    };
  }
  std::vector<std::string> Lines(const std::string& Name) {
    std::ifstream F(Name);
    std::vector<std::string> L;
    for (std::string S; std::getline(F, S);) {
      if (L.empty() && S.starts_with("\xEF\xBB\xBF")) S.erase(0, 3);  // the UTF-8 mark
      L.push_back(S.substr(0, S.size() - (S.ends_with('\r') ? 1 : 0)));
    }
    return L;
  }
  testing::TComputedJob Room;
  std::unique_ptr<TPointRespForm> W;
  std::vector<std::string> Proposals;
};

TEST_F(PointResponseOutputs, TextExportsAndTheCutEnergyFile) {
  const std::string First = RoomBaseName + ".Job01.00001.EnergyCurves.Txt";
  std::ofstream(First) << "older";
  W->SetPage(TPointRespForm::pgDecayCurves);
  Item(*W, TPointRespForm::pgDecayCurves, "ASCII output (energy curves)")->trigger();
  ASSERT_EQ(Proposals.size(), 1u);
  EXPECT_EQ(Proposals[0], RoomBaseName + ".Job01.00002.EnergyCurves.Txt");
  const std::vector<std::string> E = Lines(Proposals[0]);
  ASSERT_GT(E.size(), 20u);
  EXPECT_EQ(E[0], "Contents: This file contains 3 curve sets");
  EXPECT_NE(std::find(E.begin(), E.end(), "d) Energy-time histogram for Ix, Iy and Iz for job 1: No description"), E.end());
  EXPECT_EQ(Room.Messages->Texts().back().rfind(Proposals[0] + " has been created.", 0), 0u);

  // An energy file cut inside a block: the read error, and no file under the chosen name.
  const std::string Ene = RoomFileNameOfKind(TFiles::Ene, 1);
  CutFile(Ene, std::filesystem::file_size(Ene) - 100);
  Item(*W, TPointRespForm::pgDecayCurves, "ASCII output (energy curves)")->trigger();
  ASSERT_EQ(Proposals.size(), 2u);
  EXPECT_EQ(Proposals[1], RoomBaseName + ".Job01.00003.EnergyCurves.Txt");
  EXPECT_FALSE(std::filesystem::exists(Proposals[1]));
  EXPECT_EQ(Room.Messages->Texts().back().rfind("The energy file could not be read whole", 0), 0u);

  // Early reflections: every row ends with the separator.
  W->ASCIIoutputClick(TPointRespForm::TExport::EarlyReflections);
  const std::vector<std::string> R = Lines(Proposals.back());
  EXPECT_EQ(R[0], "Early reflections levels (dB SPL) for job 1: No description");
  ASSERT_EQ(R.size(), 4u + static_cast<size_t>(W->EarlyReflsForTeeChartDisplay.EarlyReflsList.Count()));
  const char Sep = R[3][4];
  for (size_t i = 3; i < R.size(); ++i) EXPECT_EQ(R[i].back(), Sep) << i;

  // Parameters; and the binaural response, which this job does not have, then has.
  W->ASCIIoutputClick(TPointRespForm::TExport::Parameters);
  EXPECT_EQ(Proposals.back(), RoomBaseName + ".Job01.00001.Parameters.Txt");
  EXPECT_TRUE(std::filesystem::exists(Proposals.back()));
  W->ASCIIoutput1Click();
  EXPECT_EQ(Proposals.back(), RoomBaseName + ".Job01.00001.txt");
  EXPECT_FALSE(std::filesystem::exists(Proposals.back()));
  EXPECT_NE(Room.Messages->Texts().back().find("does not exist"), std::string::npos);
  WriteWaveResponse(RoomFileNameOfKind(TFiles::WavBRIR, 1), TRealMatrix::Ones(2, 10) * 0.5, 1, 44100, 0, wav16bitPCM);
  W->ASCIIoutput1Click();
  EXPECT_GE(Lines(Proposals.back()).size(), 10u);
  // Answering No to the overwrite question writes nothing.
  std::filesystem::resize_file(Proposals.back(), 0);
  W->SaveName = [this](QWidget*, const std::string&) { return Proposals.back(); };
  Room.Messages->Answers.push_back(mrNo);
  W->ASCIIoutput1Click();
  EXPECT_EQ(std::filesystem::file_size(Proposals.back()), 0u);
  EXPECT_EQ(Room.Messages->Texts().back(), Proposals.back() + ", already exists...overwrite ?");
}

TEST_F(PointResponseOutputs, ChosenPagesPrintToAPdf) {
  const std::string Pdf = RoomBaseName + ".print.pdf";
  W->PrintDialog = [&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  };
  QStringList Shown;
  std::vector<bool> Offered, Usable;
  std::vector<int> Tick;
  W->PageSelection = [&](QWidget*, const QStringList& Captions, std::vector<bool>& Checked, const std::vector<bool>& Enabled) {
    Shown = Captions;
    Offered = Checked;
    Usable = Enabled;
    std::fill(Checked.begin(), Checked.end(), false);
    for (const int t : Tick) Checked[static_cast<size_t>(t)] = true;
    return true;
  };
  // No page ticked: no print job.
  W->SetPage(TPointRespForm::pgReflectogram);
  EXPECT_FALSE(W->WMPrintForm());
  EXPECT_FALSE(std::filesystem::exists(Pdf));
  ASSERT_EQ(Shown.size(), 11);
  EXPECT_EQ(Shown[5], "Reflectogram ");
  EXPECT_EQ(Shown[10], "Append calculation parameters");
  EXPECT_TRUE(Offered[5] && Offered[10] && !Offered[0]);
  EXPECT_FALSE(Usable[7]);  // no binaural response
  EXPECT_TRUE(Usable[3]);
  EXPECT_FALSE(W->IsPrinting);

  Tick = {0, 1, 5, 8, 10};
  W->SetPage(TPointRespForm::pgParameterChart);
  ASSERT_TRUE(W->WMPrintForm());
  ASSERT_TRUE(std::filesystem::exists(Pdf));
  QProcess Info;
  Info.start("pdfinfo", {QString::fromStdString(Pdf)});
  ASSERT_TRUE(Info.waitForFinished(20000));
  const QString InfoText = QString::fromUtf8(Info.readAllStandardOutput());
  const auto Pages = QRegularExpression("Pages:\\s+(\\d+)").match(InfoText).captured(1).toInt();
  EXPECT_GE(Pages, 4) << InfoText.toStdString();
  QProcess Text;
  Text.start("pdftotext", {QString::fromStdString(Pdf), "-"});
  ASSERT_TRUE(Text.waitForFinished(20000));
  // The compatibility form undoes the ligatures ("fl", "ff") of the PDF's text.
  const QString T = QString::fromUtf8(Text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  // Framed report pages; the parameters and the calculation parameters as report sections.
  for (const char* S : {"Parameter bars", "Simulated energy parameters", "Reflectogram", "Dynamic diffusitivity curves",
                        "Room conditions", "Point response settings", "Active sources", "Receiver Number:",
                        "Number of rays used", "TELVO", "Job number: ", "Page 1"})
    EXPECT_TRUE(T.contains(S)) << S;
  EXPECT_FALSE(T.contains("Decay Roses"));
  EXPECT_TRUE(T.contains(QString("Page %1").arg(Pages)));
  EXPECT_EQ(W->ActivePage(), TPointRespForm::pgParameterChart);
}

// Each chart fills its area of the printed page: rendered from the PDF, the drawing of a chart
// page (the decay curves, the reflection density, the binaural response, the reflectogram, the
// diffusivity and echo charts) spans nearly the whole width and height between the page's head and foot;
// the decay roses and the reflection paths cover most of it.
TEST_F(PointResponseOutputs, PrintedChartsFillTheirArea) {
  const std::string Pdf = RoomBaseName + ".charts.pdf";
  W->PrintDialog = [&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  };
  WriteWaveResponse(RoomFileNameOfKind(TFiles::WavBRIR, 1), TRealMatrix::Ones(2, 400) * 0.25, 1, 44100, 0,
                    wav16bitPCM);
  // The density chart's page has never been opened: it is drawn all the same.
  const std::vector<int> Charts = {TPointRespForm::pgDecayCurves,  TPointRespForm::pgDecayRoses,
                                   TPointRespForm::pgReflectionDensity, TPointRespForm::pgReflectogram,
                                   TPointRespForm::pgBRIR,         TPointRespForm::pgReflectionPaths,
                                   TPointRespForm::pgDDC,          TPointRespForm::pgDietsch};
  std::vector<bool> Usable;
  W->PageSelection = [&](QWidget*, const QStringList&, std::vector<bool>& Checked, const std::vector<bool>& Enabled) {
    Usable = Enabled;
    std::fill(Checked.begin(), Checked.end(), false);
    for (const int c : Charts) Checked[static_cast<size_t>(c)] = true;
    return true;
  };
  W->SetPage(TPointRespForm::pgParameterChart);
  ASSERT_TRUE(W->WMPrintForm());
  ASSERT_TRUE(std::filesystem::exists(Pdf));
  const QByteArray Shots = qgetenv("TELVO_SHOTS");
  if (!Shots.isEmpty()) std::filesystem::copy_file(Pdf, Shots.toStdString() + "/PointResponseCharts.pdf",
                                                   std::filesystem::copy_options::overwrite_existing);
  const std::string Stem = RoomBaseName + ".charts";
  QProcess Render;
  Render.start("pdftoppm", {"-r", "40", "-gray", "-png", QString::fromStdString(Pdf), QString::fromStdString(Stem)});
  ASSERT_TRUE(Render.waitForFinished(60000));
  int Page = 0;
  for (const int c : Charts) {
    if (!Usable[static_cast<size_t>(c)]) continue;
    ++Page;
    SCOPED_TRACE("page " + std::to_string(Page) + ", chart " + std::to_string(c));
    const QImage Image(QString::fromStdString(Stem + "-" + std::to_string(Page) + ".png"));
    ASSERT_FALSE(Image.isNull());
    // The chart's area: inside the page's frame, below the head and the page's caption, above
    // the foot.
    const auto Dark = [&Image](int x, int y) { return qGray(Image.pixel(x, y)) < 200; };
    const int Left = Image.width() * 5 / 100, Right = Image.width() * 95 / 100;
    const int Top = Image.height() * 15 / 100, Bottom = Image.height() * 93 / 100;
    int X0 = Right, X1 = Left, Y0 = Bottom, Y1 = Top;
    for (int y = Top; y <= Bottom; ++y)
      for (int x = Left; x <= Right; ++x)
        if (Dark(x, y)) {
          X0 = std::min(X0, x);
          X1 = std::max(X1, x);
          Y0 = std::min(Y0, y);
          Y1 = std::max(Y1, y);
        }
    const double Width = Right - Left, Height = Bottom - Top;
    if (c == TPointRespForm::pgDecayRoses || c == TPointRespForm::pgReflectionPaths) {
      // Square roses and the room in its own proportions: most of the page, not a strip of it.
      EXPECT_GT((X1 - X0) * (Y1 - Y0) / (Width * Height), 0.5)
          << X0 << ".." << X1 << ", " << Y0 << ".." << Y1 << " of " << Left << ".." << Right << ", " << Top << ".." << Bottom;
      continue;
    }
    EXPECT_GT((X1 - X0) / Width, 0.85) << X0 << ".." << X1 << " of " << Left << ".." << Right;
    EXPECT_GT((Y1 - Y0) / Height, 0.8) << Y0 << ".." << Y1 << " of " << Top << ".." << Bottom;
  }
  EXPECT_GE(Page, 4);
}

// An export onto a file that exists asks once, in the window's own words: the save dialog, where
// the user picked the file, does not ask as well.
TEST(PointResponseSaveDialog, AnExistingFileIsAskedAboutOnce) {
  testing::EnsureApplication();
  testing::TComputedJob Room;
  auto W = OpenJob();
  const std::string Existing = RoomBaseName + ".Mine.txt";
  std::ofstream(Existing) << "kept";
  int DialogQuestions = 0;
  // Two timers: the dialog's question comes while the answer to the dialog is still running.
  QTimer User, Questions;
  QObject::connect(&Questions, &QTimer::timeout, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); Box && Box->isVisible()) {
      ++DialogQuestions;
      Box->button(QMessageBox::Yes)->click();
    }
  });
  QObject::connect(&User, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr || !Dialog->isVisible()) return;
    auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (Edit == nullptr) return Dialog->reject();
    // The user picks the file in the dialog's list, then presses Return.
    Dialog->selectFile(QString::fromStdString(Existing));
    QTest::keyClick(Edit, Qt::Key_Return);
  });
  User.start(5);
  Questions.start(5);
  Room.Messages->Answers.push_back(mrNo);
  W->SetPage(TPointRespForm::pgPointParameters);
  Item(*W, TPointRespForm::pgPointParameters, "ASCII output (Parameters)")->trigger();
  User.stop();
  Questions.stop();
  EXPECT_EQ(DialogQuestions, 0);
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_EQ(Room.Messages->Texts().back(), Existing + ", already exists...overwrite ?");
  std::ifstream In(Existing);
  std::string Kept;
  std::getline(In, Kept);
  EXPECT_EQ(Kept, "kept");
}

}  // namespace
}  // namespace telvo
