// The wall-construction calculator window driven without a screen: the layer grid and its
// commands with their refusals, the edit frames, the chart axes and Nyquist markers, the
// pictures, the clipboard exports and the hand-over to a host. With TELVO_SHOTS set, a porous
// layer, an air gap and a perforated panel are saved there on the absorption and Nyquist pages.

#include "materials/walls/ui/MaterialCalculatorForm.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/tests/UiTestSupport.h"
#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "materials/walls/ui/CalculatorWidgets.h"
#include "materials/walls/ui/LayerEditFrames.h"

namespace telvo {
namespace {

// Header of a construction formula: infinite panel, backing 0, which is the rigid one; 1 would be
// air. It ends in the semicolon that separates sections, so the first layer is appended directly
// and further layers are joined with ";" by the tests.
constexpr char Head[] = "(IsInfinite,-1)(Backing,0);";
// Thickness is in metres, while the grid shows millimetres: 0.05 loads as "50".
constexpr char Porous[] = "(LayerType,ltPorous)(Name,Porous Layer)(Thickness,0.05)(AutoName,-1)";
// A layer that may not lie directly on the rigid backing, used to provoke the refusals.
constexpr char Membrane[] = "(LayerType,ltMembrane)(Thickness,0.002)";

// Gives each test a fresh window. The decimal separator and the calculation parameters outlive the
// window, so they are put back around every test.
class Calculator : public ::testing::Test {
 protected:
  // The application object must exist before the first widget. The separator is set here and not
  // just restored by the tests that change it, because a failed ASSERT leaves its test before the
  // restoring line.
  void SetUp() override {
    testing::EnsureApplication();
    SetDecimalSeparator('.');
    F = std::make_unique<TMaterialCalculatorForm>();
  }
  // The window goes first, so nothing of it is alive when the incidence angle it may have changed
  // is set back to 0.
  void TearDown() override {
    F.reset();
    ImpCalcParameters().SetIncidenceAngleDeg(0);
  }
  // Rows count from 1 with the backing as row 1, whereas the grid's own items count from 0;
  // columns count from 0 in both. A cell without an item reads as empty, so a comparison with ""
  // doesn't tell the two apart.
  QString Cell(int Row, int Col) const {
    const QTableWidgetItem* I = F->LayerListAdvStringGrid->item(Row - 1, Col);
    return I != nullptr ? I->text() : QString();
  }
  // Runs from the backing through all rows, so comparing the list also checks the number of rows.
  QStringList Column(int Col) const {
    QStringList L;
    for (int r = 1; r <= F->LayerListAdvStringGrid->rowCount(); ++r) L << Cell(r, Col);
    return L;
  }
  // Frames is indexed by layer type. The cast gives null when the frame of that type is of another
  // class than T, and the callers use the result unchecked.
  template <typename T>
  T* Frame(TLayerType Type) const {
    return dynamic_cast<T*>(F->Frames[Type]);
  }
  std::unique_ptr<TMaterialCalculatorForm> F;
  // Catches message boxes and supplies their answers from Answers. As a member it outlives
  // TearDown, so messages raised while the window is destroyed are caught too.
  TMessageRecorder::Scope Rec;
};

TEST_F(Calculator, NewWindowHasOnlyTheBackingAndTheGrid) {
  EXPECT_EQ(F->LayerListAdvStringGrid->rowCount(), 1);
  EXPECT_EQ(Column(0), QStringList{"0"});
  EXPECT_EQ(Cell(1, 1), "Backing");
  EXPECT_EQ(Cell(1, 2), "Rigid backing");
  EXPECT_EQ(Cell(1, 3), "");
  EXPECT_FALSE(F->ExportMaterialButton->isEnabled());
  EXPECT_FALSE(F->GraphSelectAdvComboBox->isEnabled());
  EXPECT_TRUE(F->Chart()->series().isEmpty());
  EXPECT_EQ(F->DisplayedGraphType, gtEmpty);
  EXPECT_EQ(F->TotalThicknessLabel->text(), "Total Thickness: 0.00 mm");
  const TImpCalcParameters& G = ImpCalcParameters();
  // The expected points fit a constant ratio of 117 steps per octave around 1000 Hz at index 526:
  // 526/117 octaves lower is 44.325 Hz, and the remaining 409/117 octaves higher is 11280.245 Hz.
  ASSERT_EQ(G.FrequencyVector.size(), 936u);
  EXPECT_NEAR(G.FrequencyVector.front(), 44.325, 5e-4);
  EXPECT_NEAR(G.FrequencyVector.back(), 11280.245, 5e-4);
  EXPECT_NEAR(G.FrequencyVector[526], 1000.0, 1e-9);
  // The whole-number limits enclose the vector: 11280.245 is rounded up to 11281 and 44.325 down
  // to 44.
  EXPECT_EQ(F->MaxFreqAdvSpinEdit->MaxValue(), 11281);
  EXPECT_EQ(F->MaxFreqAdvSpinEdit->MinValue(), 44);
  EXPECT_EQ(F->MaxFreq, 11281);
  // An empty construction has a formula, the empty one. A missing value is kept for constructions
  // that cannot be written as a formula.
  EXPECT_EQ(F->GetFormula(), std::optional<std::string>(""));
}

TEST_F(Calculator, AddLayerFillsRowTwoAndOffersTheTypesByRow) {
  F->AddLayer();
  ASSERT_EQ(F->LayerListAdvStringGrid->rowCount(), 2);
  EXPECT_EQ(Cell(2, 0), "1");
  EXPECT_EQ(Cell(2, 1), "Porous Layer");
  EXPECT_EQ(Cell(2, 2), "Porous Layer");
  EXPECT_EQ(Cell(2, 3), "100.00");
  // Three countings meet here: layer 0 is the grid's current row 1 and row 2 for SelectRow, Cell
  // and TypeItems. Layer i is therefore always SelectRow(i + 2).
  EXPECT_EQ(F->UserLayerIndex, 0);
  EXPECT_EQ(F->LayerListAdvStringGrid->currentRow(), 1);
  EXPECT_TRUE(F->ExportMaterialButton->isEnabled());
  EXPECT_EQ(F->TotalThicknessLabel->text(), "Total Thickness: 100.00 mm");
  // isHidden tells whether the frame itself was hidden. isVisible would be false here in any case,
  // since the window is never shown in this test.
  EXPECT_FALSE(F->Frames[ltPorous]->isHidden());
  EXPECT_EQ(F->LayerPropertiesGroupBox->title(), "Porous Layer Properties");
  EXPECT_EQ(F->DisplayedGraphType, gtRandAbsCoeff);

  // The types on offer depend on the row and on the backing. Row 2 rests on the rigid backing and
  // lacks the membrane; row 3 has it as fifth entry, and so does row 2 once the backing is air.
  EXPECT_EQ(F->TypeItems(1), (QStringList{"Rigid backing", "Air"}));
  EXPECT_EQ(F->TypeItems(2), (QStringList{"Fluid Layer", "Porous Layer", "Perforated Plate", "Rectangle Slot Plate"}));
  EXPECT_EQ(F->TypeItems(3).size(), 5);
  EXPECT_EQ(F->TypeItems(3).last(), "Membrane");
  F->ChangeBacking("Air");
  EXPECT_EQ(F->TypeItems(2).size(), 5);
}

// Covers the ways in which a membrane could end up directly on the rigid backing. A refused
// command must give exactly one message and leave both the construction and the grid as they were.
TEST_F(Calculator, RefusesLumpedLayersOnTheRigidBacking) {
  struct TCase {
    const char* Formula;
    int Select;  // layer index
    std::function<void(TMaterialCalculatorForm&)> Do;
    const char* Message;
  };
  const std::string Air = "(IsInfinite,-1)(Backing,1);";
  // Porous layer 0 and membrane layer 1: a legal order that one step can make illegal.
  const std::string Rigid = std::string(Head) + Porous + ";" + Membrane;
  // Retyping layer 0 or moving layer 1 up puts the selected layer itself first, so the message
  // speaks of this layer type. Deleting layer 0 or moving it down brings the other one first, so
  // the message speaks of the second layer.
  const std::vector<TCase> Cases = {
      {nullptr, 0, [](TMaterialCalculatorForm& W) { W.ChangeLayerType(0, "Membrane"); },
       "This layer type cannot be placed first in the construction"},
      {nullptr, 1, [](TMaterialCalculatorForm& W) { W.MoveUpLayer(); },
       "This layer type cannot be placed first in the construction"},
      {nullptr, 0, [](TMaterialCalculatorForm& W) { W.DeleteLayer(); },
       "The second layer cannot be first in the construction"},
      {nullptr, 0, [](TMaterialCalculatorForm& W) { W.MoveDownLayer(); },
       "The second layer cannot be first in the construction"},
  };
  for (const TCase& C : Cases) {
    // Loaded anew for each case, so a command that wrongly went through cannot spoil the next one.
    F->LoadFromFormula(Rigid);
    ASSERT_EQ(F->GetNumberOfLayers(), 2);
    // Taken from the window and not from the loaded text, since the window may write the same
    // construction in another way.
    const std::string Before = *F->GetFormula();
    F->SelectRow(C.Select + 2);
    Rec->Messages.clear();
    C.Do(*F);
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{C.Message}) << C.Message;
    EXPECT_EQ(*F->GetFormula(), Before);
    EXPECT_EQ(Column(0), (QStringList{"0", "1", "2"}));
    // The grid must also show the old type again after a refused retyping, not the rejected
    // choice.
    EXPECT_EQ(Cell(2, 2), "Porous Layer");
  }
  // The backing cannot turn rigid under a membrane.
  F->LoadFromFormula(Air + Membrane);
  // On air the membrane may be first, so this load is accepted; the list is cleared so that it
  // holds just what the change of backing reports.
  Rec->Messages.clear();
  F->ChangeBacking("Rigid backing");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"The backing cannot be rigid with the current first layer"});
  // Both the cell and the model are checked, as the refusal has to undo the choice in the grid as
  // well.
  EXPECT_EQ(Cell(1, 2), "Air");
  EXPECT_EQ(F->Construction().Backing(), bAir);
  // With a porous second layer deleting the first succeeds and renumbers.
  F->LoadFromFormula(std::string(Head) + Porous + ";" + Porous + ";" + Membrane);
  // Row 2 is layer 0. Once it is gone, the other porous layer takes its place under the membrane,
  // which is allowed.
  F->SelectRow(2);
  Rec->Messages.clear();
  F->DeleteLayer();
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(Column(0), (QStringList{"0", "1", "2"}));
}

// Follows two separate indices through insertions and deletions: UserLayerIndex, the layer
// selected in the grid, and DisplayedLayerIndex, the layer whose properties are plotted.
TEST_F(Calculator, DuplicateAndDeleteKeepNumbersAndSelection) {
  for (int i = 0; i < 4; ++i) F->AddLayer();
  F->SelectRow(3);  // layer 2
  F->DuplicateLayer();
  EXPECT_EQ(Column(0), (QStringList{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(F->GetNumberOfLayers(), 5);
  // Row 3 was layer index 1; after duplicating, the selection is one further, at index 2.
  EXPECT_EQ(F->UserLayerIndex, 2);
  EXPECT_EQ(F->LayerDisplayAdvComboBox->count(), 5);
  // Deleting the last layer selects the new last one, never beyond.
  F->SelectRow(6);
  // Row 6 is index 4, the last of five. Index 4 no longer exists afterwards, so the selection
  // drops to 3.
  F->DeleteLayer();
  EXPECT_EQ(F->GetNumberOfLayers(), 4);
  EXPECT_EQ(F->UserLayerIndex, 3);
  EXPECT_TRUE(F->DeleteButton->isEnabled());
  // The last layer has nothing after it to change places with, though it can still be deleted.
  EXPECT_FALSE(F->MoveDownLayerButton->isEnabled());
  // Deleting a middle one selects the layer that took its place.
  F->SelectRow(3);
  F->DeleteLayer();
  // Row 3 is index 1; the following layer moves into that index, so the number stays while the
  // layer is another.
  EXPECT_EQ(F->UserLayerIndex, 1);
  EXPECT_EQ(Column(0), (QStringList{"0", "1", "2", "3"}));
  // The layer graph keeps its layer when one below it goes.
  F->GraphSelectAdvComboBox->setCurrentText("Layer Properties");
  F->LayerDisplayAdvComboBox->setCurrentIndex(2);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself.
  emit F->LayerDisplayAdvComboBox->activated(2);
  ASSERT_EQ(F->DisplayedLayerIndex, 2);
  // Row 2 is layer 0, which lies before the plotted layer 2. The plotted index must fall to 1 to
  // keep meaning the same layer, and the combo box has to follow.
  F->SelectRow(2);
  F->DeleteLayer();
  EXPECT_EQ(F->DisplayedLayerIndex, 1);
  EXPECT_EQ(F->LayerDisplayAdvComboBox->currentIndex(), 1);
  while (F->GetNumberOfLayers() > 0) F->DeleteLayer();
  // -1 stands for no selected layer.
  EXPECT_EQ(F->UserLayerIndex, -1);
  EXPECT_FALSE(F->ExportMaterialButton->isEnabled());
  EXPECT_FALSE(F->DeleteButton->isEnabled());
}

TEST_F(Calculator, MovesKeepTheLayerSelected) {
  // Names given in the formula make the order readable from column 1. The medium layer "c" is
  // last, at the front of the construction.
  F->LoadFromFormula(std::string(Head) + "(LayerType,ltPorous)(Name,a)(Thickness,0.01);(LayerType,ltPorous)(Name,b)"
                                         "(Thickness,0.02);(LayerType,ltMedium)(Name,c)(Thickness,0.03)");
  F->SelectRow(4);
  F->MoveUpLayer();
  EXPECT_EQ(Column(1), (QStringList{"Backing", "a", "c", "b"}));
  EXPECT_EQ(Column(0), (QStringList{"0", "1", "2", "3"}));
  // The selection travels with "c" from index 2 to 1, which is why the MoveDownLayer further on
  // needs no new SelectRow and brings the same layer back.
  EXPECT_EQ(F->UserLayerIndex, 1);
  EXPECT_EQ(F->Construction().Layer(1).Name(), "c");
  EXPECT_EQ(F->LayerDisplayAdvComboBox->itemText(1), "c");
  // The warning concerns the last layer only: with "c" between the porous layers it is empty, and
  // it returns when "c" is last again.
  EXPECT_EQ(F->AirLayerWarningLabel->text(), "");
  F->MoveDownLayer();
  EXPECT_EQ(Column(1), (QStringList{"Backing", "a", "b", "c"}));
  EXPECT_EQ(F->UserLayerIndex, 2);
  EXPECT_EQ(F->AirLayerWarningLabel->text(), "Warning! Air layer in the front!");
  EXPECT_FALSE(F->MoveDownLayerButton->isEnabled());
}

TEST_F(Calculator, ThicknessCellTakesMillimetres) {
  F->AddLayer();
  F->AddLayer();
  const std::string Before = *F->GetFormula();
  // Empty, blank or non-numeric input changes nothing, and the cell shows the old thickness again.
  for (const char* Bad : {"", "  ", "abc"}) {
    F->ChangeLayerThickness(1, Bad);
    EXPECT_EQ(*F->GetFormula(), Before) << Bad;
    EXPECT_EQ(Cell(3, 3), "100.00");
  }
  // 25 mm is stored as 0.025 m; with the untouched 100 mm of layer 0 the total is 125.
  F->ChangeLayerThickness(1, "25");
  EXPECT_DOUBLE_EQ(F->Construction().Layer(1).Thickness(), 0.025);
  EXPECT_EQ(F->TotalThicknessLabel->text(), "Total Thickness: 125.00 mm");
  // The separator governs reading and writing alike: "12,5" becomes 0.0125 m, and the total is
  // shown as 112,50.
  SetDecimalSeparator(',');
  F->ChangeLayerThickness(1, "12,5");
  EXPECT_DOUBLE_EQ(F->Construction().Layer(1).Thickness(), 0.0125);
  EXPECT_EQ(F->TotalThicknessLabel->text(), "Total Thickness: 112,50 mm");
  SetDecimalSeparator('.');
}

// Transfer asks for confirmation only if the panel is finite and its area is below 10 m^2;
// answering no sends no signal.
TEST_F(Calculator, TransferAsksForSmallFinitePanels) {
  F->AddLayer();
  QSignalSpy Spy(F.get(), &TMaterialCalculatorForm::TransferCalculatedMaterial);
  struct TCase {
    bool Finite;
    double Length, Width;
    bool Asks;
  };
  // 3 x 3 = 9 m^2 asks. 2 x 5 = 10 m^2 does not, so the limit itself is large enough. An infinite
  // panel does not ask whatever the fields hold.
  for (const TCase& C : {TCase{true, 3, 3, true}, TCase{true, 2, 5, false}, TCase{false, 1, 1, false}}) {
    // click() acts like the user and toggles, hence the test of the present state first.
    if (F->FinitePanelCheckBox->isChecked() != C.Finite) F->FinitePanelCheckBox->click();
    F->LengthAdvSpinEdit->SetValue(C.Length);
    F->WidthAdvSpinEdit->SetValue(C.Width);
    Rec->Messages.clear();
    // Set anew in each round, so an answer that was not asked for does not carry over.
    Rec->Answers = {mrNo};
    Spy.clear();
    F->ExportMaterialButton->click();
    if (C.Asks) {
      EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Sample area smaller than 10 m^2! Continue?"});
      EXPECT_EQ(Spy.count(), 0);
    } else {
      EXPECT_TRUE(Rec->Texts().empty()) << C.Length << " x " << C.Width;
      EXPECT_EQ(Spy.count(), 1);
    }
  }
  // The last round left an infinite panel, which has no area to show. Its 1 x 1 was still stored
  // in the disabled fields, as the label proves once the panel is finite again.
  EXPECT_EQ(F->PanelAreaLabel->text(), "");
  F->FinitePanelCheckBox->click();
  EXPECT_EQ(F->PanelAreaLabel->text(), "Area: 1.0 m^2");
}

// The panel size fields show their values also while the panel is infinite: silver and disabled,
// with text that stands out from the silver, and with their step buttons.
TEST_F(Calculator, PanelSizeFieldsShowTheirValuesWhileDisabled) {
  F->resize(1250, 720);
  F->show();
  QApplication::processEvents();
  // Counts pixels darker than grey 110; the silver ground, 0xC0 = 192, is not counted. Only the
  // left third without its first two columns is looked at, so a left border or anything drawn at
  // the right end cannot pass for text.
  const auto DarkPixels = [](TQzrSpinEdit* S) {
    const QImage Picture = S->grab().toImage();
    int Dark = 0;
    for (int y = 0; y < Picture.height(); ++y)
      for (int x = 2; x < Picture.width() / 3; ++x) Dark += qGray(Picture.pixel(x, y)) < 110 ? 1 : 0;
    return Dark;
  };
  // Infinite, finite and infinite again: the silver look has to come back after switching, not
  // just be there at the start.
  for (const bool Finite : {false, true, false}) {
    SCOPED_TRACE(Finite);
    if (F->FinitePanelCheckBox->isChecked() != Finite) F->FinitePanelCheckBox->click();
    for (TQzrSpinEdit* S : {F->LengthAdvSpinEdit, F->WidthAdvSpinEdit}) {
      EXPECT_EQ(S->isEnabled(), Finite);
      if (!Finite) {
        EXPECT_EQ(S->palette().color(QPalette::Disabled, QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
      }
      EXPECT_GT(DarkPixels(S), 10) << "no readable text";
    }
    EXPECT_EQ(F->LengthAdvSpinEdit->text(), "4.00");
    EXPECT_EQ(F->WidthAdvSpinEdit->text(), "3.00");
  }
  // Loading a formula is the second way to switch the fields, without a click on the check box,
  // and must enable and colour them in the same way.
  F->LoadFromFormula("(IsInfinite,0)(PanelLength,1.2)(PanelWidth,0.6)(Backing,0);" + std::string(Porous));
  EXPECT_TRUE(F->LengthAdvSpinEdit->isEnabled());
  EXPECT_EQ(F->LengthAdvSpinEdit->text(), "1.20");
  F->LoadFromFormula(std::string(Head) + Porous);
  EXPECT_FALSE(F->LengthAdvSpinEdit->isEnabled());
  EXPECT_EQ(F->LengthAdvSpinEdit->palette().color(QPalette::Disabled, QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_GT(DarkPixels(F->LengthAdvSpinEdit), 10);
}

TEST_F(Calculator, AFormulaThatCannotBeWrittenIsNotTransferred) {
  F->AddLayer();
  // Brackets enclose the fields of a formula and the semicolon separates its layers, so such a
  // name would break the text. The rename itself goes through; writing the formula is what fails.
  F->ChangeLayerName(0, "bad;name");
  QSignalSpy Spy(F.get(), &TMaterialCalculatorForm::TransferCalculatedMaterial);
  F->TransferMaterial();
  EXPECT_EQ(Spy.count(), 0);
  // Compared before GetFormula is called below, so the single message belongs to the transfer and
  // not to that further call.
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Layer names should not contain the characters ();"});
  EXPECT_FALSE(F->GetFormula().has_value());
}

TEST_F(Calculator, LoadsFormulasAndClearsOnInvalidOnes) {
  F->LoadFromFormula("(IsInfinite,0)(PanelLength,1.2)(PanelWidth,0.6)(Backing,1);" + std::string(Porous) + ";" + Membrane);
  EXPECT_EQ(F->GetNumberOfLayers(), 2);
  EXPECT_TRUE(F->FinitePanelCheckBox->isChecked());
  EXPECT_DOUBLE_EQ(F->LengthAdvSpinEdit->Value(), 1.2);
  EXPECT_DOUBLE_EQ(F->WidthAdvSpinEdit->Value(), 0.6);
  EXPECT_EQ(Cell(1, 2), "Air");
  EXPECT_EQ(Cell(2, 3), "50");
  EXPECT_EQ(Cell(3, 2), "Simple Membrane");
  // After loading, the last layer is selected, here index 1 of two. Other tests rely on this and
  // use its frame without calling SelectRow.
  EXPECT_EQ(F->UserLayerIndex, 1);
  EXPECT_EQ(F->GraphSelectAdvComboBox->currentText(), "Random Absorption Coefficient");
  EXPECT_TRUE(F->ExportMaterialButton->isEnabled());
  EXPECT_TRUE(Rec->Texts().empty());

  // An unknown layer type discards the whole construction. The two layers loaded before are gone
  // too, so a failed load does not fall back to the former state.
  F->LoadFromFormula(std::string(Head) + "(LayerType,ltNothing)");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Invalid Formula!"});
  EXPECT_EQ(F->GetNumberOfLayers(), 0);
  EXPECT_EQ(F->LayerListAdvStringGrid->rowCount(), 1);
  EXPECT_FALSE(F->ExportMaterialButton->isEnabled());
  EXPECT_EQ(F->GetFormula(), std::optional<std::string>(""));
}

// A layer's name follows its type until the user types one; from then on neither a new type nor an
// edit in the frame may replace it.
TEST_F(Calculator, AutomaticNamesFollowTheTypeUntilTyped) {
  F->AddLayer();
  F->ChangeLayerType(0, "Fluid Layer");
  EXPECT_EQ(Cell(2, 1), "Fluid Layer");
  EXPECT_EQ(F->Construction().Layer(0).Name(), "Fluid Layer");
  EXPECT_EQ(F->LayerDisplayAdvComboBox->itemText(0), "Fluid Layer");
  // An air layer carries the exact values of air, whatever the frame shows rounded.
  const auto& Air = dynamic_cast<const TMediumLayer&>(F->Construction().Layer(0));
  // Compared exactly on purpose: a value read back from a rounded field would fail here if the
  // constant has more digits than the field shows.
  EXPECT_EQ(Air.Density(), Rho0);
  EXPECT_EQ(Air.SpeedOfSound(), ImpCalcParameters().AirSoundSpeed);
  EXPECT_EQ(F->AirLayerWarningLabel->text(), "Warning! Air layer in the front!");

  F->ChangeLayerName(0, "Gap");
  // The layer becomes an object of another class, so the reference Air must not be used after
  // this; the checks below fetch the layer again.
  F->ChangeLayerType(0, "Porous Layer");
  EXPECT_EQ(Cell(2, 1), "Gap");
  EXPECT_EQ(F->Construction().Layer(0).Name(), "Gap");
  // An edit in the frame of the selected layer reaches the construction, and the typed name has to
  // survive it.
  Frame<TPorousLayerFrame>(ltPorous)->FlowResistivityAdvSpinEdit->SetValue(20000);
  EXPECT_EQ(F->Construction().Layer(0).Name(), "Gap");
  EXPECT_EQ(dynamic_cast<const TPorousLayer&>(F->Construction().Layer(0)).Resistivity(), 20000);
  EXPECT_EQ(F->AirLayerWarningLabel->text(), "");
}

// A frame that reported its own filling as an edit could write the displayed, rounded values back
// over the exact ones of the layer.
TEST_F(Calculator, LoadingALayerIntoItsFrameNeverNotifies) {
  F->LoadFromFormula(std::string(Head) + "(LayerType,ltRectangleSlotPlate)(Thickness,0.01);(LayerType,ltMedium)"
                                         "(MediumType,1)(Thickness,0.02);(LayerType,ltStiffMembrane)(Thickness,0.01)");
  for (int i = 0; i < 3; ++i) {
    // One frame serves all layers of its type; three different types are loaded so that three
    // different frames are watched. The spy is attached before the row is selected, as the signal
    // would come during the selection.
    TLayerEditFrame* Fr = F->Frames[F->Construction().Layer(i).LayerType()];
    QSignalSpy Spy(Fr, &TLayerEditFrame::LayerFrameChanged);
    F->SelectRow(i + 2);
    EXPECT_EQ(Spy.count(), 0) << i;
    EXPECT_FALSE(Fr->isHidden());
  }
  auto* M = Frame<TMediumLayerFrame>(ltMedium);
  F->SelectRow(3);
  EXPECT_EQ(M->MediumTypeAdvComboBox->currentText(), "Water");
  // MediumType 1 is water, whose density is given by the type and therefore locked.
  EXPECT_EQ(M->DensityAdvSpinEdit->Value(), 997);
  EXPECT_FALSE(M->DensityAdvSpinEdit->isEnabled());
}

// Works on the frames directly, without any layer in the construction. Each one computes its label
// from its own fields and sends LayerFrameChanged only for values a layer can take.
TEST_F(Calculator, FramesShowTheirDerivedValuesAndHoldBackInvalidOnes) {
  auto* Slot = Frame<TSlottedPlateFrame>(ltLongSlotPlate);
  QSignalSpy SlotSpy(Slot, &TLayerEditFrame::LayerFrameChanged);
  // Width over distance: 1 / 10 = 0.10.
  Slot->SlitWidthInMMAdvSpinEdit->SetValue(1);
  Slot->SlitDistanceInMMAdvSpinEdit->SetValue(10);
  EXPECT_EQ(Slot->PerforationLabel->text(), "Perforation ratio: 0.10");
  // Emptied so that the next count covers the invalid width alone.
  SlotSpy.clear();
  // 10 / 10 = 1 would leave no plate between the slits: the label says so and nothing is sent on.
  Slot->SlitWidthInMMAdvSpinEdit->SetValue(10);
  EXPECT_EQ(Slot->PerforationLabel->text(), "Invalid perforation ratio!");
  EXPECT_EQ(SlotSpy.count(), 0);
  // 1.57 / 10 = 0.157 is shown as 0.20, as rounding to one significant digit gives; two plain
  // decimals would read 0.16. Being valid again, the value is also sent on.
  Slot->SlitWidthInMMAdvSpinEdit->SetValue(1.57);
  EXPECT_EQ(Slot->PerforationLabel->text(), "Perforation ratio: 0.20");
  EXPECT_GT(SlotSpy.count(), 0);

  auto* Rect = Frame<TRectangleSlotFrame>(ltRectangleSlotPlate);
  // This frame prevents the invalid case instead of reporting it: the field cuts 50 down to its
  // upper limit of 9.9999.
  Rect->SlitWidthInMMAdvSpinEdit->SetValue(50);
  EXPECT_NEAR(Rect->SlitWidthInMMAdvSpinEdit->Value(), 9.9999, 1e-9);
  EXPECT_EQ(Rect->PerforationRatioLabel->text(), "Perforation ratio: \n0.10");

  auto* Plate = Frame<TPerforatedPlateFrame>(ltPerforatedPlate);
  Plate->HoleDistanceXInMMAdvSpinEdit->SetValue(20);
  Plate->HoleDistanceYInMMAdvSpinEdit->SetValue(20);
  // A hole of 5 mm has 19.63 mm^2 and its cell 20 x 20 = 400 mm^2, which makes 0.049, shown as
  // 0.05.
  Plate->HoleDiameterInMMAdvSpinEdit->SetValue(5);
  EXPECT_EQ(Plate->PerforationRatioLabel->text(), "Perforation ratio: 0.05");

  auto* M = Frame<TMediumLayerFrame>(ltMedium);
  EXPECT_EQ(M->DensityAdvSpinEdit->Value(), 1.2);
  EXPECT_EQ(M->SpeedOfSoundAdvSpinEdit->Value(), 343);
  M->MediumTypeAdvComboBox->setCurrentIndex(1);
  // Sent by hand, since setCurrentIndex alone does not emit activated.
  emit M->MediumTypeAdvComboBox->activated(1);
  EXPECT_EQ(M->DensityAdvSpinEdit->Value(), 997);
  EXPECT_EQ(M->SpeedOfSoundAdvSpinEdit->Value(), 1480);
  EXPECT_FALSE(M->DensityAdvSpinEdit->isEnabled());
  M->MediumTypeAdvComboBox->setCurrentIndex(2);
  // Entry 2 unlocks both fields and starts from the values last shown, here those of water,
  // instead of resetting them.
  emit M->MediumTypeAdvComboBox->activated(2);
  EXPECT_EQ(M->DensityAdvSpinEdit->Value(), 997);
  EXPECT_TRUE(M->DensityAdvSpinEdit->isEnabled());
  EXPECT_TRUE(M->SpeedOfSoundAdvSpinEdit->isEnabled());

  auto* Stiff = Frame<TPlateEditFrame>(ltStiffMembrane);
  // The thickness is in metres and comes from outside the frame. 10.0 kg/m^2 at 0.01 m corresponds
  // to a density of 1000 kg/m^3.
  Stiff->UpdateLayerThickness(0.01);
  EXPECT_EQ(Stiff->MassPerUnitAreaLabel->text(), "Mass per unit area: \n10.0 kg.m^-2");
  EXPECT_EQ(Stiff->CriticalFrequencyLabel->text(), "Critical frequency: \n6.20 kHz");

  auto* JB = Frame<TRatioPerforatedFrame>(ltPerforatedPlateJB);
  // The upper limit itself is still accepted without a warning.
  JB->PerforationAdvSpinEdit->SetValue(0.785);
  EXPECT_EQ(JB->WarningLabel->text(), "");
  EXPECT_EQ(JB->PerforationAdvSpinEdit->MaxValue(), 0.785);
}

// Numbers typed into the fields of the shown layer, over the whole text as after Tab or a
// selection of all, or into an emptied field: the layer takes the typed value at once, Enter or
// Tab keep it.
TEST_F(Calculator, TypedNumbersReachTheLayerAsTyped) {
  F->resize(1200, 800);
  F->show();
  F->activateWindow();
  // Key events follow the keyboard focus, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));
  struct TCase {
    const char* Layer;
    const char* Field;
    const char* Keys;
    double Value;  // in the layer, SI units
    // The field's text after Enter or Tab, which may differ from the keys typed.
    const char* Text;
    std::function<double(const TLayer&)> Get;
  };
  // The casts are to references, so a layer of the wrong class throws instead of yielding a
  // number.
  const auto Resistivity = [](const TLayer& L) { return dynamic_cast<const TPorousLayer&>(L).Resistivity(); };
  const auto Young = [](const TLayer& L) { return dynamic_cast<const TAdvancedMembrane&>(L).YoungModulus(); };
  const auto Loss = [](const TLayer& L) { return dynamic_cast<const TAdvancedMembrane&>(L).InternalLossFactor(); };
  // The fields take GPa and the layer Pa: 2.5 becomes 2.5e9. On leaving, the text is tidied: "210"
  // turns into "210.0" and ".025" into "0.025".
  const TCase Cases[] = {
      {Porous, "FlowResistivityAdvSpinEdit", "10000", 10000, "10000", Resistivity},
      {Porous, "FlowResistivityAdvSpinEdit", "25000", 25000, "25000", Resistivity},
      {"(LayerType,ltAdvancedMembrane)(Thickness,0.01)", "YoungModulusInGPaAdvSpinEdit", "2.5", 2.5e9, "2.5", Young},
      {"(LayerType,ltAdvancedMembrane)(Thickness,0.01)", "YoungModulusInGPaAdvSpinEdit", "210", 210e9, "210.0",
       Young},
      {"(LayerType,ltAdvancedMembrane)(Thickness,0.01)", "InternalLossFactorAdvSpinEdit", ".025", 0.025, "0.025",
       Loss},
  };
  for (const bool ByTab : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Field) + " " + C.Keys + (ByTab ? " then Tab" : " then Enter"));
      // A fresh layer each time, so the value left by the previous case cannot satisfy this one.
      F->LoadFromFormula(std::string(Head) + C.Layer);
      F->SelectRow(2);
      auto* Spin = F->findChild<TQzrSpinEdit*>(QString::fromLatin1(C.Field));
      ASSERT_NE(Spin, nullptr);
      // Frames of different types may hold fields of the same object name; the visible one belongs
      // to the shown layer.
      QList<TQzrSpinEdit*> All = F->findChildren<TQzrSpinEdit*>(QString::fromLatin1(C.Field));
      for (TQzrSpinEdit* S : All)
        if (S->isVisible()) Spin = S;
      ASSERT_TRUE(Spin->isVisible());
      Spin->setFocus();
      Spin->selectAll();
      // Typed over the selection, or into the box emptied first.
      if (ByTab) QTest::keyClick(Spin, Qt::Key_Backspace);
      // Each key goes where the keyboard's focus is, as the user's would.
      for (const QChar K : QString::fromLatin1(C.Keys)) {
        // If the update after one digit moved the focus away, the remaining keys would go
        // elsewhere and "10000" would arrive as 1.
        ASSERT_EQ(QApplication::focusWidget(), Spin);
        QTest::keyClicks(QApplication::focusWidget(), QString(K));
      }
      // Checked before Enter or Tab: the value must already be in the layer while typing.
      EXPECT_DOUBLE_EQ(C.Get(F->Construction().Layer(0)), C.Value) << Spin->text().toStdString();
      QTest::keyClick(Spin, ByTab ? Qt::Key_Tab : Qt::Key_Return);
      EXPECT_EQ(Spin->text().toStdString(), C.Text);
      // Checked again, as tidying the text must not alter the stored value.
      EXPECT_DOUBLE_EQ(C.Get(F->Construction().Layer(0)), C.Value);
    }
}

// Ticking the box shows the field and gives the layer a resistance of 1000 at once; clearing it
// hides the field and sets the layer to 0. The perforated layer is the last one and so already
// selected after loading.
TEST_F(Calculator, FabricFollowsItsCheckBox) {
  F->LoadFromFormula(std::string(Head) + Porous + ";(LayerType,ltSimplePerforated)(Thickness,0.01)");
  auto* S = Frame<TRatioPerforatedFrame>(ltSimplePerforated);
  EXPECT_TRUE(S->FabricResistanceAdvSpinEdit->isHidden());
  S->AddFabricCheckBox->click();
  EXPECT_FALSE(S->FabricResistanceAdvSpinEdit->isHidden());
  EXPECT_EQ(dynamic_cast<const TSimplePerforatedPlate&>(F->Construction().Layer(1)).FabricResistance(), 1000);
  S->AddFabricCheckBox->click();
  EXPECT_TRUE(S->FabricResistanceAdvSpinEdit->isHidden());
  EXPECT_EQ(dynamic_cast<const TSimplePerforatedPlate&>(F->Construction().Layer(1)).FabricResistance(), 0);
}

TEST_F(Calculator, ChartAxes) {
  F->AddLayer();
  F->show();
  QApplication::processEvents();
  // Logarithmic: 50 .. 10000 Hz with the eight octave labels; linear 0 .. 10000 by 1000.
  auto* Log = qobject_cast<QCategoryAxis*>(F->BottomAxis());
  ASSERT_NE(Log, nullptr);
  EXPECT_NEAR(std::pow(10, Log->min()), 50, 1e-9);
  EXPECT_NEAR(std::pow(10, Log->max()), 10000, 1e-9);
  EXPECT_EQ(Log->categoriesLabels(), (QStringList{"63", "125", "250", "500", "1000", "2000", "4000", "8000"}));
  auto* Left = qobject_cast<QValueAxis*>(F->LeftAxis());
  ASSERT_NE(Left, nullptr);
  // A little room beyond 0 and 1 keeps curves at these values off the edge.
  EXPECT_LE(Left->min(), -0.01);
  EXPECT_GE(Left->max(), 1.1);
  // The random-incidence thirds start switched off, their legend entry kept.
  const auto Series = F->Chart()->series();
  ASSERT_EQ(Series.size(), 3);
  EXPECT_FALSE(Series[2]->isVisible());
  // Qt hides the legend entry together with its series, so it has to be shown again on purpose;
  // otherwise there would be nothing to click to switch the thirds on.
  EXPECT_TRUE(F->Chart()->legend()->markers(Series[2]).first()->isVisible());
  // Each entry is its series' check box: the thirds' box is empty, the others ticked.
  EXPECT_TRUE(F->Chart()->legend()->markers(Series[2]).first()->label().startsWith(QChar(0x2610)));
  EXPECT_TRUE(F->Chart()->legend()->markers(Series[0]).first()->label().startsWith(QChar(0x2611)));
  // Changing the scale swaps the axis for one of another class. Log must not be used from here on,
  // and the axes are fetched again after every switch.
  F->LogScaleCheckBox->setChecked(false);
  auto* Lin = qobject_cast<QValueAxis*>(F->BottomAxis());
  ASSERT_NE(Lin, nullptr);
  EXPECT_EQ(Lin->min(), 0);
  EXPECT_EQ(Lin->max(), 10000);
  EXPECT_EQ(Lin->tickInterval(), 1000);
  F->LogScaleCheckBox->setChecked(true);

  // Reflection factor: the phase on the right axis, switched off at first.
  F->GraphSelectAdvComboBox->setCurrentText("Reflection Factor");
  auto* Right = qobject_cast<QValueAxis*>(F->RightAxis());
  ASSERT_NE(Right, nullptr);
  EXPECT_EQ(Right->min(), -180);
  EXPECT_EQ(Right->max(), 180);
  EXPECT_EQ(Right->tickInterval(), 20);
  EXPECT_FALSE(F->Chart()->series()[1]->isVisible());

  // Nyquist plots of the impedances.
  F->GraphSelectAdvComboBox->setCurrentText("Surface Impedance");
  // The Nyquist plots obey the same check box: it is cleared first for the linear axes and ticked
  // further down for the logarithmic ones.
  F->LogScaleCheckBox->setChecked(false);
  F->NyquistGraphCheckBox->setChecked(true);
  EXPECT_FALSE(F->MaxFreqAdvSpinEdit->isHidden());
  auto* Re = qobject_cast<QValueAxis*>(F->BottomAxis());
  auto* Im = qobject_cast<QValueAxis*>(F->LeftAxis());
  ASSERT_TRUE(Re != nullptr && Im != nullptr);
  EXPECT_EQ(std::pair(Re->min(), Re->max()), std::pair(0.0, 100.0));
  EXPECT_EQ(std::pair(Im->min(), Im->max()), std::pair(-15.0, 15.0));
  F->GraphSelectAdvComboBox->setCurrentText("Radiation Impedance");
  Im = qobject_cast<QValueAxis*>(F->LeftAxis());
  ASSERT_NE(Im, nullptr);
  EXPECT_EQ(std::pair(Im->min(), Im->max()), std::pair(0.0, 10.0));
  F->LogScaleCheckBox->setChecked(true);
  auto* LogRe = qobject_cast<QLogValueAxis*>(F->BottomAxis());
  auto* LogIm = qobject_cast<QLogValueAxis*>(F->LeftAxis());
  ASSERT_TRUE(LogRe != nullptr && LogIm != nullptr);
  // A logarithmic axis cannot start at 0, so the lower limits become 0.1 and 0.001 while the upper
  // ones stay at 100 and 10.
  EXPECT_EQ(std::pair(LogRe->min(), LogRe->max()), std::pair(0.1, 100.0));
  EXPECT_EQ(std::pair(LogIm->min(), LogIm->max()), std::pair(0.001, 10.0));
}

TEST_F(Calculator, NyquistMarkersStopAtTheMaximumFrequency) {
  F->LoadFromFormula(std::string(Head) + Porous + ";(LayerType,ltSimplePerforated)(Thickness,0.01)");
  F->resize(1200, 700);
  F->show();
  F->GraphSelectAdvComboBox->setCurrentText("Reflection Factor");
  F->NyquistGraphCheckBox->setChecked(true);
  QApplication::processEvents();
  // Reads the markers afresh on each call; a Band is an index into OctaveNominalFrequencies.
  auto Bands = [&] {
    std::vector<int> B;
    for (const TNyquistMarker& M : F->NyquistMarkers()) B.push_back(M.Band);
    return B;
  };
  EXPECT_FALSE(Bands().empty());
  F->MaxFreqAdvSpinEdit->SetValue(1000);
  // Lets a pending redraw run before the markers are read.
  QApplication::processEvents();
  EXPECT_EQ(F->MaxFreq, 1000);
  const std::vector<int> Low = Bands();
  // Without this the loop below would also pass with no markers at all.
  ASSERT_FALSE(Low.empty());
  for (int b : Low) EXPECT_LE(OctaveNominalFrequencies[b], 1000);
  F->NyquistGraphCheckBox->setChecked(false);
  EXPECT_TRUE(F->NyquistMarkers().empty());
}

TEST_F(Calculator, ClipboardExports) {
  F->AddLayer();
  F->GraphSelectAdvComboBox->setCurrentText("Absorption Coefficient");
  F->Exportvalues();
  QString Text = QApplication::clipboard()->text();
  // No closing line break, so the split gives exactly one entry per line.
  EXPECT_FALSE(Text.endsWith('\n'));
  QStringList Lines = Text.split('\n');
  ASSERT_EQ(Lines.size(), 937);
  EXPECT_EQ(Lines[0], "Frequency\tAbsorption Coefficient");
  EXPECT_TRUE(Lines[527].startsWith("1000.00\t")) << Lines[527].toStdString();
  F->Exportthirdoctavevalues();
  Lines = QApplication::clipboard()->text().split('\n');
  // One heading and the 24 third-octave bands from 50 to 10000 Hz.
  ASSERT_EQ(Lines.size(), 25);
  EXPECT_TRUE(Lines[1].startsWith("50.00\t"));
  EXPECT_TRUE(Lines[24].startsWith("10000.00\t"));
  SetDecimalSeparator(',');
  F->GraphSelectAdvComboBox->setCurrentText("Surface Impedance");
  F->Exportthirdoctavevalues();
  Lines = QApplication::clipboard()->text().split('\n');
  // A complex quantity needs two heading lines, its title and the column names, before the 24
  // bands.
  ASSERT_EQ(Lines.size(), 26);
  EXPECT_EQ(Lines[0], "Surface Impedance");
  EXPECT_EQ(Lines[1], "Frequency\tRe\tIm");
  EXPECT_EQ(Lines[2].split('\t').size(), 3);
  EXPECT_TRUE(Lines[2].startsWith("50,00\t"));
  SetDecimalSeparator('.');
}

TEST_F(Calculator, CrossSectionFitsAndSelectsLayers) {
  F->LoadFromFormula(std::string(Head) + "(LayerType,ltPorous)(Thickness,0.001)");
  // The fit depends on the size of the picture, so the size is fixed before fitting.
  F->CrossSectionImage->resize(150, 500);
  F->AutoFitCheckBox->setChecked(true);
  // The scale is in pixels per metre: the 1 mm layer becomes 200 pixels of the 500 high picture.
  EXPECT_EQ(F->ConstructionScale, 200000);
  EXPECT_STREQ(ScaleBarFor(F->ConstructionScale).Text, "1 mm");
  F->AutoFitCheckBox->setChecked(false);
  EXPECT_EQ(F->ConstructionScale, 1000);

  F->LoadFromFormula(std::string(Head) + Porous + ";" + Porous);
  // Ends of the layers in pixels: at 1000 per metre each 0.05 m takes 50, and the first one begins
  // at 30, hence 80 and 130.
  ASSERT_EQ(F->LayerPos, (std::vector<int>{80, 130}));
  // 20 lies before the first layer, on the backing: no layer is selected, but the cross section
  // still becomes the selected picture.
  F->CrossSectionClick(20);
  EXPECT_EQ(F->UserLayerIndex, -1);
  EXPECT_EQ(F->SelettedGraph(), sgCrossSectiom);
  // 100 lies between 80 and 130, so it hits layer 1.
  F->CrossSectionClick(100);
  EXPECT_EQ(F->UserLayerIndex, 1);
  F->CrossSectionClick(131);  // below the front face: nothing
  EXPECT_EQ(F->UserLayerIndex, 1);
  // One wheel notch, 120 in Qt, enlarges by a tenth: 1000 x 1.1 = 1100.
  F->ZoomPicture(true, 120);
  EXPECT_NEAR(F->ConstructionScale, 1100, 1e-9);
}

TEST_F(Calculator, PlatePictureOnlyForPerforatedLayers) {
  F->LoadFromFormula(std::string(Head) + Porous + ";(LayerType,ltPerforatedPlate)(Thickness,0.01)");
  EXPECT_FALSE(F->PlateGroupBox->isHidden());
  // With the plate picture selected, choosing the porous layer hides it; the selection must fall
  // back to the main graph and not stay on a hidden picture.
  F->SetSelettedGraph(sgREsonator);
  F->SelectRow(2);
  EXPECT_TRUE(F->PlateGroupBox->isHidden());
  EXPECT_EQ(F->SelettedGraph(), sgMain);
}

TEST_F(Calculator, RunsOnItsOwnAndHandsBackTheResult) {
  // Set up before the call below, which returns only after the modal dialog has closed. The panel
  // is infinite by default, so the export asks no question about its area.
  testing::WhenModalOpens([](QWidget* Dialog) {
    auto* W = Dialog->findChild<TMaterialCalculatorForm*>();
    ASSERT_NE(W, nullptr);
    W->AddLayer();
    W->ExportMaterialButton->click();
  });
  const std::optional<TCalculatedMaterial> R = RunMaterialCalculator(nullptr, "");
  ASSERT_TRUE(R.has_value());
  EXPECT_NE(R->Formula.find("ltPorous"), std::string::npos);
  // The octave bands count from 1 to 8 in this array.
  for (int b = 1; b <= 8; ++b) EXPECT_GT(R->AbsCoeffs[b], 0.0f);
}

// Pictures of the three kinds of layer for the closing note.
TEST_F(Calculator, Screenshots) {
  const QByteArray Dir = qgetenv("TELVO_SHOTS");
  if (Dir.isEmpty()) GTEST_SKIP() << "TELVO_SHOTS not set";
  // Saving a picture does not create missing folders.
  std::filesystem::create_directories(Dir.toStdString());
  F->LoadFromFormula(std::string(Head) + Porous + ";(LayerType,ltMedium)(Thickness,0.05);" +
                     "(LayerType,ltSimplePerforated)(Thickness,0.0125)");
  F->resize(1250, 720);
  F->show();
  F->AutoFitCheckBox->setChecked(true);
  // Runs the event loop for a while so that layout and chart are finished before the picture is
  // taken.
  QTest::qWait(300);
  F->grab().save(QString(Dir) + "/calculator-random-absorption.png");
  F->GraphSelectAdvComboBox->setCurrentText("Absorption Coefficient");
  QTest::qWait(200);
  F->grab().save(QString(Dir) + "/calculator-absorption.png");
  F->GraphSelectAdvComboBox->setCurrentText("Surface Impedance");
  F->NyquistGraphCheckBox->setChecked(true);
  QTest::qWait(200);
  F->grab().save(QString(Dir) + "/calculator-nyquist.png");
}

}  // namespace
}  // namespace telvo
