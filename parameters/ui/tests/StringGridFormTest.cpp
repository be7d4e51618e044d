#include "parameters/ui/StringGridForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTableWidget>

#include "core/ui/tests/UiTestSupport.h"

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
