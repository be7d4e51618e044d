// The parameter list window on a room's parameter file: collapsed and expanded tables, cell edits
// through the tables' models, the checks on closing, the formula pop-up, the grid scales of
// another room, and the saved file.

#include "parameters/ui/RoomAcousticsParametersForm.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

// Runs each test on a fresh window for a room in the temporary folder, with message boxes answered
// from the list in Messages. Tests set the answers before the step that asks, and then read the
// texts recorded.
class RoomAcousticsParametersFormTest : public DefinitionsFixture {
 protected:
  // The room name and the lexer file must be in place before the window is created: its
  // constructor opens the room's parameter file and reports a missing lexer file.
  void SetUp() override {
    testing::EnsureApplication();
    RoomBaseName = Temp / "Room";
    // The formula colouring, as the program start copies it into the common data folder.
    std::filesystem::copy_file(ShippedFormulaLexer(), LexerFile());
    W = new TRoomAcousticsParametersForm;
    W->show();
  }
  // The answer No lets a window with unsaved or invalid edits close instead of staying open for a
  // correction. The pending deletion runs before the room name is put back, so the window goes
  // while its own room is still set.
  void TearDown() override {
    if (W) {
      Messages->Answers = {mrNo};
      W->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RoomBaseName = SavedBase;
  }
  // The shipped file is taken from the parameters folder that stands beside the examples folder.
  static std::string ShippedFormulaLexer() {
    return (std::filesystem::path(TELVO_EXAMPLES).parent_path() / "parameters" / FormulaLexerFileName).string();
  }
  static std::string LexerFile() { return GetCommonDataFolder() + "/" + FormulaLexerFileName; }
  QAbstractItemModel* Model(QTableView* G) { return G->model(); }
  // The model index of table row Row (1-based) and column Col.
  QModelIndex Cell(QTableView* G, int Row, int Col) { return G->model()->index(Row - 1, Col); }
  // Triggers the action only while it is checked, so a second call does not collapse the tables
  // again. A failed assertion in here leaves this helper only, not the calling test.
  void Expand() {
    if (W->CollapseAction->isChecked()) W->CollapseAction->trigger();
    ASSERT_FALSE(W->Editor().Collapsed);
  }

  // Initialised when the fixture is constructed, thus before SetUp overwrites the global name.
  std::string SavedBase = RoomBaseName;
  TMessageRecorder::Scope Messages;
  // The window deletes itself after closing; the QPointer then turns null, which the tests use as
  // proof that it closed.
  QPointer<TRoomAcousticsParametersForm> W;
};

TEST_F(RoomAcousticsParametersFormTest, CollapsedTablesRefuseEditsUntilExpanded) {
  EXPECT_EQ(W->Editor().ParamFileName(), Temp / "Room.PcE");
  ASSERT_TRUE(W->CollapseAction->isChecked());
  EXPECT_TRUE(W->windowTitle().startsWith("Room acoustic parameter list (click 'Expand tables'"));
  EXPECT_FALSE(W->AddParameterAction->isVisible());
  EXPECT_FALSE(W->EnergyPanel->isVisible());
  EXPECT_FALSE(Model(W->ParameterGrid)->flags(Cell(W->ParameterGrid, 1, pcMin)) & Qt::ItemIsEditable);
  // setData is tried as well as the flags, because a direct call to the model does not pass
  // through the view's check of the flags.
  EXPECT_FALSE(Model(W->ParameterGrid)->setData(Cell(W->ParameterGrid, 1, pcDescription), "x", Qt::EditRole));
  EXPECT_TRUE(W->CrossFormulaMemo->isReadOnly());
  EXPECT_TRUE(W->ParameterGrid->isColumnHidden(pcMin));
  Expand();
  EXPECT_TRUE(W->AddParameterAction->isVisible());
  EXPECT_TRUE(W->EnergyPanel->isVisible());
  EXPECT_FALSE(W->ParameterGrid->isColumnHidden(pcMin));
  EXPECT_TRUE(Model(W->ParameterGrid)->flags(Cell(W->ParameterGrid, 1, pcMin)) & Qt::ItemIsEditable);
  EXPECT_EQ(W->CollapseAction->toolTip(), "Collapse tables");
  // The picture is written only when the environment variable names a folder; a normal run skips
  // this block.
  if (const char* Shots = std::getenv("TELVO_SHOTS")) {
    W->resize(1400, 760);
    W->SelectRow(TParamTable::ptFrequency, 1);
    QApplication::processEvents();
    W->grab().save(QString::fromStdString(std::string(Shots) + "/parameter-list.png"));
  }
}

// The energy table's name column takes what number, start and stop leave: all four stay in sight.
TEST_F(RoomAcousticsParametersFormTest, TheEnergyTableShowsEveryColumnWithTheNames) {
  Expand();
  W->resize(1180, 720);
  QApplication::processEvents();
  QTableView* G = W->EnergyGrid;
  EXPECT_FALSE(G->horizontalScrollBar()->isVisible());
  // The right edge of the last column, number 3 counted from 0, must fall inside the viewport.
  EXPECT_LE(G->columnViewportPosition(3) + G->columnWidth(3), G->viewport()->width());
  // QTableView makes sizeHintForColumn protected, while its base class has it public, hence the
  // cast.
  EXPECT_GE(G->columnWidth(1), static_cast<QAbstractItemView*>(G)->sizeHintForColumn(1));
}

TEST_F(RoomAcousticsParametersFormTest, CellEditsThroughTheTables) {
  Expand();
  // Stop 250000 over a finite stop: infinity; typed again over infinity: 250000.
  QTableView* E = W->EnergyGrid;
  ASSERT_GE(Model(E)->rowCount(), 2);
  // Gives the stop a finite value first, since the result of typing 250000 depends on what the
  // cell held before.
  Model(E)->setData(Cell(E, 2, 3), "80", Qt::EditRole);
  EXPECT_TRUE(Model(E)->setData(Cell(E, 2, 3), "250000.00", Qt::EditRole));
  EXPECT_EQ(Model(E)->data(Cell(E, 2, 3), Qt::DisplayRole).toString(), "INF");
  EXPECT_TRUE(Model(E)->setData(Cell(E, 2, 3), "250000.00", Qt::EditRole));
  // Table row 2 is element 1 of the interval list.
  EXPECT_EQ(W->Editor().Definitions().EnergyOf(TEnergyType::etOmni)[1].TimeStop, 250000);
  EXPECT_FALSE(Model(E)->flags(Cell(E, 1, 1)) & Qt::ItemIsEditable);  // the first interval

  // Min equal to Max is refused, the cell keeps its value.
  QTableView* F = W->ParameterGrid;
  // Sets up the range 1.00 to 2.00; the display checks below prove that both values were taken.
  // Each end is then set to the value of the other, and both attempts must fail.
  Model(F)->setData(Cell(F, 1, pcMax), "2.00", Qt::EditRole);
  Model(F)->setData(Cell(F, 1, pcMin), "1.00", Qt::EditRole);
  EXPECT_FALSE(Model(F)->setData(Cell(F, 1, pcMin), "2.00", Qt::EditRole));
  EXPECT_FALSE(Model(F)->setData(Cell(F, 1, pcMax), "1.00", Qt::EditRole));
  EXPECT_EQ(Model(F)->data(Cell(F, 1, pcMin), Qt::DisplayRole).toString(), "1.00");
  EXPECT_EQ(Model(F)->data(Cell(F, 1, pcMax), Qt::DisplayRole).toString(), "2.00");
  // A check box.
  EXPECT_TRUE(Model(F)->setData(Cell(F, 1, pcManualGrid), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(Model(F)->data(Cell(F, 1, pcManualGrid), Qt::CheckStateRole).toInt(), Qt::Checked);
  // Display settings have their own change flag, separate from ChangedParameters, and it decides
  // whether closing asks before saving.
  EXPECT_TRUE(W->Editor().ChangedVisual);
}

TEST_F(RoomAcousticsParametersFormTest, RepeatedIntervalNamesAndNoToCorrectDiscards) {
  Expand();
  W->SetReceptor(TEnergyType::etFigure8x);
  QTableView* E = W->EnergyGrid;
  // EnergyRows comes out one larger than the number of rows the model shows.
  ASSERT_EQ(Model(E)->rowCount(), W->Editor().EnergyRows(TEnergyType::etFigure8x) - 1);
  TEnergyArray& I = W->Editor().Definitions().EnergyOf(TEnergyType::etFigure8x);
  // The list is changed here directly, past the table, so the receptor is set again to make the
  // table follow.
  I.resize(2);
  I[1].Name = "c50";
  W->SetReceptor(TEnergyType::etFigure8x);
  // The new interval goes in after row 2 and becomes row 3, which is renamed below.
  W->Editor().Add(TParamTable::ptEnergy, TEnergyType::etFigure8x, 2);
  W->SetReceptor(TEnergyType::etFigure8x);
  // The name differs from "c50" in row 2 only by case, and still has to count as a repetition.
  Model(E)->setData(Cell(E, 3, 1), "C50", Qt::EditRole);
  // Three intervals: refused; Yes keeps the window with the row selected.
  Messages->Answers = {mrYes};
  W->close();
  ASSERT_FALSE(W.isNull());
  EXPECT_NE(Messages->Texts().back().find("name: C50 is repeated in line 2 and line 3!"), std::string::npos);
  EXPECT_NE(Messages->Texts().back().find("Correct error?"), std::string::npos);
  // No closes the window and keeps the file as it was.
  const auto Before = std::filesystem::last_write_time(Temp / "Room.PcE");
  Messages->Answers = {mrNo};
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(W.isNull());
  EXPECT_EQ(std::filesystem::last_write_time(Temp / "Room.PcE"), Before);
  TTelvoParametersDefinitions Back(TParamParserState::ppsEdit, Temp / "Room.PcE");
  // The edited list had three intervals; a different count in the file shows that the edits were
  // dropped.
  EXPECT_NE(Back.EnergyOf(TEnergyType::etFigure8x).size(), 3u);
}

TEST_F(RoomAcousticsParametersFormTest, FormulaPopupKeepsADoubledMinus) {
  Expand();
  // The first formula parameter.
  const auto& L = W->Editor().Definitions().RoomAcouParameterArray;
  int Row = 0;
  // Stops at the first match, as Row is then no longer 0. Row counts from 1, so element 0 gives
  // row 1, and 0 means that nothing was found.
  for (std::size_t i = 0; i < L.size() && Row == 0; ++i)
    if (L[i].ParameterType == TParameterType::ptFormula && L[i].Name != "SPL") Row = static_cast<int>(i) + 1;
  ASSERT_GT(Row, 0);
  W->SelectRow(TParamTable::ptFrequency, Row);
  ASSERT_FALSE(W->FormulaMemo->isReadOnly());
  W->FormulaMemo->setText("(a+b)+(c--d)");
  QDialog* Popup = W->OpenFormulaPopup(W->FormulaMemo, false);
  EXPECT_EQ(Popup->windowTitle(), W->TypeSpecificBox->title());
  // The pop-up breaks the line after the plus that joins two parentheses, and closing it joins the
  // lines again. The two minus signs in "c--d" have to come through both steps unchanged.
  EXPECT_EQ(W->FormulaMemo->text(), "(a+b)+\n(c--d)");
  Popup->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(W->FormulaMemo->text(), "(a+b)+(c--d)");
  // A page of a stacked widget has the stack as its parent, so equal parents mean that the memo is
  // back among the pages.
  EXPECT_EQ(W->FormulaMemo->parentWidget(), W->TypeSpecificPages->currentWidget()->parentWidget());
  W->FormulaMemo->setText("x--5");
  Popup = W->OpenFormulaPopup(W->FormulaMemo, false);
  Popup->close();
  // Any other row will do for leaving this one: row 2 when the formula stands in row 1, otherwise
  // row 1. L refers to the live list, so the stored text can be read from it directly.
  W->SelectRow(TParamTable::ptFrequency, Row == 1 ? 2 : 1);  // leaving the row stores the formula
  EXPECT_EQ(L[static_cast<std::size_t>(Row - 1)].Formula, "x--5");
}

// The tool bar acts on the table clicked last; its add and delete hints name that table.
TEST_F(RoomAcousticsParametersFormTest, ToolBarCommandsActOnTheTableClickedLast) {
  Expand();
  W->resize(1400, 800);
  QApplication::processEvents();
  // Clicks the number column, so that the click selects the row without hitting a check box.
  const auto ClickRow = [](QTableView* G, int Row) {
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualRect(G->model()->index(Row - 1, pcNumber)).center());
  };
  // Reads the name from the editor's list rather than from the table, so the checks cover the
  // stored order.
  const auto Name = [this](int Row) {
    return W->Editor().Definitions().RoomAcouParameterArray[static_cast<std::size_t>(Row - 1)].Name;
  };
  QTableView* F = W->ParameterGrid;
  const int Rows = F->model()->rowCount();
  ClickRow(F, 2);
  EXPECT_EQ(W->AddParameterAction->toolTip(), "Add a frequency parameter.");
  EXPECT_EQ(W->DeleteParameterAction->toolTip(), "Delete a frequency parmeter.");
  const std::string Second = Name(2), Third = Name(3);
  // The copy goes in below the selected row 2: it becomes row 3 and the former row 3 becomes row
  // 4. Up then swaps it with its original, Down swaps it back, and Delete removes it from row 3,
  // which leaves the names of rows 2 and 3 as they were.
  W->AddParameterAction->trigger();
  EXPECT_EQ(F->model()->rowCount(), Rows + 1);
  EXPECT_EQ(F->currentIndex().row() + 1, 3);  // the selection moved to the copy
  EXPECT_EQ(Name(4), Third);
  W->UpAction->trigger();
  EXPECT_EQ(F->currentIndex().row() + 1, 2);
  EXPECT_EQ(Name(3), Second);
  W->DownAction->trigger();
  EXPECT_EQ(F->currentIndex().row() + 1, 3);
  W->DeleteParameterAction->trigger();
  EXPECT_EQ(F->model()->rowCount(), Rows);
  EXPECT_EQ(Name(2), Second);
  EXPECT_EQ(Name(3), Third);
  // The list is back to its former rows, but the change flag stays set.
  EXPECT_TRUE(W->Editor().ChangedParameters);
  // T(30) is not deleted.
  const auto& L = W->Editor().Definitions().RoomAcouParameterArray;
  int T30 = 0;
  for (std::size_t i = 0; i < L.size() && T30 == 0; ++i)
    if (L[i].ParameterType == TParameterType::ptT30) T30 = static_cast<int>(i) + 1;
  ASSERT_GT(T30, 0);
  ClickRow(F, T30);
  W->DeleteParameterAction->trigger();
  EXPECT_EQ(F->model()->rowCount(), Rows);
  // This refusal arrives among the recorder's Signals, while the one for the first energy interval
  // below arrives among its Texts.
  ASSERT_FALSE(Messages->Signals.empty());
  EXPECT_EQ(Messages->Signals.back().Text, "The T30 and SPL parameter cannot be deleted!");
  // The energy table: its first interval stays.
  QTableView* E = W->EnergyGrid;
  const int Intervals = E->model()->rowCount();
  // The click alone makes the energy table the target; the same delete action now has another hint
  // and another rule.
  ClickRow(E, 1);
  EXPECT_EQ(W->DeleteParameterAction->toolTip(), "Delete an energy interval.");
  W->DeleteParameterAction->trigger();
  EXPECT_EQ(E->model()->rowCount(), Intervals);
  ASSERT_FALSE(Messages->Texts().empty());
  EXPECT_EQ(Messages->Texts().back(),
            W->Editor().Definitions().EnergyOf(TEnergyType::etOmni).front().Name + " cannot be edited, copied nor deleted!");
}

// The check boxes of the parameter tables sit in the middle of their cells and toggle there.
TEST_F(RoomAcousticsParametersFormTest, CheckBoxesToggleInTheMiddleOfTheirCells) {
  Expand();
  W->resize(1400, 800);
  QApplication::processEvents();
  QTableView* F = W->ParameterGrid;
  const QModelIndex I = Cell(F, 2, pcManualGrid);
  // The column may lie outside the visible part of a wide table, and a simulated click needs a
  // rectangle inside the viewport.
  F->scrollTo(I);
  QApplication::processEvents();
  const QRect R = F->visualRect(I);
  const auto State = [&] { return Model(F)->data(I, Qt::CheckStateRole).toInt(); };
  const int Before = State();
  // A click 4 pixels from the left edge, where an ordinary item view would draw its check box,
  // must change nothing.
  QTest::mouseClick(F->viewport(), Qt::LeftButton, {}, QPoint(R.left() + 4, R.center().y()));
  EXPECT_EQ(State(), Before);
  QTest::mouseClick(F->viewport(), Qt::LeftButton, {}, R.center());
  EXPECT_NE(State(), Before);
  EXPECT_TRUE(W->Editor().ChangedVisual);
}

// The number editors of "Min", "Max" and "Jnd" start at 0 on a row whose value axis starts at
// zero ("Y-Origin"), and take negative values otherwise.
TEST_F(RoomAcousticsParametersFormTest, ValueEditorsStartAtZeroWithTheYOrigin) {
  Expand();
  QTableView* F = W->ParameterGrid;
  // Both states run on the same row, so the second pass also shows that the lower limit follows
  // the check box back.
  for (const bool Origin : {true, false}) {
    SCOPED_TRACE(Origin);
    ASSERT_TRUE(Model(F)->setData(Cell(F, 1, pcYOrigin), Origin ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    for (const int Col : {pcMin, pcMax, pcJnd}) {
      SCOPED_TRACE(Col);
      F->setCurrentIndex(Cell(F, 1, Col));
      F->edit(Cell(F, 1, Col));
      // Finds any number editor below the table, so the editor of the previous column must be gone
      // by now.
      auto* Spin = F->findChild<QDoubleSpinBox*>();
      ASSERT_NE(Spin, nullptr);
      EXPECT_EQ(Spin->minimum(), Origin ? 0 : -1000000);
      EXPECT_EQ(Spin->maximum(), 1000000);
      EXPECT_EQ(Spin->decimals(), 2);
      // Esc closes the editor without storing a value. The closed editor is only scheduled for
      // deletion, so the deletion is forced below before the next column is opened.
      QApplication::postEvent(Spin, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(RoomAcousticsParametersFormTest, GridScalesOfAnotherRoomAndTheSavedFile) {
  Expand();
  {
    // Writes the second room's file with scales and formulas unlike those of the open room; the
    // formula "other" would betray an import that takes more than the scales.
    TTelvoParametersDefinitions Other(TParamParserState::ppsEdit, Temp / "Other.PcE");
    for (auto& P : Other.RoomAcouParameterArray) {
      P.VisualPar.GridMin = 3;
      P.VisualPar.GridMax = 7;
      P.Formula = "other";
    }
    Other.SaveToFile(Temp / "Other.PcE");
  }
  // Stands in for the file dialog and checks how it is called: for loading, starting in the room's
  // folder.
  W->FileDialog = [&](QWidget*, const QString&, const std::string& Folder, const std::string&, bool Save) {
    EXPECT_FALSE(Save);
    EXPECT_EQ(Folder, Temp.Path());
    return Temp / "Other.PcE";
  };
  // A copy taken before the import, to compare with both the list in memory and the saved file.
  const std::string Formula = W->Editor().Definitions().RoomAcouParameterArray.front().Formula;
  W->GridScalesRoomAction->trigger();
  // Only the display flag may be set; with the parameter flag set, closing would ask about saving.
  EXPECT_FALSE(W->Editor().ChangedParameters);
  EXPECT_TRUE(W->Editor().ChangedVisual);
  EXPECT_EQ(W->Editor().Definitions().RoomAcouParameterArray.front().VisualPar.GridMin, 3);
  EXPECT_EQ(W->Editor().Definitions().RoomAcouParameterArray.front().Formula, Formula);
  // Closing saves without asking (only display settings changed); the file reads back equal.
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(W.isNull());
  // Reads the file with a separate object, so the values come from disk and not from the closed
  // window.
  TTelvoParametersDefinitions Back(TParamParserState::ppsEdit, Temp / "Room.PcE");
  EXPECT_EQ(Back.RoomAcouParameterArray.front().VisualPar.GridMin, 3);
  EXPECT_EQ(Back.RoomAcouParameterArray.front().VisualPar.GridMax, 7);
  EXPECT_EQ(Back.RoomAcouParameterArray.front().Formula, Formula);
}

// A double click on a formula of the frequency table opens it in the pop-up, whole and in sight.
TEST_F(RoomAcousticsParametersFormTest, ADoubleClickedFormulaShowsInItsPopup) {
  Expand();
  const auto& L = W->Editor().Definitions().RoomAcouParameterArray;
  int Row = 0;
  for (std::size_t i = 0; i < L.size() && Row == 0; ++i)
    if (L[i].ParameterType == TParameterType::ptFormula && L[i].Name != "SPL") Row = static_cast<int>(i) + 1;
  ASSERT_GT(Row, 0);
  W->resize(1400, 800);
  QTest::mouseClick(W->ParameterGrid->viewport(), Qt::LeftButton, {},
                    W->ParameterGrid->visualRect(W->ParameterGrid->model()->index(Row - 1, pcNumber)).center());
  ASSERT_TRUE(W->FormulaMemo->isVisible());
  const QString Formula = W->FormulaMemo->text();
  ASSERT_FALSE(Formula.isEmpty());
  bool Shown = false;
  QString Title;
  // Must be registered before the double click: the pop-up is modal, so the click does not return
  // until this callback has closed it.
  testing::WhenModalOpens([&](QWidget* Popup) {
    Title = Popup->windowTitle();
    // The memo itself moves into the pop-up instead of being copied, so its window has to be the
    // pop-up. The width check catches a memo that is there but squeezed to almost nothing.
    Shown = W->FormulaMemo->window() == Popup && W->FormulaMemo->isVisible() && W->FormulaMemo->width() > 100;
    testing::SaveShot(Popup, "parameter-formula-popup.png");
    Popup->close();
  });
  // A double click: the press of its first click, then the second.
  QTest::mouseClick(W->FormulaMemo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseDClick(W->FormulaMemo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(Shown);
  EXPECT_EQ(Title, W->TypeSpecificBox->title());
  // Back in its panel, in sight, with the formula.
  EXPECT_EQ(W->FormulaMemo->window(), W.data());
  EXPECT_TRUE(W->FormulaMemo->isVisible());
  EXPECT_EQ(W->FormulaMemo->text(), Formula);
}

// "No" to saving a changed parameter set leaves the window without saving, like closing it.
TEST_F(RoomAcousticsParametersFormTest, NoToSavingModificationsClosesWithoutSaving) {
  TSourceList Sources;
  // The global pointer refers to a local list for the length of this test; it is cleared only
  // after the window has been deleted.
  SourceList = &Sources;
  Expand();
  const auto Before = std::filesystem::last_write_time(Temp / "Room.PcE");
  const std::size_t Count = W->Editor().Definitions().RoomAcouParameterArray.size();
  W->resize(1400, 800);
  // Selects row 1 and makes the frequency table the active one, so the added copy is row 2, which
  // is renamed below.
  QTest::mouseClick(W->ParameterGrid->viewport(), Qt::LeftButton, {},
                    W->ParameterGrid->visualRect(W->ParameterGrid->model()->index(0, pcNumber)).center());
  W->AddParameterAction->trigger();
  ASSERT_TRUE(Model(W->ParameterGrid)->setData(Cell(W->ParameterGrid, 2, pcName), "EDT_copy", Qt::EditRole));
  ASSERT_TRUE(W->Editor().ChangedParameters);
  Messages->Answers = {mrNo};
  W->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SourceList = nullptr;
  ASSERT_FALSE(Messages->Texts().empty());
  // The last message must be the question about saving, not a complaint from the checks.
  EXPECT_NE(Messages->Texts().back().find("Save modifications to parameter definitions?"), std::string::npos);
  EXPECT_TRUE(W.isNull());
  // The unchanged time stamp shows that nothing was written, and the count read back shows that
  // the added row is not in the file.
  EXPECT_EQ(std::filesystem::last_write_time(Temp / "Room.PcE"), Before);
  TTelvoParametersDefinitions Back(TParamParserState::ppsEdit, Temp / "Room.PcE");
  EXPECT_EQ(Back.RoomAcouParameterArray.size(), Count);
}

// "Save to program folder" lets the user choose a name only: the dialog shows no way to another
// folder, and the file lands in the program's parameter folder.
TEST_F(RoomAcousticsParametersFormTest, SaveToProgramFolderOffersANameOnly) {
  Expand();
  std::vector<std::string> Shown;
  QString Title;
  // Registered first because the save dialog is modal and blocks the trigger below until Return
  // closes it.
  testing::WhenModalOpens([&](QWidget* Dialog) {
    Title = Dialog->windowTitle();
    // These are the object names of the folder controls in Qt's own file dialog. A control that
    // does not exist counts as not shown.
    for (const char* Part : {"lookInCombo", "lookInLabel", "backButton", "forwardButton", "toParentButton",
                             "newFolderButton", "sidebar"})
      if (auto* C = Dialog->findChild<QWidget*>(Part); C && C->isVisible()) Shown.push_back(Part);
    auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(Name, nullptr);
    // Typed without an extension; the file expected below is Mine.PcE, so the extension has to be
    // added on the way.
    Name->setText("Mine");
    QTest::keyClick(Name, Qt::Key_Return);
  });
  W->SaveToProgramFolderAction->trigger();
  EXPECT_TRUE(Title.startsWith("Save parameter setup to application folder (")) << Title.toStdString();
  // The part after the check is evaluated only when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Shown.empty()) << Shown.front();
  EXPECT_TRUE(std::filesystem::exists(GetCommonDataFolder() + RoomAcousticsParametersFolderName() + "/Mine.PcE"));
}

}  // namespace
TEST_F(RoomAcousticsParametersFormTest, FormulaMemosAreColouredFromTheLexerFile) {
  // With the file: both memos coloured by its lexer "Expressions".
  EXPECT_TRUE(Messages->Texts().empty());
  for (QsciScintilla* Memo : {W->FormulaMemo, W->CrossFormulaMemo}) {
    ASSERT_NE(Memo->lexer(), nullptr);
    EXPECT_STREQ(Memo->lexer()->language(), "Expressions");
  }
  Expand();
  W->CrossFormulaMemo->setReadOnly(false);
  W->CrossFormulaMemo->setText("C_80+(1.5e-3)");
  // Scintilla styles text when it is needed for display; recolouring now makes the styles
  // available to the queries below.
  W->CrossFormulaMemo->recolor();
  const auto Style = [this](int Pos) {
    return W->CrossFormulaMemo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(Pos));
  };
  // In "C_80+(1.5e-3)" the name covers positions 0 to 3, digits included, the plus stands at 4,
  // the parenthesis at 5 and the number starts at 6.
  EXPECT_EQ(W->CrossFormulaMemo->lexer()->description(static_cast<int>(Style(0))), "Name");
  EXPECT_EQ(W->CrossFormulaMemo->lexer()->description(static_cast<int>(Style(4))), "Operator");
  EXPECT_EQ(W->CrossFormulaMemo->lexer()->description(static_cast<int>(Style(5))), "Parenthesis");
  EXPECT_EQ(W->CrossFormulaMemo->lexer()->description(static_cast<int>(Style(6))), "Number");
  W->CrossFormulaMemo->setText("");

  // Without it: the message, and memos without colouring.
  std::filesystem::remove(LexerFile());
  // Empties the record, so that the comparison below sees only what the second window reports.
  Messages->Messages.clear();
  QPointer<TRoomAcousticsParametersForm> Other = new TRoomAcousticsParametersForm;
  // The whole list is compared: two memos lack their lexer, yet the message may come only once.
  EXPECT_EQ(Messages->Texts(), std::vector<std::string>{"Lexer file not found: " + LexerFile()});
  EXPECT_EQ(Other->FormulaMemo->lexer(), nullptr);
  EXPECT_EQ(Other->CrossFormulaMemo->lexer(), nullptr);
  // This second window is closed here; the first one is still open and is closed by TearDown.
  Messages->Answers = {mrNo};
  Other->close();
}

}  // namespace telvo
