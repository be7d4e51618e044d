// The job window on a small shoebox with two point sources and three receivers: a job set up in
// the grid (receiver, aiming source, sources, multi-point switch) runs to its result files while
// the window refuses to close; copy, paste and reset reach the job list file, a refused paste
// stops where it was refused; the header switches and sorting; the column widths and the bars of
// the power panel.

#include "jobs/ui/JobListForm.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "core/ui/GetFloatForm.h"
#include "core/ui/SearchFooter.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/JobList.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListLayout.h"
#include "jobs/ui/PointResponseWindow.h"
#include "results/ui/ParametersWindow.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/SourceReceiverWindow.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The job window with the main window's bracket counted.
struct TWindow {
  int Prepared = 0;
  int After = 0;
  std::unique_ptr<TJobListForm> Form;

  TWindow() {
    testing::EnsureApplication();
    Form = std::make_unique<TJobListForm>(
        TJobListHooks{[this] { return ++Prepared > 0; }, [this] { ++After; }});
    Form->MaxThreads = 2;
    Form->resize(1000, 600);
    Form->show();
  }
  TJobGrid& Grid() const { return *Form->JobListAdvStringGrid; }
  // Chooses an entry of a list cell through its drop-down editor.
  void Choose(int Row, int Column, int Entry) const {
    Grid().setCurrentCell(Row, Column);
    Grid().editItem(Grid().item(Row, Column));
    auto* Combo = qobject_cast<QComboBox*>(Grid().indexWidget(Grid().model()->index(Row, Column)));
    ASSERT_NE(Combo, nullptr);
    Combo->setCurrentIndex(Entry);
    Grid().CommitEdit();
  }
  // Selects the rows of the jobs, the first one current.
  void SelectJobs(std::initializer_list<int32_t> Jobs, int Column) const {
    Grid().clearSelection();
    bool First = true;
    for (const int32_t J : Jobs) {
      const int Row = Grid().RowOfJob(J);
      if (First) Grid().setCurrentCell(Row, Column);
      First = false;
      Grid().setRangeSelected(QTableWidgetSelectionRange(Row, 0, Row, 5), true);
    }
  }
};

// The jobs as the job list file holds them.
TJobArray JobsInFile() {
  std::ifstream F(RoomFileNameOfKind(TFiles::PcJ, 0), std::ios::binary);
  TMemoryStream In(std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {}));
  TJobArray Jobs;
  bool Flags[3] = {};
  ReadJobList(In, Jobs, Flags[0], Flags[1], Flags[2]);
  return Jobs;
}

TEST(JobListForm, RunsAJobSetUpInTheGridAndRefusesToCloseMeanwhile) {
  testing::TRunRoom Room;
  TWindow W;
  TJobGrid& G = W.Grid();
  const int Row = G.RowOfJob(4);
  ASSERT_EQ(Row, 3);
  W.Choose(Row, 5, 1);  // receiver 1
  EXPECT_EQ(JobList->GetPointReceiverNumb(4), 1);
  EXPECT_EQ(G.item(Row, 5)->text().toStdString(), W.Form->ReceiversStringList[1]);
  // Source 1 on through the check list, then source 2 as the aiming source: a point source is
  // active already, so nothing is asked.
  QListWidget* Sources = W.Form->ActiveSourcesCheckListBox;
  ASSERT_EQ(Sources->count(), 2);
  Sources->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(SourceList->IsActive(4, 0));
  EXPECT_FALSE(SourceList->IsActive(4, 1));
  W.Choose(Row, 2, 2);
  EXPECT_EQ(JobList->GetReceiverTowardsNumb(4), 2);
  G.item(Row, 4)->setCheckState(Qt::Checked);
  EXPECT_TRUE(JobList->GetMultiOn(4));
  EXPECT_TRUE(Room.Messages->Texts().empty());

  // A close request while the job runs is refused.
  bool CloseRefused = false;
  QString StatusWhileRunning;
  QTimer Closer;
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (!W.Form->Running()) return;
    Closer.stop();
    StatusWhileRunning = W.Form->RunStatusLabel->text();
    CloseRefused = !W.Form->close();
  });
  Closer.start(1);
  W.Form->RunSelectedJobAction->trigger();
  EXPECT_TRUE(CloseRefused);
  ASSERT_TRUE(QTest::qWaitFor([&W] { return W.Form->Notifications == 1; }, 60000));
  EXPECT_EQ(W.Form->LastNotificationText, "Telvo finished running job 4!");
  // The window itself says what runs and that the run has finished, with or without a desktop
  // notification.
  EXPECT_FALSE(StatusWhileRunning.isEmpty());
  EXPECT_TRUE(W.Form->RunStatusLabel->text().startsWith("Telvo finished running job 4! ("))
      << W.Form->RunStatusLabel->text().toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(W.Form->RunStatusLabel->text().startsWith("Telvo finished"));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::ParEx, 4)));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::MPtEx, 4)));
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::ParEx, 1)));
  EXPECT_EQ(W.Prepared, W.After);
  EXPECT_TRUE(W.Form->RunSelectedJobAction->isEnabled());
  EXPECT_EQ(G.item(Row, 5)->background().color(), QColor(0xC0, 0xDC, 0xC0));
  EXPECT_EQ(G.item(Row, 4)->background().color(), QColor(0xC0, 0xDC, 0xC0));
  // Its point response opens in a window of its own, once.
  const auto PointWindows = [] {
    int N = 0;
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* P = qobject_cast<TPointRespForm*>(Widget); P && P->JobNoDisplayed == 4) ++N;
    return N;
  };
  W.Form->ViewSinglePointResponseAction->trigger();
  W.Form->ViewSinglePointResponseAction->trigger();
  EXPECT_EQ(PointWindows(), 1);
  // So do its multi-point results.
  W.Form->ViewMultiPointResponseAction->trigger();
  W.Form->ViewMultiPointResponseAction->trigger();
  int ResultWindows = 0;
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* P = qobject_cast<TParameters*>(Widget); P && P->JobNoDisplayed == 4) ++ResultWindows;
  EXPECT_EQ(ResultWindows, 1);

  // The picture of the window after the run, in the wide layout with the power panel.
  G.setCurrentCell(Row, 1);
  W.Form->resize(1600, 640);
  W.Form->ActiveSourcesCheckListBox->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(W.Form->grab().save(QString::fromStdString(Room.Dir / "job-window.png")));
  EXPECT_TRUE(W.Form->SummaDBPanel->isVisible());
  EXPECT_TRUE(W.Form->close());
}

// "Toggle all sources ON / OFF" switches every source of the job to the new state of the focused
// one: mixed states become all on, then all off.
TEST(JobListForm, ToggleAllSourcesSwitchesTheJobsSourcesTogether) {
  testing::TRunRoom Room;
  TWindow W;
  W.Grid().setCurrentCell(W.Grid().RowOfJob(4), 1);
  QListWidget* Sources = W.Form->ActiveSourcesCheckListBox;
  ASSERT_EQ(Sources->count(), 2);
  Sources->item(0)->setCheckState(Qt::Checked);
  ASSERT_TRUE(SourceList->IsActive(4, 0));
  ASSERT_FALSE(SourceList->IsActive(4, 1));
  const bool OtherJob[2] = {SourceList->IsActive(1, 0), SourceList->IsActive(1, 1)};
  for (const bool On : {true, false}) {
    SCOPED_TRACE(On ? "on" : "off");
    Sources->setCurrentRow(On ? 1 : 0);
    W.Form->ToggleAllSourcesONOFFAction->trigger();
    for (int I = 0; I < 2; ++I) {
      EXPECT_EQ(SourceList->IsActive(4, I), On) << I;
      EXPECT_EQ(Sources->item(I)->checkState(), On ? Qt::Checked : Qt::Unchecked) << I;
    }
  }
  // Other jobs keep their sources.
  EXPECT_EQ(SourceList->IsActive(1, 0), OtherJob[0]);
  EXPECT_EQ(SourceList->IsActive(1, 1), OtherJob[1]);
}

// Streaming convolution is on once the auralisation set-up asks for binaural output, as are the
// working ones next to it and the walk-through.
TEST(JobListForm, CommandsWithTheirWindowsAreOn) {
  testing::TRunRoom Room;
  RoomSetup->AuralisationSetup.DoBinaural = true;
  TWindow W;
  W.Form->UpdateJobForm();
  std::map<QString, bool> Enabled;
  for (const QAction* A : W.Form->findChildren<QAction*>()) Enabled[A->text()] = A->isEnabled();
  for (const char* Caption : {"3D Direct sound", "Play single point Impulse response", "Streaming convolution",
                              "3D OpenGL", "3D OpenGL (open new window)"})
    EXPECT_TRUE(Enabled.at(QString::fromUtf8(Caption))) << Caption;
}

TEST(JobListForm, CopyPasteAndResetReachTheJobListFile) {
  testing::TRunRoom Room;
  ASSERT_TRUE(JobList->SetJobDescr(1, "Stage"));
  ASSERT_TRUE(JobList->SetReceiverTowardsNumb(1, 2));
  // Job 6 has a result that a new aiming source would erase; the user keeps it.
  std::ofstream(RoomFileNameOfKind(TFiles::ParEx, 6)) << "result";
  TWindow W;
  W.SelectJobs({1}, 0);
  W.Form->CopyRowAction->trigger();
  EXPECT_EQ(W.Form->JobListJobToCopy, 1);
  Room.Messages->Answers.push_back(mrNo);
  W.SelectJobs({5, 6, 7}, 0);
  W.Form->PasteRowAction->trigger();
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  TJobArray Jobs = JobsInFile();
  const TJobRec Copied{"Stage", 2, false, true, 1};
  EXPECT_EQ(Jobs[5], Copied);
  EXPECT_EQ(Jobs[6], (TJobRec{"Stage"}));
  EXPECT_EQ(Jobs[7], TJobRec{});
  EXPECT_EQ(W.Grid().item(W.Grid().RowOfJob(6), 1)->text(), "Stage");

  // Paste column: only the field of the current column.
  W.SelectJobs({8}, 5);
  W.Form->PasteColumnAction->trigger();
  EXPECT_EQ(JobsInFile()[8], (TJobRec{"No description", 0, false, false, 1}));

  // Reset job 5 after the confirmation: a default job with no source left.
  SourceList->ToggleSourceONOFFThisJob(0, 5, false);
  ASSERT_TRUE(SourceList->IsActive(5, 0));
  Room.Messages->Answers.push_back(mrYes);
  W.SelectJobs({5}, 1);
  W.Form->DeleteAction->trigger();
  EXPECT_EQ(Room.Messages->Texts().back(),
            "Reset the selected 1 jobs and erase results?\n\r\n\r  some convolutions and mixes "
            "may be deleted and reset as a consequence!");
  EXPECT_EQ(JobsInFile()[5], TJobRec{});
  EXPECT_FALSE(SourceList->IsActive(5, 0));
  QApplication::processEvents();
  EXPECT_EQ(W.Grid().item(W.Grid().RowOfJob(5), 1)->text(), "No description");
}

TEST(JobListForm, HeaderSwitchesAndSortingAddressJobsByNumber) {
  testing::TRunRoom Room;
  TWindow W;
  TJobGrid& G = W.Grid();
  TJobGridHeader& H = *G.Header();
  // The receiver column's box switches the single points of all jobs off, without sorting.
  EXPECT_TRUE(H.Checked(5));
  QTest::mouseClick(H.viewport(), Qt::LeftButton, {}, H.CheckBoxRect(5).center());
  EXPECT_TRUE(JobList->SingleColumnOff());
  EXPECT_EQ(JobsInFile()[1].PointReceiver, 1);
  EXPECT_FALSE(H.isSortIndicatorShown());
  EXPECT_EQ(G.JobOfRow(0), 1);
  // A click beside the box sorts, descending first.
  QTest::mouseClick(H.viewport(), Qt::LeftButton, {},
                    QPoint(H.sectionViewportPosition(0) + 20, H.height() / 2));
  EXPECT_EQ(G.JobOfRow(0), 1000);
  // A second click on the same header turns the order round, a third back again.
  QTest::mouseClick(H.viewport(), Qt::LeftButton, {},
                    QPoint(H.sectionViewportPosition(0) + 20, H.height() / 2));
  EXPECT_EQ(G.JobOfRow(0), 1);
  EXPECT_EQ(H.sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::mouseClick(H.viewport(), Qt::LeftButton, {},
                    QPoint(H.sectionViewportPosition(0) + 20, H.height() / 2));
  EXPECT_EQ(G.JobOfRow(0), 1000);
  // Sorted by description, the receiver chosen in row 2 goes to the job shown there.
  ASSERT_TRUE(JobList->SetJobDescr(9, "A"));
  ASSERT_TRUE(JobList->SetJobDescr(700, "B"));
  W.Form->UpdateJobForm();
  G.SortBy(1, Qt::AscendingOrder);
  ASSERT_EQ(G.JobOfRow(1), 700);
  W.Choose(1, 5, 3);
  EXPECT_EQ(JobList->GetPointReceiverNumb(700), 3);
  EXPECT_EQ(JobList->GetPointReceiverNumb(2), 2);
  // Aiming at a source the job lacks asks to switch it on; No keeps the aim, the source off.
  Room.Messages->Answers.push_back(mrNo);
  W.Choose(1, 2, 1);
  EXPECT_EQ(JobList->GetReceiverTowardsNumb(700), 1);
  EXPECT_FALSE(SourceList->IsActive(700, 0));
  EXPECT_EQ(Room.Messages->Texts().back(),
            "Source 1 (Receiver pointing towards source) is not active in this job - make it an "
            "active source?");
  // Run single job runs the job of the selected row: job 700 has no source.
  G.setCurrentCell(1, 0);
  W.Form->RunSelectedJobAction->trigger();
  EXPECT_EQ(Room.Messages->Texts().back().rfind("Cannot run job 700!", 0), 0u);
  EXPECT_EQ(W.Prepared, W.After);
}

TEST(JobListForm, ColumnWidthsAndPowerBarsFollowTheirRules) {
  EXPECT_EQ(JobGridColumnWidths, (std::array<int, 6>{40, 230, 230, 55, 55, 328}));
  struct TCase {
    int Sum, W, ScrollBar, Expected;
  };
  // The rest of the grid goes to the receiver column once it is more than 300 pixels.
  for (const TCase& C : {TCase{610, 1200, 15, 570}, TCase{610, 911, 0, 296},
                         TCase{610, 910, 0, 300}, TCase{610, 700, 15, 300}})
    EXPECT_EQ(JobGridLastColumnWidth(C.Sum, C.W, C.ScrollBar), C.Expected) << C.W;

  // Min 80, max 95 (the total), margin 0.75: bar tops at (1 - (v - 80 + 0.75) / 15.75) * 80.
  const auto Bars = PowerBars({80, 83, 86, 89, 90, 88, 85, -999}, 95, 80, 80);
  ASSERT_TRUE(Bars[0] && Bars[4]);
  EXPECT_EQ(Bars[0]->Left, 0);
  EXPECT_EQ(Bars[0]->Right, 10);
  EXPECT_EQ(Bars[4]->Left, 40);
  EXPECT_EQ(Bars[4]->Bottom, 80);
  EXPECT_FALSE(Bars[7]);  // no power in the band
  // The -999 band widens the scale: min -999, margin 0.05 * 1094.
  const double E = 0.05 * 1094;
  EXPECT_EQ(Bars[4]->Top, static_cast<int>(std::nearbyint((1 - (90 + 999 + E) / (1094 + E)) * 80)));
  const auto Level = PowerBars({80, 83, 86, 89, 90, 88, 85, 82}, 95, 80, 80);
  EXPECT_EQ(Level[0]->Top, static_cast<int>(std::nearbyint((1 - 0.75 / 15.75) * 80)));
  EXPECT_EQ(Level[4]->Top, 25);
  // Equal levels fill the box.
  EXPECT_EQ(PowerBars({90, 90, 90, 90, 90, 90, 90, 90}, 90, 80, 50)[3]->Top, 0);

  // The window: first five columns as made, the receiver column fitted to the grid.
  testing::TRunRoom Room;
  TWindow W;
  TJobGrid& G = W.Grid();
  int Sum = 0;
  for (int C = 0; C < 5; ++C) {
    EXPECT_EQ(G.columnWidth(C), JobGridColumnWidths[static_cast<size_t>(C)]);
    Sum += G.columnWidth(C);
  }
  W.Form->resize(1400, 600);
  QApplication::processEvents();
  W.Form->FitColumns();
  EXPECT_EQ(G.columnWidth(5), JobGridLastColumnWidth(Sum, G.width(), VertScrollBarWidth(&G)));
  // Job 1 has both sources: the panel shows their summed power.
  TFreqArr Sum1;
  float Total = 0;
  const float DBA = SourceList->dBAThisJob(1, Sum1, Total);
  G.setCurrentCell(0, 1);
  EXPECT_EQ(W.Form->dBAAdvEdit->text().toStdString(), FloatToStrFixed(1, DBA));
  EXPECT_EQ(W.Form->SoundPower[2]->text().toStdString(), FloatToStrFixed(1, Sum1[3]));
  // Without an active source there is no power: the panel says so instead of "-999.0".
  for (int I = 0; I < SourceList->GetCount(); ++I) SourceList->Source(I)->Active[1] = false;
  G.setCurrentCell(1, 1);
  G.setCurrentCell(0, 1);
  EXPECT_EQ(W.Form->dBAAdvEdit->text(), "not set");
  EXPECT_EQ(W.Form->SoundPower[2]->text(), "not set");
  // In the wide layout the power panel shows; every box shows its text whole inside the panel.
  W.Form->resize(1600, 600);
  QApplication::processEvents();
  ASSERT_TRUE(W.Form->dBAAdvEdit->isVisible());
  testing::SaveShot(W.Form.get(), "joblist-power-not-set.png");
  std::vector<QLineEdit*> Boxes = {W.Form->TotaldBAdvEdit, W.Form->dBAAdvEdit};
  for (QLineEdit* E : W.Form->SoundPower) Boxes.push_back(E);
  for (QLineEdit* E : Boxes) {
    SCOPED_TRACE(E->text().toStdString());
    EXPECT_EQ(E->text(), "not set");
    const QMargins M = E->textMargins();
    EXPECT_LE(E->fontMetrics().horizontalAdvance(E->text()) + 4 + M.left() + M.right(),
              E->contentsRect().width());
    QWidget* Panel = E->parentWidget()->parentWidget();
    EXPECT_TRUE(Panel->rect().contains(QRect(E->mapTo(Panel, QPoint(0, 0)), E->size())));
  }
}

TEST(JobListForm, CommandsThatFindNothingSaySoAndWriteNothing) {
  testing::TRunRoom Room;
  TWindow W;
  bool Asked = false;
  W.Form->SaveTextDialog = [&](std::string&) { return Asked = true; };
  W.Form->ExtractAttenuationFActorsFromImpulseResponsesAction1->trigger();
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Room.Messages->Texts().back(),
            "No IR files found thus no attenuation factors were exported!");
  EXPECT_FALSE(fs::exists(fs::path(RoomBaseName).parent_path() / "AttenuationFactors.txt"));
  // A closed 3-D view comes back when the window is brought forward.
  W.Form->_3DView->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(W.Form->_3DView.isNull());
  W.Form->PlaceAndShow();
  EXPECT_FALSE(W.Form->_3DView.isNull());
  // Job 3 looks towards no source: no distance.
  W.SelectJobs({3}, 0);
  W.Form->CalculateDistanceAction->trigger();
  EXPECT_EQ(Room.Messages->Texts().back().rfind("To calculate distance for a job", 0), 0u);
}

// F3 opens the job grid's search footer with the focus in its text: typing finds the first row
// that shows the text, Return and "Find next" go on, "Find previous" goes back; Escape and the
// close button put the footer away and give the grid the focus again.
TEST(JobListForm, SearchFooterFindsJobsAndGoesAway) {
  testing::TRunRoom Room;
  TWindow W;
  ASSERT_TRUE(JobList->SetJobDescr(2, "Stage front"));
  ASSERT_TRUE(JobList->SetJobDescr(5, "Stage rear"));
  W.Form->UpdateJobForm();
  W.Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.Form.get()));
  TJobGrid& G = W.Grid();
  const auto CurrentJob = [&] { return G.JobOfRow(G.currentRow()); };
  G.setCurrentCell(G.RowOfJob(1), 1);
  G.setFocus();
  auto* Footer = W.Form->findChild<TSearchFooter*>();
  ASSERT_NE(Footer, nullptr);
  for (const bool ByEscape : {true, false}) {
    SCOPED_TRACE(ByEscape ? "Escape" : "close button");
    G.setCurrentCell(G.RowOfJob(1), 1);
    QTest::keyClick(&G, Qt::Key_F3);
    ASSERT_TRUE(Footer->isVisible());
    QLineEdit* Edit = Footer->Edit();
    EXPECT_TRUE(Edit->hasFocus());
    Edit->clear();
    QTest::keyClicks(Edit, QStringLiteral("stage"));
    EXPECT_EQ(CurrentJob(), 2);
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(CurrentJob(), 5);
    QTest::mouseClick(Footer->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(CurrentJob(), 2);
    QTest::mouseClick(Footer->NextButton(), Qt::LeftButton);
    EXPECT_EQ(CurrentJob(), 5);
    if (ByEscape) {
      Edit->setFocus();
      QTest::keyClick(Edit, Qt::Key_Escape);
    } else {
      QTest::mouseClick(Footer->CloseButton(), Qt::LeftButton);
    }
    EXPECT_FALSE(Footer->isVisible());
    EXPECT_TRUE(G.hasFocus());
  }
  // A text no row shows says so and leaves the row where it was.
  QTest::keyClick(&G, Qt::Key_F3);
  Footer->Edit()->clear();
  QTest::keyClicks(Footer->Edit(), QStringLiteral("balcony"));
  EXPECT_EQ(CurrentJob(), 5);
  if (const QByteArray Shots = qgetenv("TELVO_SHOTS"); !Shots.isEmpty())
    W.Form->grab().save(QString::fromUtf8(Shots) + "/job-search.png");
}

// Streaming convolution of a job whose response is not calculated says what is missing.
TEST(JobListForm, StreamingConvolutionWithoutTheResponseSaysWhy) {
  testing::TRunRoom Room;
  RoomSetup->AuralisationSetup.DoBinaural = true;
  TWindow W;
  ASSERT_TRUE(W.Form->RealConvolutionAction->isEnabled());
  W.SelectJobs({1}, 0);
  W.Form->RealConvolutionAction->trigger();
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts().back().rfind("Impulse response not found - calculate job!", 0), 0u);
}

// The Sim export asks its attenuation through the number dialog, with its floor and proposal.
TEST(JobListForm, SimFilesAskTheAttenuationThroughTheNumberDialog) {
  testing::TRunRoom Room;
  RoomSetup->AuralisationSetup.DoBinaural = true;
  RoomSetup->AuralisationSetup.SimWavAttenuationIndB = -99;
  testing::WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 1), 8000,
                         {{0.5f, 0.25f}, {-0.25f, 0.0f}}, 0.01f);
  TWindow W;
  W.SelectJobs({1}, 0);
  QString Title;
  double Floor = 0, Proposed = 0, Typed = 0;
  testing::WhenModalOpens([&](QWidget* Dialog) {
    auto* Form = qobject_cast<TGetFloatForm*>(Dialog);
    if (Form == nullptr) {
      Dialog->close();
      return;
    }
    Title = Form->windowTitle();
    Floor = Form->AdvSpinEdit->minimum();
    Proposed = Form->AdvSpinEdit->value();
    Form->AdvSpinEdit->selectAll();
    QTest::keyClicks(Form->AdvSpinEdit, QStringLiteral("-6x0"));  // the letter is refused
    Typed = Form->AdvSpinEdit->value();
    Form->BitBtn1->click();
  });
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::LeftSim, 1)));
  ASSERT_TRUE(W.Form->CreateBinauralSimFilesAction->isEnabled());
  W.Form->CreateBinauralSimFilesAction->trigger();
  EXPECT_EQ(Title, QStringLiteral("Attenuate the Sim files from job number: 1. (Value in dB)"));
  EXPECT_EQ(Floor, -200);
  EXPECT_EQ(Proposed, -40);
  EXPECT_EQ(Typed, -60);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::LeftSim, 1)));
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::RightSim, 1)));
}

TEST(JobListForm, RepairedSignalLinksNeedTheSameLengthAndChannels) {
  testing::TRunRoom Room;
  const fs::path Signals = fs::path(RoomBaseName).parent_path() / "Signals";
  const std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
  SetupStrings.DefaultWaveSignalDir = Signals.string();
  fs::create_directories(Signals / "moved");
  testing::WriteTestWave((Signals / "moved" / "Speech.wav").string(), 8000,
                         {std::vector<float>(8000, 0.1f)});
  testing::WriteTestWave((Signals / "moved" / "Music.wav").string(), 8000,
                         {std::vector<float>(12000, 0.1f)});
  auto Lists = std::make_unique<TAuralisationListsObject>();
  AuralisationLists = Lists.get();
  // Both links point at the signal folder itself, where the files are no more; the stored
  // length of the music differs from the found file by the least amount a float can.
  int32_t Channels = 0;
  float Seconds = 0;
  ASSERT_TRUE(ReadWaveFileLengthAndChannels((Signals / "moved" / "Music.wav").string(), Channels,
                                            Seconds));
  Lists->ConvolvesArray[1] = {"Speech", 1.0f, 1};
  Lists->ConvolvesArray[2] = {"Music", std::nextafter(Seconds, 10.0f), 1};
  {
    TWindow W;
    Room.Messages->Answers.push_back(mrYes);
    W.Form->RepairBrokenWavLinksToolButtonClick();
    EXPECT_EQ(Lists->GetInputSignalPathAndFileName(1), "moved/Speech");
    EXPECT_EQ(Lists->GetInputSignalPathAndFileName(2), "Music");
    Room.Messages->Answers.push_back(mrYes);
    W.Form->RepairBrokenWavLinksToolButtonClick();
    EXPECT_EQ(Room.Messages->Texts().back(),
              "No broken links were found nor repaired - no changes made to the convolve list!");
  }
  AuralisationLists = nullptr;
  Lists.reset();
  SetupStrings.DefaultWaveSignalDir = SavedSignals;
}

}  // namespace
}  // namespace telvo
