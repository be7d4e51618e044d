#include "parameters/ui/StringGridForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <string>

#include "core/ui/tests/PictureProposal.h"
#include "core/ui/tests/UiTestSupport.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace {

TEST(StringGridForm, CopiesCellsAsTabbedRowsEvenWhenEmpty) {
  testing::EnsureApplication();
  auto* Form = new TStringGridForm;
  Form->SetGridForm(80, 80, 2, 2, "Table", "Table");
  Form->SetCell(0, 0, "a");
  Form->SetCell(1, 0, "b");
  Form->SetCell(0, 1, "c");
  Form->SetCell(1, 1, "d");
  Form->CopyCellsToClipBoardAction->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "a\tb\t\nc\td\t\n");
  Form->SetCell(1, 0, "");
  delete Form->StringGrid->takeItem(1, 0);
  EXPECT_EQ(Form->CellsAsTabText(), "a\t\t\n\td\t\n");
  EXPECT_EQ(Form->StringGridMenu->title().toStdString(), "Table");
  EXPECT_FALSE(Form->FLastRowColor.isValid());
  delete Form;
}

// Opened from a window inside the main window, the table is a child window of the same area,
// its menu in its own menu bar; a heading wider than its column widens the column.
// The table's picture saved to a file is proposed under the room's name in the room's folder,
// not in the program's working folder.
TEST(StringGridForm, APictureSavedToAFileIsProposedInTheRoomsFolder) {
  testing::EnsureApplication();
  const std::string Saved = RoomBaseName;
  RoomBaseName = "/rooms/Hall/Hall";
  auto* Form = new TStringGridForm;
  Form->SetGridForm(80, 80, 2, 2, "Table", "Table");
  EXPECT_EQ(testing::ProposedPictureName([Form] { Form->CopyToClipboadAction->trigger(); }), "/rooms/Hall/Hall");
  delete Form;
  RoomBaseName = Saved;
}

TEST(StringGridForm, OpensInTheMainWindowAreaWithItsMenu) {
  testing::EnsureApplication();
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(900, 600);
  Main.show();
  auto* Owner = new QWidget;
  Area->addSubWindow(Owner)->resize(150, 100);
  Owner->parentWidget()->show();
  auto* Form = new TStringGridForm(Owner);
  Form->SetGridForm(80, 80, 2, 2, "Table of things", "Things grid");
  Form->SetCell(0, 0, "Frequency (Hz)");
  Form->SetCell(1, 0, "b");
  Form->ShowInMainWindow();
  EXPECT_FALSE(Form->isWindow());
  auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
  ASSERT_NE(Sub, nullptr);
  EXPECT_EQ(Sub->mdiArea(), Area);
  // Centred in the window area.
  EXPECT_LE((Sub->geometry().center() - Area->viewport()->rect().center()).manhattanLength(), 2);
  EXPECT_TRUE(Form->MenuBar->isVisible());
  ASSERT_EQ(Form->MenuBar->actions().size(), 1);
  QAction* Menu = Form->MenuBar->actions().first();
  EXPECT_EQ(Menu->text(), "Things grid");
  ASSERT_NE(Menu->menu(), nullptr);
  ASSERT_EQ(Menu->menu()->actions().size(), 2);
  Menu->menu()->actions().at(0)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Frequency (Hz)\tb\t\n\t\t\n");
  EXPECT_GE(Form->StringGrid->columnWidth(0), Form->StringGrid->fontMetrics().horizontalAdvance("Frequency (Hz)"));
  EXPECT_EQ(Form->StringGrid->columnWidth(1), 80);
  // As wide as its columns ask (the first widened), not bounded by the small window it came from.
  EXPECT_GE(Form->width(), Form->StringGrid->columnWidth(0) + 80 * 4);
}

// With two tables open in the main window's area the keys reach the active one only: Ctrl+A
// copies its cells, Ctrl+C its picture, Esc closes it and leaves the other open.
TEST(StringGridForm, KeysReachTheActiveTableOfTheMainWindowArea) {
  testing::EnsureApplication();
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(900, 600);
  Main.show();
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  auto* Owner = new QWidget;
  Area->addSubWindow(Owner)->resize(150, 100);
  Owner->parentWidget()->show();
  QPointer<TStringGridForm> Tables[2];
  for (int t = 0; t < 2; ++t) {
    Tables[t] = new TStringGridForm(Owner);
    Tables[t]->SetGridForm(80, 80, 1, 1, "Table " + std::to_string(t), "Grid");
    Tables[t]->SetCell(0, 0, "cell " + std::to_string(t));
    Tables[t]->ShowInMainWindow();
  }
  auto* Second = qobject_cast<QMdiSubWindow*>(Tables[1]->parentWidget());
  ASSERT_NE(Second, nullptr);
  Area->setActiveSubWindow(Second);
  QApplication::processEvents();
  QApplication::clipboard()->clear();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Second, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "cell 1\t\n");
  const auto SavedDestination = SetupParameters.GraphicsDestination;
  const auto SavedFormat = SetupParameters.GraphicsExchangeFormat;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Second, Qt::Key_C, Qt::ControlModifier);
  SetupParameters.GraphicsDestination = SavedDestination;
  SetupParameters.GraphicsExchangeFormat = SavedFormat;
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Second, Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Tables[1].isNull());
  EXPECT_FALSE(Tables[0].isNull());
}

TEST(StringGridForm, ClientWidthIsCappedAtNineTenthsOfTheParent) {
  struct TCase {
    int First, Other, Cols, Parent, Expected;
  };
  const TCase Cases[] = {{80, 80, 5, 600, 540}, {80, 80, 5, 1000, 720}, {100, 50, 1, 601, 300}};
  for (const TCase& C : Cases)
    EXPECT_EQ(GridClientWidth(C.First, C.Other, C.Cols, C.Parent), C.Expected) << C.Parent;
}

}  // namespace
}  // namespace telvo
