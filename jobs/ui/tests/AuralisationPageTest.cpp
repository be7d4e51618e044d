// The auralisation page of the job window on the small job-run room with binaural output: a
// convolution set up through its drop-downs is made by "Run single job" and mixed; the lists
// file holds every edit. The captions and toggles of the play-back modes and the display; the
// colours, refusals and sorted rows; the drawing inside cells; playing, pasting, resetting and
// the mix's own check box.

#include "jobs/ui/JobListForm.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "audio/tests/SoundOutputScope.h"
#include "auralisation/AuralisationLists.h"
#include "auralisation/AuralisationSetupChanges.h"
#include "auralisation/DrySignal.h"
#include "auralisation/OfflineConvolution.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "auralisation/ui/MixerExpertForm.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/JobList.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListLayout.h"
#include "platform/AudioDevices.h"
#include "core/ui/tests/SaveShot.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "views/ui/View3DWidget.h"

namespace telvo {
namespace {

using testing::SaveShot;

namespace fs = std::filesystem;
constexpr int32_t Rate = 8000;

// The run room with binaural output, a signal folder holding "speech/Talk.wav" (stereo, half a
// second) and job 1 (point receiver 1 towards point source 2) with its binaural response.
struct TPageRoom : testing::TRunRoom {
  TPageRoom() {
    RoomSetup->AuralisationSetup.DoBinaural = true;
    // The responses are at the program's reference scale, so results stay below full scale.
    RoomSetup->AuralisationSetup.ApplyFFTNormalization = true;
    SetupStrings.DefaultWaveSignalDir = Signals.string();
    fs::create_directories(Signals / "speech");
    std::vector<float> X(Rate / 2);
    for (size_t n = 0; n < X.size(); ++n) X[n] = 0.2f * static_cast<float>(std::sin(0.02 * n));
    testing::WriteTestWave((Signals / "speech" / "Talk.wav").string(), Rate, {X, X});
    EXPECT_TRUE(JobList->SetReceiverTowardsNumb(1, 2));
    EXPECT_TRUE(JobList->SetJobDescr(1, "Stage"));
    std::vector<float> H(64, 0.0f);
    H[0] = 0.05f;
    testing::WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 1), Rate, {H, H});
    Lists = std::make_unique<TAuralisationListsObject>();
    AuralisationLists = Lists.get();
  }
  ~TPageRoom() {
    Form.reset();
    AuralisationLists = nullptr;
    Lists.reset();
    SetupStrings.DefaultWaveSignalDir = SavedSignals;
    RunStrings.HeadPhoneFileName.clear();
  }
  void Open() {
    testing::EnsureApplication();
    Form = std::make_unique<TJobListForm>(TJobListHooks{});
    Form->MaxThreads = 2;
    Form->resize(1400, 600);
    Form->show();
  }
  TJobGrid& Conv() const { return *Form->ConvolveAdvStringGrid; }
  TJobGrid& Mix() const { return *Form->CombineConvolvedAdvStringGrid; }
  TJobGrid& Entries() const { return *Form->WavInCombAdvStringGrid; }
  static QString Text(const TJobGrid& G, int Row, int Column) {
    return G.item(Row, Column)->text();
  }
  // Chooses an entry of a list cell through its drop-down, which is built for the edit.
  static void Choose(TJobGrid& G, int Row, int Column, const QString& Entry) {
    G.setCurrentCell(Row, Column);
    G.editItem(G.item(Row, Column));
    auto* Combo = qobject_cast<QComboBox*>(G.indexWidget(G.model()->index(Row, Column)));
    ASSERT_NE(Combo, nullptr) << Column;
    const int Index = Combo->findText(Entry);
    ASSERT_GE(Index, 0) << Entry.toStdString();
    Combo->setCurrentIndex(Index);
    G.CommitEdit();
  }
  static void Type(TJobGrid& G, int Row, int Column, double Value) {
    G.setCurrentCell(Row, Column);
    G.editItem(G.item(Row, Column));
    auto* Spin = qobject_cast<QDoubleSpinBox*>(G.indexWidget(G.model()->index(Row, Column)));
    ASSERT_NE(Spin, nullptr) << Column;
    Spin->setValue(Value);
    G.CommitEdit();
  }
  static QStringList ListOf(TJobGrid& G, int Row, int Column) {
    G.setCurrentCell(Row, Column);
    G.editItem(G.item(Row, Column));
    auto* Combo = qobject_cast<QComboBox*>(G.indexWidget(G.model()->index(Row, Column)));
    QStringList Items;
    for (int I = 0; Combo != nullptr && I < Combo->count(); ++I) Items << Combo->itemText(I);
    G.CommitEdit();
    return Items;
  }
  // Convolution 1 plays the talk through job 1.
  void SetUpConvolution1() const {
    TConvolvesRec& R = Lists->ConvolvesArray[1];
    R.InputSignalFileName = "speech/Talk";
    R.SignalLengthInSec = 0.5f;
    R.ChannelsAvailable = 2;
    R.BRIRNo = 1;
  }

  const fs::path Signals = Dir / "Signals";
  const std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
  std::unique_ptr<TAuralisationListsObject> Lists;
  std::unique_ptr<TJobListForm> Form;
};

TEST(AuralisationPage, ConvolvesAndMixesAJobsResponseChosenInTheGrids) {
  TPageRoom Room;
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  ASSERT_TRUE(F.AuralisationPageShowing());
  EXPECT_EQ(F.ToolBar->parentWidget(), F.AuralisationPanel);
  TJobGrid& C = Room.Conv();
  // The drop-downs are built for the edit: the sub-folders end in "/", the files lose ".wav",
  // only jobs with a point receiver are offered.
  EXPECT_EQ(TPageRoom::ListOf(C, 0, 2), (QStringList{"", "speech/"}));
  TPageRoom::Choose(C, 0, 2, "speech/");
  EXPECT_EQ(TPageRoom::ListOf(C, 0, 3), (QStringList{"(none)", "Talk"}));
  TPageRoom::Choose(C, 0, 3, "Talk");
  EXPECT_FALSE(TPageRoom::Text(C, 0, 4).isEmpty());
  EXPECT_EQ(TPageRoom::ListOf(C, 0, 5), (QStringList{"Average", "1", "2"}));
  TPageRoom::Choose(C, 0, 5, "2");
  EXPECT_EQ(TPageRoom::ListOf(C, 0, 7), (QStringList{"(none)", "1", "2"}));
  TPageRoom::Choose(C, 0, 7, "1");
  EXPECT_EQ(TPageRoom::Text(C, 0, 8), "1 towards P2");
  EXPECT_EQ(TPageRoom::Text(C, 0, 9), "Stage");
  TPageRoom::Type(C, 0, 10, -3);
  EXPECT_EQ(TPageRoom::Text(C, 0, 10), "-3.00");
  C.item(0, 6)->setCheckState(Qt::Checked);

  // Run single job on the page makes the convolution and shows its peak.
  F.HighlightAuralisationGrid(1);
  C.setCurrentCell(0, 3);
  F.RunSelectedJobAction->trigger();
  ASSERT_TRUE(Room.Lists->ConvolvedFileExists(playBinaural, 1))
      << ::testing::PrintToString(Room.Messages->Texts());
  const float Peak = Room.Lists->GetConvolveMaxLevel(playBinaural, 1);
  EXPECT_GT(Peak, -99);
  EXPECT_EQ(TPageRoom::Text(C, 0, 11).toStdString(), fmt::format("{:3.2f}", Peak));
  EXPECT_TRUE(F.RunSelectedJobAction->isEnabled());

  // Mix 1 takes it, and runs.
  TPageRoom::Choose(Room.Entries(), 0, 1, "1");
  EXPECT_EQ(TPageRoom::Text(Room.Mix(), 0, 4), "1/");
  EXPECT_EQ(TPageRoom::Text(Room.Mix(), 0, 2), "1");
  EXPECT_EQ(TPageRoom::Text(Room.Entries(), 0, 5), "Talk/ Ch:2");
  TPageRoom::Type(Room.Entries(), 0, 3, 0.25);
  Room.Mix().setCurrentCell(0, 3);
  Room.Mix().editItem(Room.Mix().item(0, 3));
  auto* Line = qobject_cast<QLineEdit*>(Room.Mix().indexWidget(Room.Mix().model()->index(0, 3)));
  ASSERT_NE(Line, nullptr);
  Line->setText("Duet");
  Room.Mix().CommitEdit();
  F.HighlightAuralisationGrid(2);
  F.RunSelectedJobAction->trigger();
  ASSERT_TRUE(Room.Lists->CombinedFileExists(playBinaural, 1))
      << ::testing::PrintToString(Room.Messages->Texts());
  const float MixPeak = Room.Lists->GetCombinedConvolveMaxLevel(playBinaural, 1);
  EXPECT_GT(MixPeak, -99);
  EXPECT_EQ(TPageRoom::Text(Room.Mix(), 0, 5).toStdString(), fmt::format("{:3.2f}", MixPeak));
  EXPECT_EQ(Room.Messages->Texts(), std::vector<std::string>{});
  for (TJobGrid* G : {&C, &Room.Mix(), &Room.Entries()}) {
    G->scrollToTop();
    G->horizontalScrollBar()->setValue(0);
  }
  SaveShot(&F, "job-window-auralisation-page.png");

  // Closing saves the lists; read back, they hold every edit.
  F.close();
  TAuralisationListsObject Read;
  EXPECT_EQ(Read.GetInputSignalPathAndFileName(1), "speech/Talk");
  EXPECT_EQ(Read.GetConvolveInputSignalChannelSelected(1), 2);
  EXPECT_EQ(Read.GetConvolveImpulseJobNo(1), 1);
  EXPECT_FLOAT_EQ(Read.GetConvolveLevelAdjustment(1), -3);
  EXPECT_TRUE(Read.GetConvolveDoInputLevelAdjustment(1));
  EXPECT_FLOAT_EQ(Read.GetConvolveMaxLevel(playBinaural, 1), Peak);
  EXPECT_EQ(Read.GetCombinedConvolveNumber(1, 1), 1);
  EXPECT_FLOAT_EQ(Read.GetCombinedDelay(1, 1), 0.25f);
  EXPECT_EQ(Read.GetCombinedDescription(1), "Duet");
  EXPECT_FLOAT_EQ(Read.GetCombinedConvolveMaxLevel(playBinaural, 1), MixPeak);
}

// The number cells of the grids take what is typed into their emptied editors: a leading minus,
// decimals and Enter or Tab to commit, also on a desktop whose language signs with another dash
// and separates decimals with a comma.
TEST(AuralisationPage, TypedLevelsAndDelaysAreTakenAsTyped) {
  struct TLocaleScope {
    QLocale Saved;
    TLocaleScope() { QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); }
    ~TLocaleScope() { QLocale::setDefault(Saved); }
  } Desktop;
  TPageRoom Room;
  Room.SetUpConvolution1();
  ASSERT_TRUE(Room.Lists->SetCombinedConvolveNumberString(1, 1, "1"));
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  F.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
  struct TCase {
    TJobGrid* Grid;
    int Column;
    const char* Keys;
    const char* Shown;
  };
  const TCase Cases[] = {
      {&Room.Conv(), 10, "-12.5", "-12.50"},
      {&Room.Conv(), 10, "7", "7.00"},
      {&Room.Entries(), 2, "-3.25", "-3.25"},
      {&Room.Entries(), 3, "-150", "-150.00"},
  };
  for (const bool ByTab : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::to_string(C.Column) + " " + C.Keys + (ByTab ? " then Tab" : " then Enter"));
      TJobGrid& G = *C.Grid;
      G.setFocus();
      G.setCurrentCell(0, C.Column);
      QWidget* Spin = nullptr;
      if (ByTab) {
        // Typing on the cell opens its editor with the first key.
        QTest::keyClicks(&G, QString::fromLatin1(C.Keys).left(1));
        Spin = qobject_cast<QDoubleSpinBox*>(G.indexWidget(G.model()->index(0, C.Column)));
        ASSERT_NE(Spin, nullptr);
        QTest::keyClicks(Spin, QString::fromLatin1(C.Keys).mid(1));
      } else {
        G.editItem(G.item(0, C.Column));
        Spin = qobject_cast<QDoubleSpinBox*>(G.indexWidget(G.model()->index(0, C.Column)));
        ASSERT_NE(Spin, nullptr);
        Spin->setFocus();
        qobject_cast<QDoubleSpinBox*>(Spin)->selectAll();
        QTest::keyClick(Spin, Qt::Key_Backspace);
        QTest::keyClicks(Spin, QString::fromLatin1(C.Keys));
      }
      QTest::keyClick(Spin, ByTab ? Qt::Key_Tab : Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_EQ(TPageRoom::Text(G, 0, C.Column).toStdString(), C.Shown);
    }
}

TEST(AuralisationPage, CaptionsAndTogglesFollowThePlayBackModes) {
  TPageRoom Room;
  RunStrings.HeadPhoneFileName = "Studio.wav";
  Room.Open();
  TJobListForm& F = *Room.Form;
  EXPECT_EQ(F.windowTitle(), "Job list - Binaural mode (Headphone = Studio.wav)");
  EXPECT_FALSE(F.ToggleBlayBackModeAction->isVisible());

  // The display toggle steps through its three states, its hint naming the next.
  F.ToggleTabsAction->trigger();
  std::vector<std::pair<int, QString>> States;
  for (int I = 0; I < 3; ++I) {
    States.emplace_back(F.AuralisationDisplayState, F.ToggleAuralisationDisplaysAction->toolTip());
    F.ToggleAuralisationDisplaysAction->trigger();
  }
  EXPECT_EQ(States,
            (std::vector<std::pair<int, QString>>{{13, "Toggle convolution table to full"},
                                                  {14, "Toggle mixer table to full"},
                                                  {15, "Show convolution and mixer table"}}));
  EXPECT_EQ(F.AuralisationDisplayState, 13);

  // Six speakers with the low-frequency channel last: 5.1.
  auto& Surround = RoomSetup->AuralisationSetup.SurroundSound;
  Surround.NumberOfSpeakers = 6;
  const uint32_t Masks[6] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x8};
  for (int I = 0; I < 6; ++I) Surround.Speakers[I].ChannelMask = Masks[I];
  RoomSetup->AuralisationSetup.DoBinaural = false;
  RoomSetup->AuralisationSetup.DoSurroundDecoding = true;
  F.UpdateJobForm();
  F.ShowPlayBackMode(playSurRound);
  EXPECT_EQ(F.windowTitle(), "Job list - Surround mode (Speaker layout = 5.1) ");

  // Binaural and B-format: the mode toggle shows that mode's flags and levels.
  RoomSetup->AuralisationSetup.DoSurroundDecoding = false;
  RoomSetup->AuralisationSetup.DoBinaural = true;
  RoomSetup->AuralisationSetup.DoBFormat = true;
  Room.Lists->ConvolvesArray[1].ConvFormatArray[playBFormat] = {false, {}, -12.5f};
  Room.Lists->ConvolvesArray[1].ConvFormatArray[playBinaural] = {true, {}, -6.25f};
  F.UpdateJobForm();
  F.ShowPlayBackMode(playBinaural);
  EXPECT_TRUE(F.ToggleBlayBackModeAction->isVisible());
  const int Row = Room.Conv().RowOfJob(1);
  EXPECT_EQ(Room.Conv().item(Row, 1)->checkState(), Qt::Checked);
  EXPECT_EQ(TPageRoom::Text(Room.Conv(), Row, 11), "-6.25");
  F.ToggleBlayBackModeAction->trigger();
  EXPECT_EQ(F.windowTitle(), "Job list - BFormat mode");
  EXPECT_EQ(F.ConvolverLabel->text(), "Convolve BFormat RIR with Signal file");
  EXPECT_EQ(Room.Conv().item(Row, 1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(TPageRoom::Text(Room.Conv(), Row, 11), "-12.50");

  // Every format switched off under the page: the tab toggle returns to the jobs page.
  RoomSetup->AuralisationSetup.DoBinaural = false;
  RoomSetup->AuralisationSetup.DoBFormat = false;
  F.ToggleTabsAction->trigger();
  EXPECT_FALSE(F.AuralisationPageShowing());
  ASSERT_FALSE(Room.Messages->Texts().empty());
  EXPECT_EQ(Room.Messages->Texts().back().rfind("To enter the Auralisation display, ", 0), 0u);
  F.UpdateJobForm();
  EXPECT_EQ(F.windowTitle(), "Job list - Auralization disabled");
}

TEST(AuralisationPage, ColoursRefusalsAndSortedRowsReferToTheirItems) {
  TPageRoom Room;
  Room.SetUpConvolution1();
  // Convolution 2's signal folder was moved away; 3 and 4 have results too loud and too soft.
  Room.Lists->ConvolvesArray[2].InputSignalFileName = "gone/Talk";
  for (const int32_t N : {3, 4}) {
    Room.Lists->ConvolvesArray[N].BRIRNo = 1;
    std::ofstream(Room.Lists->ConvolvedFileName(playBinaural, N)) << "made";
  }
  Room.Lists->ConvolvesArray[3].ConvFormatArray[playBinaural].OutLevel = 1.5f;
  Room.Lists->ConvolvesArray[4].ConvFormatArray[playBinaural].OutLevel = -80;
  // Convolution 5 uses job 2, whose receiver differs from job 1's.
  Room.Lists->ConvolvesArray[5].BRIRNo = 2;
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  TJobGrid& C = Room.Conv();
  // The grid sorted by number, descending: row r shows convolution 1000 - r.
  C.SortBy(0, Qt::DescendingOrder);
  const auto Background = [&C](int32_t N, int Column) {
    return C.item(C.RowOfJob(N), Column)->background().color();
  };
  EXPECT_EQ(Background(2, 2), QColor(Qt::red));
  EXPECT_EQ(Background(1, 2), ColourOf(clMoneyGreen));
  EXPECT_EQ(Background(3, 11), QColor(Qt::red));
  EXPECT_EQ(Background(4, 11), QColor(0, 255, 255));
  EXPECT_EQ(C.item(C.RowOfJob(4), 11)->foreground().color(), QColor(Qt::black));

  // The top row edits convolution 1000.
  F.AuralisationCellEdited(1, 0, 10, "7");
  EXPECT_FLOAT_EQ(Room.Lists->GetConvolveLevelAdjustment(1000), 7);
  EXPECT_FLOAT_EQ(Room.Lists->GetConvolveLevelAdjustment(1), 0);
  EXPECT_EQ(TPageRoom::Text(C, 0, 10), "7.00");

  // Mix 1 holds convolution 1; convolution 5 (another receiver) is refused and not offered.
  TJobGrid& E = Room.Entries();
  TPageRoom::Choose(E, 0, 1, "1");
  EXPECT_FALSE(TPageRoom::ListOf(E, 1, 1).contains("5"));
  F.AuralisationCellEdited(3, 1, 1, "5");
  EXPECT_EQ(TPageRoom::Text(E, 1, 1), "(none)");
  EXPECT_EQ(Room.Lists->GetCombinedConvolveNumber(1, 2), 0);
  // The mix's number cell and its entries carry the mix's colour: TColor FFFF00 is cyan.
  EXPECT_EQ(Room.Mix().item(0, 0)->background().color(), QColor(0, 255, 255));
  EXPECT_EQ(E.item(0, 0)->background().color(), QColor(0, 255, 255));
}

// Signals that come into the signal folder (or a new sub-folder of it) while the window is open
// show at once: a missing signal's red goes, and the new file is offered.
TEST(AuralisationPage, SignalsCopiedIntoTheFolderShowWithoutReopening) {
  TPageRoom Room;
  Room.SetUpConvolution1();
  const fs::path Talk = Room.Signals / "speech" / "Talk.wav";
  const fs::path Saved = Room.Dir / "Talk.wav";
  fs::rename(Talk, Saved);
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  TJobGrid& C = Room.Conv();
  const auto Background = [&C] { return C.item(C.RowOfJob(1), 3)->background().color(); };
  EXPECT_EQ(Background(), QColor(Qt::red));
  fs::copy_file(Saved, Talk);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Background() != QColor(Qt::red); }, 5000));
  EXPECT_EQ(Background(), ColourOf(clMoneyGreen));
  // A sub-folder made meanwhile is watched as well.
  fs::create_directories(Room.Signals / "music");
  QTest::qWait(400);
  fs::copy_file(Saved, Room.Signals / "music" / "Song.wav");
  Room.Lists->ConvolvesArray[1].InputSignalFileName = "music/Song";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Background() == ColourOf(clMoneyGreen); }, 5000));
  fs::remove(Room.Signals / "music" / "Song.wav");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Background() == QColor(Qt::red); }, 5000));
  EXPECT_EQ(TPageRoom::ListOf(C, C.RowOfJob(1), 3), (QStringList{"(none)"}));
}

// The shipped dry signal at a far too high recording level: the first run overloads, the level
// adjusted to its peak (as "Adjust recording levels for max output" does) convolves without.
TEST(AuralisationPage, TheShippedSignalConvolvesAfterTheLevelIsAdjusted) {
  TPageRoom Room;
  ASSERT_EQ(WriteDrySignal((Room.Signals / DrySignalFileName).string()), "");
  std::vector<float> H(2000, 0.0f);
  for (size_t n = 0; n < H.size(); ++n) H[n] = 0.9f * static_cast<float>(std::exp(-0.004 * n) * std::cos(0.3 * n));
  testing::WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 1), DrySignalSampleRate, {H, H});
  RoomSetup->AuralisationSetup.WaveOutFormat = wav16bitPCM;
  RoomSetup->AuralisationSetup.WavWavBinauralAttenuationIndB = 60;  // far too loud
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  TJobGrid& C = Room.Conv();
  TPageRoom::Choose(C, 0, 3, "PluckedPhrase");
  TPageRoom::Choose(C, 0, 7, "1");
  F.HighlightAuralisationGrid(1);
  C.setCurrentCell(0, 3);
  F.RunSelectedJobAction->trigger();
  ASSERT_FALSE(Room.Lists->ConvolvedFileExists(playBinaural, 1));
  ASSERT_FALSE(Room.Messages->Texts().empty());
  // The message says what to lower and which command of the set-up lowers it.
  const std::string Overload = Room.Messages->Texts().back();
  EXPECT_EQ(Overload.rfind(ConvolutionOverloadMessage, 0), 0u) << Overload;
  EXPECT_NE(Overload.find("\"Rcd. lev.\""), std::string::npos) << Overload;
  EXPECT_NE(Overload.find("\"Adjust recording levels for max output\""), std::string::npos) << Overload;
  const float Over = Room.Lists->GetConvolveMaxLevel(playBinaural, 1);
  EXPECT_GT(Over, 0);

  float Level = RoomSetup->AuralisationSetup.WavWavBinauralAttenuationIndB;
  ASSERT_TRUE(AdjustRecordingLevel(*Room.Lists, playBinaural, Level));
  RoomSetup->AuralisationSetup.WavWavBinauralAttenuationIndB = Level;
  Room.Lists->InitActiveModes();
  Room.Messages->Messages.clear();
  C.setCurrentCell(0, 3);
  F.RunSelectedJobAction->trigger();
  ASSERT_TRUE(Room.Lists->ConvolvedFileExists(playBinaural, 1)) << ::testing::PrintToString(Room.Messages->Texts());
  const float Peak = Room.Lists->GetConvolveMaxLevel(playBinaural, 1);
  EXPECT_LT(Peak, 0);
  EXPECT_GT(Peak, -0.1);
  C.scrollTo(C.model()->index(0, 11));
  SaveShot(&F, "job-window-adjusted-convolution.png");
}

TEST(AuralisationPage, CellsDrawMetersAndBarsAndColumnsFit) {
  const std::vector<TMeterLine> Lines = LevelMeterLines(-14, 100);
  ASSERT_EQ(Lines.size(), 81u);
  EXPECT_EQ(Lines.front().X, 0);
  EXPECT_EQ(Lines.back().X, 80);
  EXPECT_EQ(Lines.back().Red, 204);
  EXPECT_EQ(Lines.back().Blue, 51);
  EXPECT_TRUE(LevelMeterLines(0.5, 100).empty());
  EXPECT_TRUE(LevelMeterLines(-70.5, 100).empty());
  // Two minutes of signal are two centimetres.
  EXPECT_EQ(SignalBarPixels(120, 254), 200);
  EXPECT_EQ(SignalColumnWidths(254), std::make_pair(100, 150));
  EXPECT_EQ(SignalColumnWidths(500), std::make_pair(200, 300));

  // In the grid: a 100-pixel cell of a convolution at -14 dB.
  TPageRoom Room;
  Room.Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel = -14;
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  TJobGrid& C = Room.Conv();
  C.setColumnWidth(11, 101);
  C.scrollTo(C.model()->index(0, 11));
  QTest::qWait(50);
  const QRect Cell = C.visualRect(C.model()->index(0, 11));
  const QImage Image = C.viewport()->grab().toImage();
  // The cell's painted width leaves out the grid line.
  ASSERT_EQ(Cell.width(), 100);
  const QColor Last = Image.pixelColor(Cell.left() + 80, Cell.top() + Cell.height() - 3);
  EXPECT_EQ(Last, QColor(204, 0, 51));
  EXPECT_NE(Image.pixelColor(Cell.left() + 81, Cell.top() + Cell.height() - 3), QColor(204, 0, 51));

  // The active grid has the lowered frame and the row arrow.
  F.HighlightAuralisationGrid(2);
  EXPECT_EQ(F.MixerLeftPanel->lineWidth(), 7);
  EXPECT_EQ(F.ConvolverPanel->lineWidth(), 1);
  EXPECT_TRUE(Room.Mix().verticalHeader()->isVisible());
  EXPECT_FALSE(C.verticalHeader()->isVisible());
}

TEST(AuralisationPage, PlaysPastesResetsAndSwitchesOnlyTheMixOfItsCheckBox) {
  TPageRoom Room;
  Room.SetUpConvolution1();
  Room.Lists->ConvolvesArray[1].LevelAdjustmentIndB = 4;
  ASSERT_TRUE(Room.Lists->SetCombinedConvolveNumberString(1, 1, "1"));
  Room.Lists->SetCombinedDescription(1, "Stage mix");
  Room.Lists->CombinedConvolvesListArray[1].Spec.CombinedFormatArray[playBinaural].Enabled = false;
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  TJobGrid& C = Room.Conv();

  // Play Result Wave by grid and column: a result that is not made is said so.
  const testing::TSoundOutputScope Device(true);
  F.HighlightAuralisationGrid(1);
  C.setCurrentCell(0, 9);
  F.PlayResultWaveAction->trigger();
  F.HighlightAuralisationGrid(2);
  Room.Mix().setCurrentCell(0, 5);
  F.PlayResultWaveAction->trigger();
  std::vector<std::string> Signals;
  for (const auto& S : Room.Messages->Signals) Signals.push_back(S.Text);
  EXPECT_EQ(Signals,
            (std::vector<std::string>{"Convolved file not found!", "Selected mix not found!"}));

  // "Paste row" of a convolution copies the whole row.
  F.HighlightAuralisationGrid(1);
  C.setCurrentCell(0, 2);
  F.CopyRowAction->trigger();
  EXPECT_EQ(F.ConvolveConvNoToCopy, 1);
  C.setCurrentCell(C.RowOfJob(7), 2);
  F.PasteRowAction->trigger();
  EXPECT_EQ(Room.Lists->GetInputSignalPathAndFileName(7), "speech/Talk");
  EXPECT_EQ(Room.Lists->GetConvolveImpulseJobNo(7), 1);
  EXPECT_FLOAT_EQ(Room.Lists->GetConvolveLevelAdjustment(7), 4);
  EXPECT_EQ(TPageRoom::Text(C, C.RowOfJob(7), 8), "1 towards P2");

  // Ticking the mix's "Enabled" switches it on in the current mode and changes nothing else.
  TJobGrid& M = Room.Mix();
  M.item(0, 1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(Room.Lists->GetDoCombineForTable(playBinaural, 1));
  EXPECT_EQ(Room.Lists->GetCombinedDescription(1), "Stage mix");
  EXPECT_EQ(Room.Lists->GetCombinedConvolveNumber(1, 1), 1);
  EXPECT_EQ(M.item(0, 1)->checkState(), Qt::Checked);

  // A reset mix shows "No description" and empty entries.
  F.HighlightAuralisationGrid(2);
  M.setCurrentCell(0, 3);
  Room.Messages->Answers.push_back(mrYes);
  F.DeleteAction->trigger();
  QTest::qWait(20);
  EXPECT_EQ(Room.Lists->GetCombinedDescription(1), "No description");
  EXPECT_EQ(Room.Lists->GetCombinedConvolveNumber(1, 1), 0);
  EXPECT_EQ(TPageRoom::Text(M, M.RowOfJob(1), 3), "No description");
  EXPECT_EQ(TPageRoom::Text(M, M.RowOfJob(1), 4), "");
  EXPECT_EQ(TPageRoom::Text(Room.Entries(), 0, 1), "(none)");
}

// Without a sound output device every play command of the page says so, wherever the user
// clicked: the convolution's number and enabled box too, the signal, the result (made or not),
// a mix, an entry, and "Play single point Impulse response". The B-format result goes to the
// outside player, which has its own output.
TEST(AuralisationPage, WithoutASoundOutputDeviceEveryPlayCommandSaysSo) {
  TPageRoom Room;
  Room.SetUpConvolution1();
  ASSERT_TRUE(Room.Lists->SetCombinedConvolveNumberString(1, 1, "1"));
  testing::TSoundOutputScope NoDevice(false);
  Room.Open();
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  const auto Click = [](TJobGrid& G, int Row, int Column) {
    G.scrollTo(G.model()->index(Row, Column));
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {},
                      G.visualRect(G.model()->index(Row, Column)).center());
  };
  const struct {
    const char* Where;
    std::function<void()> Select;
  } Cases[] = {
      {"convolution number", [&] { Click(Room.Conv(), 0, 0); }},
      {"enabled box", [&] { Click(Room.Conv(), 0, 1); }},
      {"signal", [&] { Click(Room.Conv(), 0, 4); }},
      {"result not made", [&] { Click(Room.Conv(), 0, 9); }},
      {"mix", [&] { Click(Room.Mix(), 0, 3); }},
      {"entry", [&] { Click(Room.Entries(), 0, 1); }},
      {"empty entry", [&] { Click(Room.Entries(), 5, 1); }},
  };
  for (const auto& C : Cases) {
    Room.Messages->Messages.clear();
    Room.Messages->Signals.clear();
    C.Select();
    F.PlayResultWaveAction->trigger();
    EXPECT_EQ(Room.Messages->Texts(), std::vector<std::string>{platform::NoSoundOutputDevice})
        << C.Where;
    EXPECT_TRUE(Room.Messages->Signals.empty()) << C.Where;
  }
  Room.Messages->Messages.clear();
  Click(Room.Conv(), 0, 9);
  F.PlaySinglePointImpulseResponseAction->trigger();
  EXPECT_EQ(Room.Messages->Texts(), std::vector<std::string>{platform::NoSoundOutputDevice});

  // B-format results go to the outside player, which needs no device of ours: a missing result
  // is said as before.
  Room.Lists->SetPlayBackMode(playBFormat);
  Room.Messages->Messages.clear();
  Click(Room.Conv(), 0, 9);
  F.PlayResultWaveAction->trigger();
  EXPECT_TRUE(Room.Messages->Texts().empty()) << ::testing::PrintToString(Room.Messages->Texts());
  ASSERT_EQ(Room.Messages->Signals.size(), 1u);
  EXPECT_EQ(Room.Messages->Signals[0].Text, "Convolved file not found!");
}

// While Run All Jobs makes convolutions 1 and 2 as a batch, on the auralisation page, an
// unfinished one refuses edits and playing its result; afterwards both work.
TEST(AuralisationPage, ConvolutionsOfARunningBatchAreLocked) {
  TPageRoom Room;
  // Twenty seconds of signal keep the batch busy past the first look.
  std::vector<float> X(static_cast<size_t>(20 * Rate));
  for (size_t n = 0; n < X.size(); ++n) X[n] = 0.2f * static_cast<float>(std::sin(0.02 * n));
  testing::WriteTestWave((Room.Signals / "speech" / "Long.wav").string(), Rate, {X});
  for (const int32_t N : {1, 2}) {
    TConvolvesRec& R = Room.Lists->ConvolvesArray[N];
    R.InputSignalFileName = "speech/Long";
    R.SignalLengthInSec = 20;
    R.ChannelsAvailable = 1;
    R.BRIRNo = 1;
  }
  Room.Open();
  // The batch keeps the window alive while it waits, as in the program.
  SetMessagePump([] { QCoreApplication::processEvents(); }, [] { return false; });
  TJobListForm& F = *Room.Form;
  F.ToggleTabsAction->trigger();
  F.HighlightAuralisationGrid(1);
  int32_t Seen = 0;
  bool Refused = false;
  std::vector<std::string> Texts;
  // Looks until the batch has started (its progress window shows), then once more.
  std::function<void()> Look = [&] {
    for (const int32_t N : {1, 2})
      if (Seen == 0 && F.ConvolutionRunning(N)) Seen = N;
    if (Seen == 0) {
      if (!F.RunSelectedJobAction->isEnabled() || F.RunAllJobsAction->isEnabled())
        QTimer::singleShot(1, &F, Look);
      return;
    }
    const int Row = Room.Conv().RowOfJob(Seen);
    Room.Conv().setCurrentCell(Row, 9);
    F.PlayResultWaveAction->trigger();
    Texts = Room.Messages->Texts();
    QStringList Items;
    F.AuralisationCellEdited(1, Row, 10, "5");
    Refused = F.AuralisationEditLocked(1, Row, 7) && !F.AuralisationListOf(1, Row, 7, Items) &&
              Room.Lists->GetConvolveLevelAdjustment(Seen) == 0;
  };
  QTimer::singleShot(0, &F, Look);
  // Run from the jobs page with the mixes alone shown: the convolutions are shown while made.
  F.AuralisationDisplayState = 15;
  F.ApplyAuralisationDisplay();
  F.ToggleTabsAction->trigger();
  ASSERT_FALSE(F.AuralisationPageShowing());
  F.RunAllJobsAction->trigger();
  SetMessagePump({}, {});
  EXPECT_TRUE(F.AuralisationPageShowing());
  EXPECT_EQ(F.AuralisationDisplayState, 13);
  ASSERT_TRUE(Room.Lists->ConvolvedFileExists(playBinaural, 1) &&
              Room.Lists->ConvolvedFileExists(playBinaural, 2))
      << ::testing::PrintToString(Room.Messages->Texts());
  if (Seen == 0) GTEST_SKIP() << "the batch ended before the window looked";
  EXPECT_TRUE(Refused);
  EXPECT_EQ(Texts, std::vector<std::string>{"You'll have to wait until this calculation has "
                                            "finished before you can listen to it!"});
  EXPECT_FALSE(F.ConvolutionRunning(Seen));
  F.AuralisationCellEdited(1, Room.Conv().RowOfJob(Seen), 10, "5");
  EXPECT_EQ(Room.Messages->Texts().size(), 2u);  // asks to erase the result
}

// The auralisation expert is offered for mixes whose convolutions all come from jobs with one
// active source; it opens on the selected mix inside the main window's run state, and closing it
// ends that state.
TEST(AuralisationPage, TheExpertOpensOnTheSelectedMixAndEndsTheRun) {
  TPageRoom Room;
  int Prepared = 0, Ended = 0;
  testing::EnsureApplication();
  Room.Form = std::make_unique<TJobListForm>(TJobListHooks{[&] {
                                                             ++Prepared;
                                                             return true;
                                                           },
                                                           [&] { ++Ended; }});
  Room.Form->resize(1400, 600);
  Room.Form->show();
  TJobListForm& F = *Room.Form;
  // Mix 1 holds convolution 1 of job 1, which has no active source.
  Room.SetUpConvolution1();
  Room.Lists->CombinedConvolvesListArray[1].Convolves[1].ConvolveNumber = 1;
  F.ToggleTabsAction->trigger();
  Room.Mix().setCurrentCell(0, 3);
  EXPECT_FALSE(F.AuralisationExpertAction->isEnabled());
  Room.Mix().setCurrentCell(1, 3);
  ASSERT_TRUE(F.AuralisationExpertAction->isEnabled());
  F.AuralisationExpertAction->trigger();
  ASSERT_TRUE(F.MixerExpertHandle);
  EXPECT_EQ(F.MixerExpertHandle->Model().CombNo, 2);
  EXPECT_EQ(Prepared, 1);
  EXPECT_EQ(Ended, 0);
  F.MixerExpertHandle->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(F.MixerExpertHandle);
  EXPECT_EQ(Ended, 1);
}

// In the main window's area the expert opens in front of the job window, at the bottom right,
// and comes to the front again whenever the job window is activated.
TEST(AuralisationPage, TheExpertStaysInFrontOfTheJobWindow) {
  TPageRoom Room;
  testing::EnsureApplication();
  QMdiArea Area;
  Area.resize(1400, 900);
  Area.show();
  TJobListForm* F = OpenJobListForm(&Area, TJobListHooks{[] { return true; }, [] {}});
  ASSERT_NE(F, nullptr);
  auto* JobSub = qobject_cast<QMdiSubWindow*>(F->parentWidget());
  ASSERT_NE(JobSub, nullptr);
  Room.SetUpConvolution1();
  Room.Lists->CombinedConvolvesListArray[1].Convolves[1].ConvolveNumber = 1;
  F->ToggleTabsAction->trigger();
  F->CombineConvolvedAdvStringGrid->setCurrentCell(1, 3);
  ASSERT_TRUE(F->AuralisationExpertAction->isEnabled());
  F->AuralisationExpertAction->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(F->MixerExpertHandle);
  auto* ExpertSub = qobject_cast<QMdiSubWindow*>(F->MixerExpertHandle->parentWidget());
  ASSERT_NE(ExpertSub, nullptr);
  const auto Top = [&] { return Area.subWindowList(QMdiArea::StackingOrder).last(); };
  EXPECT_EQ(Top(), ExpertSub);
  const QSize AreaSize = Area.viewport()->size();
  EXPECT_EQ(ExpertSub->geometry().right(), AreaSize.width() - 2);
  EXPECT_EQ(ExpertSub->geometry().bottom(), AreaSize.height() - 2);
  Area.setActiveSubWindow(JobSub);
  QCoreApplication::processEvents();
  EXPECT_EQ(Area.activeSubWindow(), JobSub);
  EXPECT_EQ(Top(), ExpertSub);
  F->MixerExpertHandle->close();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace telvo
