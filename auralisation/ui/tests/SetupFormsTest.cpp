// The auralisation set-up windows off screen: the set-up dialog's closing (one question, only
// the stale files erased, no question without a change, missing banks falling back, a stored
// phase method the list does not offer kept), the recording-level adjustment, the two-speaker
// rig and refused rig files; the rig dialog's presets and pasting; the headphone filter
// designer's settings, saving and cursor; the HRTF conversion window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "auralisation/SphericalHead.h"
#include "auralisation/tests/RunnerTestLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "auralisation/ui/AuralisationSetupForm.h"
#include "auralisation/ui/HRTFForm.h"
#include "auralisation/ui/HeadphoneEQForm.h"
#include "auralisation/ui/SpeakerForm.h"
#include "core/MessageDlg.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "jobs/JobList.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

using testing::SaveShot;

// A room with job 1's binaural, B-format and energy results, a binaural and a B-format
// convolution of job 1, and a headphone folder with the bank "Head".
class SetupFormsTest : public ::testing::Test, public testing::TRunnerTestLists {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    InstallQtMessagePump();
  }
  // The dialogs read their state from globals, so the fixture fills these before a test opens a
  // window. The result and convolution files hold just a word of text: the tests ask whether they
  // exist, not what is in them.
  SetupFormsTest() : TRunnerTestLists("telvo-setup-forms", {1}) {
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Phones.Path();
    testing::WriteTextFile(Phones / "Head.hrtfEx3", "bank");
    RunStrings.HRTFFile = "Head";
    RunStrings.HeadPhoneFileName.clear();
    // The global points into this fixture's own lists, so the destructor has to clear it before
    // they go.
    AuralisationLists = Lists.get();
    Aural().DoBinaural = true;
    Aural().DoBFormat = true;
    Aural().BFormatAStop = 60;
    Aural().BFormatAPass = 0.5f;
    Aural().BFormatBandOverlapInPercent = 50;
    Aural().BFormatSamplerate = 44100;
    Aural().SurroundSound.NumberOfSpeakers = 6;
    for (TFiles K : {TFiles::Binaural, TFiles::BFormat, TFiles::Ene})
      testing::WriteTextFile(RoomFileNameOfKind(K, 1), "result");
    WriteImpulse(1, 8000, 16);
    PlayDry(1, 1);
    for (TFiles K : {TFiles::ConvBinauralWavResult, TFiles::ConvBFormatWavResult})
      testing::WriteTextFile(RoomFileNameOfKind(K, 1), "conv");
  }
  // The two hooks are static and the strings global; left as they are, a lambda that captured this
  // test or the path of its temporary folder would reach the next one.
  ~SetupFormsTest() override {
    TAuralisationSetupForm::AskRigFile = nullptr;
    TAuralisationSetupForm::RunSpeakerForm = nullptr;
    AuralisationLists = nullptr;
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedPhones;
    RunStrings = TRunStrings();
  }
  // The base has to be named: gtest's Test declares a member Setup of its own, to catch a misspelt
  // SetUp, and the plain name would be ambiguous between the two bases.
  TAuralisationSetup& Aural() { return TRunnerTestLists::Setup.AuralisationSetup; }
  static bool Exists(TFiles K) { return fs::exists(RoomFileNameOfKind(K, 1)); }
  // Closes the form as the user does; true when it closed.
  static bool Close(QPointer<TAuralisationSetupForm>& F) {
    F->close();
    QApplication::processEvents();
    // A dialog that deletes itself on closing turns the QPointer null, and one that is merely
    // hidden counts as closed as well. The null test must come first, as isHidden() needs a living
    // form.
    return F == nullptr || F->isHidden();
  }
  // The form frees itself when it closes, so tests hold it through a QPointer and must not touch
  // it after a successful Close.
  QPointer<TAuralisationSetupForm> Open() {
    auto* F = new TAuralisationSetupForm;
    F->setAttribute(Qt::WA_DeleteOnClose);
    F->show();
    return F;
  }

  testing::TTempFolder Phones{"telvo-phones"};
  // Member initialisers run before the constructor's body, so this still catches the folder that
  // was set before the body points the global at Phones.
  std::string SavedPhones = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  TMessageRecorder::Scope Rec;
};

TEST_F(SetupFormsTest, ClosingWithoutChangesAsksNothingAndKeepsAnUnofferedPhaseMethod) {
  // The list has no entry for this method and shows index -1. Closing must not store that missing
  // choice over the set-up's value, nor count it as a change to ask about.
  Aural().PhaseMethod = TAuralisationPhaseMethod::auralPhaseCosine;
  auto F = Open();
  EXPECT_EQ(F->PhaseTypeComboBox->currentIndex(), -1);
  EXPECT_EQ(F->HRTFTypeComboBox->currentText(), QStringLiteral("Head"));
  EXPECT_FALSE(F->FilterSpeedButton->isVisible());  // no headphone file
  SaveShot(F, "auralisation-setup.png");
  EXPECT_TRUE(Close(F));
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Aural().PhaseMethod, TAuralisationPhaseMethod::auralPhaseCosine);
  EXPECT_TRUE(Exists(TFiles::Binaural));

  // Picking an offered method stores it (and makes the binaural responses stale).
  F = Open();
  F->PhaseTypeComboBox->setCurrentIndex(1);
  // The recorder hands out queued answers in place of a message box, so an answer has to be queued
  // before the close that asks.
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Close(F));
  EXPECT_EQ(Aural().PhaseMethod, TAuralisationPhaseMethod::auralPhaseSurface);
  EXPECT_FALSE(Exists(TFiles::Binaural));
}

// Banks and headphone filters put into the folder while the dialog is open show up when their
// list drops down; the headphone list offers only filters at the bank's sample rate.
TEST_F(SetupFormsTest, TheBankAndHeadphoneListsAreReadAgainWhenTheyDropDown) {
  std::vector<uint8_t> Bank(2116, 0);
  const int32_t Rate = 44100;
  // The bank is all zeros but for its sample rate, a 32-bit integer at byte 84. The headphone list
  // is matched against it: Cans.wav at 44100 Hz is offered, Studio.wav at 48000 Hz is not.
  std::memcpy(Bank.data() + 84, &Rate, sizeof Rate);
  testing::WriteBinaryFile(Phones / "Head.hrtfEx3", Bank);
  auto F = Open();
  EXPECT_EQ(F->HRTFTypeComboBox->findText("Second"), -1);
  EXPECT_EQ(F->HeadphoneComboBox->count(), 1);  // the empty choice
  testing::WriteTextFile(Phones / "Second.hrtfEx3", "bank");
  testing::WriteTestWave(Phones / "Cans.wav", 44100, {std::vector<float>(64, 0.1f)});
  testing::WriteTestWave(Phones / "Studio.wav", 48000, {std::vector<float>(64, 0.1f)});
  for (QComboBox* List : {F->HRTFTypeComboBox, F->HeadphoneComboBox}) {
    // A real click opens the popup, which is what makes the list read the folder again. The popup
    // is hidden afterwards so that it does not take the click meant for the next list.
    QTest::mouseClick(List, Qt::LeftButton);
    QApplication::processEvents();
    List->hidePopup();
  }
  EXPECT_GE(F->HRTFTypeComboBox->findText("Second"), 0);
  // Reading the folder again must keep the current choice, otherwise merely opening the list would
  // change the bank and lead to a question on closing.
  EXPECT_EQ(F->HRTFTypeComboBox->currentText(), "Head");
  EXPECT_GE(F->HeadphoneComboBox->findText("Cans.wav"), 0);
  EXPECT_EQ(F->HeadphoneComboBox->findText("Studio.wav"), -1);
  EXPECT_TRUE(Close(F));
  EXPECT_TRUE(Rec->Messages.empty());
}

// A headphone filter that exists shows the designer button, and its choice is 29 pixels
// narrower than the bank's; the empty choice hides the button and the two are equally wide.
TEST_F(SetupFormsTest, TheDesignerButtonMakesTheHeadphoneChoice29PixelsNarrower) {
  testing::WriteTestWave(Phones / "Cans.wav", 44100, {std::vector<float>(64, 0.1f)});
  RunStrings.HeadPhoneFileName = "Cans.wav";
  auto F = Open();
  F->resize(900, 600);
  QApplication::processEvents();
  ASSERT_EQ(F->HeadphoneComboBox->currentText(), "Cans.wav");
  EXPECT_TRUE(F->FilterSpeedButton->isVisible());
  EXPECT_EQ(F->HRTFTypeComboBox->width() - F->HeadphoneComboBox->width(), 29);
  SaveShot(F, "auralisation-setup-designer-button.png");
  F->HeadphoneComboBox->setFocus();
  // Up moves from Cans.wav to the empty entry above it, the way a user would, so the button and
  // the widths have to follow a change made by keyboard.
  QTest::keyClick(F->HeadphoneComboBox, Qt::Key_Up);
  QApplication::processEvents();
  ASSERT_EQ(F->HeadphoneComboBox->currentText(), "");
  EXPECT_FALSE(F->FilterSpeedButton->isVisible());
  EXPECT_EQ(F->HRTFTypeComboBox->width(), F->HeadphoneComboBox->width());
  F->HeadphoneComboBox->setCurrentText("Cans.wav");
  // The filter is chosen again before closing, and two No answers stand ready for questions the
  // close may ask; its outcome is not checked here.
  Rec->Answers = {mrNo, mrNo};
  F->close();
  QApplication::processEvents();
}

// Without binaural output both the binaural response and the convolution made from it are stale,
// and one question covers the two. The B-format and energy results do not depend on the setting
// and must survive.
TEST_F(SetupFormsTest, BinauralOffAsksOnceAndErasesOnlyTheBinauralKinds) {
  auto F = Open();
  F->BinauralCheckBox->setChecked(false);
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Close(F));
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtConfirmation);
  EXPECT_FALSE(Exists(TFiles::Binaural));
  EXPECT_FALSE(Exists(TFiles::ConvBinauralWavResult));
  for (TFiles K : {TFiles::BFormat, TFiles::Ene, TFiles::ConvBFormatWavResult}) EXPECT_TRUE(Exists(K));
  EXPECT_FALSE(Aural().DoBinaural);
}

// The attenuation is applied when the recording is convolved, so the room responses stay valid and
// just the B-format convolution has to go. The first round answers No and must leave both the
// stored value and the file alone.
TEST_F(SetupFormsTest, AnAttenuationErasesOnlyItsConvolutionsAndNoKeepsEverything) {
  auto F = Open();
  F->WavWavBFormatAttenuationAdvSpinEdit->SetValue(-12);
  Rec->Answers = {mrNo};
  EXPECT_TRUE(Close(F));  // No closes without storing
  EXPECT_EQ(Aural().WavWavBFormatAttenuationIndB, 0);
  EXPECT_TRUE(Exists(TFiles::ConvBFormatWavResult));

  F = Open();
  F->WavWavBFormatAttenuationAdvSpinEdit->SetValue(-12);
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Close(F));
  EXPECT_FALSE(Exists(TFiles::ConvBFormatWavResult));
  for (TFiles K : {TFiles::Binaural, TFiles::BFormat, TFiles::Ene, TFiles::ConvBinauralWavResult})
    EXPECT_TRUE(Exists(K));
  EXPECT_EQ(Aural().WavWavBFormatAttenuationIndB, -12);
}

TEST_F(SetupFormsTest, RecordingLevelsAdjustOnceAndResetTheStoredPeaks) {
  Aural().WavWavBinauralAttenuationIndB = 0;
  Aural().WavWavBFormatAttenuationIndB = -20;
  // Binaural: a peak of -6 dB made at 0 dB leaves 6 dB, less 0.005 is 5.995, rounded down to 5.99.
  // B-format: -3 dB made at -20 dB reaches full scale at -17, less 0.005 is -17.005, rounded down
  // to -17.01.
  Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel = -6;
  Lists->ConvolvesArray[1].ConvFormatArray[playBFormat].OutLevel = -3;
  auto F = Open();
  auto* Adjust = F->findChild<QPushButton*>(QStringLiteral("Button3"));
  ASSERT_NE(Adjust, nullptr);
  Adjust->click();
  // A second press must give the same values. The peaks still belong to the stored attenuations,
  // so the 6 dB of headroom must not be added again to the level already adjusted.
  Adjust->click();
  // Each level goes to the hundredth at least 0.005 dB below the one that reaches full scale
  // (6 and -17 dB here), so that the peak stays under it.
  const TAuralisationSetup Adjusted = F->Settings().Setup;
  EXPECT_FLOAT_EQ(Adjusted.WavWavBinauralAttenuationIndB, 5.99f);
  EXPECT_FLOAT_EQ(Adjusted.WavWavBFormatAttenuationIndB, -17.01f);
  EXPECT_EQ(Adjusted.SurroundSound.WavWavSurroundAttenuationIndB, 0);  // nothing made
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Close(F));
  // The old peak was measured with the old attenuation, so it goes back to "not made" together
  // with the convolution it described.
  EXPECT_EQ(Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel, NotMadeLevel);
  EXPECT_FLOAT_EQ(Aural().WavWavBinauralAttenuationIndB, 5.99f);
}

TEST_F(SetupFormsTest, ATwoSpeakerRigOnOneSideIsStoredAsAPair) {
  // The hook takes the place of running the rig dialog modally: it works on the real form, whose
  // edits go to the caller's speakers.
  TAuralisationSetupForm::RunSpeakerForm = [](TSpeakerForm& S) {
    S.DefineUnmappedCheckBox->setChecked(true);
    // Both speakers have a positive y and so stand on the same side. As a pair they are stored at
    // x = 1 with y = 1 and y = -1; the heights 0 and 0.2 are kept.
    QApplication::clipboard()->setText(QStringLiteral("2 0.5 0\n2 1.5 0.2"));
    S.PasteCoordinates();
  };
  auto F = Open();
  F->DoSurroundDecodingCheckBox->setChecked(true);
  F->CompensateSpeakerDelaysCheckBox->setChecked(true);
  F->ParametrisationCheckBox->setChecked(true);
  F->DefineSpeakerRig();
  EXPECT_EQ(F->TempSurroundSound.NumberOfSpeakers, 2);
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Close(F));
  const TSurroundSound& S = Aural().SurroundSound;
  EXPECT_EQ(S.NumberOfSpeakers, 2);
  EXPECT_EQ(S.Speakers[0].Position, TSPt3D(1, 1, 0));
  EXPECT_EQ(S.Speakers[1].Position, TSPt3D(1, -1, 0.2f));
  // Both options were ticked above, but they are stored as off for a pair, while the decoding
  // itself stays on.
  EXPECT_FALSE(S.DoSurroundDelayCompensation);
  EXPECT_FALSE(S.DoParametrization);
  EXPECT_TRUE(Aural().DoSurroundDecoding);
}

TEST_F(SetupFormsTest, MissingBankFallsBackAndBrokenRigFilesAreRefused) {
  testing::WriteTextFile(Phones / "Short.SurroundSound", std::string(100, '\0'));
  // The hook answers in place of the file dialog with a file far too short for a rig. The message
  // names its size, and the rig being edited must stay as it was.
  TAuralisationSetupForm::AskRigFile = [this](QWidget*, bool) { return Phones / "Short.SurroundSound"; };
  auto F = Open();
  const TSurroundSound Before = F->TempSurroundSound;
  F->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("holds 100 bytes"), std::string::npos);
  EXPECT_EQ(F->TempSurroundSound.NumberOfSpeakers, Before.NumberOfSpeakers);

  // The entry has no file behind it, like a bank deleted while the dialog is open. Closing reports
  // the full path it looked for and goes back to the bank "Head" instead of storing a name that
  // cannot be loaded.
  F->HRTFTypeComboBox->addItem(QStringLiteral("Gone"));
  F->HRTFTypeComboBox->setCurrentIndex(F->HRTFTypeComboBox->count() - 1);
  Rec->Answers = {mrOk};
  EXPECT_TRUE(Close(F));
  ASSERT_EQ(Rec->Messages.size(), 2u);
  // rfind with start 0 can match at the front alone, so this checks that the message begins with
  // the text; what follows the path is left open.
  EXPECT_EQ(Rec->Messages[1].Msg.rfind("Filter bank: " + Phones.Path() + "/Gone.hrtfEx3", 0), 0u);
  EXPECT_EQ(RunStrings.HRTFFile, "Head");
}

// ---- the rig dialog ---------------------------------------------------------------------------

TEST_F(SetupFormsTest, RigDialogPresetsAndPasting) {
  TSurroundSound Rig;
  Rig.NumberOfSpeakers = 2;
  {
    TSpeakerForm Form;
    Form.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
    // A count of two opens as an unmapped rig, so the box has to be cleared before a preset
    // applies.
    EXPECT_TRUE(Form.DefineUnmappedCheckBox->isChecked());
    Form.DefineUnmappedCheckBox->setChecked(false);  // the 5.1 polygon
    Form.findChild<QPushButton*>(QStringLiteral("NGon5.1"))->click();
    EXPECT_EQ(Form.SpeakerAdvStringGrid->rowCount(), 6);
    // Column 2 holds x, 3 y and 4 z. The five satellites stand 72 degrees apart, so the second one
    // is at cos 72 = 0.309, shown as 0.31, and sin 72 = 0.951.
    EXPECT_EQ(Form.SpeakerAdvStringGrid->item(1, 2)->text(), QStringLiteral("0.31"));
    EXPECT_EQ(Form.SpeakerAdvStringGrid->item(5, 1)->text(), QStringLiteral("Speaker_Low_Frequency"));
    EXPECT_NEAR(Rig.Speakers[1].Position.y, 0.951, 1e-3);
    // The low-frequency speaker is the last row and not a corner of the polygon; it gets a fixed
    // place of its own, below the listener.
    EXPECT_EQ(Rig.Speakers[5].Position, TSPt3D(1, -1, -1.2f));
    // Pasting into a mapped rig is refused.
    QApplication::clipboard()->setText(QStringLiteral("1 0 0"));
    Form.PasteCoordinates();
    EXPECT_EQ(Rec->Messages.size(), 1u);
    Form.show();
    SaveShot(&Form, "speaker-rig.png");
    Form.done(QDialog::Accepted);
  }
  EXPECT_EQ(Rig.NumberOfSpeakers, 6);

  TSurroundSound Unmapped;
  Unmapped.NumberOfSpeakers = 3;
  TSpeakerForm Form;
  Form.SetSpeakers(Unmapped.Speakers, Unmapped.NumberOfSpeakers);
  // Numbers are taken in threes whatever the line breaks: six on one line make the speakers (1, 0,
  // 0) and (0, 1, 0), and the count drops from three to two.
  QApplication::clipboard()->setText(QStringLiteral("1 0 0 0 1 0"));
  Form.findChild<QAction*>(QStringLiteral("PasteCoordinates"))->trigger();
  EXPECT_EQ(Form.NumberOfSatelitesAdvSpinEdit->value(), 2);
  EXPECT_EQ(Unmapped.Speakers[1].Position, TSPt3D(0, 1, 0));
  // Five numbers do not fill two triples, so the whole text is refused and the two speakers
  // remain; it is not cut down to the first one.
  QApplication::clipboard()->setText(QStringLiteral("1 2 3 4 5"));
  Form.PasteCoordinates();
  EXPECT_EQ(Form.NumberOfSatelitesAdvSpinEdit->value(), 2);
  std::ostringstream Sixty;
  // Sixty well-formed speakers are more than the rig has room for: the table stops at 50, and
  // done() hands back that count.
  for (int t = 0; t < 60; ++t) Sixty << t << " 1 0\n";
  QApplication::clipboard()->setText(QString::fromStdString(Sixty.str()));
  Form.PasteCoordinates();
  EXPECT_EQ(Form.SpeakerAdvStringGrid->rowCount(), 50);
  // A typed value goes into the speaker.
  Form.SpeakerAdvStringGrid->item(0, 4)->setData(Qt::UserRole, 1.25);
  // The value reaches the caller's speaker as soon as the cell changes, without waiting for the
  // dialog to close. The number lives in the cell's user data, and the text is made from it.
  EXPECT_EQ(Unmapped.Speakers[0].Position.z, 1.25f);
  EXPECT_EQ(Form.SpeakerAdvStringGrid->item(0, 4)->text(), QStringLiteral("1.25"));
  Form.done(QDialog::Accepted);
  EXPECT_EQ(Unmapped.NumberOfSpeakers, 50);
}

// Ctrl+V is "Paste Coordinates into table" wherever the focus is, also in a field that would
// paste the text itself.
TEST_F(SetupFormsTest, RigDialogCtrlVPastesCoordinatesFromAFocusedField) {
  TSurroundSound Rig;
  Rig.NumberOfSpeakers = 3;
  TSpeakerForm Form;
  Form.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
  Form.show();
  Form.activateWindow();
  // Keyboard focus is given in an active window; without the wait focusWidget() could still be
  // null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  const std::pair<const char*, QWidget*> Fields[] = {{"rig dimension", Form.DistanceAdvSpinEdit},
                                                     {"satellites", Form.NumberOfSatelitesAdvSpinEdit}};
  for (const auto& [Name, Field] : Fields) {
    SCOPED_TRACE(Name);
    QApplication::clipboard()->setText(QStringLiteral("1 0 0 0 1 0"));
    Field->setFocus();
    // Keys go to the widget that really has the focus, which may be a part inside the spin edit,
    // so it is asked for rather than assumed to be Field.
    QWidget* Focus = QApplication::focusWidget();
    ASSERT_NE(Focus, nullptr);
    QTest::keyClick(Focus, Qt::Key_V, Qt::ControlModifier);
    // The distance must keep its 2.0: a changed value would mean that the field had taken the text
    // itself.
    EXPECT_EQ(Form.DistanceAdvSpinEdit->Value(), 2.0);
    EXPECT_EQ(Form.NumberOfSatelitesAdvSpinEdit->value(), 2);
    EXPECT_EQ(Rig.Speakers[1].Position, TSPt3D(0, 1, 0));
    // A second text with nine numbers, hence three speakers, shows that the shortcut still works
    // while the same field keeps the focus. The different count keeps leftovers of the first paste
    // from passing.
    QApplication::clipboard()->setText(QStringLiteral("0 0 1 0 0 2 0 0 3"));
    QTest::keyClick(Focus, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Form.NumberOfSatelitesAdvSpinEdit->value(), 3);
    EXPECT_EQ(Rig.Speakers[2].Position, TSPt3D(0, 0, 3));
  }
  EXPECT_TRUE(Rec->Messages.empty());
  Form.done(QDialog::Accepted);
}

// The channel column fills the table's width, also after a preset button refilled the table.
TEST_F(SetupFormsTest, RigDialogTableStaysAsWideAsItsGridAfterAPreset) {
  TSurroundSound Rig;
  Rig.NumberOfSpeakers = 2;
  TSpeakerForm Form;
  Form.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
  Form.resize(900, 500);
  Form.show();
  QTest::mouseClick(Form.DefineUnmappedCheckBox, Qt::LeftButton);
  ASSERT_FALSE(Form.DefineUnmappedCheckBox->isChecked());
  QTableWidget* G = Form.SpeakerAdvStringGrid;
  for (const char* Button : {"NGon5.1", "Rect7.1", "NGon10.1"}) {
    SCOPED_TRACE(Button);
    auto* B = Form.findChild<QPushButton*>(QString::fromUtf8(Button));
    ASSERT_NE(B, nullptr);
    QTest::mouseClick(B, Qt::LeftButton);
    // The refilled table gets its final column widths through pending layout events, so these have
    // to run before measuring. One pixel of difference is allowed.
    QApplication::processEvents();
    int Sum = 0;
    for (int c = 0; c < G->columnCount(); ++c) Sum += G->columnWidth(c);
    EXPECT_NEAR(Sum, G->viewport()->width(), 1);
  }
  Form.done(QDialog::Accepted);
}

// A value typed into a narrow column widens it to show the whole value.
TEST_F(SetupFormsTest, RigDialogFitsTheColumnOfATypedValue) {
  TSurroundSound Rig;
  Rig.NumberOfSpeakers = 2;
  TSpeakerForm Form;
  Form.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
  Form.show();
  QTableWidget* G = Form.SpeakerAdvStringGrid;
  G->setCurrentCell(0, 2);
  // Opens the cell's own editor, so the value takes the way of a typed one through the delegate,
  // not that of setData. Return then commits it.
  G->editItem(G->item(0, 2));
  auto* Editor = G->findChild<QDoubleSpinBox*>();
  ASSERT_NE(Editor, nullptr);
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("-87.654"));
  QTest::keyClick(Editor, Qt::Key_Return);
  QApplication::processEvents();
  // The cell shows two decimals, but the speaker keeps the full -87.654: rounding is for display
  // and must not reach the rig.
  EXPECT_EQ(G->item(0, 2)->text(), QStringLiteral("-87.65"));
  EXPECT_NEAR(Rig.Speakers[0].Position.x, -87.654f, 1e-4);
  const int Shown = G->columnWidth(2);
  // Fitting the column now gives the width its contents need; if that changes nothing, the edit
  // had already widened it.
  G->resizeColumnToContents(2);
  EXPECT_EQ(Shown, G->columnWidth(2));
  Form.done(QDialog::Accepted);
}

// ---- the headphone filter designer ------------------------------------------------------------

TEST_F(SetupFormsTest, DesignerSavesOnceAndKeepsTheStartBeforeThePeak) {
  // A stereo response at 44.1 kHz: a small rise from sample 200, the peak at 260, a decay.
  std::vector<float> L(4000, 0.0f);
  for (size_t n = 200; n < L.size(); ++n)
    L[n] = static_cast<float>((n < 260 ? 0.02 : 0.8) * std::exp(-(n - 200.0) / 300) * std::cos(0.3 * n));
  // The decay starts at about 0.8 * exp(-0.2) = 0.65, so 0.9 makes sample 260 the one clear peak,
  // while the rise before it stays within 0.02.
  L[260] = 0.9f;
  const std::string Response = Phones / "Phones.wav";
  testing::WriteTestWave(Response, 44100, {L, L});
  const std::string Base = Phones / "Phones";

  QPointer<THeadphoneEQForm> F = new THeadphoneEQForm;
  std::vector<std::string> Created;
  F->FInverseFileCreated = [&](const std::string& N) { Created.push_back(N); };
  F->loadWaveFileAndSettings(SaveFile_asInvEx, Response, nullptr);
  EXPECT_EQ(F->windowTitle(), QString::fromStdString("Headphone filter design - " + Response));
  EXPECT_EQ(F->Design().FFTLengthInSamples, 2048);
  EXPECT_EQ(F->FilterLengthComboBox->currentText(), QStringLiteral("2048"));
  EXPECT_TRUE(F->ChannelComboBox->isVisibleTo(F));
  EXPECT_FALSE(F->IniButton->isVisibleTo(F));
  // The proposed start has to lie close before the rise at sample 200, with five samples to spare,
  // and not behind the peak, or the filter would miss the direct sound.
  EXPECT_LE(F->Design().FFTStartInSamples, 260);
  EXPECT_GE(F->Design().FFTStartInSamples, 195);
  // Dragged behind the peak: the start lands on the peak.
  F->resize(1000, 760);
  F->show();
  QApplication::processEvents();
  QChartView* V = F->IRHeadphonesChart;
  // Turns a time in seconds into a pixel of the view. The mapping depends on the laid-out chart,
  // hence the show() and processEvents() before its first use.
  const auto At = [V](double T) {
    return V->mapFromScene(V->chart()->mapToPosition(QPointF(T, 0)));
  };
  QTest::mousePress(V->viewport(), Qt::LeftButton, {}, At(F->Design().FFTStartInSamples / 44100.0));
  // 0.05 s is sample 2205, far behind the peak, so the cursor is held at 260. The later move to
  // 230 lies before the peak and is taken as it is.
  QTest::mouseMove(V->viewport(), At(0.05));
  QTest::mouseRelease(V->viewport(), Qt::LeftButton, {}, At(0.05));
  EXPECT_EQ(F->Design().FFTStartInSamples, 260);
  F->MoveStartCursor(230 / 44100.0);
  EXPECT_EQ(F->Design().FFTStartInSamples, 230);
  SaveShot(F, "headphone-filter-design.png");
  F->close();
  QApplication::processEvents();
  EXPECT_TRUE(F == nullptr);
  // Closing saved the filter and its settings beside the response. The callback ran once, with the
  // name of the response and not of the filter file.
  ASSERT_TRUE(fs::exists(Base + ".invEx1"));
  EXPECT_EQ(testing::ReadTextFile(Base + ".ini"), "[FFTStart]\nValue=230\n\n[FFTLength]\nValue=2048\n");
  EXPECT_EQ(Created, std::vector<std::string>{Response});

  // Opened again: the ini's settings; closing unchanged rewrites nothing.
  testing::WriteTextFile(Base + ".invEx1", "kept");
  F = new THeadphoneEQForm;
  F->loadWaveFileAndSettings(SaveFile_asInvEx, Response, nullptr);
  EXPECT_TRUE(F->IniButton->isVisibleTo(F));
  EXPECT_EQ(F->Design().FFTStartInSamples, 230);
  // A save would replace the marker text "kept" with a real filter, so finding it afterwards, with
  // the callback count still at one, shows that nothing was written.
  F->close();
  QApplication::processEvents();
  EXPECT_EQ(testing::ReadTextFile(Base + ".invEx1"), "kept");
  EXPECT_EQ(Created.size(), 1u);
}

// ---- the HRTF conversion window ---------------------------------------------------------------

TEST_F(SetupFormsTest, HRTFWindowConvertsTheFilesThatExistAndStopsAtCancel) {
  TSphericalHead Head;
  Head.Points = 64;
  // The file "b" is listed below but left out on purpose: the run has to pass over it and still
  // reach "c".
  for (const char* N : {"a.ascii_hrtf", "c.ascii_hrtf"})
    ASSERT_EQ(WriteSphericalHeadSet(Phones / N, Head, 30), "");
  const std::vector<std::string> Files = {Phones / "a.ascii_hrtf", Phones / "b.ascii_hrtf", Phones / "c.ascii_hrtf"};

  // Kept after closing, to read what it converted.
  QPointer<THTRF_Form> F = new THTRF_Form;
  F->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_EQ(F->AStopAdvSpinEdit->Value(), 40);
  EXPECT_EQ(F->APassAdvSpinEdit->Value(), 0.5);
  EXPECT_EQ(F->BandOverLapAdvSpinEdit->Value(), 100);
  EXPECT_EQ(F->M_FactorAdvSpinEdit->Value(), 3);
  EXPECT_EQ(F->AStopAdvSpinEdit->palette().color(QPalette::Base), QColor(Qt::white));
  F->AStopAdvSpinEdit->SetValue(15);
  EXPECT_EQ(F->AStopAdvSpinEdit->palette().color(QPalette::Base), QColor(Qt::red));
  // With UseYellow set the same kind of warning turns green instead of red. The flag is global, so
  // it is put back before going on, and the value returns to 40 for the conversion.
  SetupParameters.UseYellow = true;
  F->AStopAdvSpinEdit->SetValue(16);
  EXPECT_EQ(F->AStopAdvSpinEdit->palette().color(QPalette::Base), QColor(0, 255, 0));
  SetupParameters.UseYellow = false;
  F->AStopAdvSpinEdit->SetValue(40);
  F->SetHRTFInputFile(Files);
  F->show();
  SaveShot(F, "filter-hrtf.png");
  std::vector<std::string> Converted;
  // The click starts the work and returns while it is still going on, so the button's new text and
  // the locked settings can be checked before the wait. The window hides itself at the end.
  F->BitBtn1->click();
  EXPECT_EQ(F->BitBtn1->text(), QStringLiteral("Cancel"));
  EXPECT_FALSE(F->FilterGroup->isEnabled());
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Filtering: a.ascii_hrtf - Wait"));
  ASSERT_TRUE(testing::WaitFor([&] { return F->isHidden(); }));
  Converted = F->Converted;
  EXPECT_EQ(Converted, (std::vector<std::string>{Files[0], Files[2]}));
  // Counts the sets written to the folder, leaving out the fixture's own "Head", which has the
  // same extension.
  const auto SetFiles = [&] {
    int N = 0;
    for (const auto& E : fs::directory_iterator(Phones.Path()))
      if (E.path().extension() == ".hrtfEx3" && E.path().stem() != "Head") ++N;
    return N;
  };
  EXPECT_EQ(SetFiles(), 2);

  // Cancel during the first file: nothing more is converted.
  for (const auto& E : fs::directory_iterator(Phones.Path()))
    if (E.path().extension() == ".hrtfEx3" && E.path().stem() != "Head") fs::remove(E.path());
  // Deleting on close was switched off to read Converted, so the test has to free each window
  // itself.
  delete F;
  F = new THTRF_Form;
  F->setAttribute(Qt::WA_DeleteOnClose, false);
  F->SetHRTFInputFile(Files);
  F->show();
  F->BitBtn1->click();
  // No events run between the two clicks, so this one meets the first file still in work. Neither
  // a finished entry nor a set file of "a" may be left behind.
  F->BitBtn1->click();  // Cancel
  ASSERT_TRUE(testing::WaitFor([&] { return F->isHidden(); }));
  Converted = F->Converted;
  EXPECT_TRUE(Converted.empty());
  EXPECT_EQ(SetFiles(), 0);
  delete F;
}

}  // namespace
}  // namespace telvo
