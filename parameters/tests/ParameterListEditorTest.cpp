/*
 * Tests the formula formatter and the editor behind the parameter tables. The fixture gives each
 * test that uses it a fresh editor; a test prepares rows directly through Defs(), then edits
 * through the editor's cell and list calls. Besides the stored value it checks how the editor
 * reports: the return value, the text in Signal or Error, and two change flags, one for parameters
 * and one for visual settings. Rows in these calls count from 1, while the arrays behind them
 * count from 0.
 */
#include "parameters/ParameterListEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Exceptions.h"
#include "parameters/BuiltInParameters.h"
#include "parameters/tests/DefinitionsFixture.h"

namespace telvo {
namespace {

// Defs() hands out the editor's own definitions by reference, so a value written through it skips
// the editor's rules and leaves the change flags alone.
class ParameterListEditorTest : public DefinitionsFixture {
 protected:
  void SetUp() override { Editor = std::make_unique<TParameterListEditor>(Make(TParamParserState::ppsEdit), Temp / "Room.PcE"); }
  TTelvoParametersDefinitions& Defs() { return Editor->Definitions(); }
  // The row of the first frequency (cross) parameter of type T.
  int RowOf(TParameterType T) {
    // The result is the editor's row, index plus 1, so the first element gives 1. A missing type
    // gives -1, which is no valid row; CellRules asserts a positive row before using it.
    const auto& L = Defs().RoomAcouParameterArray;
    for (std::size_t i = 0; i < L.size(); ++i)
      if (L[i].ParameterType == T) return static_cast<int>(i) + 1;
    return -1;
  }
  std::unique_ptr<TParameterListEditor> Editor;
};

TEST(FormatFormula, LayoutAndChecks) {
  std::string Error;
  // The break goes after the plus that joins the two groups; the operators inside a group stay on
  // their line.
  EXPECT_EQ(FormatFormula(true, "(a+b)+(c-d)", Error), "(a+b)+\n(c-d)");
  EXPECT_TRUE(Error.empty());
  // A doubled minus is kept: x--5 is x minus -5; the pop-up's text strips back to the formula.
  EXPECT_EQ(FormatFormula(true, "x--5", Error), "x--5");
  EXPECT_EQ(StripFormulaWhitespace(FormatFormula(false, "(a+b)+(c--d)", Error)), "(a+b)+(c--d)");
  // Doubled *, + and / shrink to one sign. Minus is left out of this, since the second one may be
  // the sign of a number.
  EXPECT_EQ(FormatFormula(false, "a**b++c//d", Error), "a*b+c/d");
  // Nested: the line after the break starts after the opening parenthesis of its depth.
  EXPECT_EQ(FormatFormula(false, "f(x)*((a)+(b))", Error), "f(x)*((a)+\n      (b))");
  // Besides blanks, tabs and line ends, the byte pair C2 A0, the no-break space in UTF-8, has to
  // go as one unit.
  EXPECT_EQ(StripFormulaWhitespace(" a\t+\r\nb\xC2\xA0"), "a+b");
  struct Case {
    const char* Text;
    const char* Error;
  };
  // Each text breaks one rule: an operator right before a closing parenthesis, a closing one at
  // depth 0, one still open at the end (two opened, one closed, so 1 missing), and an operator as
  // the last character. The messages are compared letter for letter, spelling included.
  for (const Case& C : {Case{"(a+)", "Error on line 1, illegal position of operator before closing parantesis: +)"},
                        Case{"a)", "Error on line 1, - to many closing parantesis!"},
                        Case{"((a)", "Formula has unterminated parantesis - missing 1 \")\" !"},
                        Case{"a*", "Error: Formula terminates with an operator: *!"}}) {
    FormatFormula(true, C.Text, Error);
    EXPECT_EQ(Error, C.Error) << C.Text;
    // With the first argument false the same broken text gives no message. The empty string also
    // shows that the call clears the error left by the call before it.
    FormatFormula(false, C.Text, Error);
    EXPECT_TRUE(Error.empty());
  }
}

TEST(FormatFormula, Styles) {
  // There is one style per character, 15 here. The digits of C_80 belong to the name, and the e
  // and the minus of 1.5e-3 belong to the number, so neither starts a name or an operator.
  const std::vector<int> S = FormulaStyles("C_80+1.5e-3*(x)");
  const std::vector<int> Expected = {fsName, fsName, fsName, fsName, fsOperator, fsNumber, fsNumber, fsNumber,
                                     fsNumber, fsNumber, fsNumber, fsOperator, fsParenthesis, fsName, fsParenthesis};
  EXPECT_EQ(S, Expected);
}

TEST_F(ParameterListEditorTest, RepeatedIntervalNamesOnlyWithThreeIntervals) {
  TEnergyArray& E = Defs().EnergyOf(TEnergyType::etFigure8y);
  E = {{"Total", 0, INFINITY}, {"c50", 0, 50}};
  E[1].Name = "c50";
  // C50 differs from c50 in case only and still counts as the same name. This third interval is
  // what turns the comparison on.
  E.push_back({"C50", 50, 80});
  TParameterFinding F = Editor->ValidateParameters(true);
  ASSERT_FALSE(F.Ok);
  EXPECT_EQ(F.Message, "Energy intervals: Figure8y-microphone name: C50 is repeated in line 2 and line 3!");
  EXPECT_EQ(F.Table, TParamTable::ptEnergy);
  EXPECT_EQ(F.Receptor, TEnergyType::etFigure8y);
  // Row is the first of the two lines named in the message, counted from 1.
  EXPECT_EQ(F.Row, 2);
  // With two intervals the names are not compared.
  E = {{"c50", 0, INFINITY}, {"C50", 0, 50}};
  // Another rule may still give a finding here, so the test looks at the message and not at Ok.
  F = Editor->ValidateParameters(true);
  EXPECT_EQ(F.Message.find("Energy intervals: Figure8y"), std::string::npos) << F.Message;
}

TEST_F(ParameterListEditorTest, StopTimeToInfinityAndBack) {
  const TEnergyType Omni = TEnergyType::etOmni;
  ASSERT_GE(Editor->EnergyRows(Omni), 3);
  // Row 2 is element 1. The reference stays valid because no interval is added or removed in this
  // test.
  TEnergy& I = Defs().EnergyOf(Omni)[1];
  I.TimeStart = 0;
  I.TimeStop = 80;
  EXPECT_FALSE(Editor->SetEnergyCell(Omni, 1, 3, "100"));  // the first interval is fixed
  // Column 3 is the stop time, column 2 the start. 250000 typed over the finite stop of 80 turns
  // into infinity; typed again over infinity it is stored as the plain number.
  EXPECT_TRUE(Editor->SetEnergyCell(Omni, 2, 3, "250000"));
  EXPECT_TRUE(std::isinf(I.TimeStop));
  EXPECT_EQ(Editor->EnergyCell(Omni, 2, 3), "INF");
  EXPECT_TRUE(Editor->SetEnergyCell(Omni, 2, 3, "250000"));
  EXPECT_EQ(I.TimeStop, 250000);
  // A start above the stop raises the stop; a stop below the start lowers the start.
  EXPECT_TRUE(Editor->SetEnergyCell(Omni, 2, 2, "300000"));
  EXPECT_EQ(I.TimeStop, 300000);
  // The start stands at 300000 now, so a stop of 10 pulls it down to 10. Either edit keeps the
  // start from lying above the stop.
  EXPECT_TRUE(Editor->SetEnergyCell(Omni, 2, 3, "10"));
  EXPECT_EQ(I.TimeStart, 10);
  // Interval times count as parameter data, not as a visual setting.
  EXPECT_TRUE(Editor->ChangedParameters);
  EXPECT_FALSE(Editor->ChangedVisual);
}

TEST_F(ParameterListEditorTest, CellRules) {
  const int Row = 1;
  // Row 1 is element 0. The limits are set past the editor, so ChangedVisual is still false when
  // the refused edits below are checked.
  auto& V = Defs().RoomAcouParameterArray[0].VisualPar;
  V.GridMin = 1;
  V.GridMax = 2;
  // Min equal to Max is refused both ways.
  EXPECT_FALSE(Editor->SetParameterCell(TParamTable::ptFrequency, Row, pcMin, "2"));
  EXPECT_FALSE(Editor->SetParameterCell(TParamTable::ptFrequency, Row, pcMax, "1"));
  EXPECT_EQ(V.GridMin, 1);
  EXPECT_EQ(V.GridMax, 2);
  EXPECT_FALSE(Editor->ChangedVisual);
  // 1.5 lies below the maximum of 2 and is accepted. A grid limit raises the visual flag only.
  EXPECT_TRUE(Editor->SetParameterCell(TParamTable::ptFrequency, Row, pcMin, "1.5"));
  EXPECT_TRUE(Editor->ChangedVisual);
  EXPECT_FALSE(Editor->ChangedParameters);

  // T(30) and SPL keep their names and types; a second predefined type is refused.
  const int T30 = RowOf(TParameterType::ptT30);
  ASSERT_GT(T30, 0);
  EXPECT_FALSE(Editor->ParameterCellEditable(TParamTable::ptFrequency, T30, pcName));
  EXPECT_TRUE(Editor->ParameterCellEditable(TParamTable::ptFrequency, T30, pcUnit));
  const int Formula = RowOf(TParameterType::ptFormula);
  ASSERT_GT(Formula, 0);
  const int Centre = RowOf(TParameterType::ptGravityTime);
  // The list may hold no centre time row; then there is no second one to refuse and the check is
  // skipped.
  if (Centre > 0) {
    EXPECT_FALSE(Editor->SetParameterCell(TParamTable::ptFrequency, Formula, pcType, "Centre time"));
    EXPECT_EQ(Editor->Signal, "Predefined parameter is already in list!");
  }

  // The last visible frequency parameter stays visible.
  for (auto& P : Defs().RoomAcouParameterArray) P.VisualPar.Visible = false;
  // Row 1 is now the one visible row, so hiding it would leave none.
  Defs().RoomAcouParameterArray[0].VisualPar.Visible = true;
  EXPECT_FALSE(Editor->SetParameterCell(TParamTable::ptFrequency, 1, pcVisible, "0"));
  EXPECT_EQ(Editor->Signal, "Sorry can't do that!\n\r  At least one room acoustics frequency paramter must be visible!");

  // Collapsed tables take no edits.
  Editor->Collapsed = true;
  // 1.2 lies below the maximum of 2 and would pass the limit rule, so the refusal comes from the
  // collapsed state.
  EXPECT_FALSE(Editor->SetParameterCell(TParamTable::ptFrequency, Row, pcMin, "1.2"));
  EXPECT_FALSE(Editor->SetEnergyCell(TEnergyType::etOmni, 2, 1, "x"));
  EXPECT_FALSE(Editor->ParameterCellEditable(TParamTable::ptCross, 1, pcName));
}

TEST_F(ParameterListEditorTest, GridScalesOfAnotherRoomChangeNothingElse) {
  auto Other = Make(TParamParserState::ppsEdit, "Other.PcE");
  for (auto& P : Other->RoomAcouParameterArray) {
    P.VisualPar.GridMin = 3;
    P.VisualPar.GridMax = 7;
    P.VisualPar.ManualScale = true;
    P.VisualPar.GridColorScaleEx.Name = "Other scale";
    P.Formula = "changed";
    P.AUnit = "other";
  }
  Other->RoomAcouCrossParameterArray.front().VisualPar.GridMax = 9;
  // Formula and unit are copied as strings before the call; references would be compared with
  // themselves afterwards.
  const std::string Formula = Defs().RoomAcouParameterArray.front().Formula;
  const std::string Unit = Defs().RoomAcouParameterArray.front().AUnit;
  const std::size_t Count = Defs().RoomAcouParameterArray.size();
  Editor->CopyGridScalesFrom(*Other);
  EXPECT_FALSE(Editor->ChangedParameters);
  EXPECT_TRUE(Editor->ChangedVisual);
  ASSERT_EQ(Defs().RoomAcouParameterArray.size(), Count);
  const auto& P = Defs().RoomAcouParameterArray.front();
  EXPECT_EQ(P.VisualPar.GridMin, 3);
  EXPECT_EQ(P.VisualPar.GridColorScaleEx.Name, "Other scale");
  EXPECT_EQ(P.Formula, Formula);
  EXPECT_EQ(P.AUnit, Unit);
  EXPECT_EQ(Defs().RoomAcouCrossParameterArray.front().VisualPar.GridMax, 9);
}

TEST_F(ParameterListEditorTest, NameClashesAndSavedFileReadsBackEqual) {
  auto& C = Defs().RoomAcouCrossParameterArray;
  const std::string Saved = C[0].Name;
  // The wide band parameter in row 1 takes the name of the frequency parameter in row 2. The
  // finding points at the wide band row, while the message names both lines.
  C[0].Name = Defs().RoomAcouParameterArray[1].Name;
  TParameterFinding F = Editor->ValidateParameters(true);
  ASSERT_FALSE(F.Ok);
  EXPECT_EQ(F.Table, TParamTable::ptCross);
  EXPECT_EQ(F.Row, 1);
  EXPECT_NE(F.Message.find("in frequency parameter table at line 2 is repeated in wide band parameter table at line 1!"),
            std::string::npos);
  // The old name must be back before saving, so that validation passes and the rest of the test
  // starts from a valid list.
  C[0].Name = Saved;
  ASSERT_TRUE(Editor->ValidateParameters(true).Ok) << Editor->ValidateParameters(true).Message;

  // The erase question: No keeps the file as it was.
  Editor->SetParameterCell(TParamTable::ptFrequency, 1, pcDescription, "  Described  ");
  // Set by hand so that the erase question is due whatever flag the description edit raised.
  Editor->ChangedParameters = true;
  int Erased = 0;
  EXPECT_FALSE(Editor->Save(true, [] { return false; }, [&] { ++Erased; }));
  // Answering yes runs the erase callback once. The count of 1 also proves that the refused save
  // above did not run it.
  EXPECT_TRUE(Editor->Save(true, [] { return true; }, [&] { ++Erased; }));
  EXPECT_EQ(Erased, 1);
  EXPECT_FALSE(Editor->ChangedParameters || Editor->ChangedVisual);
  // A second set of definitions reads the saved file from disk. The blanks around the description
  // are gone there, so the check covers trimming as well as writing.
  TTelvoParametersDefinitions Back(TParamParserState::ppsEdit, Temp / "Room.PcE");
  ASSERT_EQ(Back.RoomAcouParameterArray.size(), Defs().RoomAcouParameterArray.size());
  EXPECT_EQ(Back.RoomAcouParameterArray[0].Description, "Described");
  for (std::size_t i = 0; i < Back.RoomAcouParameterArray.size(); ++i) {
    EXPECT_EQ(Back.RoomAcouParameterArray[i].Name, Defs().RoomAcouParameterArray[i].Name);
    EXPECT_EQ(Back.RoomAcouParameterArray[i].Formula, Defs().RoomAcouParameterArray[i].Formula);
  }
  ASSERT_EQ(Back.RoomAcouCrossParameterArray.size(), Defs().RoomAcouCrossParameterArray.size());
}

TEST_F(ParameterListEditorTest, ListCommands) {
  const int Rows = Editor->ParameterRows(TParamTable::ptFrequency);
  EXPECT_EQ(Editor->Add(TParamTable::ptFrequency, TEnergyType::etOmni, 1), 2);
  EXPECT_EQ(Editor->ParameterRows(TParamTable::ptFrequency), Rows + 1);
  std::string Error;
  // A refused delete returns -1. The fixed first interval explains itself through Error, the T(30)
  // row below through Signal.
  EXPECT_EQ(Editor->Delete(TParamTable::ptEnergy, TEnergyType::etOmni, 1, Error), -1);
  EXPECT_EQ(Error, Defs().EnergyOf(TEnergyType::etOmni).front().Name + " cannot be edited, copied nor deleted!");
  EXPECT_EQ(Editor->Delete(TParamTable::ptFrequency, TEnergyType::etOmni, RowOf(TParameterType::ptT30), Error), -1);
  EXPECT_EQ(Editor->Signal, "The T30 and SPL parameter cannot be deleted!");
  const std::string Second = Defs().RoomAcouParameterArray[1].Name;
  // The move calls return the row where the entry ends up, so a move that cannot happen returns
  // the row passed in.
  EXPECT_EQ(Editor->MoveUp(TParamTable::ptFrequency, TEnergyType::etOmni, 2), 1);
  EXPECT_EQ(Defs().RoomAcouParameterArray[0].Name, Second);
  EXPECT_EQ(Editor->MoveUp(TParamTable::ptFrequency, TEnergyType::etOmni, 1), 1);
  EXPECT_EQ(Editor->MoveDown(TParamTable::ptEnergy, TEnergyType::etOmni, 1), 1);  // the first interval stays
}

}  // namespace
}  // namespace telvo
