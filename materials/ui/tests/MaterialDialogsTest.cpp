// The material list's dialogs offscreen: the transmission data dialog (selection, layout by wall
// kind, the suggested double wall, batch buttons, pasting from the clipboard, storing on close),
// the absorption limits dialog (its answers and a refused order of limits) and the material list
// archive (grid, edited descriptions, restore, and a room without history).
// With TELVO_SHOTS set, a picture of the transmission dialog goes to that folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "materials/table/MaterialTable.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "materials/ui/AbsLimitForm.h"
#include "core/ui/tests/PictureProposal.h"
#include "materials/ui/DefineReductionIndexForm.h"
#include "materials/ui/MaterialForm.h"
#include "materials/ui/MaterialListHistoryForm.h"
#include "materials/ui/tests/TestApplication.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

using testing::TMaterialTestRoom;

using testing::TApp;

// Turns a user's surface number into the surface number that the material database is addressed
// with.
int32_t W(int32_t User) { return TMaterialTestRoom::Wall(User); }

// Panel 8 stands 0.2 m behind panel 7.
const char DoubleWall[] =
    "Pt 13 10.2 2 2\nPt 14 10.2 6 2\nPt 15 10.2 6 5\nPt 16 10.2 2 5\nSurf 8 Behind\n16 15 14 13\n";

// Each test gets a fresh room with the extra panel 8 and a database read from it. The members are
// built in the order they stand in: the application before any widget, then the message recorder,
// then the room whose files DB reads in SetUp. The dialog returned by Open must be gone before the
// fixture, as it works on DB and on the address of Surface.
class TransmissionDialogTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test works on a room that did
  // not open.
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    ASSERT_TRUE(DB.ReadFile());
  }
  // The dialog for a user surface of the given kind.
  std::unique_ptr<TDefineReductionIndexForm> Open(int32_t User, TWallKind Kind) {
    // The kind has to be in the database before SetMaterialData, because the dialog's title and
    // layout follow from it.
    DB.SetWallKind(W(User), Kind);
    Surface = W(User);
    auto F = std::make_unique<TDefineReductionIndexForm>();
    // The dialog gets the address of Surface, not its value, which is why Surface is a member and
    // not a local of Open.
    F->SetMaterialData(DB, &Surface);
    F->show();
    QApplication::processEvents();
    return F;
  }
  float Entry(const TDefineReductionIndexForm& F, int k) const {
    return static_cast<float>(F.ReductionIndex(k)->value());
  }

  TApp App;
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room{TMaterialTestRoom::DefaultNames(), true, {{1, 20}, {7, 11}}, DoubleWall};
  TSurfMatDB DB;
  int32_t Surface = -1;
};

// Walks one transmission wall through opening, the batch buttons and closing. The set is created
// under the surface's name, and panel 8 is offered as the other side of a double wall.
TEST_F(TransmissionDialogTest, TransmissionWallGetsItsOwnSetAndTheDoubleWall) {
  auto F = Open(7, TWallKind::wkTransmission);
  EXPECT_EQ(F->windowTitle(), "Specify transmission data for surface number 7 of type: Transmission");
  EXPECT_EQ(F->TransmissionComboBoxComboBox->currentText(), "Surface 7");
  EXPECT_EQ(F->NameAdvEdit->text(), "Surface 7");
  EXPECT_TRUE(F->AbsorptionGroupBox->isEnabled());
  EXPECT_TRUE(F->ReflectorGroupBox->isHidden());
  ASSERT_EQ(F->DoubleWallComboBox->count(), 1);
  EXPECT_EQ(F->DoubleWallComboBox->currentText(), "8");
  EXPECT_EQ(F->WallThicknessLabel->text(), "Wall thickness 0.20 metres");
  EXPECT_TRUE(F->UpdateDoubleWallCheckBox->isChecked());

  // The slope from 20 dB in steps of 3, then steps of 5 capped at 99.
  F->ReductionIndex(0)->setValue(20);
  F->BatchAdvSpinEdit->setValue(3);
  // Entry k becomes the first entry plus k steps: 20 + 3 = 23 for k = 1 and 20 + 3 * 23 = 89 for k
  // = 23, still below the cap.
  QTest::mouseClick(F->SlopeButton, Qt::LeftButton);
  EXPECT_FLOAT_EQ(Entry(*F, 1), 23);
  EXPECT_FLOAT_EQ(Entry(*F, 23), 89);
  if (const char* Shots = std::getenv("TELVO_SHOTS"))
    F->grab().save(QString::fromUtf8(Shots) + "/define-reduction-index.png");
  F->BatchAdvSpinEdit->setValue(5);
  QTest::mouseClick(F->SlopeButton, Qt::LeftButton);
  // 20 + 5 * 15 = 95 is the last value under the cap. The next would be 100, so entries 16 to 23
  // stop at 99.
  EXPECT_FLOAT_EQ(Entry(*F, 15), 95);
  EXPECT_FLOAT_EQ(Entry(*F, 16), 99);
  EXPECT_FLOAT_EQ(Entry(*F, 23), 99);
  F->BatchAdvSpinEdit->setValue(30);
  // Unlike the slope, this button writes the batch value itself to all 24 entries, the first one
  // included.
  QTest::mouseClick(F->Button4, Qt::LeftButton);
  for (int k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(Entry(*F, k), 30) << k;

  // Closing double-sided with the update box checked: panel 8 gets the set and the kind.
  F->DoubleSidedWallCheckBox->setChecked(true);
  // The surface references are checked only after closing, since that is when panel 8 is given the
  // set.
  F->close();
  // Surfaces refer to a set by its id, not by its position in the list, so position 1 is turned
  // into an id before comparing.
  const int32_t Id = DB.ATransmissionStringList.GetIdNumber(1);
  EXPECT_EQ(DB.GetTransmissionRef(W(7)), Id);
  EXPECT_EQ(DB.GetTransmissionRef(W(8)), Id);
  EXPECT_EQ(DB.GetWallKind(W(8)), TWallKind::wkTransmission);
  const TTransmissionLossIndB T = DB.ATransmissionStringList.GetTransmissionLossIndB(1);
  EXPECT_TRUE(T.DoubleSidedSurface);
  // One value is enough here, as all 24 entries were 30 when the dialog closed.
  EXPECT_FLOAT_EQ(T.Freqs[3][8], 30);
  EXPECT_TRUE(DB.DiffusionOrTransparancyChanged);
  // The recorder would have kept any message shown, so an empty list proves that closing asked
  // nothing.
  EXPECT_TRUE(Rec->Messages.empty());
}

// The graph saved to a file is proposed under the room's name in the room's folder.
TEST_F(TransmissionDialogTest, AGraphSavedToAFileIsProposedInTheRoomsFolder) {
  auto F = Open(7, TWallKind::wkTransmission);
  EXPECT_EQ(testing::ProposedPictureName([&] { F->Copygraph1->trigger(); }), RoomBaseName);
}

// Opens the dialog for three kinds of surface in turn on the same database. A normal wall ends
// without a set, while each reflector gets one and shows only the controls of its kind.
TEST_F(TransmissionDialogTest, NormalWallAndReflectors) {
  {
    auto F = Open(2, TWallKind::wkNormal);
    EXPECT_EQ(F->TransmissionComboBoxComboBox->currentIndex(), 0);
    EXPECT_FALSE(F->AbsorptionGroupBox->isEnabled());
    EXPECT_EQ(F->WallThicknessLabel->text(), "No wall suggested!");
    F->close();
    // A reference of 0 means that the surface has no transmission set, matching entry 0 of the
    // combo box above.
    EXPECT_EQ(DB.GetTransmissionRef(W(2)), 0);
  }
  // Drops the sets that no surface refers to, so that the reflector's own set can be read back at
  // position 1 below.
  DeleteUnusedTransmissionSets(DB);
  {
    auto F = Open(3, TWallKind::wkSingleReflector);
    EXPECT_TRUE(F->AbsorptionGroupBox->isHidden());
    EXPECT_TRUE(F->LamellaPanel->isHidden());
    EXPECT_EQ(F->ReflectorGroupBox->title(), "Single reflector properties");
    ASSERT_EQ(F->QFactorComboBox->count(), 8);
    EXPECT_EQ(F->QFactorComboBox->itemText(3), "Q3 - low screen, free sides only");
    // The combo index is not the number in the Q name: index 3 reads Q3, but index 5 is stored as
    // Q4, as the check after closing shows.
    F->QFactorComboBox->setCurrentIndex(5);
    EXPECT_FALSE(F->Image1->pixmap().isNull());
    // The picture is drawn, not blank.
    const QImage Shown = F->Image1->pixmap().toImage();
    // One pixel that lies on the drawn part is compared with the white background. The position
    // depends on the picture for the chosen factor.
    EXPECT_NE(Shown.pixel(24, 30), QColor(Qt::white).rgb());
    F->close();
    EXPECT_EQ(DB.ATransmissionStringList.GetTransmissionLossIndB(1).QFactor, TQFactors::Q4);
  }
  DeleteUnusedTransmissionSets(DB);
  {
    auto F = Open(4, TWallKind::wkArrayReflector);
    EXPECT_FALSE(F->LamellaPanel->isHidden());
    EXPECT_EQ(F->ReflectorGroupBox->title(), "Array reflector properties");
    F->LammellaLengthAdvSpinEdit->setValue(0.25);
    F->close();
    // The single reflector's set is still in use, so this one need not be at position 1. It is
    // found through the surface's reference instead.
    const int Item = DB.ATransmissionStringList.GetItemNumber(DB.GetTransmissionRef(W(4)));
    // An ASSERT, because the next check reads the list at Item and position 0 would not be a set
    // of the reflector's own.
    ASSERT_GT(Item, 0);
    EXPECT_FLOAT_EQ(DB.ATransmissionStringList.GetTransmissionLossIndB(Item).LammellaLength, 0.25f);
    EXPECT_TRUE(DB.MaterialsChanged);
  }
}

// Pastes three texts in a row into the same open set, so each step starts from what the one before
// left: fewer numbers than entries, no number at all, and a number with a decimal comma.
TEST_F(TransmissionDialogTest, PasteFromTheClipboard) {
  auto F = Open(7, TWallKind::wkTransmission);
  QClipboard* C = QApplication::clipboard();
  C->setText(QStringLiteral("Brick wall 10 20 30"));
  F->PasteStringMenu->trigger();
  EXPECT_FLOAT_EQ(Entry(*F, 0), 10);
  EXPECT_FLOAT_EQ(Entry(*F, 1), 20);
  // The last number given fills the rest: 10, 20 and 30 go to entries 0, 1 and 2, and 30 is
  // repeated up to entry 23.
  for (int k = 2; k < 24; ++k) EXPECT_FLOAT_EQ(Entry(*F, k), 30) << k;
  EXPECT_EQ(F->NameAdvEdit->text(), "Brick wall");
  EXPECT_EQ(F->TransmissionComboBoxComboBox->currentText(), "Brick wall");
  // The new name reaches the database's list at once, while the dialog is still open.
  EXPECT_EQ(DB.ATransmissionStringList.Strings(1), "Brick wall");
  // The count message appears although the three values and the name have been taken over.
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, PasteCountMessage);

  C->setText(QStringLiteral("Brick wall"));
  F->PasteStringMenu->trigger();
  ASSERT_EQ(Rec->Messages.size(), 2u);
  // Text without a number is refused as a whole: a message names it, and both values and name stay
  // as the first paste left them.
  EXPECT_EQ(Rec->Messages[1].Msg, PasteNoNumberMessage("Brick wall"));
  EXPECT_FLOAT_EQ(Entry(*F, 0), 10);
  EXPECT_EQ(F->NameAdvEdit->text(), "Brick wall");

  // With a decimal comma in use.
  SetDecimalSeparator(',');
  C->setText(QStringLiteral("12,5"));
  F->PasteStringMenu->trigger();
  // The separator is shared by the whole program, so it is set back right after the paste. The
  // copied text below is expected with points, and later tests rely on them too.
  SetDecimalSeparator('.');
  EXPECT_FLOAT_EQ(Entry(*F, 0), 12.5f);
  EXPECT_FLOAT_EQ(Entry(*F, 23), 12.5f);
  // With nothing in front of the number there is no name to take, so the old "Brick wall" is
  // replaced by the fallback text.
  EXPECT_EQ(F->NameAdvEdit->text(), "No description");

  // Copy gives the name and the 24 values.
  F->CopyStringMenu->trigger();
  EXPECT_TRUE(C->text().startsWith("No description\t12.50\t12.50"));
  // One tab stands before each of the 24 values, with the name in front of the first.
  EXPECT_EQ(C->text().count('\t'), 24);
  F->close();
}

// Every block makes its own dialog, so the results do not mix, but all blocks share one recorder.
// The dialog's result is the answer to its question, or mrCancel when it is left without one.
TEST(AbsLimitDialogTest, AnswersAndRefusedOrder) {
  TApp App;
  TMessageRecorder::Scope Rec;
  {
    TAbsLimitForm F;
    EXPECT_EQ(F.windowTitle(), "Limit absorption coefficients in the current room.");
    EXPECT_DOUBLE_EQ(F.MinAbsCoeffAdvSpinEdit->value(), 0.05);
    EXPECT_DOUBLE_EQ(F.MaxAbsCoeffAdvSpinEdit->value(), 0.9);
    EXPECT_EQ(F.MinAbsCoeffAdvSpinEdit->decimals(), 3);
    F.show();
    // The answer must be queued before the click, because the question is asked and answered while
    // the click is being handled.
    Rec->Answers = {mrNo};
    QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(F.result(), mrNo);
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, "This will change your absorption data in the room, make changes?");
  }
  {
    TAbsLimitForm F;
    F.show();
    Rec->Answers = {mrYes};
    QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(F.result(), mrYes);
  }
  // From here the recorder counts across the remaining blocks. The two that cancel must add
  // nothing, or the exact list in the last block would not match.
  Rec->Messages.clear();
  {
    TAbsLimitForm F;
    F.show();
    F.close();
    EXPECT_EQ(F.result(), mrCancel);
    EXPECT_TRUE(Rec->Messages.empty());
  }
  {
    // No border icons, a frame wide enough for the caption, and Escape cancels without a question.
    TAbsLimitForm F;
    const Qt::WindowFlags Flags = F.windowFlags();
    for (Qt::WindowType Icon :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint,
          Qt::WindowContextHelpButtonHint, Qt::WindowSystemMenuHint})
      EXPECT_FALSE(Flags.testFlag(Icon)) << Icon;
    EXPECT_TRUE(Flags.testFlag(Qt::CustomizeWindowHint));
    F.show();
    QFont Caption = F.font();
    // Bold text runs wider, so the check also covers a title bar that draws its caption in bold.
    Caption.setBold(true);
    EXPECT_GT(F.width(), QFontMetrics(Caption).horizontalAdvance(F.windowTitle()));
    QTest::keyClick(&F, Qt::Key_Escape);
    EXPECT_FALSE(F.isVisible());
    EXPECT_EQ(F.result(), mrCancel);
    EXPECT_TRUE(Rec->Messages.empty());
  }
  {
    // A minimum above the maximum would turn every coefficient into a limit.
    TAbsLimitForm F;
    F.show();
    F.MinAbsCoeffAdvSpinEdit->setValue(0.8);
    F.MaxAbsCoeffAdvSpinEdit->setValue(0.2);
    // No answer is queued for this click: 0.8 over 0.2 is refused before the question, and the
    // dialog stays open for a correction.
    QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(F.isVisible());
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{AbsLimitOrderMessage});
    // Lowering only the minimum is enough, as 0.1 lies below the 0.2 still standing in the other
    // box.
    F.MinAbsCoeffAdvSpinEdit->setValue(0.1);
    Rec->Answers = {mrYes};
    QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(F.isVisible());
    EXPECT_EQ(F.result(), mrYes);
    // The limits can still be read after the dialog has closed, which is how a caller gets them.
    EXPECT_FLOAT_EQ(F.MinValue(), 0.1f);
    EXPECT_FLOAT_EQ(F.MaxValue(), 0.2f);
  }
}

// A plain room without the second panel and without any archive. Tests that need archive files
// write them first, before they create the dialog, since its constructor reads them.
class HistoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Room.Opened()); }
  TApp App;
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room{TMaterialTestRoom::DefaultNames(), false, {{1, 20}}};
};

// Nothing is clicked here: exec() returns only because the constructor queued the close. Leaving
// saves an empty list, and that must not create a list file.
TEST_F(HistoryDialogTest, RoomWithoutHistoryClosesAtOnce) {
  TMaterialListHistoryForm F;
  EXPECT_EQ(F.exec(), QDialog::Rejected);
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistoryList, 0));
}

// Takes one archive through rename, restore and delete with a new dialog each time, so every step
// reads what the previous one wrote to disk.
TEST_F(HistoryDialogTest, EditRestoreAndDelete) {
  using testing::ReadBinaryFile;
  // The room's own material file serves as the archived copy, so the restore finds valid contents
  // under number 2.
  const std::vector<uint8_t> Current = ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0));
  testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::MatHistory, 2), Current);
  // Each line holds a file number, a tab and a description. No file exists for number 9, so its
  // entry is left out and the grid shows one row.
  testing::WriteTextFile(RoomFileNameOfKind(TFiles::MatHistoryList, 0), "2\tFirst try\r\n9\tGone\r\n");
  {
    TMaterialListHistoryForm F;
    QTableWidget* G = F.HistoryFileListAdvStringGrid;
    ASSERT_EQ(G->rowCount(), 1);
    EXPECT_TRUE(G->isColumnHidden(3));
    EXPECT_TRUE(G->isColumnHidden(4));
    EXPECT_EQ(G->item(0, 0)->text(), "1");
    EXPECT_EQ(G->item(0, 1)->text(), "First try");
    // The list file holds no dates, and the copy was written a moment ago, hence today.
    EXPECT_TRUE(G->item(0, 2)->text().endsWith(" (today)"));
    EXPECT_EQ(G->item(0, 3)->text(), "2");
    // An edited description survives a Cancel.
    G->item(0, 1)->setText(QStringLiteral("Renamed"));
    F.show();
    QTest::mouseClick(F.CancelBitBtn, Qt::LeftButton);
    EXPECT_EQ(F.result(), QDialog::Rejected);
  }
  // Saving drops the line for number 9 and puts a UTF-8 byte order mark in front. The literal is
  // split because a hex escape takes in all hex digits that follow, so the 2 would become part of
  // it.
  EXPECT_EQ(testing::ReadTextFile(RoomFileNameOfKind(TFiles::MatHistoryList, 0)), "\xEF\xBB\xBF" "2\tRenamed\r\n");
  {
    TMaterialListHistoryForm F;
    // Set before the restore, because this text becomes the description of the copy that goes into
    // the archive.
    F.CurrentMaterialListDescription = "Now";
    F.show();
    QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(F.result(), QDialog::Accepted);
    // The descriptions have changed places: the dialog now holds the restored one, and the archive
    // line keeps number 2 with "Now".
    EXPECT_EQ(F.CurrentMaterialListDescription, "Renamed");
  }
  EXPECT_EQ(testing::ReadTextFile(RoomFileNameOfKind(TFiles::MatHistoryList, 0)), "\xEF\xBB\xBF" "2\tNow\r\n");
  {
    // Deleting the last copy closes the dialog and erases the list.
    TMaterialListHistoryForm F;
    Rec->Answers = {mrYes};
    // exec() blocks, so the click is queued first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, &F, [&F] { QTest::mouseClick(F.BitBtn2, Qt::LeftButton); });
    EXPECT_EQ(F.exec(), QDialog::Rejected);
    // The question counts rows from 1, so it says #1 although the file number is 2.
    EXPECT_EQ(Rec->Messages.back().Msg, "Delete material #1: Now");
  }
  // The copy has to go along with its list entry, and an empty list leaves no list file behind.
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistory, 2));
  EXPECT_FALSE(FileOfKindExists(TFiles::MatHistoryList, 0));
}

// The material list opens the three dialogs from its menu.
TEST_F(HistoryDialogTest, MaterialListCommandsAreEnabled) {
  QMainWindow Main;
  auto* Area = new QMdiArea;
  // The main window takes ownership of the area, so neither the area nor the windows in it are
  // deleted by hand.
  Main.setCentralWidget(Area);
  Main.show();
  TMaterialForm* Form = OpenMaterialWindow(Area);
  ASSERT_NE(Form, nullptr);
  for (const char* Name : {"LimitAbsorbtionAction", "MaterialListArchiveAction"}) {
    ASSERT_NE(Form->Action(QString::fromLatin1(Name)), nullptr) << Name;
    EXPECT_TRUE(Form->Action(QString::fromLatin1(Name))->isEnabled()) << Name;
  }
  // The transmission data belong to transmission walls and reflectors only: not to this normal
  // wall.
  ASSERT_NE(Form->Action(QStringLiteral("EditTransmissionAction")), nullptr);
  EXPECT_FALSE(Form->Action(QStringLiteral("EditTransmissionAction"))->isEnabled());
  // The limits reach the room's materials after OK and Yes.
  QTimer::singleShot(0, [] {
    // trigger() does not return until the modal dialog closes, so this runs from the dialog's
    // event loop and finds it as the active modal widget. A value of 0.3 stays below the default
    // maximum of 0.9, so the order of limits is accepted.
    auto* D = qobject_cast<TAbsLimitForm*>(QApplication::activeModalWidget());
    if (D == nullptr) return;
    D->MinAbsCoeffAdvSpinEdit->setValue(0.3);
    QTest::mouseClick(D->BitBtn1, Qt::LeftButton);
  });
  Rec->Answers = {mrYes};
  Form->Action(QStringLiteral("LimitAbsorbtionAction"))->trigger();
  // This reference points into the form's own table, so it must not be used once the window has
  // been closed below.
  const TSurfMatDB& DB = Form->Table().SurfMatDB();
  // Bands are counted from 1 to 8 here, and each must have been raised to the new minimum or have
  // been above it already.
  for (int Band = 1; Band <= 8; ++Band) EXPECT_GE(DB.GetOneAbsCoeff(W(1), Band), 0.3f) << Band;
  EXPECT_TRUE(DB.MaterialsChanged);
  // The materials now count as changed, so closing may ask about saving. The queued No answers let
  // it finish without a person at the screen.
  Rec->Answers = {mrNo, mrNo, mrNo};
  Area->closeAllSubWindows();
  // Lets events posted by the closing run while the area and the room still exist.
  QApplication::processEvents();
}

}  // namespace
}  // namespace telvo
