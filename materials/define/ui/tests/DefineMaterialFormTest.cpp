// The material definition dialog offscreen: opened from the "Material list" window, the rating
// and warnings while typing, mixing and maximum, the spreadsheet paste, the closing steps with
// their questions and a write made to fail, and a calculated construction saved with its formula.
// With TELVO_SHOTS set, pictures of three pages go to that folder.

#include "materials/define/ui/DefineMaterialForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/ui/tests/ChartTexts.h"
#include "core/ui/tests/UiTestSupport.h"
#include "materials/table/MaterialTable.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "materials/ui/MaterialForm.h"
#include "materials/walls/ui/MaterialCalculatorForm.h"
#include "testsupport/TestSupport.h"

#include "core/ui/tests/PictureProposal.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

// The values go into slots 1 to 8, one per octave band from 63 Hz to 8000 Hz, so at most eight may
// be passed. Slot 0 and bands not given stay zero from the empty initialiser.
TSFreqArr Coeffs(std::initializer_list<float> V) {
  TSFreqArr A{};
  int i = 1;
  for (float x : V) A[i++] = x;
  return A;
}

// The result of the save is not checked, so a picture that cannot be written does not fail the
// test.
void Shoot(QWidget* W, const char* Name) {
  if (const char* Dir = std::getenv("TELVO_SHOTS")) W->grab().save(QString("%1/%2.png").arg(Dir, Name));
}

// A small library in a temporary folder: 0, 1, 2, 3, 12 and 300.
class DefineMaterial : public ::testing::Test {
 protected:
  // The expected texts in the tests use a point, so the separator is fixed before a value is
  // shown. The gaps between the library numbers matter: 4 is free after 3, and 400 and 401 are
  // free for the paste. The library is also written to disk here, because later tests compare the
  // file before and after a closing step.
  void SetUp() override {
    testing::EnsureApplication();
    SetDecimalSeparator('.');
    Lib.MatLibPathAndName = Dir / "Lib.Li8";
    Lib.AddStringMatNumberAndAbsCoeff("Transparent", 0, Coeffs({0, 0, 0, 0, 0, 0, 0, 0}));
    Lib.AddStringMatNumberAndAbsCoeff("Totally absorbent", 1, Coeffs({1, 1, 1, 1, 1, 1, 1, 1}));
    Lib.AddStringMatNumberAndAbsCoeff("Totally reflective", 2, Coeffs({0, 0, 0, 0, 0, 0, 0, 0}));
    Lib.AddStringMatNumberAndAbsCoeff("Three", 3, Coeffs({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    Lib.AddStringMatNumberAndAbsCoeff("Twelve", 12, Coeffs({0.5f, 0.4f, 0.3f, 0.2f, 0.6f, 0.7f, 0.8f, 0.9f}));
    Lib.AddStringMatNumberAndAbsCoeff("Three hundred", 300, Coeffs({0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}));
    ASSERT_TRUE(Lib.WriteLibaryFile());
  }
  // The dialog has no parent and goes away by itself after a successful close, so tests look at
  // Dialog, which then turns null, and not at the returned pointer. The spies are made after the
  // filling and replaced at each call, so their counts start at zero for each dialog. Order is not
  // reset here; a test that opens several dialogs must clear it itself.
  TDefineMaterialForm* Open(int32_t No, bool Edit) {
    auto* F = new TDefineMaterialForm;
    F->SetMaterialData(Lib, No, Edit);
    F->show();
    Dialog = F;
    Changed = std::make_unique<QSignalSpy>(F, &TDefineMaterialForm::MaterialLibraryChanged);
    Edited = std::make_unique<QSignalSpy>(F, &TDefineMaterialForm::LibraryMaterialEdited);
    QObject::connect(F, &TDefineMaterialForm::MaterialLibraryChanged, [this] { Order.push_back("changed"); });
    QObject::connect(F, &TDefineMaterialForm::LibraryMaterialEdited, [this] { Order.push_back("edited"); });
    return F;
  }
  // No is prepared as the answer to the closing questions, so that leftover changes are not saved.
  // Processing events lets a closed dialog finish its own deletion; the delete then gets a null
  // pointer and does nothing. A dialog that refused to close is destroyed here, while Lib, which
  // it works on, still exists.
  void TearDown() override {
    if (Dialog) {
      Rec->Answers = {mrNo, mrNo, mrNo};
      Dialog->close();
    }
    QApplication::processEvents();
    delete Dialog.data();
  }
  static QString Cell(QTableWidget* G, int Row, int Col) { return G->item(Row, Col)->text(); }
  // In row 0 of the grid, columns 0 to 7 hold the bands, column 8 the αw and column 9 the class.
  // Column n therefore shows slot n + 1 of a TSFreqArr.
  static QString Abs(TDefineMaterialForm* F, int Col) { return Cell(F->AbsAdvStringGrid, 0, Col); }
  // QString::number ignores the locale, so the text has a point whatever the machine's settings.
  // The values pass through the same call as typed text, and the rating and warnings follow each
  // of them.
  static void Type(TDefineMaterialForm* F, std::initializer_list<float> V) {
    int b = 0;
    for (float x : V) F->SetCoefficientText(b++, QString::number(x, 'f', 5));
  }
  // The path is spelled out and not taken from Lib, so the real file is still read while a test
  // points the library at a place that cannot be written. Binary mode keeps the comparison byte
  // for byte.
  std::string FileText() const {
    std::ifstream In(Dir / "Lib.Li8", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"define-material"};
  TMaterialLibStringList Lib;
  QPointer<TDefineMaterialForm> Dialog;
  // A spy keeps what it recorded after the dialog is deleted, so tests can check the signals once
  // the window is gone.
  std::unique_ptr<QSignalSpy> Changed, Edited;
  std::vector<std::string> Order;
};

TEST_F(DefineMaterial, TypedValuesRatingWarningsAndThumbnail) {
  TDefineMaterialForm* F = Open(12, true);
  // Typed into the cell's editor: a percentage, shown without the locale.
  QTableWidget* G = F->AbsAdvStringGrid;
  // The cell editor is created only while the cell is being edited and is a child of the grid,
  // which is how it is found. It takes percentages with a maximum of 100; Return commits the
  // value, and 45 arrives in the cell as 0.45000.
  G->setCurrentCell(0, 0);
  G->editItem(G->item(0, 0));
  auto* Spin = G->findChild<QDoubleSpinBox*>();
  ASSERT_NE(Spin, nullptr);
  EXPECT_EQ(Spin->decimals(), 5);
  EXPECT_DOUBLE_EQ(Spin->maximum(), 100);
  Spin->setValue(45);
  QTest::keyClick(Spin, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Abs(F, 0), "0.45000");
  EXPECT_FLOAT_EQ(F->GridCoeffs()[1], 0.45f);
  // With 0.30, 0.20, 0.60, 0.70 and 0.80 from 250 to 4000 Hz, the reference curve shifted to 0.30
  // at 500 Hz leaves a shortfall of 0.10 there, the most allowed. At 1000 Hz the value lies 0.30
  // above the curve, which gives M; at 2000 and 4000 Hz it lies 0.40 and 0.60 above, which gives
  // H.
  EXPECT_EQ(Abs(F, 8), "0.30(MH)");
  EXPECT_FALSE(G->item(0, 8)->flags() & Qt::ItemIsEditable);
  // A text that is no number keeps the value.
  F->SetCoefficientText(0, "0.5x");
  EXPECT_EQ(Abs(F, 0), "0.45000");

  struct TCase {
    std::initializer_list<float> V;
    const char *AlphaW, *Class;
  };
  // In the first case the curve at 0.55 asks for 0.35 at 250 Hz and 0.55 at 500 Hz; the shortfalls
  // of 0.05 each add up to the permitted 0.10. The zeros at 63, 125 and 8000 Hz do not count. The
  // last case shows that values are not rounded to steps of 0.05 first: 0.54 would become 0.55 and
  // earn the letter L.
  for (const TCase& C : {TCase{{0, 0, 0.30f, 0.50f, 0.80f, 0.90f, 0.90f, 0}, "0.55(MH)", "D"},
                         TCase{{0, 0, 0, 0, 0, 0, 0, 0}, "0.00", "Not classified"},
                         TCase{{1, 1, 1, 1, 1, 1, 1, 1}, "1.00", "A"},
                         // 25 points above the shifted curve at 250 Hz set the letter; 24 do not.
                         TCase{{0.5f, 0.5f, 0.55f, 0.5f, 0.5f, 0.5f, 0.4f, 0.5f}, "0.50(L)", "D"},
                         TCase{{0.5f, 0.5f, 0.54f, 0.5f, 0.5f, 0.5f, 0.4f, 0.5f}, "0.50", "D"}}) {
    Type(F, C.V);
    EXPECT_EQ(Abs(F, 8), C.AlphaW);
    EXPECT_EQ(Abs(F, 9), C.Class);
  }

  Type(F, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_TRUE(F->LowAbsWarningLabel->isHidden());
  EXPECT_TRUE(F->HighAbsWarningLabel->isHidden());
  // Starting from a neutral 0.5 in each band, one value near zero is enough for the low warning
  // and one near one for the high warning. The high value also tints its own cell, here column 5,
  // which is 2000 Hz. The manual edit warning stays hidden because this material has no calculated
  // construction to disagree with.
  F->SetCoefficientText(2, "0.03");
  EXPECT_FALSE(F->LowAbsWarningLabel->isHidden());
  F->SetCoefficientText(5, "0.97");
  EXPECT_FALSE(F->HighAbsWarningLabel->isHidden());
  EXPECT_EQ(F->AbsAdvStringGrid->item(0, 5)->background().color(), QColor(255, 228, 196));
  EXPECT_TRUE(F->ManualEditWarningLabel->isHidden());

  // Each bar is 80 / 8 = 10 pixels wide and stands on the bottom edge. A coefficient of 0.5 gives
  // a height of 0.5 x 50 = 25 and so a top at 50 - 25 = 25; zero gives a bar without height.
  const auto Bars = ThumbnailBars(Coeffs({0.5f, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}), 80, 50);
  EXPECT_EQ(Bars[0], QRect(0, 25, 10, 25));
  EXPECT_EQ(Bars[1], QRect(10, 0, 10, 50));
  EXPECT_EQ(Bars[2].height(), 0);
}

// The thumbnail and the calculator's graph saved to a file are proposed under the room's name in
// the room's folder, not in the program's working folder.
TEST_F(DefineMaterial, PicturesSavedToAFileAreProposedInTheRoomsFolder) {
  // RoomBaseName is shared by the whole program, so it is put back at the end. The checks in
  // between do not stop the test on failure, so the restoring line is still reached.
  const std::string Saved = RoomBaseName;
  RoomBaseName = Dir / "Hall";
  TDefineMaterialForm* F = Open(3, false);
  EXPECT_EQ(testing::ProposedPictureName([F] { F->Copygraph->trigger(); }), RoomBaseName);
  EXPECT_EQ(testing::ProposedPictureName([F] { F->CopyAbsorptionGraphToClipBoardMenu->trigger(); }), RoomBaseName);
  RoomBaseName = Saved;
}

TEST_F(DefineMaterial, MixAndMaximum) {
  TDefineMaterialForm* F = Open(12, false);
  F->AdvPageControl->setCurrentWidget(F->MixMaterialAdvTabSheet);
  QTableWidget* M = F->MixMaterialsAdvStringGrid;
  // The first row starts with the material the dialog was opened for, at 100 %. The choices are
  // "(none)" followed by the library in order, so an entry is the library position plus one:
  // material 3 is at position 3 and has entry 4.
  EXPECT_EQ(Cell(M, 0, 0), "12");
  EXPECT_EQ(Cell(M, 0, 1), "100.00");
  EXPECT_EQ(Cell(M, 0, 2), "12  Twelve");
  EXPECT_EQ(Cell(M, 1, 2), "(none)");
  EXPECT_EQ(F->MaterialChoices().value(4), "3  Three");

  // One material at 100 % reproduces it.
  F->CalculateMixedMaterial();
  EXPECT_EQ(F->GridCoeffs(), Coeffs({0.5f, 0.4f, 0.3f, 0.2f, 0.6f, 0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(F->MaterialDescriptionAdvEdit->text(), "100.00% Mat. 12, ");

  F->SelectMixMaterial(1, 4);
  EXPECT_EQ(Cell(M, 1, 0), "3");
  EXPECT_EQ(Cell(M, 1, 3), "0.10000");
  // The last row in use receives what is missing to 100, whatever was typed there: with 30 in the
  // first row, the 5 becomes 70.
  M->item(0, 1)->setText("30.00");
  M->item(1, 1)->setText("5.00");
  F->CalculateMixedMaterial();
  EXPECT_EQ(Cell(M, 1, 1), "70.00");
  EXPECT_EQ(F->MaterialDescriptionAdvEdit->text(), "30.00% Mat. 12, 70.00% Mat. 3, ");
  EXPECT_EQ(Abs(F, 0), "0.22000");  // 0.3 x 0.5 + 0.7 x 0.1
  EXPECT_EQ(Abs(F, 7), "0.83000");
  Shoot(F, "define-material-mix");
  EXPECT_TRUE(Rec->Texts().empty());

  // Both refusals replace the description with an error text but must leave the coefficients
  // alone. The first comes from a share above 100 %, the second from a share of zero with the
  // other row set back to "(none)".
  const TSFreqArr Before = F->GridCoeffs();
  M->item(0, 1)->setText("120.00");
  F->CalculateMixedMaterial();
  M->item(0, 1)->setText("0.00");
  F->SelectMixMaterial(1, 0);
  F->CalculateMixedMaterial();
  EXPECT_EQ(Rec->Texts(),
            (std::vector<std::string>{
                "Unable to calculate mixed material - specify reasonable percentages /materials!",
                "Unable to calculate mixed material - no materials or percentages selected!"}));
  EXPECT_EQ(F->MaterialDescriptionAdvEdit->text(), "Error Material not evaluated.........");
  EXPECT_EQ(F->GridCoeffs(), Before);

  // The larger value is taken band by band. At 500 Hz material 3 wins with 0.4 against 0.2; in the
  // other bands material 12 is larger or equal.
  F->SelectMaxMaterial(1, 4);
  F->CalculateMaxMaterial();
  EXPECT_EQ(F->MaterialDescriptionAdvEdit->text(), "Max coefficients of material:, 3, 12");
  EXPECT_EQ(F->GridCoeffs(), Coeffs({0.5f, 0.4f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(Abs(F, 9).isEmpty(), false);
}

// Caption line and data lines of a pasted sheet: cells 1..18 joined by tabs.
std::string Sheet(const std::vector<std::string>& DataLines) {
  std::string S = "Company\tProduct\tThickness\tCavity\tBacking\tModule\tLooks\tISO\tNotes\tLink";
  for (const char* F : {"63", "125", "250", "500", "1000", "2000", "4000", "8000"}) S += std::string("\t") + F;
  for (const std::string& L : DataLines) S += "\n" + L;
  return S;
}

TEST_F(DefineMaterial, ParsingPastedLines) {
  std::vector<TPastedMaterial> M;
  std::string Error;
  // An empty company; a line of 17 cells (no 8000 Hz value); a comma; a negative 8000 Hz value.
  EXPECT_FALSE(ParsePastedMaterials({"only a caption"}, M, Error));
  // Only the beginning of the message is compared: rfind with start position 0 can match nowhere
  // but at the front.
  EXPECT_EQ(Error.rfind("Data set form Excel must constain at least 2 lines!\n\r  a) one header line.", 0), 0u);
  const std::string Caption = Sheet({});
  ASSERT_TRUE(ParsePastedMaterials(
      {Caption, "\tPanel\t20 mm\t\t\t\tWhite\t\t\thttp://example.com/p\t0.1\t0.2\t0,45\t0.5\t0.6\t0.7\t0.8",
       "# a comment", "Acme\tTile\t\t\t\t\t\tA\tfine\t\t0.1\t0.2\t0.3\t0.4\t0.5\t0.6\t0.7\t-0.5"},
      M, Error))
      << Error;
  // Four lines give two materials, as the caption and the "#" line yield none. Empty cells leave
  // no trace in the name, so a missing company does not leave a leading comma. A missing 8000 Hz
  // value is copied from 4000 Hz, here 0.8, and the name says so.
  ASSERT_EQ(M.size(), 2u);
  EXPECT_EQ(M[0].Name, "Panel, Thickness=20 mm, Looks: White, 8000 Hz extrapolated (href= \"http://example.com/p\")");
  EXPECT_EQ(M[0].AbsCoeffs, Coeffs({0.1f, 0.2f, 0.45f, 0.5f, 0.6f, 0.7f, 0.8f, 0.8f}));
  EXPECT_EQ(M[1].Name, "Acme, Tile, 8000 Hz extrapolated, ISO: A, Notes: fine");
  // A negative value at 8000 Hz counts as missing and is filled from 4000 Hz, whereas the cases
  // below show that a negative value at 500 Hz is an error.
  EXPECT_FLOAT_EQ(M[1].AbsCoeffs[8], 0.7f);

  struct TCase {
    std::string Line, Error;
  };
  const std::string Bad = "Error in Line 1: ";
  for (const TCase& C :
       {TCase{"a\tb\t\t\t\t\t\t\t\t\t0.1\t0.2\t1.2\t0.4\t0.5\t0.6\t0.7\t0.8",
              "     Invalid absorption coefficient at  250 Hz\r\n     Absorption coefficients must be in the range [0..1]."},
        TCase{"a\tb\t\t\t\t\t\t\t\t\t0.1\tabc\t0.3\t0.4\t0.5\t0.6\t0.7\t0.8", "     Invalid absorption coefficient at 125 Hz"},
        TCase{"a\tb\t\t\t\t\t\t\t\t\t0.1\t0.2\tnan\t0.4\t0.5\t0.6\t0.7\t0.8", "     Invalid absorption coefficient at 250 Hz"},
        TCase{"a\tb\t\t\t\t\t\t\t\t\t0.1\t0.2\t0.3\t0.5x\t0.5\t0.6\t0.7\t0.8", "     Invalid absorption coefficient at 500 Hz"},
        TCase{"a\tb\t\t\t\t\t\t\t\t\t0.1\t0.2\t0.3\t-0.1\t0.5\t0.6\t0.7\t0.8",
              "     Invalid absorption coefficient at  500 Hz\r\n     Absorption coefficients must be in the range [0..1]."},
        TCase{"a\t\t\t\t\t\t\t\t\t\t0.1\t0.2\t0.3\t0.4\t0.5\t0.6\t0.7\t0.8",
              "  Pruduct name must be at least one character long!"}}) {
    EXPECT_FALSE(ParsePastedMaterials({Caption, C.Line}, M, Error));
    // The message quotes the line with its tabs turned into spaces, so the expected text is built
    // the same way.
    std::string Shown = C.Line;
    std::replace(Shown.begin(), Shown.end(), '\t', ' ');
    EXPECT_EQ(Error, Bad + Shown + "  \r\n" + C.Error) << C.Line;  // two tabs appended
  }
  // Two lines satisfy the minimum even though "x" is too short to be read as a material, so it is
  // the caption with its two cells that fails.
  EXPECT_FALSE(ParsePastedMaterials({"a\tb", "x"}, M, Error));
  EXPECT_EQ(Error, "Error in Line 0: a b caption line should contain 18 cells!");
  // Code 130 of the old code page as a decimal point.
  ASSERT_TRUE(ParsePastedMaterials({Caption, "\tp\t\t\t\t\t\t\t\t\t\t0\xE2\x80\x9A" "3\t0.3\t0.3\t0.3\t0.3\t0.3\t"}, M,
                                   Error))
      << Error;
  // The same vector was filled by an earlier call, yet entry 0 is the new material, so a call does
  // not append to old results. The empty 63 Hz cell takes the 125 Hz value, and the empty 8000 Hz
  // cell the one from 4000 Hz.
  EXPECT_EQ(M[0].Name, "p, 63+8000 Hz extrapolated");
  EXPECT_FLOAT_EQ(M[0].AbsCoeffs[1], 0.3f);
}

TEST_F(DefineMaterial, PastingAddsTheMaterialsOrNothing) {
  TDefineMaterialForm* F = Open(300, false);
  EXPECT_EQ(F->FirstMaterialinSequenceAdvSpinEdit->value(), 400);
  F->AdvPageControl->setCurrentWidget(F->PasteMaterialsFromExcelAdvTabSheet);
  EXPECT_TRUE(F->MaterialGroupBox->isHidden());
  const std::string Two = Sheet({"A\tOne\t\t\t\t\t\t\t\t\t0.1\t0.2\t0.3\t0.4\t0.5\t0.6\t0.7\t0.8",
                                 "B\tTwo\t\t\t\t\t\t\t\t\t0.1\t0.2\t0.3\t0.4\t0.5\t0.6\t0.7\t0.8"});
  // Numbers in use, and numbers past the largest one.
  for (int First : {299, 2147483647}) {
    // From 299 the second material would need 300, which is taken although 299 is free. From
    // 2147483647 the second number would no longer fit in 32 bits, so the range check has to count
    // in 64 bits.
    F->FirstMaterialinSequenceAdvSpinEdit->setValue(First);
    F->PasteMaterialsFromExcelMemo->setPlainText(QString::fromStdString(Two));
    Rec->Messages.clear();
    F->AddPastedMaterials();
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"There is not enough space for the 2materials to be added in sequence "
                                                      "from 'First material number'\n\r  Specify another and try again!"});
    // A refused number range empties the input, unlike the failed write below, which keeps it for
    // another attempt.
    EXPECT_TRUE(F->PasteMaterialsFromExcelMemo->toPlainText().isEmpty());
    EXPECT_EQ(Lib.Count(), 6);
  }
  // A write that fails keeps the dialog, the input and the library as it was.
  const std::string Good = FileText();
  const std::string Path = Lib.MatLibPathAndName;
  // An existing file is used as if it were a folder, so nothing can be created below it and the
  // write must fail.
  Lib.MatLibPathAndName = Dir / "Lib.Li8/none";
  F->FirstMaterialinSequenceAdvSpinEdit->setValue(400);
  F->PasteMaterialsFromExcelMemo->setPlainText(QString::fromStdString(Two));
  Rec->Messages.clear();
  F->AddPastedMaterials();
  EXPECT_EQ(Rec->Messages.size(), 1u);
  // Both materials must be gone from the list again after the failed write, or memory and file
  // would disagree.
  EXPECT_EQ(Lib.Count(), 6);
  EXPECT_FALSE(Lib.DoesLibraryNumberExist(400));
  EXPECT_TRUE(F->isVisible());
  EXPECT_FALSE(F->PasteMaterialsFromExcelMemo->toPlainText().isEmpty());
  EXPECT_EQ(Changed->count(), 0);

  // The kept input is used again without retyping. The signal carries the first number of the
  // sequence, 400, and the file read back holds 6 + 2 = 8 materials.
  Lib.MatLibPathAndName = Path;
  F->AddPastedMaterials();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  ASSERT_EQ(Changed->count(), 1);
  EXPECT_EQ(Changed->at(0).at(0).toInt(), 400);
  TMaterialLibStringList Back;
  ASSERT_TRUE(Back.ReadLibaryFromFile(Path));
  EXPECT_EQ(Back.Count(), 8);
  EXPECT_EQ(Back.Strings(Back.GetItemNumber(401)), "B, Two");
  EXPECT_NE(FileText(), Good);
}

TEST_F(DefineMaterial, ClosingStepsAndQuestions) {
  // Adding under a number in use.
  TDefineMaterialForm* F = Open(3, false);
  EXPECT_EQ(F->windowTitle(), "Add a new material.");
  EXPECT_EQ(F->MatNumberAdvSpinEdit->value(), 4);
  EXPECT_EQ(F->MaterialDescriptionAdvEdit->text(), "New material #copy of material 3");
  // The refused number is replaced by the free one named in the message, so the next attempt to
  // close can succeed.
  F->MatNumberAdvSpinEdit->setValue(12);
  F->close();
  EXPECT_TRUE(F->isVisible());
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Material 12 already exist!\r\n to add a new material, another number "
                                                    "must be choosen e.g. 4."});
  EXPECT_EQ(F->MatNumberAdvSpinEdit->value(), 4);
  // The marker in the description.
  Rec->Messages.clear();
  // The library file puts this marker between a material's name and its formula, so a name
  // containing it could not be told apart from a stored construction.
  F->MaterialDescriptionAdvEdit->setText(QString("x") + MaterialCalculatorMarker);
  F->close();
  EXPECT_TRUE(F->isVisible());
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Texts()[0].rfind("The material description interferes with an internal name.\r\nPlease do not use \"", 0), 0u);
  // Cancel stays, Yes saves.
  F->MaterialDescriptionAdvEdit->setText("Four");
  Rec->Messages.clear();
  // The answers are used up in the order the questions appear. Cancel is given to Escape and Yes
  // to the close box, which shows that both ways run the same closing steps.
  Rec->Answers = {mrCancel};
  F->reject();  // Escape
  EXPECT_TRUE(F->isVisible());
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Save new material?"});
  Rec->Answers = {mrYes};
  F->close();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  ASSERT_EQ(Changed->count(), 1);
  EXPECT_EQ(Changed->at(0).at(0).toInt(), 4);
  EXPECT_EQ(Edited->count(), 0);
  // The new material is placed by its number: 0 to 3 come before it, so it is at position 4, ahead
  // of 12.
  EXPECT_EQ(Lib.GetItemNumber(4), 4);

  // Editing: unchanged closes without a question.
  Rec->Messages.clear();
  F = Open(12, true);
  EXPECT_EQ(F->windowTitle(), "Edit an existing material.");
  EXPECT_FALSE(F->MatNumberAdvSpinEdit->isEnabled());
  F->close();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  EXPECT_TRUE(Rec->Texts().empty());

  // No writes nothing.
  const std::string Before = FileText();
  F = Open(12, true);
  F->SetCoefficientText(0, "0.25");
  Rec->Answers = {mrNo};
  F->close();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Save changes to material ?"});
  EXPECT_EQ(FileText(), Before);
  // The list in memory is checked as well as the file, because typed values must stay in the
  // dialog's own grid until they are saved.
  EXPECT_FLOAT_EQ(Lib.GetAbsCoeffs(Lib.GetItemNumber(12))[1], 0.5f);

  // A write made to fail keeps the dialog, the file and the list, and tells nobody.
  Order.clear();
  F = Open(12, true);
  F->SetCoefficientText(0, "0.25");
  F->MaterialDescriptionAdvEdit->setText("Twelve, new");
  const std::string Path = Lib.MatLibPathAndName;
  Lib.MatLibPathAndName = Dir / "Lib.Li8/none";
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  F->close();
  EXPECT_TRUE(F->isVisible());
  // The first message is the question whether to save, the second reports the failed write.
  EXPECT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(Lib.Strings(Lib.GetItemNumber(12)), "Twelve");
  EXPECT_FLOAT_EQ(Lib.GetAbsCoeffs(Lib.GetItemNumber(12))[1], 0.5f);
  EXPECT_EQ(Changed->count(), 0);
  EXPECT_EQ(FileText(), Before);

  // Yes writes a library that reads back equal and signals both, in order.
  Lib.MatLibPathAndName = Path;
  // The dialog stayed open with its edits, so only the path has to be restored before closing
  // again. The owner must hear of the changed library before it hears which material was edited.
  Rec->Answers = {mrYes};
  F->close();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  EXPECT_EQ(Order, (std::vector<std::string>{"changed", "edited"}));
  EXPECT_EQ(Edited->at(0).at(0).toInt(), 12);
  TMaterialLibStringList Back;
  ASSERT_TRUE(Back.ReadLibaryFromFile(Path));
  ASSERT_EQ(Back.Count(), Lib.Count());
  // The entire list is compared, not just material 12, to show that rewriting the file did not
  // disturb the other materials.
  for (int i = 0; i < Lib.Count(); ++i) {
    EXPECT_EQ(Back.Strings(i), Lib.Strings(i));
    EXPECT_EQ(Back.GetMatLibNumber(i), Lib.GetMatLibNumber(i));
    EXPECT_EQ(Back.GetAbsCoeffs(i), Lib.GetAbsCoeffs(i));
  }
  EXPECT_EQ(Back.Strings(Back.GetItemNumber(12)), "Twelve, new");
}

TEST_F(DefineMaterial, CalculatedConstructionWithItsFormula) {
  TDefineMaterialForm* F = Open(12, true);
  Shoot(F, "define-material");
  TMaterialCalculatorForm* C = F->MaterialCalculator();
  F->AdvPageControl->setCurrentWidget(F->MaterialCalculatorTabSheet);
  EXPECT_EQ(F->HelpContext(), 70077);
  C->AddLayer();
  // A formula that cannot be written is not transferred: Yes to the question keeps the dialog.
  C->ChangeLayerName(0, "bad;name");
  Rec->Answers = {mrYes};
  F->close();
  EXPECT_TRUE(F->isVisible());
  EXPECT_TRUE(F->Formula().empty());
  EXPECT_EQ(Changed->count(), 0);
  C->ChangeLayerName(0, "Wool");

  Rec->Messages.clear();
  C->TransferMaterial();
  ASSERT_FALSE(F->Formula().empty());
  EXPECT_FALSE(F->RemoveConstructionPanel->isHidden());
  // Right after the transfer the coefficients are those of the construction, so there is no
  // warning. The typed 0.99 no longer agrees with it, and the warning appears while the formula
  // stays.
  EXPECT_TRUE(F->ManualEditWarningLabel->isHidden());
  const std::string Formula = F->Formula();
  F->SetCoefficientText(0, "0.99");
  EXPECT_FALSE(F->ManualEditWarningLabel->isHidden());
  F->MaterialDescriptionAdvEdit->setText("Wool wall");
  Shoot(F, "define-material-calculator");
  Rec->Answers = {mrYes};
  F->close();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog);
  std::string Stored;
  ASSERT_TRUE(Lib.GetFormulaForLibId(12, Stored));
  // The formula noted before the manual edit is what gets stored. In the library text a tab ends
  // the name, then come the marker, a semicolon and the formula.
  EXPECT_EQ(Stored, Formula);
  EXPECT_EQ(Lib.GetMatFileString(Lib.GetItemNumber(12)), "Wool wall\t" + std::string(MaterialCalculatorMarker) + ";" + Formula);

  // It reopens on the calculator page; a changed construction asks Q1.
  F = Open(12, true);
  EXPECT_EQ(F->AdvPageControl->currentWidget(), F->MaterialCalculatorTabSheet);
  // The single layer is rebuilt from the stored formula. Adding another makes the calculator
  // differ from what was transferred, which leads to the question about transferring rather than
  // the plain one about saving.
  EXPECT_EQ(F->MaterialCalculator()->GetNumberOfLayers(), 1);
  F->MaterialCalculator()->AddLayer();
  Rec->Messages.clear();
  Rec->Answers = {mrCancel};
  F->close();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Transfer the calculated absorption data and save changes to material?"});
  EXPECT_TRUE(F->isVisible());
  // "Remove construction" drops it.
  F->RemoveConstruction();
  EXPECT_TRUE(F->Formula().empty());
  EXPECT_EQ(F->AdvPageControl->currentWidget(), F->DefineAMaterialAdvTabSheet);
  EXPECT_EQ(F->MaterialCalculator()->GetNumberOfLayers(), 0);
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  F->close();
  QApplication::processEvents();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Save changes to material ?"});
  // The text is filled beforehand, so that finding it empty proves the call cleared it.
  Stored = "x";
  Lib.GetFormulaForLibId(12, Stored);
  EXPECT_TRUE(Stored.empty());
}

// Each page gives the dialog its own height: the small "Define a material" page must not keep the
// empty height the grids of the other pages would need.
TEST_F(DefineMaterial, EachPageGivesTheDialogItsHeight) {
  TDefineMaterialForm* F = Open(12, true);
  QTabBar* Tabs = F->AdvPageControl->tabBar();
  // The expected heights are meant for 96 dots per inch and are scaled to the screen in use.
  const double Scale = F->screen()->logicalDotsPerInch() / 96.0;
  const struct {
    QWidget* Page;
    int Height;
  } Pages[] = {{F->MixMaterialAdvTabSheet, 474},
               {F->MaxOfAdvTabSheet, 320},
               {F->DefineAMaterialAdvTabSheet, 204},
               {F->MaxOfAdvTabSheet, 320}};
  QApplication::processEvents();
  EXPECT_EQ(F->height(), std::lround(204 * Scale)) << "at opening";
  // The maximum page is visited twice, the second time straight after the smallest page, to show
  // that the dialog grows again after shrinking. Real clicks on the tabs take the same way as a
  // user.
  for (const auto& P : Pages) {
    QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(F->AdvPageControl->indexOf(P.Page)).center());
    QApplication::processEvents();
    ASSERT_EQ(F->AdvPageControl->currentWidget(), P.Page);
    EXPECT_EQ(F->height(), std::lround(P.Height * Scale)) << F->AdvPageControl->tabText(F->AdvPageControl->currentIndex()).toStdString();
    EXPECT_GT(P.Page->height(), 0);
  }
  Shoot(F, "define-material-max-page");
}

// The calculator page of a new material at the dialog's opening size: the layer grid shows several
// rows and the chart's band labels stand whole.
TEST_F(DefineMaterial, CalculatorPageShowsItsGridRowsAndBandLabels) {
  TDefineMaterialForm* F = Open(3, false);
  QTabBar* Tabs = F->AdvPageControl->tabBar();
  QTest::mouseClick(
      Tabs, Qt::LeftButton, {},
      Tabs->tabRect(F->AdvPageControl->indexOf(F->MaterialCalculatorTabSheet)).center());
  ASSERT_EQ(F->AdvPageControl->currentWidget(), F->MaterialCalculatorTabSheet);
  TMaterialCalculatorForm* C = F->MaterialCalculator();
  for (int i = 0; i < 2; ++i) C->AddLayer();
  QApplication::processEvents();
  Shoot(F, "define-material-new-calculator");
  QTableWidget* Layers = C->LayerListAdvStringGrid;
  // Two added layers must give at least three rows. The visible height is then measured against
  // three times the height of row 0.
  ASSERT_GE(Layers->rowCount(), 3);
  EXPECT_GE(Layers->viewport()->height(), 3 * Layers->rowHeight(0)) << "three layer rows in sight";
  auto* Chart = C->findChild<QChartView*>();
  ASSERT_NE(Chart, nullptr);
  const std::vector<QString> Texts = testing::VisibleSceneTexts(Chart->scene());
  // A label shortened for lack of space would carry an ellipsis, so none may be elided. The band
  // names are then looked for as whole texts.
  for (const QString& T : Texts) EXPECT_FALSE(testing::IsElided(T)) << T.toStdString();
  for (const char* Band : {"63", "1000", "2000", "4000", "8000"})
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), QString::fromLatin1(Band)), Texts.end())
        << Band;
}

// ---- from the "Material list" window ----

struct TApp {
  // Qt needs the application object before the first widget is made. The fixture below has widgets
  // as members, which are built before SetUp runs, so this type has to be its first member.
  TApp() { testing::EnsureApplication(); }
};

class FromTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    Main.resize(1200, 800);
    // The main window takes ownership of the area here and deletes it with itself.
    Main.setCentralWidget(Area);
    Main.show();
    Form = OpenMaterialWindow(Area);
    ASSERT_NE(Form, nullptr);
    QApplication::processEvents();
  }
  // The dialog is modal and belongs to a running edit, so it is closed before the windows behind
  // it. The answers are set afresh for the second step, whatever the first one used.
  void TearDown() override {
    if (TDefineMaterialForm* D = Form->DefineMaterialDialog()) {
      Rec->Answers = {mrNo, mrNo};
      D->close();
    }
    Rec->Answers = {mrNo, mrNo, mrNo};
    Area->closeAllSubWindows();
    QApplication::processEvents();
  }
  TApp App;
  TMessageRecorder::Scope Rec;
  testing::TMaterialTestRoom Room;
  QMainWindow Main;
  QMdiArea* Area = new QMdiArea;
  TMaterialForm* Form = nullptr;
};

TEST_F(FromTable, AddAndEditOpenTheDialog) {
  TMaterialLibStringList& Lib = Form->Table().MaterialLibStringList;
  // Material 13 is removed so that the next number after 12 is free and can be proposed. The form
  // is then told of the change, which also makes 12 the current material that the add command
  // starts from.
  Lib.Delete(Lib.GetItemNumber(13));
  Form->MaterialLibraryChanged(12);
  ASSERT_EQ(Lib.GetMatLibNumber(Form->CurrentLibraryItem()), 12);

  Form->Action("AddMaterialAction")->trigger();
  QPointer<TDefineMaterialForm> D = Form->DefineMaterialDialog();
  ASSERT_TRUE(D);
  EXPECT_TRUE(D->isModal());
  EXPECT_EQ(D->windowTitle(), "Add a new material.");
  EXPECT_EQ(D->MatNumberAdvSpinEdit->value(), 13);
  EXPECT_EQ(D->MaterialDescriptionAdvEdit->text(), "New material #copy of material 12");
  // A second command brings the open dialog to the front.
  Form->Action("EditMaterialAction")->trigger();
  // While a dialog is open, the edit command must not create a second one; the dialog for adding
  // stays as it was.
  EXPECT_EQ(Form->DefineMaterialDialog(), D.data());
  Rec->Answers = {mrYes};
  D->close();
  QApplication::processEvents();
  EXPECT_FALSE(D);
  // The save signal reaches the form, which moves its selection to the new material.
  EXPECT_EQ(Lib.GetMatLibNumber(Form->CurrentLibraryItem()), 13);

  Form->SetCurrentLibraryItem(Lib.GetItemNumber(12));
  // The grid's signal is sent directly, which stands for a double click on the current row and
  // must open the dialog for editing.
  emit Form->LibraryGrid()->doubleClicked(Form->LibraryGrid()->currentIndex());
  D = Form->DefineMaterialDialog();
  ASSERT_TRUE(D);
  EXPECT_EQ(D->windowTitle(), "Edit an existing material.");
  EXPECT_FALSE(D->MatNumberAdvSpinEdit->isEnabled());
  Rec->Messages.clear();
  D->close();
  QApplication::processEvents();
  EXPECT_FALSE(D);
  EXPECT_TRUE(Rec->Texts().empty());

  // Item 1 is one of the special materials, so both commands answer with a message.
  Form->SetCurrentLibraryItem(1);
  Form->Action("EditMaterialAction")->trigger();
  Form->Action("AddMaterialAction")->trigger();
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{
                              "It is not allowed to edit material 0 - 2 which are special materials!",
                              "It is not allowed to insert materials infront of material 0 - 2 which are special "
                              "materials!"}));
}

}  // namespace
}  // namespace telvo
