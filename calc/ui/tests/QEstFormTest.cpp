// The quick estimate window on a shoebox: a stored result is shown without tracing, a run on
// the worker writes the file and derives from it, the material overview leaves unreached
// materials out, and the text file and the area still needed; the source combo, the memo's
// height, copying the charts and the information on a clicked bar.

#include <gtest/gtest.h>

// Before Qt: the task arena's header uses a name that Qt defines as a macro.
#include "calc/estimate/tests/EstimateTestRoom.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>

#include "calc/estimate/QEstObj.h"
#include "calc/ui/QEstForm.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "report/ui/tests/PdfText.h"
#include "materials/SurfaceMaterials.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

using testing::TEstimateTestRoom;
using testing::TShoebox;
using testing::Uniform;

class QEstFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    const TSFreqArr Axis[3] = {Uniform(0.1f), Uniform(0.2f), Uniform(0.3f)};
    Room.OpenBox(TShoebox{}, Axis);
    RoomSetup->DisableAirAbsorption = true;
  }
  TQuickEstHooks CountingHooks() {
    return {[this] {
              ++Prepared;
              return true;
            },
            [this] { ++After; }};
  }
  // A stored estimate of job 1 (six walls, each hit five times) for a room of Volume.
  void StoreEstimate(float Volume) {
    TQuickRTResult Stored;
    Stored.MeanFreePath = 4.0;
    Stored.EstimatedRoomVolume = Volume;
    std::string Error;
    ASSERT_TRUE(WriteQuickFile(QuickFileName(1), TLongWallArr(6, THit{5, 5}), Stored, Error)) << Error;
  }
  TEstimateTestRoom Room;
  int Prepared = 0, After = 0;
};

TEST_F(QEstFormTest, ARunOnTheWorkerWritesTheFileAndTheNextOpeningDerivesFromIt) {
  const std::string File = QuickFileName(1);
  ASSERT_FALSE(std::filesystem::exists(File));
  float Longest = 0;
  {
    TQRvForm W(CountingHooks());
    QObject::connect(&W, &TQRvForm::QuickEstimateLength, [&](float T) { Longest = T; });
    QSignalSpy Interim(&W, &TQRvForm::InterimResult);
    W.Run();
    EXPECT_TRUE(W.windowTitle().endsWith("convergating....."));
    EXPECT_TRUE(W.IsCalculating());  // Run has returned while the estimate goes on
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W.IsCalculating(); }, 60000));
    EXPECT_EQ(Prepared, 1);
    EXPECT_EQ(After, 1);
    EXPECT_GT(Interim.count(), 0);
    EXPECT_TRUE(std::filesystem::exists(File));
    EXPECT_EQ(W.windowTitle(), "Quick Estimate Reverberation - results derived.");
    EXPECT_GT(W.QuickRTResult.TSab[4], 0.5f);
    EXPECT_GT(Longest, 0.5f);
    EXPECT_EQ(W.RaysLabel->text().toInt(), W.QuickRTResult.RayNumber);
  }
  TQRvForm Again(CountingHooks());
  Again.Run();
  EXPECT_FALSE(Again.IsCalculating());
  EXPECT_EQ(Prepared, 1);  // nothing traced
  EXPECT_EQ(Again.windowTitle(), "Quick Estimate Reverberation - results derived.");
  EXPECT_FALSE(Again.TimeLabels[0][3]->text().isEmpty());
}

TEST_F(QEstFormTest, ClosingDuringARunStopsItAndTheWindowGoesAfterItsEnd) {
  auto* W = new TQRvForm(CountingHooks());
  W->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TQRvForm> P(W);
  W->show();
  W->Run();
  W->close();
  EXPECT_FALSE(P.isNull());  // refused while the estimate runs
  EXPECT_TRUE(W->QuitBool);
  ASSERT_TRUE(QTest::qWaitFor([&] { return P.isNull(); }, 60000));
  EXPECT_EQ(After, 1);
  EXPECT_FALSE(std::filesystem::exists(QuickFileName(1)));
}

// The main window's bracket of the run closes the windows whose data the run reads and lets
// pending events run. The activation that this moves to another window of the area must not take
// the starting window with it: it lives on and its run ends with the bracket closed.
TEST_F(QEstFormTest, AWindowClosedByTheRunsBracketLeavesTheStartingWindowAlive) {
  for (const bool OtherActive : {false, true}) {
    SCOPED_TRACE(OtherActive);
    std::filesystem::remove(QuickFileName(1));
    Prepared = After = 0;
    QMdiArea Area;
    Area.resize(1400, 900);
    Area.show();
    auto AddWindow = [&Area](const char* Title) {
      auto* W = new QWidget;
      W->setWindowTitle(Title);
      W->setFocusPolicy(Qt::StrongFocus);
      QMdiSubWindow* Sub = Area.addSubWindow(W);
      Sub->setAttribute(Qt::WA_DeleteOnClose);
      Sub->show();
      return Sub;
    };
    QMdiSubWindow* Other = AddWindow("Materials");
    QPointer<QMdiSubWindow> Owner = AddWindow("Room setup");
    Area.setActiveSubWindow(Owner);
    QPointer<QMdiSubWindow> OtherGuard(Other);
    TQuickEstHooks Hooks{[&] {
                           ++Prepared;
                           if (OtherActive && OtherGuard) {
                             Area.setActiveSubWindow(OtherGuard);
                             OtherGuard->widget()->setFocus();
                           }
                           if (OtherGuard) OtherGuard->close();
                           QCoreApplication::processEvents();
                           return true;
                         },
                         [&] { ++After; }};
    QPointer<TQRvForm> W = OpenQuickEstimateWindow(&Area, Hooks, Owner->widget(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Prepared > 0; }, 5000));
    ASSERT_FALSE(W.isNull()) << "the window went during its own start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return W.isNull() || !W->IsCalculating(); }, 60000));
    ASSERT_FALSE(W.isNull());
    EXPECT_EQ(W->windowTitle(), "Quick Estimate Reverberation - results derived.");
    EXPECT_EQ(Prepared, 1);
    EXPECT_EQ(After, 1);
    EXPECT_TRUE(OtherGuard.isNull());
  }
}

TEST_F(QEstFormTest, SourceComboRefillsOnDropDownAndFallsBackToTheFirstSource) {
  StoreEstimate(320);
  TQRvForm W(CountingHooks());
  W.show();
  W.Run();
  ASSERT_FALSE(W.IsCalculating());
  ASSERT_EQ(W.SourceComboBox->count(), 1);

  // A source added while the window is open appears when the list drops down.
  Room.AddPointSource(2, {2, 2, 1.5});
  W.SourceComboBox->showPopup();
  W.SourceComboBox->hidePopup();
  EXPECT_EQ(W.SourceComboBox->count(), 2);
  EXPECT_EQ(W.SourceComboBox->currentIndex(), 0);
  EXPECT_EQ(Prepared, 0);  // refilling is no change of the source

  W.SourceComboBox->setCurrentIndex(-1);
  QFocusEvent Out(QEvent::FocusOut);
  QCoreApplication::sendEvent(W.SourceComboBox, &Out);
  EXPECT_EQ(W.SourceComboBox->currentIndex(), 0);
  EXPECT_FALSE(W.IsCalculating());
  EXPECT_EQ(Prepared, 0);  // derived from the stored file again
}

// The reverberation bars stand on zero, so that the series with the shortest times shows too.
TEST_F(QEstFormTest, EveryReverberationSeriesShowsItsBars) {
  StoreEstimate(250);
  TQRvForm W(CountingHooks());
  W.resize(944, 716);
  W.show();
  W.Run();
  ASSERT_FALSE(W.IsCalculating());
  QApplication::processEvents();
  const QImage Chart = W.QuickRTChart->grab().toImage();
  for (int S = 0; S < 3; ++S) {
    SCOPED_TRACE(S);
    const QRgb Colour = W.QuickRTChart->Series(S).Color.rgb();
    int Pixels = 0;
    for (int y = 0; y < Chart.height(); ++y)
      for (int x = 0; x < Chart.width(); ++x) Pixels += (Chart.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF);
    EXPECT_GT(Pixels, 2000);  // far more than the legend's swatch
  }
  testing::SaveShot(&W, "qest-estimations-bars.png");
}

TEST_F(QEstFormTest, TheBoxVolumeIsShownAndSuggestButtonMakesItTheUsersVolume) {
  StoreEstimate(250);
  TQRvForm W(CountingHooks());
  W.show();
  W.Run();
  ASSERT_FALSE(W.IsCalculating());
  // The geometry group names the bounding box's volume beside the estimated one.
  auto* Geometry = W.findChild<QGroupBox*>();
  for (QGroupBox* G : W.findChildren<QGroupBox*>())
    if (G->title() == "Estimated geometry properties") Geometry = G;
  const auto Labels = Geometry->findChildren<QLabel*>();
  const auto Caption = std::find_if(Labels.begin(), Labels.end(),
                                    [](QLabel* L) { return L->text() == "(Box volume"; });
  ASSERT_NE(Caption, Labels.end());
  const TPt3D Box = RoomData->RoomBoxMax - RoomData->RoomBoxMin;
  const double BoxVolume = std::round(Box.x * Box.y * Box.z * 100) / 100;
  EXPECT_EQ(W.BoxVolumeLabel->text(), QString::fromStdString(FloatToStrFixed(2, BoxVolume)) + " m³)");
  // The volume settings sit in the calculation settings.
  QPushButton* Suggest = nullptr;
  for (QPushButton* B : W.findChildren<QPushButton*>())
    if (B->text() == "Suggest box volume") Suggest = B;
  ASSERT_NE(Suggest, nullptr);
  auto* Volume = qobject_cast<QGroupBox*>(Suggest->parentWidget());
  ASSERT_NE(Volume, nullptr);
  EXPECT_EQ(Volume->title(), "Volume settings");
  auto* Calculation = qobject_cast<QGroupBox*>(Volume->parentWidget());
  ASSERT_NE(Calculation, nullptr);
  EXPECT_EQ(Calculation->title(), "Calculation settings");
  testing::SaveShot(&W, "qest-estimations.png");
  W.PageControl->setCurrentIndex(1);
  testing::SaveShot(&W, "qest-material-overview.png");

  QTest::mouseClick(Suggest, Qt::LeftButton);
  EXPECT_TRUE(W.UserVolumeCheckBox->isChecked());
  EXPECT_DOUBLE_EQ(W.VolumeSpinEdit->value(), BoxVolume);
  EXPECT_TRUE(RoomSetup->VolumeIsSetByUser);
  EXPECT_DOUBLE_EQ(RoomSetup->UserDefinedVolume, BoxVolume);
  EXPECT_EQ(Prepared, 0);  // derived from the stored file with the new volume
}

TEST_F(QEstFormTest, MemoKeepsAThirdOfItsPanelsHeight) {
  TQRvForm W(CountingHooks());
  W.PageControl->setCurrentIndex(1);
  QWidget* Panel = W.StatisticsMemo->parentWidget();
  for (int Height : {900, 600}) {
    W.resize(900, Height);
    W.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W.StatisticsMemo->height() == Panel->height() / 3; }, 2000))
        << Height << ": memo " << W.StatisticsMemo->height() << " of " << Panel->height();
  }
}

TEST_F(QEstFormTest, CopyPutsTheActivePagesChartOnTheClipboard) {
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  TQRvForm W(CountingHooks());
  W.resize(900, 700);
  W.show();
  QClipboard* Clip = QApplication::clipboard();
  for (int Page : {0, 1, 2, 3, 4}) {
    Clip->clear();
    W.PageControl->setCurrentIndex(Page);
    QWidget* Chart = Page == 0 ? W.QuickRTChart
                     : Page == 1 ? W.AbsorptionChart
                     : Page == 2 ? W.UnusedAbsorptionChart
                     : Page == 4 ? W.AlfaView
                                 : nullptr;
    W.Copytoclipboard1Click();
    if (Chart == nullptr)
      EXPECT_TRUE(Clip->image().isNull()) << "nothing on the area page";
    else
      EXPECT_EQ(Clip->image().size(), Chart->size()) << Page;
  }
  SetupParameters = Saved;
}

// A right click on a page offers the window menu's commands; its "Copy to clipboard" copies
// the chart of the page.
TEST_F(QEstFormTest, ARightClickOnAPageOffersTheMenusCommands) {
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  TQRvForm W(CountingHooks());
  W.resize(900, 700);
  W.show();
  QApplication::processEvents();
  QClipboard* Clip = QApplication::clipboard();
  Clip->clear();
  QStringList Offered;
  QTimer::singleShot(200, [&Offered] {
    auto* Popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (Popup == nullptr) return;
    for (QAction* A : Popup->actions()) Offered << A->text();
    for (QAction* A : Popup->actions())
      if (A->text() == "Copy to clipboard") QTest::mouseClick(Popup, Qt::LeftButton, {}, Popup->actionGeometry(A).center());
  });
  const QPoint At(W.QuickRTChart->width() / 2, W.QuickRTChart->height() / 2);
  QContextMenuEvent Event(QContextMenuEvent::Mouse, At, W.QuickRTChart->mapToGlobal(At));
  QApplication::sendEvent(W.QuickRTChart, &Event);
  QApplication::processEvents();
  EXPECT_EQ(Offered, QStringList({"ASCII output", "Print", "Copy to clipboard"}));
  EXPECT_EQ(Clip->image().size(), W.QuickRTChart->size());
  SetupParameters = Saved;
}

// The method shows the target row it uses and hides the other.
TEST_F(QEstFormTest, TheMethodShowsItsTargetRowOnly) {
  TQRvForm W(CountingHooks());
  W.resize(900, 700);
  W.show();
  W.PageControl->setCurrentIndex(3);
  QApplication::processEvents();
  const auto Shown = [&W](bool Seconds) {
    const auto& Row = Seconds ? W.InPutInSecondsAdvSpinEdit : W.InPutInPercentAdvSpinEdit;
    QLabel* Label = Seconds ? W.SecondsTargetLabel : W.PercentTargetLabel;
    bool All = Label->isVisible(), Any = Label->isVisible();
    for (QDoubleSpinBox* S : Row) {
      All = All && S->isVisible() && S->isEnabled();
      Any = Any || S->isVisible();
    }
    return All ? 1 : Any ? -1 : 0;  // 1 shown and usable, 0 hidden, -1 half of each
  };
  EXPECT_EQ(Shown(false), 1);
  EXPECT_EQ(Shown(true), 0);
  QTest::mouseClick(W.SecondsRadio, Qt::LeftButton, {}, QPoint(5, W.SecondsRadio->height() / 2));
  ASSERT_TRUE(W.SecondsRadio->isChecked());
  EXPECT_EQ(Shown(true), 1);
  EXPECT_EQ(Shown(false), 0);
  testing::SaveShot(&W, "quick-estimate-area-seconds.png");
  QTest::mouseClick(W.PercentRadio, Qt::LeftButton, {}, QPoint(5, W.PercentRadio->height() / 2));
  EXPECT_EQ(Shown(false), 1);
  EXPECT_EQ(Shown(true), 0);
}

TEST_F(QEstFormTest, MaterialOverviewAreaAndTextFile) {
  // A stored result in which every wall side was reached, the floor/ceiling from one side only.
  TLongWallArr Hits(6, THit{5, 5});
  Hits[0] = {0, 9};
  Hits[1] = {0, 9};
  TQuickRTResult Stored;
  Stored.MeanFreePath = 4.0;
  Stored.EstimatedRoomVolume = 320;
  Stored.RayNumber = 900;
  std::string Error;
  ASSERT_TRUE(WriteQuickFile(QuickFileName(1), Hits, Stored, Error)) << Error;

  TSurfMatDB Db;
  auto& List = Db.ARoomMaterialStringList;
  List.AddMaterialAsStored("Absorber", 1, Uniform(1.0f));  // row 1: no wall has it
  List.AddMaterialAsStored("Wall x", 2, Uniform(0.1f));
  List.AddMaterialAsStored("Wall y", 3, Uniform(0.2f));
  List.AddMaterialAsStored("Floor", 4, Uniform(0.3f));
  TQRvForm W(CountingHooks());
  W.Run();
  W.SetMaterialLibrary(&Db);
  ASSERT_EQ(W.Overview.Rows.size(), 3u);
  EXPECT_EQ(W.Overview.Rows[0].Material, 2);
  EXPECT_EQ(W.AbsorptionChart->SeriesCount(), 3);
  EXPECT_EQ(W.AlfaChart->series().size(), 4);  // three materials and the mean
  EXPECT_EQ(W.StatisticsMemo->toPlainText().indexOf("Absorber"), -1);
  // Floor and ceiling (10 x 8, reached from one side) and the walls (reached from both sides).
  const double Total = 2 * 80 * 0.3 + 2 * 2 * 32 * 0.1 + 2 * 2 * 40 * 0.2;
  EXPECT_NEAR(W.Overview.TotalAbsorption[3], Total, 1e-3);
  // The alpha lines of the materials mark their band values with black crosses; the mean line
  // has no marks.
  W.resize(944, 716);
  W.show();
  W.PageControl->setCurrentIndex(4);
  QTest::qWait(100);  // the chart lays itself out on the page
  {
    auto* View = static_cast<QChartView*>(W.AlfaView);
    const QImage Alfa = View->viewport()->grab().toImage();
    const auto Series = W.AlfaChart->series();
    for (int i = 0; i < static_cast<int>(Series.size()); ++i) {
      SCOPED_TRACE(i);
      auto* L = qobject_cast<QLineSeries*>(Series[i]);
      ASSERT_NE(L, nullptr);
      const bool Mean = i + 1 == static_cast<int>(Series.size());
      EXPECT_EQ(L->lightMarker().isNull(), Mean);
      if (Mean) continue;
      // Around the band value the black arms of the cross (the light grey line alone has none).
      const QPoint At = View->mapFromScene(W.AlfaChart->mapToScene(W.AlfaChart->mapToPosition(L->at(2), L)));
      int Dark = 0;
      for (int y = -4; y <= 4; ++y)
        for (int x = -4; x <= 4; ++x) Dark += QColor(Alfa.pixel(At + QPoint(x, y))).lightness() < 120;
      EXPECT_GE(Dark, 6);
    }
  }
  for (int Page : {1, 2, 4}) {
    W.PageControl->setCurrentIndex(Page);
    testing::SaveShot(&W, ("qest-page-" + std::to_string(Page) + ".png").c_str());
  }

  {
    // Clicks on bars and alpha points tell what they show.
    TMessageRecorder::Scope Messages;
    emit W.QuickRTChart->SeriesClicked(0, 3, QPoint(10, 10));
    emit W.AbsorptionChart->SeriesClicked(1, 0, QPoint(10, 10));
    emit W.UnusedAbsorptionChart->SeriesClicked(0, 7, QPoint(10, 10));
    emit W.AbsorptionChart->SeriesClicked(7, 0, QPoint(10, 10));  // no such series: nothing
    auto* Alpha = qobject_cast<QLineSeries*>(W.AlfaChart->series().at(0));
    ASSERT_NE(Alpha, nullptr);
    emit Alpha->clicked(QPointF(2.2, 0.1));
    const std::vector<std::string> T = Messages->Texts();
    ASSERT_EQ(T.size(), 4u);
    EXPECT_EQ(T[0], "T Sabine(classic) = " + FloatToStrFixed(2, W.QuickRTResult.TSab[4]) +
                        " seconds at 500 Hz");
    EXPECT_EQ(T[1], "Material: " + W.AbsorptionChart->Series(1).Title.toStdString() +
                        ", contributes " + FloatToStrFixed(2, 2 * 2 * 40 * 0.2) + " m² Sabine at 63 Hz");
    EXPECT_EQ(T[2].rfind("Surfaces assigned material: " +
                             W.UnusedAbsorptionChart->Series(0).Title.toStdString() +
                             ", holds an unused potential of ", 0), 0u) << T[2];
    EXPECT_TRUE(T[2].ends_with(" m² Sabine at 8000 Hz")) << T[2];
    EXPECT_EQ(T[3], "Material: " + Alpha->name().toStdString() + ", contributes 0.10 Alpha at 125 Hz");
  }

  W.SecondsRadio->setChecked(true);
  W.InPutInSecondsAdvSpinEdit[2]->setValue(1.5);
  const double Want = 320 * 55.2 / RoomData->SpeedOfSound / 1.5 - Total;
  EXPECT_NEAR(W.OutputAreaAdvEdit[2]->text().toDouble(), Want, 0.06);

  const std::string Name = FirstFreeMaterialsFileName(RoomBaseName);
  EXPECT_EQ(Name, RoomBaseName + ".Materials.00001.txt");
  ASSERT_TRUE(W.WriteAsciiOutput(Name));
  std::ifstream In(Name);
  std::string First, Second;
  std::getline(In, First);
  std::getline(In, Second);
  EXPECT_EQ(First, "Quick estimate results, source: " + W.SourceComboBox->currentText().toStdString());
  EXPECT_EQ(Second, "Room volume:320.00 m³ (estimated from mean free path)");
  EXPECT_EQ(FirstFreeMaterialsFileName(RoomBaseName), RoomBaseName + ".Materials.00002.txt");

  // A print to PDF holds the chosen pages and nothing else.
  const std::string Pdf = Room.Dir / "Print.pdf";
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(QString::fromStdString(Pdf));
  EXPECT_FALSE(W.PrintPages(Printer, {false, false, false, false, false}));
  ASSERT_TRUE(W.PrintPages(Printer, {false, true, false, false, true}));
  const std::string Txt = Pdf + ".txt";
  ASSERT_EQ(std::system(("pdftotext -layout '" + Pdf + "' '" + Txt + "'").c_str()), 0);
  std::ifstream T(Txt);
  const std::string Text((std::istreambuf_iterator<char>(T)), std::istreambuf_iterator<char>());
  // Framed report pages: the chart, then the estimate's section with the rays used ("fi" is a
  // ligature in the PDF's text).
  for (const char* T : {"TELVO", "Page 1", "Quick Estimate Reverberation", "TSabine (modi", "Rays used",
                        "Volume used"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
  EXPECT_NE(Text.find("900"), std::string::npos);
  EXPECT_EQ(Text.find("Estimations"), std::string::npos);
}

// Printed from a window that was never on screen: every chart page, the alpha lines above all,
// fills its band of the page with axes and lettering (not a blank band or a lone shape).
TEST_F(QEstFormTest, ChartsOfPagesNeverShownPrintWhole) {
  StoreEstimate(320);
  TSurfMatDB Db;
  Db.ARoomMaterialStringList.AddMaterialAsStored("Wall x", 2, Uniform(0.1f));
  Db.ARoomMaterialStringList.AddMaterialAsStored("Wall y", 3, Uniform(0.2f));
  Db.ARoomMaterialStringList.AddMaterialAsStored("Floor", 4, Uniform(0.3f));
  TQRvForm W(CountingHooks());
  W.Run();
  W.SetMaterialLibrary(&Db);
  ASSERT_GE(W.AlfaChart->series().size(), 2);
  for (const int Chart : {0, 1, 2, 3}) {
    SCOPED_TRACE(Chart);
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string Pdf = Room.Dir / ("Unshown" + std::to_string(Chart) + ".pdf");
    Printer.setOutputFileName(QString::fromStdString(Pdf));
    std::array<bool, TQRvForm::PrintPageCount> Pages{};
    Pages[static_cast<std::size_t>(Chart)] = true;
    ASSERT_TRUE(W.PrintPages(Printer, Pages));
    const std::string Png = Room.Dir / ("unshown" + std::to_string(Chart));
    const QImage Page = testing::PdfPageImage(Pdf, Png, 40, true);
    ASSERT_FALSE(Page.isNull());
    // The ink (light grid and bars count) below the heading reaches from the top of the chart's
    // band to near the middle of the page, inside the page's frame.
    const int H = Page.height();
    const int Wd = Page.width();
    int First = H, Last = 0;
    for (int y = H * 15 / 100; y < H * 6 / 10; ++y)
      for (int x = Wd * 5 / 100; x < Wd * 95 / 100; ++x)
        if (qGray(Page.pixel(x, y)) < 235) {
          First = std::min(First, y);
          Last = std::max(Last, y);
        }
    EXPECT_GT(Last - First, H * 25 / 100);
  }
}

// "ASCII output" from the window's menu: the proposed name is written and offered to the editor;
// choosing that file again asks once (the window's own question), and No leaves it as it was.
TEST_F(QEstFormTest, AsciiOutputOffersTheFileToTheEditorAndAsksOnceBeforeOverwriting) {
  std::vector<std::string> Started;
  const TProgramLauncher Previous = SetEditorLauncher([&Started](const std::vector<std::string>& Argv) {
    Started.push_back(Argv.size() > 1 ? Argv[1] : std::string());
    return true;
  });
  TMessageRecorder::Scope Messages;
  TQRvForm W(CountingHooks());
  W.show();
  QApplication::processEvents();
  QAction* Ascii = nullptr;
  for (QAction* A : W.findChildren<QAction*>())
    if (A->text() == "ASCII output") Ascii = A;
  ASSERT_NE(Ascii, nullptr);
  // A question of the file dialog's own (messages of the window are recorded, not shown) is
  // counted, refused, and the dialog cancelled.
  int DialogQuestions = 0;
  QTimer Guard;
  Guard.setInterval(5);
  QObject::connect(&Guard, &QTimer::timeout, [&DialogQuestions] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (Box == nullptr) return;
    ++DialogQuestions;
    Box->reject();
    for (QWidget* T : QApplication::topLevelWidgets())
      if (auto* F = qobject_cast<QFileDialog*>(T); F != nullptr && F->isVisible()) F->reject();
  });
  Guard.start();
  auto TypeName = [](const std::string& Typed) {
    testing::WhenModalOpens([Typed](QWidget* D) {
      auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (Edit == nullptr) {
        D->close();
        return;
      }
      if (!Typed.empty()) Edit->setText(QString::fromStdString(Typed));
      QTest::keyClick(Edit, Qt::Key_Return);
    });
  };

  const std::string Name = RoomBaseName + ".Materials.00001.txt";
  Messages->Answers = {mrYes};
  TypeName("");
  Ascii->trigger();
  ASSERT_TRUE(std::filesystem::exists(Name));
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{Name + " has been created.\r\n\r\n Show file in Notewell?"});
  EXPECT_EQ(Started, std::vector<std::string>{Name});

  Messages->Messages.clear();
  Messages->Answers = {mrNo};
  std::filesystem::resize_file(Name, 0);
  TypeName(Name);
  Ascii->trigger();
  EXPECT_EQ(DialogQuestions, 0);
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{Name + ", already exists...overwrite ?"});
  EXPECT_EQ(std::filesystem::file_size(Name), 0u);
  SetEditorLauncher(Previous);
}

}  // namespace
}  // namespace telvo
