// The parameter results window on a computed job of a small shoebox: the pages it fills, the
// receivers it leaves out, the receiver groups linked to the job, the noise-control sources kept
// between openings, and printing chosen pages into a PDF.

#include "results/ui/ParametersWindow.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLogValueAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <QWindow>
#include <QXYSeries>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "core/MessageDlg.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/tests/PictureProposal.h"
#include "core/ui/tests/UiTestSupport.h"
#include "core/ui/tests/SaveShot.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "parameters/ui/ParametersMemo.h"
#include "parameters/ui/StringGridForm.h"
#include "report/ui/tests/PdfText.h"
#include "results/ParameterFileExport.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The shoebox with job 1 computed: two point sources, three receivers, the third standing at
// the first source.
class ParametersWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    Room.Receivers->Receiver(2)->AbsPosition = TPt3D(1.5, 2.2, 1.4);
    RoomSetup->MinReceiverWallDistance = 0.5f;
    TTracingRun Trace({}, 2);
    ASSERT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
    TThreadedResponseRun Run({}, 2);
    TResponseOutcome Outcome;
    ASSERT_TRUE(Run.PrepareMultiPoint(1, 0, Outcome)) << Outcome.Text;
    ASSERT_TRUE(Run.Run().Derived());
    std::string Error;
    ASSERT_TRUE(Run.WriteResults(Error)) << Error;
  }

  // A window on job 1, as the job window opens it.
  QPointer<TParameters> Open() {
    QPointer<TParameters> W = new TParameters;
    W->show();
    W->LoadMultiPointParameters(1, false);
    return W;
  }
  static void Close(QPointer<TParameters>& W) {
    W->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(W.isNull());
  }

  testing::TRunRoom Room;
  TMessageRecorder::Scope Messages;
};

TEST_F(ParametersWindowTest, OpensTheJobAndLeavesOutTheReceiverAtASource) {
  QPointer<TParameters> W = Open();
  EXPECT_TRUE(W->windowTitle().startsWith("Multi point response parameters - job 1 (Simulated mode)"))
      << W->windowTitle().toStdString();
  // No group is linked to job 1: all receivers, but not the one at the source.
  EXPECT_EQ(W->ReceiverGroupsRadioGroup->currentRow(), 0);
  EXPECT_EQ(W->ReceiverGroupsRadioGroup->count(), 96);
  EXPECT_FALSE(W->ReceiversCheckListBox->isEnabled());
  EXPECT_EQ(W->ReceiversCheckListBox->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(W->ActiveReceiversString, "Active receivers: 1,2");
  EXPECT_EQ(W->_3DSourcesDefined->ActiveReceivers, (std::vector<bool>{true, true, false}));

  EXPECT_FALSE(W->ParametersMemo->toPlainText().isEmpty());
  // The notebook's warning stands in the window above the pages, not only in the caption.
  const QString Warning = QString::fromStdString(W->ParametersMemo->Notebook.ErrorString());
  EXPECT_EQ(W->WarningLine->isVisibleTo(W), !Warning.isEmpty());
  EXPECT_EQ(W->WarningLine->text(), Warning);
  ASSERT_EQ(W->ParametersChart->SeriesCount(), 2);
  // The selected receiver (the first) is in front; in 2-D only it is drawn.
  EXPECT_TRUE(W->ParametersChart->Series(1).Title.startsWith("R1"));
  EXPECT_FALSE(W->ParametersChart->Series(0).Active);
  EXPECT_TRUE(W->PageVisible(TParameters::pgStatistics));
  EXPECT_FALSE(W->PageVisible(TParameters::pgVersusDistance));  // two active sources
  EXPECT_FALSE(W->PageVisible(TParameters::pgDL2));
  // Energies of both sources at both held receivers, but the page waits for the activity file.
  EXPECT_EQ(W->SourceCount, 2);
  EXPECT_EQ(W->SourceEnergyArray.size(), 4u);
  EXPECT_EQ(W->SourceSPLChart->SeriesCount(), 2);
  EXPECT_FALSE(W->PageVisible(TParameters::pgNoiseControl));
  EXPECT_EQ(W->CurrentPage(), TParameters::pg3D);

  // The arrow keys on the tab bar step over the hidden pages.
  {
    QTabBar* Bar = W->PageControl1->tabBar();
    std::vector<int> Reached;
    for (int k = 0; k < TParameters::PageCount; ++k) {
      QTest::keyClick(Bar, Qt::Key_Right);
      Reached.push_back(W->CurrentPage());
    }
    for (const int p : Reached) EXPECT_TRUE(W->PageVisible(p)) << p;
    EXPECT_EQ(Reached.back(), TParameters::pgMeasured);
    W->SetCurrentPage(TParameters::pg3D);
  }
  // The next receiver comes to the front of the bar chart.
  W->Action("Scroolreceiverseries1")->trigger();
  EXPECT_TRUE(W->ParametersChart->Series(1).Title.startsWith("R2"));
  EXPECT_EQ(W->ParametersChart->Title.join(""), "Selected energy parameters, receiver:2(Simulated)");
  // In 3-D every receiver's series is drawn, with a legend; rotation is enabled off orthogonal.
  W->Action("_3DParametersGraphMenuItem")->trigger();
  EXPECT_TRUE(W->ParametersChart->View.View3D);
  EXPECT_TRUE(W->ParametersChart->Series(0).Active);
  EXPECT_TRUE(W->ParametersChart->LegendVisible);
  EXPECT_EQ(W->ParametersChart->Title.join(""), "Selected energy parameter (Simulated)");
  EXPECT_FALSE(W->ParametersChart->View.Orthogonal);
  W->Action("RotateleftMenuItem")->trigger();
  EXPECT_EQ(W->ParametersChart->View.Rotation, 335);
  // Erasing another job's files leaves the window open; erasing this job's closes it.
  W->WMJobFilesErased(2);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(W.isNull());
  W->WMJobFilesErased(1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
  EXPECT_EQ(fs::file_size(RoomFileNameOfKind(TFiles::MSourceActive, 1)), 4u + 2 * 37);
}

TEST_F(ParametersWindowTest, NoiseControlSourcesAreKeptBetweenOpenings) {
  QPointer<TParameters> W = Open();
  Close(W);
  W = Open();
  ASSERT_TRUE(W->PageVisible(TParameters::pgNoiseControl));
  ASSERT_EQ(W->SourceEnergyChart->SeriesCount(), 2);
  EXPECT_EQ(W->SourceEnergyChart->Series(0).Title, "Source: 1");
  EXPECT_EQ(W->SourceSPLChart->SubTitle, QStringList{"1,2"});

  // Every source off: every level of every receiver is the floor.
  W->Action("Deactivateallsources1")->trigger();
  for (int s = 0; s < W->SourceSPLChart->SeriesCount(); ++s)
    for (double V : W->SourceSPLChart->Series(s).Values) EXPECT_EQ(V, -9990);
  EXPECT_TRUE(W->SourceSPLChart->SubTitle.isEmpty());

  // Single-source mode gives back the states it found.
  W->ToggleSourceSeries(1);
  W->SetSingleSourceMode(true);
  W->SourceEnergyChartListBox->item(0)->setSelected(true);
  EXPECT_TRUE(W->SourceEnergyChart->Series(0).Active);
  EXPECT_EQ(W->SourceSPLChart->SubTitle, QStringList{"Single Source mode, source: 1"});
  W->SetSingleSourceMode(false);
  EXPECT_FALSE(W->SourceEnergyChart->Series(0).Active);
  EXPECT_TRUE(W->SourceEnergyChart->Series(1).Active);
  const double Level = W->SourceSPLChart->Series(1).Values[5];
  EXPECT_GT(Level, -100);

  // "Select previous receiver" from the first shows the last held receiver.
  W->SourceEnergySelectReceiver(-1);
  EXPECT_EQ(W->SourceEnergyReceiver, 2);
  EXPECT_EQ(W->SourceSPLChart->Title.join(""), "Receiver:2");
  EXPECT_TRUE(W->SourceEnergyChart->Title.join("").endsWith("at receiver:2"));
  Close(W);

  W = Open();
  ASSERT_TRUE(W->PageVisible(TParameters::pgNoiseControl));
  EXPECT_FALSE(W->SourceEnergyChart->Series(0).Active);
  EXPECT_TRUE(W->SourceEnergyChart->Series(1).Active);
  EXPECT_EQ(W->SourceEnergyChartListBox->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(W->SourceSPLChart->Series(1).Values[5], Level);

  // Printed, the page is one picture, the source energies above the levels: one page.
  const testing::TTempFolder Temp("telvo-noise-print");
  const QString Pdf = QString::fromStdString(Temp / "noise.pdf");
  W->PrintDialog = [&](QWidget*, const QString&) { return std::unique_ptr<QPagedPaintDevice>(new QPdfWriter(Pdf)); };
  W->PageSelection = [](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (auto& B : Boxes) B.Checked = false;
    Boxes[TParameters::pgNoiseControl].Checked = true;
    return true;
  };
  ASSERT_TRUE(W->WMPrintForm());
  EXPECT_EQ(testing::PdfPageCount(Pdf.toStdString()), 1);
  Close(W);
}

TEST_F(ParametersWindowTest, ReceiverGroupsAndTheirLinkToTheJob) {
  ReceiverList->SetDescription(0, "Front");
  QPointer<TParameters> W = Open();
  // "All receivers": the group buttons do nothing.
  W->ReceiverJobEqualGroupButton->click();
  EXPECT_EQ(ReceiverList->GetBasicDescriptionString(0), "Front");

  W->SelectReceiverGroup(1);
  EXPECT_TRUE(W->ReceiversCheckListBox->isEnabled());
  EXPECT_TRUE(W->_3DSourcesDefined->AreClickableReceivers());
  // Clicking receivers off down to none checks the first again.
  W->WMReceiverClicked(0);
  EXPECT_EQ(W->ActiveReceiversString, "Active receivers: 2");
  W->WMReceiverClicked(1);
  EXPECT_EQ(W->ActiveReceiversString, "Active receivers: 1");
  EXPECT_EQ(W->ParametersChart->SeriesCount(), 1);
  EXPECT_EQ(W->ParametersMemo->Notebook.ReceiverInMem, 1);
  // One receiver: no 3-D bars and no legend.
  W->Action("_3DParametersGraphMenuItem")->trigger();
  EXPECT_FALSE(W->Action("_3DParametersGraphMenuItem")->isChecked());
  EXPECT_FALSE(W->ParametersChart->LegendVisible);

  // Link group 1 to the job: the first checked receiver carries the tag, the group is saved.
  W->WMReceiverClicked(1);
  ReceiverList->SetDescription(1, "Back #Job12");
  W->ReceiverJobEqualGroupButton->click();
  EXPECT_EQ(ReceiverList->GetBasicDescriptionString(0), "Front #Job1");
  EXPECT_EQ(ReceiverList->GetBasicDescriptionString(1), "Back #Job12");
  EXPECT_FALSE(ReceiverList->GetMultiReceiverIsActive(0, 2));
  Close(W);

  // Opening job 1 now selects group 1 by itself.
  W = Open();
  EXPECT_EQ(W->ReceiverGroupsRadioGroup->currentRow(), 1);
  EXPECT_EQ(W->ActiveReceiversString, "Active receivers: 1,2");
  // Unlinking takes the tag of group 1 only.
  W->ReceiverGroupButton->click();
  EXPECT_EQ(ReceiverList->GetBasicDescriptionString(0), "Front");
  EXPECT_EQ(ReceiverList->GetBasicDescriptionString(1), "Back #Job12");
  Close(W);
}

// "Toggle receivers on/off" inverts each receiver's check, it does not switch them all on; the
// receiver at a source stays out.
TEST_F(ParametersWindowTest, ToggleReceiversInvertsEachCheck) {
  QPointer<TParameters> W = Open();
  W->SelectReceiverGroup(1);
  W->WMReceiverClicked(0);
  ASSERT_EQ(W->ActiveReceiversString, "Active receivers: 2");
  W->Action("ToggleReceiversOnOFF")->trigger();
  const QListWidget* List = W->ReceiversCheckListBox;
  EXPECT_EQ(List->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(List->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(List->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(W->ActiveReceiversString, "Active receivers: 1");
  Close(W);
}

// Job 3 has one point source: the distance pages are filled.
TEST_F(ParametersWindowTest, OnePointSourceShowsTheDistancePages) {
  // The first receiver of the list the farthest from the source.
  Room.Receivers->Receiver(0)->AbsPosition = TPt3D(5.6, 4.6, 2.6);
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSources(3)) << Trace.ErrorText();
  TThreadedResponseRun Run({}, 2);
  TResponseOutcome Outcome;
  ASSERT_TRUE(Run.PrepareMultiPoint(3, 0, Outcome)) << Outcome.Text;
  ASSERT_TRUE(Run.Run().Derived());
  std::string Error;
  ASSERT_TRUE(Run.WriteResults(Error)) << Error;

  QPointer<TParameters> W = new TParameters;
  W->show();
  W->LoadMultiPointParameters(3, false);
  ASSERT_TRUE(W->PageVisible(TParameters::pgVersusDistance));
  EXPECT_FALSE(W->PageVisible(TParameters::pgNoiseControl));  // one source
  QChart* C = W->ParametersVersusDistanceChart->chart();
  ASSERT_EQ(C->series().size(), 8);
  EXPECT_EQ(C->series()[0]->name(), "63 Hz");
  // Each band has its own point mark, in band order.
  const TPointerStyle Marks[8] = {TPointerStyle::Rectangle, TPointerStyle::Circle,       TPointerStyle::Triangle,
                                  TPointerStyle::DownTriangle, TPointerStyle::Cross, TPointerStyle::DiagonalCross,
                                  TPointerStyle::Star,      TPointerStyle::Diamond};
  for (int b = 0; b < 8; ++b) {
    const auto* L = static_cast<QXYSeries*>(C->series()[b]);
    EXPECT_EQ(L->lightMarker(), PointerImage(Marks[b], L->color(), static_cast<int>(L->markerSize()), 1)) << b;
  }
  // The lines run from the nearest receiver to the farthest.
  for (auto* S : C->series()) {
    const auto* L = static_cast<QXYSeries*>(S);
    ASSERT_EQ(L->count(), 2);
    EXPECT_LT(L->at(0).x(), L->at(1).x()) << S->name().toStdString();
  }
  EXPECT_TRUE(C->legend()->isVisible());
  // A cross parameter: one series, no legend; back to a frequency parameter: all eight.
  const int Freq = static_cast<int>(W->ParametersMemo->Notebook.View().ViewRoomAcouParameterArray.size());
  W->CurrentParameterVersusDistanceParameter = Freq;
  W->UpdateParametersVersusDistanceChart();
  EXPECT_FALSE(C->legend()->isVisible());
  int Shown = 0;
  for (auto* S : C->series()) Shown += S->isVisible() ? 1 : 0;
  EXPECT_EQ(Shown, 1);
  W->CurrentParameterVersusDistanceParameter = 0;
  W->UpdateParametersVersusDistanceChart();
  for (auto* S : C->series()) EXPECT_TRUE(S->isVisible());
  EXPECT_TRUE(C->legend()->isVisible());
  // The spatial decay of the two held receivers, without STI: curve set 0, then 1.
  ASSERT_TRUE(W->ParametersMemo->Notebook.Dl2Exists);
  EXPECT_TRUE(W->PageVisible(TParameters::pgDL2));
  EXPECT_FALSE(W->PageVisible(TParameters::pgSTI));
  EXPECT_EQ(W->CurrentDL2ChartBand, 0);
  W->Action("NextDL2CurveMenuItem")->trigger();
  EXPECT_EQ(W->CurrentDL2ChartBand, 1);
  QChart* D = W->DL2Chart->chart();
  ASSERT_EQ(D->series().size(), 3);
  EXPECT_EQ(static_cast<QXYSeries*>(D->series()[0])->count(), 2);
  EXPECT_TRUE(D->title().startsWith("Simulated spatial decay, DL2(Lin) (125 - 4000 Hz) = ")) << D->title().toStdString();
  // The measured page names the receivers with their distances ("R1 at ... m"): upright labels,
  // whole also in a narrow window.
  W->SetCurrentPage(TParameters::pgMeasured);
  W->resize(420, 700);
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
  {
    int Labels = 0;
    for (QGraphicsItem* I : W->MeasuredParameterAtAFrequencyChart->scene()->items())
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->isVisible() && T->toPlainText().startsWith("R") &&
          T->toPlainText().contains(" at ")) {
        ++Labels;
        EXPECT_FALSE(T->toPlainText().contains("...") || T->toPlainText().contains(QChar(0x2026)))
            << T->toPlainText().toStdString();
      }
    EXPECT_EQ(Labels, 2);
  }
  // The curves as text: the first proposal carries the job number with two digits.
  std::string Proposal;
  W->AsciiSaveDialog = [&](QWidget*, const std::string& Folder, const std::string& Name) {
    Proposal = Name;
    return Folder + "/" + Name;
  };
  Messages->Answers = {mrNo};  // not shown in the editor
  const std::string Curves = W->ASCIIoutput3Click();
  EXPECT_EQ(Proposal, fs::path(RoomBaseName).filename().string() + ".Job03.00001.txt");
  std::ifstream In(Curves, std::ios::binary);
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Text.rfind("Contents of the file:Spatial Decay curves (DL2-Curves).\r\nCurve title: Simulated SPL, format: "
                       "XLabel, distance (m), Level (dB)\r\n", 0), 0u) << Text;
  EXPECT_NE(Text.find("Curve title: Free field (6dB dd)"), std::string::npos);
  Close(W);
}

TEST_F(ParametersWindowTest, PrintsChosenPagesIntoAPdf) {
  const testing::TTempFolder Temp("telvo-results-print");
  const QString Pdf = QString::fromStdString(Temp / "results.pdf");
  QPointer<TParameters> W = Open();
  W->SetCurrentPage(TParameters::pgBars1);
  std::vector<QString> Offered;
  W->PrintDialog = [&](QWidget*, const QString&) { return std::unique_ptr<QPagedPaintDevice>(new QPdfWriter(Pdf)); };
  W->PageSelection = [&](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (const auto& B : Boxes) Offered.push_back(B.Caption);
    EXPECT_TRUE(Boxes[TParameters::pgBars1].Checked);
    EXPECT_FALSE(Boxes[TParameters::pgNoiseControl].Enabled);  // hidden on the first opening
    Boxes[TParameters::pgStatistics].Checked = true;
    return true;
  };
  ASSERT_TRUE(W->WMPrintForm());
  ASSERT_EQ(Offered.size(), 11u);
  EXPECT_EQ(Offered[10], "Calculation info");

  // The first page shows the bar chart: the front receiver's bars in its colour.
  const QString Png = QString::fromStdString(Temp / "page");
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", Pdf, Png}), 0);
  QImage Page(Png + ".png");
  ASSERT_FALSE(Page.isNull());
  int Red = 0;
  for (int y = 0; y < Page.height(); ++y)
    for (int x = 0; x < Page.width(); ++x) {
      const QColor C = Page.pixelColor(x, y);
      if (C.red() > 200 && C.green() < 60 && C.blue() < 60) ++Red;
    }
  EXPECT_GT(Red, Page.width() * Page.height() / 100);

  // Every page at once, on framed report pages; the notebook and the calculation info as sections.
  W->PageSelection = [](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (auto& B : Boxes) B.Checked = true;
    return true;
  };
  EXPECT_TRUE(W->WMPrintForm());
  const std::string Text = testing::PdfText(Pdf.toStdString());
  for (const char* T : {"Page 1", "Job number: ", "Parameters ordered by receiver", "Calculation parameters",
                        "Receiver Number: "})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
  // The calculation info last: room and trace, point response settings, sources.
  const std::size_t Conditions = Text.rfind("Room conditions"), Settings = Text.rfind("Point response settings"),
                    Sources = Text.rfind("Active sources");
  ASSERT_NE(Settings, std::string::npos);
  EXPECT_LT(Conditions, Settings);
  EXPECT_LT(Settings, Sources);

  // The measured page printed while another page is in front: both of its charts, side by side;
  // the one at a receiver with its eight band points, right of the one over the two receivers.
  W->SetCurrentPage(TParameters::pgBars1);
  W->PageSelection = [](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (auto& B : Boxes) B.Checked = false;
    Boxes[TParameters::pgMeasured].Checked = true;
    return true;
  };
  ASSERT_TRUE(W->WMPrintForm());
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", Pdf, Png}), 0);
  const QImage Measured(Png + ".png");
  ASSERT_FALSE(Measured.isNull());
  int RedLeft = 0, RedRight = 0;
  for (int y = 0; y < Measured.height(); ++y)
    for (int x = 0; x < Measured.width(); ++x) {
      const QColor C = Measured.pixelColor(x, y);
      if (C.red() > 200 && C.green() < 80 && C.blue() < 80) ++(x < Measured.width() / 2 ? RedLeft : RedRight);
    }
  EXPECT_GT(RedRight, 2 * RedLeft) << RedLeft << " " << RedRight;
  EXPECT_NE(Text.find("Page " + std::to_string(testing::PdfPageCount(Pdf.toStdString()))), std::string::npos);

  // A bar chart whose page was never opened fills its printed area all the same.
  Close(W);
  W = Open();
  ASSERT_TRUE(W->PageVisible(TParameters::pgBars2));
  W->PrintDialog = [&](QWidget*, const QString&) { return std::unique_ptr<QPagedPaintDevice>(new QPdfWriter(Pdf)); };
  W->PageSelection = [](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (auto& B : Boxes) B.Checked = false;
    Boxes[TParameters::pgBars2].Checked = true;
    return true;
  };
  ASSERT_TRUE(W->WMPrintForm());
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", Pdf, Png}), 0);
  const QImage Bars(Png + ".png");
  ASSERT_FALSE(Bars.isNull());
  // Coloured bars, not the black lines of the page's frame and head, right across the page.
  int Left = Bars.width(), Right = 0;
  for (int y = 0; y < Bars.height(); ++y)
    for (int x = 0; x < Bars.width(); ++x)
      if (Bars.pixelColor(x, y).hsvSaturation() > 100) {
        Left = std::min(Left, x);
        Right = std::max(Right, x);
      }
  EXPECT_GT(Right - Left, Bars.width() / 2) << Left << ".." << Right;

  // Nothing chosen: nothing printed.
  W->PageSelection = [](QWidget*, std::vector<TParameters::TPrintChoice>& Boxes) {
    for (auto& B : Boxes) B.Checked = false;
    return true;
  };
  EXPECT_FALSE(W->WMPrintForm());
  Close(W);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// The measured page with measured values of receiver 1 and a lower EDT target at 1000 Hz; the
// parameter text file of the job.
TEST_F(ParametersWindowTest, MeasuredPageAndParameterFile) {
  std::ofstream(RoomFileNameOfKind(TFiles::MeasuredEx, 1), std::ios::binary)
      << "RECEIVER 1\r\nEDT 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8\r\n";
  std::ofstream(RoomFileNameOfKind(TFiles::Targets, 0), std::ios::binary) << "EDT_MIN - - - - 0.5 - - -\r\n";
  QPointer<TParameters> W = Open();
  W->resize(1100, 520);
  W->SetCurrentPage(TParameters::pgMeasured);
  const TParameterNotebook& N = W->ParametersMemo->Notebook;
  ASSERT_TRUE(N.DidReadTargetsResults);
  W->CurrentMeasuredParameter = 0;  // EDT, the first parameter of the set
  W->ArrangeMeasuredCharts();
  W->UpdateMeasuredCharts();
  QChart* AtReceiver = W->MeasuredParameterAtAReceiverChart->chart();
  EXPECT_EQ(AtReceiver->title(), "            Receiver: 1");
  EXPECT_EQ(W->MeasuredParameterAtAFrequencyChart->chart()->title(), "EDT at 1000 Hz");
  // Simulated and measured points, then the lower target as one short line 4.5 .. 5.5.
  const auto Series = AtReceiver->series();
  ASSERT_EQ(Series.size(), 4);  // the last only names the targets in the legend
  EXPECT_EQ(Series[3]->name(), "Targets");
  auto* Measured = qobject_cast<QXYSeries*>(Series[1]);
  ASSERT_EQ(Measured->count(), 8);
  EXPECT_NEAR(Measured->at(4).y(), 1.5, 1e-6);
  auto* Target = qobject_cast<QXYSeries*>(Series[2]);
  ASSERT_EQ(Target->count(), 3);
  EXPECT_EQ(Target->at(0).x(), 4.5);
  EXPECT_EQ(Target->at(2).x(), 5.5);
  EXPECT_TRUE(W->MeasuredParameterAtAReceiverChart->isVisible());
  QApplication::processEvents();
  // A picture of the page for a look by eye, when asked for.
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    W->grab().save(QString::fromStdString(std::string(Shots) + "/measured-page.png"));

  // A click on a point of either chart (no drag) shows its text, and zooms nothing. At 63 Hz no
  // target line lies over the points.
  for (int k = 0; k < 4; ++k) W->Action("PreviousMeasuredFrequencyBandMenuItem")->trigger();
  ASSERT_EQ(W->CurrentMeasuredBand, 1);
  QApplication::processEvents();
  for (QChartView* V : {W->MeasuredParameterAtAFrequencyChart, W->MeasuredParameterAtAReceiverChart}) {
    auto* Simulated = qobject_cast<QXYSeries*>(V->chart()->series()[0]);
    ASSERT_GT(Simulated->count(), 0);
    auto* Y = qobject_cast<QValueAxis*>(V->chart()->axes(Qt::Vertical).first());
    const double Top = Y->max();
    const std::size_t Before = Messages->Texts().size();
    QTest::mouseClick(V->viewport(), Qt::LeftButton, {},
                      V->mapFromScene(V->chart()->mapToPosition(Simulated->at(0), Simulated)));
    ASSERT_EQ(Messages->Texts().size(), Before + 1);
    const std::string Title = V->chart()->title().trimmed().toStdString();
    EXPECT_NE(Messages->Texts().back().find(Title), std::string::npos) << Messages->Texts().back();
    EXPECT_EQ(Y->max(), Top);
  }

  // The frequency table shows its first heading whole.
  W->Action("Showtableforfrequencies1")->trigger();
  auto* Table = W->findChild<TStringGridForm*>();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->StringGrid->item(0, 0)->text(), "Frequency (Hz)");
  EXPECT_GT(Table->StringGrid->columnWidth(0), Table->StringGrid->fontMetrics().horizontalAdvance("Frequency (Hz)"));
  Table->close();

  // A picture of the page goes to the clipboard.
  const auto SavedDestination = SetupParameters.GraphicsDestination;
  const auto SavedFormat = SetupParameters.GraphicsExchangeFormat;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  W->Copytoclipboard1Click();
  SetupParameters.GraphicsDestination = SavedDestination;
  SetupParameters.GraphicsExchangeFormat = SavedFormat;
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
  EXPECT_EQ(QApplication::clipboard()->image().width(),
            W->MeasuredParameterAtAFrequencyChart->width() + W->MeasuredParameterAtAReceiverChart->width());

  // Measurement mode with the bar chart on a parameter without measured values: it moves on.
  const_cast<TNameUnitNDec&>(W->ParametersMemo->Notebook.View().ViewRoomAcouParameterArray[0]).MeasuredOff = true;
  W->CurrentGraphParam = 0;
  W->Action("ToogleMEasuredAndSimulatedModeMenuItem")->trigger();
  EXPECT_NE(W->CurrentGraphParam, 0);

  // The batch file of job 1: written without question, replaced on the next export, and the
  // window closes itself.
  const std::string Batch = W->AsciiOutClick(true);
  EXPECT_EQ(Batch, RoomBaseName + ".Job0001Batch.txt");
  ASSERT_TRUE(fs::exists(Batch));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
  W = Open();
  // The dialog takes the first proposal each time: the second export asks before replacing it.
  const std::string First = fs::path(RoomBaseName).filename().string() + ".Job0001.00001.txt";
  W->AsciiSaveDialog = [&](QWidget*, const std::string& Folder, const std::string&) { return Folder + "/" + First; };
  EXPECT_EQ(ProposedExportFileName(1, 4), First);
  const std::string Chosen = W->AsciiOutClick(false);
  ASSERT_FALSE(Chosen.empty());
  std::ifstream In(Chosen, std::ios::binary);
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_NE(Text.find("Parameters ordered by position"), std::string::npos);
  EXPECT_NE(Text.find("Statistics (Simulated)"), std::string::npos);
  EXPECT_NE(Text.find("Param, measured"), std::string::npos);
  // An existing file is only replaced after a Yes.
  EXPECT_EQ(ProposedExportFileName(1, 4), fs::path(RoomBaseName).filename().string() + ".Job0001.00002.txt");
  Messages->Answers = {mrNo};
  EXPECT_TRUE(W->AsciiOutClick(false).empty());
  EXPECT_EQ(Messages->Texts().back(), Chosen + ", already exists...overwrite ?");
  Close(W);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// The statistics series each mode shows: a mode change overrides the user's own choices.
TEST_F(ParametersWindowTest, ModeChangeSwitchesTheStatisticsSeries) {
  QPointer<TParameters> W = Open();
  QChart* C = W->StatisticsChart->chart();
  const auto Shown = [C] {
    std::string V;
    for (auto* S : C->series()) V += S->isVisible() ? '1' : '0';
    return V;
  };
  ASSERT_EQ(Shown(), "11111000");
  // At the window's opening size every legend entry shows its whole name.
  W->SetCurrentPage(TParameters::pgStatistics);
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
  {
    int Names = 0;
    for (QGraphicsItem* I : W->StatisticsChart->scene()->items())
      if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T && T->isVisible() && T->toPlainText().contains("Avr")) {
        ++Names;
        EXPECT_FALSE(T->toPlainText().contains("...") || T->toPlainText().contains(QChar(0x2026)))
            << T->toPlainText().toStdString();
      }
    EXPECT_EQ(Names, 2);
  }
  W->SetCurrentPage(TParameters::pg3D);
  // The simulated average's points are squares, the measured average's diagonal crosses drawn 2 wide.
  {
    const auto* Sim = static_cast<QXYSeries*>(C->series()[0]);
    const auto* Meas = static_cast<QXYSeries*>(C->series()[4]);
    EXPECT_EQ(Sim->lightMarker(),
              PointerImage(TPointerStyle::Rectangle, Sim->color(), static_cast<int>(Sim->markerSize()), 1));
    EXPECT_EQ(Meas->lightMarker(),
              PointerImage(TPointerStyle::DiagonalCross, QColor(Qt::blue), static_cast<int>(Meas->markerSize()), 2));
  }
  C->series()[0]->setVisible(false);
  C->series()[5]->setVisible(false);
  C->series()[6]->setVisible(true);
  W->Action("ToogleMEasuredAndSimulatedModeMenuItem")->trigger();
  EXPECT_EQ(Shown(), "10001111");
  C->series()[7]->setVisible(false);
  W->Action("ToogleMEasuredAndSimulatedModeMenuItem")->trigger();
  EXPECT_EQ(Shown(), "11111000");
  // The user switches a series off in the legend, where it stays (greyed); rebuilding the chart
  // (another parameter) keeps that choice.
  W->SetCurrentPage(TParameters::pgStatistics);
  QApplication::processEvents();
  QLegendMarker* Min = C->legend()->markers(C->series()[1]).first();
  emit Min->clicked();
  QApplication::processEvents();
  EXPECT_TRUE(Min->isVisible());
  EXPECT_EQ(Min->labelBrush().color(), QColor(Qt::gray));
  // With the minimum and maximum lines switched off, a click on a band's average names the
  // series, the parameter, the value and the band.
  {
    QLegendMarker* MaxEntry = C->legend()->markers(C->series()[2]).first();
    emit MaxEntry->clicked();
    auto* Avr = qobject_cast<QXYSeries*>(C->series()[0]);
    ASSERT_EQ(Avr->count(), 8);
    const QPointF Point = Avr->at(4);
    const std::size_t Before = Messages->Texts().size();
    QTest::mouseClick(W->StatisticsChart->viewport(), Qt::LeftButton, {},
                      W->StatisticsChart->mapFromScene(C->mapToPosition(Point, Avr)));
    ASSERT_EQ(Messages->Texts().size(), Before + 1);
    const QString Axis = qobject_cast<QValueAxis*>(C->axes(Qt::Vertical).first())->titleText();
    EXPECT_EQ(Messages->Texts().back(), "Simulated Avr.\r\n " + Axis.toStdString() + " = " +
                                            QString::number(Point.y(), 'f', 2).toStdString() + " at 1000 Hz");
    emit MaxEntry->clicked();
  }
  W->Action("NextStatisticsMenuItem")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Shown(), "10111000");
  // The measured minimum, hidden in this mode, can be switched on from its entry.
  Min = C->legend()->markers(C->series()[5]).first();
  EXPECT_TRUE(Min->isVisible());
  emit Min->clicked();
  EXPECT_EQ(Shown(), "10111100");
  Close(W);
}

// Zooming, scrolling and undoing the zoom of either measured chart moves the other chart's
// value axis with it; the legend and the pointer highlight the simulated and measured points,
// never the target lines.
TEST_F(ParametersWindowTest, MeasuredChartsShareTheirValueAxis) {
  std::ofstream(RoomFileNameOfKind(TFiles::Targets, 0), std::ios::binary) << "EDT_MIN - - - - 0.5 - - -\r\n";
  QPointer<TParameters> W = Open();
  W->resize(1100, 520);
  W->SetCurrentPage(TParameters::pgMeasured);
  W->CurrentMeasuredParameter = 0;
  W->ArrangeMeasuredCharts();
  W->UpdateMeasuredCharts();
  QApplication::processEvents();
  const auto Range = [](QChartView* V) {
    auto* Y = qobject_cast<QValueAxis*>(V->chart()->axes(Qt::Vertical).first());
    return std::pair(Y->min(), Y->max());
  };
  QChartView* Freq = W->MeasuredParameterAtAFrequencyChart;
  QChartView* Rec = W->MeasuredParameterAtAReceiverChart;
  const auto Drawn = Range(Freq);
  ASSERT_EQ(Range(Rec), Drawn);

  const QRectF Plot = Freq->chart()->plotArea();
  Freq->chart()->zoomIn(QRectF(Plot.left(), Plot.top() + Plot.height() / 4, Plot.width() / 2, Plot.height() / 2));
  EXPECT_NE(Range(Freq), Drawn);
  EXPECT_EQ(Range(Rec), Range(Freq));
  const auto Zoomed = Range(Rec);
  QWheelEvent Wheel(QPointF(50, 50), Rec->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Rec->viewport(), &Wheel);
  EXPECT_NE(Range(Rec), Zoomed);
  EXPECT_EQ(Range(Freq), Range(Rec));
  QTest::mouseClick(Rec->viewport(), Qt::RightButton, {}, QPoint(50, 50));
  EXPECT_EQ(Range(Rec), Drawn);
  EXPECT_EQ(Range(Freq), Drawn);

  QChart* C = Rec->chart();
  auto* Simulated = qobject_cast<QScatterSeries*>(C->series()[0]);
  const qreal Size = Simulated->markerSize();
  emit C->legend()->markers(Simulated).first()->hovered(true);
  EXPECT_GT(Simulated->markerSize(), Size);
  emit C->legend()->markers(Simulated).first()->hovered(false);
  EXPECT_EQ(Simulated->markerSize(), Size);
  for (QAbstractSeries* S : C->series())
    if (auto* Line = qobject_cast<QLineSeries*>(S)) {
      const QPen Pen = Line->pen();
      for (QLegendMarker* M : C->legend()->markers(Line)) emit M->hovered(true);
      emit Line->hovered(Line->count() ? Line->at(0) : QPointF(), true);
      EXPECT_EQ(Line->pen(), Pen);
    }
  Close(W);
}

// The notebook page's buttons scroll its text to the sections they name; a double click on a
// measured chart opens that chart's table; the wheel zooms the 3-D view but not over the
// receiver panel beside it.
TEST_F(ParametersWindowTest, ButtonsScrollTheNotebookAndDoubleClicksOpenTables) {
  QPointer<TParameters> W = Open();
  W->resize(1100, 520);
  W->SetCurrentPage(TParameters::pgNotebook);
  QApplication::processEvents();
  const TParameterNotebook& N = W->ParametersMemo->Notebook;
  ASSERT_GT(N.ReceiverInMem, 1);
  // The line at the top of the notebook's text area.
  const auto TopLine = [&] {
    QString Line = W->ParametersMemo->cursorForPosition(QPoint(4, 4)).block().text();
    return Line.replace(QChar(0x00A0), ' ').trimmed().toStdString();
  };
  const auto Click = [&](const char* Name) {
    auto* B = W->findChild<QPushButton*>(Name);
    ASSERT_NE(B, nullptr) << Name;
    ASSERT_TRUE(B->isVisible()) << Name;
    QTest::mouseClick(B, Qt::LeftButton);
    QApplication::processEvents();
  };
  Click("Button7");
  EXPECT_EQ(TopLine(), "Frequency parameters ordered by receiver");
  Click("Button6");
  EXPECT_EQ(TopLine(), "Broad band parameters ordered by receiver");
  Click("StatisticsFButton");
  EXPECT_EQ(TopLine(), "Statistics for frequency parameters");
  Click("Button5");
  EXPECT_EQ(W->ParametersMemo->verticalScrollBar()->value(), 0);
  // Two active sources: no spatial decay, so no button for it.
  EXPECT_FALSE(W->findChild<QPushButton*>("ISOButton")->isVisible());

  W->SetCurrentPage(TParameters::pgMeasured);
  W->CurrentMeasuredParameter = 0;
  W->ArrangeMeasuredCharts();
  W->UpdateMeasuredCharts();
  QApplication::processEvents();
  const auto TablesOpen = [&] { return W->findChildren<TStringGridForm*>().size(); };
  const auto Opened = TablesOpen();
  // As the window system delivers a double click: a click, then a second press seen as double.
  const auto DoubleClick = [&](QChartView* V) {
    QWindow* Win = W->window()->windowHandle();
    ASSERT_NE(Win, nullptr);
    const QPoint At = V->viewport()->mapTo(W->window(), QPoint(60, 60));
    QTest::mouseClick(Win, Qt::LeftButton, {}, At);
    QTest::mouseDClick(Win, Qt::LeftButton, {}, At);
    QApplication::processEvents();
  };
  DoubleClick(W->MeasuredParameterAtAFrequencyChart);
  ASSERT_EQ(TablesOpen(), Opened + 1);
  EXPECT_EQ(W->findChildren<TStringGridForm*>().last()->StringGrid->item(0, 0)->text(), "Receiver");
  DoubleClick(W->MeasuredParameterAtAReceiverChart);
  ASSERT_EQ(TablesOpen(), Opened + 2);
  EXPECT_EQ(W->findChildren<TStringGridForm*>().last()->StringGrid->item(0, 0)->text(), "Frequency (Hz)");
  for (TStringGridForm* T : W->findChildren<TStringGridForm*>()) T->close();

  W->SetCurrentPage(TParameters::pg3D);
  QApplication::processEvents();
  const auto Wheel = [](QWidget* Target) {
    QWheelEvent E(QPointF(20, 20), Target->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &E);
  };
  auto& V = *W->_3DSourcesDefined;
  const auto Scale = [&] { return V.grab().toImage(); };
  const QImage Before = Scale();
  Wheel(W->ReceiversCheckListBox->viewport());
  EXPECT_EQ(Scale(), Before);
  Wheel(&V);
  EXPECT_NE(Scale(), Before);
  Close(W);
}

// The 3-D page's picture: the view as shown, or as wide as the set-up's window width.
TEST_F(ParametersWindowTest, CopiesThe3DViewAsAPicture) {
  QPointer<TParameters> W = Open();
  W->resize(900, 500);
  QApplication::processEvents();
  const auto Saved = SetupParameters;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  const QSize View = W->_3DSourcesDefined->size();
  ASSERT_NE(W->Action("Copytoclipboard3"), nullptr);
  W->Action("Copytoclipboard3")->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), View);
  SetupParameters.UseUserSpecMDIDimensions = true;
  SetupParameters.UserSpecMDIWidth = 640;
  W->Action("Copytoclipboard3")->trigger();
  SetupParameters = Saved;
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(640, View.height()));
  EXPECT_EQ(W->_3DSourcesDefined->size(), View);
  Close(W);
}

// The noise-control page opens orthogonal with its rotate items off (they would do nothing);
// in single-source mode the list's check boxes show the sources the chart sums: the selected ones.
TEST_F(ParametersWindowTest, NoiseControlOpensOrthogonalAndItsListFollowsTheSingleSource) {
  QPointer<TParameters> W = Open();
  Close(W);
  W = Open();
  ASSERT_TRUE(W->PageVisible(TParameters::pgNoiseControl));
  W->resize(900, 600);
  W->SetCurrentPage(TParameters::pgNoiseControl);
  QApplication::processEvents();
  const char* Rotations[] = {"SourceEnergyRotateLeftMenuItem", "SourceEnergyRotateRightMenuItem",
                             "SourceEnergyRotateupMenuItem", "SourceEnergyRotatedownMenuItem"};
  QAction* Ortho = W->Action("SourceEnergyOrthogonalrotationdisabledMenuItem");
  EXPECT_TRUE(Ortho->isChecked());
  EXPECT_TRUE(W->SourceSPLChart->View.Orthogonal);
  for (const char* R : Rotations) EXPECT_FALSE(W->Action(R)->isEnabled()) << R;
  Ortho->trigger();
  EXPECT_FALSE(W->SourceSPLChart->View.Orthogonal);
  for (const char* R : Rotations) EXPECT_TRUE(W->Action(R)->isEnabled()) << R;

  QListWidget* List = W->SourceEnergyChartListBox;
  ASSERT_EQ(List->count(), 2);
  W->Action("ShowSelectedSourceOnly")->trigger();
  const auto ClickLine = [List](int Row) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(Row)).center());
  };
  for (const int Row : {0, 1}) {
    SCOPED_TRACE(Row);
    ClickLine(Row);
    EXPECT_EQ(W->SourceSPLChart->SubTitle, QStringList{"Single Source mode, source: " + QString::number(Row + 1)});
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(W->SourceEnergyChart->Series(s).Active, s == Row);
      EXPECT_EQ(List->item(s)->checkState(), s == Row ? Qt::Checked : Qt::Unchecked);
    }
  }
  testing::SaveShot(W, "results-noise-control-single-source.png");
  // Leaving the mode gives back the states it found, boxes included.
  W->Action("ShowSelectedSourceOnly")->trigger();
  for (int s = 0; s < 2; ++s) EXPECT_EQ(List->item(s)->checkState(), Qt::Checked);
  Close(W);
}

// "Logaritmic distance" names the logarithmic axis, also after the chart is filled again.
TEST_F(ParametersWindowTest, LogarithmicDistanceKeepsItsAxisTitle) {
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSources(3)) << Trace.ErrorText();
  TThreadedResponseRun Run({}, 2);
  TResponseOutcome Outcome;
  ASSERT_TRUE(Run.PrepareMultiPoint(3, 0, Outcome)) << Outcome.Text;
  ASSERT_TRUE(Run.Run().Derived());
  std::string Error;
  ASSERT_TRUE(Run.WriteResults(Error)) << Error;
  QPointer<TParameters> W = new TParameters;
  W->show();
  W->LoadMultiPointParameters(3, false);
  ASSERT_TRUE(W->PageVisible(TParameters::pgVersusDistance));
  QChart* C = W->ParametersVersusDistanceChart->chart();
  const auto Bottom = [C] { return C->axes(Qt::Horizontal).first(); };
  EXPECT_EQ(Bottom()->titleText(), "Distance(metres)");
  W->Action("LogaritmicdistanceMenuItem")->trigger();
  EXPECT_EQ(Bottom()->type(), QAbstractAxis::AxisTypeLogValue);
  EXPECT_EQ(Bottom()->titleText(), "Log(Distance) (metres)");
  W->Action("NextParameterVersusDistanceMenuItem")->trigger();
  EXPECT_EQ(Bottom()->titleText(), "Log(Distance) (metres)");
  W->SetCurrentPage(TParameters::pgVersusDistance);
  testing::SaveShot(W, "results-log-distance.png");
  W->Action("LogaritmicdistanceMenuItem")->trigger();
  EXPECT_EQ(Bottom()->type(), QAbstractAxis::AxisTypeValue);
  EXPECT_EQ(Bottom()->titleText(), "Distance(metres)");
  Close(W);
}

// A picture of a page saved to a file is proposed under the room's name in the room's folder, not
// in the program's working folder.
TEST_F(ParametersWindowTest, APictureSavedToAFileIsProposedInTheRoomsFolder) {
  QPointer<TParameters> W = Open();
  W->SetCurrentPage(TParameters::pgBars1);
  QApplication::processEvents();
  EXPECT_EQ(testing::ProposedPictureName([&] { W->Action("Copytoclipboard1")->trigger(); }), RoomBaseName);
  Close(W);
}

}  // namespace
}  // namespace telvo
