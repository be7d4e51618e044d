/*
 * Tests the program setup dialog through its own widgets and handlers, against set-up files in a
 * temporary home. A test changes fields, closes the dialog with Yes or No to the save question,
 * and then looks at the global settings or at a newly built dialog. File, folder and colour
 * choosers are replaced by the Choose hooks, and message boxes are answered by the recorder Rec,
 * so these tests need no user. The tests of placement and layout show the dialog for real. The
 * fixture restores SetupParameters and SetupStrings; tests that store other colours reset
 * GUIColors themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/ProgramVersion.h"
#include "core/ui/ColorButton.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "shell/tests/ShellTestSupport.h"
#include "setup/ColorScales.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "setup/UpdateCheck.h"
#include "shell/DefaultSettingsDlg.h"
#include "shell/StartUp.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::TEnvScope;
using testing::TTempFolder;

class DefaultSettingsDlg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void SetUp() override {
    // The settings as the test found them, for its end: the defaults name folders of the test's
    // own home, which goes with the test.
    Saved = SetupParameters;
    SavedStrings = SetupStrings;
    // Version 17.10 is fixed before the defaults are set and the dialog is built, so that the
    // update test can offer 17.11 as the newer one.
    InitVersionTexts(17, 10, 0, 1);
    SetDefaultSetup();
    Dlg = std::make_unique<TDefaultSettingsDlg>();
  }
  void TearDown() override {
    // The dialog goes first, while the settings it was built on are still those of the test.
    Dlg.reset();
    SetupParameters = Saved;
    SetupStrings = SavedStrings;
  }
  // Closes the dialog with the answer given to "Save new default values ?".
  void CloseWith(int Answer) {
    // The question comes up inside close(), so its answer has to be queued beforehand.
    Rec->Answers.push_back(Answer);
    Dlg->close();
    ASSERT_FALSE(Rec->Texts().empty());
    EXPECT_EQ(Rec->Texts().back(), "Save new default values ?");
  }

  // The order of these members matters: Data and Home are initialised from Temp, and Dlg, declared
  // last, is destroyed before the folder and the variables it was built with.
  TTempFolder Temp;
  TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
  TEnvScope Home{"HOME", Temp.Path()};
  TMessageRecorder::Scope Rec;
  TSetupParameters Saved;
  TSetupStrings SavedStrings;
  std::unique_ptr<TDefaultSettingsDlg> Dlg;
};

TEST_F(DefaultSettingsDlg, EightPagesOpeningOnPaths) {
  ASSERT_EQ(Dlg->PageControl->count(), 8);
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ(Dlg->PageControl->tabText(I).toStdString(), TDefaultSettingsDlg::PageNames[static_cast<size_t>(I)]);
  EXPECT_EQ(Dlg->PageControl->currentIndex(), 0);
  EXPECT_EQ(Dlg->windowTitle().toStdString(), "Program setup");
  // Pages are also reached by name; this one is the third tab, index 2.
  Dlg->ShowPage("Graphics exchange");
  EXPECT_EQ(Dlg->PageControl->currentIndex(), 2);
  // Pictures of the pages for the documentation.
  if (qEnvironmentVariableIsSet("TELVO_SHOTS")) {
    Dlg->resize(1000, 760);
    Dlg->show();
    for (int I = 0; I < 8; ++I) {
      Dlg->PageControl->setCurrentIndex(I);
      QApplication::processEvents();
      testing::SaveShot(Dlg.get(), QStringLiteral("program-setup-%1.png").arg(I + 1));
    }
  }
  CloseWith(mrNo);
}

// The lowest and the highest band must not cross. When one is moved past the other, the other
// follows to the same band and a signal is given.
TEST_F(DefaultSettingsDlg, BandsToPrintFollowEachOtherWithASignal) {
  Dlg->HighFreqComboBox->setCurrentIndex(3);  // 500 Hz
  Dlg->LowFreqComboBox->setCurrentIndex(5);   // 2000 Hz
  // 2000 Hz as the lowest band lies above 500 Hz as the highest, so the highest is pulled up to
  // 2000.
  Dlg->LowFreqComboBoxChange();
  EXPECT_EQ(Dlg->HighFreqComboBox->currentText().toStdString(), "2000");
  EXPECT_EQ(Rec->Signals.size(), 1u);
  Dlg->HighFreqComboBox->setCurrentIndex(1);
  // The other way round: a highest band of 125 Hz pulls the lowest down from 2000.
  Dlg->HighFreqComboBoxChange();
  EXPECT_EQ(Dlg->LowFreqComboBox->currentText().toStdString(), "125");
  EXPECT_EQ(Rec->Signals.size(), 2u);
  Dlg->HighFreqComboBox->setCurrentIndex(7);
  // Index 7 lies above the lowest band at index 1, so nothing is moved and the number of signals
  // stays at 2.
  Dlg->HighFreqComboBoxChange();
  EXPECT_EQ(Rec->Signals.size(), 2u);
  CloseWith(mrYes);
  // Combo boxes count from 0 and the stored bands from 1: index 1 is stored as 2 and index 7 as 8.
  EXPECT_EQ(SetupParameters.FirstBandToPrint, 2);
  EXPECT_EQ(SetupParameters.LastBandToPrint, 8);
}

TEST_F(DefaultSettingsDlg, SpectrumButtons) {
  Dlg->SpeechSpectrumClick();
  const double Speech[] = {-99, 60.9, 65.3, 69, 63, 55.8, 49.8, 44.5};
  // Field 0 is the 63 Hz band and field 7 the 8000 Hz band.
  for (size_t B = 0; B < 8; ++B) EXPECT_DOUBLE_EQ(Dlg->MeasurementSourcePower[B]->value(), Speech[B]);
  Dlg->ResetSpectrumClick();
  for (size_t B = 0; B < 8; ++B) EXPECT_DOUBLE_EQ(Dlg->MeasurementSourcePower[B]->value(), 0);
  CloseWith(mrNo);
}

// Guards the shift between the dialog's fields, counted from 0, and the stored bands, counted from
// 1, on the way out through Yes and on the way back through the set-up file.
TEST_F(DefaultSettingsDlg, MeasurementBandsRoundTripThroughTheSetupFile) {
  // The button is looked up by its caption and really clicked, so its connection to the handler is
  // tested as well. If the caption changes, the assertion below stops the test before the click.
  QPushButton* Speech = nullptr;
  for (QPushButton* B : Dlg->findChildren<QPushButton*>())
    if (B->text() == QStringLiteral("Speech - ISO 3382-3")) Speech = B;
  ASSERT_NE(Speech, nullptr);
  QTest::mouseClick(Speech, Qt::LeftButton);
  Dlg->BackGroundNoise[0]->setValue(31.5);  // 63 Hz
  Dlg->BackGroundNoise[7]->setValue(12.5);  // 8000 Hz
  CloseWith(mrYes);
  const TMeasurement& Me = SetupParameters.Measurement;
  const double Speech3382[] = {-99, 60.9, 65.3, 69, 63, 55.8, 49.8, 44.5};
  for (int B = 1; B <= 8; ++B)
    EXPECT_DOUBLE_EQ(Me.MeasurementSourcePower[B], Speech3382[B - 1]) << B;
  EXPECT_EQ(static_cast<int>(Me.MicroPhoneReceiver), 0);  // omnidirectional
  // Field 0 is stored as band 1 and field 7 as band 8.
  EXPECT_DOUBLE_EQ(Me.BackGroundNoise[1], 31.5);
  EXPECT_DOUBLE_EQ(Me.BackGroundNoise[8], 12.5);
  // Band 2 was not touched and comes out as -999, so a shift by one would show here too.
  EXPECT_DOUBLE_EQ(Me.BackGroundNoise[2], -999.0);

  // Read back from the file, the fields show every band where it belongs.
  SetupParameters.Measurement.MeasurementSourcePower.Fill(0);
  SetupParameters.Measurement.BackGroundNoise.Fill(0);
  ASSERT_TRUE(ReadSetupFile());
  // A dialog fills its fields when it is built, so a new one is needed to show what was read.
  Dlg = std::make_unique<TDefaultSettingsDlg>();
  for (size_t B = 0; B < 8; ++B)
    EXPECT_DOUBLE_EQ(Dlg->MeasurementSourcePower[B]->value(), Speech3382[B]) << B;
  EXPECT_DOUBLE_EQ(Dlg->BackGroundNoise[0]->value(), 31.5);
  EXPECT_DOUBLE_EQ(Dlg->BackGroundNoise[7]->value(), 12.5);
  EXPECT_EQ(Dlg->ReceiverTypeComboBox->currentIndex(), 0);
  // Storing once more must not move the bands: 44.5 still belongs to band 8 after the second
  // round.
  CloseWith(mrYes);
  EXPECT_EQ(static_cast<int>(SetupParameters.Measurement.MicroPhoneReceiver), 0);
  EXPECT_DOUBLE_EQ(SetupParameters.Measurement.MeasurementSourcePower[8], 44.5);
}

// Answering No must undo both the edits in the fields and changes made to the global settings
// while the dialog was open.
TEST_F(DefaultSettingsDlg, NoKeepsEveryOldValue) {
  // The parameters are compared as bytes, so a difference in any stored parameter is noticed, not
  // just in those edited here. The strings are kept apart from them and need a copy of their own.
  const auto Before = SetupParametersToBytes(SetupParameters);
  const TSetupStrings Strings = SetupStrings;
  Dlg->SpeechSpectrumClick();
  Dlg->MaxImages->setValue(321);
  Dlg->PenWidth->setValue(7);
  Dlg->TextEncodingComboBox->setCurrentIndex(4);
  Dlg->SilentBeep->setChecked(!Dlg->SilentBeep->isChecked());
  Dlg->PlayerEdits[0]->setText(QStringLiteral("/usr/bin/true"));
  // The dialog's own changes of set-up values (a colour scale chosen) are put back too.
  SetupParameters.PenWidth = 9;
  CloseWith(mrNo);
  EXPECT_EQ(SetupParametersToBytes(SetupParameters), Before);
  EXPECT_EQ(SetupStrings.WavePlayerString, Strings.WavePlayerString);
}

// The place in the list is the stored value, so the order of the list and that of
// TTelvoTextEncoding have to agree: place 4 is oteUTF7, place 5 oteUniCodeBigEndan.
TEST_F(DefaultSettingsDlg, TextEncodingsAreStoredByTheirPlace) {
  Dlg->TextEncodingComboBox->setCurrentIndex(4);
  EXPECT_EQ(Dlg->TextEncodingComboBox->currentText().toStdString(), "UTF-7");
  CloseWith(mrYes);
  EXPECT_EQ(SetupParameters.TelvoTextEncoding, TTelvoTextEncoding::oteUTF7);
  // GetTextEncoding follows the stored choice as soon as the dialog is closed with Yes.
  EXPECT_EQ(GetTextEncoding(), TTextEncoding::UTF7);
  Dlg = std::make_unique<TDefaultSettingsDlg>();
  EXPECT_EQ(Dlg->TextEncodingComboBox->currentIndex(), 4);
  Dlg->TextEncodingComboBox->setCurrentIndex(5);
  CloseWith(mrYes);
  EXPECT_EQ(GetTextEncoding(), TTextEncoding::UTF16BE);
  // And in the set-up file.
  SetupParameters.TelvoTextEncoding = TTelvoTextEncoding::oteUTF8;
  ASSERT_TRUE(ReadSetupFile());
  EXPECT_EQ(SetupParameters.TelvoTextEncoding, TTelvoTextEncoding::oteUniCodeBigEndan);
}

// The interval belongs to the update state, which has its own file and does not wait for the
// dialog's Yes.
TEST_F(DefaultSettingsDlg, CheckEveryIsStoredInTheUpdateStateAtOnce) {
  EXPECT_EQ(Dlg->CheckNowButton->text().toStdString(), "Check now");
  EXPECT_EQ(Dlg->CheckEveryComboBox->currentText().toStdString(), "Week");
  // Times are day numbers with the time of day as fraction: 46000.5 is noon on 2025-12-09, the
  // text expected in the label below. The interval is 1 day and the last value lies one day after
  // the first.
  ASSERT_TRUE(WriteUpdateState({"17.11.0.0", 46000.5, 1, 46001.5}));
  // The state is read when a dialog is built, hence the new one. Version 17.11 is newer than the
  // 17.10 of SetUp, so the button offers the update.
  Dlg = std::make_unique<TDefaultSettingsDlg>();
  EXPECT_EQ(Dlg->CheckNowButton->text().toStdString(), "Update available");
  EXPECT_EQ(Dlg->CheckEveryComboBox->currentText().toStdString(), "Day");
  EXPECT_EQ(Dlg->LastCheckedLabel->text().toStdString(), "Last time checked: 2025-12-09 12:00");
  // The third entry stands for 30 days.
  Dlg->CheckEveryComboBox->setCurrentIndex(2);
  Dlg->CheckEveryComboBoxChange();
  TUpdateState State;
  ASSERT_TRUE(ReadUpdateState(State));
  EXPECT_EQ(State.IntervalDays, 30);
  // Changing the interval rewrites the state and must keep the version already found.
  EXPECT_EQ(State.Version, "17.11.0.0");
  CloseWith(mrNo);
}

// A chosen path is taken over if it is an executable file; otherwise the field keeps its text.
TEST_F(DefaultSettingsDlg, PlayersArePrograms) {
  const std::string Text = Temp / "notes.txt", Program = Temp / "player";
  testing::WriteTextFile(Text, "x");
  testing::WriteTextFile(Program, "#!/bin/sh\n");
  // This permission is what sets the program apart from the text file.
  fs::permissions(Program, fs::perms::owner_exec, fs::perm_options::add);
  Dlg->PlayerEdits[1]->setText(QStringLiteral("old"));
  // A file that cannot be executed, a path that does not exist, and the empty string a chooser may
  // return.
  for (const std::string& Chosen : {Text, Temp / "missing", std::string()}) {
    Dlg->ChooseProgram = [Chosen](const std::string& Start) {
      // The chooser starts from the path now in the field.
      EXPECT_EQ(Start, "old");
      return Chosen;
    };
    Dlg->PlayerButtonClick(1);
    EXPECT_EQ(Dlg->PlayerEdits[1]->text().toStdString(), "old") << Chosen;
  }
  Dlg->ChooseProgram = [Program](const std::string&) { return Program; };
  Dlg->PlayerButtonClick(1);
  EXPECT_EQ(Dlg->PlayerEdits[1]->text().toStdString(), Program);
  CloseWith(mrYes);
  // The second player field is the one for the B-format player.
  EXPECT_EQ(SetupStrings.BFormatPlayerString, Program);
}

// Choosing 15 folders must leave the newest 12 in the history, with the last one chosen in front.
TEST_F(DefaultSettingsDlg, FolderHistoryKeepsTwelve) {
  for (int I = 0; I < 15; ++I) {
    // The folders really exist, because the dialog drops missing ones from its history when it
    // opens.
    const std::string Folder = Temp / ("rooms" + std::to_string(I));
    fs::create_directories(Folder);
    Dlg->ChooseFolder = [Folder](const std::string& Title, const std::string&) {
      EXPECT_EQ(Title, "Select: Room folder ");
      return Folder;
    };
    Dlg->FolderButtonClick(0);
  }
  EXPECT_EQ(Dlg->FolderCombos[0]->currentText().toStdString(), Temp / "rooms14");
  CloseWith(mrYes);
  EXPECT_EQ(SetupStrings.RoomDirectory, Temp / "rooms14");
  // The history is kept in an ini file of its own, beside the set-up, and is looked at after the
  // Yes.
  QSettings History(QString::fromStdString(GetCommonDataFolder() + "/DefaultSettingsDlg.iniTelvo"),
                    QSettings::IniFormat);
  const QStringList Folders = History.value(QStringLiteral("RoomDirectory/Folders")).toStringList();
  ASSERT_EQ(Folders.size(), 12);
  EXPECT_EQ(Folders.front().toStdString(), Temp / "rooms14");
  // A folder that has gone is dropped when the dialog opens again.
  fs::remove(Temp / "rooms13");
  Dlg = std::make_unique<TDefaultSettingsDlg>();
  // Twelve were stored and one of them has been removed, which leaves 11.
  EXPECT_EQ(Dlg->FolderCombos[0]->count(), 11);
  EXPECT_EQ(Dlg->FolderCombos[0]->findText(QString::fromStdString(Temp / "rooms13")), -1);
  CloseWith(mrNo);
}

TEST_F(DefaultSettingsDlg, ColourScaleResampledFromItsFileEachTime) {
  testing::WriteTextFile(GetCommonDataFolder() + "/Mine.clr",
                         "1 0 0\r\n0 1 0\r\n0 0 1\r\n1 1 0\r\n0 1 1\r\n1 0 1\r\n0.5 0.5 0.5\r\n");
  // The file was written after SetUp had built its dialog, so a new dialog is needed to list it.
  Dlg = std::make_unique<TDefaultSettingsDlg>();
  const int Mine = Dlg->ColorScaleFileComboBox->findText(QStringLiteral("Mine"));
  // Above 0: the scale was found, and it is not the first entry.
  ASSERT_GT(Mine, 0);
  Dlg->ColorScaleFileComboBox->setCurrentIndex(Mine);
  // Choosing the file sets the number of colours to the seven lines it holds.
  Dlg->ColorScaleFileComboBoxChange();
  EXPECT_EQ(Dlg->NumberOfColorsInScale->value(), 7);
  const TColorArray Seven = Dlg->TempGridColorScaleEx.Colors;
  // Going from 7 to 3 and back loses colours if the 3 are stretched again. Equality with Seven
  // holds when the scale is worked out afresh from the file.
  Dlg->NumberOfColorsInScale->setValue(3);
  EXPECT_EQ(Dlg->TempGridColorScaleEx.Colors.size(), 3u);
  Dlg->NumberOfColorsInScale->setValue(7);
  EXPECT_EQ(Dlg->TempGridColorScaleEx.Colors, Seven);
  CloseWith(mrYes);
  EXPECT_EQ(GridColorScale.Name, "Mine");
  EXPECT_EQ(GridColorScale.Colors, Seven);
}

// The colour page: the colours saved to a file come back when that file is loaded after a change,
// and "Factory default" (after its question) shows the built-in colours.
TEST_F(DefaultSettingsDlg, ColoursSavedToAFileComeBackAndFactoryDefaultsRestore) {
  // Press clicks the first button with the given caption and reports a failure if there is none,
  // so a renamed button does not go unnoticed.
  const auto Press = [this](const char* Caption) {
    for (QPushButton* B : Dlg->findChildren<QPushButton*>())
      if (B->text() == QString::fromLatin1(Caption)) return B->click();
    ADD_FAILURE() << Caption;
  };
  const std::string File = Temp / "mine.TelvoGUI_Colors";
  Dlg->ChooseColourFile = [&File](bool) { return File; };
  TColorButton* First = Dlg->ColorButtons[0];  // "● Source"
  // Colours are held with red in the lowest byte. Pure green reads the same in either byte order;
  // the second colour below, 1, 2, 3, becomes 0x030201 and shows the order.
  const uint Earlier = 0x00FF00u;
  // The hook stands in for the colour dialog; true means that a colour was accepted.
  Dlg->ChooseColor = [](QColor& C) {
    C = QColor(0, 255, 0);
    return true;
  };
  Dlg->ColorDialogClick(First);
  ASSERT_EQ(First->property("Colour").toUInt(), Earlier);
  Press("Save colours to file");
  ASSERT_EQ(fs::file_size(File), 557u);

  Dlg->ChooseColor = [](QColor& C) {
    C = QColor(1, 2, 3);
    return true;
  };
  Dlg->ColorDialogClick(First);
  ASSERT_EQ(First->property("Colour").toUInt(), 0x030201u);
  Press("Load colours from file");
  // The button held 0x030201 just before, so the green can have come from the file alone.
  EXPECT_EQ(First->property("Colour").toUInt(), Earlier);

  // Queued before the press, because the question is asked while the click is still being handled.
  Rec->Answers.push_back(mrYes);
  Press("Factory default");
  EXPECT_EQ(Rec->Texts().back(), "Restore factory defaults for user interface colours?");
  EXPECT_EQ(First->property("Colour").toUInt(), DefaultGUIColors().Source);
  CloseWith(mrNo);
  // TearDown does not restore GUIColors, so the defaults are put back here for the tests that
  // follow.
  GUIColors = DefaultGUIColors();
}

// With the box unticked a new colour goes to the clicked button alone; with ChangeAllWithColour
// ticked it goes to the buttons that share its old colour.
TEST_F(DefaultSettingsDlg, AColourChangesOneButtonOrAllOfItsColour) {
  TColorButton* First = Dlg->ColorButtons[0];
  const uint Old = First->property("Colour").toUInt();
  int Same = 0;
  // Counts the buttons in the old colour, First included. The second half needs another one, so it
  // runs when there are at least 2.
  for (TColorButton* B : Dlg->ColorButtons) Same += B->property("Colour").toUInt() == Old;
  Dlg->ChooseColor = [](QColor& C) {
    C = QColor(1, 2, 3);
    return true;
  };
  Dlg->ColorDialogClick(First);
  EXPECT_EQ(First->property("Colour").toUInt(), 0x030201u);
  const TColorButton* Other = nullptr;
  for (TColorButton* B : Dlg->ColorButtons)
    if (B != First && B->property("Colour").toUInt() == Old) Other = B;
  if (Same > 1) {
    ASSERT_NE(Other, nullptr);
    Dlg->ChangeAllWithColour->setChecked(true);
    Dlg->ChooseColor = [](QColor& C) {
      C = QColor(9, 9, 9);
      return true;
    };
    Dlg->ColorDialogClick(const_cast<TColorButton*>(Other));
    // First left the old colour in the first step and the others in this one, so no button may
    // still have it.
    for (TColorButton* B : Dlg->ColorButtons) EXPECT_NE(B->property("Colour").toUInt(), Old);
  }
  CloseWith(mrYes);
  // The second change must not have reached First, which no longer had the old colour by then.
  EXPECT_EQ(GUIColors.Source, 0x030201u);  // the first button: "● Source"
  TGUIColors Stored{};
  ASSERT_TRUE(LoadGUIColors(Stored, GetGUIColorsFileName()));
  EXPECT_EQ(Stored.Source, 0x030201u);
  GUIColors = DefaultGUIColors();
}

// The colour dialog opens beside the button clicked: to its right and level with its top while
// the button lies in the upper left of the screen, to its left and level with its bottom while it
// lies in the lower right.
TEST_F(DefaultSettingsDlg, TheColourDialogOpensBesideItsButton) {
  Dlg->show();
  Dlg->PageControl->setCurrentIndex(6);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg.get()));
  // The narrowest button, so that the dialog beside it stays on the screen.
  TColorButton* Button = Dlg->ColorButtons[0];
  for (TColorButton* B : Dlg->ColorButtons)
    if (B->width() < Button->width()) Button = B;
  const QRect Screen = Dlg->screen()->geometry();
  const auto ButtonRect = [Button] {
    return QRect(Button->mapToGlobal(QPoint(0, 0)), Button->size());
  };
  for (const bool LowerRight : {false, true}) {
    SCOPED_TRACE(LowerRight);
    // The button's centre near the upper left or the lower right corner of the screen.
    const QPoint Want(Screen.left() + Screen.width() * (LowerRight ? 9 : 1) / 10,
                      Screen.top() + Screen.height() * (LowerRight ? 9 : 1) / 10);
    // Moves the dialog by the distance between the button's present centre and the wanted one.
    Dlg->move(Dlg->pos() + (Want - ButtonRect().center()));
    QApplication::processEvents();
    const QRect B = ButtonRect();
    // The move may not be carried out exactly, so the quarter of the screen is checked before the
    // placement is judged.
    ASSERT_EQ(B.center().x() > Screen.center().x(), LowerRight);
    ASSERT_EQ(B.center().y() > Screen.center().y(), LowerRight);
    QRect Placed;
    // Must be set up before the click, which does not return until the colour dialog is closed.
    // The frame is noted before reject() ends it.
    testing::WhenModalOpens([&Placed](QWidget* W) {
      auto* Colours = qobject_cast<QColorDialog*>(W);
      ASSERT_NE(Colours, nullptr);
      QApplication::processEvents();
      Placed = Colours->frameGeometry();
      Colours->reject();
    });
    QTest::mouseClick(Button, Qt::LeftButton);
    ASSERT_TRUE(Placed.isValid());
    if (LowerRight) {
      // QRect::right() is the last column inside the rectangle, so one more is the first column
      // beside it: the two touch without overlapping.
      EXPECT_EQ(Placed.right() + 1, B.left());
      EXPECT_EQ(Placed.bottom(), B.bottom());
    } else {
      EXPECT_EQ(Placed.left(), B.right() + 1);
      EXPECT_EQ(Placed.top(), B.top());
    }
  }
}

// The colour buttons are laid out in rows as wide as the page: none lies beyond its right edge,
// and a wider dialog puts more of them in a row.
TEST_F(DefaultSettingsDlg, TheColourButtonsFillRowsAsWideAsThePage) {
  Dlg->show();
  Dlg->PageControl->setCurrentIndex(6);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg.get()));
  QWidget* View = Dlg->ColourPage->viewport();
  // Buttons in the first row of the layer colours ("Blue" first).
  const auto FirstRow = [this] {
    const TColorButton* Blue = nullptr;
    for (const TColorButton* B : Dlg->ColorButtons)
      if (B->text() == QStringLiteral("Blue")) Blue = B;
    int N = 0;
    for (const TColorButton* B : Dlg->ColorButtons)
      N += B->parentWidget() == Blue->parentWidget() && B->y() == Blue->y();
    return N;
  };
  int Narrow = 0;
  for (const int Width : {700, 900, 1500}) {
    SCOPED_TRACE(Width);
    Dlg->resize(Width, 700);
    // The layout is brought up to date through events, so these are handled before positions are
    // measured.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Dlg->ColourPage->horizontalScrollBar()->maximum(), 0);
    for (const TColorButton* B : Dlg->ColorButtons) {
      // The button's last column, width - 1, is converted to the viewport's coordinates and has to
      // lie inside it.
      const QPoint Right = B->mapTo(View, QPoint(B->width() - 1, 0));
      EXPECT_LT(Right.x(), View->width()) << B->text().toStdString();
    }
    if (Width == 700) Narrow = FirstRow();
  }
  // The loop ended at a width of 1500, so this compares that row with the one at 700.
  EXPECT_GT(FirstRow(), Narrow);
}

// Colour captions show as written: an "&" in one is neither swallowed nor a keyboard shortcut.
TEST_F(DefaultSettingsDlg, ColourCaptionsKeepTheirAmpersand) {
  const TColorButton* Selected = nullptr;
  for (TColorButton* B : Dlg->ColorButtons) {
    // Qt takes a single "&" as the mark of a shortcut and shows "&&" as one "&", so the captions
    // must hold the doubled form.
    EXPECT_TRUE(QKeySequence::mnemonic(B->text()).isEmpty()) << B->text().toStdString();
    if (B->property("Offset").toInt() == 68) Selected = B;
  }
  ASSERT_NE(Selected, nullptr);
  // The text is copied first, since replace() changes the string it is called on.
  EXPECT_EQ(QString(Selected->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
            QStringLiteral("3D reflection  path & Reflectogram - selected ray"));
  CloseWith(mrNo);
}

// A button holding a desktop colour (the selected surface of a reflection path is the hot light)
// is shown in that colour, with its text and its hover colour worked out from the colour shown:
// the colour's raw number would make both near-black.
TEST_F(DefaultSettingsDlg, ADesktopColourButtonTakesItsTextAndHoverFromTheColourShown) {
  const TColorButton* Selected = nullptr;
  for (TColorButton* B : Dlg->ColorButtons)
    if (B->property("Offset").toInt() == 72) Selected = B;
  ASSERT_NE(Selected, nullptr);
  // The button keeps the number of the desktop colour; what is shown is looked up in the palette,
  // here the Link colour.
  ASSERT_EQ(Selected->property("Colour").toUInt(), 0xFF00001Au);
  const QColor Shown = QGuiApplication::palette().color(QPalette::Link);
  EXPECT_EQ(Selected->BackColor(), Shown);
  // Builds the TColor with red lowest, then green, then blue: 1, 2, 3 would give 0x030201.
  const TColor ShownValue = static_cast<TColor>(Shown.red()) |
                            static_cast<TColor>(Shown.green()) << 8 |
                            static_cast<TColor>(Shown.blue()) << 16;
  EXPECT_EQ(Selected->HoverColor(), ToQColor(HighlightColor(ShownValue)));
  EXPECT_EQ(Selected->ForeColor(), ToQColor(ContrastTextColor(ShownValue)));
  CloseWith(mrNo);
}

// After the start-up's number locale, the spin boxes of a new window read and show numbers with
// the program's decimal separator, also on a desktop whose language writes a comma.
TEST_F(DefaultSettingsDlg, SpinBoxesTakeTheProgramsDecimalSeparator) {
  // Puts the default locale and the separator back on leaving the test, even when an assertion
  // fails. SavedLocale is built without arguments and so holds the default locale of that moment.
  struct TDesktopScope {
    QLocale SavedLocale;
    char SavedSeparator = DecimalSeparator();
    ~TDesktopScope() {
      QLocale::setDefault(SavedLocale);
      SetDecimalSeparator(SavedSeparator);
    }
  } Desktop;
  struct TCase {
    char Separator;
    const char* Typed;
    const char* Shown;
  };
  for (const TCase& C : {TCase{'.', "2.5", "2.50"}, TCase{',', "2,5", "2,50"}}) {
    SCOPED_TRACE(C.Typed);
    // Swedish writes a comma, so the case with the point fails unless the program's separator
    // overrides the desktop's.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    SetDecimalSeparator(C.Separator);
    ApplyProgramNumberLocale();
    // Built after the locale is set, because widgets take the default locale when they are made;
    // the fixture's Dlg is too old for this.
    TDefaultSettingsDlg Window;
    QDoubleSpinBox* Spin = Window.BFormatAStop;
    Spin->clear();
    QTest::keyClicks(Spin, QString::fromLatin1(C.Typed));
    // Return completes the entry, and the box then shows its value with two decimals: 2.5 becomes
    // 2.50 or 2,50.
    QTest::keyClick(Spin, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Spin->value(), 2.5);
    EXPECT_EQ(Spin->text().toStdString(), C.Shown);
  }
}

}  // namespace
}  // namespace telvo
