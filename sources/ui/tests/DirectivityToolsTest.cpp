// The directivity tools' windows offscreen: the plot editor typed into, mirrored, calibrated,
// written and read back; the equalisation-and-loss dialog; the 3-D views of the menu command.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/ui/PolarRoseChart.h"
#include "core/ui/tests/UiTestSupport.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityConversions.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "sources/ui/DirectivityBalloon.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/DirectivityTools.h"
#include "sources/ui/EqAndLossForm.h"
#include "sources/ui/PolarPlotsForm.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

class DirectivityTools : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    SavedFolder = SetupStrings.DirectivityDirectory;
    SetupStrings.DirectivityDirectory = Dir.Path();
  }
  void TearDown() override {
    std::vector<QPointer<QWidget>> Windows;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (qobject_cast<T_3DDirectivityForm*>(W) || qobject_cast<TPolarPlotsForm*>(W)) Windows.emplace_back(W);
    for (const QPointer<QWidget>& W : Windows)
      if (W) {
        if (auto* E = qobject_cast<TPolarPlotsForm*>(W.data())) E->DirectivityIsDone = true;
        delete W.data();
      }
    SetupStrings.DirectivityDirectory = SavedFolder;
  }
  void Shot(QWidget* W, const char* Name) {
    const QByteArray Folder = qgetenv("TELVO_SHOT_DIR");
    if (!Folder.isEmpty()) W->grab().save(QString::fromUtf8(Folder) + QStringLiteral("/") + QString::fromLatin1(Name));
  }
  static void Type(QTableWidget* Grid, int Row, int Band, const QString& Text) {
    Grid->item(Row, 2 * Band - 1)->setText(Text);
  }
  static double Cell(QTableWidget* Grid, int Row, int Band) {
    return Grid->item(Row, 2 * Band - 1)->text().toDouble();
  }
  testing::TTempFolder Dir{"telvo-dirtools"};
  std::string SavedFolder;
  TMessageRecorder::Scope Messages;
};

TEST_F(DirectivityTools, PlotEditorTypedRevolvedWrittenAndReadBack) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Directivity polar plot editor"));
  EXPECT_EQ(F->CurrentBand(), 5);
  // The axis titles say which way the user looks at each cut.
  for (const auto& [C, Top, Bottom] : {std::tuple{F->AzimuthChart, "Right", "Left"}, std::tuple{F->ElevationChart, "Up", "Down"}}) {
    EXPECT_EQ(C->Title, QLatin1String(Top));
    EXPECT_EQ(C->Foot, QLatin1String(Bottom));
    EXPECT_EQ(C->LeftTitle, QStringLiteral("Front"));
    EXPECT_EQ(C->RightTitle, QStringLiteral("Back"));
  }
  // One typed azimuth value: a circle in that band, in the grids and the charts.
  Type(F->AzimuthGrid, 4, 5, QStringLiteral("88"));
  for (int R = 0; R < 36; ++R) ASSERT_EQ(Cell(F->AzimuthGrid, R, 5), 88) << R;
  for (int R = 0; R < 35; ++R) ASSERT_EQ(Cell(F->ElevationGrid, R, 5), 88) << R;
  EXPECT_EQ(F->AzimuthGrid->item(4, 10)->checkState(), Qt::Checked);
  EXPECT_EQ(Cell(F->AzimuthGrid, 4, 4), 0);
  EXPECT_NEAR(F->AzimuthChart->RadiusMax(), 88, 1e-9);
  EXPECT_NEAR(F->AzimuthChart->RadiusMin(), 88 - 30, 1e-9);
  EXPECT_EQ(F->AzimuthChart->Series(4).Points[20].Radius, 88);

  Type(F->AzimuthGrid, 9, 5, QStringLiteral("82"));
  Type(F->AzimuthGrid, 18, 5, QStringLiteral("70"));
  Type(F->AzimuthGrid, 0, 5, QStringLiteral("90"));
  Shot(F, "plot-editor.png");
  F->Button(QStringLiteral("Revolve ! Left"))->click();
  // The left half turned into the other three: elevation 90 and 270 degrees (rows 8 and 26).
  EXPECT_NEAR(Cell(F->ElevationGrid, 8, 5), 82, 1e-9);
  EXPECT_NEAR(Cell(F->ElevationGrid, 26, 5), 82, 1e-9);
  EXPECT_NEAR(Cell(F->AzimuthGrid, 27, 5), 82, 1e-9);

  // Create file: written, shown in 3-D, the editor closed.
  ASSERT_TRUE(F->CreateFileAs(Dir / "Revolved.so8"));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(F);
  TDirectionalSourceData D{};
  std::string Error;
  ASSERT_TRUE(ReadDirectionalSourceFile(Dir / "Revolved.so8", D, Error)) << Error;
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E) ASSERT_NEAR(GridLevel(D, A, E, 5), GridLevel(D, 18, E, 5), 1e-3);
  EXPECT_NEAR(GridLevel(D, 18, 18, 5), 90, 1e-4);
  EXPECT_NEAR(D.Header.SPLOnAxisAt10m[5], 70, 1e-4);
  int Views = 0;
  for (QWidget* W : QApplication::topLevelWidgets()) Views += qobject_cast<T_3DDirectivityForm*>(W) != nullptr;
  EXPECT_EQ(Views, 1);

  // Read back: the same cuts; at 2 m the same file shows 6.02 dB higher.
  QPointer<TPolarPlotsForm> G = EditDirectivityPlot(Dir / "Revolved.so8", nullptr);
  ASSERT_TRUE(G);
  EXPECT_TRUE(G->windowTitle().startsWith(QStringLiteral("Directivity polar plot editor - ")));
  EXPECT_NEAR(Cell(G->AzimuthGrid, 9, 5), 82, 0.005);
  EXPECT_NEAR(Cell(G->ElevationGrid, 8, 5), 82, 0.005);
  D.Header.RefDistance = 2;
  ASSERT_TRUE(WriteDirectionalSourceFile(Dir / "Far.So8", D, Error));
  ASSERT_TRUE(G->LoadDirectivity(Dir / "Far.So8"));
  EXPECT_NEAR(Cell(G->AzimuthGrid, 9, 5), 88.02, 0.005);

  // On-axis calibration at 10 m: each band's front 20 dB above the typed value.
  for (int B = 0; B < 8; ++B) G->EqualizationAdvSpinEdit[static_cast<size_t>(B)]->setValue(60 + B);
  G->RefDistanceSpinEdit->setValue(10);
  G->Button(QStringLiteral("...as On-axis sensitiviy/Axial SPL"))->click();
  for (int B = 1; B <= 8; ++B) EXPECT_NEAR(Cell(G->AzimuthGrid, 0, B), 79 + B, 0.005) << B;

  // Closing unsaved asks once; No closes without a file.
  Messages->Answers.push_back(mrNo);
  G->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(G);
  EXPECT_EQ(Messages->Texts().back(), "Save directivity plot before closing plot editor?");

  EXPECT_EQ(EditDirectivityPlot(Dir / "Missing.So8", nullptr), nullptr);
  testing::WriteTextFile(Dir / "Note.txt", "x");
  EXPECT_EQ(EditDirectivityPlot(Dir / "Note.txt", nullptr), nullptr);
  EXPECT_EQ(Messages->Texts().back(), "Illegal file type!");
}

// "Selected band" makes the legends radio buttons: a click makes the clicked band current and the
// only one shown in both charts. "Active bands" makes them check boxes again.
TEST_F(DirectivityTools, SelectedBandLegendsChooseTheClickedBand) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->resize(1200, 800);
  F->show();
  QApplication::processEvents();
  const auto ClickLegend = [](TPolarRoseChart* C, int Entry) {
    for (int y = 0; y < C->height(); ++y)
      for (int x = C->width() - 1; x >= 0; x -= 4)
        if (C->LegendEntryAt(QPoint(x, y)) == Entry) {
          QTest::mouseClick(C, Qt::LeftButton, {}, QPoint(x, y));
          return true;
        }
    return false;
  };
  ASSERT_TRUE(F->SelectedBandRadio->isChecked());
  ASSERT_EQ(F->CurrentBand(), 5);
  for (int Band : {2, 7, 3}) {
    SCOPED_TRACE(Band);
    ASSERT_TRUE(ClickLegend(F->AzimuthChart, Band - 1));
    EXPECT_EQ(F->CurrentBand(), Band);
    for (TPolarRoseChart* C : {F->AzimuthChart, F->ElevationChart}) {
      EXPECT_TRUE(C->LegendRadio);
      for (int S = 0; S < 8; ++S) EXPECT_EQ(C->Series(S).Active, S == Band - 1) << S;
    }
  }
  Shot(F, "plot-editor-selected-band.png");
  // Check boxes: a click adds a band; the highest active one is current.
  QTest::mouseClick(F->ActiveBandsRadio, Qt::LeftButton, {},
                    QPoint(5, F->ActiveBandsRadio->height() / 2));
  ASSERT_TRUE(F->ActiveBandsRadio->isChecked());
  EXPECT_FALSE(F->AzimuthChart->LegendRadio);
  ASSERT_TRUE(ClickLegend(F->ElevationChart, 1));
  EXPECT_EQ(F->CurrentBand(), 3);
  EXPECT_TRUE(F->AzimuthChart->Series(1).Active);
  EXPECT_TRUE(F->AzimuthChart->Series(2).Active);
}

// Whatever size the user gives the editor, each chart stays 1.5 times as wide as high, the
// elevation panel takes half the height of the cuts, and the grids get the width that is left.
TEST_F(DirectivityTools, PlotEditorKeepsItsProportionsWhenResized) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->show();
  // A narrow window leaves the grids their least width and shrinks the charts; a wide one gives
  // the charts the full height of their panels. Second: the least share of that height.
  const std::vector<std::pair<QSize, double>> Sizes{
      {QSize(1308, 900), 0.9}, {QSize(1600, 1000), 1}, {QSize(1000, 900), 0}, {QSize(1900, 950), 1}};
  for (const auto& [Size, HeightShare] : Sizes) {
    SCOPED_TRACE(Size.width());
    F->resize(Size);
    QApplication::processEvents();
    const QWidget* Upper = F->AzimuthChart->parentWidget();
    const QWidget* Lower = F->ElevationChart->parentWidget();
    const QWidget* Cuts = Lower->parentWidget();
    ASSERT_EQ(Upper->parentWidget(), Cuts);
    EXPECT_NEAR(Lower->height(), Cuts->height() / 2.0, 1);
    EXPECT_NEAR(Upper->height(), Cuts->height() / 2.0, 1);
    EXPECT_EQ(Lower->y(), Upper->y() + Upper->height());
    for (const auto& [Chart, Grid] : {std::pair{static_cast<QWidget*>(F->AzimuthChart), F->AzimuthGrid},
                                      std::pair{static_cast<QWidget*>(F->ElevationChart), F->ElevationGrid}}) {
      EXPECT_NEAR(Chart->width(), 1.5 * Chart->height(), 1.5);
      EXPECT_GE(Chart->height() + 1, HeightShare * Chart->parentWidget()->height());
      // The grid shows the angle and at least one band's value and Fixed box.
      EXPECT_GE(Grid->width(), 240);
      EXPECT_EQ(Grid->geometry().right(), Grid->parentWidget()->width() - 1);
      EXPECT_GT(Grid->x(), Chart->geometry().right());
      // The fixed angle column covers the grid's whole height.
      const auto* Angles = Grid->findChild<QTableView*>(QStringLiteral("AngleColumn"));
      ASSERT_NE(Angles, nullptr);
      EXPECT_EQ(Angles->geometry().bottom(), Grid->viewport()->geometry().bottom());
    }
    Shot(F, ("plot-editor-" + std::to_string(Size.width()) + ".png").c_str());
  }
  // The editor fits on a screen of 1024 x 800 pixels.
  EXPECT_LE(F->minimumSizeHint().width(), 1024);
  EXPECT_LE(F->minimumSizeHint().height(), 800);
}

// The angle column is the grids' fixed column: it stays at the left while the band columns
// scroll (the editor opens on the 1000 Hz band, scrolled to the right), follows the rows, and a
// click on an angle selects its row.
TEST_F(DirectivityTools, PlotEditorKeepsTheAnglesInSightWhileTheBandsScroll) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->resize(1308, 900);
  F->show();
  QApplication::processEvents();
  for (QTableWidget* G : {F->AzimuthGrid, F->ElevationGrid}) {
    auto* Angles = G->findChild<QTableView*>(QStringLiteral("AngleColumn"));
    ASSERT_NE(Angles, nullptr);
    const int Left = G->frameWidth();
    // The current band's value and Fixed columns show right of the angles: at opening (1000 Hz)
    // and after the user moves to the last and to the first band.
    for (const int Column : {9, 15, 1}) {
      SCOPED_TRACE(Column);
      if (G->currentColumn() != Column) G->setCurrentCell(0, Column);
      QApplication::processEvents();
      EXPECT_GE(G->columnViewportPosition(Column), Angles->width());
      EXPECT_LE(G->columnViewportPosition(Column + 1) + G->columnWidth(Column + 1), G->viewport()->width());
    }
    G->horizontalScrollBar()->setValue(G->horizontalScrollBar()->maximum());
    G->verticalScrollBar()->setValue(G->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(G->horizontalScrollBar()->maximum(), 0);
    EXPECT_LT(G->columnViewportPosition(0), 0);  // the grid's own angle cells have scrolled away
    EXPECT_TRUE(Angles->isVisible());
    EXPECT_EQ(Angles->x(), Left);
    EXPECT_EQ(Angles->width(), G->columnWidth(0));
    EXPECT_EQ(Angles->model()->headerData(0, Qt::Horizontal).toString(),
              G == F->AzimuthGrid ? QStringLiteral("Azimuth angle") : QStringLiteral("Elevation angle"));
    // The angle beside a row is that row's angle.
    const int Row = G->rowCount() - 3;
    const QRect Cell = Angles->visualRect(Angles->model()->index(Row, 0));
    ASSERT_TRUE(Angles->viewport()->rect().contains(Cell.center()));
    EXPECT_EQ(Cell.top(), G->rowViewportPosition(Row));
    QTest::mouseClick(Angles->viewport(), Qt::LeftButton, {}, Cell.center());
    EXPECT_TRUE(G->selectionModel()->isRowSelected(Row, {}));
  }
  Shot(F, "plot-editor-angles.png");
}

// A click on a point of a chart selects its row in the grid; the front point of the elevation
// chart is edited in the azimuth grid. The wheel over the balloon zooms it.
TEST_F(DirectivityTools, PlotEditorChartClicksAndTheWheel) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->resize(1308, 900);
  F->show();
  QApplication::processEvents();
  const auto ClickPoint = [](TPolarRoseChart* C, int Point) {
    const double Radius = C->Series(4).Points[static_cast<size_t>(Point)].Radius;
    QTest::mouseClick(C, Qt::LeftButton, {}, C->PointPosition(C->rect(), 10.0 * Point, Radius).toPoint());
  };
  ClickPoint(F->AzimuthChart, 7);
  EXPECT_EQ(F->AzimuthGrid->currentRow(), 7);
  ClickPoint(F->ElevationChart, 12);
  EXPECT_EQ(F->ElevationGrid->currentRow(), 11);  // the elevation grid starts at 10 degrees
  EXPECT_TRUE(Messages->Signals.empty());
  ClickPoint(F->ElevationChart, 0);
  ASSERT_EQ(Messages->Signals.size(), 1u);
  EXPECT_EQ(Messages->Signals[0].Text, "Edit this point in Azimuth chart!");
  EXPECT_EQ(F->AzimuthGrid->currentRow(), 0);
  EXPECT_EQ(F->CurrentBand(), 5);

  T_3DDirectivity* Balloon = F->_3DDirectivity;
  const auto Wheel = [Balloon](int Delta) {
    const QPointF At(Balloon->width() / 2.0, Balloon->height() / 2.0);
    QWheelEvent E(At, Balloon->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Balloon, &E);
    return Balloon->CurrViewParams.ZoomFactor;
  };
  // Up steps zoom in, a down step zooms out again.
  const float Start = Balloon->CurrViewParams.ZoomFactor;
  const float In = Wheel(120);
  EXPECT_GT(In, Start);
  EXPECT_GT(Wheel(120), In);
  EXPECT_NEAR(Wheel(-120), In, 1e-4);
}

// A "Fixed" box sits in the middle of its cell: a click there fixes the point, a click at the
// cell's left edge does not.
TEST_F(DirectivityTools, PlotEditorFixedBoxesToggleInTheMiddleOfTheirCells) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->resize(1600, 1000);
  F->show();
  QApplication::processEvents();
  QTableWidget* G = F->AzimuthGrid;
  QTableWidgetItem* Fixed = G->item(9, 10);
  G->scrollToItem(Fixed);
  QApplication::processEvents();
  const QRect Cell = G->visualItemRect(Fixed);
  QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, QPoint(Cell.left() + 4, Cell.center().y()));
  EXPECT_FALSE(F->Model.AzimuthFixed(9, 5));
  QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, Cell.center());
  EXPECT_TRUE(F->Model.AzimuthFixed(9, 5));
  EXPECT_EQ(Fixed->checkState(), Qt::Checked);
}

// A ticked "Fixed" box shows a dark tick on every band's colour, the dark 63 Hz cells (white text)
// as well as the light 1000 Hz ones.
TEST_F(DirectivityTools, PlotEditorTicksShowOnEveryBandsColour) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->resize(1600, 1000);
  F->show();
  QApplication::processEvents();
  QTableWidget* G = F->AzimuthGrid;
  for (const int Band : {1, 2, 5, 8}) {
    SCOPED_TRACE(Band);
    QTableWidgetItem* Fixed = G->item(3, 2 * Band);
    G->scrollToItem(Fixed);
    QApplication::processEvents();
    const QRect Cell = G->visualItemRect(Fixed);
    const auto DarkPixels = [&] {
      const QImage I = G->viewport()->grab().toImage();
      int Dark = 0;
      for (int y = Cell.center().y() - 4; y <= Cell.center().y() + 4; ++y)
        for (int x = Cell.center().x() - 4; x <= Cell.center().x() + 4; ++x) Dark += qGray(I.pixel(x, y)) < 110;
      return Dark;
    };
    EXPECT_EQ(DarkPixels(), 0);
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, Cell.center());
    ASSERT_EQ(Fixed->checkState(), Qt::Checked);
    EXPECT_GE(DarkPixels(), 5);
  }
  Shot(F, "ploteditor-ticks.png");
}

// A value still being typed in a cell counts before a command acts on the cuts.
TEST_F(DirectivityTools, PlotEditorCommandsTakeTheValueBeingTyped) {
  QPointer<TPolarPlotsForm> F = OpenPlotEditor(nullptr);
  ASSERT_TRUE(F);
  F->show();
  QApplication::processEvents();
  QTableWidget* G = F->AzimuthGrid;
  G->setFocus();
  G->setCurrentCell(3, 9);
  G->editItem(G->item(3, 9));
  auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(Editor, nullptr);
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("77"));
  F->Button(QStringLiteral("Left->Right"))->click();
  EXPECT_EQ(Cell(G, 3, 5), 77);
  EXPECT_EQ(Cell(G, 33, 5), 77);  // 30 degrees mirrored to 330
  EXPECT_EQ(G->item(3, 10)->checkState(), Qt::Checked);
}

TEST_F(DirectivityTools, EqAndLossDialogShowsTheResponseItApplies) {
  TSFreqArr Power{};
  for (int B = 1; B <= 8; ++B) Power[B] = 100.0f + static_cast<float>(B);
  TEqAndLossForm F;
  F.SetData(false, Power);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Adjust electro acoustical source or natural source"));
  EXPECT_FALSE(F.FreqComboBox->isEnabled());
  EXPECT_EQ(F.FreqComboBox->currentText(), QStringLiteral("1000"));
  F.EqualizationAdvSpinEdit[2]->setValue(2);
  F.LossAdvSpinEdit[2]->setValue(3);
  EXPECT_EQ(F.PowerInASCIIAdvEdit[2]->text(), QStringLiteral("103.00"));
  EXPECT_EQ(F.FreqResponseAdvEdit[2]->text(), QStringLiteral("102.0"));
  F.ApplySensitivityCheckBox->click();
  EXPECT_TRUE(F.FreqComboBox->isEnabled());
  EXPECT_FALSE(F.SensitivityAdvSpinEdit->isEnabled());
  F.show();
  Shot(&F, "eq-and-loss.png");
  const TEqAndLossValues V = F.Values();
  EXPECT_TRUE(V.ApplySensitivity);
  EXPECT_EQ(V.Loss[2], 3);
  EXPECT_EQ(V.SensitivityFrequency, 1000);

  F.SetData(true, Power);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Adjust calibrated source (0 dB at 1000 Hz)"));
  EXPECT_TRUE(F.SensitivityGroup->isHidden());
  EXPECT_TRUE(F.LossAdvSpinEdit[0]->isHidden());
  EXPECT_EQ(F.FreqResponseAdvEdit[4]->text(), QStringLiteral("0.0"));
  EXPECT_EQ(F.FreqResponseAdvEdit[7]->text(), QStringLiteral("3.0"));
  Shot(&F, "eq-and-loss-calibrated.png");
}

TEST_F(DirectivityTools, ViewingAFileTwiceBringsTheFirstViewForward) {
  testing::WriteBinaryFile(Dir / "Box.So8", testing::MakeSo8([](int, int E, int) { return 80.0f + static_cast<float>(E); }));
  ViewDirectivityFiles({Dir / "Box.So8", Dir / "Missing.So8", Dir / "BOX.so8"}, nullptr);
  int Views = 0;
  for (QWidget* W : QApplication::topLevelWidgets()) Views += qobject_cast<T_3DDirectivityForm*>(W) != nullptr;
  EXPECT_EQ(Views, 1);
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{"Illegal file name"});
}

// The text export's open dialog starts on the name "*.So8"; a file typed over it and the proposed
// output name accepted write the text beside the input.
TEST_F(DirectivityTools, TextExportOpensOnSo8NamesAndWritesBesideTheInput) {
  testing::WriteBinaryFile(Dir / "Box.So8", testing::MakeSo8([](int, int E, int) { return 80.0f + static_cast<float>(E); }));
  QString Offered, Proposed;
  testing::WhenModalOpens([&](QWidget* W) {
    auto* Name = W->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (Name == nullptr) {
      W->close();
      return;
    }
    Offered = Name->text();
    testing::WhenModalOpens([&](QWidget* Save) {
      if (auto* D = qobject_cast<QFileDialog*>(Save); D && !D->selectedFiles().isEmpty())
        Proposed = D->selectedFiles().first();
      QTest::keyClick(Save, Qt::Key_Return);
    });
    Name->setText(QStringLiteral("Box.So8"));
    QTest::keyClick(Name, Qt::Key_Return);
  });
  RunDirectivityTool(TDirectivityTool::ExportText, nullptr);
  EXPECT_EQ(Offered, QStringLiteral("*.So8"));
  const std::string Out = Dir / "Box.ASC_DirectivityFilesAsASCII";
  EXPECT_EQ(Proposed.toStdString(), Out);
  EXPECT_TRUE(std::filesystem::exists(Out));
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{"ASCII output  saved in: \r\n" + Out});
}

}  // namespace
}  // namespace telvo
