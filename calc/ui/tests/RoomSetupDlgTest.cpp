// The room set-up window on an example room: what an edit asks about and erases, the suggested
// set-ups, the NC curves and the length a quick estimate proposes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "calc/Readpck.h"
#include "calc/RoomSetupEdit.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "calc/ui/RoomSetupDlg.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/AcousticHelpers.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TTraceTestRoom;

// The kinds whose survival the tests look at, with the number their files carry.
const std::vector<TFiles> Watched = {TFiles::His, TFiles::IMSTree, TFiles::RaysAndTransitionOrder,
                                     TFiles::Est, TFiles::MFP,     TFiles::QRv,
                                     TFiles::Ene, TFiles::Spectrum, TFiles::ParEx};

// Each test starts from a box room with one source, a set-up stored in its file, and a one-byte
// file for each watched kind. Erasing is judged by whether those files still exist, so their
// content does not matter. Questions the window asks are collected in Room.Messages and answered
// from its Answers, so no test waits for a user.
class RoomSetupDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    Room.Open(BoxWalls(5, 4, 3));
    Room.AddPointSource(1, TPt3D(1.3, 1.7, 1.1));
    RoomSetup->ImpulseResponseLength = 2000;
    RoomSetup->DetailedSpectrumLimit = 5;
    // Memory and file agree from here on, so tests can tell a saved edit from a discarded one by
    // reloading the file.
    ASSERT_TRUE(SaveRoomSetupFile());
    for (TFiles K : Watched) std::ofstream(RoomFileNameOfKind(K, 1)) << "x";
  }
  // Closes the window answering Answer to every question; the kinds still there afterwards.
  std::vector<TFiles> CloseAnswering(TRoomSetupTabbedNotebookDlg& W, int Answer) {
    // Replaces whatever answers an earlier step left over, and holds more than the single question
    // an edited window asks.
    Room.Messages->Answers.assign(4, Answer);
    W.close();
    // Left keeps the order of Watched, and the vectors are compared element by element, so
    // expected lists must be written in that order too.
    std::vector<TFiles> Left;
    for (TFiles K : Watched)
      if (FileOfKindExists(K, 1)) Left.push_back(K);
    return Left;
  }
  TTraceTestRoom Room{"telvo-setupdlg"};
};

TEST_F(RoomSetupDlgTest, AnEditErasesOnlyTheFilesItMakesStale) {
  using F = TFiles;
  struct Case {
    const char* Name;
    std::function<void(TRoomSetupTabbedNotebookDlg&)> Edit;
    std::vector<TFiles> Left;
  };
  // Left names the survivors. A new temperature keeps the three kinds at the head of Watched and
  // loses the other six, new late rays keep just the next three, a new length keeps two of those,
  // and disabling the spectrum loses Spectrum alone.
  const std::vector<Case> Cases = {
      {"temperature", [](auto& W) { W.TemperatureAdvSpinEdit->setValue(25); },
       {F::His, F::IMSTree, F::RaysAndTransitionOrder}},
      {"late rays", [](auto& W) { W.NumberOfRaysAdvSpinEdit->setValue(12345); },
       {F::Est, F::MFP, F::QRv}},
      {"length", [](auto& W) { W.ImpLengthAdvSpinEdit->setValue(3000); }, {F::MFP, F::QRv}},
      {"spectrum disabled", [](auto& W) { W.UpperLowFrequencyComboBox->setCurrentIndex(0); },
       {F::His, F::IMSTree, F::RaysAndTransitionOrder, F::Est, F::MFP, F::QRv, F::Ene,
        F::ParEx}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The framework has already run this once before the test body. Running it again for each case
    // puts back the set-up that the previous case saved and the files it erased; without it a
    // later case would start from changed values and missing files.
    SetUp();
    TRoomSetupTabbedNotebookDlg W;
    W.show();
    C.Edit(W);
    EXPECT_EQ(CloseAnswering(W, mrYes), C.Left);
    // One question covers both saving and erasing, so a single Yes must do both.
    ASSERT_EQ(Room.Messages->Messages.size(), 1u);
    EXPECT_NE(Room.Messages->Messages[0].Msg.find("Save changes to room-setup ?"),
              std::string::npos);
    // Keeps the count of one true for the next case, which must see just its own question.
    Room.Messages->Messages.clear();
  }
}

TEST_F(RoomSetupDlgTest, AnUntouchedWindowAsksNothing) {
  TRoomSetupTabbedNotebookDlg W;
  W.show();
  bool Length = true;
  const TRoomSetupRecord Shown = W.FormRecord();
  EXPECT_EQ(StaleFilesOfSetupChange(*RoomSetup, Shown, Length), SetOfTFiles{});
  // Comparing the stored bytes covers the fields of the record without naming them, and a failure
  // prints the offset of the byte that differs.
  const auto Stored = RoomSetupToBytes(*RoomSetup), Edited = RoomSetupToBytes(Shown);
  // All but the early-ray count (bytes 116..119), which shows the suggestion.
  for (std::size_t I = 0; I < RoomSetupRecordSize; ++I)
    if (I < 116 || I >= 120) {
      EXPECT_EQ(Stored[I], Edited[I]) << I;
    }
  // Answering No would keep the files even if a question came, so it is the empty message list
  // below that proves nothing was asked.
  EXPECT_EQ(CloseAnswering(W, mrNo), Watched);
  EXPECT_TRUE(Room.Messages->Messages.empty());
}

TEST_F(RoomSetupDlgTest, NoSavesNothingButALengthChangeMarksTheRun) {
  TRoomSetupTabbedNotebookDlg W;
  W.show();
  W.ImpLengthAdvSpinEdit->setValue(3000);
  W.TemperatureAdvSpinEdit->setValue(30);
  // Checked before closing, so that the marker seen afterwards is known to come from the close and
  // not from the edit itself.
  EXPECT_FALSE(RoomSetup->RunMarker);
  EXPECT_EQ(CloseAnswering(W, mrNo), Watched);
  EXPECT_TRUE(RoomSetup->RunMarker);
  EXPECT_EQ(RoomSetup->ImpulseResponseLength, 2000);
  EXPECT_EQ(RoomSetup->Temperature, 20.0f);
  // The file holds the old set-up too.
  int32_t Version = 0;
  bool Older = false;
  // Spoils the value in memory, so that the 2000 found after loading can only have come from the
  // file.
  RoomSetup->ImpulseResponseLength = 1;
  ASSERT_TRUE(LoadRoomSetupFile(Version, Older));
  EXPECT_EQ(RoomSetup->ImpulseResponseLength, 2000);
  EXPECT_FALSE(W.isVisible());
}

TEST_F(RoomSetupDlgTest, YesSavesTheEditToTheFile) {
  TRoomSetupTabbedNotebookDlg W;
  W.show();
  W.RHAdvSpinEdit->setValue(70);
  CloseAnswering(W, mrYes);
  // Overwrites the saved value in memory for the same reason: 70 must be read back from the file.
  RoomSetup->RelativeHumidity = 0;
  int32_t Version = 0;
  bool Older = false;
  ASSERT_TRUE(LoadRoomSetupFile(Version, Older));
  EXPECT_EQ(RoomSetup->RelativeHumidity, 70.0f);
}

TEST_F(RoomSetupDlgTest, SuggestedSetups) {
  TRoomSetupTabbedNotebookDlg W;
  // The buttons are measured against this figure. With a suggestion of 1001, survey gives 500 by
  // integer division, precision 16016 and engineering 1001.
  const int Suggested = SuggestedNumberOfLateRays();
  W.SurveyButton->click();
  EXPECT_EQ(W.NumberOfRaysAdvSpinEdit->value(), Suggested / 2);
  EXPECT_EQ(W.NEarlyScatterRaysAdvSpinEdit->value(), 50);
  EXPECT_EQ(W.AbsorptionMethodTypeComboBox->currentText(), "Disabled");
  EXPECT_EQ(W.MaxRefleAdvSpinEdit->value(), 10000);
  // Pressed after survey has halved the count, which shows that the factor applies to the
  // suggestion and not to the number now in the box.
  W.PrecisionButton->click();
  EXPECT_EQ(W.NumberOfRaysAdvSpinEdit->value(), 16 * Suggested);
  EXPECT_EQ(W.AbsorptionMethodTypeComboBox->currentText(), "Soft materials only");
  EXPECT_EQ(W.SurgestLateLabel->text(), "(Recom. " + QString::number(Suggested) + ")");
  W.EngineeringButton->click();
  EXPECT_EQ(W.NumberOfRaysAdvSpinEdit->value(), Suggested);
  EXPECT_EQ(W.NEarlyScatterRaysAdvSpinEdit->value(), 100);
}

TEST_F(RoomSetupDlgTest, NCCurveAndItsFineAdjustment) {
  TRoomSetupTabbedNotebookDlg W;
  W.NCCurveComboBox->setCurrentIndex(0);
  W.findChild<QPushButton*>("ApplyNC")->click();
  EXPECT_EQ(W.BackGroundNoiseAdvSpinEdit[0]->value(), 47);
  EXPECT_EQ(W.BackGroundNoiseAdvSpinEdit[7]->value(), 11);
  // Taken after the curve is applied, so the last check sees just the effect of the fine
  // adjustment.
  const QString Before = W.TotaldBLabel->text();
  auto* Plus = W.findChild<QPushButton*>("+1 dB");
  Plus->click();
  Plus->click();
  EXPECT_TRUE(Room.Messages->Messages.empty());
  // Two steps raise the first band from 47 to 49. A third would make 3 dB, over the 2.5 allowed,
  // so it brings the message and leaves the level at 49.
  Plus->click();
  ASSERT_EQ(Room.Messages->Messages.size(), 1u);
  EXPECT_EQ(Room.Messages->Messages[0].Msg,
            "Its only allowed to fine adjust the NC curver by maximum 2.5 dB\r\n"
            " please select lower NC curve and press Apply NC-curve");
  EXPECT_EQ(W.BackGroundNoiseAdvSpinEdit[0]->value(), 49);
  EXPECT_NE(W.TotaldBLabel->text(), Before);  // the total follows the levels
}

// Values that need attention take the user's attention colour (the first of the interface
// colours), with a text that stays readable on it; an unticked "Oblique Lambert" is pure red.
TEST_F(RoomSetupDlgTest, AttentionColoursAndTheQuickEstimateLength) {
  // The colours are shared by the whole program, so the user's value is put back once the marked
  // window has been pictured.
  const TColor Saved = GUIColors.InfoFont;
  // The low byte is red and the high one blue, so 0x800000 is expected as QColor(0, 0, 128).
  GUIColors.InfoFont = 0x800000;  // navy
  TRoomSetupTabbedNotebookDlg W;
  W.KeyDiffractionFreqAdvSpinEdit->setValue(707);
  EXPECT_EQ(W.KeyDiffractionFreqAdvSpinEdit->palette().color(QPalette::Base), QColor(Qt::white));
  W.KeyDiffractionFreqAdvSpinEdit->setValue(400);
  EXPECT_EQ(W.KeyDiffractionFreqAdvSpinEdit->palette().color(QPalette::Base), QColor(0, 0, 128));
  EXPECT_EQ(W.KeyDiffractionFreqAdvSpinEdit->palette().color(QPalette::Text), QColor(Qt::white));
  // Leaving the marked value must bring back the normal text colour too, or white text would stay
  // on a white field.
  W.KeyDiffractionFreqAdvSpinEdit->setValue(707);
  EXPECT_EQ(W.KeyDiffractionFreqAdvSpinEdit->palette().color(QPalette::Text),
            QApplication::palette().color(QPalette::Text));
  // A click toggles the box, so it must start ticked for the next line to untick it.
  ASSERT_TRUE(W.ObliqueLambertCheckBox->isChecked());
  W.ObliqueLambertCheckBox->click();
  EXPECT_EQ(W.ObliqueLambertCheckBox->palette().color(QPalette::Window), QColor(Qt::red));
  W.TrOrderAdvSpinEdit->setValue(6);
  W.show();
  testing::SaveShot(&W, "roomsetup-attention.png");
  GUIColors.InfoFont = Saved;

  // A child widget counts as visible only while its window is shown, so the checks on the note
  // need this.
  W.show();
  EXPECT_FALSE(W.UpdatedByQuickLabel->isVisible());
  // 1.23 proposes 1300, not the nearest hundred, 1200, so the length does not fall short of the
  // estimate.
  W.QuickEstimateLength(1.23f);
  EXPECT_EQ(W.ImpLengthAdvSpinEdit->value(), 1300);
  EXPECT_TRUE(W.UpdatedByQuickLabel->isVisible());
  // The note describes the proposed value, so an edit by hand must take it away.
  W.ImpLengthAdvSpinEdit->setValue(1400);
  EXPECT_FALSE(W.UpdatedByQuickLabel->isVisible());
  Room.Messages->Answers.assign(4, mrNo);
}

// The early-ray count is greyed while "Manual number of early  rays" is unticked, also when it is
// marked for being below the suggestion, and shows as normal once the box is ticked.
TEST_F(RoomSetupDlgTest, TheEarlyRayCountLooksDisabledWhileNotManual) {
  TRoomSetupTabbedNotebookDlg W;
  W.show();
  // A palette holds separate colours for enabled and disabled widgets, so the one read must match
  // the state the field is drawn in.
  auto TextOf = [&W] {
    QSpinBox* E = W.NumberOfIMSRaysAdvSpinEdit;
    return E->palette().color(E->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
  };
  const QColor Greyed = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  // If the style drew both states alike, the comparisons below would prove nothing.
  ASSERT_NE(Greyed, QApplication::palette().color(QPalette::Active, QPalette::Text));
  if (W.NumberOfEarlyRaysCheckBox->isChecked()) W.NumberOfEarlyRaysCheckBox->click();
  EXPECT_FALSE(W.NumberOfIMSRaysAdvSpinEdit->isEnabled());
  EXPECT_EQ(TextOf(), Greyed);
  W.NumberOfEarlyRaysCheckBox->click();
  // The mark is set while the field is enabled, then the box is unticked, to show that marking
  // does not override the grey.
  W.NumberOfIMSRaysAdvSpinEdit->setValue(1);  // below the suggestion: marked
  W.NumberOfEarlyRaysCheckBox->click();
  EXPECT_EQ(TextOf(), Greyed);
  W.NumberOfEarlyRaysCheckBox->click();
  EXPECT_TRUE(W.NumberOfIMSRaysAdvSpinEdit->isEnabled());
  // Entered again so that the check does not depend on what unticking did to the number.
  W.NumberOfIMSRaysAdvSpinEdit->setValue(1);
  EXPECT_NE(TextOf(), Greyed);
  Room.Messages->Answers.assign(4, mrNo);
}

TEST_F(RoomSetupDlgTest, OpensCentredWithAFixedFrameAndOnlyOnce) {
  QMdiArea Area;
  Area.resize(1600, 1200);
  Area.show();
  TRoomSetupTabbedNotebookDlg* W = OpenRoomSetupDlg(&Area, nullptr);
  auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget());
  ASSERT_NE(Sub, nullptr);
  // Equal minimum and maximum sizes are what keeps the frame from being resized.
  EXPECT_EQ(Sub->minimumSize(), Sub->maximumSize());
  const QPoint Centre = Area.viewport()->rect().center();
  // Integer centres of odd and even sizes can differ by one pixel, hence the tolerance.
  EXPECT_LE(std::abs(Sub->geometry().center().x() - Centre.x()), 1);
  EXPECT_LE(std::abs(Sub->geometry().center().y() - Centre.y()), 1);
  EXPECT_EQ(OpenRoomSetupDlg(&Area, nullptr), W);
  EXPECT_EQ(Area.subWindowList().size(), 1);
}

// At the window's own size: the noise chart labels its eight levels with the whole band
// frequencies, and the quick estimate's note beside the length pushes no caption out of sight.
TEST_F(RoomSetupDlgTest, NoiseBandLabelsAndTheQuickEstimateNoteFit) {
  QMdiArea Area;
  Area.resize(1600, 1200);
  Area.show();
  // The callback does nothing, so the quick estimate button can be clicked without opening another
  // window.
  TRoomSetupTabbedNotebookDlg* W = OpenRoomSetupDlg(&Area, [](TRoomSetupTabbedNotebookDlg*) {});
  auto* Tabs = W->findChild<QTabWidget*>();
  ASSERT_NE(Tabs, nullptr);
  // A caption is whole when its label is shown, is at least as wide as its text asks for, and lies
  // inside the window. Positions are mapped to the window because labels may sit in nested
  // parents. The first label with the text decides, and no match counts as a failure.
  const auto Whole = [W](const QString& Caption) {
    for (QLabel* L : W->findChildren<QLabel*>())
      if (L->text() == Caption) {
        const QRect Area(L->mapTo(W, QPoint(0, 0)), L->size());
        return L->isVisible() && L->width() >= L->sizeHint().width() && W->rect().contains(Area);
      }
    return false;
  };
  EXPECT_TRUE(Whole(QStringLiteral("Reflection scattering coefficients >")));
  W->QuickEstimateButton->click();
  W->QuickEstimateLength(1.23f);
  // Lets the layout make room for the note before positions are measured.
  QApplication::processEvents();
  ASSERT_TRUE(W->UpdatedByQuickLabel->isVisible());
  testing::SaveShot(W, "roomsetup-page1.png");
  EXPECT_TRUE(Whole(QStringLiteral("(Updated by Quick Estimate)")));
  EXPECT_TRUE(Whole(QStringLiteral("Reflection scattering coefficients >")));

  Tabs->setCurrentIndex(1);
  QApplication::processEvents();
  testing::SaveShot(W, "roomsetup-page2.png");
  // The total levels follow the noise rows at the rows' own spacing, the A-weighted one below
  // the linear one.
  const int Spacing = W->BackGroundNoiseAdvSpinEdit[1]->y() - W->BackGroundNoiseAdvSpinEdit[0]->y();
  EXPECT_LE(W->TotaldBLabel->mapTo(W, QPoint()).y() - W->BackGroundNoiseAdvSpinEdit[7]->mapTo(W, QPoint()).y(),
            Spacing + 2);
  EXPECT_LE(W->dBALabel->y() - W->TotaldBLabel->y(), Spacing + 2);
  auto* Chart = W->findChild<QChartView*>();
  ASSERT_NE(Chart, nullptr);
  QStringList Shown;
  // The axis labels are text items in the chart's scene. The list is searched for exact strings,
  // so a shortened label does not pass for its band.
  for (QGraphicsItem* I : Chart->scene()->items())
    if (auto* T = dynamic_cast<QGraphicsTextItem*>(I); T != nullptr && T->isVisible())
      Shown << T->toPlainText();
  for (const char* Band : {"63", "125", "250", "500", "1000", "2000", "4000", "8000"})
    EXPECT_TRUE(Shown.contains(QString::fromLatin1(Band)))
        << Band << " among " << Shown.join(QLatin1Char(' ')).toStdString();
  // The estimate changed the length, so closing has a change to ask about.
  Room.Messages->Answers.assign(4, mrNo);
  W->close();
}

TEST_F(RoomSetupDlgTest, QuickEstimateNeedsASource) {
  int Opened = 0;
  TRoomSetupTabbedNotebookDlg W([&](TRoomSetupTabbedNotebookDlg*) { ++Opened; });
  W.QuickEstimateButton->click();
  EXPECT_EQ(Opened, 1);
  // Assigning the empty list destroys the old one, so the global pointer must be moved to the new
  // list before the next click.
  Room.Sources = std::make_unique<TSourceList>();
  SourceList = Room.Sources.get();
  W.QuickEstimateButton->click();
  // The count stays at one: without a source the click gives the message and does not reach the
  // callback.
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(Room.Messages->Texts(),
            std::vector<std::string>{"No sources defined, can't run \"Quick Estimate\"."});
}

}  // namespace
}  // namespace telvo
