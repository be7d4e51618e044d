// The genetic material optimiser window on the fitting shoebox: the refusal without jobs, a
// fitting run pass after pass into the charts and the table, a search range of 0, stopping, and
// the three answers on closing (Yes writes the table, No writes nothing, Cancel stays).

#include "optimisation/ui/GeneticMaterialsForm.h"

#include <QProgressBar>
#include <QLabel>
#include <QApplication>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/ChartTexts.h"
#include "room/ViewLists.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "core/Stream.h"
#include "materials/RoomMaterialFile.h"
#include "optimisation/fitting/tests/FitTestRoom.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

// The shoebox's material file: the three rows at the known coefficients.
void WriteShoeboxMaterialFile() {
  TRoomMaterialFile F;
  const std::vector<TSFreqArr> Rows = testing::TFitTestRoom::KnownRows();
  for (std::size_t w = 0; w < WallMaterials.size(); ++w) {
    TSurfMatIndexRecordEx R;
    R.SurfNumb = static_cast<int32_t>(w + 1);
    R.Index = static_cast<int16_t>(WallMaterials[w]);
    R.DiffCoeff = 0.3f;
    F.Records.push_back(R);
  }
  for (std::size_t m = 0; m < Rows.size(); ++m)
    F.Materials.push_back({static_cast<int32_t>(200 + m), Rows[m], "Row " + std::to_string(m + 1)});
  F.HasDescription = true;
  F.Description = "Shoebox";
  TFileStream S(RoomFileNameOfKind(TFiles::Mat, 0), TFileStream::fmCreate);
  WriteRoomMaterialFile(S, F);
}

struct TGaFormFixture {
  testing::TFitTestRoom Room{200};
  int Prepared = 0, After = 0;
  QPointer<TTestGeneticMaterialsMultipleJobsForm> Form;

  void Open() {
    testing::EnsureApplication();
    Form = new TTestGeneticMaterialsMultipleJobsForm(
        {[this] { return ++Prepared > 0; }, [this] { ++After; }});
    Form->show();
  }
  ~TGaFormFixture() { delete Form.data(); }
};

TEST(GeneticMaterialsForm, WithoutMeasuredJobsTheStartSaysWhy) {
  TGaFormFixture F;
  WriteShoeboxMaterialFile();
  F.Open();
  EXPECT_EQ(F.Form->JobCheckListBox->count(), 0);
  EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Calculate"));
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_FALSE(F.Room.Messages->Texts().empty());
  EXPECT_EQ(F.Room.Messages->Texts().back().substr(0, 32), "No jobs available - probably no ");
  EXPECT_FALSE(F.Form->CalculationInProgress());
}

// "Error Method": hidden without the room's targets file; with it, "Measurements" and "Targets",
// the job list following the click (targets: every job with an active source); with targets
// but no measured job the group offers "Measurements(none)", selects "Targets" and is disabled.
TEST(GeneticMaterialsForm, TheErrorMethodChoiceFollowsTheTargetsFile) {
  struct TCase {
    bool Targets, Measured;
  } Cases[] = {{false, true}, {true, true}, {true, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "targets " << C.Targets << ", measured " << C.Measured);
    TGaFormFixture F;
    WriteShoeboxMaterialFile();
    // Source 1 also sounds in job 2, which has no measurement.
    static_cast<TAbstractSourceObj*>(SourceList->GetItemWithThisNumber(1))->Active[2] = true;
    if (C.Measured) F.Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
    if (C.Targets)
      std::ofstream(RoomFileNameOfKind(TFiles::Targets, 0), std::ios::binary) << "EDT_MIN - - - - 0.5 - - -\r\n";
    F.Open();
    EXPECT_EQ(F.Form->ErrorMethodRadioGroup->isVisible(), C.Targets);
    const int Offered = static_cast<int>(TMultipleJobStudy::OfferJobs(TErrorMethod::onTargets).size());
    if (!C.Targets) {
      EXPECT_EQ(F.Form->JobCheckListBox->count(), 1);
      continue;
    }
    ASSERT_EQ(Offered, 2);
    if (C.Measured) {
      EXPECT_TRUE(F.Form->ErrorMethodRadioGroup->isEnabled());
      EXPECT_EQ(F.Form->MeasurementsRadio->text(), QStringLiteral("Measurements"));
      EXPECT_TRUE(F.Form->MeasurementsRadio->isChecked());
      EXPECT_EQ(F.Form->JobCheckListBox->count(), 1);
      // On the button's circle, where the user clicks.
      const auto OnCircle = [](QWidget* W) { return QPoint(8, W->height() / 2); };
      QTest::mouseClick(F.Form->TargetsRadio, Qt::LeftButton, {}, OnCircle(F.Form->TargetsRadio));
      EXPECT_TRUE(F.Form->TargetsRadio->isChecked());
      EXPECT_EQ(F.Form->JobCheckListBox->count(), Offered);
      QTest::mouseClick(F.Form->MeasurementsRadio, Qt::LeftButton, {}, OnCircle(F.Form->MeasurementsRadio));
      EXPECT_EQ(F.Form->JobCheckListBox->count(), 1);
    } else {
      EXPECT_FALSE(F.Form->ErrorMethodRadioGroup->isEnabled());
      EXPECT_EQ(F.Form->MeasurementsRadio->text(), QStringLiteral("Measurements(none)"));
      EXPECT_TRUE(F.Form->TargetsRadio->isChecked());
      EXPECT_EQ(F.Form->JobCheckListBox->count(), Offered);
    }
  }
}

// The charts at their smallest show their legends and axis titles in full ("Optimized",
// "Absorption coeff.", "Average error in JND's"): no text of a chart is cut short with an ellipsis.
TEST(GeneticMaterialsForm, TheChartsShowTheirLegendsAndTitlesInFull) {
  TGaFormFixture F;
  WriteShoeboxMaterialFile();
  F.Open();
  struct TCase {
    QChartView* Chart;
    std::vector<std::string> Shown;
  } Cases[] = {
      {F.Form->AbsorptionRangechart, {"Absorption coeff.", "Optimized", "63", "1000", "8000"}},
      {F.Form->BestFitnessChart, {"Average error in JND's", "Best Fitting"}},
      {F.Form->LastErrorUpdateChart, {"Seconds", "1", "10", "100000"}}};
  for (TCase& C : Cases) {
    auto* Alone =
        new QChartView(C.Chart->chart());  // the same chart, in a view of the minimum size
    C.Chart->setChart(new QChart);
    Alone->setMinimumSize(C.Chart->minimumSize());
    Alone->resize(C.Chart->minimumSize());
    Alone->show();
    QApplication::processEvents();
    std::vector<std::string> Texts;
    for (const QString& T : testing::VisibleSceneTexts(Alone->scene())) {
      Texts.push_back(T.toStdString());
      EXPECT_FALSE(testing::IsElided(T)) << T.toStdString();
    }
    for (const std::string& T : C.Shown)
      EXPECT_NE(std::find(Texts.begin(), Texts.end(), T), Texts.end()) << T;
    delete Alone;
  }
}

// The window opens on the first material with its range drawn; "Auto scale" lets the left axis
// follow the curves of the selected material, unticked it is 0 to 1.
TEST(GeneticMaterialsForm, OpensOnTheFirstMaterialsRangeAndAutoScaleFollowsTheCurves) {
  TGaFormFixture F;
  WriteShoeboxMaterialFile();
  F.Open();
  F.Form->resize(1100, 760);
  QApplication::processEvents();
  testing::SaveShot(F.Form, "genetic-material-optimizer-open.png");
  EXPECT_EQ(F.Form->MatTable->horizontalHeaderItem(2)->text(), QStringLiteral("Details"));
  EXPECT_EQ(F.Form->MatTable->currentRow(), 0);
  QChart* C = F.Form->AbsorptionRangechart->chart();
  EXPECT_EQ(C->title(), QStringLiteral("Absorption Coefficient, material 200"));
  const auto Curves = [C] {
    double Lo = 1e9, Hi = -1e9;
    int Points = 0;
    for (QAbstractSeries* A : C->series())
      for (const QPointF& P : static_cast<QLineSeries*>(A)->points()) {
        Lo = std::min(Lo, P.y());
        Hi = std::max(Hi, P.y());
        ++Points;
      }
    return std::tuple{Lo, Hi, Points};
  };
  const auto* Y = static_cast<QValueAxis*>(C->axes(Qt::Vertical).first());
  EXPECT_GT(std::get<2>(Curves()), 0) << "the first material's curves at set-up";
  EXPECT_EQ(Y->min(), 0);
  EXPECT_EQ(Y->max(), 1);
  QCheckBox* Auto = F.Form->AutoScaleCheckBox;
  QTest::mouseClick(Auto, Qt::LeftButton, {}, QPoint(5, Auto->height() / 2));
  ASSERT_TRUE(Auto->isChecked());
  for (int Row : {0, 2}) {
    SCOPED_TRACE(Row);
    const QRect Cell = F.Form->MatTable->visualRect(F.Form->MatTable->model()->index(Row, 1));
    QTest::mouseClick(F.Form->MatTable->viewport(), Qt::LeftButton, {}, Cell.center());
    ASSERT_EQ(F.Form->MatTable->currentRow(), Row);
    const auto [Lo, Hi, Points] = Curves();
    ASSERT_GT(Points, 0);
    EXPECT_LE(Y->min(), Lo);
    EXPECT_GE(Y->max(), Hi);
    EXPECT_LT(Y->max() - Y->min(), 0.5) << "the axis follows the curves, not 0 to 1";
  }
  QTest::mouseClick(Auto, Qt::LeftButton, {}, QPoint(5, Auto->height() / 2));
  EXPECT_EQ(Y->min(), 0);
  EXPECT_EQ(Y->max(), 1);
}

// The table as the user edits it: the spin editor of a band cell takes a percentage, the search
// range redraws the range chart while it is typed, and the buttons copy the range and restore the
// file's coefficients of one row (Yes) or of all rows (No).
TEST(GeneticMaterialsForm, TheTableIsEditedInItsCellsAndWithItsButtons) {
  TGaFormFixture F;
  WriteShoeboxMaterialFile();
  F.Open();
  F.Form->resize(1300, 800);
  QApplication::processEvents();
  QTableWidget* T = F.Form->MatTable;
  const auto Click = [T](int Row, int Col) {
    T->scrollTo(T->model()->index(Row, Col));
    const QRect Cell = T->visualRect(T->model()->index(Row, Col));
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, Cell.center());
  };
  // Opens the cell's editor with a double click and types into it; the editor is returned still open.
  const auto Type = [T, &Click](int Row, int Col, const char* Text) -> QAbstractSpinBox* {
    Click(Row, Col);
    const QRect Cell = T->visualRect(T->model()->index(Row, Col));
    QTest::mouseDClick(T->viewport(), Qt::LeftButton, {}, Cell.center());
    QApplication::processEvents();
    auto* Editor = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget());
    if (!Editor) return nullptr;
    Editor->selectAll();
    QTest::keyClicks(Editor, Text);
    return Editor;
  };
  const auto Enter = [](QAbstractSpinBox* Editor) {
    QTest::keyClick(Editor, Qt::Key_Return);
    QApplication::processEvents();
  };

  // 35 typed into the 125 Hz cell of the second material is stored as 0.35.
  QAbstractSpinBox* Band = Type(1, 4, "35");
  ASSERT_NE(qobject_cast<QDoubleSpinBox*>(Band), nullptr) << "a spin editor in the band columns";
  EXPECT_EQ(Band->alignment(), Qt::AlignCenter);
  testing::SaveShot(F.Form, "genetic-material-optimizer-band-editor.png");
  Enter(Band);
  EXPECT_EQ(T->item(1, 4)->text(), QStringLiteral("0.35000"));
  EXPECT_FLOAT_EQ(F.Form->Table().MaterialsEdited[1][2], 0.35f);

  // A search range of 0 shows only the initial curve as soon as it is typed, and silver cells when done.
  QChart* C = F.Form->AbsorptionRangechart->chart();
  const auto PointsOf = [C](int Series) { return static_cast<QLineSeries*>(C->series().at(Series))->count(); };
  ASSERT_GT(PointsOf(3), 0);
  QAbstractSpinBox* Given = Type(1, 12, "0");
  ASSERT_NE(Given, nullptr);
  ASSERT_EQ(PointsOf(3), 0);
  QTest::keyClick(Given, Qt::Key_Escape);  // given up: the stored range's curves again
  QApplication::processEvents();
  EXPECT_EQ(T->item(1, 12)->text(), QStringLiteral("50"));
  EXPECT_EQ(PointsOf(3), 8);
  QAbstractSpinBox* Range = Type(1, 12, "0");
  ASSERT_NE(qobject_cast<QSpinBox*>(Range), nullptr) << "an integer spin editor for the search range";
  EXPECT_EQ(Range->alignment(), Qt::AlignCenter);
  testing::SaveShot(F.Form, "genetic-material-optimizer-range-typed.png");
  EXPECT_EQ(PointsOf(0), 8);
  for (int S = 1; S <= 4; ++S) EXPECT_EQ(PointsOf(S), 0) << S;
  Enter(Range);
  EXPECT_EQ(T->item(1, 12)->text(), QStringLiteral("0"));
  EXPECT_EQ(T->item(1, 5)->background().color(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_NE(T->item(0, 5)->background().color(), QColor(0xC0, 0xC0, 0xC0));

  // "Copy range to other materials" gives every row the selected row's 0.
  Click(1, 1);
  QTest::mouseClick(F.Form->CopyRangeButton, Qt::LeftButton);
  for (int Row = 0; Row < 3; ++Row) EXPECT_EQ(T->item(Row, 12)->text(), QStringLiteral("0")) << Row;

  // "Restore Coefficients": Yes restores the selected row only, No every row.
  Enter(Type(0, 3, "0.5"));
  ASSERT_EQ(T->item(0, 3)->text(), QStringLiteral("0.50000"));
  Click(1, 1);
  F.Room.Messages->Answers = {mrYes};
  QTest::mouseClick(F.Form->RestoreCoefficientsButton, Qt::LeftButton);
  EXPECT_EQ(F.Room.Messages->Texts().back(),
            "Only restore materials for selected material #2:201 Row 2?\r\n(no to restore all materials)");
  EXPECT_EQ(T->item(1, 4)->text(), QStringLiteral("0.20000"));
  EXPECT_EQ(T->item(0, 3)->text(), QStringLiteral("0.50000"));
  F.Room.Messages->Answers = {mrNo};
  QTest::mouseClick(F.Form->RestoreCoefficientsButton, Qt::LeftButton);
  EXPECT_EQ(T->item(0, 3)->text(), QStringLiteral("0.10000"));
}

// Column 2 is 181 pixels wide and the three bar columns share what the others leave, at least 70
// each; beyond 181 each, column 2 takes the rest.
TEST(GeneticMaterialsForm, TheBarColumnsShareTheTablesWidth) {
  TGaFormFixture F;
  WriteShoeboxMaterialFile();
  F.Open();
  QTableWidget* T = F.Form->MatTable;
  const double Dpi = T->logicalDpiX() / 96.0;
  for (int Width : {200, 2600, 4000}) {
    SCOPED_TRACE(Width);
    T->setMinimumWidth(Width);
    T->setMaximumWidth(Width);
    F.Form->resize(Width + 700, 800);
    QApplication::processEvents();
    ASSERT_EQ(T->width(), Width);
    const int Bars = T->columnWidth(13);
    EXPECT_EQ(T->columnWidth(14), Bars);
    EXPECT_EQ(T->columnWidth(15), Bars);
    EXPECT_GE(Bars, std::lround(70 * Dpi));
    EXPECT_LE(Bars, std::lround(181 * Dpi));
    EXPECT_GE(T->columnWidth(2), std::lround(181 * Dpi));
    int Sum = 0;
    for (int c = 0; c < 16; ++c) Sum += T->columnWidth(c);
    if (Width > 2000) {
      EXPECT_LE(Sum, Width) << "the columns fit the table";
    }
  }
  EXPECT_EQ(T->columnWidth(13), std::lround(181 * Dpi));
  EXPECT_GT(T->columnWidth(2), std::lround(181 * Dpi) + 100);
  // The headings of the bar columns in the colours of the "Initial", "Optimized" and "Current" curves.
  const QList<QAbstractSeries*> Curves = F.Form->AbsorptionRangechart->chart()->series();
  for (int c = 13; c <= 15; ++c)
    EXPECT_EQ(T->horizontalHeaderItem(c)->background().color(), static_cast<QLineSeries*>(Curves.at(c - 13))->color())
        << c;
  testing::SaveShot(T, "genetic-material-optimizer-wide-table.png");
}

TEST(GeneticMaterialsForm, FitsPassAfterPassAndWritesTheTableOnYes) {
  TGaFormFixture F;
  F.Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  WriteShoeboxMaterialFile();
  F.Open();
  ASSERT_EQ(F.Form->JobCheckListBox->count(), 1);
  EXPECT_EQ(F.Form->JobCheckListBox->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(F.Form->MatTable->rowCount(), 3);
  EXPECT_EQ(F.Form->ErrorSeries[5]->color(), QColor(0, 0, 128));
  // The third material is not fitted: its band cells turn silver.
  F.Form->MatTable->item(2, 12)->setText(QStringLiteral("0"));
  EXPECT_EQ(F.Form->MatTable->item(2, 5)->background().color(), QColor(0xC0, 0xC0, 0xC0));
  for (int b = 4; b <= 6; ++b) F.Form->BandCheckBoxes[static_cast<std::size_t>(b)]->setChecked(true);
  F.Form->SeedSpinEdit->setValue(5);

  // The charts draw without complaints on the terminal (a zero on a logarithmic axis gave one per
  // bar).
  static std::atomic<int> ChartWarnings{0};
  ChartWarnings = 0;
  const QtMessageHandler Previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& M) {
        if (M.contains(QStringLiteral("Logarithms"))) ++ChartWarnings;
      });
  F.Form->CalculateButtonClick();
  ASSERT_TRUE(F.Form->CalculationInProgress()) << (F.Room.Messages->Texts().empty() ? "" : F.Room.Messages->Texts().back());
  EXPECT_EQ(F.Form->CalculateSpeedButton->text(), QStringLiteral("Stop Calculation"));
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 6; }));
  testing::SaveShot(F.Form, "genetic-material-optimizer-fitting.png");
  QApplication::processEvents();
  F.Form->LastErrorUpdateChart->grab();
  qInstallMessageHandler(Previous);
  EXPECT_EQ(ChartWarnings, 0);
  EXPECT_GT(F.Form->OrigFitnessSet->at(4), 0);
  EXPECT_GT(F.Form->BestFitnessSet->at(4), 0);
  EXPECT_GT(F.Form->ErrorSeries[5]->count(), 0);
  const std::vector<TSFreqArr> Rows = F.Form->Fit().CurrentRows;
  EXPECT_EQ(Rows[2][5], 0.3f);  // the material without a range keeps its value
  EXPECT_EQ(MaterialAbsorption[0][5], 0.1f);  // the room model is never written

  F.Form->CalculateButtonClick();  // stop
  EXPECT_FALSE(F.Form->CalculationInProgress());
  ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork(); }));
  testing::SaveShot(F.Form, "genetic-material-optimizer-after.png");
  const TGeneticMaterialTable Table = F.Form->Table();

  // Cancel keeps the window, No closes without writing; here Yes writes the table.
  F.Room.Messages->Answers = {mrCancel};
  EXPECT_FALSE(F.Form->close());
  F.Room.Messages->Answers = {mrYes};
  F.Form->NewMaterialDescriptionAdvEdit->setText(QStringLiteral("Fitted"));
  EXPECT_TRUE(F.Form->close());
  EXPECT_EQ(F.After, 1);
  EXPECT_EQ(F.Room.Messages->Texts().back(), "Update Material List with Modified Materials?");
  TRoomMaterialFile Written;
  std::string Error;
  ASSERT_TRUE(ReadRoomMaterialFile(RoomFileNameOfKind(TFiles::Mat, 0), Written, Error)) << Error;
  EXPECT_EQ(Written.Description, "Fitted");
  ASSERT_EQ(Written.Materials.size(), 3u);
  for (std::size_t m = 0; m < 3; ++m)
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(Written.Materials[m].AbsCoeffs[b], Table.Bands[m][b]);
  // The results the fitting wrote are gone.
  EXPECT_FALSE(FileOfKindExists(TFiles::MPtEx, 1));
}

TEST(GeneticMaterialsForm, NoOnClosingWritesNothing) {
  TGaFormFixture F;
  F.Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  WriteShoeboxMaterialFile();
  const std::string Before = testing::ReadTextFile(RoomFileNameOfKind(TFiles::Mat, 0));
  F.Open();
  F.Form->BandCheckBoxes[5]->setChecked(true);
  F.Form->SeedSpinEdit->setValue(5);
  F.Form->CalculateButtonClick();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 2; }));
  // Closing while a pass runs asks first, stops, and closes once the pass has ended.
  F.Room.Messages->Answers = {mrYes, mrNo};
  F.Form->close();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form.isNull(); }));
  EXPECT_EQ(F.After, 1);
  EXPECT_EQ(testing::ReadTextFile(RoomFileNameOfKind(TFiles::Mat, 0)), Before);
  EXPECT_FALSE(FileOfKindExists(TFiles::MPtEx, 1));
}

// While the rays that are missing are traced, the status bar counts them against the total,
// names the job and the time left, and the progress bar follows.
TEST(GeneticMaterialsForm, TheStatusBarFollowsTheTracingOfTheMissingRays) {
  TGaFormFixture F;
  F.Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  WriteShoeboxMaterialFile();
  // Enough rays to be traced for a while.
  RoomSetup->NumberOfRays = 4000000;
  std::filesystem::remove(RoomFileNameOfKind(TFiles::His, 1));
  F.Open();
  QTest::mouseClick(F.Form->BandCheckBoxes[5], Qt::LeftButton);
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(F.Form->CalculationInProgress());
  const auto Panel = [&](int p) { return F.Form->StatusPanels[static_cast<std::size_t>(p)]->text(); };
  ASSERT_TRUE(testing::WaitFor([&] { return Panel(1).startsWith(QStringLiteral("Tracing rays: ")); }));
  EXPECT_EQ(Panel(0), QStringLiteral("Receiver independent ray tracing"));
  EXPECT_TRUE(Panel(1).endsWith(QStringLiteral(" of 4000000"))) << Panel(1).toStdString();
  EXPECT_EQ(Panel(2), QStringLiteral("Job: 1"));
  EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("Remaining time (h:m:s): "))) << Panel(3).toStdString();
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->ProgressBar->value() > 0; }));
  EXPECT_LT(F.Form->ProgressBar->value(), 100);
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);  // stop
  ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork(); }));
  EXPECT_EQ(Panel(0), QStringLiteral("Ready for user input...."));
  EXPECT_TRUE(Panel(1).isEmpty());
  F.Room.Messages->Answers = {mrNo};
  F.Form->close();
}

// The error chart names each point by its generation and individual along the bottom; a narrow
// plot shows every n-th name only, and a stop clears them with the curves.
TEST(GeneticMaterialsForm, TheErrorChartLabelsItsPointsByGenerationAndIndividual) {
  TGaFormFixture F;
  F.Room.WriteMeasuredT20(testing::TFitTestRoom::KnownRows());
  WriteShoeboxMaterialFile();
  F.Open();
  F.Form->resize(1400, 800);
  auto* X = qobject_cast<QCategoryAxis*>(F.Form->ErrorChart->chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(X, nullptr);
  EXPECT_TRUE(X->categoriesLabels().isEmpty());  // no numbers before the first point
  QTest::mouseClick(F.Form->BandCheckBoxes[5], Qt::LeftButton);
  F.Form->SeedSpinEdit->setValue(5);
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(F.Form->CalculationInProgress());
  // The preliminary pass draws no point; each later pass one, "0/1", "0/2", ...
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->PassesDone() >= 5; }));
  QApplication::processEvents();
  const QStringList Shown = X->categoriesLabels();
  const int Points = F.Form->ErrorSeries[5]->count();
  ASSERT_GE(Points, 4);
  ASSERT_EQ(Shown.size(), Points);
  for (int i = 0; i < Points; ++i) {
    EXPECT_EQ(Shown[i], QStringLiteral("0/%1").arg(i + 1));
    EXPECT_EQ(X->endValue(Shown[i]), F.Form->ErrorSeries[5]->at(i).x());
  }
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);  // stop
  ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork(); }));
  EXPECT_TRUE(X->categoriesLabels().isEmpty());

  // A dozen points on a narrow chart: only some names, each clear of the one before.
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return F.Form->ErrorSeries[5]->count() >= 12; }));
  F.Form->ErrorChart->setMinimumSize(0, 0);
  F.Form->ErrorChart->setFixedWidth(220);
  ASSERT_TRUE(testing::WaitFor([&] {
    QApplication::processEvents();
    const QStringList L = X->categoriesLabels();
    return !L.isEmpty() && L.size() < F.Form->ErrorSeries[5]->count();
  }));
  const QStringList Few = X->categoriesLabels();
  const QFontMetrics Metrics(X->labelsFont());
  const qreal Gap = F.Form->ErrorChart->chart()->plotArea().width() / X->max();
  for (int i = 1; i < Few.size(); ++i)
    EXPECT_GE((X->endValue(Few[i]) - X->endValue(Few[i - 1])) * Gap, Metrics.horizontalAdvance(Few[i]))
        << Few[i].toStdString();
  testing::SaveShot(F.Form->ErrorChart, "genetic-material-optimizer-error-labels.png");
  QTest::mouseClick(F.Form->CalculateSpeedButton, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitFor([&] { return !F.Form->PassInWork(); }));
  F.Room.Messages->Answers = {mrNo};
  F.Form->close();
}

// The seminar room as it ships offers both of its jobs for fitting on their measurements.
TEST(GeneticMaterialsForm, TheShippedSeminarRoomOffersItsMeasuredJobs) {
  testing::TTempFolder Dir{"telvo-seminar-fit"};
  TMessageRecorder::Scope Rec;
  for (const char* Ext :
       {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck", ".MeasuredEx01", ".MeasuredEx02"})
    std::filesystem::copy_file(std::string(TELVO_EXAMPLES) + "/SeminarRoom" + Ext,
                               Dir / ("SeminarRoom" + std::string(Ext)));
  const std::string SavedDirectivity = SetupStrings.DirectivityDirectory;
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  RoomBaseName = Dir / "SeminarRoom";
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  testing::EnsureApplication();
  {
    TTestGeneticMaterialsMultipleJobsForm Form({[] { return true; }, [] {}});
    Form.resize(1200, 800);
    Form.show();
    ASSERT_EQ(Form.JobCheckListBox->count(), 2);
    EXPECT_TRUE(Form.JobCheckListBox->item(0)->text().startsWith(QStringLiteral("  1 LS1 at MP1")))
        << Form.JobCheckListBox->item(0)->text().toStdString();
    EXPECT_EQ(Form.MatTable->rowCount(), 5);  // the room's five materials
    testing::SaveShot(&Form, "genetic-material-optimizer-seminar-room.png");
  }
  EXPECT_TRUE(Rec->MainFormTexts().empty()) << ::testing::PrintToString(Rec->MainFormTexts());
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
  SetupStrings.DirectivityDirectory = SavedDirectivity;
}

}  // namespace
}  // namespace telvo
